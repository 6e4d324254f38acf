/*
 * Edits the PC's serial port set-up, which comes in and goes out as a text, and the port kind of
 * each camera. OnInitDialog parses the text into settings_ and fills the controls; OnApply goes
 * the other way, from the controls through settings_ to the text, and then sends the view a
 * command. The text is parsed only in OnInitDialog, so SetConfigXML has to come before the window
 * is made. Grid edits do not wait for apply: OnModified writes them straight into the camera
 * records, found through rowCameras_, whose order must match the grid's rows.
 */
#include "setup/SerialSetup.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <array>

#include "common/Language.h"
#include "common/ui/DialogUnits.h"
#include "common/ui/InputCheck.h"
#include "common/ui/LanguageUi.h"
#include "platform/Log.h"
#include "view/ViewWindow.h"

using namespace serialsetup;
using platform::Variant;

namespace {

constexpr auto kSerialSetupSection = u"SERIAL_SETUP";
// The width of the grid's place in the page's layout (dialog units).
constexpr int kGridWidthDlu = 191;
constexpr int kGridHeightDlu = 137;

QString SerialText(const char16_t* key, const char* english)
{
    return LangText(kSerialSetupSection, key, QString::fromLatin1(english));
}

void Fill(QComboBox* list, const std::vector<Choice>& choices, int selected)
{
    // Clearing, adding the first entry and selecting one can each emit currentIndexChanged;
    // blocked, a fill is not taken for a change by the operator.
    const QSignalBlocker block(list);
    list->clear();
    for (const Choice& c : choices)
        list->addItem(c.text, c.value);
    // Each entry carries its value as item data, which SelectedValue reads back; an index of -1
    // leaves the list without a selection.
    list->setCurrentIndex(selected);
}

// The value of a list's selected entry; -1 without a selection.
int SelectedValue(const QComboBox* list)
{
    if (!list || list->currentIndex() < 0)
        return -1;
    return list->currentData().toInt();
}

QGroupBox* SerialGroup(QWidget* window, int id, const char* title)
{
    auto* group = new QGroupBox(QString::fromLatin1(title), window);
    group->setObjectName(QString::number(id));
    return group;
}

// A group of the three mode buttons: off, the selected camera, all cameras.
struct ModeButtons {
    int id;
    const char* text;
};
// Builds one group and returns its buttons in the order of `entries`. That order carries meaning:
// FillLists picks a button by its index, and OnApply stores the index of the checked one as the
// mode. Radio buttons exclude each other within one parent, so the send and receive groups each
// keep a choice of their own.
QGroupBox* ModeGroup(QWidget* window, int id, const char* title, const std::array<ModeButtons, 3>& entries,
                     std::vector<QRadioButton*>* buttons)
{
    QGroupBox* group = SerialGroup(window, id, title);
    auto* layout = new QVBoxLayout(group);
    buttons->clear();
    for (const ModeButtons& entry : entries) {
        auto* button = new QRadioButton(QString::fromLatin1(entry.text), group);
        button->setObjectName(QString::number(entry.id));
        layout->addWidget(button);
        buttons->push_back(button);
    }
    return group;
}

}  // namespace

CSerialSetup::CSerialSetup() : PropertyPage(IDD)
{
    SetTitle(SerialText(u"title", "Serial"));
}

CSerialSetup::~CSerialSetup()
{
    // Called while the object is still a CSerialSetup, so that virtual calls made on the way reach
    // the overrides here and not those of the base class.
    DestroyWindow();
}

// ---- What the setup dialog hands the page ---------------------------------------------

void CSerialSetup::SetContext(QWidget* viewWindow, int setupRights)
{
    viewWindow_ = viewWindow;
    // Read only in OnInitDialog: a new value does not change a window that is already open.
    setupRights_ = setupRights;
}

void CSerialSetup::SetConfigXML(const QString& text)
{
    // Copies the characters into a buffer of the page's own instead of sharing the caller's. Null
    // is handled apart because the constructor from pointer and length would turn it into an
    // empty, non-null string.
    config_ = text.isNull() ? QString() : QString(text.constData(), text.size());
}

// Only the pointer is kept: the list belongs to the caller and has to live as long as the page may
// use it. Null is allowed and leaves the grid unfilled.
void CSerialSetup::SetCameraList(CameraList* cameras) { cameras_ = cameras; }

HRESULT CSerialSetup::GetSerialConfigXML(QString* text) const
{
    // Hands out the text last set or last built by OnApply; changes in the controls that were not
    // applied are not in it.
    if (!text)
        return E_INVALIDARG;
    *text = config_.isNull() ? QString() : QString(config_.constData(), config_.size());
    return S_OK;
}

// ---- The window ------------------------------------------------------------------------

void CSerialSetup::BuildControls(QWidget& window)
{
    // Creates the controls and their layout only. The values follow in FillLists, the grid's
    // columns in OnInitDialog and its rows in FillCameraGrid.
    auto* layout = new QGridLayout(&window);
    layout->setContentsMargins(DluX(7), DluY(7), DluX(7), DluY(7));
    layout->setHorizontalSpacing(DluX(8));
    layout->setVerticalSpacing(DluY(5));

    layout->addWidget(ModeGroup(&window, IDC_SEND_GROUP, "Send (PC to camera)",
                                {{{IDC_SEND_OFF, "Off"},
                                  {IDC_SEND_SELECTED, "To selected camera only"},
                                  {IDC_SEND_ALL, "To all cameras"}}},
                                &send_),
                      0, 0);
    layout->addWidget(ModeGroup(&window, IDC_RECEIVE_GROUP, "Receive(camera to PC)",
                                {{{IDC_RECEIVE_OFF, "Off"},
                                  {IDC_RECEIVE_SELECTED, "From selected camera only"},
                                  {IDC_RECEIVE_ALL, "From all cameras"}}},
                                &receive_),
                      0, 1);

    QGroupBox* cameraGroup = SerialGroup(&window, IDC_CAMERA_GROUP, "Camera serial port ");
    auto* cameraLayout = new QVBoxLayout(cameraGroup);
    grid_ = new CGridCtrl;
    grid_->Create(cameraGroup, DluToPixels(QRect(6, 11, kGridWidthDlu, kGridHeightDlu)), IDC_GRID);
    grid_->setMinimumWidth(DluX(kGridWidthDlu));
    cameraLayout->addWidget(grid_);
    layout->addWidget(cameraGroup, 1, 0);

    QGroupBox* pcGroup = SerialGroup(&window, IDC_PC_GROUP, "PC serial port");
    auto* pcLayout = new QGridLayout(pcGroup);
    auto row = [&](int labelId, const char* label, int listId) {
        auto* text = new QLabel(QString::fromLatin1(label), pcGroup);
        text->setObjectName(QString::number(labelId));
        auto* list = new QComboBox(pcGroup);
        list->setObjectName(QString::number(listId));
        // An empty grid layout already counts one row, so the first pair lands in row 1 and the
        // fifth in row 5; each call appends below the last.
        const int r = pcLayout->rowCount();
        pcLayout->addWidget(text, r, 0);
        pcLayout->addWidget(list, r, 1);
        return list;
    };
    port_ = row(IDC_PORT_LABEL, "Port", IDC_PORT);
    bitrate_ = row(IDC_BITRATE_LABEL, "Bitrate", IDC_BITRATE);
    dataBits_ = row(IDC_DATABIT_LABEL, "Data bit", IDC_DATABIT);
    parity_ = row(IDC_PARITY_LABEL, "Parity", IDC_PARITY);
    stopBits_ = row(IDC_STOPBIT_LABEL, "Stop bit", IDC_STOPBIT);
    pcLayout->setColumnStretch(1, 1);
    // Stretches the empty row below the last list, so that spare height gathers there and the
    // lists stay together at the top.
    pcLayout->setRowStretch(pcLayout->rowCount(), 1);
    layout->addWidget(pcGroup, 1, 1);
    layout->setRowStretch(1, 1);
    layout->setColumnStretch(0, 1);
    layout->setColumnStretch(1, 1);
}

void CSerialSetup::OnInitDialog(QWidget& window)
{
    window.resize(DluToPixels(QSize(424, 233)));
    BuildControls(window);
    SetDefaultGuiFont(&window);

    // The camera grid: the name, and the kind of its serial port.
    grid_->SetListener(this);
    grid_->SetRedraw(false);
    const int width = DluX(kGridWidthDlu);
    const int scrollBar = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const QString cameraTitle = SerialText(u"camera", "Camera");
    const QString portTitle = SerialText(u"serial_port", "Serial port");
    // Two thirds for the name, the rest but the scroll bar for the kind, which
    // is at least as wide as its longest choice (the name then gives way).
    const int kindWidth = std::max(grid_->fontMetrics().horizontalAdvance(QStringLiteral("RS-422/485")) + DluX(8),
                                   width / 3 - scrollBar - 2);
    // With a width of 300, a scroll bar of 17 and a longest choice needing 90, the kind gets
    // max(90, 81) = 90 and the name min(200, 187) = 187. The lower bound of 1 keeps the name
    // column's width positive in a very narrow grid.
    const int nameWidth = std::max(1, std::min(width / 3 * 2, width - scrollBar - 6 - kindWidth));
    grid_->AddColumn(cameraTitle, nameWidth, CGridCtrl::kTypeNone, 0, VT_BSTR, cameraTitle);
    grid_->AddColumn(portTitle, kindWidth, CGridCtrl::kTypeDropdownList, 1, VT_I4, portTitle);
    // The values 0 and 1 are the ones FillCameraGrid gives the single cells, and what OnModified
    // receives back; keep the two places in step.
    grid_->AddDropdownItem(kSerialPortColumn, Variant(0), Variant(QStringLiteral("RS-232")));
    grid_->AddDropdownItem(kSerialPortColumn, Variant(1), Variant(QStringLiteral("RS-422/485")));
    grid_->SetRedraw(true);

    // The values of the text the dialog handed over; one that does not parse
    // leaves those of the last run.
    if (!config_.isEmpty() && !ReadSerialConfig(config_, &settings_))
        qCWarning(lcSetup) << "The serial set-up document does not parse; the page keeps its values";
    // Runs whether or not a text was parsed, so that FillLists does not get a negative port, such
    // as the -1 that OnApply stores when nothing is selected.
    if (settings_.pcSerialPort < 0)
        settings_.pcSerialPort = 0;
    FillLists();

    // Connected after FillLists, so that the first fill does not count as a change. Each control
    // is the context of its own connection, which therefore ends with it.
    QObject::connect(port_, &QComboBox::currentIndexChanged, port_, [this] { OnPortChanged(); });
    for (QComboBox* list : {bitrate_, dataBits_, parity_, stopBits_})
        QObject::connect(list, &QComboBox::currentIndexChanged, list, [this] { SetModified(true); });
    // clicked and not toggled: setChecked from code emits only toggled and must not mark the page.
    for (QRadioButton* button : send_)
        QObject::connect(button, &QRadioButton::clicked, button, [this] { SetModified(true); });
    for (QRadioButton* button : receive_)
        QObject::connect(button, &QRadioButton::clicked, button, [this] { SetModified(true); });

    // Needs the columns added above, because it gives cells of the port column their choices.
    FillCameraGrid();

    SetDlgItemLangText(&window, IDC_SEND_GROUP, kSerialSetupSection, u"send", QString());
    SetDlgItemLangText(&window, IDC_SEND_OFF, kSerialSetupSection, u"off", QString());
    SetDlgItemLangText(&window, IDC_SEND_SELECTED, kSerialSetupSection, u"to_selected", QString());
    SetDlgItemLangText(&window, IDC_SEND_ALL, kSerialSetupSection, u"to_all", QString());
    SetDlgItemLangText(&window, IDC_RECEIVE_GROUP, kSerialSetupSection, u"receive", QString());
    SetDlgItemLangText(&window, IDC_RECEIVE_OFF, kSerialSetupSection, u"off", QString());
    SetDlgItemLangText(&window, IDC_RECEIVE_SELECTED, kSerialSetupSection, u"from_selected", QString());
    SetDlgItemLangText(&window, IDC_RECEIVE_ALL, kSerialSetupSection, u"from_all", QString());
    SetDlgItemLangText(&window, IDC_CAMERA_GROUP, kSerialSetupSection, u"server_serial", QString());
    SetDlgItemLangText(&window, IDC_PC_GROUP, kSerialSetupSection, u"pc_serial_port", QString());
    SetDlgItemLangText(&window, IDC_PORT_LABEL, kSerialSetupSection, u"port", QString());
    SetDlgItemLangText(&window, IDC_BITRATE_LABEL, kSerialSetupSection, u"bitrate", QString());
    SetDlgItemLangText(&window, IDC_DATABIT_LABEL, kSerialSetupSection, u"databit", QString());
    SetDlgItemLangText(&window, IDC_PARITY_LABEL, kSerialSetupSection, u"parity", QString());
    SetDlgItemLangText(&window, IDC_STOPBIT_LABEL, kSerialSetupSection, u"stopbit", QString());

    // Everything follows the setup right; the line settings follow the port
    // list only once the operator changes it.
    EnableChildWindows(&window, setupRights_ != 0);
    // Comes last, so that the page starts unmodified whatever the steps above set off; OnApply
    // tells the view only when the page is marked.
    ResetModified();
}

void CSerialSetup::FillLists()
{
    const QString none = SerialText(u"none", "None");
    // The stored port goes into both calls: the list is built with it in mind, and the index is
    // then looked up in that same list.
    const std::vector<Choice> ports = PortChoices(settings_.rsPortNum, settings_.pcSerialPort, none);
    Fill(port_, ports, PortIndex(ports, settings_.pcSerialPort));
    Fill(bitrate_, BitrateChoices(), BitrateIndex(settings_.bitrate));
    Fill(dataBits_, DataBitChoices(), DataBitIndex(settings_.dataBits));
    Fill(parity_, ParityChoices(none, SerialText(u"odd", "Odd"), SerialText(u"even", "Even")),
         ParityIndex(settings_.parity));
    Fill(stopBits_, StopBitChoices(), StopBitIndex(settings_.stopBits));
    // The result of ModeButton is used as an index without a check, so BuildControls must have
    // filled both vectors before this runs.
    receive_[static_cast<std::size_t>(ModeButton(settings_.receiveMode))]->setChecked(true);
    send_[static_cast<std::size_t>(ModeButton(settings_.sendMode))]->setChecked(true);
}

void CSerialSetup::OnDestroyWindow()
{
    // The grid is cut off from the page first, so that it cannot call OnModified while the window
    // is taken down.
    if (grid_)
        grid_->SetListener(nullptr);
    grid_ = nullptr;
    // The other methods test these pointers to learn whether the window exists, so they have to be
    // cleared together.
    port_ = bitrate_ = dataBits_ = parity_ = stopBits_ = nullptr;
    send_.clear();
    receive_.clear();
    rowCameras_.clear();
}

void CSerialSetup::OnShowWindow(bool shown)
{
    // Filled anew at each showing, so that cameras added, removed or renamed meanwhile appear
    // correctly. Port kinds already edited are not lost, as they are in the records.
    if (shown)
        FillCameraGrid();
}

void CSerialSetup::FillCameraGrid()
{
    if (!grid_ || !cameras_)
        return;
    grid_->SetRedraw(false);
    grid_->Grid().DeleteAllRows();
    // Cleared together with the rows: a row's number is its index here. An empty entry in the list
    // is skipped for both, so with cameras A, none, B the grid has rows 0 and 1, and rowCameras_
    // holds A and B.
    rowCameras_.clear();
    for (const auto& camera : *cameras_) {
        if (!camera)
            continue;
        const int row = grid_->GetRowCount();
        grid_->AddRow();
        grid_->AddCellDropdownItem(kSerialPortColumn, row, Variant(0), Variant(QStringLiteral("RS-232")));
        grid_->AddCellDropdownItem(kSerialPortColumn, row, Variant(1), Variant(QStringLiteral("RS-422/485")));
        // Translates the camera's own port code into the cell's value; RsPortFromCell is the way
        // back in OnModified.
        const int cell = RsPortCellValue(camera->GetRsPort());
        // A camera without a serial-port kind shows none, as the page names no port.
        if (cell == kNoPort)
            grid_->AddCellDropdownItem(kSerialPortColumn, row, Variant(kNoPort), Variant(SerialText(u"none", "None")));
        grid_->SetValue(row, kCameraColumn, Variant(camera->GetName()));
        grid_->SetValue(row, kSerialPortColumn, Variant(cell));
        rowCameras_.push_back(camera.get());
    }
    // Writing the cells above is no edit by the operator, so the marks it may have left are
    // removed.
    grid_->ClearModified(-1);
    grid_->SetRedraw(true);
}

// ---- The operator's changes ------------------------------------------------------------

void CSerialSetup::OnModified(int, int column, VARIANT value)
{
    if (!grid_)
        return;
    // The row is taken from the grid's current row, not from the first argument. It is checked
    // against rowCameras_ because there may be no current row, or none with a record.
    const int row = grid_->GetCurrentRow();
    if (row < 0 || static_cast<std::size_t>(row) >= rowCameras_.size())
        return;
    CCameraInfo* camera = rowCameras_[static_cast<std::size_t>(row)];
    // The row's record, while the dialog's list still holds it.
    const bool listed = cameras_ && std::any_of(cameras_->begin(), cameras_->end(),
                                                [camera](const auto& c) { return c.get() == camera; });
    // The search compares addresses only, so a record that has left the list is not dereferenced.
    if (!camera || !listed)
        return;
    if (column == kSerialPortColumn) {
        // A value that is not a number goes in as -1. A result of 0 stores nothing, and the camera
        // keeps the port it had.
        if (const int rsPort = RsPortFromCell(value.ToInt32().value_or(-1)))
            camera->SetRsPort(rsPort);
    }
    SetModified(true);
}

void CSerialSetup::EnableLineSettings(bool enable)
{
    // The lists are null once the window is gone, hence the test on each.
    for (QComboBox* list : {bitrate_, dataBits_, parity_, stopBits_})
        if (list)
            list->setEnabled(enable);
}

void CSerialSetup::OnPortChanged()
{
    if (!port_)
        return;
    // Index 0, like -1 for no selection, switches the four line lists off; index 1 and above
    // switches them on.
    EnableLineSettings(port_->currentIndex() > 0);
    SetModified(true);
}

// ---- Apply -------------------------------------------------------------------------------

platform::MessageTarget* CSerialSetup::ViewTarget() const
{
    // A target set explicitly wins. It is a QPointer, so once destroyed it reads as null and the
    // view window's target takes over.
    if (target_)
        return target_;
    return ViewMessageTarget(viewWindow_.data());
}

bool CSerialSetup::OnApply()
{
    // Ends an open cell edit first, so that a change it still reports can be counted by IsModified
    // below.
    if (grid_)
        grid_->Grid().EndEdit(false);
    // Gives the index of the checked button as the mode: with the third one checked, 2. If none is
    // checked, the mode stays as it was.
    auto checked = [](const std::vector<QRadioButton*>& buttons, int current) {
        for (std::size_t i = 0; i < buttons.size(); ++i)
            if (buttons[i]->isChecked())
                return static_cast<int>(i);
        return current;
    };
    // port_ stands for all the controls, which are made and dropped together. Without a window,
    // settings_ keeps its values and the text is built from them.
    if (port_) {
        settings_.receiveMode = checked(receive_, settings_.receiveMode);
        settings_.sendMode = checked(send_, settings_.sendMode);
        // A list without a selection yields -1 here; for the port, the next OnInitDialog turns a
        // negative number into 0.
        settings_.pcSerialPort = SelectedValue(port_);
        settings_.bitrate = SelectedValue(bitrate_);
        settings_.dataBits = SelectedValue(dataBits_);
        settings_.parity = SelectedValue(parity_);
        settings_.stopBits = SelectedValue(stopBits_);
    }
    // Built before the command goes out, so that GetSerialConfigXML already returns the new text
    // while the view handles it. An unmodified page rebuilds the text too, but sends nothing.
    config_ = BuildSerialConfig(settings_);
    if (IsModified()) {
        const std::optional<LRESULT> answer =
            platform::SendMessage(ViewTarget(), WM_COMMAND, ID_APPLY_SERIAL_SETUP, 0);
        // Only an answer of 0 is success. On failure the page stays marked, so the next apply
        // sends the command again; config_ and settings_ already hold the new values.
        if (!answer || *answer != 0) {
            // Nothing reached the view, or it refused: the changes stay to be applied.
            qCWarning(lcSetup) << "The view did not take the serial set-up";
            return false;
        }
    }
    SetModified(false);
    return true;
}
