/*
 * Builds and runs the main window: static tables supply the menus, toolbar buttons and shortcuts,
 * and the resulting actions pass their command ids to a CFrameCommands object. The constructor
 * makes the view, its helper windows and the actions; Create() then loads the controls, applies
 * the operator's rights, builds the recorder list and starts the worker. Menu and arrow-key
 * commands are held back until Create() sets created_, and again once Destroy() sets destroyed_. A
 * confirmed close and a termination close meet in CloseConfirmed(), which reads what it needs from
 * the live controls, calls Destroy() and then ends the message loop.
 */
#include "app/MainFrame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QLinearGradient>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QProcess>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QFileInfo>
#include <exception>

#include "app/AboutDlg.h"
#include "app/Placement.h"
#include "app/SetupPageFactory.h"
#include "app/Skin.h"
#include "app/ViewHostParts.h"
#include "common/ServiceThread.h"
#include "common/Language.h"
#include "common/OptionTables.h"
#include "common/XmlHelpers.h"
#include "events/CriticalEventPopups.h"
#include "events/EventOutputs.h"
#include "events/EventHandlerSheet.h"
#include "events/EventhandlerEditDlg.h"
#include "events/RelayStatusDlg.h"
#include "events/HolidaySetup.h"
#include "events/StatsWindow.h"
#include "events/EventsDlg.h"
#include "events/PrintLogDlg.h"
#include "events/GeneralScheduleDlg.h"
#include "events/TimeEventAssignDlg.h"
#include "platform/Files.h"
#include "platform/Format.h"
#include "platform/Log.h"
#include "setup/SetupDlg.h"
#include "platform/Prompt.h"
#include "platform/controls/ControlLibrary.h"
#include "platform/controls/RavelLiveCtl.h"
#include "platform/controls/RavelRecordCtl.h"
#include "registration/NvrRegistration.h"
#include "view/NvrAppView.h"
#include "widgets/ModalRun.h"

namespace {

// How long a message of a close asked from outside stays: long enough to be
// read at the screen, well within the time a system that ends its session
// waits for a program.
constexpr std::chrono::seconds kUnattendedMessageLimit{10};

// The main menu: popups by position with their commands (0 a separator).
struct MenuItem {
    // Besides 0, the value -1 is special: it marks the secondary monitor submenu, whose three
    // entries BuildMenus() makes itself. Other values are command ids and become the key of the
    // action in actions_.
    int id;
    // Looked up in the MAIN_MENU section by ApplyLanguage(). Separators carry null here, so code
    // that walks the table has to test the id before it uses the key or the text.
    const char16_t* key;
    const char* text;
};
struct Popup {
    const char16_t* key;
    const char* text;
    std::vector<MenuItem> items;
};

// The order of the popups matters: BuildMenus() stores each menu in popups_ under its position
// here, ApplyLanguage() finds it again by that position, and popups_[1] is taken to be the View
// menu. A popup inserted before View would shift that index.
const std::vector<Popup>& MenuTable()
{
    static const std::vector<Popup> table{
        {u"menu_nvr", "&VMS",
         {{cmd::kLiveMode, u"menu_nvr_live_mode", "&Live monitoring mode"},
          {cmd::kRecordMode, u"menu_nvr_rec_mode", "&Recording mode"},
          {cmd::kSearchMode, u"menu_nvr_search_playback", "Search and playback mode"},
          {cmd::kMonitorMode, u"menu_nvr_monitor", "&NVR Monitoring mode"},
          {0, nullptr, nullptr},
          {-1, u"menu_nvr_second_monitor", "Secondary &monitor"},  // the popup
          {0, nullptr, nullptr},
          {cmd::kExit, u"menu_nvr_exit", "E&xit"}}},
        {u"menu_view", "&View",
         {{cmd::kToolbar, u"menu_view_toolbar", "&Toolbar"},
          {cmd::kStatusBar, u"menu_view_statusbar", "&Status bar"},
          {cmd::kCameraList, u"menu_view_camera_list_control", "Camera &list and control"},
          {cmd::kCameraTree, u"menu_view_camera_treeview", "Cameras &treeview"},
          {cmd::kAlarms, u"menu_view_sensors", "Sensor/Alarm &nodes"},
          {cmd::kColour, u"menu_view_video", "&Color control"},
          {cmd::kAudio, u"menu_view_audio", "&Audio control"},
          {cmd::kPtz, u"menu_view_ptz", "&PTZ control"},
          {cmd::kStorage, u"menu_view_storage", "Stora&ge status"},
          {cmd::kSystemStatus, u"menu_view_system_status", "S&ystem status"},
          {cmd::kTimeline, u"menu_view_timeline", "Record time&line"},
          {cmd::kRelayStatus, u"menu_view_relay_status", "&Relay status"}}},
        {u"menu_setup", "&Setup",
         {{cmd::kNvrRegistration, u"menu_setup_nvr", "NVR &registration"},
          {cmd::kNvrRemoteSetup, u"menu_setup_nvr_mng", "NVR remote &setup"},
          {cmd::kManagerSetup, u"menu_setup_mng_mng", "&Manager setup"}}},
        {u"menu_events", "&Events",
         {{cmd::kEventHandler, u"menu_events_handler", "Event &Handler"},
          {cmd::kEventLog, u"menu_events_log", "Event &Log"},
          {cmd::kEventSearch, u"menu_events_search", "Event &Search"},
          {cmd::kScheduleSetup, u"menu_events_schedule", "S&chedule setup"},
          {cmd::kTimeEventSetup, u"menu_events_virtual", "&Time event setup"}}},
        {u"menu_tools", "&Tools", {{cmd::kGeoplan, u"menu_tools_geoplan", "Start G&eoplan"}}},
        {u"menu_help", "&Help", {{cmd::kAbout, u"menu_help_about", "&About"}}},
    };
    return table;
}

// The text serves as the action's text and as its first tooltip. The key is looked up in
// APP_CONSTANTS, not in MAIN_MENU as the menu keys are, and ApplyLanguage() replaces just the
// tooltip with the result.
struct ToolButton {
    int id;
    const char16_t* key;
    const char* text;
    QStyle::StandardPixmap icon;
};
const std::array<ToolButton, 7> kToolButtons{{
    {cmd::kTbSetup, u"tb_btn_setup", "Setup", QStyle::SP_FileDialogDetailedView},
    {cmd::kTbLive, u"tb_btn_live", "Live", QStyle::SP_MediaPlay},
    {cmd::kTbRecord, u"tb_btn_record", "Record", QStyle::SP_DialogSaveButton},
    {cmd::kTbSearch, u"tb_btn_search", "Search", QStyle::SP_FileDialogContentsView},
    {cmd::kTbGeoplan, u"tb_btn_geoplan", "Geoplan", QStyle::SP_DriveNetIcon},
    {cmd::kTbLog, u"tb_btn_log", "Log", QStyle::SP_FileDialogListView},
    {cmd::kTbMonitor, u"tb_btn_monitor", "Monitor", QStyle::SP_ComputerIcon},
}};

// Keys for commands that have a state entry but no menu item.
struct KeyOnly {
    // ApplyLanguage() gives these commands their text through this table. BuildMenus() makes
    // actions for them with an empty text when the command table lists them; an id without an
    // action is skipped.
    int id;
    const char16_t* key;
};
const std::array<KeyOnly, 13> kKeyOnly{{{cmd::kRemoteSearch, u"menu_nvr_remote_search"},
                                        {cmd::kSetupPage0, u"menu_setup_camera"},
                                        {cmd::kSetupPage1, u"menu_setup_record"},
                                        {cmd::kSetupPage2, u"menu_setup_display"},
                                        {cmd::kSetupPage3, u"menu_setup_audio"},
                                        {cmd::kSetupPage4, u"menu_setup_network"},
                                        {cmd::kSecuritySetup, u"menu_setup_security"},
                                        {cmd::kSetupPage5, u"menu_setup_serial"},
                                        {cmd::kSetupPage6, u"menu_setup_general"},
                                        {cmd::kSetupPage9, u"menu_setup_search"},
                                        {cmd::kSaSetup, u"menu_setup_sa"},
                                        {cmd::kSetupPage7, u"menu_setup_ivs"},
                                        {cmd::kSeekwell, u"menu_tools_seekwell"}}};

struct Accelerator {
    QKeySequence keys;
    int id;
};
// An id that already has an action gets its shortcut added to that action, so a menu item and its
// key share one enabled state and one trigger. The table is built on the first call and the
// returned reference stays valid.
const std::vector<Accelerator>& Accelerators()
{
    static const std::vector<Accelerator> table{
        {QKeySequence(Qt::ALT | Qt::Key_F6), cmd::kRelayStatusKey},
        {QKeySequence(Qt::ALT | Qt::Key_F5), cmd::kAspectRatio},
        {QKeySequence(Qt::Key_Escape), cmd::kEscape},
        {QKeySequence(Qt::CTRL | Qt::Key_H), cmd::kEventHandler},
        {QKeySequence(Qt::CTRL | Qt::Key_E), cmd::kEventLog},
        {QKeySequence(Qt::ALT | Qt::Key_F1), cmd::kStatOverlay},
        {QKeySequence(Qt::CTRL | Qt::Key_M), cmd::kGeoplan},
        {QKeySequence(Qt::CTRL | Qt::Key_S), cmd::kScheduleSetup},
        {QKeySequence(Qt::CTRL | Qt::Key_L), cmd::kLiveMode},
        {QKeySequence(Qt::CTRL | Qt::Key_R), cmd::kRecordMode},
        {QKeySequence(Qt::CTRL | Qt::Key_P), cmd::kSearchMode},
        {QKeySequence(Qt::CTRL | Qt::Key_T), cmd::kTimeEventSetup},
        {QKeySequence(Qt::CTRL | Qt::Key_N), cmd::kMonitorMode},
    };
    return table;
}

// Translates the four arrow keys to Windows virtual-key codes, the form OnArrowKey() is given;
// Qt::Key_Up becomes 0x26, for example. 0 means "not an arrow key", and eventFilter() then lets
// the event pass.
int WindowsKeyCode(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Left: return 0x25;
    case Qt::Key_Up: return 0x26;
    case Qt::Key_Right: return 0x27;
    case Qt::Key_Down: return 0x28;
    default: return 0;
    }
}

bool g_splashRaised = false;  // the first activation raises the splash, once per process

}  // namespace

// ---- the painted toolbar ------------------------------------------------------------------

// The toolbar paints its own background: the left cap at its own size, the
// fill stretched over the rest, and the logo at the right end (magenta keyed
// out when its first pixel is magenta); the buttons are drawn by the style.
class CMainFrame::PaintedToolBar : public QToolBar {
public:
    static constexpr int kHeight = 44;
    static constexpr int kCapWidth = 8;
    static constexpr int kLogoReserve = 280;

    explicit PaintedToolBar(QWidget* parent) : QToolBar(parent)
    {
        setObjectName(QString::number(kToolbarId));
        setMovable(false);
        setFloatable(false);
        setIconSize(QSize(24, 24));
        setToolButtonStyle(Qt::ToolButtonIconOnly);
        setMinimumHeight(kHeight);
        logo_ = skin::LoadSkinFile(QStringLiteral("logo.bmp"));
        if (!logo_.isNull()) {
            // The mask drops the alpha byte, so the comparison is on colour alone. The answer is
            // kept in logoKeyed_ because KeyOutColour() replaces the image, while paintEvent()
            // still has to choose between its two ways of drawing.
            logoKeyed_ = (logo_.pixel(0, 0) & 0xFFFFFF) == skin::kColourKey;
            if (logoKeyed_)
                logo_ = skin::KeyOutColour(logo_);
        }
    }
    bool HasLogo() const { return !logo_.isNull(); }
    int LogoWidth() const { return logo_.width(); }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter p(this);
        const int h = height();
        QLinearGradient cap(0, 0, 0, h);
        cap.setColorAt(0, QColor(0x50, 0x5a, 0x6a));
        cap.setColorAt(1, QColor(0x28, 0x2e, 0x38));
        p.fillRect(0, 0, kCapWidth, h, cap);
        QLinearGradient fill(0, 0, 0, h);
        fill.setColorAt(0, QColor(0x3c, 0x44, 0x52));
        fill.setColorAt(1, QColor(0x1e, 0x22, 0x2a));
        p.fillRect(kCapWidth, 0, width() - kCapWidth, h, fill);
        if (HasLogo()) {
            // The logo is aligned to the right edge of the parent window rather than of the
            // toolbar itself; the toolbar's own width serves when there is no parent.
            const int right = parentWidget() ? parentWidget()->width() : width();
            // Limits the visible logo to the window width less the reserve. A 300 pixel logo in a
            // 1280 pixel window keeps its 300 pixels and starts at x = 980; in a 400 pixel window
            // it gets 120 pixels from x = 280. At 280 pixels or less w is not positive and no logo
            // is drawn.
            const int w = std::min(logo_.width(), right - kLogoReserve);
            if (w > 0) {
                // A keyed logo is drawn whole from right - w and whatever runs past the widget is
                // clipped. An unkeyed one is cut by the source rectangle to w columns and at most
                // kHeight rows. Both start 2 pixels below the top.
                if (logoKeyed_)
                    p.drawImage(QPoint(right - w, 2), logo_);
                else
                    p.drawImage(QPoint(right - w, 2), logo_, QRect(0, 0, w, std::min(logo_.height(), kHeight)));
            }
        }
        QToolBar::paintEvent(event);
    }

private:
    QImage logo_;
    bool logoKeyed_ = false;
};

// ---- construction ---------------------------------------------------------------------------

CMainFrame::CMainFrame() : CMainFrame(Options()) {}

// Makes everything that does not need the recorder controls; Create() must follow before the frame
// accepts commands. Options left empty are filled with defaults first, since the folders and the
// program starter are used later without another check.
CMainFrame::CMainFrame(Options options) : options_(std::move(options))
{
    setObjectName(QStringLiteral("MainFrame"));
    setWindowTitle(QStringLiteral("Ravel Manager"));
    setMinimumSize(FrameMinimumSize(PrimaryWorkArea()));
    FitFrameWhenFramed(*this);
    if (options_.moduleFolder.isEmpty())
        options_.moduleFolder = platform::ProgramFolder();
    if (options_.programFolder.isEmpty())
        options_.programFolder = platform::ProgramFolder();
    // A caller may supply its own starter; StartSiblingProgram() relies on one being set and on
    // its result telling whether the start worked. The default starts a detached process, which
    // goes on running when this program ends.
    if (!options_.startProgram)
        options_.startProgram = [](const QString& program, const QStringList& arguments) {
            return QProcess::startDetached(program, arguments);
        };

    // The view comes first because the statistics services below are built from its pointer. The
    // helper windows are gathered in a local ViewWindows, which SetWindows() takes by move, so
    // additions to it belong before that call.
    view_ = new CNvrAppView(this);
    view_->SetNetworkManagerOptions(options_.manager);
    ViewWindows windows;
    windows.host = this;
    // Where recorder events go besides the log: pop-ups over this window,
    // the handlers' mail and sound.
    windows.popups = std::make_unique<CriticalEventPopups>(this);
    windows.mail = std::make_unique<EventMailer>();
    windows.sound = std::make_unique<EventSoundPlayer>();
    // The relay status window, run by the view while the recorder is connected.
    windows.dialogs.relayStatus = &RunRelayStatus;
    // The camera information windows, refreshed by the view's timer.
    windows.stats = std::make_unique<CStatsWindowManager>(StatsWindowServicesForView(view_));
    // The events window (log and search), made when the view first shows it.
    auto events = std::make_unique<CEventsDlg>();
    // Print: the shown tab's list, previewed or printed.
    events->SetPrintLog(&RunPrintLog);
    windows.events = std::move(events);
    // The schedule dialog (modes 0 to 2) and the time event dialog.
    windows.dialogs.generalSchedule = [](int mode, QWidget* owner) -> std::unique_ptr<IGeneralScheduleDialog> {
        return std::make_unique<CGeneralScheduleDlg>(mode, owner);
    };
    windows.dialogs.timeEvents = [](QWidget* owner) -> std::unique_ptr<ITimeEventDialog> {
        return std::make_unique<CVirtualEventCamAssignDlg>(owner);
    };
    // The event handler sheet, whose pages open one handler's edit dialog.
    windows.dialogs.eventHandlerSheet = [](QWidget* owner, CNvrAppView* view) {
        return RunEventHandlerSheet(owner, view, &RunEventhandlerEdit);
    };
    // AddSetupDialog() works on the local windows object and therefore has to run before the move
    // below. The pointer it returns is kept in setup_ for the wiring here and for the login data
    // that Create() passes on.
    setup_ = AddSetupDialog(windows);
    windows.registration = std::make_unique<CNvrRegistrationSheet>();
    view_->SetWindows(std::move(windows));
    WireSetupDialog(*view_, *setup_);
    view_->SetHolidayDialogFactory([] { return std::make_unique<CHolidaySetup>(); });
    setCentralWidget(view_);

    // commands_ is built on link_, and link_ on the view, so the three are made in this order. The
    // changed callback keeps the menu and toolbar showing what commands_ holds.
    link_ = std::make_unique<CFrameViewLink>(*view_);
    commands_ = std::make_unique<CFrameCommands>(*link_, *this);
    commands_->SetChangedCallback([this] { ShowCommandStates(); });

    BuildToolbar();
    BuildMenus();
    // Runs after the menus and the toolbar are built. Were it earlier, MakeAction() would later
    // register a second action under the same id, and the one that carries the shortcut would no
    // longer be found by Action() or updated by ShowCommandStates().
    for (const Accelerator& a : Accelerators()) {
        QAction* action = Action(a.id);
        if (!action)
            action = MakeAction(a.id, QString());  // a key without a menu item
        action->setShortcut(a.keys);
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);  // active whenever the frame is
    }
    // Acts once per move or resize, not once per event: moveEvent() and resizeEvent() call
    // start(), which restarts a running timer, so SetModalState is called after the window has
    // been still for kMoveSizeSettleMs.
    moveSizeTimer_ = new QTimer(this);
    moveSizeTimer_->setSingleShot(true);
    moveSizeTimer_->setInterval(kMoveSizeSettleMs);
    connect(moveSizeTimer_, &QTimer::timeout, this, [this] {
        if (created_ && !destroyed_)
            view_->State().controls.live[0].Call(&IRavelLiveCtl::SetModalState, 1);
    });
    // Installed on the application, so arrow keys are seen before the focused child widget handles
    // them. eventFilter() must therefore sort out the events of other windows itself.
    qApp->installEventFilter(this);
}

CMainFrame::~CMainFrame()
{
    // The filter is removed first, so events delivered while Destroy() waits for threads no longer
    // pass through this object. After a confirmed close Destroy() has already run and returns at
    // once.
    qApp->removeEventFilter(this);
    Destroy();
}

// Makes the action for a command id and registers it in actions_, replacing an entry with the same
// id. The id is also the object name and the action's data. The frame owns the action as its
// parent.
QAction* CMainFrame::MakeAction(int id, const QString& text)
{
    auto* action = new QAction(text, this);
    action->setObjectName(QString::number(id));
    action->setData(id);
    connect(action, &QAction::triggered, this, [this, id] {
        if (created_ && !destroyed_)
            commands_->OnCommand(id);
        // Qt flips the check mark of a checkable action before it emits triggered(), so the states
        // are read back from commands_ even when the command was held back or refused.
        ShowCommandStates();  // a refused toggle keeps its old check mark
    });
    actions_[id] = action;
    return action;
}

QToolBar* CMainFrame::ToolBar() const { return toolbar_; }

// Returns null for an id that has no action. The constructor and BuildMenus() use this to decide
// whether one still has to be made, and the other callers skip such ids.
QAction* CMainFrame::Action(int id) const
{
    auto it = actions_.find(id);
    return it == actions_.end() ? nullptr : it->second;
}

// Expects BuildToolbar() to have run: the last loop makes an action for each command that has none
// yet, and would otherwise register duplicates for toolbar commands that are in the command table.
void CMainFrame::BuildMenus()
{
    const auto& table = MenuTable();
    for (std::size_t position = 0; position < table.size(); ++position) {
        const Popup& popup = table[position];
        QMenu* menu = menuBar()->addMenu(QString::fromUtf8(popup.text));
        menu->setObjectName(QStringLiteral("menu%1").arg(position));
        popups_[static_cast<int>(position)] = menu;
        for (const MenuItem& item : popup.items) {
            if (item.id == 0) {
                menu->addSeparator();
            } else if (item.id == -1) {
                secondaryMenu_ = menu->addMenu(QString::fromUtf8(item.text));
                secondaryMenu_->setObjectName(QStringLiteral("secondary_monitor"));
                // These English labels count from 1 and last until ApplyLanguage() replaces them
                // with the translated word and numbers that start at 2.
                for (int id : {cmd::kSecondMonitor1, cmd::kSecondMonitor2, cmd::kSecondMonitor3}) {
                    QAction* a = MakeAction(id, QStringLiteral("Secondary monitor %1").arg(id - cmd::kSecondMonitor1 + 1));
                    a->setCheckable(true);
                    secondaryMenu_->addAction(a);
                }
            } else {
                QAction* a = MakeAction(item.id, QString::fromUtf8(item.text));
                // Commands that select a mode and all items of the View menu can show a check
                // mark. The string view makes this a comparison of the characters; comparing two
                // char16_t pointers would compare addresses.
                a->setCheckable(ModeOfCommand(item.id) >= 0 || popup.key == std::u16string_view(u"menu_view"));
                menu->addAction(a);
            }
        }
    }
    // The View menu's states come from the controls as it opens.
    connect(popups_[1], &QMenu::aboutToShow, this, [this] {
        if (created_ && !destroyed_)
            commands_->OnInitMenu();
    });
    // Covers the top-level menus; the secondary monitor submenu is not in popups_. For the View
    // menu this slot was connected second, so OnInitMenu() has refreshed the states before it
    // runs.
    for (auto& [position, menu] : popups_)
        connect(menu, &QMenu::aboutToShow, this, [this] { view_->MarkCommandSeen(); });
    // Commands of the state table without an item of their own.
    for (int id : FrameCommandIds())
        if (id != cmd::kToolbarWindow && !Action(id))
            MakeAction(id, QString());
}

void CMainFrame::BuildToolbar()
{
    toolbar_ = new PaintedToolBar(this);
    addToolBar(Qt::TopToolBarArea, toolbar_);
    for (const ToolButton& b : kToolButtons) {
        QAction* a = MakeAction(b.id, QString::fromUtf8(b.text));
        a->setIcon(style()->standardIcon(b.icon));
        a->setToolTip(QString::fromUtf8(b.text));
        a->setCheckable(ModeOfCommand(b.id) >= 0);
        toolbar_->addAction(a);
        // The button widget exists only after addAction() has created it, so its name and fixed
        // size are set here and not on the action.
        if (QWidget* button = toolbar_->widgetForAction(a)) {
            button->setObjectName(QStringLiteral("button%1").arg(b.id));
            button->setFixedSize(36, 37);
        }
    }
}

// Copies the state held by commands_ to the actions, which are a display and not the source of
// that state. setChecked() emits toggled() but not triggered(), so showing a check mark does not
// issue a command.
void CMainFrame::ShowCommandStates()
{
    for (int id : FrameCommandIds()) {
        QAction* a = Action(id);
        if (!a)
            continue;
        const CommandState s = commands_->State(id);
        a->setEnabled(s.enabled);
        if (a->isCheckable())
            a->setChecked(s.checked);
    }
    if (secondaryMenu_)
        secondaryMenu_->setEnabled(commands_->SecondaryPopupEnabled());
}

// ---- creation ---------------------------------------------------------------------------------

int CMainFrame::ReadSavedViewMode() const
{
    // Yields the number stored in the settings file, -1 when the node is there but its text is not
    // a number, and 1 (live mode) when the file or the node cannot be read or an exception is
    // caught. Create() goes back to 1 if SetViewMode() refuses the result.
    try {
        XmlDocument doc;
        QString text;
        if (LoadXmlFile(view_->State().clientSettingsPath, &doc) == S_OK &&
            GetNodeTextByXPath(doc, u"//view_mode", &text) == S_OK) {
            if (std::optional<std::int32_t> mode = platform::ParseInt32(text.trimmed()))
                return *mode;
            return -1;
        }
    } catch (const std::exception& e) {
        qCWarning(lcApp) << "Exception in CMainFrame::OnCreate" << e.what();
    }
    return 1;
}

// A second call after success returns true without doing anything. The result is false when a
// control or the network manager cannot be made; created_ then stays false and menu commands
// remain held back. A missing control has shown its message by then, while a failed network
// manager shows none from here.
bool CMainFrame::Create(const LoginInfo& login)
{
    if (created_)
        return true;
    ViewState& state = view_->State();

    // The view's dialog (it reads its configuration paths and shows its splash).
    view_->Create(this);
    ShowToolbar(true);
    commands_->Check(cmd::kToolbar, true);

    // The settings of the frame: exclusive mode.
    {
        // Any number other than 0 turns exclusive mode on; text that is not a number counts as 0.
        // When the file or the node is missing, exclusive_ keeps the value it had. It takes effect
        // further down, before the rights are applied.
        XmlDocument doc;
        QString text;
        if (LoadXmlFile(state.clientSettingsPath, &doc) == S_OK &&
            GetNodeTextByXPath(doc, u"*/settings/exclusive_mode", &text) == S_OK)
            exclusive_ = platform::ParseInt32(text.trimmed()).value_or(0) != 0;
    }

    // The controls, each from its library.
    loader_ = std::make_unique<CControlLoader>(view_, options_.moduleFolder);
    CControlLoader::StartValues values;
    if (CLanguage* language = GetLanguage())
        values.languageXml = language->GetLocalizedXML();
    values.clientSettingsPath = state.clientSettingsPath;
    {
        // The settings are read from a local copy, because the shared ones are guarded by
        // settingsLock, as the write in OnCollectVideoMemory() shows.
        const CClientSettings settings = state.SettingsCopy();
        values.osdMode = state.display.osdMode;
        values.dateFormat = settings.m_nDateFormat;
        values.timeFormat = settings.m_nTimeFormat;
        values.disableLackMsg = settings.m_bDisableLackMsg;
    }
    const QString caption = LangText(u"MAIN_WINDOW", u"msg_error_caption", QStringLiteral("Error"));
    // Shows the message and returns false, so each failing step below can leave Create() in a
    // single return statement. The loader's Create calls report success as 0.
    auto fail = [&](const QString& text) {
        platform::ShowMessage(this, text, caption, platform::MB_OK);
        return false;
    };
    if (loader_->CreateRecordCtl(values) != 0)
        return fail(LangText(u"MAIN_WINDOW", u"msg_ravelctl_dll_not_found", QStringLiteral("ravelctl.dll is not found")));
    if (loader_->CreateLiveCtl(values) != 0)
        return fail(
            LangText(u"MAIN_WINDOW", u"msg_ravellive_dll_not_found", QStringLiteral("ravellive.dll is not found")));
    // Read back after the record and live controls were made, so the display state takes whatever
    // OSD mode the loader has left in values.
    state.display.osdMode = values.osdMode;
    if (loader_->CreateSearchCtl() != 0)
        return fail(QStringLiteral("ravelsearch.dll is not found"));
    if (loader_->CreateMonitorCtl(values) != 0)
        return fail(QStringLiteral("ravelmonitor.dll is not found"));
    const platform::LiveControl live = loader_->Live();
    const platform::RecordControl record = loader_->Record();
    live.Call(&IRavelLiveCtl::SetProperty, 7, platform::Variant(128));

    view_->SetControls(record, live, loader_->Search(), loader_->Monitor());
    if (!view_->CreateNetworkManager())
        return false;
    live.Call(&IRavelLiveCtl::SetProperty, 9, platform::Variant(QStringLiteral("Manager")));
    record.Call(&IRavelRecordCtl::SetOption, RecordOption::Connection, platform::Variant(QString()));
    link_->SetSearchLocalization();

    // The operator, the rights and the saved view mode.
    int mode = ReadSavedViewMode();
    // Account, user, rights and exclusive mode are all stored before ApplyUserRights() and
    // SetViewMode(), which take no rights as arguments and so depend on what was set beforehand.
    view_->SetCurrentAccount(login.account);
    view_->SetCurrentUser(login.login, login.password);
    state.rights = login.rights;
    {
        // Entry 1 of the rights is handed on as the setup right, and a missing entry counts as 0.
        // The login comparison is case-sensitive: "admin" passes 1 as the first argument, "Admin"
        // passes 0.
        const auto setupRight = login.rights.find(1);
        setup_->SetLoginInfo(login.login == QStringLiteral("admin") ? 1 : 0,
                             setupRight == login.rights.end() ? 0 : setupRight->second, login.login);
    }
    commands_->SetExclusiveMode(exclusive_);
    commands_->ApplyUserRights();
    // A saved mode can be closed to the operator who has just logged in. If, say, a saved 2 is
    // refused, mode becomes 1 and is set again, and the live control gets no SetViewMode call,
    // since that is made for modes other than 1.
    if (!commands_->SetViewMode(mode, true)) {
        qCInfo(lcApp) << "The saved view mode" << mode << "is not open to this operator: live mode";
        mode = 1;
        commands_->SetViewMode(mode, true);
    }
    if (mode != 1)
        live.Call(&IRavelLiveCtl::SetViewMode, mode);
    link_->StartReconnectRoutine();
    commands_->DisableAtStart();

    // The recorder list.
    state.recorders.clear();
    link_->LoadNVRXMLFile();
    CNetworkMngr* manager = view_->NetworkManager();
    // currentUid_ is empty when the list yields no current recorder. The branch below then gives
    // the live control an empty server list at once; otherwise the server files are loaded and the
    // connection starts from a timer.
    currentUid_ = nvrs_.BuildAtCreation(state.recorders, manager ? manager->GetAddress() : QString(),
                                        manager ? manager->Options().defaultPort : 0);
    qCInfo(lcApp).noquote() << "Recorder list:" << nvrs_.BuildNvrsListLogText();
    SendRecorderList();
    ApplyLanguage();

    if (currentUid_) {
        link_->LoadServerXMLFile();
        link_->LoadLocalXMLFile(0);
        // The live control takes its servers a moment after the start.
        QTimer::singleShot(options_.currentRecorderDelayMs, this, [this] { StartWithCurrentRecorder(); });
    } else {
        live.Call(&IRavelLiveCtl::SetServersXML, QStringLiteral("<xmldata></xmldata>"), 1, 0);
        link_->SetLiveSettingsXML(0);
    }

    worker_ = std::make_unique<CFrameWorker>(*link_, record, live, options_.worker);
    // commands_ receives the address of a flag inside the worker, so the worker object has to
    // outlive its use there. Destroy() stops the thread but keeps the object.
    commands_->SetPushStorageFlag(&worker_->PushStorageState());
    worker_->Start();
    // The view mode was chosen before commands_ knew this flag, so its first value is set by hand
    // from the present mode: true in mode 0, false in any other.
    worker_->PushStorageState().store(commands_->Mode() == 0);

    ApplyLanguage();
    link_->SetMonitorNvrConfigXML();
    // Set last, when controls, recorder list and worker are in place. From here on menu actions,
    // arrow keys and the move timer take effect, and a close that arrived during creation goes on
    // at its next 20 ms pass.
    created_ = true;
    ShowCommandStates();
    // The view closes its splash when the controls report that the client is
    // ready; until it hears that report, the splash closes once the frame is made.
    view_->CloseSplash();
    return true;
}

void CMainFrame::SendRecorderList()
{
    // The same XML goes to the main monitor's live control and to the record control, so both work
    // from one list. Create() and RebuildRecorderList() send it before they announce a current
    // recorder.
    const QString xml = nvrs_.BuildNvrsListXML();
    view_->State().controls.live[0].Call(&IRavelLiveCtl::MakeAction, -1, LiveAction::RecorderState, 0, 0, xml,
                                         nullptr);
    view_->State().controls.record.Call(&IRavelRecordCtl::SetOption, RecordOption::Connection,
                                        platform::Variant(xml));
}

void CMainFrame::StartWithCurrentRecorder()
{
    // Checked again because this runs from a timer: in the meantime the frame may have been
    // destroyed, or a rebuild may have left no current recorder.
    if (destroyed_ || !currentUid_)
        return;
    link_->SetLiveServersXML(2, 0, 1);
    if (CNvrs* nvr = nvrs_.FindNvrByUid(*currentUid_))
        SendCurrentRecorder(*nvr);
    // The 64-bit uid travels as two 32-bit halves, high half first; the cast keeps the low 32
    // bits. 0x0000000500000007 is passed as 5 and 7.
    link_->OnNvrConnectionState(4, static_cast<DWORD>(*currentUid_ >> 32), static_cast<DWORD>(*currentUid_));
}

void CMainFrame::SendCurrentRecorder(const CNvrs& nvr)
{
    const QString text = nvr.AddressText();
    view_->State().controls.live[0].Call(&IRavelLiveCtl::MakeAction, -1, LiveAction::RecorderState, 3, 0, text,
                                         nullptr);
    view_->State().controls.record.Call(&IRavelRecordCtl::SetOption, RecordOption::CurrentRecorder,
                                        platform::Variant(text));
}

void CMainFrame::RebuildRecorderList()
{
    ViewState& state = view_->State();
    // Three outcomes follow. Without a current recorder, state 3 is reported with a zero uid; with
    // one that is found, its address is sent and then state 4 is reported; a uid that is not in
    // the list causes neither. The monitor configuration is refreshed in each case.
    currentUid_ = nvrs_.Rebuild(state.recorders);
    SendRecorderList();
    if (!currentUid_) {
        link_->OnNvrConnectionState(3, 0, 0);
    } else if (CNvrs* nvr = nvrs_.FindNvrByUid(*currentUid_)) {
        SendCurrentRecorder(*nvr);
        link_->OnNvrConnectionState(4, static_cast<DWORD>(*currentUid_ >> 32), static_cast<DWORD>(*currentUid_));
    }
    link_->SetMonitorNvrConfigXML();
}

void CMainFrame::ApplyLanguage()
{
    // Each lookup gets the text shown now as its fallback, so the function can run repeatedly, as
    // it does in Create(), and a missing translation leaves the present text in place.
    setWindowTitle(LangText(u"MAIN_WINDOW", u"wnd_caption", windowTitle()));
    monitorWord_ = LangText(u"MAIN_WINDOW", u"monitor", monitorWord_, 200);
    const auto& table = MenuTable();
    for (std::size_t position = 0; position < table.size(); ++position) {
        QMenu* menu = popups_[static_cast<int>(position)];
        menu->setTitle(LangText(u"MAIN_MENU", table[position].key, menu->title()));
        for (const MenuItem& item : table[position].items) {
            // Separators have id 0 and match neither branch, which keeps their null key out of the
            // lookup.
            if (item.id == -1 && secondaryMenu_)
                secondaryMenu_->setTitle(LangText(u"MAIN_MENU", item.key, secondaryMenu_->title()));
            else if (item.id > 0)
                if (QAction* a = Action(item.id))
                    a->setText(LangText(u"MAIN_MENU", item.key, a->text()));
        }
    }
    for (const KeyOnly& k : kKeyOnly)
        if (QAction* a = Action(k.id))
            a->setText(LangText(u"MAIN_MENU", k.key, a->text()));
    // Relies on the three ids being consecutive. With the word "Monitor" the entries read "Monitor
    // 2", "Monitor 3" and "Monitor 4". monitorWord_ has to be translated before this loop.
    for (int n = 1; n <= 3; ++n)
        if (QAction* a = Action(cmd::kSecondMonitor1 + n - 1))
            a->setText(platform::FormatText(u"%s %d", {monitorWord_, n + 1}));
    ApplyOptionTableLanguage();
    for (const ToolButton& b : kToolButtons)
        if (QAction* a = Action(b.id))
            a->setToolTip(LangText(u"APP_CONSTANTS", b.key, a->toolTip()));
}

// ---- closing and destroy -------------------------------------------------------------------------

void CMainFrame::closeEvent(QCloseEvent* event)
{
    // The event is refused every time, so Qt does not close the window by itself; the frame goes
    // away through CloseConfirmed(). closing_ swallows further close requests while the
    // confirmation is pending, and ConfirmClose() clears it when the operator declines.
    event->ignore();
    if (closing_ || destroyed_)
        return;
    closing_ = true;
    // From the message loop: the confirmation is a modal dialog, and a close
    // that arrives while the frame is being made waits until it is made.
    QTimer::singleShot(0, this, [this] { ConfirmClose(); });
}

void CMainFrame::ConfirmClose()
{
    // A termination close can have destroyed the frame between the posting of this call and its
    // arrival.
    if (destroyed_)
        return;
    if (!created_) {
        QTimer::singleShot(20, this, [this] { ConfirmClose(); });
        return;
    }
    if (!link_->ConfirmExit()) {
        closing_ = false;
        return;
    }
    CloseConfirmed();
}

void CMainFrame::CloseConfirmed()
{
    // The mask of open secondary monitors and the video memory limits are taken while those
    // windows and controls still exist; the calls below close them, and both values would then be
    // lost.
    view_->SetSecondaryMonitorWord(view_->OpenSecondaryMonitorMask());
    OnCollectVideoMemory(0);
    view_->CloseSecondaryMonitor(-1);
    Destroy();
    hide();
    // The window was merely hidden, because closeEvent() refuses the close, so the main loop has
    // to be told to end. It returns 1.
    QCoreApplication::exit(1);
}

void CMainFrame::CloseOnTermination()
{
    // Passes 20 ms apart; after about 5 s of dialogs that stay, or of loops
    // that do not return, the frame closes all the same.
    constexpr int kMaxPasses = 250;
    if (destroyed_) {
        // Closing already: a message it shows is not waited for any longer.
        RejectModalDialogs();
        return;
    }
    closing_ = true;
    view_->SetClosingOnTermination();
    // Cancelled dialogs return from their loops first: the handlers that ran
    // them then finish before the frame goes (the message loop of Run alone
    // is left).
    const bool dialogsOpen = RejectModalDialogs() > 0;
    // Level 1 is the main loop alone. A dialog that was just rejected still has its own loop and
    // its caller on the stack, so the frame waits for another pass before it goes.
    const bool nestedLoop = QThread::currentThread()->loopLevel() > 1;
    // The counter rises only when the frame exists and a dialog or nested loop is still there.
    // Passes spent waiting for Create() are not counted against the limit, as the first condition
    // cuts the expression short.
    if (!created_ || ((dialogsOpen || nestedLoop) && ++terminationPasses_ < kMaxPasses)) {
        QTimer::singleShot(20, this, [this] { CloseOnTermination(); });
        return;
    }
    view_->SetUnattendedClose(kUnattendedMessageLimit);
    CloseConfirmed();
}

void CMainFrame::Destroy()
{
    if (destroyed_)
        return;
    // Set before the waits below, so that a repeated call and the handlers that test the flag
    // return at once instead of reaching controls that are being taken down.
    destroyed_ = true;
    StartGlobalThread(30, 1, 0);
    // The worker may wait on the recorder: it is told to stop, the manager's
    // requests end (the view's StopWorkers), and it is joined before the
    // manager it uses is gone. Every wait on a recorder is told to end before
    // any thread is joined: the view's threads and the client's manager, then
    // the monitor control, whose window's end stops its managers and joins
    // them, then the client's threads are joined.
    if (worker_)
        worker_->RequestStop();
    if (loader_)
        loader_->DisconnectControls();
    view_->RequestStopWorkers();
    if (loader_)
        loader_->EndMonitoring();
    view_->StopWorkers([this] {
        if (worker_)
            worker_->Stop();
    });
    view_->DestroyWindow();
}

void CMainFrame::OnCollectVideoMemory(WPARAM wParam)
{
    if (wParam != 0)
        return;
    ViewState& state = view_->State();
    // Tests and clears the request in one atomic step, so one request leads to one collection even
    // when this is called twice.
    if (!state.flags.collectVideoMemory.exchange(0))
        return;
    // Limits start at 0 and stay there for a monitor that is not open, a failed call or a value
    // that is not a number. Monitor 0 is asked without the open test that the others get.
    std::array<double, ViewControls::kMonitors> limits{};
    for (int m = 0; m < ViewControls::kMonitors; ++m) {
        const auto& live = state.controls.live[m];
        if (m > 0 && (!live || !state.controls.monitorOpen[m]))
            continue;
        platform::Variant value;
        if (live.Call(&IRavelLiveCtl::MakeAction, -1, LiveAction::VideoMemory, 1, 0, QString(), &value) == S_OK)
            limits[m] = value.ToDouble().value_or(0.0);
    }
    // Taken after the controls have answered, so the lock is held just for the copying and not
    // across calls into the controls.
    std::lock_guard lock(state.settingsLock);
    for (int m = 0; m < ViewControls::kMonitors; ++m)
        state.settings.m_dVideoMemoryLimit[m] = limits[m];
}

// ---- window events -----------------------------------------------------------------------------

bool CMainFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && created_ && !destroyed_) {
        auto* widget = qobject_cast<QWidget*>(watched);
        // Dialogs are windows of their own, so their arrow keys are left alone. Within the frame,
        // a key that OnArrowKey() accepts is swallowed here and does not reach the focused widget.
        if (widget && widget->window() == this) {
            const int code = WindowsKeyCode(static_cast<QKeyEvent*>(event)->key());
            IEventsWindow* events = view_->EventsWindow();
            if (code && commands_->OnArrowKey(code, events && events->Exists()))
                return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void CMainFrame::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !g_splashRaised && view_->HasSplash()) {
        // Set before the splash is raised, because raising a window can itself bring another
        // activation change.
        g_splashRaised = true;
        view_->RaiseSplash();
    }
    QMainWindow::changeEvent(event);
}

void CMainFrame::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    if (created_ && isVisible())
        moveSizeTimer_->start();
}

void CMainFrame::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    if (created_ && isVisible())
        moveSizeTimer_->start();
}

// ---- IViewHost -----------------------------------------------------------------------------------

void CMainFrame::RefreshBarChecks() { commands_->OnCommand(cmd::kRefreshBarChecks); }
void CMainFrame::ApplyUserRights() { commands_->ApplyUserRights(); }
void CMainFrame::EventLogReady() { commands_->OnCommand(cmd::kEventLogReady); }
// Notices from the view enter through the same OnCommand() as the menu commands, here with the
// width as an extra argument. They do not pass the created_ and destroyed_ test that MakeAction()
// puts before menu commands.
void CMainFrame::LayoutPanels(int viewWidth) { commands_->OnCommand(cmd::kViewResized, viewWidth); }
LRESULT CMainFrame::SecondaryMonitorCommands(WPARAM wParam, LPARAM lParam)
{
    return commands_->SecondaryMonitorCommands(wParam, lParam);
}
void CMainFrame::SetViewMode(int mode, bool force) { commands_->SetViewMode(mode, force); }
void CMainFrame::OnControlPanelState(int code, int value) { commands_->OnControlPanelState(code, value); }
void CMainFrame::ToggleSecondLive(int monitor) { commands_->ToggleSecondLive(monitor); }

std::optional<ViewRecorder> CMainFrame::FindNvrByUid(std::uint64_t uid) const
{
    // Callers get a converted value and not a pointer into nvrs_, whose entries are rebuilt by
    // RebuildRecorderList(). An unknown uid gives an empty optional.
    if (CNvrs* nvr = nvrs_.FindNvrByUid(uid))
        return nvr->ToViewRecorder();
    return std::nullopt;
}

std::optional<ViewRecorder> CMainFrame::GetNvrByIndex(int code) const
{
    std::uint64_t uid = 0;
    if (CNvrs* nvr = nvrs_.GetNvrByIndex(code, &uid))
        return nvr->ToViewRecorder();
    return std::nullopt;
}

bool CMainFrame::GetFramePlacement(QRect* normal, int* showCmd) const
{
    // normalGeometry() is the rectangle the window returns to, also while it is maximised or
    // minimised. Either pointer may be null. A window with both states set is reported as
    // maximised, since that is tested first.
    if (normal)
        *normal = normalGeometry();
    if (showCmd)
        *showCmd = isMaximized() ? SW_SHOWMAXIMIZED : isMinimized() ? SW_SHOWMINIMIZED : SW_SHOWNORMAL;
    return true;
}

std::unique_ptr<IViewSplash> CMainFrame::CreateSplash(const QString& text, QWidget* owner, const QRect& rect)
{
    return CreateViewSplash(text, owner, rect);
}

int CMainFrame::RunExitLogin(AccountId presetUser, int clamp, QRect* dialogRect)
{
    // The leading :: selects the free function; without it the method would call itself without
    // end.
    return ::RunExitLogin(presetUser, clamp, dialogRect);
}

// ---- IFrameWindow --------------------------------------------------------------------------------

void CMainFrame::ShowToolbar(bool shown) { toolbar_->setVisible(shown); }

void CMainFrame::UpdateLayout()
{
    // Activating the layout applies it now instead of at the next layout event, so sizes read
    // after this call are current.
    if (QLayout* l = layout())
        l->activate();
}

void CMainFrame::ShowModePlaceholder(int mode, bool shown)
{
    // Before Create() has made the loader, the id comes from the static control table. A mode
    // without an entry gives -1, and then nothing is shown or hidden.
    const int id = loader_ ? loader_->PlaceholderId(mode)
                           : (CControlLoader::Info(mode) ? CControlLoader::Info(mode)->placeholder : -1);
    if (QWidget* placeholder = id >= 0 ? view_->Placeholder(id) : nullptr)
        placeholder->setVisible(shown);
}

void CMainFrame::RedrawModePlaceholder(int mode)
{
    const CControlLoader::ControlInfo* info = CControlLoader::Info(mode);
    if (QWidget* placeholder = info ? view_->Placeholder(info->placeholder) : nullptr)
        placeholder->update();
}

void CMainFrame::PostClose()
{
    // Queued, so close() runs from the message loop after the calling handler has returned. The
    // call is dropped if the frame is deleted first.
    QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
}

void CMainFrame::ShowAbout()
{
    CAboutDlg dlg;
    dlg.DoModal(this);
}

void CMainFrame::StartSiblingProgram(const QString& fileName)
{
    // The program of the program folder by its base name; one argument, never
    // a command line to be split.
    const QString base = fileName.endsWith(QStringLiteral(".exe"), Qt::CaseInsensitive) ? fileName.chopped(4) : fileName;
    const QString path = options_.programFolder + QLatin1Char('/') + base;
    if (!QFileInfo(path).isFile()) {
        platform::ShowMessage(this, platform::FormatText(u"%s is not found", {fileName}),
                              LangText(u"MAIN_WINDOW", u"msg_error_caption", QStringLiteral("Error")), platform::MB_OK);
        return;
    }
    if (!options_.startProgram(path, {QStringLiteral("/nosec")}))
        qCWarning(lcApp) << "Could not start" << path;
}

void CMainFrame::RedrawLogoArea(int viewWidth)
{
    if (!toolbar_->HasLogo())
        return;
    // Repaints just the strip that holds the logo. With a view width of 1004, a toolbar of 1000, a
    // title button of 20 and a logo of 200, right is 1000 and left is 1000 - 20 - 200 - 4 = 776.
    const int right = viewWidth - 4;
    const int left = std::min(right, toolbar_->width()) - style()->pixelMetric(QStyle::PM_TitleBarButtonSize) -
                     toolbar_->LogoWidth() - 4;
    toolbar_->update(QRect(left, 0, right - left, toolbar_->height()));
}

platform::LiveControl CMainFrame::CreateSecondaryLive()
{
    // The secondary monitor gets its own instance of the live control, from the same library and
    // class as the main one. If the instance cannot be made, the second step is not tried; after
    // either failure the caller receives an empty control and has to test for it.
    const CControlLoader::ControlInfo* info = CControlLoader::Info(CControlLoader::kLiveMode);
    platform::ComPtr<IUnknown> instance;
    platform::LiveControl live;
    if (FAILED(CreateObjectFromDll(info->clsid, QString::fromLatin1(info->library), options_.moduleFolder,
                                             instance.Put())) ||
        FAILED(platform::LiveControl::FromInstance(instance.Get(), info->iid, "live", live)))
        return {};
    return live;
}
