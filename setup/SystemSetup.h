#pragma once
// CSystemSetup: the "System" page of the remote setup dialog. It shows the
// recorder's version text, start time and running clock, its time zone,
// daylight-saving state and NTP settings; it applies the time settings,
// synchronises the recorder's clock now (from NTP or from the PC), reboots
// or factory-initialises the recorder and uploads a firmware image.
// Until a refresh has read the version and the time information, and after
// one that failed, nothing shows as the recorder's: no version text, no
// start or current time (the pickers are blank), no time zone.
//
// Everything that talks to the recorder runs on a worker thread, one
// operation at a time; the worker never touches a widget: it hands its
// results to the GUI thread, which updates the controls. The threads are the
// view's (the page's own without a view), so that the view stops and joins
// them before its network manager goes. While an operation runs the page is
// busy: its starters do nothing and the dialog is locked, but for its
// Cancel, Escape and close box, which leave the operation where it waits
// (not while a firmware image is on its way): the page goes idle with what
// was not applied still marked, and the dialog stays open. An operation left
// so, or in flight when the page's window goes, is let go: its waits end at
// once, a network call in progress with its time-out (or the manager's
// stop), and nothing of it reaches the page any more.
// The refresh only reads: with a view it runs on a view thread and leaves the
// dialog free, so the operator may cancel it; the read is let go with the
// window, and the view joins it before its network manager goes. While it
// reads, the page's starters and time settings are greyed and no failure
// shows; the time-zone list is empty until the reply came.
//
// An apply that cannot start (the page busy, or holding no values of the
// recorder because its last read failed) is refused before anything is
// stored or locked, and the operator is told why: the dialog keeps the page
// marked and stays open. So is one while the link is down because a network
// change dropped it (in the same OK, say): the operator is told at once that
// the time settings go once the program is connected again, and until then
// the page keeps what it read rather than reading anew. Otherwise the
// apply sends the time settings once the link is up (the wait is bounded),
// built then (view/writes/TimeSettings.h): what the operator changed since the
// page's last read, onto the recorder's time information read at the send;
// while it waits, the view names them should the program stop. A refused or
// unsent command shows "Failed settings." (with why when the read failed),
// and the page stays marked with its changes for the next apply (the dialog
// stays open). What the
// operator changed and has not applied stays over a refresh (the chosen
// zone with its summer time, the two synchronisation boxes, the NTP server,
// a current time set by hand), also a change made after a read that failed;
// the refresh reads the rest anew.
//
// GUI thread only, apart from the worker.

#include <QDateTime>
#include <QPointer>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "common/EditMerge.h"
#include "setup/SystemRules.h"
#include "view/ClientSettings.h"
#include "view/SetupPages.h"
#include "widgets/PropertyPage.h"

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class CNvrAppView;
class QTimer;
class ViewThreads;

// The waits and time-outs of the page's operations (tests shorten them).
struct SystemPageTimings {
    using ms = std::chrono::milliseconds;
    int readTimeoutS = 5;        // 2672, 2631
    int setTimeTimeoutS = 60;    // 2632, 2692
    int rebootTimeoutS = 30;     // 2678, 2694
    int uploadTimeoutS = 120;    // 2673
    ms linkPoll{3000};           // after a time command: the link looked at this often,
    int linkPolls = 30;          // at most this many times
    ms sendWaitPoll{250};        // before the time settings go: the link awaited (a network
    int sendWaitPolls = 360;     // change applied with them drops it), at most 90 s
    ms refreshDelay{3000};       // after an apply, before the page reads the recorder again
    ms clockTick{500};
    ms progressTick{500};
    // The firmware upload.
    int answerTries = 20;        // before the upload: version requests until one answers
    ms answerRetry{5000};
    ms dropPoll{1000};           // the wait for the link to drop
    int dropPollsAfterFailedSend = 60;
    int dropPollsAfterSend = 100;
    int restartChecks = 20;      // the link must stay down this many checks
    ms restartCheck{1000};
    ms comeBackPoll{30};         // the wait for the link to come back
    int comeBackPolls = 10000;
    ms settle{100};
    int versionTries = 20;       // after the restart
    ms versionRetry{5000};
    ms taggedProgressTick{500};
    ms plainProgressTick{250};
};

class CSystemSetup : public PropertyPage, public ISystemSetup {
public:
    static constexpr int IDD = 250;
    static constexpr UINT kApplyCommand = 32964;
    enum Id {
        kVersion = 1864,
        kFirmwarePath = 1726,
        kBrowse = 1732,
        kUpgrade = 1733,
        kFirmwareProgress = 1755,
        kStatusPrepare = 1754,
        kStatusDownloading = 1771,
        kStatusRestarting = 1772,
        kStatusFailed = 1773,
        kStatusSucceeded = 1774,
        kTimeZone = 1863,
        kDaylight = 1715,
        kPcSync = 1779,
        kNtpSync = 1731,
        kNtpServer = 1526,
        kSyncNow = 1716,
        kStartDate = 1717,
        kStartTime = 1718,
        kCurrentDate = 1729,
        kCurrentTime = 1730,
        kTimeProgress = 1770,
        kReboot = 1865,
        kFactoryInit = 1866,
    };
    static constexpr int kFirmwareRange = 900;
    static constexpr int kTimeRange = 500;
    static constexpr const char* kNoVersionName = "noVersion";

    CSystemSetup();
    ~CSystemSetup() override;

    // ISetupPage / ISystemSetup
    PropertyPage& Page() override { return *this; }
    void SetContext(QWidget* viewWindow, CNetworkMngr* manager, int setupRights) override;
    void SetSystemContext(const QDateTime& recorderStart, const CClientSettings& settings) override;
    void SetChannelCount(std::atomic<int>* count) override { channelCount_ = count ? count : &ownChannelCount_; }
    void Refresh() override;
    void ResetStatus() override;
    bool IsBusy() const override { return busy_; }
    const CClientSettings& GetSettings() const override { return settings_; }
    bool CanCancelWait() const override;
    void CancelWait() override;

    // How the apply command reaches the view (default: the view window's
    // message window); the view's answer, none when it could not be asked.
    using CommandRoute = std::function<std::optional<LRESULT>(UINT command)>;
    void SetCommandRoute(CommandRoute route) { route_ = std::move(route); }
    void SetTimings(const SystemPageTimings& timings) { timings_ = timings; }
    // Told on the worker thread where an upload is: "sent" or "not-sent"
    // after the image, "restarting" once the link dropped, "returning" when
    // the link stayed down long enough, "verifying" before the version read.
    using UpgradeObserver = std::function<void(const char* stage)>;
    void SetUpgradeObserver(UpgradeObserver observer) { upgradeObserver_ = std::move(observer); }

    bool IsVersionKnown() const { return versionKnown_; }
    bool IsZoneChanged() const { return zoneChanged_; }
    const std::vector<systemrules::TimeZoneEntry>& Zones() const { return zones_; }
    // The status shown (-1: none).
    int UpgradeStatus() const { return status_; }
    // The time settings of the controls.
    systemrules::TimeSettings TimeSettingsOfControls() const;

    // The handlers.
    void OnNtpSyncClicked();
    void OnPcSyncClicked();
    void OnTimeZoneChanged(int index);
    void OnDateTimeChange();
    void OnSyncNow();
    void OnReboot();
    void OnFactoryInit();
    void SendAfterConfirm(int code, const QString& question, std::function<void(HRESULT)> done);
    void OnBrowseFirmware();
    void OnFirmwareUpgrade();
    void ShowUpgradeStatus(int status);

protected:
    void OnInitDialog(QWidget& window) override;
    void OnDestroyWindow() override;
    bool OnApply() override;

private:
    struct Operation;
    class Worker;
    struct Controls;
    struct ReadResult;
    struct HeldEdits;
    // Which of the operator's changes an apply took.
    struct EditFlags {
        bool sync = false;
        bool server = false;
        bool time = false;
    };

    void MarkModified();
    // The apply did not reach the recorder: its changes stay, the page
    // marked; told unless the operator left it.
    void ApplyFailed(const EditFlags& edits, bool tell = true, const QString& text = {});
    // The apply's end once the recorder took the settings.
    void EndApply();
    // An apply the page refuses: the operator is told why.
    void TellApplyRefused();
    void ResetBars();
    // Runs `job` on a worker; false when one runs already. `cancelled` ends
    // the operation on the GUI thread when the operator leaves it.
    bool Start(std::function<void(Worker&)> job, std::function<void()> cancelled = {});
    // The end of an operation, on the GUI thread.
    void Finish();
    // The operation in flight is let go (nothing of it reaches the page).
    void LetWorkerGo();
    // The view's threads, or the page's own without a view.
    ViewThreads& Threads();
    void Lock(bool upgrade);
    void Unlock(bool syncNowToo);
    void EnableActions(bool on);
    void ShowError(const QString& key, const QString& english);

    // The link is down because a network change dropped it on purpose.
    bool LinkDroppedForNetworkChange() const;
    // The refresh: the reads on the worker, their result shown here.
    static ReadResult ReadRecorder(CNetworkMngr* manager, const SystemPageTimings& timings);
    void ShowReadResult(const ReadResult& result, bool showErrors);
    // A read starts: the starters and the time settings greyed, no failure shown.
    void ShowReading();
    // After a read, whatever its outcome: the controls the read greyed that
    // do not wait for the recorder.
    void EndReading();
    // The operator's changes that a read must not replace: kept as it
    // starts, put back once it filled the page.
    void HoldEdits();
    void PutBackEdits();
    // A change made while the page holds changes but no values of the
    // recorder (its read failed): held as the latest (the two boxes, or the
    // NTP server).
    void HoldLatestEdit(bool sync);
    void ForgetEdits();
    void ShowVersionReply(const QString& reply);
    void ReadFailed(bool showErrors, bool timeRead);
    // No time of the recorder is known: the pickers show nothing.
    void ShowNoTimes();
    void StartClock();
    void StopClock();
    void OnClockTick();
    void SetCurrentPickers(const QDateTime& time);
    void SetChannelCountFrom(const QString& version);
    std::optional<LRESULT> SendToView(UINT command);

    CClientSettings settings_;
    int versionKnown_ = 0;
    int zoneChanged_ = 0;
    // What the operator changed since the last apply (besides zoneChanged_).
    bool syncEdited_ = false;
    bool serverEdited_ = false;
    bool timeEdited_ = false;
    std::unique_ptr<HeldEdits> held_;
    // The recorder's time settings as the last read gave them, and the
    // controls as that read filled them: an apply sends what the operator
    // changed since, onto the recorder's settings as they are then.
    editmerge::Fields shownRead_;
    editmerge::Fields shownControls_;
    int syncFromPcBefore_ = 0;  // the setting an apply in flight replaced
    bool busy_ = false;
    int status_ = -1;
    int setupRights_ = 1;
    QPointer<QWidget> viewWindow_;
    CNvrAppView* view_ = nullptr;
    CNetworkMngr* manager_ = nullptr;
    QDateTime recorderStart_;
    QDateTime recorderTime_;
    QDateTime clockBase_;
    std::vector<systemrules::TimeZoneEntry> zones_;
    std::atomic<int> ownChannelCount_{9};
    std::atomic<int>* channelCount_ = &ownChannelCount_;
    SystemPageTimings timings_;
    CommandRoute route_;
    UpgradeObserver upgradeObserver_;

    // The refresh's reads run on the view's threads when the page has a view
    // (they may be let go); else on the page's worker.
    ViewThreads* readThreads_ = nullptr;
    unsigned readRun_ = 0;  // GUI: a read's result counts only for its own run
    bool reading_ = false;  // GUI: a read runs on the view's threads

    std::unique_ptr<Controls> ui_;
    std::unique_ptr<QObject> gui_;  // the GUI thread's end of the worker's results
    // Without a view; gone (its threads joined) before gui_.
    std::unique_ptr<ViewThreads> ownThreads_;
    std::shared_ptr<Operation> operation_;  // the one the page waits for
    std::function<void()> cancelled_;
};
