#include "setup/SetupDlg.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QScreen>
#include <QStyleOptionToolButton>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <mutex>

#include "common/Language.h"
#include "common/ui/DialogUnits.h"
#include "platform/Log.h"
#include "platform/Prompt.h"
#include "view/NvrAppView.h"
#include "view/ViewState.h"
#include "widgets/ModalRun.h"
#include "widgets/WindowFit.h"

using setupdlg::Slot;
using setupdlg::SlotIndex;

namespace {

constexpr int kMinButtonWidth = 56;
constexpr int kButtonPadding = 16;
constexpr int kToolbarHeight = 40;
constexpr int kBarReserve = 8;  // the bar's own handle and frame

// A page-group button: a white label over the toolbar's strip; a checked or
// hot button gets a frame and a shaded inside.
class GroupButton : public QToolButton {
public:
    using QToolButton::QToolButton;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QRect r = rect().adjusted(1, 2, -2, -3);
        const bool hot = underMouse() && isEnabled();
        if (isChecked() || hot) {
            QLinearGradient fill(r.topLeft(), r.bottomLeft());
            if (isChecked()) {
                fill.setColorAt(0, QColor(0, 0, 0, 0x14));
                fill.setColorAt(1, QColor(0, 0, 0, 0x0A));
            } else {
                fill.setColorAt(0, QColor(255, 255, 255, 0x14));
                fill.setColorAt(1, QColor(255, 255, 255, 0x1E));
            }
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QColor(255, 255, 255, isChecked() ? 0xA0 : 0x60));
            p.setBrush(fill);
            p.drawRoundedRect(r, 3, 3);
        }
        p.setPen(isEnabled() ? QColor(Qt::white) : QColor(0xB0, 0xB0, 0xB0));
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

// The toolbar's strip: a darker left end, the stretched background, an
// etched bottom edge.
class GroupBar : public QToolBar {
public:
    using QToolBar::QToolBar;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter p(this);
        QLinearGradient fill(0, 0, 0, height());
        fill.setColorAt(0, QColor(0x46, 0x58, 0x74));
        fill.setColorAt(1, QColor(0x22, 0x2c, 0x3c));
        p.fillRect(rect(), fill);
        p.fillRect(0, 0, 6, height(), QColor(0x1a, 0x22, 0x30));
        p.setPen(QColor(0x10, 0x14, 0x1c));
        p.drawLine(0, height() - 2, width(), height() - 2);
        p.setPen(QColor(0x80, 0x90, 0xa8));
        p.drawLine(0, height() - 1, width(), height() - 1);
        (void)event;
    }
};

// Tab titles of the page kinds: section, key, built-in text.
struct TitleText {
    const char16_t* section;
    const char16_t* key;
    const char* english;
};

QString Title(const TitleText& t) { return LangText(t.section, t.key, QString::fromUtf8(t.english)); }

}  // namespace

CSetupDlg::CSetupDlg(SetupPageSet pages, QWidget* parent) : QDialog(parent), pages_(std::move(pages))
{
    setObjectName(QString::number(IDD));
    setWindowTitle(QStringLiteral("Setup"));
    resize(DluToPixels(QSize(542, 431)));

    auto put = [this](Slot slot, ISetupPage* page) {
        if (page)
            slots_[static_cast<std::size_t>(SlotIndex(slot))] = &page->Page();
    };
    put(Slot::Cameras, pages_.cameras.get());
    put(Slot::VideoEncoding, pages_.videoEncoding.get());
    put(Slot::RecordSetup, pages_.recordSetup.get());
    put(Slot::Storage, pages_.storage.get());
    put(Slot::AutomaticControl, pages_.automaticControl.get());
    // The client's display options and search and playback pages.
    put(Slot::DisplayOptions, pages_.displayOptions.get());
    put(Slot::Search, pages_.searchPlayback.get());
    put(Slot::General, pages_.general.get());
    put(Slot::Network, pages_.network.get());
    put(Slot::System, pages_.system.get());
    put(Slot::Serial, pages_.serial.get());
    // The audio page; the camera page tells it which cameras remain after a removal.
    put(Slot::Audio, pages_.audio.get());
    if (pages_.cameras && pages_.audio) {
        IAudioSetup* audio = pages_.audio.get();
        pages_.cameras->SetRemoveCamerasFromGroups(
            [audio](const std::set<DWORD>& remaining) { audio->RemoveCamerasFromGroups(remaining); });
    }
    core_.Reset(setupdlg::kSlotCount);

    rebuild_ = [this] { return !view_ || view_->RebuildServersConfig(); };

    toolbar_ = new GroupBar(this);
    toolbar_->setObjectName(QStringLiteral("toolbar"));
    toolbar_->setMovable(false);
    toolbar_->setFloatable(false);
    toolbar_->setFixedHeight(kToolbarHeight);
    toolbar_->setContentsMargins(0, 0, 0, 0);
    toolbar_->layout()->setSpacing(0);
    BuildToolbar();

    hiddenStatic_ = new QLabel(this);
    hiddenStatic_->setObjectName(QString::number(IDC_STATIC_HIDDEN));
    hiddenStatic_->setEnabled(false);
    hiddenStatic_->hide();

    tabs_ = new QTabBar(this);
    tabs_->setObjectName(QString::number(IDC_TABS));
    tabs_->setDrawBase(true);
    // The pages lie in a scrolled area: a page taller or wider than the
    // dialog's room scrolls instead of pushing the dialog off a small screen.
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("pages scroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    area_ = new QWidget(scroll_);
    area_->setObjectName(QStringLiteral("pages"));
    areaLayout_ = new QGridLayout(area_);
    areaLayout_->setContentsMargins(3, 3, 3, 3);
    scroll_->setWidget(area_);

    ok_ = new QPushButton(QStringLiteral("OK"), this);
    ok_->setObjectName(QString::number(platform::IDOK));
    ok_->setDefault(true);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setObjectName(QString::number(platform::IDCANCEL));
    cancel_->setAutoDefault(false);
    apply_ = new QPushButton(QStringLiteral("Apply"), this);
    apply_->setObjectName(QString::number(IDC_APPLY));
    apply_->setAutoDefault(false);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(ok_);
    bottom->addWidget(cancel_);
    bottom->addWidget(apply_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 6);
    layout->setSpacing(0);
    layout->addWidget(toolbar_);
    layout->addSpacing(6);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(6, 0, 6, 6);
    body->setSpacing(0);
    body->addWidget(tabs_);
    body->addWidget(scroll_, 1);
    layout->addLayout(body, 1);
    bottom->setContentsMargins(6, 0, 6, 0);
    layout->addLayout(bottom);

    connect(ok_, &QPushButton::clicked, this, &CSetupDlg::accept);
    connect(cancel_, &QPushButton::clicked, this, &CSetupDlg::reject);
    connect(apply_, &QPushButton::clicked, this, [this] {
        if (running_)
            ApplyChanges();
    });
    connect(tabs_, &QTabBar::currentChanged, this, &CSetupDlg::OnTabSelChange);
    connect(tabs_, &QTabBar::tabBarClicked, this, &CSetupDlg::OnTabClick);
    WhenFramed(*this, [this] { Place(); });
}

CSetupDlg::~CSetupDlg()
{
    // The page windows go before the pages (their widgets call back into them).
    DestroyPages();
}

// ---- Login ------------------------------------------------------------------------------

void CSetupDlg::SetLoginInfo(int admin, int setupRight, const QString& login)
{
    admin_ = admin ? 1 : 0;
    setupRights_ = setupRight;
    userName_ = login.isNull() ? QString() : login;
}

// ---- Reads -------------------------------------------------------------------------------

const CCameraListHolder<CModeInfo>* CSetupDlg::ScreenModes() const
{
    return pages_.automaticControl ? &pages_.automaticControl->GetModes() : nullptr;
}

bool CSetupDlg::GetPtzSchedule(const QString& login, PtzScheduleMap* schedule) const
{
    const IFunctionalAssignmentPage* users = pages_.functionalAssignment.get();
    AccountId id = 0;
    return users && schedule && users->GetAccountId(login, &id) && users->GetPtzSchedule(id, schedule);
}

bool CSetupDlg::GetAccount(AccountId id, QString* login, QString* password, FunctionalPrivilegeMap* privileges) const
{
    const IFunctionalAssignmentPage* users = pages_.functionalAssignment.get();
    if (!users)
        return false;
    QString name;
    if (!users->GetLogin(id, &name))
        return false;
    if (login)
        *login = name;
    if (password && !users->GetPassword(id, password))
        return false;
    if (privileges && !users->GetFunctionalPrivileges(id, privileges))
        return false;
    return true;
}

bool CSetupDlg::GetCameraList(CameraList* cameras) const
{
    if (!cameras)
        return false;
    cameras_.CopyToList(*cameras);
    return true;
}

// ---- The setters, in the view's order ---------------------------------------------------------

void CSetupDlg::SetCameraList(const CameraList& cameras) { cameras_.CopyFromList(cameras, 1); }

void CSetupDlg::SetContext(QWidget* viewWindow, CNvrAppView* view, CNetworkMngr* manager)
{
    viewWindow_ = viewWindow;
    view_ = view;
    manager_ = manager;
    const int rights = setupRights_;
    if (pages_.cameras)
        pages_.cameras->SetContext(viewWindow, view, rights);
    if (pages_.recordSetup)
        pages_.recordSetup->SetContext(viewWindow, view, manager, rights);
    if (pages_.storage)
        pages_.storage->SetContext(viewWindow, rights, manager);
    if (pages_.videoEncoding)
        pages_.videoEncoding->SetContext(viewWindow, view, rights);
    if (pages_.automaticControl)
        pages_.automaticControl->SetContext(viewWindow, rights);
    if (pages_.userAssignment)
        pages_.userAssignment->SetContext(viewWindow, rights);
    if (pages_.functionalAssignment)
        pages_.functionalAssignment->SetContext(viewWindow, admin_ && rights ? 1 : 0);
    // The display options page is enabled by the setup right; the search and
    // playback options (taken from the view's client settings) are every
    // user's to change.
    if (pages_.displayOptions)
        pages_.displayOptions->SetContext(viewWindow, rights);
    if (pages_.searchPlayback)
        pages_.searchPlayback->SetContext(viewWindow, view, 1);
    if (pages_.general)
        pages_.general->SetContext(viewWindow, view, rights);
    if (pages_.network)
        pages_.network->SetContext(viewWindow, view, rights);
    if (pages_.system)
        pages_.system->SetContext(viewWindow, manager, rights);
    if (pages_.serial)
        pages_.serial->SetContext(viewWindow, rights);
    if (pages_.audio)
        pages_.audio->SetContext(viewWindow, rights);
    // Nothing of an earlier run, or of a page only looked at, counts as a change.
    for (PropertyPage* page : slots_)
        if (page)
            page->ResetModified();
}

void CSetupDlg::SetRegistrationContext(const std::vector<std::unique_ptr<CGroupInfo>>& groups,
                                       const std::vector<std::unique_ptr<CRelayInfo>>& relays,
                                       const CClientSettings& settings)
{
    if (pages_.cameras) {
        pages_.cameras->SetGroups(groups);
        pages_.cameras->SetRelays(relays);
        pages_.cameras->SetRegistrationContext(&cameras_.GetList(), pages_.userAssignment.get(), &deletedCameraIds_,
                                               settings.m_bstrOnvifId, settings.m_bstrOnvifPassword,
                                               settings.m_bOnvifUseDefault);
    }
    if (pages_.userAssignment)
        pages_.userAssignment->SetCameraList(&cameras_.GetList());
}

// The audio page: the camera list; with a live control its audio set-up and
// the file-play sessions' schedules (without one the page keeps what it has).
void CSetupDlg::LoadAudioPage()
{
    if (!pages_.audio)
        return;
    pages_.audio->SetCameraList(&cameras_.GetList());
    if (!live_.HasControl())
        return;
    if (const std::optional<QString> audio = live_.Read(LiveDocument::AudioSetup))
        pages_.audio->InitAudio(*audio);
    if (const std::optional<QString> schedules = live_.Read(LiveDocument::Schedules))
        pages_.audio->LoadSchedulesXML(*schedules);
}

HRESULT CSetupDlg::BuildAudioConfigXML(QString* text)
{
    if (!pages_.audio)
        return E_NOTIMPL;
    return pages_.audio->BuildAudioConfigXML(text);
}

// The serial page: the live control's serial set-up (an empty text without a
// control, or when it gives none) and the camera list.
void CSetupDlg::InitSerial()
{
    if (!pages_.serial)
        return;
    pages_.serial->SetConfigXML(live_.Read(LiveDocument::SerialSetup).value_or(QStringLiteral("")));
    pages_.serial->SetCameraList(&cameras_.GetList());
}

void CSetupDlg::SetEtcContext(int autoGet, int onlyModified, const CClientSettings& settings, const ModeList& modes,
                              bool)
{
    // The display options page's own copy of the client settings.
    if (pages_.displayOptions)
        pages_.displayOptions->SetClientSettings(settings);
    if (pages_.videoEncoding)
        pages_.videoEncoding->SetEtcContext(autoGet, onlyModified, &cameras_.GetList());
    if (pages_.automaticControl)
        pages_.automaticControl->SetModes(modes);
}

void CSetupDlg::SetRecordContext(const SetupRecordContext& context)
{
    if (pages_.recordSetup)
        pages_.recordSetup->SetRecordContext(context.getVideoSettings, context.sendOnlyModified, &cameras_.GetList());
    if (!pages_.storage)
        return;
    if (context.storage) {
        // The view's storage lock is held for the copy only.
        std::unique_lock<std::mutex> lock;
        if (context.storageLock)
            lock = std::unique_lock(*context.storageLock);
        pages_.storage->SetDisks(*context.storage);
        if (context.storageShown && *context.storageShown)
            pages_.storage->SetShownStatus(**context.storageShown);
    }
    pages_.storage->SetDeleteOldFiles(context.deleteOldData, context.deleteOldDays);
    pages_.storage->SetCameraList(&cameras_.GetList());
}

void CSetupDlg::SetGeneralSettings(const CClientSettings& settings)
{
    if (pages_.userAssignment)
        pages_.userAssignment->SetCameraList(&cameras_.GetList());
    if (pages_.general)
        pages_.general->SetGeneralSettings(settings);
}

void CSetupDlg::SetHolidaysXML(const QString& xml)
{
    if (pages_.general)
        pages_.general->SetHolidaysXML(xml);
}

// ---- The system page ---------------------------------------------------------------------------

void CSetupDlg::SetSystemContext(const QDateTime& recorderStart, const CClientSettings& settings)
{
    if (pages_.system)
        pages_.system->SetSystemContext(recorderStart, settings);
}

std::optional<CClientSettings> CSetupDlg::SystemPageSettings() const
{
    if (!pages_.system)
        return std::nullopt;
    return pages_.system->GetSettings();
}

void CSetupDlg::RefreshSystemPage()
{
    const int tab = tabs_->currentIndex();
    if (pages_.system && IsSlotOpen(Slot::System) && tab >= 0 && tab == tabs_->count() - 1 &&
        tabs_->tabData(tab).toInt() == SlotIndex(Slot::System))
        pages_.system->Refresh();
}

void CSetupDlg::moveEvent(QMoveEvent* event)
{
    QDialog::moveEvent(event);
    if (!tabs_)
        return;
    const int tab = tabs_->currentIndex();
    if (pages_.system && IsSlotOpen(Slot::System) && tab >= 0 &&
        tabs_->tabData(tab).toInt() == SlotIndex(Slot::System))
        pages_.system->ResetStatus();
}

// ---- The storage page as the view's storage refresh reaches it ------------------------------------

bool CSetupDlg::IsStoragePageVisible() const
{
    const PropertyPage* page = slots_[static_cast<std::size_t>(SlotIndex(Slot::Storage))];
    return running_ && page && IsSlotOpen(Slot::Storage) && page->IsWindowShown();
}

void CSetupDlg::SetStorageDeleteOldFiles(int flag, int days)
{
    if (pages_.storage)
        pages_.storage->SetDeleteOldFiles(flag, days);
}

void CSetupDlg::SetStorageShown(const editmerge::Fields& recorders)
{
    if (pages_.storage)
        pages_.storage->SetShownStatus(recorders);
}

void CSetupDlg::SetStorageDisks(const std::vector<StorageDiskInfo>& disks)
{
    if (!pages_.storage)
        return;
    pages_.storage->SetDisks(disks);
    if (IsStoragePageVisible())
        pages_.storage->RefreshDrives(1);
}

// ---- The network page ------------------------------------------------------------------------

void CSetupDlg::SetNetworkSettings(const CClientSettings& settings)
{
    if (pages_.network)
        pages_.network->SetNetworkSettings(&cameras_.GetList(), settings);
}

void CSetupDlg::SetNetworkValuesRead(bool read)
{
    if (pages_.network)
        pages_.network->SetRecorderValuesRead(read);
}

void CSetupDlg::SetMPEGTSReceiversXML(const QString& xml)
{
    if (pages_.network && FAILED(pages_.network->SetMPEGTSReceiversXML(xml)))
        qCInfo(lcSetup) << "The recorder's MPEG-TS destination list was not read; the page gives none";
}

void CSetupDlg::SetRecorderValuesRead(bool read)
{
    if (pages_.cameras)
        pages_.cameras->SetRecorderValuesRead(read);
}

bool CSetupDlg::GetNetworkPageSettings(CClientSettings* settings) const
{
    if (!pages_.network || !settings)
        return false;
    *settings = pages_.network->GetSettings();
    return true;
}

QString CSetupDlg::BuildNetworkXML() const
{
    return pages_.network ? pages_.network->BuildNetworkXML() : QString();
}

bool CSetupDlg::IsNetworkPageRemote() const { return pages_.network && pages_.network->GetRemoteMode() != 0; }

bool CSetupDlg::GetMpegTsReceiverList(XmlNode* out) const
{
    return pages_.network && out && pages_.network->GetMPEGTSReceiversXML(out) == S_OK;
}

// ---- The run ----------------------------------------------------------------------------------

int CSetupDlg::RunModal(QWidget* owner)
{
    if (running_)
        return -1;
    running_ = true;
    OnInitDialog();
    RunModalOver(*this, owner);
    hide();
    DestroyPages();
    running_ = false;
    return result();
}

void CSetupDlg::OnInitDialog()
{
    endWhenIdle_ = false;
    // 1. Nothing changed yet.
    changeMask_ = 0;
    changed_ = false;
    setResult(kResultCancel);
    // 2, 3. Caption and buttons.
    setWindowTitle(setupdlg::Caption(pageMask_));
    ok_->setText(LangText(u"COMMON", u"ok", QStringLiteral("OK")));
    cancel_->setText(LangText(u"COMMON", u"cancel", QStringLiteral("Cancel")));
    apply_->setText(LangText(u"COMMON", u"apply", QStringLiteral("Apply")));
    // 10. Tab titles.
    SetPageTitles();
    // 12. Every slot empty.
    core_.Reset(setupdlg::kSlotCount);
    open_.fill(false);
    group_ = -1;
    // 13. The groups of this run; the first opens.
    const setupdlg::GroupChoice choice =
        setupdlg::ChooseGroups(pageMask_, [this](int group) { return GroupHasPages(group); });
    // 8, 9. Labels and the shared width.
    SizeToolbarButtons(choice.visibleButtons);
    {
        const QSignalBlocker block(tabs_);
        while (tabs_->count() > 0)
            tabs_->removeTab(0);
    }
    if (choice.firstGroup >= 0)
        ShowGroup(choice.firstGroup);
    UpdateButtons();
    // 14. Placed when shown, when the window's frame is known.
    placePending_ = true;
}

void CSetupDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!placePending_)
        return;
    placePending_ = false;
    Place();
}

CSetupDlg::ScreenArea CSetupDlg::Area() const
{
    ScreenArea area;
    if (screens_) {
        area = screens_();
    } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        area.desktop = screen->geometry();
        area.workArea = screen->availableGeometry();
    }
    return area;
}

// The bottom right corner of the desktop, inside the work area, and no
// larger than the work area, frame included: the frame the platform reports,
// or the title bar's allowance until a window manager has framed the window
// (then placed again, WhenFramed in the constructor, and again whenever the
// reported frame changes).
void CSetupDlg::Place()
{
    const ScreenArea area = Area();
    if (!area.desktop.isValid())
        return;
    const QMargins frame = FrameMarginsOf(*this);
    const QSize room = (area.workArea.isValid() ? area.workArea : area.desktop).size().shrunkBy(frame);
    if (width() > room.width() || height() > room.height())
        resize(size().boundedTo(room));
    const QPoint corner =
        setupdlg::PlaceBottomRight(size().grownBy(frame), area.desktop, area.workArea) + QPoint(frame.left(), frame.top());
    setGeometry(QRect(corner, size()));
}

void CSetupDlg::BuildToolbar()
{
    buttons_ = new QButtonGroup(this);
    buttons_->setExclusive(true);
    for (const setupdlg::ToolbarButton& entry : setupdlg::ToolbarButtons()) {
        auto* button = new GroupButton(toolbar_);
        button->setObjectName(QString::number(entry.id));
        button->setCheckable(true);
        button->setAutoRaise(true);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setFixedHeight(kToolbarHeight - 4);
        buttonActions_.push_back(toolbar_->addWidget(button));
        buttons_->addButton(button, entry.id);
        buttonList_.push_back(button);
        const int id = entry.id;
        connect(button, &QToolButton::clicked, this, [this, id] { OnButton(id); });
    }
}

void CSetupDlg::SizeToolbarButtons(const std::vector<int>& visible)
{
    const std::span<const setupdlg::ToolbarButton> entries = setupdlg::ToolbarButtons();
    std::vector<int> widths;
    std::vector<QToolButton*> shown;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        QToolButton* button = buttonList_[i];
        const QString label = LangText(u"SETUP_DIALOG", entries[i].key, setupdlg::GetDefaultButtonText(entries[i].id), 49);
        button->setText(label);
        // A hidden button's action hides too, so that the bar keeps no room for it.
        const bool show = std::find(visible.begin(), visible.end(), entries[i].id) != visible.end();
        buttonActions_[i]->setVisible(show);
        if (!show)
            continue;
        const int labelWidth = QFontMetrics(button->font()).horizontalAdvance(label) + kButtonPadding;
        widths.push_back(std::max(kMinButtonWidth, labelWidth));
        shown.push_back(button);
    }
    labelWidths_ = std::move(widths);
    shownButtons_ = std::move(shown);
    ShareToolbarWidth();
}

// The shown buttons share the bar's width; again whenever the dialog's width
// changes (fitted to a small screen, or by the operator), so that no button
// is pushed past the bar's end.
void CSetupDlg::ShareToolbarWidth()
{
    if (shownButtons_.empty())
        return;
    const QMargins margins = toolbar_->contentsMargins();
    const int barWidth = width() - margins.left() - margins.right() - kBarReserve;
    const std::vector<int> shared = setupdlg::ShareWidths(labelWidths_, barWidth);
    for (std::size_t i = 0; i < shownButtons_.size(); ++i)
        shownButtons_[i]->setFixedWidth(std::max(1, shared[i]));
}

void CSetupDlg::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    if (event->size().width() != event->oldSize().width())
        ShareToolbarWidth();
    // Resized while shown (by a page that needs more room, or by the window
    // manager): the frame is kept on the work area, from the event loop.
    if (isVisible() && !keepInsidePending_) {
        keepInsidePending_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                keepInsidePending_ = false;
                KeepInside();
            },
            Qt::QueuedConnection);
    }
}

// The frame moved onto the work area where it left it, no larger than it.
void CSetupDlg::KeepInside()
{
    if (!isVisible() || windowState() != Qt::WindowNoState)
        return;
    const ScreenArea area = Area();
    const QRect work = area.workArea.isValid() ? area.workArea : area.desktop;
    if (!work.isValid())
        return;
    const QRect fitted = FitFrame(geometry(), FrameMarginsOf(*this), minimumSize(), work);
    if (fitted != geometry())
        setGeometry(fitted);
}

void CSetupDlg::SetPageTitles()
{
    auto title = [](ISetupPage* page, const TitleText& text) {
        if (page)
            page->Page().SetTitle(Title(text));
    };
    title(pages_.cameras.get(), {u"CAMERA_REGISTRATION", u"notebook_caption", "Cameras"});
    title(pages_.userAssignment.get(), {u"CAMERA_REGISTRATION", u"user_assignment", "User assignment"});
    title(pages_.videoEncoding.get(), {u"VIDEO_ENCODING_NOTEBOOK", u"notebook_caption", "Video encoding"});
    title(pages_.automaticControl.get(), {u"AUTOMATIC_CONTROL_NOTEBOOK", u"notebook_caption", "Automatic control"});
    title(pages_.functionalAssignment.get(), {u"USER_MNGR_DLG", u"notebook_caption", "Security"});
    title(pages_.storage.get(), {u"RECORD_SETUP_DLG", u"notebook_storage_caption", "Storage"});
    title(pages_.recordSetup.get(), {u"RECORD_SETUP_DLG", u"notebook_record_caption", "Record"});
    title(pages_.displayOptions.get(), {u"ETC_NOTEBOOK", u"notebook_caption", "Etc"});
    title(pages_.searchPlayback.get(), {u"EVENT_SEARCH_DIALOG", u"btn_search", "Playback"});
    title(pages_.general.get(), {u"GENERAL_SETTINGS", u"title", "General"});
    title(pages_.network.get(), {u"NETWORK_SETUP", u"notebook_caption", "Network"});
    title(pages_.system.get(), {u"SETUP_DIALOG", u"btn_system", "System"});
    title(pages_.serial.get(), {u"SERIAL_SETUP", u"title", "Serial"});
    title(pages_.audio.get(), {u"AUDIO_SETUP", u"title", "Audio"});
}

// ---- Groups and tabs ---------------------------------------------------------------------------

bool CSetupDlg::GroupHasPages(int group) const
{
    if (group < 0 || group >= setupdlg::kGroupCount)
        return false;
    for (Slot slot : setupdlg::PageTable()[static_cast<std::size_t>(group)].tabs)
        if (SlotPage(slot))
            return true;
    return false;
}

int CSetupDlg::GroupOfSlot(int slot) const
{
    const auto& table = setupdlg::PageTable();
    for (int g = 0; g < setupdlg::kGroupCount; ++g)
        for (Slot s : table[static_cast<std::size_t>(g)].tabs)
            if (SlotIndex(s) == slot)
                return g;
    return -1;
}

bool CSetupDlg::ShowGroup(int group)
{
    if (!running_ || core_.Locked() || !GroupHasPages(group) || !(pageMask_ & (1 << group)))
        return false;
    group_ = group;
    const auto& entry = setupdlg::PageTable()[static_cast<std::size_t>(group)];
    if (QAbstractButton* button = buttons_->button(entry.buttonId))
        button->setChecked(true);
    // 1-3. The group's pages made when missing (a change a page reports while
    // it is made matches no slot yet), one tab each.
    {
        const QSignalBlocker block(tabs_);
        while (tabs_->count() > 0)
            tabs_->removeTab(0);
    }
    // The network page is laid out for the setup mode before it shows: the
    // recorder's network in the remote setup (the cameras group in the page
    // mask), the e-mail settings in the manager setup.
    if (pages_.network && entry.buttonId == setupdlg::IDC_BTN_NETWORK)
        pages_.network->SetRemoteMode((pageMask_ & 1) ? 1 : 0);
    std::vector<int> groupSlots;
    for (Slot slot : entry.tabs) {
        PropertyPage* page = SlotPage(slot);
        if (!page)
            continue;
        const int index = SlotIndex(slot);
        if (!open_[static_cast<std::size_t>(index)]) {
            QWidget* window = page->Create(*this, area_);
            if (!window)
                continue;
            areaLayout_->addWidget(window, 0, 0);
            open_[static_cast<std::size_t>(index)] = true;
        }
        groupSlots.push_back(index);
    }
    {
        const QSignalBlocker block(tabs_);
        for (int index : groupSlots) {
            const int tab = tabs_->addTab(slots_[static_cast<std::size_t>(index)]->Title());
            tabs_->setTabData(tab, index);
        }
        tabs_->setCurrentIndex(0);
    }
    // 6. Every page hidden, the group's first shown.
    for (int i = 0; i < setupdlg::kSlotCount; ++i)
        if (open_[static_cast<std::size_t>(i)] && (groupSlots.empty() || i != groupSlots.front()))
            slots_[static_cast<std::size_t>(i)]->ShowWindow(false);
    if (!groupSlots.empty())
        slots_[static_cast<std::size_t>(groupSlots.front())]->ShowWindow(true);
    ScrollToTopLeft();
    RefreshSystemPage();
    // 7.
    UpdateButtons();
    return true;
}

void CSetupDlg::ShowSlot(int slot)
{
    const int group = GroupOfSlot(slot);
    if (group != group_ && !ShowGroup(group))
        return;
    for (int tab = 0; tab < tabs_->count(); ++tab)
        if (tabs_->tabData(tab).toInt() == slot)
            tabs_->setCurrentIndex(tab);
}

void CSetupDlg::OnButton(int id)
{
    const int group = setupdlg::GroupOfButton(id);
    if (core_.Locked() || !ShowGroup(group)) {
        // A refused click leaves the shown group's button checked.
        if (group_ >= 0)
            if (QAbstractButton* b = buttons_->button(setupdlg::PageTable()[static_cast<std::size_t>(group_)].buttonId))
                b->setChecked(true);
    }
}

void CSetupDlg::OnTabSelChange(int index)
{
    if (index < 0)
        return;
    const int shown = tabs_->tabData(index).toInt();
    for (int i = 0; i < setupdlg::kSlotCount; ++i)
        if (open_[static_cast<std::size_t>(i)] && i != shown)
            slots_[static_cast<std::size_t>(i)]->ShowWindow(false);
    if (shown >= 0 && shown < setupdlg::kSlotCount && open_[static_cast<std::size_t>(shown)])
        slots_[static_cast<std::size_t>(shown)]->ShowWindow(true);
    ScrollToTopLeft();
    RefreshSystemPage();
}

// A page shown anew starts at its top left, wherever the page before was scrolled.
void CSetupDlg::ScrollToTopLeft()
{
    scroll_->horizontalScrollBar()->setValue(0);
    scroll_->verticalScrollBar()->setValue(0);
}

void CSetupDlg::OnTabClick(int index)
{
    // The storage tab shows its drive list again when clicked.
    if (index < 0 || core_.Locked())
        return;
    if (tabs_->tabData(index).toInt() == SlotIndex(Slot::Storage) && IsSlotOpen(Slot::Storage) && pages_.storage)
        pages_.storage->RefreshDrives(1);
    if (index == tabs_->currentIndex())
        RefreshSystemPage();
}

// ---- Marks, apply, end ------------------------------------------------------------------------

PropertyPage* CSetupDlg::SlotPage(Slot slot) const
{
    const int i = SlotIndex(slot);
    return i >= 0 && i < setupdlg::kSlotCount ? slots_[static_cast<std::size_t>(i)] : nullptr;
}

bool CSetupDlg::IsSlotOpen(Slot slot) const
{
    const int i = SlotIndex(slot);
    if (i < 0 || i >= setupdlg::kSlotCount)
        return false;
    const auto at = static_cast<std::size_t>(i);
    return open_[at] && slots_[at] && slots_[at]->HasWindow();
}

bool CSetupDlg::IsSlotMarked(Slot slot) const { return core_.IsMarked(static_cast<std::size_t>(SlotIndex(slot))); }

int CSetupDlg::SlotOf(const PropertyPage& page) const
{
    for (int i = 0; i < setupdlg::kSlotCount; ++i)
        if (slots_[static_cast<std::size_t>(i)] == &page)
            return i;
    return -1;
}

void CSetupDlg::OnPageChanged(PropertyPage& page)
{
    const int slot = SlotOf(page);
    if (slot >= 0 && open_[static_cast<std::size_t>(slot)])
        core_.SetMark(static_cast<std::size_t>(slot), true);
    UpdateButtons();
}

void CSetupDlg::OnPageUnchanged(PropertyPage& page)
{
    const int slot = SlotOf(page);
    if (slot >= 0)
        core_.SetMark(static_cast<std::size_t>(slot), false);
    UpdateButtons();
}

void CSetupDlg::OnUserAdded(const QString& login)
{
    if (login.isEmpty())
        return;
    for (const auto& camera : cameras_.GetList())
        if (camera)
            camera->GetUserAccess().try_emplace(login, 1);
}

void CSetupDlg::OnUserRemoved(const QString& login)
{
    if (login.isEmpty())
        return;
    for (const auto& camera : cameras_.GetList())
        if (camera)
            camera->GetUserAccess().erase(login);
}

void CSetupDlg::SetPageBusy(PropertyPage& page, bool busy)
{
    const int slot = SlotOf(page);
    if (slot < 0)
        return;
    core_.SetBusy(page, busy);
    UpdateButtons();
    if (!busy && endWhenIdle_ && !core_.Locked()) {
        endWhenIdle_ = false;
        // A page whose apply did not go through is marked changed again
        // before it goes idle: the run stays open on it, as for a page that
        // refuses at once.
        if (core_.IsMarked(static_cast<std::size_t>(slot))) {
            ShowSlot(slot);
            UpdateButtons();
            return;
        }
        OnEndDialog(kResultOk);
    }
}

bool CSetupDlg::ApplyChanges()
{
    if (core_.Locked())
        return false;
    changeMask_ = 0;
    changed_ = false;
    // Without the setup right only the pages every user may change apply.
    const bool rights = setupRights_ != 0;
    if (!rights)
        qCInfo(lcSetup) << "No setup right: only the playback options are applied";
    // The bits of every page that is to apply: its own flag and its mark.
    auto wanted = [this, rights](std::size_t i) {
        return (rights || setupdlg::OpenToEveryUser(i)) && core_.IsMarked(i) && open_[i] && slots_[i]->HasWindow();
    };
    std::array<bool, setupdlg::kSlotCount> modified{};
    for (std::size_t i = 0; i < modified.size(); ++i)
        modified[i] = wanted(i) && slots_[i]->IsModified();
    // The network page's values go to the recorder on their own: only edited
    // MPEG-TS destinations call for a servers configuration.
    if (!pages_.network || !pages_.network->AreDestinationsEdited())
        modified[static_cast<std::size_t>(SlotIndex(Slot::Network))] = false;
    changeMask_ = setupdlg::ChangeMask([&](Slot s) { return modified[static_cast<std::size_t>(SlotIndex(s))]; });
    // The pages apply with the changed flag clear: a handler that rebuilds the
    // servers configuration now would send it before the later pages' values.
    const std::vector<PropertyPage*> pages(slots_.begin(), slots_.end());
    const PageContainer::ApplyResult result = core_.Apply(pages, wanted, [this] { UpdateButtons(); });
    std::array<bool, setupdlg::kSlotCount> applied{};
    for (std::size_t i : result.applied)
        applied[i] = modified[i];
    changeMask_ = setupdlg::ChangeMask([&](Slot s) { return applied[static_cast<std::size_t>(SlotIndex(s))]; });
    changed_ = changeMask_ != 0;
    if (changed_ && rebuild_ && !rebuild_()) {
        // The recorder got nothing: what the pages applied is to be sent again.
        MarkNotTaken(changeMask_);
        if (!result.applied.empty())
            ShowSlot(static_cast<int>(result.applied.front()));
        UpdateButtons();
        return false;
    }
    if (!result.Succeeded())
        ShowSlot(result.failed);
    UpdateButtons();
    return result.Succeeded();
}

void CSetupDlg::OnEndDialog(int result)
{
    if (!running_ || core_.Locked())
        return;
    QDialog::done(result);
}

void CSetupDlg::accept()
{
    if (!running_ || core_.Locked())
        return;
    if (ApplyChanges()) {
        // A page that applies on its worker holds the run until it is done.
        if (core_.Locked()) {
            endWhenIdle_ = true;
            return;
        }
        // One whose apply ended while the apply waited (for the recorder to
        // take the servers configuration), and did not go through, is marked
        // changed again: the run stays open on it, as when it goes idle later.
        for (std::size_t i = 0; i < slots_.size(); ++i) {
            if ((setupRights_ != 0 || setupdlg::OpenToEveryUser(i)) && core_.IsMarked(i) && open_[i] &&
                slots_[i]->HasWindow()) {
                ShowSlot(static_cast<int>(i));
                UpdateButtons();
                return;
            }
        }
        OnEndDialog(kResultOk);
    }
}

void CSetupDlg::reject()
{
    // Cancel, Escape and the close box: nothing is asked, nothing applied. A
    // page that waits has its wait ended first, the dialog open on it.
    if (running_ && core_.CancelWaits()) {
        UpdateButtons();
        return;
    }
    OnEndDialog(kResultCancel);
}

void CSetupDlg::closeEvent(QCloseEvent* event)
{
    if (running_ && core_.Locked()) {
        event->ignore();
        if (core_.CancelWaits())
            UpdateButtons();
        return;
    }
    QDialog::closeEvent(event);
}

void CSetupDlg::MarkNotTaken(int changeMask)
{
    if (changeMask == 0)
        return;
    changeMask_ |= changeMask;
    changed_ = true;
    if (!running_)
        return;
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        PropertyPage* page = slots_[i];
        if (page && open_[i] && page->HasWindow() &&
            (setupdlg::SlotMask(static_cast<setupdlg::Slot>(i)) & changeMask) != 0)
            page->MarkNotApplied();
    }
    UpdateButtons();
}

void CSetupDlg::UpdateButtons()
{
    const bool locked = core_.Locked();
    ok_->setEnabled(!locked);
    cancel_->setEnabled(!locked || core_.WaitsCanBeCancelled());
    tabs_->setEnabled(!locked);
    toolbar_->setEnabled(!locked);
    apply_->setEnabled(core_.ApplyEnabled());
}

void CSetupDlg::DestroyPages()
{
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        if (slots_[i])
            slots_[i]->DestroyWindow();
        open_[i] = false;
    }
    core_.Reset(setupdlg::kSlotCount);
    group_ = -1;
}
