/*
 * Runs the system page of a recorder client: shows the recorder's version and time settings, sends
 * changed ones, and carries out firmware upgrade, reboot and factory init. Refresh() reads the
 * recorder on a thread, and ShowReadResult() fills the controls and keeps a baseline against which
 * OnApply() works out what the operator changed. Longer work goes through Start(), one job at a
 * time on a worker thread; a job reaches the page by Worker::Post(), and its last post has to get
 * to Finish(). busy_ shuts out a second job, versionKnown_ says that the controls hold the
 * recorder's settings, and ui_ is null while there is no window. Edits not yet applied live
 * through a refresh in held_.
 */
#include "setup/SystemSetup.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <mutex>
#include <utility>

#include "common/Language.h"
#include "link/CommandCodes.h"
#include "link/NetworkMngr.h"
#include "platform/Format.h"
#include "platform/Log.h"
#include "platform/Messages.h"
#include "platform/Prompt.h"
#include "setup/StorageRules.h"
#include "view/writes/TimeSettings.h"
#include "view/ConnectionRules.h"
#include "view/NvrAppView.h"
#include "view/UnsentSettings.h"
#include "view/ViewThreads.h"
#include "view/ViewWindow.h"

using systemrules::TimeZoneEntry;

namespace {

constexpr const char16_t* kSystemSetupSection = u"SYSTEM_DIALOG";
// The view threads of the page's reads and of its other operations.
constexpr const char* kReadThread = "CSystemSetup::Refresh";
constexpr const char* kWorkerThread = "CSystemSetup::Worker";
// Sent with the reboot command and with the factory init command alike: SendAfterConfirm() uses
// this document for both, so the command code alone tells them apart.
const QString kRebootDocument = QStringLiteral("<reboot>now</reboot>");
// The NTP synchronisation among the time settings' fields.
const QString kNtpSyncKey = editmerge::Key(QStringLiteral("NTP"), QStringLiteral("sync"));

QString SystemText(const char16_t* key, const char* english)
{
    return LangText(kSystemSetupSection, key, QString::fromUtf8(english));
}

struct StatusText {
    int id;
    const char16_t* key;
    const char* english;
};
// The position in this table is the status number ShowUpgradeStatus() takes: 0 prepare, 1
// downloading, 2 restarting, 3 failed, 4 succeeded. Controls::status uses the same index, so a
// reordered row changes what the upgrade shows.
constexpr StatusText kStatusTexts[] = {
    {CSystemSetup::kStatusPrepare, u"pre", "Prepare..."},
    {CSystemSetup::kStatusDownloading, u"down", "Downloading..."},
    {CSystemSetup::kStatusRestarting, u"restart", "Restarting..."},
    {CSystemSetup::kStatusFailed, u"failed", "Failed."},
    {CSystemSetup::kStatusSucceeded, u"succ", "Succeeded."},
};

// A null manager counts as a link that is down. The wait loops below can therefore run without
// one: they go to their bound and fail there.
bool LinkUp(CNetworkMngr* manager) { return manager && manager->GetControlPeer() > 0; }

// A picker shows nothing at its lowest value (its special text is blank).
void ShowNoTime(QDateTimeEdit* picker)
{
    // The current date and time pickers report changes made by code as well. Unblocked, blanking
    // them would reach OnDateTimeChange() and count as a time set by the operator.
    const QSignalBlocker block(picker);
    picker->setDateTime(picker->minimumDateTime());
}

}  // namespace

// ---- The worker ------------------------------------------------------------------------------

// One operation of the page, shared by the page and the operation's thread.
struct CSystemSetup::Operation {
    // The page no longer waits for it (it ended, or was left or let go):
    // what the thread still hands back is dropped.
    bool LetGo()
    {
        std::lock_guard guard(lock);
        return letGo;
    }
    // Lets it go unless it is in a step that cannot be left; false then.
    bool Leave(bool evenHeld)
    {
        std::lock_guard guard(lock);
        // evenHeld is false when the operator asks to leave and true when the page itself ends or
        // drops the operation. The first is refused during a held step; the second goes through.
        if (held && !evenHeld)
            return false;
        letGo = true;
        return true;
    }
    bool Held()
    {
        std::lock_guard guard(lock);
        return held;
    }

    // The worker's thread sets held and the GUI thread sets letGo. Testing one flag and setting
    // the other happens under one lock, so an operation cannot be left and enter a held step at
    // the same moment.
    std::mutex lock;
    bool letGo = false;
    bool held = false;  // in a step the operator cannot leave
};

// What an operation's thread is given: its waits end at once when the
// operation is stopped or let go, and what it hands back runs on the GUI
// thread only while the page is there and still waits for the operation.
// It touches nothing of the page itself, so a thread let go may end after
// the page (its owner joins it: the view, before its network manager goes).
class CSystemSetup::Worker {
public:
    Worker(ViewThreadContext& context, ViewThreads& threads, QPointer<QObject> page,
           std::shared_ptr<Operation> operation, std::function<void()> heldChanged)
        : context_(context),
          threads_(threads),
          page_(std::move(page)),
          operation_(std::move(operation)),
          heldChanged_(std::move(heldChanged))
    {
    }

    // Sleeps; false when told to stop.
    bool Sleep(std::chrono::milliseconds duration)
    {
        // WaitStop() tells whether the stop came, hence the negation. A negative duration is
        // raised to 0 first; cast as it is, -1 would become 4294967295 ms, a wait of some 49 days.
        return !context_.WaitStop(static_cast<std::uint32_t>(std::max<std::int64_t>(duration.count(), 0)));
    }
    bool Stopping() const { return context_.StopRequested(); }
    // Runs fn on the GUI thread later; dropped when the page is gone or no
    // longer waits for the operation.
    void Post(std::function<void()> fn)
    {
        if (Stopping())
            return;
        // The closure takes copies of the page pointer and the operation, as the Worker lives on
        // the thread's stack and may be gone when the closure runs. Both are tested on the GUI
        // thread just before fn. Since Finish() lets the operation go, a post that comes after one
        // which called Finish() is dropped.
        threads_.PostToGui([page = page_, operation = operation_, fn = std::move(fn)] {
            if (page && !operation->LetGo())
                fn();
        });
    }
    // Runs the step so that the operator cannot leave the operation during
    // it; false (the step not run) when it was left before.
    bool Hold(const std::function<void()>& step)
    {
        {
            // The lock covers the test and the mark, not the step itself. Otherwise the GUI thread
            // would block in Held() or Leave() for as long as an upload takes.
            std::lock_guard guard(operation_->lock);
            if (operation_->letGo)
                return false;
            operation_->held = true;
        }
        // Posted before and after the step, so that the GUI side asks CanCancelWait() anew both
        // times its answer changes.
        Post(heldChanged_);
        step();
        {
            std::lock_guard guard(operation_->lock);
            operation_->held = false;
        }
        Post(heldChanged_);
        return true;
    }

private:
    ViewThreadContext& context_;
    ViewThreads& threads_;
    // Points at the page's gui_ object, which dies with the page and thereby nulls this pointer.
    // That makes it the sign that a captured `this` may still be used.
    const QPointer<QObject> page_;
    const std::shared_ptr<Operation> operation_;
    const std::function<void()> heldChanged_;
};

// ---- Controls ----------------------------------------------------------------------------------

struct CSystemSetup::Controls {
    // Plain pointers, not owned here: the widgets and timers belong to the window's object tree.
    // Dropping the struct deletes none of them; it only marks the page as having no window.
    QLabel* version = nullptr;
    QLabel* noVersion = nullptr;
    QLineEdit* path = nullptr;
    QPushButton* browse = nullptr;
    QPushButton* upgrade = nullptr;
    QProgressBar* firmwareBar = nullptr;
    // One label for each row of kStatusTexts, at the same index; ShowUpgradeStatus() shows at most
    // one of them.
    QLabel* status[5] = {};
    QComboBox* zone = nullptr;
    QCheckBox* daylight = nullptr;
    QCheckBox* pcSync = nullptr;
    QCheckBox* ntpSync = nullptr;
    QLineEdit* server = nullptr;
    QPushButton* syncNow = nullptr;
    QDateTimeEdit* startDate = nullptr;
    QDateTimeEdit* startTime = nullptr;
    QDateTimeEdit* currentDate = nullptr;
    QDateTimeEdit* currentTime = nullptr;
    QProgressBar* timeBar = nullptr;
    QPushButton* reboot = nullptr;
    QPushButton* factoryInit = nullptr;
    QTimer* clock = nullptr;         // 501
    QTimer* firmwareTimer = nullptr; // 500
    QTimer* timeTimer = nullptr;     // 502
};

// Carries a read from the thread to the GUI thread by value. Both results start as E_FAIL, so a
// default-made one stands for a failed read; Refresh() passes such a one on when the read was left
// or could not start.
struct CSystemSetup::ReadResult {
    HRESULT versionHr = E_FAIL;
    QString version;
    HRESULT timeHr = E_FAIL;
    QString time;
    QDateTime fetched;
};

// The operator's changes not yet applied, as a read found them when it began.
struct CSystemSetup::HeldEdits {
    // An empty optional means that the operator did not touch that setting, so PutBackEdits()
    // leaves the recorder's new value in place. The zone is kept as text because the list is
    // filled again and its positions may shift.
    std::optional<QString> zone;  // the chosen zone's item text
    bool dst = false;             // with its summer time
    std::optional<std::pair<bool, bool>> sync;  // "with PC", "with NTP server"
    std::optional<QString> server;
    std::optional<QDateTime> time;  // the current time set by hand
};

// ---- The page ------------------------------------------------------------------------------------

CSystemSetup::CSystemSetup() : PropertyPage(IDD), gui_(std::make_unique<QObject>())
{
    SetTitle(QStringLiteral("System"));
}

CSystemSetup::~CSystemSetup()
{
    DestroyWindow();
    // An operation let go on the page's own threads is joined with them; the
    // view joins those on its threads before its manager goes.
    ownThreads_.reset();
}

void CSystemSetup::SetContext(QWidget* viewWindow, CNetworkMngr* manager, int setupRights)
{
    viewWindow_ = viewWindow;
    manager_ = manager;
    setupRights_ = setupRights;
    // The cast gives null for a window of another class. readThreads_ is then null too: Refresh()
    // reads through Start(), and the page makes threads of its own.
    view_ = qobject_cast<CNvrAppView*>(viewWindow);
    readThreads_ = view_ ? &view_->Threads() : nullptr;
}

ViewThreads& CSystemSetup::Threads()
{
    // Every thread that uses the view's manager is the view's: the view
    // stops and joins it before the manager goes.
    if (readThreads_)
        return *readThreads_;
    // Made on first need and kept until the destructor, so operations that follow one another
    // share it.
    if (!ownThreads_)
        ownThreads_ = std::make_unique<ViewThreads>(gui_.get());
    return *ownThreads_;
}

// The page works on its own copy of the settings: OnApply() changes m_bSyncNvrFromPc in it,
// ApplyFailed() puts the old value back, and ShowReadResult() decides by it which synchronisation
// box is ticked.
void CSystemSetup::SetSystemContext(const QDateTime& recorderStart, const CClientSettings& settings)
{
    recorderStart_ = recorderStart;
    settings_ = settings;
}

// ---- The window --------------------------------------------------------------------------------

void CSystemSetup::OnInitDialog(QWidget& window)
{
    // From here until OnDestroyWindow() resets it, ui_ stands for the window being there. Handlers
    // and posted closures test it, because they may run after the window has gone while the page
    // object lives on.
    ui_ = std::make_unique<Controls>();
    Controls& c = *ui_;
    // The control's number in decimal becomes its object name, so the firmware group, for one, can
    // be found in the window as "1758".
    auto named = [](QWidget* w, int id) {
        w->setObjectName(QString::number(id));
        return w;
    };
    auto label = [&](int id, const char16_t* key, const char* english) {
        auto* l = new QLabel(LangText(kSystemSetupSection, key, QString::fromUtf8(english)), &window);
        named(l, id);
        return l;
    };
    // Qt shows the special text while a picker stands at its minimum, which is how ShowNoTime()
    // blanks it. The text is a space, as an empty string would turn the feature off.
    auto picker = [&](int id, const QString& format) {
        auto* p = new QDateTimeEdit(&window);
        named(p, id);
        p->setDisplayFormat(format);
        p->setSpecialValueText(QStringLiteral(" "));
        return p;
    };

    // Version and firmware.
    auto* firmwareBox = new QGroupBox(SystemText(u"upgrade", "Firmware upgrade"), &window);
    named(firmwareBox, 1758);
    auto* fw = new QGridLayout(firmwareBox);
    fw->addWidget(label(1756, u"version", "Version:"), 0, 0);
    // Empty until the recorder gave its version text.
    c.version = new QLabel(&window);
    named(c.version, kVersion);
    c.version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    fw->addWidget(c.version, 0, 1, 1, 3);
    fw->addWidget(label(1757, u"firmware", "Firmware file:"), 1, 0);
    c.path = new QLineEdit(&window);
    named(c.path, kFirmwarePath);
    c.path->setMaxLength(259);
    fw->addWidget(c.path, 1, 1, 1, 2);
    c.browse = new QPushButton(SystemText(u"browse", "Browse"), &window);
    named(c.browse, kBrowse);
    fw->addWidget(c.browse, 1, 3);
    c.upgrade = new QPushButton(SystemText(u"fw_upg", "Firmware upgrade"), &window);
    named(c.upgrade, kUpgrade);
    fw->addWidget(c.upgrade, 2, 3);
    fw->addWidget(label(1759, u"statusu", "Status:"), 3, 0);
    c.firmwareBar = new QProgressBar(&window);
    named(c.firmwareBar, kFirmwareProgress);
    c.firmwareBar->setTextVisible(false);
    fw->addWidget(c.firmwareBar, 3, 1);
    auto* statusRow = new QHBoxLayout;
    QFont statusFont = window.font();
    statusFont.setBold(true);
    // The five labels share one row and start hidden, so the visible one moves up to the left
    // whichever status it is.
    for (int i = 0; i < 5; ++i) {
        c.status[i] = label(kStatusTexts[i].id, kStatusTexts[i].key, kStatusTexts[i].english);
        c.status[i]->setFont(statusFont);
        c.status[i]->setStyleSheet(QStringLiteral("color: rgb(0, 0, 255); background: transparent;"));
        c.status[i]->hide();
        statusRow->addWidget(c.status[i]);
    }
    statusRow->addStretch(1);
    fw->addLayout(statusRow, 3, 2, 1, 2);

    // Time settings.
    auto* timeBox = new QGroupBox(SystemText(u"timesettings", "Time settings"), &window);
    named(timeBox, 1867);
    auto* tm = new QGridLayout(timeBox);
    tm->addWidget(label(1760, u"tz", "Time zone:"), 0, 0);
    c.zone = new QComboBox(&window);
    named(c.zone, kTimeZone);
    tm->addWidget(c.zone, 0, 1, 1, 3);
    c.daylight = new QCheckBox(SystemText(u"daylight", "Daylight Saving Time"), &window);
    named(c.daylight, kDaylight);
    // Not among the controls that ShowReading() and EndReading() switch: the tick follows the
    // recorder's reply, or the entry of the zone chosen in OnTimeZoneChanged().
    c.daylight->setEnabled(false);
    tm->addWidget(c.daylight, 1, 1, 1, 3);
    tm->addWidget(label(1762, u"ntp", "Synchronization:"), 2, 0);
    c.pcSync = new QCheckBox(SystemText(u"pcsync", "Automatically synchronize with PC"), &window);
    named(c.pcSync, kPcSync);
    tm->addWidget(c.pcSync, 2, 1, 1, 3);
    c.ntpSync = new QCheckBox(SystemText(u"ntpsync", "Automatically synchronize with NTP server"), &window);
    named(c.ntpSync, kNtpSync);
    tm->addWidget(c.ntpSync, 3, 1, 1, 3);
    tm->addWidget(label(1763, u"ntpsrv", "NTP server:"), 4, 0);
    c.server = new QLineEdit(&window);
    named(c.server, kNtpServer);
    // The same limit to which ShowReadResult() cuts the recorder's server name.
    c.server->setMaxLength(259);
    tm->addWidget(c.server, 4, 1, 1, 2);
    c.syncNow = new QPushButton(SystemText(u"sync", "Synchronize now"), &window);
    named(c.syncNow, kSyncNow);
    tm->addWidget(c.syncNow, 4, 3);
    tm->addWidget(label(1764, u"time", "Time:"), 5, 0);
    tm->addWidget(label(1765, u"sttime", "Start time"), 6, 0);
    c.startDate = picker(kStartDate, QStringLiteral("yyyy-MM-dd"));
    c.startTime = picker(kStartTime, QStringLiteral("HH:mm:ss"));
    // For display only: the start time comes from SetSystemContext() and is not part of what
    // TimeSettingsOfControls() collects.
    c.startDate->setEnabled(false);
    c.startTime->setEnabled(false);
    tm->addWidget(c.startDate, 6, 1);
    tm->addWidget(c.startTime, 6, 2);
    tm->addWidget(label(1766, u"cttime", "Current time"), 7, 0);
    c.currentDate = picker(kCurrentDate, QStringLiteral("yyyy-MM-dd"));
    c.currentTime = picker(kCurrentTime, QStringLiteral("HH:mm:ss"));
    tm->addWidget(c.currentDate, 7, 1);
    tm->addWidget(c.currentTime, 7, 2);
    tm->addWidget(label(1769, u"statusu", "Status:"), 8, 0);
    c.timeBar = new QProgressBar(&window);
    named(c.timeBar, kTimeProgress);
    c.timeBar->setTextVisible(false);
    tm->addWidget(c.timeBar, 8, 1, 1, 3);

    // Reboot and factory init.
    auto* rebootBox = new QGroupBox(SystemText(u"reboot", "Reboot"), &window);
    named(rebootBox, 1767);
    auto* rb = new QGridLayout(rebootBox);
    auto* connvr = label(1768, u"connvr", "The client connects to the NVR again after it has restarted.");
    connvr->setWordWrap(true);
    rb->addWidget(connvr, 0, 0);
    c.reboot = new QPushButton(SystemText(u"btn_reboot", "Reboot NVR"), &window);
    named(c.reboot, kReboot);
    rb->addWidget(c.reboot, 0, 1);
    auto* factoryBox = new QGroupBox(SystemText(u"factoryinit", "Factory init"), &window);
    named(factoryBox, 1775);
    auto* fb = new QGridLayout(factoryBox);
    auto* factoryDesc = label(1776, u"factoryinitdesc", "Sets every setting of the NVR back to its factory value.");
    factoryDesc->setWordWrap(true);
    fb->addWidget(factoryDesc, 0, 0);
    c.factoryInit = new QPushButton(SystemText(u"btn_factoryinit", "Factory Init NVR"), &window);
    named(c.factoryInit, kFactoryInit);
    fb->addWidget(c.factoryInit, 0, 1);

    c.noVersion = new QLabel(QStringLiteral("Failed to get version. Try to clieck system tab again a little rater."),
                             &window);
    c.noVersion->setObjectName(QString::fromLatin1(kNoVersionName));
    c.noVersion->setStyleSheet(QStringLiteral("color: rgb(10, 80, 10);"));
    // Hidden while a read runs; the page below it does not move.
    QSizePolicy keepRoom = c.noVersion->sizePolicy();
    keepRoom.setRetainSizeWhenHidden(true);
    c.noVersion->setSizePolicy(keepRoom);

    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(c.noVersion);
    layout->addWidget(firmwareBox);
    layout->addWidget(timeBox);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(rebootBox);
    bottom->addWidget(factoryBox);
    layout->addLayout(bottom);
    layout->addStretch(1);

    c.clock = new QTimer(&window);
    c.firmwareTimer = new QTimer(&window);
    c.timeTimer = new QTimer(&window);
    // Moves a bar one step on and starts again after the maximum: with a maximum of 10, 9 goes to
    // 10 and 10 to 0. The bars tell that work goes on, not how much is done; the closing code sets
    // them to full or to 0.
    auto step = [](QProgressBar* bar) {
        const int next = bar->value() + 1;
        bar->setValue(next > bar->maximum() ? 0 : next);
    };
    // The window is the context of these connections, so they end with it and no tick or click
    // reaches the page afterwards.
    QObject::connect(c.clock, &QTimer::timeout, &window, [this] { OnClockTick(); });
    QObject::connect(c.firmwareTimer, &QTimer::timeout, &window, [this, step] { step(ui_->firmwareBar); });
    QObject::connect(c.timeTimer, &QTimer::timeout, &window, [this, step] { step(ui_->timeBar); });

    // clicked, activated and textEdited come from the operator's hand, not from setChecked(),
    // setCurrentIndex() or setText(). The code may therefore fill these controls from a reply
    // without marking the page as changed.
    QObject::connect(c.daylight, &QCheckBox::clicked, &window, [this] { MarkModified(); });
    QObject::connect(c.ntpSync, &QCheckBox::clicked, &window, [this] { OnNtpSyncClicked(); });
    QObject::connect(c.pcSync, &QCheckBox::clicked, &window, [this] { OnPcSyncClicked(); });
    QObject::connect(c.zone, &QComboBox::activated, &window, [this](int index) { OnTimeZoneChanged(index); });
    // Unlike the signals above, dateTimeChanged also fires when code sets the value. Code that
    // moves these two pickers has to block their signals, as ShowNoTime() and SetCurrentPickers()
    // do.
    QObject::connect(c.currentDate, &QDateTimeEdit::dateTimeChanged, &window, [this] { OnDateTimeChange(); });
    QObject::connect(c.currentTime, &QDateTimeEdit::dateTimeChanged, &window, [this] { OnDateTimeChange(); });
    QObject::connect(c.server, &QLineEdit::textEdited, &window, [this] {
        // A server typed alone is a change of the page like any other.
        MarkModified();
        // An edit counts against the recorder's settings only if these were read. After a failed
        // read the flag stays down, and HoldLatestEdit() takes the text over instead.
        if (!busy_ && versionKnown_)
            serverEdited_ = true;
        HoldLatestEdit(false);
    });
    QObject::connect(c.syncNow, &QPushButton::clicked, &window, [this] { OnSyncNow(); });
    QObject::connect(c.reboot, &QPushButton::clicked, &window, [this] { OnReboot(); });
    QObject::connect(c.factoryInit, &QPushButton::clicked, &window, [this] { OnFactoryInit(); });
    QObject::connect(c.browse, &QPushButton::clicked, &window, [this] { OnBrowseFirmware(); });
    QObject::connect(c.upgrade, &QPushButton::clicked, &window, [this] { OnFirmwareUpgrade(); });

    // The page object can outlive its window, so a newly made window starts from a clean state
    // here and not from what the last one left.
    busy_ = false;
    versionKnown_ = 0;
    zoneChanged_ = 0;
    ForgetEdits();
    ResetModified();
    ResetBars();
    ShowUpgradeStatus(-1);
    // Shown until a read has succeeded; ShowReading() hides it while one runs, and ReadFailed()
    // brings it back.
    c.noVersion->setVisible(true);
    // Without the setup right the page only shows the recorder.
    for (QWidget* w : std::initializer_list<QWidget*>{c.path, c.browse, c.upgrade, c.zone, c.pcSync, c.ntpSync,
                                                      c.server, c.syncNow, c.currentDate, c.currentTime, c.reboot,
                                                      c.factoryInit})
        w->setEnabled(setupRights_ != 0);
    // The times show once the recorder's time information is read.
    ShowNoTimes();
}

void CSystemSetup::OnDestroyWindow()
{
    // A read or an operation in flight is let go (its waits end at once, a
    // request by its time-out or when the manager stops); its results have
    // no window to go to.
    ++readRun_;
    if (reading_ && readThreads_)
        readThreads_->StopLater(kReadThread);
    // The read's posted result compares its run number with readRun_, which has just moved on, so
    // a late result is dropped even if a new window is open by then. The page pointer alone would
    // not catch that, as the page itself is still there.
    reading_ = false;
    LetWorkerGo();
    // Changes not applied go with the window.
    zoneChanged_ = 0;
    ForgetEdits();
    if (busy_) {
        busy_ = false;
        SetBusy(false);
    }
    ui_.reset();
}

// ---- Small steps ------------------------------------------------------------------------------------

namespace {

// Enabling needs the setup right, disabling does not: with rights 0, a call with `on` true still
// ends in setEnabled(false). Going through here keeps a page without the right read-only when
// later code gives controls back.
void EnableForRights(QWidget* w, bool on, int rights)
{
    if (w)
        w->setEnabled(on && rights != 0);
}

}  // namespace

// A number outside 0 to 4 is kept as -1 and hides the five labels; callers pass -1 to clear the
// status. The number is kept without a window too, as posts may arrive after it closed.
void CSystemSetup::ShowUpgradeStatus(int status)
{
    status_ = status >= 0 && status < 5 ? status : -1;
    if (!ui_)
        return;
    for (int i = 0; i < 5; ++i) {
        QLabel* label = ui_->status[i];
        if (i == status_) {
            label->setText(
                LangText(kSystemSetupSection, kStatusTexts[i].key, QString::fromUtf8(kStatusTexts[i].english), 256));
            label->show();
        } else {
            label->hide();
        }
    }
}

// Leaves the timers alone: a bar whose timer is still running goes on stepping from 0.
void CSystemSetup::ResetBars()
{
    if (!ui_)
        return;
    ui_->firmwareBar->setRange(0, kFirmwareRange);
    ui_->firmwareBar->setValue(0);
    ui_->timeBar->setRange(0, kTimeRange);
    ui_->timeBar->setValue(0);
}

// Refused while busy, so that the status and bar of a running upgrade or apply are not wiped.
void CSystemSetup::ResetStatus()
{
    if (busy_ || !ui_)
        return;
    ShowUpgradeStatus(-1);
    ResetBars();
}

// Works without a window as well: the message then has no parent. Posted closures rely on this
// when the window closed before they ran.
void CSystemSetup::ShowError(const QString& key, const QString& english)
{
    platform::ShowMessage(ui_ ? Window() : nullptr, LangText(kSystemSetupSection, key, english),
                          storagerules::MessageCaption(), platform::MB_OK | platform::MB_ICONERROR);
}

// Runs `job` on the worker thread and returns at once; false means that nothing was started and
// busy_ is as before. The job must not touch the page itself but hand its results back by
// Worker::Post(). `cancelled` runs on the GUI thread if the operator leaves the operation, and its
// job is to put the controls back.
bool CSystemSetup::Start(std::function<void(Worker&)> job, std::function<void()> cancelled)
{
    if (busy_ || !ui_)
        return false;
    ViewThreads& threads = Threads();
    // The last operation's thread has handed back its end: joined.
    threads.Stop(kWorkerThread);
    auto operation = std::make_shared<Operation>();
    const QPointer<QObject> page(gui_.get());
    // Captures `this` unguarded, which holds because the Worker calls it through Post() alone, and
    // that tests the page first.
    std::function<void()> heldChanged = [this] { BusyWaitChanged(); };
    // The Worker is made on the thread, as it needs the context that thread is given. Its
    // references last for the job and no longer, so posted closures must not capture it.
    const bool started = threads.Start(kWorkerThread, [job = std::move(job), &threads, page, operation,
                                                       heldChanged = std::move(heldChanged)](ViewThreadContext& context) {
        Worker worker(context, threads, page, operation, heldChanged);
        job(worker);
    });
    if (!started) {
        qCWarning(lcSetup) << "The system page's operation could not start: the view is stopping";
        return false;
    }
    // The thread may be running already, but its posts wait for the GUI thread, which is still in
    // this method. They find operation_, cancelled_ and busy_ set. A start that failed has changed
    // none of the three.
    operation_ = std::move(operation);
    cancelled_ = std::move(cancelled);
    busy_ = true;
    SetBusy(true);
    Window()->setCursor(Qt::BusyCursor);
    return true;
}

// Gives up the operation even in a held step and does not wait for its thread. busy_ stays as it
// is: CancelWait() and OnDestroyWindow() each clear it in their own way.
void CSystemSetup::LetWorkerGo()
{
    if (operation_) {
        operation_->Leave(true);
        Threads().StopLater(kWorkerThread);
    }
    operation_.reset();
    cancelled_ = nullptr;
}

// Ends an operation or a read on the GUI thread; for a read on the view's threads operation_ is
// null, and only the busy state is cleared. Stopping timers and giving back locked buttons is left
// to the caller. Posts still queued by the same operation are dropped from here on.
void CSystemSetup::Finish()
{
    if (operation_)
        operation_->Leave(true);
    operation_.reset();
    cancelled_ = nullptr;
    busy_ = false;
    SetBusy(false);
    if (ui_)
        Window()->unsetCursor();
}

// False during the upload, which is held, and also during a read on the view's threads: that sets
// busy_ without an operation_, and is left by closing the window.
bool CSystemSetup::CanCancelWait() const { return busy_ && operation_ && !operation_->Held(); }

// Leave(false) both asks and acts, so a step that became held since CanCancelWait() was asked
// still cannot be left.
void CSystemSetup::CancelWait()
{
    if (!busy_ || !operation_ || !operation_->Leave(false))
        return;
    qCInfo(lcSetup) << "The operator left the system page's wait";
    // Taken out first, because LetWorkerGo() clears cancelled_ and the call comes after it.
    const std::function<void()> cancelled = std::move(cancelled_);
    // What the thread still hands back is dropped; its waits end at once,
    // a request in flight with its time-out or the manager's stop.
    LetWorkerGo();
    if (cancelled)
        cancelled();
    // Some callbacks finish on their own: the one of OnApply() gets to Finish() by way of
    // EndApply() or ApplyFailed(). Those of OnSyncNow() and OnFirmwareUpgrade() do not, and an
    // operation may have no callback; these are finished here.
    if (busy_)
        Finish();
}

// Greys out the buttons for the length of an operation. What keeps a second operation out is
// busy_, which the handlers test themselves.
void CSystemSetup::Lock(bool upgrade)
{
    if (!ui_)
        return;
    ui_->syncNow->setEnabled(false);
    ui_->reboot->setEnabled(false);
    ui_->factoryInit->setEnabled(false);
    if (upgrade)
        ui_->upgrade->setEnabled(false);
}

// The synchronise button comes back only on request, since it needs a ticked source, PC or NTP.
// The upgrade passes on whether one was ticked when it began; ApplyFailed() looks at the boxes
// itself.
void CSystemSetup::Unlock(bool syncNowToo)
{
    if (!ui_)
        return;
    EnableForRights(ui_->reboot, true, setupRights_);
    EnableForRights(ui_->factoryInit, true, setupRights_);
    if (syncNowToo)
        EnableForRights(ui_->syncNow, true, setupRights_);
}

// The actions that make sense once the recorder has answered. Factory init is not among them:
// EndReading() gives it back after a failed read too, so it stays within reach when the version or
// the time cannot be read.
void CSystemSetup::EnableActions(bool on)
{
    if (!ui_)
        return;
    EnableForRights(ui_->browse, on, setupRights_);
    EnableForRights(ui_->upgrade, on, setupRights_);
    EnableForRights(ui_->syncNow, on, setupRights_);
    EnableForRights(ui_->reboot, on, setupRights_);
}

// The page is marked only when it holds the recorder's settings, as there is nothing to apply
// otherwise. The last operation's status and bars are cleared in both cases, since they no longer
// describe what the page shows.
void CSystemSetup::MarkModified()
{
    if (busy_)
        return;
    if (versionKnown_)
        SetModified(true);
    ShowUpgradeStatus(-1);
    ResetBars();
}

// ---- Refresh ------------------------------------------------------------------------------------

void CSystemSetup::Refresh()
{
    // A refresh during an operation is dropped, not queued. That is why EndApply() calls Finish()
    // before it plans its refresh.
    if (busy_ || !ui_)
        return;
    if (versionKnown_ && LinkDroppedForNetworkChange()) {
        // The link is made anew after a network change: what the page read
        // stays, with the operator's changes, until it is back.
        qCInfo(lcSetup) << "The system page keeps what it read while the link is made anew";
        return;
    }
    ShowUpgradeStatus(-1);
    ResetBars();
    StopClock();
    // Has to come before the list is cleared: the chosen zone is saved from the box's current
    // text, which clear() empties.
    HoldEdits();
    ui_->zone->clear();
    ShowReading();
    CNetworkMngr* manager = manager_;
    const SystemPageTimings timings = timings_;
    if (!readThreads_) {
        // Without a view the read is an ordinary operation the operator may leave. Leaving shows
        // the empty result as a failed read, but without a message, as the operator knows why it
        // ended.
        Start(
            [this, manager, timings](Worker& worker) {
                const ReadResult result = ReadRecorder(manager, timings);
                worker.Post([this, result] {
                    // Finished first, so the page is idle again, with its normal cursor, while a
                    // failure's message stands open.
                    Finish();
                    ShowReadResult(result, true);
                });
            },
            [this] { ShowReadResult(ReadResult{}, false); });
        return;
    }
    // Only reads: the page's starters wait, but the dialog stays free, so
    // Cancel and Escape leave a silent recorder behind (the read is let go
    // with the window, and the view joins it before its manager goes).
    ViewThreads* threads = readThreads_;
    // Numbers the reads, so that a result can tell whether it still belongs to the current window.
    const unsigned run = ++readRun_;
    const QPointer<QObject> page(gui_.get());
    const bool started = threads->Start(kReadThread, [this, manager, timings, threads, run, page](ViewThreadContext&) {
        const ReadResult result = ReadRecorder(manager, timings);
        threads->PostToGui([this, result, run, page] {
            if (!page || run != readRun_)
                return;
            reading_ = false;
            // The post was the thread's last step, so joining it here does not hold up the GUI
            // thread.
            readThreads_->Stop(kReadThread);
            Finish();
            ShowReadResult(result, true);
        });
    });
    // The empty result gives back the controls that ShowReading() disabled and reports the
    // failure. busy_ was not set yet, so there is nothing to finish.
    if (!started) {
        ShowReadResult(ReadResult{}, true);
        return;
    }
    reading_ = true;
    // Set without SetBusy(true) and without an operation_: the page's own handlers refuse to
    // start, but the dialog is not held. The read's post clears it through Finish().
    busy_ = true;
    Window()->setCursor(Qt::BusyCursor);
}

// False without a view, as only the view knows why the link is down. Refresh() then tries its
// read, and OnApply() waits for the link on its worker.
bool CSystemSetup::LinkDroppedForNetworkChange() const
{
    return !::LinkUp(manager_) && view_ && view_->IsReconnectingAfterNetworkChange();
}

// Runs on the read's thread and works from its arguments alone, so it may go on after the page has
// let it go. The time is not asked for once the version has failed: with a time-out of 5 s, a
// silent recorder costs 5 s and not 10.
CSystemSetup::ReadResult CSystemSetup::ReadRecorder(CNetworkMngr* manager, const SystemPageTimings& timings)
{
    ReadResult result;
    if (!manager)
        return result;
    result.versionHr = manager->GetData(kelm::kCmdGetRecorderInfo, &result.version, timings.readTimeoutS);
    if (result.versionHr != S_OK)
        return result;
    result.timeHr = manager->GetData(kelm::kCmdGetDateTime, &result.time, timings.readTimeoutS);
    result.fetched = QDateTime::currentDateTime();
    return result;
}

// OnFirmwareUpgrade() checks an image against this count, so it has to follow the version text
// whenever that changes, after an upgrade as well.
void CSystemSetup::SetChannelCountFrom(const QString& version)
{
    channelCount_->store(systemrules::ChannelCountOfVersion(version));
}

// A reply without a version leaves the label and the channel count at their last good values.
void CSystemSetup::ShowVersionReply(const QString& reply)
{
    if (systemrules::IsNoVersionReply(reply))
        return;
    if (ui_)
        ui_->version->setText(reply);
    SetChannelCountFrom(reply);
}

void CSystemSetup::ShowNoTimes()
{
    if (!ui_)
        return;
    // Stopped before the pickers are blanked. A further tick would add its milliseconds to the
    // minimum value and so bring a meaningless time into view.
    StopClock();
    for (QDateTimeEdit* picker : {ui_->startDate, ui_->startTime, ui_->currentDate, ui_->currentTime})
        ShowNoTime(picker);
    // No clock to set from nothing.
    ui_->currentDate->setEnabled(false);
    ui_->currentTime->setEnabled(false);
}

void CSystemSetup::ShowReading()
{
    if (!ui_)
        return;
    Controls& c = *ui_;
    // Nothing has failed yet, and nothing can start or be changed until the reply.
    c.noVersion->hide();
    for (QWidget* w : std::initializer_list<QWidget*>{c.browse, c.upgrade, c.syncNow, c.reboot, c.factoryInit, c.zone,
                                                      c.pcSync, c.ntpSync, c.server, c.currentDate, c.currentTime})
        w->setEnabled(false);
}

// Gives back what does not depend on the reply's success. The other controls that ShowReading()
// disabled wait for ShowReadResult(), which also sets the server field anew according to the
// synchronisation boxes.
void CSystemSetup::EndReading()
{
    if (!ui_)
        return;
    Controls& c = *ui_;
    for (QWidget* w : std::initializer_list<QWidget*>{c.zone, c.pcSync, c.ntpSync, c.server, c.factoryInit})
        EnableForRights(w, true, setupRights_);
}

void CSystemSetup::HoldEdits()
{
    // A read that failed left the controls empty: what was held before stays.
    if (held_ || !ui_ || !IsModified())
        return;
    Controls& c = *ui_;
    auto held = std::make_unique<HeldEdits>();
    // Each part is saved only if its own flag is set. A value that merely came from the recorder
    // is not carried over, and the next read may replace it.
    if (zoneChanged_ && c.zone->currentIndex() >= 0) {
        held->zone = c.zone->currentText();
        held->dst = c.daylight->isChecked();
    }
    if (syncEdited_)
        held->sync = std::make_pair(c.pcSync->isChecked(), c.ntpSync->isChecked());
    if (serverEdited_)
        held->server = c.server->text();
    // Both pickers hold a full date and time, so the date is taken from one and the time of day
    // from the other.
    if (timeEdited_)
        held->time = QDateTime(c.currentDate->date(), c.currentTime->time());
    held_ = std::move(held);
}

void CSystemSetup::PutBackEdits()
{
    // Taken out at once, so held_ is empty again on each way out and the next refresh can save
    // afresh.
    const std::unique_ptr<HeldEdits> held = std::move(held_);
    // A page that is no longer marked has nothing left to apply; old edits must not come back over
    // the values just read.
    if (!ui_ || !IsModified()) {
        ForgetEdits();
        return;
    }
    if (!held)
        return;
    Controls& c = *ui_;
    if (held->zone) {
        const int item = c.zone->findText(*held->zone);
        if (item >= 0) {
            // The edit flags and zoneChanged_ have stayed set through the refresh, so a value put
            // back still counts as a change and goes with the next apply.
            const QSignalBlocker block(c.zone);
            c.zone->setCurrentIndex(item);
            c.daylight->setChecked(held->dst);
        } else {
            // The recorder offers that zone no more: its own shows.
            zoneChanged_ = 0;
        }
    }
    if (held->sync) {
        c.pcSync->setChecked(held->sync->first);
        c.ntpSync->setChecked(held->sync->second);
    }
    if (held->server)
        c.server->setText(*held->server);
    // ShowReadResult() enabled these two by the recorder's values. The boxes may have changed just
    // above, so it is decided again: the server needs NTP, the button needs either source.
    const bool fromPc = c.pcSync->isChecked();
    EnableForRights(c.server, !fromPc && c.ntpSync->isChecked(), setupRights_);
    EnableForRights(c.syncNow, fromPc || c.ntpSync->isChecked(), setupRights_);
    if (held->time) {
        // The refresh has just started the clock. A time set by hand has to stand still until it
        // is applied, or the next tick would move it.
        StopClock();
        SetCurrentPickers(*held->time);
    }
}

// `sync` chooses the two boxes, otherwise the server text is taken. Zone and time have no branch,
// as neither can be edited after a failed read: the zone list is empty and the pickers are
// disabled.
void CSystemSetup::HoldLatestEdit(bool sync)
{
    // After a read that failed the page holds the changes made before it;
    // one made now is the operator's latest and is put back instead.
    if (busy_ || versionKnown_ || !held_ || !ui_)
        return;
    const Controls& c = *ui_;
    if (sync)
        held_->sync = std::make_pair(c.pcSync->isChecked(), c.ntpSync->isChecked());
    else
        held_->server = c.server->text();
}

// zoneChanged_ is left out on purpose of the caller's: OnApply() calls this as soon as its job has
// started, and EditFlags has no zone to restore it from if the apply fails. Whoever is done with
// the zone clears it separately, as EndApply() and OnDestroyWindow() do.
void CSystemSetup::ForgetEdits()
{
    held_.reset();
    syncEdited_ = false;
    serverEdited_ = false;
    timeEdited_ = false;
}

// timeRead picks the message: true when the version came and the time information did not, false
// when the version itself failed. Clearing versionKnown_ makes OnApply() refuse, since the
// controls no longer stand for the recorder's settings.
void CSystemSetup::ReadFailed(bool showErrors, bool timeRead)
{
    versionKnown_ = 0;
    if (ui_) {
        ui_->version->hide();
        ui_->browse->setEnabled(false);
        ui_->upgrade->setEnabled(false);
        ui_->syncNow->setEnabled(false);
        ui_->reboot->setEnabled(false);
        ui_->noVersion->show();
        ShowNoTimes();
    }
    if (!showErrors)
        return;
    if (timeRead)
        ShowError(QStringLiteral("gettimeerr"),
                  QStringLiteral("Failed to get Time Information from nvrs. System busy!!\nPlease try to click system "
                                 "again a little rater."));
    else
        ShowError(QStringLiteral("getvererr"), QStringLiteral("Failed to get FW version from nvrs. System busy!!\n"
                                                              "Please try to click system tab again a little rater."));
}

void CSystemSetup::ShowReadResult(const ReadResult& result, bool showErrors)
{
    if (!ui_)
        return;
    EndReading();
    if (result.versionHr != S_OK) {
        ReadFailed(showErrors, false);
        return;
    }
    // Before the time is looked at, so the channel count is taken over even if the time
    // information then turns out unusable.
    ShowVersionReply(result.version);
    systemrules::TimeInformation info;
    if (result.timeHr != S_OK || !systemrules::ParseTimeInformation(result.time, &info)) {
        if (result.timeHr == S_OK)
            qCWarning(lcSetup) << "The recorder's time information is not XML";
        ReadFailed(showErrors, true);
        return;
    }
    Controls& c = *ui_;
    c.version->show();
    c.noVersion->hide();
    EnableActions(true);
    // Set once both replies are in and understood. Despite its name it vouches for the time
    // settings too, and OnApply() relies on that.
    versionKnown_ = 1;
    // Filled below in the same order as the list box, so a position in the box is also a position
    // in zones_.
    zones_.clear();

    // A field the reply does not have leaves its control as it was; the same goes for the two
    // below.
    if (info.dst)
        c.daylight->setChecked(*info.dst != 0);
    if (info.ntpSync) {
        // Synchronising with the PC is a setting of this client, not of the recorder. When it is
        // on, it wins over the recorder's NTP flag, as the page shows the two as alternatives.
        if (settings_.m_bSyncNvrFromPc == 1) {
            c.ntpSync->setChecked(false);
            c.pcSync->setChecked(true);
        } else {
            c.ntpSync->setChecked(*info.ntpSync != 0);
            c.pcSync->setChecked(false);
        }
    }
    if (info.ntpServer)
        c.server->setText(info.ntpServer->left(259));
    recorderTime_ = QDateTime(QDate(info.year, info.month, info.day), QTime(info.hour, info.minute, info.second));

    std::vector<QString> items;
    {
        const QSignalBlocker block(c.zone);
        c.zone->clear();
        for (const TimeZoneEntry& zone : info.zones) {
            items.push_back(systemrules::ZoneItemText(zone));
            c.zone->addItem(items.back());
            zones_.push_back(zone);
        }
        // An empty list gets -1, no selection, and TimeSettingsOfControls() then leaves the zone's
        // name and offset at their defaults.
        c.zone->setCurrentIndex(c.zone->count() > 0 ? systemrules::RegionItem(items, info.gmt, info.region) : -1);
    }
    if (settings_.m_bSyncNvrFromPc == 1) {
        // With the PC as the source the server name has no use, but synchronising at once does.
        // Otherwise both hang on the NTP box.
        EnableForRights(c.server, false, setupRights_);
        EnableForRights(c.syncNow, true, setupRights_);
    } else {
        EnableForRights(c.server, c.ntpSync->isChecked(), setupRights_);
        EnableForRights(c.syncNow, c.ntpSync->isChecked(), setupRights_);
    }
    // Parts out of range, such as month 13, make an invalid date and time, which is not put into
    // the pickers.
    if (recorderTime_.isValid())
        SetCurrentPickers(recorderTime_);
    EnableForRights(c.currentDate, true, setupRights_);
    EnableForRights(c.currentTime, true, setupRights_);
    {
        const QSignalBlocker b1(c.startDate), b2(c.startTime);
        c.startDate->setDateTime(recorderStart_);
        c.startTime->setDateTime(recorderStart_);
    }
    // Started before the edits are put back, because PutBackEdits() stops it again if one of them
    // is a time set by hand.
    StartClock();
    // What the operator's changes are taken against: the recorder's settings
    // as read, and the controls as they show them.
    shownRead_ = writedocs::TimeSettingsFields(result.time).value_or(writedocs::TimeFields(info));
    // Taken after the controls are filled and before PutBackEdits(). Taken later, the operator's
    // edits would be part of the baseline and the next apply would find no change.
    shownControls_ = writedocs::TimeFields(TimeSettingsOfControls());
    // With the PC's clock the page shows NTP unticked whatever the recorder
    // holds: what it showed is taken as the recorder's value, so that the
    // operator's visible state is what goes.
    if (const auto sync = shownRead_.find(kNtpSyncKey); sync != shownRead_.end() && c.pcSync->isChecked())
        shownControls_[kNtpSyncKey] = sync->second;
    // What the operator changed and has not applied stays.
    PutBackEdits();
}

// ---- The clock ----------------------------------------------------------------------------------

void CSystemSetup::StartClock()
{
    // The moment from which the first tick counts. An old value would add the whole time the clock
    // stood still.
    clockBase_ = QDateTime::currentDateTime();
    if (ui_)
        ui_->clock->start(static_cast<int>(timings_.clockTick.count()));
}

void CSystemSetup::StopClock()
{
    if (ui_)
        ui_->clock->stop();
}

// Both pickers get the full value, so a tick past midnight moves the date too. With their signals
// open, OnDateTimeChange() would take it for an edit, stop the clock and mark the page.
void CSystemSetup::SetCurrentPickers(const QDateTime& time)
{
    if (!ui_)
        return;
    const QSignalBlocker b1(ui_->currentDate), b2(ui_->currentTime);
    ui_->currentTime->setDateTime(time);
    ui_->currentDate->setDateTime(time);
}

void CSystemSetup::OnClockTick()
{
    if (!ui_)
        return;
    const QDateTime now = QDateTime::currentDateTime();
    // Adds the time that really passed, not the timer's interval. If the last tick was at
    // 12:00:00.000 and this one comes late at 12:00:01.300, the shown time moves on by 1300 ms and
    // does not fall behind.
    const qint64 delta = clockBase_.msecsTo(now);
    clockBase_ = now;
    recorderTime_ = ui_->currentTime->dateTime().addMSecs(delta);
    SetCurrentPickers(recorderTime_);
}

// ---- Edits ----------------------------------------------------------------------------------------

void CSystemSetup::OnNtpSyncClicked()
{
    if (busy_ || !ui_)
        return;
    MarkModified();
    // Once set, the flag stays until the edits are applied or forgotten. A click without known
    // settings does not set it; HoldLatestEdit() looks after that case.
    syncEdited_ = syncEdited_ || versionKnown_ != 0;
    // The two sources exclude each other, so a click on one box clears the other; both may be off.
    ui_->pcSync->setChecked(false);
    EnableForRights(ui_->server, ui_->ntpSync->isChecked(), setupRights_);
    EnableForRights(ui_->syncNow, ui_->ntpSync->isChecked(), setupRights_);
    // Last, as it saves both boxes and the other one has only just been cleared.
    HoldLatestEdit(true);
}

void CSystemSetup::OnPcSyncClicked()
{
    if (busy_ || !ui_)
        return;
    MarkModified();
    syncEdited_ = syncEdited_ || versionKnown_ != 0;
    ui_->ntpSync->setChecked(false);
    // The server name belongs to NTP, which this click has switched off.
    ui_->server->setEnabled(false);
    EnableForRights(ui_->syncNow, ui_->pcSync->isChecked(), setupRights_);
    HoldLatestEdit(true);
}

void CSystemSetup::OnTimeZoneChanged(int index)
{
    if (!ui_)
        return;
    MarkModified();
    // Finds the zone's entry by the item's text, with the position to go by. When none is found,
    // the summer time box and zoneChanged_ stay as they were.
    const int zone = systemrules::ZoneOfItemText(zones_, ui_->zone->itemText(index), index);
    if (zone < 0)
        return;
    // Summer time goes with the zone: the tick is taken from the entry, not kept from the zone
    // before.
    ui_->daylight->setChecked(zones_[static_cast<std::size_t>(zone)].dst != 0);
    zoneChanged_ = 1;
}

void CSystemSetup::OnDateTimeChange()
{
    // The clock would overwrite the entry at its next tick, so it stands from the first change on.
    // A refresh or a synchronisation starts it again.
    StopClock();
    MarkModified();
    if (!busy_ && versionKnown_)
        timeEdited_ = true;
}

// Used for the baseline and again at apply, so both sides are built in the same way and differ
// only where a control differs. Without a window it returns the defaults.
systemrules::TimeSettings CSystemSetup::TimeSettingsOfControls() const
{
    systemrules::TimeSettings s;
    if (!ui_)
        return s;
    const int zone = ui_->zone->currentIndex() < 0
                         ? -1
                         : systemrules::ZoneOfItemRegion(zones_, ui_->zone->currentText(), ui_->zone->currentIndex());
    if (zone >= 0) {
        s.offset = zones_[static_cast<std::size_t>(zone)].offset;
        s.name = zones_[static_cast<std::size_t>(zone)].name;
    }
    s.dst = ui_->daylight->isChecked();
    s.ntpSync = ui_->ntpSync->isChecked();
    s.server = ui_->server->text();
    s.date = ui_->currentDate->date();
    s.time = ui_->currentTime->time();
    s.zoneChanged = zoneChanged_ != 0;
    return s;
}

// ---- Apply and synchronise ----------------------------------------------------------------------------

bool CSystemSetup::OnApply()
{
    // Without a window there is nothing to apply, which counts as success. False keeps the page
    // marked and the dialog open.
    if (!ui_)
        return true;
    // An apply that cannot start is refused before anything is stored or
    // locked: the dialog keeps the page marked, and OK leaves it open.
    if (busy_) {
        qCInfo(lcSetup) << "The system page is busy; its settings wait for the next apply";
        TellApplyRefused();
        return false;
    }
    if (!versionKnown_) {
        // The controls hold nothing of the recorder to send.
        qCInfo(lcSetup) << "The system page holds no settings of the recorder; nothing applied";
        TellApplyRefused();
        return false;
    }
    if (LinkDroppedForNetworkChange()) {
        // A network change (applied by this OK, say) dropped the link on
        // purpose: nothing to wait for here. The operator applies the time
        // settings once the program is connected again.
        qCInfo(lcSetup) << "The link was dropped for a network change; the time settings wait for the next apply";
        platform::ShowMessage(Window(),
                              SystemText(u"apply_after_reconnect",
                                         "The connection to the NVR is made anew after the network change. The time "
                                         "settings are applied once the NVR is connected again: apply them then."),
                              storagerules::MessageCaption(), platform::MB_OK | platform::MB_ICONINFORMATION);
        return false;
    }
    // What the operator changed, taken against what the page showed after
    // its read: built onto the recorder's settings as they are when the
    // command goes out.
    const editmerge::Fields after = writedocs::TimeFields(TimeSettingsOfControls());
    const editmerge::Fields edited = editmerge::Onto(shownRead_, shownControls_, after);
    // Filled only when the time was set by hand. Without that the pickers merely show the running
    // clock, which is no value to send.
    std::optional<QDateTime> time;
    if (timeEdited_)
        time = QDateTime(ui_->currentDate->date(), ui_->currentTime->time());
    const QString name = SystemText(u"timesettings", "Time settings");
    auto write = std::make_shared<writedocs::TimeSettingsWrite>(name, shownRead_, edited, time);
    // Kept for ApplyFailed(): ForgetEdits() clears the flags once the job has started, and a
    // failure has to bring them back.
    const EditFlags edits{syncEdited_, serverEdited_, timeEdited_};
    CNetworkMngr* manager = manager_;
    const SystemPageTimings timings = timings_;
    // Named in the log when the program stops before the recorder took them.
    auto hold = std::make_shared<std::shared_ptr<CNvrAppView::UnsentWriteHold>>(
        view_ ? view_->HoldUnsentWrite(static_cast<int>(kelm::kCmdSetTimeSettings), name) : nullptr);
    const bool started = Start([this, manager, write, hold, edits, timings, after](Worker& worker) {
        // The link is down (lost): the settings go once it is back, within a
        // bound the operator may leave; a time set by hand goes on meanwhile.
        QElapsedTimer waited;
        waited.start();
        bool linkWasDown = false;
        // Waits no longer than the number of polls times their length: 60 polls of 500 ms, say,
        // make 30 s. A false from Sleep() ends the job without a post, as whoever stopped it has
        // taken care of the page.
        for (int i = 0; manager && i < timings.sendWaitPolls && !::LinkUp(manager); ++i) {
            linkWasDown = true;
            if (!worker.Sleep(timings.sendWaitPoll))
                return;
        }
        HRESULT hr = E_FAIL;
        WriteBuild built = WriteBuild::Sending({});  // what a build gave, once one ran
        bool tried = false;                           // the link was up for it
        if (::LinkUp(manager)) {
            tried = true;
            // A time typed as 10:00:00 and sent 12 s later has to arrive as 10:00:12. Without the
            // wait there is nothing to make up for.
            if (linkWasDown)
                write->MoveOn(waited.elapsed());
            hr = manager->SendWrite(*write, timings.setTimeTimeoutS, &built);
        } else {
            qCWarning(lcSetup) << "The link to the recorder did not come back; the time settings were not sent";
        }
        // The hold is null without a view. Taken() is called for success alone; a failure or an
        // early return releases the hold without it.
        if (SUCCEEDED(hr) && *hold)
            (*hold)->Taken();
        // The outer pointer is shared among the copies of the job, so this releases the one hold
        // at once and not when the last copy goes.
        hold->reset();
        // S_FALSE is no failure here: the recorder already had these settings, and the apply ends
        // like any other.
        if (FAILED(hr)) {
            QString told = QStringLiteral("Failed settings.");
            // A refusal brings its own text, a failed read adds its reason to the general one. The
            // rest gets the "not sent" text, where `tried` is needed because `built` starts as a
            // sending one: without it, a link that stayed down would look like a command sent but
            // not confirmed.
            if (built.kind == WriteBuild::Kind::Refused)
                told = built.reason;
            else if (built.kind == WriteBuild::Kind::ReadFailed && !built.reason.isEmpty())
                told += QStringLiteral("\n\n") + built.reason;
            else  // the link did not come back, or the recorder did not confirm them
                told += QStringLiteral("\n\n") +
                        unsent::NotSentNowText(write->Name(), tried && built.kind == WriteBuild::Kind::Send);
            worker.Post([this, edits, told] { ApplyFailed(edits, true, told); });
            return;
        }
        if (hr == S_FALSE)
            qCInfo(lcSetup) << "The recorder holds the time settings already; nothing sent";
        // What the recorder holds shows in the refresh that follows; until
        // then the page's next changes are taken against what this made.
        worker.Post([this, made = write->ShownAfter(), after] {
            // Moves the baseline on to what was written, the recorder's side and the controls'
            // side together. Moving one alone would make later comparisons find changes that are
            // not there.
            if (made) {
                shownRead_ = *made;
                shownControls_ = after;
            }
            // The callback for leaving, below, reads this mark: from here on, leaving the wait
            // ends the apply as done and no longer as failed.
            SetModified(false);
        });
        // Gives a link that dropped some time to return before the refresh. If it does not, the
        // apply still ends here, as the settings were taken.
        for (int i = 0; i < timings.linkPolls && !::LinkUp(manager); ++i)
            if (!worker.Sleep(timings.linkPoll))
                return;
        worker.Post([this] { EndApply(); });
    }, [this, edits] {
        // Left before the recorder took the settings: they stay to be
        // applied; once it took them, the apply ends as it would.
        if (IsModified())
            ApplyFailed(edits, false);
        else
            EndApply();
    });
    // Nothing has been stored or locked yet, so there is nothing to undo.
    if (!started)
        return false;
    // The worker hands everything back by posts, which run after this.
    syncFromPcBefore_ = settings_.m_bSyncNvrFromPc;
    // Set before the recorder has answered; ApplyFailed() goes back to the value saved above. The
    // page stays marked as changed until the settings are taken.
    settings_.m_bSyncNvrFromPc = ui_->pcSync->isChecked() ? 1 : 0;
    ForgetEdits();
    ShowUpgradeStatus(-1);
    ResetBars();
    ui_->timeTimer->start(static_cast<int>(timings.progressTick.count()));
    Lock(false);
    return true;
}

void CSystemSetup::EndApply()
{
    Unlock(false);
    if (ui_) {
        ui_->timeTimer->stop();
        ui_->timeBar->setValue(ui_->timeBar->maximum());
    }
    zoneChanged_ = 0;
    // Before the message to the view and the refresh, since Refresh() returns at once while busy_
    // is set.
    Finish();
    if (const std::optional<LRESULT> answer = SendToView(kApplyCommand); !answer)
        qCWarning(lcSetup) << "The view did not take the system page's settings";
    // Tied to gui_, so the call is dropped if the page goes first; if only the window has closed,
    // Refresh() returns by itself.
    QTimer::singleShot(timings_.refreshDelay, gui_.get(), [this] { Refresh(); });
}

void CSystemSetup::ApplyFailed(const EditFlags& edits, bool tell, const QString& text)
{
    // Nothing was taken: the view keeps its setting, and what the operator
    // changed stays to be applied again (also over a refresh).
    settings_.m_bSyncNvrFromPc = syncFromPcBefore_;
    // Joined with the flags as they stand, so an edit recorded since is not lost. zoneChanged_
    // needs no such step, as ForgetEdits() does not touch it.
    syncEdited_ = syncEdited_ || edits.sync;
    serverEdited_ = serverEdited_ || edits.server;
    timeEdited_ = timeEdited_ || edits.time;
    Unlock(false);
    if (ui_) {
        ui_->timeTimer->stop();
        ui_->timeBar->setValue(0);
        // Unlock(false) leaves this button out, so it is set here by the boxes.
        EnableForRights(ui_->syncNow, ui_->pcSync->isChecked() || ui_->ntpSync->isChecked(), setupRights_);
    }
    SetModified(true);
    // `tell` is false when the operator left the wait, and no message is needed. An empty text
    // falls back to the general one.
    if (tell)
        platform::ShowMessage(ui_ ? Window() : nullptr, text.isEmpty() ? QStringLiteral("Failed settings.") : text,
                              storagerules::MessageCaption(), platform::MB_OK | platform::MB_ICONERROR);
    // Idle last: a dialog that waited to end stays open on the marked page.
    Finish();
}

// Two reasons, two texts: a page still at work asks for patience, one without settings asks for a
// new read.
void CSystemSetup::TellApplyRefused()
{
    const QString text =
        reading_ || busy_
            ? SystemText(u"apply_reading",
                         "The time settings are still being read from the NVR. Apply them once they are shown.")
            : SystemText(u"apply_unread", "The time settings could not be read from the NVR, so they cannot be "
                                          "applied. Click the System tab to read them again.");
    platform::ShowMessage(ui_ ? Window() : nullptr, text, storagerules::MessageCaption(),
                          platform::MB_OK | platform::MB_ICONWARNING);
}

// A route_, if set, takes the place of the view. An empty result means that there was no target; a
// value is the target's own answer, which EndApply() does not look at.
std::optional<LRESULT> CSystemSetup::SendToView(UINT command)
{
    if (route_)
        return route_(command);
    platform::MessageTarget* target = ViewMessageTarget(viewWindow_.data());
    if (!target)
        return std::nullopt;
    return platform::SendMessage(target, WM_COMMAND, command, 0, platform::kDefaultSendTimeoutMs);
}

void CSystemSetup::OnSyncNow()
{
    if (busy_ || !ui_ || !setupRights_)
        return;
    ShowUpgradeStatus(-1);
    ResetBars();
    // Read here because the job runs on another thread, where the controls must not be touched.
    const bool fromPc = ui_->pcSync->isChecked();
    const QString server = ui_->server->text();
    CNetworkMngr* manager = manager_;
    const SystemPageTimings timings = timings_;
    ui_->timeTimer->start(static_cast<int>(timings.progressTick.count()));
    Lock(false);
    Start([this, manager, fromPc, server, timings](Worker& worker) {
        HRESULT hr = E_FAIL;
        if (manager) {
            // The PC's time is taken when the job runs, right before it is sent, not at the click.
            // The NTP branch sends the server as it stands in the field, even if it has not been
            // applied.
            hr = fromPc ? manager->SetCmd(kelm::kCmdSetRecorderTimeFromPc,
                                          connection::TimeSettingsDocument(QDateTime::currentDateTime()), true,
                                          timings.setTimeTimeoutS)
                        : manager->SetCmd(kelm::kCmdSetTimeSettings, systemrules::NtpSyncNowXML(server), true,
                                          timings.setTimeTimeoutS);
        }
        // Made on the worker's thread but run inside posts alone, as it works on the controls. It
        // ends in Finish(), so it belongs in the job's last post.
        auto endBars = [this] {
            Unlock(false);
            if (ui_) {
                ui_->timeTimer->stop();
                ui_->timeBar->setValue(ui_->timeBar->maximum());
            }
            Finish();
        };
        if (hr != S_OK) {
            worker.Post([this, endBars, fromPc] {
                // Before the message, so the bar has stopped and the page is idle while the
                // message is open.
                endBars();
                if (fromPc)
                    ShowError(QStringLiteral("setsyncerr1"),
                              QStringLiteral("Failed to synchroize the system time to pc time."));
                else
                    ShowError(QStringLiteral("setsyncerr2"),
                              QStringLiteral("Failed to synchroize the system time to NTP time."));
            });
            return;
        }
        for (int i = 0; i < timings.linkPolls && !::LinkUp(manager); ++i)
            if (!worker.Sleep(timings.linkPoll))
                return;
        worker.Post([this, endBars] {
            // The pickers take the PC's time for both sources; the recorder's own shows after the
            // next read. The clock then counts on from this value.
            SetCurrentPickers(QDateTime::currentDateTime());
            endBars();
            StartClock();
        });
    }, [this] {
        // Left: what the recorder did is not known; the bar shows nothing done.
        Unlock(false);
        if (ui_) {
            ui_->timeTimer->stop();
            ui_->timeBar->setValue(0);
            EnableForRights(ui_->syncNow, ui_->pcSync->isChecked() || ui_->ntpSync->isChecked(), setupRights_);
        }
    });
}

// ---- Reboot and factory init ------------------------------------------------------------------------

void CSystemSetup::OnReboot()
{
    SendAfterConfirm(kelm::kCmdReboot, SystemText(u"msg_reboot", "Are you sure to reboot the NVR?"),
                     [this](HRESULT hr) {
                         if (hr != S_OK)
                             ShowError(QStringLiteral("rebooterr"), QStringLiteral("Failed to reboot command."));
                     });
}

void CSystemSetup::OnFactoryInit()
{
    // A refusal goes to the log alone, whereas a failed reboot command shows a message.
    SendAfterConfirm(kelm::kCmdFactoryInit, SystemText(u"msg_factoryinit", "Are you sure to factory init to the NVR?"),
                     [](HRESULT hr) {
                         if (hr != S_OK)
                             qCWarning(lcSetup) << "The recorder refused the factory initialisation";
                     });
}

// Asks the operator, then sends the command on the page's worker; `done`
// runs on the GUI thread with the recorder's answer.
void CSystemSetup::SendAfterConfirm(int code, const QString& question, std::function<void(HRESULT)> done)
{
    if (busy_ || !ui_ || !setupRights_)
        return;
    if (platform::ShowMessage(nullptr, question, storagerules::MessageCaption(),
                              platform::MB_YESNO | platform::MB_ICONQUESTION) != platform::IDYES)
        return;
    // The page may have changed while the question stood open; Start() tests busy_ and the window
    // again.
    CNetworkMngr* manager = manager_;
    const int timeout = timings_.rebootTimeoutS;
    Start([this, manager, timeout, code, done = std::move(done)](Worker& worker) {
        const HRESULT hr = manager ? manager->SetCmd(code, kRebootDocument, true, timeout) : E_FAIL;
        // `done` comes after Finish(), so a message it shows stands over an idle page. No callback
        // for leaving is given: nothing was locked, and CancelWait() finishes by itself.
        worker.Post([this, hr, done] {
            Finish();
            done(hr);
        });
    });
}

// ---- Firmware --------------------------------------------------------------------------------------

void CSystemSetup::OnBrowseFirmware()
{
    if (busy_ || !ui_ || !setupRights_)
        return;
    ShowUpgradeStatus(-1);
    ResetBars();
    QFileDialog dialog(QApplication::activeWindow() ? QApplication::activeWindow() : Window());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({QStringLiteral("NVR firmware files (*.img)"), QStringLiteral("All Files (*.*)")});
    // The window is tested again, as it may have closed while the file dialog was open.
    if (platform::Prompt().RunModal(dialog) != platform::IDOK || !ui_)
        return;
    const QStringList files = dialog.selectedFiles();
    if (!files.isEmpty())
        ui_->path->setText(files.first());
}

void CSystemSetup::OnFirmwareUpgrade()
{
    using systemrules::FirmwareCheck;
    if (busy_ || !ui_ || !setupRights_)
        return;
    ShowUpgradeStatus(-1);
    Lock(false);
    ResetBars();
    const QString path = ui_->path->text();
    systemrules::FirmwareImage image;
    // The count from the last version reply the page took over.
    const int channels = channelCount_->load();
    const FirmwareCheck check = systemrules::PrepareFirmware(path, channels, &image);
    if (check != FirmwareCheck::Ready) {
        switch (check) {
        case FirmwareCheck::TooBig:
            ShowError(QStringLiteral("bigfserr"), QStringLiteral("File size is too big."));
            break;
        case FirmwareCheck::ChannelMismatch:
            platform::ShowMessage(
                Window(),
                SystemText(u"versionerr", "Version is not matched. you can only download %d channel firmware.")
                    .replace(QStringLiteral("%d"), QString::number(channels)),
                storagerules::MessageCaption(), platform::MB_OK | platform::MB_ICONERROR);
            break;
        case FirmwareCheck::TooShort:
            ShowError(QStringLiteral("shortferr"), QStringLiteral("The firmware file is too short."));
            break;
        default:
            ShowError(QStringLiteral("openferr"), QStringLiteral("Fail to open file."));
            break;
        }
        Unlock(false);
        return;
    }
    ShowUpgradeStatus(0);
    ui_->upgrade->setEnabled(false);
    // Tagged and plain images step the bar at different speeds. The timer belongs to the GUI
    // thread, so it runs on while the worker sends.
    ui_->firmwareTimer->start(
        static_cast<int>((image.tagged ? timings_.taggedProgressTick : timings_.plainProgressTick).count()));
    // Noted now, on the GUI thread, to decide at the end whether the synchronise button may come
    // back.
    const bool syncBox = ui_->ntpSync->isChecked() || ui_->pcSync->isChecked();
    CNetworkMngr* manager = manager_;
    const SystemPageTimings t = timings_;
    // Moved out of the image and shared, so the copies of the job do not each copy the whole file.
    auto payload = std::make_shared<QByteArray>(std::move(image.payload));
    const UpgradeObserver observer = upgradeObserver_;
    Start([this, manager, t, payload, syncBox, observer](Worker& worker) {
        // The observer is called on the worker's thread, not on the GUI thread.
        auto stage = [&observer](const char* name) {
            if (observer)
                observer(name);
        };
        QString reply;
        // 1. A recorder that answers.
        for (int i = 0; i < t.answerTries; ++i) {
            // If none of the tries gets an answer, the upload is still attempted, and the steps
            // after it decide. There is no pause after the last try: three tries have two pauses.
            if (manager && manager->GetData(kelm::kCmdGetRecorderInfo, &reply, t.readTimeoutS) == S_OK)
                break;
            if (i + 1 < t.answerTries && !worker.Sleep(t.answerRetry))
                return;
        }
        worker.Post([this] {
            ShowUpgradeStatus(1);
            if (ui_)
                ui_->upgrade->setEnabled(false);
        });
        // 2. The image, in one raw command on the second session; the
        // operator does not leave it half sent.
        bool sent = false;
        // The step works on this frame's variables by reference, which holds because Hold() runs
        // it before it returns. If the operator left before, it is not run and nothing is sent.
        if (!worker.Hold([&] {
                sent = manager && manager->SendRaw(kelm::kCmdUploadFirmware, payload->constData(),
                                                   static_cast<std::uint32_t>(payload->size()), t.uploadTimeoutS) == S_OK;
            }))
            return;
        // Frees the image before the long waits; no later step needs it.
        payload->clear();
        payload->squeeze();
        stage(sent ? "sent" : "not-sent");
        auto fail = [this, &worker, syncBox](QString key, QString english) {
            worker.Post([this, syncBox, key, english] {
                ShowError(key, english);
                // Tested after the message, since the window may have closed while it was open.
                if (ui_) {
                    EnableForRights(ui_->upgrade, true, setupRights_);
                    ui_->firmwareTimer->stop();
                    ui_->firmwareBar->setValue(ui_->firmwareBar->maximum());
                }
                ShowUpgradeStatus(3);
                Unlock(syncBox);
                Finish();
            });
        };
        // 3. The recorder restarts: its link drops.
        if (!sent) {
            int polls = 0;
            // A failed send is not final: the recorder may have taken the image without its answer
            // getting through. If the link drops in time, the upgrade goes on as if it had been
            // sent.
            while (::LinkUp(manager)) {
                // With a limit of 3, the link is looked at four times with three pauses between;
                // it fails at the fourth look if the link is still up.
                if (polls++ == t.dropPollsAfterFailedSend) {
                    fail(QStringLiteral("setfwerr1"), QStringLiteral("Fail to send the firmware."));
                    return;
                }
                if (!worker.Sleep(t.dropPoll))
                    return;
            }
        } else {
            // Goes on when the polls run out, even with the link still up; the checks of step 4
            // then report the failure.
            for (int i = 0; i < t.dropPollsAfterSend && ::LinkUp(manager); ++i)
                if (!worker.Sleep(t.dropPoll))
                    return;
        }
        worker.Post([this] { ShowUpgradeStatus(2); });
        stage("restarting");
        // 4. It stays away a while (one reachable at once has not restarted) ...
        for (int i = 0; i < t.restartChecks; ++i) {
            // The link has to be down at each check. With 10 checks 2 s apart, the recorder must
            // stay away for about 20 s before it counts as restarting.
            if (::LinkUp(manager)) {
                fail(QStringLiteral("setfwerr2"), QStringLiteral("Fail to upgrade the firmware."));
                return;
            }
            if (!worker.Sleep(t.restartCheck))
                return;
        }
        // ... and comes back.
        stage("returning");
        // A recorder that has not come back within the bound is not reported here; the version
        // reads of step 5 then fail and do so.
        for (int i = 0; i < t.comeBackPolls && !::LinkUp(manager); ++i)
            if (!worker.Sleep(t.comeBackPoll))
                return;
        // busy_ stays set, so although the buttons look usable again, their handlers return at
        // once until the version read has ended.
        worker.Post([this, syncBox] {
            if (ui_) {
                ui_->firmwareTimer->stop();
                ui_->firmwareBar->setValue(ui_->firmwareBar->maximum());
                EnableForRights(ui_->upgrade, true, setupRights_);
            }
            Unlock(syncBox);
        });
        if (!worker.Sleep(t.settle))
            return;
        // 5. Its new version.
        stage("verifying");
        for (int i = 0; i < t.versionTries; ++i) {
            // Any answer with S_OK counts as success; the new version is not compared with the old
            // one.
            if (manager && manager->GetData(kelm::kCmdGetRecorderInfo, &reply, t.readTimeoutS) == S_OK) {
                worker.Post([this, reply] {
                    ShowUpgradeStatus(4);
                    ShowVersionReply(reply);
                    // The last call of the job's last post on this path; a post after it would be
                    // dropped.
                    Finish();
                });
                return;
            }
            if (i + 1 < t.versionTries && !worker.Sleep(t.versionRetry))
                return;
        }
        worker.Post([this] {
            // The test for a finished operation comes before the closure starts, so the rest of it
            // still runs after this call.
            Finish();
            if (ui_) {
                ui_->version->hide();
                ui_->browse->setEnabled(false);
                ui_->upgrade->setEnabled(false);
                ui_->syncNow->setEnabled(false);
                ui_->reboot->setEnabled(false);
                ui_->noVersion->show();
            }
            ShowUpgradeStatus(3);
            // Nothing can be applied until a refresh has read the recorder again.
            versionKnown_ = 0;
            ShowError(QStringLiteral("getvererr"), QStringLiteral("Failed to get FW version from nvrs. System busy!!\n"
                                                                  "Please try to click system tab again a little "
                                                                  "rater."));
        });
    }, [this, syncBox] {
        // Left where it waited: the page no longer follows the upload.
        if (ui_) {
            // Reached only outside the upload, which cannot be left, so the image was either not
            // sent at all or its sending had ended. CancelWait() calls Finish() afterwards.
            ui_->firmwareTimer->stop();
            ui_->firmwareBar->setValue(0);
            EnableForRights(ui_->upgrade, true, setupRights_);
        }
        ShowUpgradeStatus(-1);
        Unlock(syncBox);
    });
}
