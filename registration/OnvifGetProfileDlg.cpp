/*
 * Runs a modal dialog that reads a camera's profiles and lets the user pick one. DoModal resets
 * the state, loads the helper library and starts a background fetch before it enters the modal
 * loop; the result comes back through gate_ to OnFetched, which either fills the list or reports
 * the failure and closes. A click on Select or a double click leads to OnSelect, which stores the
 * chosen row in the members. The closing paths inside the dialog meet in OnClose, which shuts the
 * gate before it ends the loop. busy_ marks the time from the start of the fetch until its result
 * or the close.
 */
#include "registration/OnvifGetProfileDlg.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "common/Language.h"
#include "common/ui/InputCheck.h"
#include "platform/Prompt.h"

namespace {

const QString kOnvifGetProfileDlgSection = QStringLiteral("PROFILE_DLG");

struct Column {
    const char16_t* key;
    const char* english;
    int width;
};
// The order is relied on elsewhere: ProfileRowTexts fills the cells by position, and OnSelect
// reads column 0 as the token and column 3 to see whether there is audio.
constexpr Column kProfileColumns[] = {
    {u"txt_onvif_token", "Profile", 170},        {u"txt_onvif_v_encoder", "Video", 80},
    {u"txt_onvif_resolution", "Resolution", 90}, {u"txt_onvif_a_encoder", "Audio", 80},
    {u"txt_onvif_samplerate", "Samplerate", 80},
};

QString Lang(const char16_t* key, const QString& english)
{
    return LangText(kOnvifGetProfileDlgSection, QStringView(key), english);
}

}  // namespace

COnvifGetProfileDlg::COnvifGetProfileDlg(const QString& address, const QString& login, const QString& password,
                                         QWidget* parent)
    : QDialog(parent), address_(address), login_(login), password_(password)
{
    setObjectName(QString::number(IDD));
    setWindowTitle(QStringLiteral("Get profiles"));

    list_ = new QTreeWidget(this);
    list_->setObjectName(QString::number(IDC_PROFILE_LIST));
    list_->setRootIsDecorated(false);
    list_->setItemsExpandable(false);
    list_->setUniformRowHeights(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setAllColumnsShowFocus(true);
    list_->setColumnCount(static_cast<int>(std::size(kProfileColumns)));

    selectButton_ = new QPushButton(QStringLiteral("Select"), this);
    selectButton_->setObjectName(QString::number(platform::IDOK));
    selectButton_->setDefault(true);
    closeButton_ = new QPushButton(QStringLiteral("Close"), this);
    closeButton_->setObjectName(QString::number(platform::IDCANCEL));
    closeButton_->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(selectButton_);
    buttons->addWidget(closeButton_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_);
    layout->addLayout(buttons);
    resize(540, 260);

    connect(selectButton_, &QPushButton::clicked, this, &COnvifGetProfileDlg::OnSelect);
    connect(closeButton_, &QPushButton::clicked, this, &COnvifGetProfileDlg::reject);
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        // Disabling the Select button does not stop double clicks on the list, so busy_ is tested
        // here as well.
        if (item && !busy_)
            OnSelect();
    });
}

COnvifGetProfileDlg::~COnvifGetProfileDlg()
{
    // The fetch's completion callback captures this, so the gate is closed before the members go
    // away.
    gate_.Close();
    // The password stays in memory no longer than the dialog (the worker
    // holds its own copy until its call ends).
    password_.fill(QChar(0));
}

int COnvifGetProfileDlg::DoModal(QWidget* owner)
{
    if (!owner)
        owner = QApplication::activeWindow();
    // A widget cannot be its own parent, and the active window may be this very dialog.
    if (owner == this)
        owner = nullptr;
    // Done before the library loads, so that a return of 0 also leaves no flags or row index from
    // an earlier run.
    InitDialog();

    int error = 0;
    library_ = Strand10Library::Load(&error, libraryFolder_);
    if (!library_) {
        ShowStrand10Missing(owner, error);
        return 0;
    }
    StartFetch();

    QWidget* before = parentWidget();
    // The flags are passed again because setParent without them clears the window type, which
    // would embed the dialog in the owner instead of showing it as a window.
    if (owner && owner != before)
        setParent(owner, windowFlags());
    const int result = platform::Prompt().RunModal(*this);
    // Back to the old parent: Qt deletes children with their parent, so the dialog must not stay
    // owned by a window it only borrowed.
    if (owner && owner != before)
        setParent(before, windowFlags());
    gate_.Close();
    library_.reset();
    return result;
}

void COnvifGetProfileDlg::InitDialog()
{
    info_ = {};
    continue_ = 0;
    audio_ = 0;
    selectedIndex_ = -1;
    SetDefaultGuiFont(this);
    setWindowTitle(Lang(u"dlg_caption", QStringLiteral("Get profiles")));
    QStringList headers;
    for (const Column& c : kProfileColumns)
        headers << Lang(c.key, QString::fromLatin1(c.english));
    list_->setHeaderLabels(headers);
    list_->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    for (int i = 0; i < static_cast<int>(std::size(kProfileColumns)); ++i)
        list_->setColumnWidth(i, kProfileColumns[i].width);
    list_->clear();
    selectButton_->setText(Lang(u"btn_select", QStringLiteral("Select")));
    closeButton_->setText(Lang(u"btn_close", QStringLiteral("Close")));
}

// Starts the one fetch of this run. The work lambda captures copies and not this, so it does not
// depend on the dialog's members; its own library reference stays valid after library_ is reset.
// Only the completion lambda touches the dialog.
void COnvifGetProfileDlg::StartFetch()
{
    busy_ = true;
    selectButton_->setEnabled(false);
    setCursor(Qt::WaitCursor);
    auto library = library_;
    const QString address = address_, login = login_, password = password_;
    gate_.Run<OnvifProfileFetch>(
        [library, address, login, password]() { return FetchOnvifProfiles(*library, address, login, password); },
        [this](OnvifProfileFetch fetch) { OnFetched(fetch); });
}

int COnvifGetProfileDlg::Box(const QString& key, const QString& english, unsigned type)
{
    return platform::ShowMessage(this, LangText(kOnvifGetProfileDlgSection, key, english),
                                 Lang(u"msg_cap", QStringLiteral("Wardwell")), type);
}

void COnvifGetProfileDlg::OnFetched(const OnvifProfileFetch& fetch)
{
    busy_ = false;
    unsetCursor();
    library_.reset();
    // After a failed information step info_ keeps the empty value InitDialog gave it.
    if (fetch.infoResult == STRAND_OK)
        info_ = fetch.info;

    const QString unreachable = QStringLiteral(
        "Connection to the camera failed.\n Camera unreachable.\n\r Continue addition of this camera?");
    // Only Yes sets continue_; any other answer leaves the 0 from InitDialog.
    auto askToGoOn = [&]() {
        if (Box(QStringLiteral("msg_general_error"), unreachable, platform::MB_YESNO | platform::MB_ICONQUESTION) ==
            platform::IDYES)
            continue_ = 1;
    };
    // The failure cases close with IDOK too, so that result alone does not mean a profile was
    // chosen: selectedIndex_ is still -1, and continue_ tells whether the user wants to go on
    // without one.
    switch (DecideOpening(fetch)) {
    case ProfileOpening::InfoAuthFailed:
    case ProfileOpening::ListAuthFailed:
        // The two steps have their English texts apart.
        Box(QStringLiteral("msg_auth_error"),
            fetch.infoResult == STRAND_OK
                ? QStringLiteral("Connection to the camera failed.\nID or password incorrect.")
                : QStringLiteral("Connection to the camera failed.\n ID or password incorrect."),
            platform::MB_OK | platform::MB_ICONINFORMATION);
        OnClose(platform::IDOK);
        return;
    case ProfileOpening::InfoUnreachable:
    case ProfileOpening::ListUnusable:
        askToGoOn();
        OnClose(platform::IDOK);
        return;
    case ProfileOpening::Rows: break;
    }

    for (const OnvifProfileItem& profile : fetch.profiles) {
        auto* row = new QTreeWidgetItem(list_);
        const auto texts = ProfileRowTexts(profile);
        for (int i = 0; i < static_cast<int>(texts.size()); ++i)
            row->setText(i, texts[static_cast<size_t>(i)]);
    }
    // Any mode other than primary or secondary gives -1, so no row is preselected.
    const int preselect = mode_ == kProfileModePrimary ? primaryIndex_
                          : mode_ == kProfileModeSecondary ? secondaryIndex_
                                                           : -1;
    // The stored index may not fit the list just read: with two rows, 0 and 1 are accepted and 2
    // is ignored.
    if (preselect >= 0 && preselect < list_->topLevelItemCount()) {
        QTreeWidgetItem* row = list_->topLevelItem(preselect);
        list_->setCurrentItem(row);
        row->setSelected(true);
        list_->setFocus();
    }
    selectButton_->setEnabled(true);
}

void COnvifGetProfileDlg::OnSelect()
{
    if (busy_)
        return;
    const QList<QTreeWidgetItem*> selected = list_->selectedItems();
    const int row = selected.isEmpty() ? -1 : list_->indexOfTopLevelItem(selected.first());
    // The other two cases use selected.first(), which needs a non-empty list, so row -1 has to
    // come back as NoRow.
    switch (CheckProfileChoice(row, mode_, primaryIndex_, secondaryIndex_)) {
    case ProfileChoice::NoRow:
        Box(QStringLiteral("msg_select_profile"), QStringLiteral("Please select a profile."),
            platform::MB_OK | platform::MB_ICONINFORMATION);
        return;
    case ProfileChoice::AlreadySelected:
        // The token is stored although the dialog stays open; selectedIndex_ and audio_ change
        // only on acceptance.
        selectedToken_ = selected.first()->text(0);
        Box(QStringLiteral("msg_selected_profile"), QStringLiteral("This profile is Already selected."),
            platform::MB_OK | platform::MB_ICONINFORMATION);
        return;
    case ProfileChoice::Accept: break;
    }
    selectedToken_ = selected.first()->text(0);
    selectedIndex_ = row;
    // Any text in the audio column counts as audio: "AAC" gives 1, an empty cell 0.
    audio_ = selected.first()->text(3).isEmpty() ? 0 : 1;
    OnClose(platform::IDOK);
}

// QDialog calls this for Escape and the window's close button, so they take the same path as
// Close.
void COnvifGetProfileDlg::reject() { OnClose(platform::IDCANCEL); }

// DoModal and the destructor close the gate again afterwards, so closing it repeatedly must stay
// harmless.
void COnvifGetProfileDlg::OnClose(int result)
{
    gate_.Close();
    busy_ = false;
    unsetCursor();
    done(result);
}
