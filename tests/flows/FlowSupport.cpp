#include "FlowSupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QRegularExpression>
#include <QTabBar>
#include <QTableView>
#include <QTreeWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <QDateTime>
#include <algorithm>
#include <pugixml.hpp>
#include <sstream>
#include <cctype>
#include <cstdio>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "app/FrameCommands.h"
#include "app/LoginDlg.h"
#include "app/MainFrame.h"
#include "app/NvrList.h"
#include "app/Run.h"
#include "common/AccountStore.h"
#include "common/EventTables.h"
#include "common/HolidayRows.h"
#include "common/Language.h"
#include "common/RecorderUid.h"
#include "common/XmlHelpers.h"
#include "events/EventsDlg.h"
#include "link/CommandCodes.h"
#include "registration/CameraRegistration.h"
#include "setup/ConfigMPEGTS.h"
#include "setup/GeneralSettingsDlg.h"
#include "setup/NetworkSetup.h"
#include "registration/NvrRecorderDialogs.h"
#include "registration/NvrRegistration.h"
#include "setup/RecorgSetup.h"
#include "setup/SetupDlg.h"
#include "siblings/controls/StandInHost.h"
#include "support/OtherClient.h"
#include "support/TestEnv.h"
#include "view/NvrAppView.h"
#include "view/SetupPageMask.h"
#include "view/StatusBar.h"
#include "widgets/PropertySheet.h"

namespace flows {

namespace {
// Bounds what TearDown prints after a failure, so a long run shows only its tail.
constexpr qsizetype kLogLinesOnFailure = 300;
}  // namespace

// ---- The simulator -------------------------------------------------------------------------

bool RecorderProcess::Start(const QString& folder, std::string* why, const std::vector<std::string>& options,
                           const QString& replies)
{
    // An empty `replies` selects the shipped replies. The command log goes into `folder`, so two
    // simulators need different folders to keep their logs apart.
    return testsupport::RecorderProcess::Start(KELM_RECORDER_PATH,
                                               replies.isEmpty() ? QStringLiteral(FLOWS_REPLIES_DIR) : replies,
                                               folder + QStringLiteral("/commands.log"), why, options,
                                               std::chrono::duration_cast<std::chrono::milliseconds>(kStartWait));
}

// Parses the log anew on each call and keeps the order in which the commands were logged, so
// back() is the latest one.
std::vector<LoggedCommand> RecorderProcess::Commands(int code) const
{
    // The groups are peer, code and an optional rest; the third number must be there but is not
    // captured. "command 4 2646 120 text=abc" gives peer 4, code 2646 and text "abc".
    static const QRegularExpression line(QStringLiteral("^command (\\d+) (\\d+) \\d+(?: (.*))?$"));
    std::vector<LoggedCommand> out;
    for (const QString& text : LogLines()) {
        const QRegularExpressionMatch m = line.match(text);
        if (!m.hasMatch() || m.captured(2).toInt() != code)
            continue;
        QString rest = m.captured(3);
        // The payload starts 5 characters on, after "text=". A command logged without it still
        // counts, with a null text.
        const qsizetype at = rest.indexOf(QStringLiteral("text="));
        out.push_back({m.captured(1).toInt(), code, at < 0 ? QString() : rest.mid(at + 5)});
    }
    return out;
}

namespace {

// Brings the attributes of a node and of the elements below it into name order, so two documents
// that differ only in attribute order print alike. The order of the elements is kept, since that
// may carry meaning.
void SortAttributesByName(pugi::xml_node node)
{
    // Names and values are copied into strings first, because the pointers pugixml hands out do
    // not outlive the attributes removed below.
    std::vector<std::pair<std::string, std::string>> attributes;
    for (pugi::xml_attribute a : node.attributes())
        attributes.emplace_back(a.name(), a.value());
    // Pairs sort by name and then by value, so even a repeated attribute name ends up in a fixed
    // order.
    std::sort(attributes.begin(), attributes.end());
    while (node.first_attribute())
        node.remove_attribute(node.first_attribute());
    for (const auto& [name, value] : attributes)
        node.append_attribute(name.c_str()).set_value(value.c_str());
    for (pugi::xml_node child : node.children())
        if (child.type() == pugi::node_element)
            SortAttributesByName(child);
}

}  // namespace

// Turns a document into text that can be compared with ==: first the `without` matches are
// removed, then attributes are sorted, then the node chosen by `from` is printed. A failure comes
// back as text in parentheses instead of an error, so a failed comparison shows the reason itself.
std::string CanonicalDocument(const QString& text, const QStringList& without, const char* from)
{
    pugi::xml_document document;
    const QByteArray utf8 = text.toUtf8();
    const pugi::xml_parse_result parsed = document.load_buffer(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    if (!parsed)
        return std::string("(does not parse: ") + parsed.description() + ") " + text.toStdString();
    // An XPath match is either an attribute or a node. For an attribute match, node() is empty and
    // parent() is the element that owns it, hence the two ways of removing.
    for (const QString& xpath : without) {
        const pugi::xpath_node_set nodes = document.select_nodes(xpath.toUtf8().constData());
        for (const pugi::xpath_node& n : nodes) {
            if (n.attribute())
                n.parent().remove_attribute(n.attribute());
            else if (n.node())
                n.node().parent().remove_child(n.node());
        }
    }
    SortAttributesByName(document.document_element());
    // Only a single match is printed, even when `from` fits several nodes.
    const pugi::xpath_node start = document.select_node(from);
    if (!start)
        return std::string("(no ") + from + ")";
    std::ostringstream out;
    // The default parse drops text made of whitespace only, and the raw format adds none, so
    // indentation in the input makes no difference to the result.
    start.node().print(out, "", pugi::format_raw | pugi::format_no_declaration);
    return out.str();
}

// Undoes the backslash escapes of a logged payload in one pass from left to right. Each escape is
// consumed whole, so two backslashes followed by n give one backslash and the letter n, not a line
// break.
QString UnescapedPayload(const QString& logged)
{
    QString out;
    out.reserve(logged.size());
    for (qsizetype i = 0; i < logged.size(); ++i) {
        const QChar c = logged[i];
        // A backslash that is the last character has nothing to escape and is copied as it stands.
        if (c != QLatin1Char('\\') || i + 1 >= logged.size()) {
            out += c;
            continue;
        }
        const QChar next = logged[++i];
        if (next == QLatin1Char('n'))
            out += QLatin1Char('\n');
        else if (next == QLatin1Char('r'))
            out += QLatin1Char('\r');
        else if (next == QLatin1Char('t'))
            out += QLatin1Char('\t');
        else if (next == QLatin1Char('x') && i + 2 < logged.size()) {
            // Here i stands on the x, and the condition above makes sure that two more characters
            // follow. The digits 41 give the letter A; with fewer than two characters left, the
            // last branch keeps the x as a plain letter.
            out += QChar(logged.mid(i + 1, 2).toInt(nullptr, 16));
            i += 2;
        } else
            out += next;
    }
    // The log's remark is cut only at the very end, so the same words inside a payload survive.
    const QString notAnswered = QStringLiteral(" (not answered)");
    if (out.endsWith(notAnswered))
        out.chop(notAnswered.size());
    return out;
}

// An empty result means either that no such command was logged or that the last one carried no
// text; Count tells the two apart.
QString RecorderProcess::LastPayload(int code) const
{
    const auto commands = Commands(code);
    return commands.empty() ? QString() : commands.back().text;
}

// Compares the total in the log, not what is new since the call. To wait for one more command,
// take the count before the action and pass that plus one.
bool RecorderProcess::WaitForCommands(int code, qsizetype count, std::chrono::milliseconds timeout) const
{
    return testsupport::WaitUntil([&] { return Count(code) >= count; }, timeout);
}

// Goes by the login commands alone, whatever answer followed them. A peer that logs in several
// times appears once.
std::set<int> RecorderProcess::PeersLoggedInAs(const QString& login) const
{
    static const QRegularExpression line(
        QStringLiteral("^command (\\d+) %1 \\d+ login=(\\S*)").arg(kelm::kCmdLogin));
    std::set<int> peers;
    for (const QString& text : LogLines()) {
        const QRegularExpressionMatch m = line.match(text);
        if (m.hasMatch() && m.captured(2) == login)
            peers.insert(m.captured(1).toInt());
    }
    return peers;
}

bool RecorderProcess::RefuseAllBut(const std::set<int>& keep)
{
    // The refusal comes first: a session that logs in meanwhile is refused,
    // one logged in before it is among the peers listed after it.
    if (!Control("login 12"))
        return false;
    // One failed drop makes the result false but does not end the loop. Control stands left of &&
    // so that it still runs after an earlier failure; with the operands swapped, the remaining
    // peers would stay connected.
    bool dropped = true;
    for (int peer : Peers())
        if (!keep.contains(peer))
            dropped = Control("drop " + std::to_string(peer)) && dropped;
    return dropped;
}

// ---- The operator ------------------------------------------------------------------------------

std::optional<QString> OperatorPrompts::ToldSince(std::size_t from, const QString& part) const
{
    // `from` is an index into the messages. A caller notes the number of messages before an action
    // and passes it here, so older messages with the same words do not match.
    for (std::size_t i = from; i < messages_.size(); ++i)
        if (messages_[i].text.contains(part))
            return messages_[i].text;
    return std::nullopt;
}

// Expectations are tried in the order they were added. The label `what` is used by Withdraw and
// also appears in the list of dialogs run, so it should tell one dialog from another.
void OperatorPrompts::Expect(QString what, Match match, Handler handler)
{
    expected_.push_back({std::move(what), std::move(match), std::move(handler)});
}

// Removes each expectation with this label and does nothing when it was already used, so callers
// can withdraw without checking first.
void OperatorPrompts::Withdraw(const QString& what)
{
    std::erase_if(expected_, [&](const Expected& e) { return e.what == what; });
}

void OperatorPrompts::AnswerMessage(QString part, int answer)
{
    AnswerMessage(std::move(part), [answer] { return answer; });
}

// The function is called at the moment the box appears, so it can look at the program's state or
// change something before answering. Each answer serves one box.
void OperatorPrompts::AnswerMessage(QString part, std::function<int()> answer)
{
    answers_.emplace_back(std::move(part), std::move(answer));
}

// Works out the default answer for the button set, lets the first prepared answer whose words
// occur in the text replace it, and records the box with the answer given. The caption is recorded
// but plays no part in the match.
int OperatorPrompts::MessageBox(QWidget*, const QString& text, const QString& caption, UINT type)
{
    int answer = 0;
    // The low four bits of the Windows message box flags name the button set; icon and default
    // button sit above them. A type of 0x24, a question icon with Yes and No, is therefore read as
    // 4.
    switch (type & 0xF) {
    case platform::MB_ABORTRETRYIGNORE: answer = platform::IDABORT; break;
    case platform::MB_YESNOCANCEL:
    case platform::MB_YESNO: answer = platform::IDYES; break;
    case platform::MB_RETRYCANCEL: answer = platform::IDRETRY; break;
    default: answer = platform::IDOK; break;
    }
    for (auto it = answers_.begin(); it != answers_.end(); ++it) {
        if (text.contains(it->first)) {
            // The answer is moved out and erased before it is called, because it may itself
            // prepare answers or raise another box, which would invalidate the iterator. The break
            // then leaves the loop without touching `it` again.
            const std::function<int()> given = std::move(it->second);
            answers_.erase(it);
            answer = given();
            break;
        }
    }
    // Recording comes after the answer, so a box raised from inside an answer function stands
    // before the outer one in the list.
    messages_.push_back({text, caption, answer});
    return answer;
}

// Takes the place of a dialog's modal loop: the matching handler works the dialog directly, and
// its return value becomes the dialog's result.
int OperatorPrompts::RunModal(QDialog& dialog)
{
    for (auto it = expected_.begin(); it != expected_.end(); ++it) {
        if (!it->match(dialog))
            continue;
        // The expectation leaves the list before its handler runs, since handlers add and withdraw
        // expectations themselves. MoveInRegistration does so while the registration sheet's
        // handler is still running.
        Expected expected = std::move(*it);
        expected_.erase(it);
        dialogsRun_ << expected.what;
        return expected.handler(dialog);
    }
    // A dialog nobody expected is turned down without being shown and noted with a leading
    // question mark, its class and its title, so a test that checks the list sees it.
    dialogsRun_ << QStringLiteral("?") + QString::fromLatin1(dialog.metaObject()->className()) + QLatin1Char(' ') +
                       dialog.windowTitle();
    return QDialog::Rejected;
}

// Returns a copy of the labels, which lets RunProgram withdraw them one by one while it walks the
// result.
QStringList OperatorPrompts::Waiting() const
{
    QStringList out;
    for (const Expected& e : expected_)
        out << e.what;
    return out;
}

// ---- The program ----------------------------------------------------------------------------------

CNvrAppView& Program::View() const { return *frame_.View(); }

// The names are copied while the camera lock is held, so the result stays valid when the list
// changes afterwards.
QStringList Program::CameraNames() const
{
    ViewState& state = View().State();
    std::lock_guard lock(state.cameraLock);
    QStringList names;
    for (const auto& camera : state.cameras)
        names << camera->GetName();
    return names;
}

// The bar is found by its numeric id, used as object name. A missing bar gives the same empty text
// as an empty part.
QString Program::Status(int part) const
{
    auto* bar = frame_.findChild<CViewStatusBar*>(QString::number(CViewStatusBar::kId));
    return bar ? bar->Text(part) : QString();
}

// The text must equal part 1 exactly; a status that merely contains it keeps the wait going.
bool Program::WaitForStatus(const QString& text, std::chrono::milliseconds timeout) const
{
    return testsupport::WaitUntil([&] { return Status(1) == text; }, timeout);
}

bool Program::WaitForConnectedStatus(std::chrono::milliseconds timeout) const
{
    return testsupport::WaitUntil([&] { return ShowsConnected(); }, timeout);
}

// Gives an empty pointer while the frame has no controls, as Record and Search do. CallsNamed
// accepts that and returns an empty list.
platform::ComPtr<IStandInControl> Program::Live() const
{
    return frame_.Controls() ? standin::Of(frame_.Controls()->Live()) : platform::ComPtr<IStandInControl>();
}

platform::ComPtr<IStandInControl> Program::Record() const
{
    return frame_.Controls() ? standin::Of(frame_.Controls()->Record()) : platform::ComPtr<IStandInControl>();
}

platform::ComPtr<IStandInControl> Program::Search() const
{
    return frame_.Controls() ? standin::Of(frame_.Controls()->Search()) : platform::ComPtr<IStandInControl>();
}

QTableView* Program::MonitorGrid() const
{
    // The monitor control's panel ("104") holds the recorder grid "202".
    for (QTableView* grid : frame_.findChildren<QTableView*>(QStringLiteral("202")))
        if (grid->parentWidget() && grid->parentWidget()->objectName() == QStringLiteral("104"))
            return grid;
    return nullptr;
}

void Program::Press(const QKeySequence& keys) const
{
    // A key of the frame's shortcuts reaches it only once it is the active
    // window again (after a dialog, a busy machine may take a while).
    frame_.activateWindow();
    const int waitMs = static_cast<int>(std::chrono::milliseconds(kQuickWait).count());
    // Without a native window there is nothing to wait for. A failed wait is recorded, and the key
    // is sent all the same.
    if (QWindow* window = frame_.windowHandle()) {
        EXPECT_TRUE(QTest::qWaitForWindowActive(window, waitMs)) << "the main window is not the active one";
    }
    // Only the first key combination is sent, so a sequence of several chords would not work here.
    const QKeyCombination key = keys[0];
    QTest::keyClick(&frame_, key.key(), key.keyboardModifiers());
}

// Triggers the command directly, without menu or shortcut. The checks end only this function, so a
// script that must not go on has to look for the failure itself.
void Program::Choose(int commandId) const
{
    QAction* action = frame_.Action(commandId);
    ASSERT_NE(action, nullptr) << commandId;
    // Triggering a disabled action has no effect in Qt, so without this check a test would fail
    // later and with a less clear reason.
    ASSERT_TRUE(action->isEnabled()) << "command " << commandId << " is disabled";
    action->trigger();
}

::testing::AssertionResult WaitForStorageStatus(const Program& program)
{
    if (testsupport::WaitUntil(
            [&] {
                // The lock is taken afresh for each look and released in between, so the code that
                // fills in the storage status can get at it.
                std::lock_guard lock(program.View().State().storageLock);
                return !program.View().State().storage.empty();
            },
            kStateWait))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the storage status was never read";
}

// ---- The fixture ------------------------------------------------------------------------------------

void FlowTest::SetUp()
{
    AppTest::SetUp();
    auto prompts = std::make_unique<OperatorPrompts>();
    // Ownership moves to the prompt service in the next line; this plain pointer is good only
    // while that service is installed.
    operator_ = prompts.get();
    // The program's own prompt service is kept here so that TearDown can put it back.
    appPrompts_ = platform::SetPromptService(std::move(prompts));
    // Skipping leaves SetUp early, but GoogleTest still calls TearDown, which therefore must cope
    // with a null log_.
    for (const char* program : {KELM_RECORDER_PATH}) {
        if (!QFileInfo(QString::fromLocal8Bit(program)).isExecutable())
            GTEST_SKIP() << program << " is not built";
    }
    std::string why;
    QString replies;
    // A test that edits replies works on a copy in its profile, which leaves the shipped files
    // unchanged for other tests. The copy is complete before the simulator starts with that
    // folder.
    if (OwnReplies()) {
        replies = RepliesFolder();
        ASSERT_TRUE(QDir().mkpath(replies));
        const QDir shipped(QStringLiteral(FLOWS_REPLIES_DIR));
        // QFile::copy does not overwrite, so the copy succeeds only into a folder without files of
        // these names.
        for (const QString& name : shipped.entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(shipped.filePath(name), replies + QChar('/') + name)) << name.toStdString();
    }
    ASSERT_TRUE(recorder_.Start(Profile(), &why, {}, replies)) << why;
    log_ = std::make_unique<testsupport::LogCapture>();
}

QString FlowTest::RepliesFolder() const { return Profile() + QStringLiteral("/replies"); }

// Works on the copied camera reply, so it needs a fixture whose OwnReplies is true. The edit may
// leave the text as it was; EditReply is the stricter variant.
void FlowTest::EditCameras(const std::function<void(QString&)>& edit)
{
    QFile file(RepliesFolder() + QStringLiteral("/2608.xml"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(file.readAll());
    file.close();
    edit(text);
    apptest::WriteBytes(file.fileName(), text.toUtf8());
}

// Rewrites one copied reply, named after its command code.
void FlowTest::EditReply(int code, const std::function<void(QString&)>& edit)
{
    QFile reply(RepliesFolder() + QStringLiteral("/%1.xml").arg(code));
    ASSERT_TRUE(reply.open(QIODevice::ReadOnly)) << code;
    QString text = QString::fromUtf8(reply.readAll());
    reply.close();
    const QString before = text;
    edit(text);
    // An edit that changes nothing counts as a failure. It usually means that the words to replace
    // are no longer in the shipped reply, and the test would go on with the wrong data.
    ASSERT_NE(text, before) << code;
    apptest::WriteBytes(reply.fileName(), text.toUtf8());
}

// Cuts the server element with id 3 out of the camera reply and keeps its text in yard_, from
// which PutCameraAtTheYardsAddress later builds a camera.
void FlowTest::RemoveYard()
{
    EditCameras([&](QString& text) {
        const qsizetype from = text.indexOf(QStringLiteral("<server id=\"3\""));
        // The 9 is the length of the closing tag, so `to` points just behind it and the element is
        // cut out whole.
        const qsizetype to = text.indexOf(QStringLiteral("</server>"), from) + 9;
        yard_ = text.mid(from, to - from);
        text.remove(from, to - from);
    });
    // Makes sure that the cut hit the intended camera, should the numbering in the shipped reply
    // change.
    ASSERT_TRUE(yard_.contains(QStringLiteral("<name>Yard</name>")) && yard_.contains(QStringLiteral("192.168.10.22")))
        << yard_.toStdString();
}

// Puts the removed element back as the last camera of the list, with only its name replaced; id,
// address and the rest stay the same. RemoveYard has to run first, and yard_ itself is not
// altered.
void FlowTest::PutCameraAtTheYardsAddress(const QString& name)
{
    ASSERT_FALSE(yard_.isEmpty()) << "the Yard was removed first";
    QString camera = yard_;
    camera.replace(QStringLiteral("<name>Yard</name>"), QStringLiteral("<name>%1</name>").arg(name));
    EditCameras([&](QString& text) { text.insert(text.indexOf(QStringLiteral("</server_list>")), camera); });
}

void FlowTest::TearDown()
{
    if (log_ && HasFailure()) {
        // What the program said, for a failure seen only on another machine.
        const QStringList lines = log_->Lines();
        // With 1000 lines the output starts at index 700; with 120 the difference is negative and
        // is raised to 0, so all of them are printed.
        const qsizetype from = std::max<qsizetype>(0, lines.size() - kLogLinesOnFailure);
        std::fprintf(stderr, "The program's last %lld log lines:\n", static_cast<long long>(lines.size() - from));
        for (qsizetype i = from; i < lines.size(); ++i)
            std::fprintf(stderr, "  %s\n", qUtf8Printable(lines[i]));
    }
    log_.reset();
    // Putting the old service back ends the life of the prompts that operator_ points to, so
    // Operator() must not be used from here on. The base class is torn down last, in the reverse
    // order of SetUp.
    if (appPrompts_)
        platform::SetPromptService(std::move(appPrompts_));
    AppTest::TearDown();
}

// Registers the simulator without a recorder id and writes no settings file;
// WriteConnectedInstallation adds both. The port is known only once the simulator has started.
void FlowTest::WriteServerFile()
{
    apptest::WriteBytes(ServerFilePath(),
                        QStringLiteral("<?xml version=\"1.0\"?>\n<xmldata>\n  <nvr_server>\n"
                                       "    <nvr_name>Simulator</nvr_name>\n    <nvr_ip>127.0.0.1</nvr_ip>\n"
                                       "    <nvr_port>%1</nvr_port>\n    <nvr_login>admin</nvr_login>\n"
                                       "    <nvr_password>6083</nvr_password>\n  </nvr_server>\n</xmldata>\n")
                            .arg(recorder_.Port())
                            .toUtf8());
}

::testing::AssertionResult FlowTest::StartAnotherRecorder(RecorderProcess& recorder, const QString& name)
{
    // The new folder under the profile gives the second simulator a command log of its own. When
    // the folder cannot be made, `why` stays empty.
    const QString folder = Profile() + QLatin1Char('/') + name;
    std::string why;
    if (!QDir().mkpath(folder) || !recorder.Start(folder, &why))
        return ::testing::AssertionFailure() << "another recorder did not start: " << why;
    return ::testing::AssertionSuccess();
}

// Uses the program's own function on the address and port written to the server file, so the id
// follows the simulator's port.
std::uint64_t FlowTest::RecorderUid() const
{
    return ComputeNvrUid(QStringLiteral("127.0.0.1"), recorder_.Port());
}

// Leaves the files of an installation that already chose its recorder: the server entry carries
// the recorder's id, and the settings name the same address and port. If the two disagreed, the
// tests would start from a different state.
void FlowTest::WriteConnectedInstallation()
{
    apptest::WriteBytes(ServerFilePath(),
                        QStringLiteral("<?xml version=\"1.0\"?>\n<xmldata>\n  <nvr_server>\n"
                                       "    <nvr_name>Simulator</nvr_name>\n    <nvr_ip>127.0.0.1</nvr_ip>\n"
                                       "    <nvr_port>%1</nvr_port>\n    <nvr_login>admin</nvr_login>\n"
                                       "    <nvr_password>6083</nvr_password>\n    <nvr_chid>%2</nvr_chid>\n"
                                       "  </nvr_server>\n</xmldata>\n")
                            .arg(recorder_.Port())
                            .arg(NvrUidText(RecorderUid()))
                            .toUtf8());
    apptest::WriteBytes(SettingsPath(), QStringLiteral("<?xml version=\"1.0\"?>\n<xmldata><settings>"
                                                       "<ip_ss>127.0.0.1</ip_ss><port_control>%1</port_control>"
                                                       "</settings></xmldata>\n")
                                            .arg(recorder_.Port())
                                            .toUtf8());
}

// Joins the matching lines into one text, handy as the message of a failed check; without a log
// capture it is empty.
std::string FlowTest::LogLinesWith(const QString& text) const
{
    return log_ ? log_->Lines().filter(text).join(QChar('\n')).toStdString() : std::string();
}

// Counts since the capture began, over all runs of the test. WaitConnected therefore compares it
// with an earlier count instead of with zero.
qsizetype FlowTest::ConfiguredCount() const
{
    return log_ ? log_->Lines().filter(kConfigured).size() : 0;
}

// Keeps order and repetitions, so a test can check the whole course of a connection and not only
// its last state.
QStringList FlowTest::StatusesShown() const
{
    static const QString prefix = QStringLiteral("wardwell.view Connection status: ");
    QStringList shown;
    if (log_)
        for (const QString& line : log_->Lines())
            if (line.startsWith(prefix))
                shown << line.mid(prefix.size());
    return shown;
}

void FlowTest::InRegistration(const Program& program, int recorders,
                              const std::function<void(PropertySheet&, QTreeWidget*)>& work)
{
    // The command opens the sheet, and the handler runs while Choose is still active. An ASSERT
    // inside the handler leaves only the handler.
    const bool ran = OperateDialog<PropertySheet>(
        QStringLiteral("NVR registration"), [&] { program.Choose(cmd::kNvrRegistration); },
        [&](PropertySheet& sheet) {
            auto* list = Child<QTreeWidget>(&sheet, CNVRRegistration::IDC_LIST);
            ASSERT_NE(list, nullptr);
            // Checked before `work` starts, so that `work` can rely on the number of rows.
            ASSERT_EQ(list->topLevelItemCount(), recorders);
            work(sheet, list);
        },
        platform::IDOK);
    ASSERT_TRUE(ran) << "NVR registration opened";
}

// Changes the recorder's port in one of two ways: by modifying its entry, or by removing it and
// adding it again. Either way one checked row with the new port must remain.
void FlowTest::MoveInRegistration(const Program& program, int port, RegistrationChange change)
{
    InRegistration(program, 1, [&](PropertySheet& sheet, QTreeWidget* list) {
        // The recorder connected to is the one checked to connect to.
        EXPECT_EQ(list->topLevelItem(0)->checkState(0), Qt::Checked);
        list->topLevelItem(0)->setSelected(true);
        // Registered before the button is pressed, because the dialog is worked inside that click.
        // The one handler serves both ways: modifying retypes just the port, while registering
        // again fills in name and address too.
        Operator().Expect<CNVRAddCamera>(QStringLiteral("NVR dialog"), [&](CNVRAddCamera& dialog) {
            Show(&dialog);
            if (change == RegistrationChange::RegisterAgain) {
                Type(Child<QLineEdit>(&dialog, CNVRAddCamera::IDC_NAME), QStringLiteral("Simulator"));
                Type(Child<QLineEdit>(&dialog, CNVRAddCamera::IDC_ADDRESS), QStringLiteral("127.0.0.1"));
            }
            Type(Child<QLineEdit>(&dialog, CNVRAddCamera::IDC_PORT), QString::number(port));
            Click(Child<QAbstractButton>(&dialog, platform::IDOK));
            return dialog.result();
        });
        if (change == RegistrationChange::Modify) {
            Click(Child<QAbstractButton>(&sheet, CNVRRegistration::IDC_MODIFY));
        } else {
            Operator().AnswerMessage(QStringLiteral("You really want to remove?"), platform::IDYES);
            Click(Child<QAbstractButton>(&sheet, CNVRRegistration::IDC_DELETE));
            ASSERT_EQ(list->topLevelItemCount(), 0);
            Click(Child<QAbstractButton>(&sheet, CNVRRegistration::IDC_ADD));
        }
        // Takes the expectation back in case the dialog did not open. Its handler refers to local
        // variables of this call, so it must not wait for some later dialog.
        Operator().Withdraw(QStringLiteral("NVR dialog"));
        ASSERT_EQ(list->topLevelItemCount(), 1);
        EXPECT_EQ(list->topLevelItem(0)->text(2), QString::number(port));
        // A recorder modified keeps its mark; one added comes checked.
        EXPECT_EQ(list->topLevelItem(0)->checkState(0), Qt::Checked);
    });
}

// The same search as OperatorPrompts::ToldSince, reachable from the fixture.
std::optional<QString> FlowTest::ToldSince(std::size_t from, const QString& text)
{
    const std::vector<OperatorPrompts::Message>& told = Operator().Messages();
    for (std::size_t i = from; i < told.size(); ++i)
        if (told[i].text.contains(text))
            return told[i].text;
    return std::nullopt;
}

::testing::AssertionResult FlowTest::WaitConnected(const Program& program, qsizetype configuredBefore,
                                                   std::chrono::milliseconds timeout)
{
    // Waits for two things in turn, since the status bar can read connected before the recorder's
    // configuration has been logged. Each wait gets the full timeout, so the whole can take twice
    // as long.
    if (!program.WaitForConnectedStatus(timeout))
        return ::testing::AssertionFailure() << "the status bar reads \"" << program.Status().toStdString() << "\"";
    // By default the count is compared with the one taken when RunProgram began. A test of a
    // reconnection passes the count it noted before the connection was cut.
    const qsizetype before = configuredBefore == kSinceThisRun ? configuredAtRunStart_ : configuredBefore;
    if (!testsupport::WaitUntil([&] { return ConfiguredCount() > before; }, timeout))
        return ::testing::AssertionFailure() << "connected, but the recorder was never configured";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult FlowTest::PushFrontDoorEvent(const QString& eventId, int state)
{
    // Address and event id are filled in by a single call, so a percent sign in the id is not
    // taken for a placeholder in that step. The time is the current one in whole seconds.
    const QString text = QStringLiteral("<event><addr>%1</addr><event_id>%2</event_id><state>%3</state>"
                                        "<time>%4</time><server_id>1a2b</server_id></event>")
                             .arg(kFrontDoorEventAddress, eventId)
                             .arg(state)
                             .arg(QDateTime::currentSecsSinceEpoch());
    if (!recorder_.Control("notify 2832 " + text.toStdString()))
        return ::testing::AssertionFailure() << "the simulator did not push the event";
    // Success tells that the simulator took the order, not that the program has handled the event;
    // callers still have to wait for its effect.
    return ::testing::AssertionSuccess();
}

// Runs the program once from login to exit, on the calling thread, and returns its exit code. The
// script runs from a timer inside the program's message loop.
int FlowTest::RunProgram(const std::function<void(Program&)>& script)
{
    Operator().Expect<CLoginDlg>(QStringLiteral("login"), [](CLoginDlg& d) {
        return LogIn(d, QStringLiteral("admin"), QStringLiteral("6083"));
    });
    // A QPointer turns null when the frame is destroyed, so the code after the script can tell
    // whether the script already ended the program.
    QPointer<CMainFrame> frame;
    bool scriptDone = false;
    QElapsedTimer closing;
    // The script starts once the frame is made and the message loop runs.
    QTimer start;
    start.setInterval(20);
    QObject::connect(&start, &QTimer::timeout, [&] {
        // Polled each 20 ms until the frame turns up among the top-level windows; the found frame
        // is kept, but the script still waits for IsCreated.
        if (!frame) {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* f = dynamic_cast<CMainFrame*>(w))
                    frame = f;
        }
        if (!frame || !frame->IsCreated() || scriptDone)
            return;
        // Stopped before the script begins. The script processes events while it waits, and a
        // running timer would enter it a second time, since scriptDone is set only afterwards.
        start.stop();
        {
            Program program(*frame);
            script(program);
        }
        scriptDone = true;
        if (!frame)
            return;
        // Registered only now, so a login asked for while the script runs is not answered by the
        // expectation meant for the exit.
        Operator().Expect<CLoginDlg>(QStringLiteral("exit login"), [](CLoginDlg& d) {
            return LogIn(d, QStringLiteral("admin"), QStringLiteral("6083"));
        });
        // Started right before the close, so lastCloseMs_ covers the shutdown alone. It is -1 when
        // this line was not reached, for instance because the script closed the program itself.
        closing.start();
        frame->close();
    });
    start.start();
    // A run that overruns is ended as a termination signal ends it.
    QTimer limit;
    limit.setSingleShot(true);
    // The timer needs a running event loop to fire. The failure is recorded first, and the frame
    // is then closed without the exit login expectation used for a normal close.
    QObject::connect(&limit, &QTimer::timeout, [&] {
        ADD_FAILURE() << "the program ran longer than " << kRunLimit.count() << " s; closed";
        if (frame)
            frame->CloseOnTermination();
    });
    limit.start(std::chrono::duration_cast<std::chrono::milliseconds>(kRunLimit));

    // Taken before Run, so that WaitConnected counts only what this run configures.
    configuredAtRunStart_ = ConfiguredCount();
    // Blocks until the program ends; both timers above fire from inside this call.
    const int code = ::Run({QStringLiteral("wardwell")}, SW_SHOWNORMAL);
    lastCloseMs_ = closing.isValid() ? closing.elapsed() : -1;
    // Delivers events the run left in the queue before the fixture goes on.
    QCoreApplication::processEvents();
    CreateLanguage();  // Run took the language service down; the fixture's tear-down expects one
    EXPECT_TRUE(scriptDone) << "the main window was never made";
    // What the operator still waited for belongs to this run only.
    for (const QString& what : Operator().Waiting())
        Operator().Withdraw(what);
    return code;
}

QProcessEnvironment FlowTest::ProgramEnvironment() const
{
    return testsupport::ProgramEnvironment(Profile(), QStringLiteral(WARDWELL_TESTS_DIR "/lsan.supp"));
}

// ---- Widgets ------------------------------------------------------------------------------------------

void Show(QWidget* dialog)
{
    // A dialog already visible is left alone, so helpers can call this without knowing whether it
    // was shown before.
    if (!dialog || dialog->isVisible())
        return;
    dialog->show();
    // The operator's clicks go where the dialog shows (a busy machine may
    // take a while to show it).
    const int waitMs = static_cast<int>(std::chrono::milliseconds(kQuickWait).count());
    EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog, waitMs)) << "the dialog did not show";
}

// Replaces the field's text by key events, which go through validators and emit textEdited, as
// setText would not. Delete clears the selected old text and does nothing in an empty field.
void Type(QLineEdit* field, const QString& text)
{
    ASSERT_NE(field, nullptr);
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
}

void Click(QAbstractButton* button)
{
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled()) << button->objectName().toStdString() << " is disabled";
    // A mouse event needs a place on the screen, so a hidden button is pressed through its own
    // click().
    if (!button->isVisible()) {
        button->click();
        return;
    }
    // A check box or radio button laid out wider than its text takes a click
    // only on its box and text: the operator clicks there.
    QPoint at = button->rect().center();
    // The style computes the click rectangle from the text, which initFrom does not fill in; it
    // has to be copied by hand.
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    if (qobject_cast<QCheckBox*>(button))
        at = button->style()->subElementRect(QStyle::SE_CheckBoxClickRect, &option, button).center();
    else if (qobject_cast<QRadioButton*>(button))
        at = button->style()->subElementRect(QStyle::SE_RadioButtonClickRect, &option, button).center();
    QTest::mouseClick(button, Qt::LeftButton, {}, at);
}

// Works the dialog without a modal loop of its own and returns the result that the OK handler left
// in it.
int LogIn(QDialog& dialog, const QString& user, const QString& password)
{
    Show(&dialog);
    Type(Child<QLineEdit>(&dialog, CLoginDlg::IDC_USER_ID), user);
    Type(Child<QLineEdit>(&dialog, CLoginDlg::IDC_PASSWORD), password);
    Click(Child<QAbstractButton>(&dialog, platform::IDOK));
    return dialog.result();
}

// Returns null after recording a failure, so callers must check the pointer before using it.
CEventsDlg* OpenEventLog(const Program& program)
{
    QAction* eventLog = program.Frame().Action(cmd::kEventLog);
    // The shortcut of a disabled action does nothing, so the key is pressed only once the action
    // has become enabled.
    if (!eventLog || !testsupport::WaitUntil([&] { return eventLog->isEnabled(); }, kStateWait)) {
        ADD_FAILURE() << "the log filter was never read";
        return nullptr;
    }
    program.Press(QKeySequence(Qt::CTRL | Qt::Key_E));
    auto* events = dynamic_cast<CEventsDlg*>(program.View().EventsWindow());
    if (!events || !testsupport::WaitUntil([&] { return events->Exists() && events->isVisible(); }, kQuickWait)) {
        ADD_FAILURE() << "the events window did not show";
        return nullptr;
    }
    return events;
}

// Adds the holiday on the page only; this function does not press Apply.
void AddHolidayOnTheGeneralPage(CSetupDlg& setup, const QDate& date)
{
    ASSERT_TRUE(setup.ShowGroup(setuppages::kGeneral));
    QWidget* general = setup.Pages().general->Page().Window();
    ASSERT_NE(general, nullptr);
    auto* calendar = Child<QCalendarWidget>(general, CGeneralSettingsDlg::IDC_CALENDAR);
    ASSERT_NE(calendar, nullptr);
    calendar->setSelectedDate(date);
    Click(Child<QAbstractButton>(general, CGeneralSettingsDlg::IDC_ADD));
}
void ShowTab(CSetupDlg& setup, int index)
{
    auto* tabs = Child<QTabBar>(&setup, CSetupDlg::IDC_TABS);
    ASSERT_NE(tabs, nullptr);
    ASSERT_LT(index, tabs->count());
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(index).center());
    // Catches a click that did not change the tab, so later steps do not work on the wrong page.
    ASSERT_EQ(tabs->currentIndex(), index);
}

void Apply(CSetupDlg& setup) { Click(Child<QAbstractButton>(&setup, CSetupDlg::IDC_APPLY)); }

// The click toggles the box instead of setting it, so a second call brings back the former state.
void ClickSendModifiedOnly(CSetupDlg& setup)
{
    Click(Child<QAbstractButton>(&setup, kRecordGroupButton));
    QWidget* record = setup.Pages().recordSetup ? setup.Pages().recordSetup->Page().Window() : nullptr;
    ASSERT_NE(record, nullptr);
    Click(Child<QCheckBox>(record, CRecorgSetup::IDC_SEND_MODIFIED_ONLY));
}

namespace {

// Renames the destination `pick` chooses in the streaming dialog (none: no
// rename, the dialog's OK alone).
void RenameDestinationWhere(OperatorPrompts& prompts, QAbstractButton* configure, const QString& name,
                            const std::function<QTreeWidgetItem*(QTreeWidget*)>& pick)
{
    // Both expectations are in place before the click on `configure`, because the dialogs nest:
    // the streaming handler presses Modify, and the destination dialog is worked inside that
    // press.
    prompts.Expect<CEditMPEGTSReceiverDlg>(QStringLiteral("destination"), [&](CEditMPEGTSReceiverDlg& dialog) {
        Show(&dialog);
        Type(Child<QLineEdit>(&dialog, CEditMPEGTSReceiverDlg::kName), name);
        Click(Child<QAbstractButton>(&dialog, platform::IDOK));
        return dialog.result();
    });
    prompts.Expect<CConfigMPEGTS>(QStringLiteral("streaming"), [&](CConfigMPEGTS& dialog) {
        Show(&dialog);
        // When `pick` returns null, Modify is not pressed and the destination expectation stays
        // unused.
        if (QTreeWidgetItem* item = pick(dialog.DestinationList())) {
            dialog.DestinationList()->setCurrentItem(item);
            Click(Child<QAbstractButton>(&dialog, CConfigMPEGTS::kModify));
        }
        Click(Child<QAbstractButton>(&dialog, platform::IDOK));
        return dialog.result();
    });
    Click(configure);
    // The handlers hold references to this function's parameters, so any that were not used must
    // go before it returns.
    prompts.Withdraw(QStringLiteral("destination"));
    prompts.Withdraw(QStringLiteral("streaming"));
}

}  // namespace

// Returns the button that opens the streaming dialog, for use by the rename functions, or null
// after a recorded failure. It returns a value, so the checks are EXPECTs with explicit returns;
// GoogleTest allows ASSERT only in void functions.
QAbstractButton* ShowStreaming(CSetupDlg& setup)
{
    Click(Child<QToolButton>(&setup, kNetworkGroupButton));
    QWidget* network = setup.Pages().network->Page().Window();
    EXPECT_NE(network, nullptr);
    if (!network)
        return nullptr;
    auto* configure = Child<QAbstractButton>(network, CNetworkSetup::kConfigureMpegTs);
    EXPECT_NE(configure, nullptr);
    if (!configure)
        return nullptr;
    // The button becoming enabled is taken as the sign that the destinations have arrived from the
    // recorder.
    if (!testsupport::WaitUntil([&] { return configure->isEnabled(); }, kStateWait)) {
        ADD_FAILURE() << "the destinations were never read";
        return nullptr;
    }
    return configure;
}

void RenameFirstDestination(OperatorPrompts& prompts, QAbstractButton* configure, const QString& name)
{
    // A count other than two is reported but does not stop the rename. For an empty list
    // topLevelItem(0) is null, and nothing is renamed.
    RenameDestinationWhere(prompts, configure, name, [](QTreeWidget* list) {
        EXPECT_EQ(list->topLevelItemCount(), 2);
        return list->topLevelItem(0);
    });
}

void RenameDestination(OperatorPrompts& prompts, QAbstractButton* configure, const QString& from, const QString& to)
{
    // Column 1 holds the name to look for. The return type is spelled out because the lambda
    // returns both an item pointer and nullptr.
    RenameDestinationWhere(prompts, configure, to, [&from](QTreeWidget* list) -> QTreeWidgetItem* {
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->text(1) == from)
                return list->topLevelItem(i);
        ADD_FAILURE() << "no destination " << from.toStdString();
        return nullptr;
    });
}

// Brings up the cameras group first and returns null when its page does not exist.
QTreeWidget* SetupCameraList(CSetupDlg& setup)
{
    Click(Child<QToolButton>(&setup, kCamerasGroupButton));
    QWidget* page = setup.Pages().cameras ? setup.Pages().cameras->Page().Window() : nullptr;
    return page ? Child<QTreeWidget>(page, CCameraRegistration::IDC_LIST) : nullptr;
}

// The cameras page must exist already; SetupCameraList brings it up.
QAbstractButton* SetupCameraButton(CSetupDlg& setup, int id)
{
    return Child<QAbstractButton>(setup.Pages().cameras->Page().Window(), id);
}

// ---- The other operator -------------------------------------------------------------------------------

QStringList HolidayDays(const QString& document)
{
    // Each row becomes one text of date, space and description, so tests can compare plain lists.
    QStringList days;
    for (const holidays::HolidayRow& row : holidays::ReadRows(document))
        days << row.date + QLatin1Char(' ') + row.description;
    return days;
}

// Reads the whole holiday document, adds a row and writes the document back, so the rows already
// there are kept.
void OtherAddsHoliday(testsupport::OtherClient& other, const QString& date, const QString& description)
{
    const std::optional<QString> read = other.Read(2645);
    ASSERT_TRUE(read);
    std::vector<holidays::HolidayRow> rows = holidays::ReadRows(*read);
    // The sort key is derived from the date, and the rows are sorted before writing, so the new
    // holiday does not simply land at the end.
    rows.push_back({date, description, holidays::DateKey(QStringView(date))});
    holidays::SortRows(rows);
    ASSERT_TRUE(other.Write(2646, holidays::WriteRows(rows)));
}

// Cuts one schedule out of the text and writes the rest back unchanged, without parsing it.
void OtherDeletesSchedule(testsupport::OtherClient& other, const QString& id)
{
    const std::optional<QString> schedules = other.Read(2667);
    ASSERT_TRUE(schedules);
    QString without = *schedules;
    const qsizetype from = without.indexOf(QStringLiteral("<schedule id=\"%1\">").arg(id));
    const qsizetype to = without.indexOf(QStringLiteral("</schedule>"), from);
    // Both tags must be found before anything is cut. With the opening tag at 100 and the closing
    // one at 250, the 11 characters of the closing tag make it 161 characters to remove.
    ASSERT_TRUE(from >= 0 && to > from);
    without.remove(from, to + QStringLiteral("</schedule>").size() - from);
    ASSERT_TRUE(other.Write(2666, without));
}

// ---- Controls -------------------------------------------------------------------------------------------

std::vector<StandInCall> CallsNamed(IStandInControl* control, const QString& operation)
{
    // A null control yields an empty list, so callers can pass a control that may not exist yet.
    std::vector<StandInCall> out;
    if (!control)
        return out;
    for (StandInCall& call : control->Calls())
        if (call.operation == operation)
            out.push_back(std::move(call));
    return out;
}

bool FrontDoorPoppedUp(IStandInControl* live)
{
    // Key and action must match in the same call. It looks at the whole list of calls, so a popup
    // from an earlier step counts as well.
    for (const StandInCall& call : CallsNamed(live, QStringLiteral("MakeAction")))
        if (call.Int(0) == kFrontDoorKey && call.Int(1) == kActionPopupVideo)
            return true;
    return false;
}

// ---- Mail ---------------------------------------------------------------------------------------

MailSink::MailSink()
{
    // Close-on-exec keeps the socket out of programs started by the test, which could otherwise
    // hold the port open.
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port in `address` is zero, so the system picks a free one and getsockname reads it back.
    // On failure no thread is started and the port is not set.
    if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listen_, 4) != 0 || ::getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ADD_FAILURE() << "the mail sink cannot listen on 127.0.0.1";
        return;
    }
    port_ = ntohs(address.sin_port);
    // The thread starts last, when the listening socket and the port are settled.
    thread_ = std::thread([this] { Serve(); });
}

MailSink::~MailSink()
{
    // The thread looks at the flag at least about each 50 ms while idle. It is joined before the
    // listening socket is closed, so it does not poll a closed descriptor.
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    if (listen_ >= 0)
        ::close(listen_);
}

QStringList MailSink::Mails() const
{
    // Returns a copy made under the lock, because the server thread appends to the list meanwhile.
    std::lock_guard guard(lock_);
    return mails_;
}

bool MailSink::WaitForMails(qsizetype count, std::chrono::milliseconds timeout) const
{
    return testsupport::WaitUntil([&] { return Mails().size() >= count; }, timeout);
}

QString MailSink::SettingsElements() const
{
    return QStringLiteral("<mail_server>127.0.0.1:%1</mail_server><mail_sendaddr>wardwell@example.test</mail_sendaddr>"
                          "<mail_destaddr>guard@example.test</mail_destaddr><mail_auth>0</mail_auth>")
        .arg(port_);
}

void MailSink::Serve()
{
    while (!stop_) {
        pollfd ready{listen_, POLLIN, 0};
        // The short timeout lets the loop notice stop_ when nobody connects. Timeouts and errors
        // are treated alike: look at the flag and try again.
        if (::poll(&ready, 1, 50) <= 0)
            continue;
        const int connection = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        // Connections are served one after another on this thread; further clients wait in the
        // listen queue until this one is finished.
        Converse(connection);
        ::close(connection);
    }
}

// Speaks just enough SMTP to take mails. It works line by line and switches between commands and
// mail text with inData; a connection can deliver several mails.
void MailSink::Converse(int connection)
{
    // MSG_NOSIGNAL keeps a client that has hung up from ending the test process with SIGPIPE.
    const auto say = [connection](const char* text) { ::send(connection, text, std::strlen(text), MSG_NOSIGNAL); };
    say("220 sink ESMTP\r\n");
    std::string pending;
    bool inData = false;
    std::string data;
    while (!stop_) {
        // `pending` holds what has arrived but is not yet a whole line, so a line split over
        // packets and several lines in one packet both work. After "EHLO a" with its line end and
        // "MAIL", the first is handled and "MAIL" waits for more.
        const std::size_t end = pending.find("\r\n");
        if (end == std::string::npos) {
            pollfd ready{connection, POLLIN, 0};
            if (::poll(&ready, 1, 50) <= 0)
                continue;
            char chunk[4096];
            const ssize_t n = ::recv(connection, chunk, sizeof chunk, 0);
            // Zero means the client closed the connection and a negative value an error. A mail
            // without its final dot is not recorded then.
            if (n <= 0)
                return;
            pending.append(chunk, static_cast<std::size_t>(n));
            continue;
        }
        const std::string line = pending.substr(0, end);
        pending.erase(0, end + 2);
        if (inData) {
            // A line with a single dot ends the mail. It is stored before the answer goes out, so
            // a client that has its answer can rely on the mail being in the list.
            if (line == ".") {
                inData = false;
                {
                    std::lock_guard guard(lock_);
                    mails_ << QString::fromUtf8(data);
                }
                data.clear();
                say("250 taken\r\n");
            } else {
                data += line + "\n";
            }
            continue;
        }
        std::string verb = line.substr(0, 4);
        // Commands may come in either case. The cast to unsigned char is needed because toupper is
        // undefined for negative values.
        for (char& c : verb)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (verb == "EHLO" || verb == "HELO")
            say("250 sink\r\n");
        else if (verb == "DATA") {
            inData = true;
            say("354 go on\r\n");
        } else if (verb == "QUIT") {
            say("221 bye\r\n");
            return;
        } else {
            // Other commands, such as those naming sender and receiver, are accepted without
            // looking at what they say.
            say("250 ok\r\n");
        }
    }
}

// ---- Files ----------------------------------------------------------------------------------------------

QStringList TextsInFile(const QString& path, const char16_t* xpath)
{
    XmlDocument doc;
    if (LoadXmlFile(path, &doc) != S_OK)
        return {};
    std::vector<QString> texts;
    SelectNodeTextsToVector(doc, xpath, &texts);
    return QStringList(texts.begin(), texts.end());
}

// A file counts as whole when it parses and has a root element, which a file cut off in the middle
// of writing does not pass.
bool IsWholeXmlFile(const QString& path)
{
    XmlDocument doc;
    return LoadXmlFile(path, &doc) == S_OK && doc.DocumentElement();
}

QStringList TemporaryCopies(const QString& folder)
{
    // The names begin with a dot, so QDir leaves them out unless Hidden is given. The pattern fits
    // ".a.xml.tmp-1"; an empty result means that no such copy is left.
    return QDir(folder).entryList({QStringLiteral(".*.tmp-*")}, QDir::Files | QDir::Hidden);
}

QString ConfiguredCamera(const QString& payload, const QString& name)
{
    // The space after "<server" keeps "<server_list>" from being split. Each later part starts
    // with a camera's attributes, so the returned text lacks the opening "<server " and ends
    // before the closing tag.
    for (const QString& part : payload.split(QStringLiteral("<server "))) {
        if (part.contains(QStringLiteral("<name>%1</name>").arg(name)))
            return part.left(part.indexOf(QStringLiteral("</server>")));
    }
    return {};
}

}  // namespace flows
