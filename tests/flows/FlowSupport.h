#pragma once
// What the flows share: the recorder simulator in its own process, answering
// from the shipped reply folder (tools/replies/recorder) and logging every
// command; the operator who answers the program's dialogs and message boxes;
// and the program itself, run as `main` runs it (the real Run with the frame,
// the view, the pages and the controls of the program folder) while a script
// drives its widgets, or as the built program in a process of its own.
//
// Every wait is bounded; a flow that overruns closes the program and fails.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDate>
#include <QDialog>
#include <QElapsedTimer>
#include <QAbstractButton>
#include <QKeySequence>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "AppTestSupport.h"
#include "platform/Com.h"
#include "platform/Prompt.h"
#include "siblings/controls/StandIn.h"
#include "support/ProgramProcesses.h"
#include "support/LogCapture.h"

class CEventsDlg;
class CMainFrame;
class CNvrAppView;
class CSetupDlg;
class PropertySheet;
class QAbstractButton;
class QLineEdit;
class QTableView;
class QTreeWidget;
class QWidget;
namespace testsupport {
class OtherClient;
}

// Texts in failure messages as texts.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList& texts, std::ostream* out)
{
    *out << '{';
    for (qsizetype i = 0; i < texts.size(); ++i)
        *out << (i ? ", \"" : "\"") << texts[i].toStdString() << '"';
    *out << '}';
}

namespace flows {

using namespace std::chrono_literals;

// Generous: the program, the simulator and the monitor control's own
// connections share a loaded machine.
inline constexpr auto kStartWait = 60s;
inline constexpr auto kStateWait = 45s;
inline constexpr auto kQuickWait = 15s;
// The longest a whole run of the program may take before it is closed.
inline constexpr auto kRunLimit = 180s;

// The status bar's connection texts: "Clients: 0" as the program connects,
// then the relay clients the 20-second poll counts ("Clients: 2" with the
// reply folder's relays).
inline const QString kClientsUp = QStringLiteral("Clients: 0");
inline const QString kClientsPrefix = QStringLiteral("Clients: ");
inline const QString kUnreachable = QStringLiteral("Trying connection : NVR unreachable");
inline const QString kPasswordRefused = QStringLiteral("Trying connection :ID/PW mismatch");
// The view's line once a recorder is connected and configured.
inline const QString kConfigured = QStringLiteral("The recorder is connected and configured");

// The four cameras of the reply folder's servers configuration, in order.
inline const QStringList kCameraNames{QStringLiteral("Front door"), QStringLiteral("Lobby"), QStringLiteral("Yard"),
                                      QStringLiteral("Loading bay")};
// How the recorder names the first camera in its events, and its camera key
// (of 192.168.10.21:2220 channel 1).
inline const QString kFrontDoorEventAddress = QStringLiteral("192.168.10.21:2220:1");
inline constexpr LONG kFrontDoorKey = 2052140886;
// The name the flows give a handler of the Front door's motion.
inline const QString kDoorMotionHandler = QStringLiteral("Door motion");
// The remote setup's buttons of the record and network page groups.
inline constexpr int kCamerasGroupButton = 1648;
inline constexpr int kRecordGroupButton = 1649;
inline constexpr int kNetworkGroupButton = 1652;
inline constexpr int kSystemGroupButton = 1866;
// The rows of the setup pages' camera grids: the recorder's cameras in order.
inline constexpr int kFrontDoorRow = 0;
inline constexpr int kYardRow = 2;

// The `server` element of the camera of that name in a servers configuration
// (the text from its start tag to its end tag; empty when none).
QString ConfiguredCamera(const QString& payload, const QString& name);

// One command the simulator logged.
struct LoggedCommand {
    int peer = 0;
    int code = 0;
    QString text;  // the payload as the log shows it (control bytes escaped); empty for none
};

// The document in a form two documents compare by (no declaration, comments
// or blank text; attributes by name; one line), with the nodes the XPaths
// select (elements or attributes) left out, starting at the node `from`
// selects ("/": the whole document).
std::string CanonicalDocument(const QString& text, const QStringList& without = {}, const char* from = "/");

// A payload as the simulator's log shows it (LoggedCommand::text), with its
// escapes undone and without the log's " (not answered)" mark: the document
// as the program sent it.
QString UnescapedPayload(const QString& logged);

// The simulator, started from the built kelm-recorder with the shipped reply
// folder, logging to a file of the flow's folder.
class RecorderProcess : public testsupport::RecorderProcess {
public:
    // false with the reason in *why. `replies`: the reply folder (the
    // shipped one when empty).
    bool Start(const QString& folder, std::string* why, const std::vector<std::string>& options = {},
               const QString& replies = {});
    // The commands of that code (every peer), oldest first.
    std::vector<LoggedCommand> Commands(int code) const;
    // The payload of the last command of that code (empty when none came).
    QString LastPayload(int code) const;
    // Waits until at least `count` commands of the code were logged.
    bool WaitForCommands(int code, qsizetype count, std::chrono::milliseconds timeout = kStateWait) const;
    // The sessions that logged in (or tried to) with that login ID.
    std::set<int> PeersLoggedInAs(const QString& login) const;
    // From now on the recorder refuses every login, and it drops every
    // session but those of `keep` (another client that stays connected).
    bool RefuseAllBut(const std::set<int>& keep);
};

// The operator at the program's modal dialogs and message boxes. Each dialog
// goes to the first waiting answer that takes dialogs of its kind, and that
// answer is used up; a dialog nobody expected is cancelled and noted. A
// message box gets the first waiting answer whose text it contains, else its
// first button.
class OperatorPrompts : public platform::PromptService {
public:
    using Handler = std::function<int(QDialog&)>;
    using Match = std::function<bool(QDialog&)>;

    void Expect(QString what, Match match, Handler handler);
    template <class D>
    void Expect(QString what, std::function<int(D&)> handler)
    {
        Expect(std::move(what), [](QDialog& d) { return dynamic_cast<D*>(&d) != nullptr; },
               [handler](QDialog& d) { return handler(dynamic_cast<D&>(d)); });
    }
    // Takes back the answers still waiting for dialogs expected as `what`
    // (their handlers may refer to a step that is over).
    void Withdraw(const QString& what);
    // The answer to a message box whose text contains `part`.
    void AnswerMessage(QString part, int answer);
    // The same, with what the operator does before answering.
    void AnswerMessage(QString part, std::function<int()> answer);

    int MessageBox(QWidget* parent, const QString& text, const QString& caption, UINT type) override;
    int RunModal(QDialog& dialog) override;

    struct Message {
        QString text;
        QString caption;
        int answer = 0;
    };
    const std::vector<Message>& Messages() const { return messages_; }
    // The first message from the `from`-th on whose text holds `part`.
    std::optional<QString> ToldSince(std::size_t from, const QString& part) const;
    // The dialogs that ran, by what they were expected as ("?<class>" when nobody expected them).
    const QStringList& DialogsRun() const { return dialogsRun_; }
    // The answers still waiting.
    QStringList Waiting() const;

private:
    struct Expected {
        QString what;
        Match match;
        Handler handler;
    };
    std::deque<Expected> expected_;
    std::vector<std::pair<QString, std::function<int()>>> answers_;
    std::vector<Message> messages_;
    QStringList dialogsRun_;
};

// The program of one run, as the script that drives it sees it.
class Program {
public:
    explicit Program(CMainFrame& frame) : frame_(frame) {}

    CMainFrame& Frame() const { return frame_; }
    CNvrAppView& View() const;
    // The names of the cameras the view holds, in order.
    QStringList CameraNames() const;
    // A part of the status bar (1: the connection).
    QString Status(int part = 1) const;
    bool WaitForStatus(const QString& text, std::chrono::milliseconds timeout = kStateWait) const;
    // The status bar shows the recorder connected ("Clients: <n>").
    bool ShowsConnected() const { return Status(1).startsWith(kClientsPrefix); }
    bool WaitForConnectedStatus(std::chrono::milliseconds timeout = kStateWait) const;

    // The test interfaces of the controls the program loaded.
    platform::ComPtr<IStandInControl> Live() const;
    platform::ComPtr<IStandInControl> Record() const;
    platform::ComPtr<IStandInControl> Search() const;
    // The monitor control's recorder grid.
    QTableView* MonitorGrid() const;

    // A key pressed in the main window (its accelerators answer).
    void Press(const QKeySequence& keys) const;
    // The command of a menu item, as a click on it.
    void Choose(int commandId) const;

private:
    CMainFrame& frame_;
};

// Every flow: a data folder of its own, the simulator, the operator.
class FlowTest : public apptest::AppTest {
protected:
    void SetUp() override;
    void TearDown() override;

    OperatorPrompts& Operator() { return *operator_; }
    RecorderProcess& Recorder() { return recorder_; }
    // A flow whose recorder changes its answers between or during runs: the
    // simulator answers from a copy of the shipped replies in the flow's
    // folder (RepliesFolder), which the flow edits.
    virtual bool OwnReplies() const { return false; }
    QString RepliesFolder() const;
    // The recorder's servers configuration (2608), edited where the flow's
    // replies are.
    void EditCameras(const std::function<void(QString&)>& edit);
    // The recorder's reply of that code, edited where the flow's replies are;
    // the edit must change it.
    void EditReply(int code, const std::function<void(QString&)>& edit);
    // The recorder removes the Yard (192.168.10.22, channel 1) from its
    // configuration; later it puts a camera of that name at the Yard's address.
    void RemoveYard();
    void PutCameraAtTheYardsAddress(const QString& name);

    // The server file of a new installation: the simulator as the one
    // registered recorder, "admin" with the recorder password.
    void WriteServerFile();
    QString ServerFilePath() const { return DataFolder() + QStringLiteral("ravelmserver.ncf"); }
    QString PresetsPath() const { return DataFolder() + QStringLiteral("ravelmpreset.ncf"); }
    // Another recorder: a simulator of its own with the shipped replies,
    // logging below the flow's folder in `name`.
    ::testing::AssertionResult StartAnotherRecorder(RecorderProcess& recorder, const QString& name);
    // The simulator's recorder in the program's recorder list.
    std::uint64_t RecorderUid() const;
    // An installation that used the simulator last: the server file names it
    // with its id and the client settings its address, so the program
    // connects to it as it starts.
    void WriteConnectedInstallation();
    // Waits until the program is connected and the recorder configured (the
    // status bar's text and the view's line), counting from `configuredBefore`
    // lines of that kind; by default from those logged before this run of the
    // program started (an earlier run's configuration is not this one's).
    static constexpr qsizetype kSinceThisRun = -1;
    ::testing::AssertionResult WaitConnected(const Program& program, qsizetype configuredBefore = kSinceThisRun,
                                             std::chrono::milliseconds timeout = kStartWait);
    qsizetype ConfiguredCount() const;
    // The connection statuses the program has shown so far, oldest first, as
    // its log tells them: one the next replaced before the test looked at the
    // bar is there too.
    QStringList StatusesShown() const;
    // In NVR registration the operator moves the one registered recorder to
    // `port`: with Modify, or by deleting it and adding it anew there; then OK.
    enum class RegistrationChange { Modify, RegisterAgain };
    void MoveInRegistration(const Program& program, int port, RegistrationChange change);
    // In NVR registration, which lists `recorders` recorders, the operator
    // works (`work`), then OK.
    void InRegistration(const Program& program, int recorders,
                        const std::function<void(PropertySheet&, QTreeWidget*)>& work);
    // The simulator pushes a camera event of the Front door camera (2832).
    ::testing::AssertionResult PushFrontDoorEvent(const QString& eventId, int state);

    // Runs the program in this process as main runs it: the operator logs in
    // as "admin"; `script` drives the main window once it is made; then the
    // operator closes it and confirms with the password. Run's exit code.
    int RunProgram(const std::function<void(Program&)>& script);
    // The operator opens a modal dialog of kind D with `open`, works in it
    // with `operate` and leaves it with the button; false when it never opened.
    template <class D>
    bool OperateDialog(const QString& what, const std::function<void()>& open, const std::function<void(D&)>& operate,
                       int button);

    // The first message told since the `from`-th that holds the text.
    std::optional<QString> ToldSince(std::size_t from, const QString& text);

    // How long the last run took from the close to the end of the program.
    qint64 LastCloseMs() const { return lastCloseMs_; }

    // The environment of the built program in its own process: everything
    // it keeps or reads below this flow's folder.
    QProcessEnvironment ProgramEnvironment() const;

    testsupport::LogCapture* Log() { return log_.get(); }
    // The program's log lines that contain the text (for failure messages).
    std::string LogLinesWith(const QString& text) const;

private:
    OperatorPrompts* operator_ = nullptr;
    std::unique_ptr<platform::PromptService> appPrompts_;
    RecorderProcess recorder_;
    std::unique_ptr<testsupport::LogCapture> log_;
    qint64 lastCloseMs_ = -1;
    qsizetype configuredAtRunStart_ = 0;  // the configured lines logged before the current run
    QString yard_;  // the Yard's element of the configuration, once removed
};

// Waits until the frame's worker has read the recorder's storage status
// after the connection (the storage page shows it).
::testing::AssertionResult WaitForStorageStatus(const Program& program);

// ---- Mail ------------------------------------------------------------------------------

// A mail server on 127.0.0.1 that takes every mail it is sent (the event
// mails of the handlers): it answers the SMTP dialogue without TLS or
// authentication and keeps each mail's data, one connection at a time.
class MailSink {
public:
    MailSink();
    ~MailSink();
    MailSink(const MailSink&) = delete;
    MailSink& operator=(const MailSink&) = delete;

    // The port it listens on (0 when it could not listen).
    int Port() const { return port_; }
    // The data of the mails taken so far, oldest first.
    QStringList Mails() const;
    // Waits until at least `count` mails were taken.
    bool WaitForMails(qsizetype count, std::chrono::milliseconds timeout = kStateWait) const;
    // The client settings that send the event mails here (children of `settings`).
    QString SettingsElements() const;

private:
    void Serve();
    void Converse(int connection);

    int listen_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex lock_;
    QStringList mails_;
    std::thread thread_;
};

// ---- Widgets ------------------------------------------------------------------------

// The child of that control id (its object name), or null.
template <class W = QWidget>
W* Child(QWidget* parent, int id)
{
    return parent ? parent->findChild<W*>(QString::number(id)) : nullptr;
}
// Shows the dialog (a modal run gives it to the operator before it is shown).
void Show(QWidget* dialog);
// The operator types the text into the field (replacing what it held).
void Type(QLineEdit* field, const QString& text);
// The operator clicks the button.
void Click(QAbstractButton* button);
// The operator logs in at a login dialog; its result.
int LogIn(QDialog& dialog, const QString& user, const QString& password);
// In the setup dialog the operator clicks the tab of that index, or Apply.
void ShowTab(CSetupDlg& setup, int index);
void Apply(CSetupDlg& setup);
// In NVR remote setup the operator shows the record page group and clicks
// "send only modified" there (the page is changed).
void ClickSendModifiedOnly(CSetupDlg& setup);
// The operator opens the events window (Ctrl+E) once the program has read
// the recorder's log filter; null when it did not show.
CEventsDlg* OpenEventLog(const Program& program);
// In Manager setup the operator shows the general page and adds the date
// from its calendar to the holidays.
void AddHolidayOnTheGeneralPage(CSetupDlg& setup, const QDate& date);

template <class D>
bool FlowTest::OperateDialog(const QString& what, const std::function<void()>& open,
                             const std::function<void(D&)>& operate, int button)
{
    bool ran = false;
    Operator().Expect<D>(what, [&](D& dialog) {
        ran = true;
        Show(&dialog);
        operate(dialog);
        Click(Child<QAbstractButton>(&dialog, button));
        return dialog.result();
    });
    open();
    if (!ran)
        Operator().Withdraw(what);
    return ran;
}

// NVR remote setup's network page shown: its button that opens the streaming
// dialog, once the recorder's destinations were read (none, with a failure,
// when the page or the button is missing or it never comes on).
QAbstractButton* ShowStreaming(CSetupDlg& setup);
// In the network page's streaming dialog, opened with `configure`, the
// operator renames the first of the recorder's two MPEG-TS destinations, then OK.
void RenameFirstDestination(OperatorPrompts& prompts, QAbstractButton* configure, const QString& name);
// The same with the destination named `from`.
void RenameDestination(OperatorPrompts& prompts, QAbstractButton* configure, const QString& from, const QString& to);

// NVR remote setup's camera page shown: its list of cameras (none when the
// page is not there), and one of its buttons.
QTreeWidget* SetupCameraList(CSetupDlg& setup);
QAbstractButton* SetupCameraButton(CSetupDlg& setup, int id);

// ---- The other operator -------------------------------------------------------------------

// The days of a holidays document, each "<date> <description>".
QStringList HolidayDays(const QString& document);
// The other operator adds a holiday to the recorder's holidays as they are.
void OtherAddsHoliday(testsupport::OtherClient& other, const QString& date, const QString& description);
// The other operator deletes the schedule of that id from the recorder's schedules.
void OtherDeletesSchedule(testsupport::OtherClient& other, const QString& id);

// ---- Controls -------------------------------------------------------------------------

// The calls of a control whose operation has that name.
std::vector<StandInCall> CallsNamed(IStandInControl* control, const QString& operation);
// The live control was asked to pop up the Front door's video (a handler's action).
bool FrontDoorPoppedUp(IStandInControl* live);

// ---- Files ------------------------------------------------------------------------------

// The texts of the nodes an XPath selects in a file (empty when it does not load).
QStringList TextsInFile(const QString& path, const char16_t* xpath);
// True when the file loads as XML.
bool IsWholeXmlFile(const QString& path);
// The temporary copies of the client's writes left in a folder.
QStringList TemporaryCopies(const QString& folder);

}  // namespace flows
