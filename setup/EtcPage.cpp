/*
 * Builds and runs a page that edits its own copy of the client's display settings, settings_. On
 * opening, OnInitDialog creates the controls, fills them from that copy and then puts the language
 * texts on them. User edits stay in the controls and only mark the page as modified; the colour is
 * the exception and goes into the copy at once. Applying reads the controls back into the copy and
 * sends the view a command, and the view fetches the copy while it handles it. The control
 * pointers are set only between BuildControls and OnDestroyWindow.
 */
#include "setup/EtcPage.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include "common/Language.h"
#include "common/ui/DlgItems.h"
#include "common/ui/InputCheck.h"
#include "common/ui/LanguageUi.h"
#include "platform/Prompt.h"
#include "setup/DisplayOptionsRules.h"
#include "view/ViewWindow.h"

Q_LOGGING_CATEGORY(lcEtcPage, "wardwell.setup.etc")

using namespace displayopts;

namespace {

constexpr auto kEtcPageSection = u"ETC_NOTEBOOK";

// A COLORREF keeps red in its lowest byte, then green, then blue: 0x0080FF gives red 255, green
// 128, blue 0.
QColor ColorOf(COLORREF c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// The overlay colour: a rectangle in that colour with a 1-pixel black frame.
class ColourSwatch : public QWidget {
public:
    // The fixed size keeps the row layout from stretching the swatch.
    explicit ColourSwatch(QWidget* parent) : QWidget(parent) { setFixedSize(40, 18); }
    void SetColour(const QColor& colour)
    {
        colour_ = colour;
        update();
    }
    QColor Colour() const { return colour_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), colour_);
        painter.setPen(Qt::black);
        // A 1-pixel pen draws the right and bottom edges one pixel beyond the rectangle it is
        // given. Without the -1 those two edges would fall outside the widget and be clipped.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }

private:
    QColor colour_;
};

using dlgitem::Named;

}  // namespace

CEtcPage::CEtcPage() : PropertyPage(IDD)
{
    SetTitle(LangText(kEtcPageSection, u"notebook_caption", QStringLiteral("Etc")));
}

// The window is destroyed here, while the object is still a CEtcPage. A virtual call made later,
// from the base class destructor, would no longer reach the OnDestroyWindow of this class.
CEtcPage::~CEtcPage() { DestroyWindow(); }

// Rights of 0 make the page read-only; any other value leaves it usable. OnInitDialog is the only
// reader of enable_, so a call made while the page is open does not change its controls until it
// is opened again.
void CEtcPage::SetContext(QWidget* viewWindow, int setupRights)
{
    viewWindow_ = viewWindow;
    enable_ = setupRights;
    ResetModified();
}

// A target given through SetViewTarget wins. Both members are QPointers, so a target that has been
// deleted reads as null and the view window's own target is used instead.
platform::MessageTarget* CEtcPage::ViewTarget() const
{
    if (target_)
        return target_;
    return ViewMessageTarget(viewWindow_.data());
}

// Creates the controls and connects them; their Qt parents own them, and the members only point at
// them. The choice of signal matters: clicked and activated come from the user alone, while
// valueChanged and textChanged also come when code sets a value. LoadControls therefore has to
// block the controls connected through the latter two.
void CEtcPage::BuildControls(QWidget& window)
{
    auto* layout = new QVBoxLayout(&window);

    // Channel information: one row per entry, its position radios in their
    // own group so that each entry keeps one of its two.
    static constexpr std::array<const char*, 5> kEntryNames{"Channel name", "Server time", "Statistics",
                                                            "Motion icon", "Recording icon"};
    QGroupBox* info = dlgitem::Box(&window, IDC_GROUP_CHAN_INFO, QStringLiteral("Channel information"));
    auto* grid = new QGridLayout(info);
    grid->addWidget(Named(new QLabel(QStringLiteral("Position"), info), IDC_GROUP_OSD), 0, 1, 1, 2);
    int row = 1;
    // The grid row is counted apart from i because the group name box takes a row of its own after
    // entry 0: entry 0 is in row 1, the box in row 2, and entries 1 to 4 in rows 3 to 6.
    for (int i = 0; i < kOsdEntries; ++i) {
        Entry& e = entries_[static_cast<std::size_t>(i)];
        const auto& ids = kEntryIds[static_cast<std::size_t>(i)];
        e.check = Named(new QCheckBox(QString::fromLatin1(kEntryNames[static_cast<std::size_t>(i)]), info), ids[0]);
        e.top = Named(new QRadioButton(QStringLiteral("Top"), info), ids[1]);
        e.bottom = Named(new QRadioButton(QStringLiteral("Bottom"), info), ids[2]);
        auto* radios = new QButtonGroup(info);
        radios->addButton(e.top);
        radios->addButton(e.bottom);
        grid->addWidget(e.check, row, 0);
        grid->addWidget(e.top, row, 1);
        grid->addWidget(e.bottom, row, 2);
        ++row;
        if (i == 0) {
            includeGroupName_ = Named(new QCheckBox(QStringLiteral("Include group name"), info), IDC_INCLUDE_GROUP_NAME);
            // Indented under the channel name, which it goes with.
            auto* indent = new QHBoxLayout;
            indent->addSpacing(20);
            indent->addWidget(includeGroupName_);
            grid->addLayout(indent, row, 0, 1, 3);
            ++row;
        }
        // i is captured by value, since the loop variable is gone when the click comes. The group
        // box is the context object, so the connection ends with it.
        QObject::connect(e.check, &QCheckBox::clicked, info, [this, i] { OnEntryClicked(i); });
        for (QRadioButton* radio : {e.top, e.bottom})
            QObject::connect(radio, &QRadioButton::clicked, info, [this] { SetModified(true); });
    }
    // The empty fourth column takes the spare width, which keeps the radios next to their check
    // boxes.
    grid->setColumnStretch(3, 1);
    QObject::connect(includeGroupName_, &QCheckBox::clicked, info, [this] { SetModified(true); });
    layout->addWidget(info);

    // Text: colour and size.
    QGroupBox* text = dlgitem::Box(&window, IDC_GROUP_TEXT, QStringLiteral("Text"));
    auto* textRow = new QHBoxLayout(text);
    auto* colour = Named(new QPushButton(QStringLiteral("Color..."), text), IDC_COLOR);
    auto* swatch = new ColourSwatch(text);
    swatch->setObjectName(QString::number(IDC_SWATCH));
    // ColourSwatch is known only inside this source file, so the member is a plain QWidget pointer
    // and is cast back where the colour is set.
    swatch_ = swatch;
    fontSize_ = Named(new QSpinBox(text), IDC_FONT_SIZE);
    // The spin box holds any value to this range. A stored size outside it is shown as the nearest
    // limit, and StoreControls then writes that limit back.
    fontSize_->setRange(kFontSizeMin, kFontSizeMax);
    if (auto* edit = fontSize_->findChild<QLineEdit*>())
        edit->setObjectName(QString::number(IDC_FONT_SIZE_EDIT));
    textRow->addWidget(colour);
    textRow->addWidget(swatch);
    textRow->addSpacing(20);
    textRow->addWidget(Named(new QLabel(QStringLiteral("Font size"), text), IDC_FONT_SIZE_LABEL));
    textRow->addWidget(fontSize_);
    textRow->addStretch(1);
    QObject::connect(colour, &QPushButton::clicked, text, [this] { OnChooseColour(); });
    QObject::connect(fontSize_, &QSpinBox::textChanged, text, [this] { SetModified(true); });
    layout->addWidget(text);

    // The image of windows without a camera.
    QGroupBox* imageGroup = dlgitem::Box(&window, IDC_GROUP_IMAGE, QStringLiteral("Image for unassigned windows"));
    auto* imageRow = new QHBoxLayout(imageGroup);
    image_ = Named(new QLineEdit(imageGroup), IDC_IMAGE);
    auto* browse = Named(new QPushButton(QStringLiteral("Browse..."), imageGroup), IDC_IMAGE_BROWSE);
    imageRow->addWidget(image_, 1);
    imageRow->addWidget(browse);
    QObject::connect(image_, &QLineEdit::textChanged, imageGroup, [this] { OnEditText(image_); });
    QObject::connect(browse, &QPushButton::clicked, imageGroup, [this] { OnChooseImage(); });
    layout->addWidget(imageGroup);

    // Video display.
    QGroupBox* video = dlgitem::Box(&window, IDC_GROUP_VIDEO, QStringLiteral("Video display"));
    auto* videoGrid = new QGridLayout(video);
    decodeVisible_ = Named(new QCheckBox(QStringLiteral("Decode visible channels only"), video), IDC_DECODE_VISIBLE);
    aspect_ = Named(new QCheckBox(QStringLiteral("Keep aspect ratio"), video), IDC_ASPECT);
    deinterlacing_ = Named(new QComboBox(video), IDC_DEINTERLACING);
    videoGrid->addWidget(decodeVisible_, 0, 0, 1, 2);
    videoGrid->addWidget(aspect_, 1, 0, 1, 2);
    videoGrid->addWidget(Named(new QLabel(QStringLiteral("De-interlacing"), video), IDC_DEINTERLACING_LABEL), 2, 0);
    videoGrid->addWidget(deinterlacing_, 2, 1);
    videoGrid->setColumnStretch(2, 1);
    for (QCheckBox* box : {decodeVisible_, aspect_})
        QObject::connect(box, &QCheckBox::clicked, video, [this] { SetModified(true); });
    // activated is not sent when code adds or selects items, so LoadControls can fill this list
    // without a signal blocker.
    QObject::connect(deinterlacing_, &QComboBox::activated, video, [this] { SetModified(true); });
    layout->addWidget(video);

    // Display buffer.
    QGroupBox* bufferGroup = dlgitem::Box(&window, IDC_GROUP_BUFFER, QStringLiteral("Display buffer"));
    auto* bufferRow = new QHBoxLayout(bufferGroup);
    buffer_ = Named(new QSlider(Qt::Horizontal, bufferGroup), IDC_BUFFER);
    buffer_->setRange(kDisplayBufferMin, kDisplayBufferMax);
    bufferLabel_ = Named(new QLabel(bufferGroup), IDC_BUFFER_LABEL);
    // The minimum width leaves room for the text to grow, so the slider does not change length
    // when the number gains a digit.
    bufferLabel_->setMinimumWidth(70);
    bufferRow->addWidget(Named(new QLabel(QStringLiteral("Min. latency"), bufferGroup), IDC_MIN_LATENCY));
    bufferRow->addWidget(buffer_, 1);
    bufferRow->addWidget(Named(new QLabel(QStringLiteral("Max. smoothness"), bufferGroup), IDC_MAX_SMOOTH));
    bufferRow->addWidget(bufferLabel_);
    // LoadControls blocks this signal while it sets the stored value, and so has to call
    // ShowBuffer itself.
    QObject::connect(buffer_, &QSlider::valueChanged, bufferGroup, [this](int value) {
        ShowBuffer(value);
        SetModified(true);
    });
    layout->addWidget(bufferGroup);

    // Sequencing.
    QGroupBox* sequencingGroup = dlgitem::Box(&window, IDC_GROUP_SEQUENCING, QStringLiteral("Sequencing"));
    auto* sequencingRow = new QHBoxLayout(sequencingGroup);
    sequencing_ = Named(new QCheckBox(QStringLiteral("Sequencing"), sequencingGroup), IDC_SEQUENCING);
    dwell_ = Named(new QSlider(Qt::Horizontal, sequencingGroup), IDC_DWELL);
    dwell_->setRange(kDwellMin, kDwellMax);
    dwellLabel_ = Named(new QLabel(sequencingGroup), IDC_DWELL_LABEL);
    dwellLabel_->setMinimumWidth(70);
    sequencingRow->addWidget(sequencing_);
    sequencingRow->addWidget(Named(new QLabel(QStringLiteral("Dwell time"), sequencingGroup), IDC_DWELL_TEXT));
    sequencingRow->addWidget(dwell_, 1);
    sequencingRow->addWidget(dwellLabel_);
    // Switching sequencing off only disables the slider. Its value stays, and StoreControls still
    // saves it.
    QObject::connect(sequencing_, &QCheckBox::clicked, sequencingGroup, [this](bool on) {
        dwell_->setEnabled(on);
        SetModified(true);
    });
    QObject::connect(dwell_, &QSlider::valueChanged, sequencingGroup, [this](int value) {
        ShowDwell(value);
        SetModified(true);
    });
    layout->addWidget(sequencingGroup);

    // The tree width of the left panel: shown, never read back.
    treeWidth_ = Named(new QLineEdit(&window), IDC_TREE_WIDTH);
    treeWidth_->setAccessibleName(QStringLiteral("Tree width"));
    treeWidth_->hide();
    // Goes through the same character check as the image field, but OnEditText does not mark the
    // page as modified for this one.
    QObject::connect(treeWidth_, &QLineEdit::textChanged, treeWidth_, [this] { OnEditText(treeWidth_); });

    layout->addStretch(1);
}

// The order matters: the two templates must be read before LoadControls, which writes the labels
// with them, and the controls must exist before they are filled or given texts.
void CEtcPage::OnInitDialog(QWidget& window)
{
    // Nothing the page shows on opening counts as a change.
    ResetModified();
    balloonEdit_ = nullptr;
    secondsTemplate_ = LangText(kEtcPageSection, u"txt_sec", QStringLiteral("%d sec"));
    framesTemplate_ = LangText(kEtcPageSection, u"txt_frames", QStringLiteral("%d frames"));
    BuildControls(window);
    LoadControls();

    // The five entries share the same two radio texts, so these are set by column; the check box
    // texts differ and are in the table below.
    for (std::size_t i = 0; i < kEntryIds.size(); ++i) {
        SetDlgItemLangText(&window, kEntryIds[i][1], kEtcPageSection, u"radio_top", QString());
        SetDlgItemLangText(&window, kEntryIds[i][2], kEtcPageSection, u"radio_bottom", QString());
    }
    const std::pair<int, const char16_t*> texts[] = {
        {IDC_GROUP_CHAN_INFO, u"group_chan_info"},
        {IDC_GROUP_OSD, u"group_osd"},
        {kEntryIds[0][0], u"check_chnname"},
        {IDC_INCLUDE_GROUP_NAME, u"check_include_group_name"},
        {kEntryIds[1][0], u"check_time"},
        {kEntryIds[2][0], u"check_stat"},
        {kEntryIds[3][0], u"check_motion"},
        {kEntryIds[4][0], u"check_recording"},
        {IDC_GROUP_TEXT, u"group_text"},
        {IDC_COLOR, u"btn_color"},
        {IDC_FONT_SIZE_LABEL, u"txt_font_size"},
        {IDC_GROUP_IMAGE, u"group_image_unassingned"},
        {IDC_IMAGE_BROWSE, u"btn_image_unassingned_browse"},
        {IDC_DECODE_VISIBLE, u"check_decode_visible"},
        {IDC_GROUP_VIDEO, u"group_video_display"},
        {IDC_ASPECT, u"check_aspect"},
        {IDC_DEINTERLACING_LABEL, u"txt_deinterlacing"},
        {IDC_GROUP_BUFFER, u"group_display_buffer"},
        {IDC_MIN_LATENCY, u"txt_min_latency"},
        {IDC_MAX_SMOOTH, u"txt_max_smooth"},
        {IDC_GROUP_SEQUENCING, u"group_sequencing"},
        {IDC_SEQUENCING, u"check_sequencing"},
        {IDC_DWELL_TEXT, u"txt_dwell"},
    };
    for (const auto& [id, key] : texts)
        SetDlgItemLangText(&window, id, kEtcPageSection, key, QString());
    SetDefaultGuiFont(&window);
    // Done last, because LoadControls enables some controls one by one and would otherwise undo
    // part of the read-only state.
    if (enable_ == 0)
        EnableChildWindows(&window, false);
}

// Copies settings_ into freshly built controls. It expects them empty: the de-interlacing texts
// are appended, so a second call on the same controls would list them twice.
void CEtcPage::LoadControls()
{
    const CClientSettings& s = settings_;
    // The blockers last until the function returns. Without them, setting these values would run
    // the change handlers and mark the page as modified. The check boxes need none, as they are
    // connected through clicked.
    const QSignalBlocker blockFont(fontSize_);
    const QSignalBlocker blockImage(image_);
    const QSignalBlocker blockBuffer(buffer_);
    const QSignalBlocker blockDwell(dwell_);
    const QSignalBlocker blockTree(treeWidth_);

    fontSize_->setValue(s.m_nFontSize);
    aspect_->setChecked(s.m_nAspectRatio != 0);
    includeGroupName_->setChecked(s.m_bOsdGroupName != 0);
    decodeVisible_->setChecked(s.m_bDecodeVisibleOnly != 0);
    // With the left panel off, the field shows 200 instead of the stored width and is disabled.
    treeWidth_->setText(QString::number(s.m_bLeftPanel ? s.m_nLeftPanelWidth : 200));
    treeWidth_->setEnabled(s.m_bLeftPanel != 0);

    // The dwell slider keeps its first place and label for a dwell time of 0.
    dwell_->setEnabled(true);
    if (const std::optional<int> dwell = DwellPosition(s.m_nSequencing)) {
        dwell_->setValue(*dwell);
        ShowDwell(*dwell);
    }
    buffer_->setValue(s.m_nDisplayBuffer);
    // The label takes the slider's value, not the stored one: the slider has already held it to
    // its range, so the two agree even when the setting lies outside.
    ShowBuffer(buffer_->value());
    image_->setText(s.m_bstrVideoOff);
    static_cast<ColourSwatch*>(swatch_)->SetColour(ColorOf(s.m_crOsdColor));

    for (std::size_t i = 0; i < entries_.size(); ++i) {
        // A value that describes no valid entry leaves the row as it was built: unchecked, neither
        // radio chosen, both radios enabled.
        const std::optional<OsdEntryView> view = OsdEntryFromValue(s.m_nOsd[i]);
        if (!view)
            continue;
        Entry& e = entries_[i];
        e.check->setChecked(view->shown);
        (view->top ? e.top : e.bottom)->setChecked(true);
        e.top->setEnabled(view->radiosEnabled);
        e.bottom->setEnabled(view->radiosEnabled);
    }
    // Entry 0 is the channel name. This comes after the loop, when its check box has its final
    // state.
    includeGroupName_->setEnabled(entries_[0].check->isChecked());
    sequencing_->setChecked(s.m_bSequencingEnable != 0);

    // The stored setting is used as a position in this list, so the order of the texts must match
    // the stored numbers. A number beyond the list leaves nothing selected.
    for (const ChoiceText& t : DeinterlacingTexts())
        deinterlacing_->addItem(LangText(kEtcPageSection, t.key, QString::fromUtf8(t.english)));
    deinterlacing_->setCurrentIndex(s.m_nDeinterlacing);
}

void CEtcPage::ShowDwell(int seconds)
{
    if (dwellLabel_)
        dwellLabel_->setText(FormatCount(secondsTemplate_, seconds));
}

void CEtcPage::ShowBuffer(int frames)
{
    if (bufferLabel_)
        bufferLabel_->setText(FormatCount(framesTemplate_, frames));
}

// Disabling the radios does not clear them. A hidden entry keeps its chosen position, ready for
// when it is shown again, and StoreControls still passes it on.
void CEtcPage::OnEntryClicked(int entry)
{
    Entry& e = entries_[static_cast<std::size_t>(entry)];
    const bool on = e.check->isChecked();
    e.top->setEnabled(on);
    e.bottom->setEnabled(on);
    // "Include group name" goes with the channel name; its value stays.
    if (entry == 0)
        includeGroupName_->setEnabled(on);
    SetModified(true);
}

// Runs on every text change, whether typed, pasted or set by the browse button. Clean text in the
// image field marks the page as modified; text with restricted characters is stripped first, and
// the nested call this causes does the marking.
void CEtcPage::OnEditText(QLineEdit* edit)
{
    if (!edit || !HasRestrictedChars(edit, 0, kFileNameRestrictedChars)) {
        if (edit == image_)
            SetModified(true);
        return;
    }
    // Remembered so that OnShowWindow and OnDestroyWindow know which field's balloon to hide.
    balloonEdit_ = edit;
    // Setting the stripped text comes back here without the characters.
    StripRestrictedChars(edit, 0, kFileNameRestrictedChars);
}

// The balloon is hidden whether the page is being shown or hidden, so it does not stay behind when
// the user changes tabs.
void CEtcPage::OnShowWindow(bool)
{
    if (balloonEdit_)
        HideInputBalloon(balloonEdit_);
}

// An accepted colour is written straight into settings_, which is why StoreControls has no line
// for it. The view gets it only with the next apply.
void CEtcPage::OnChooseColour()
{
    const QColor current = ColorOf(settings_.m_crOsdColor);
    QColorDialog dialog(Window());
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    // Custom colours are shared by all QColorDialogs of the program, so each opening replaces slot
    // 0 with the colour in use.
    QColorDialog::setCustomColor(0, current);
    dialog.setCurrentColor(current);
    if (platform::Prompt().RunModal(dialog) == QDialog::Accepted) {
        const QColor chosen = dialog.currentColor();
        // RGB puts red back into the lowest byte, the reverse of ColorOf; the alpha part is
        // dropped.
        settings_.m_crOsdColor = RGB(chosen.red(), chosen.green(), chosen.blue());
        if (swatch_)
            static_cast<ColourSwatch*>(swatch_)->SetColour(chosen);
    }
    SetModified(true);
}

// The chosen path is only put into the edit field. From there it takes the same way as a typed
// one: through OnEditText now, and into settings_ when StoreControls runs.
void CEtcPage::OnChooseImage()
{
    QFileDialog dialog(Window());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QStringLiteral("bmp"));
    dialog.setNameFilter(QStringLiteral("Bitmap files (*.bmp)"));
    // image_ is tested after the dialog has run, as OnDestroyWindow sets it to null when the
    // page's window goes.
    if (platform::Prompt().RunModal(dialog) == QDialog::Accepted && !dialog.selectedFiles().isEmpty() && image_)
        image_->setText(dialog.selectedFiles().front());
    SetModified(true);
}

// The reverse of LoadControls. It uses the control pointers without testing them, so it may run
// only while the page has its window. The colour is already in settings_, and the tree width is
// for display only.
void CEtcPage::StoreControls()
{
    CClientSettings& s = settings_;
    s.m_nSequencing = dwell_->value();
    s.m_nDisplayBuffer = buffer_->value();
    for (std::size_t i = 0; i < entries_.size(); ++i)
        s.m_nOsd[i] = OsdValue(entries_[i].check->isChecked(), entries_[i].top->isChecked());
    // Loading takes any value other than 0 as checked, while storing writes exactly 1 or 0, so a
    // stored 2 comes back as 1.
    s.m_bOsdGroupName = includeGroupName_->isChecked() ? 1 : 0;
    s.m_nAspectRatio = aspect_->isChecked() ? 1 : 0;
    s.m_bSequencingEnable = sequencing_->isChecked() ? 1 : 0;
    s.m_bDecodeVisibleOnly = decodeVisible_->isChecked() ? 1 : 0;
    s.m_nFontSize = fontSize_->value();
    // The whole path: a cut one would name another file.
    s.m_bstrVideoOff = image_->text();
    // The old value goes along with the selection because the list can have no selection, in which
    // case currentIndex is -1.
    s.m_nDeinterlacing = DeinterlacingFromSelection(deinterlacing_->currentIndex(), s.m_nDeinterlacing);
}

// The balloon is hidden first, while its edit field is still known. The other pointers are plain
// ones that do not notice the end of their widgets, so they are set to null for the tests in
// ShowDwell, ShowBuffer and the dialog handlers. settings_ stays, and the page can be opened again
// from it.
void CEtcPage::OnDestroyWindow()
{
    if (balloonEdit_)
        HideInputBalloon(balloonEdit_);
    balloonEdit_ = nullptr;
    entries_ = {};
    includeGroupName_ = nullptr;
    swatch_ = nullptr;
    fontSize_ = nullptr;
    image_ = nullptr;
    decodeVisible_ = nullptr;
    aspect_ = nullptr;
    deinterlacing_ = nullptr;
    buffer_ = nullptr;
    bufferLabel_ = nullptr;
    sequencing_ = nullptr;
    dwell_ = nullptr;
    dwellLabel_ = nullptr;
    treeWidth_ = nullptr;
}

// Returns false only when the command got no answer. An unmodified page succeeds without sending
// anything.
bool CEtcPage::OnApply()
{
    if (!IsModified()) {
        SetModified(false);
        return true;
    }
    // Without a window there are no controls to read, and settings_ is offered to the view as it
    // stands.
    if (HasWindow())
        StoreControls();
    // The view takes what the copy changed while it handles the command.
    const std::optional<LRESULT> answer =
        platform::SendMessage(ViewTarget(), WM_COMMAND, ID_APPLY_CLIENT_SETTINGS, 0);
    // Any answer counts as success, whatever its value. On failure the page stays modified, so the
    // next apply sends the command again.
    if (!answer) {
        qCWarning(lcEtcPage) << "The view could not be told of the display options";
        return false;
    }
    SetModified(false);
    return true;
}
