// The recorder simulator, driven by its control lines, against a kelm client
// on 127.0.0.1; and the command-line tool as a process.

#include "KelmTestSupport.h"
#include "SimulatorTestSupport.h"
#include "support/RecorderReplies.h"
#include "support/TestEnv.h"
#include "tools/RecorderSim.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <future>
#include <thread>

using namespace kelmtest;
using namespace std::chrono_literals;
using simtest::ReadFile;
using simtest::RecorderChild;
using simtest::WriteFile;
using testsupport::WaitUntil;

namespace {

// The command code of a login. Its request is the block of LoginBlock, not a message with a text.
constexpr std::uint32_t kLogin = 2570;

// Builds the fixed block of 356 bytes with the login at 104 and the password at 168. The zeros
// around them end both texts, so the login must stay below 64 bytes, or the password would
// overwrite its end, and the password below 188. The lengths are not checked here.
Bytes LoginBlock(const std::string& login, const std::string& password)
{
    Bytes block(356, 0);
    std::copy(login.begin(), login.end(), block.begin() + 104);
    std::copy(password.begin(), password.end(), block.begin() + 168);
    return block;
}

class RecorderSimTest : public ::testing::Test {
protected:
    // Starts a simulator with an empty reply folder and connects one client to it. Tests write
    // reply files later, which works because the simulator looks for them at each command.
    void SetUp() override
    {
        dir = std::make_unique<QTemporaryDir>(testsupport::TestRoot() + QStringLiteral("/sim-XXXXXX"));
        ASSERT_TRUE(dir->isValid());
        replies = dir->filePath(QStringLiteral("replies")).toStdString();
        QDir().mkpath(QString::fromStdString(replies));
        logPath = dir->filePath(QStringLiteral("commands.log")).toStdString();
        tools::RecorderOptions options;
        options.replyDir = replies;
        options.logPath = logPath;
        sim = std::make_unique<tools::RecorderSim>(options);
        std::string error;
        ASSERT_TRUE(sim->Start(&error)) << error;
        client = std::make_unique<Client>(ClientParams(), &CommandLog::Callback, &notes);
        ASSERT_EQ(client->Connect(sim->Port()), 0);
        // Connect can return before the simulator has listed its new peer, so the handle is taken
        // only after the list shows it.
        ASSERT_TRUE(WaitUntil([&] { return sim->Peers().size() == 1; }));
        simPeer = sim->Peers().front();
    }

    // One command with a message-format request; the reply in `reply`.
    int Command(std::uint32_t code, const Bytes& request, Bytes& reply, std::uint32_t capacity = 0x20000,
                int timeout_s = 5)
    {
        // The area is filled to its capacity first, since kelmc_command writes into it directly.
        // len goes in as that capacity and comes back as the size of the reply.
        reply.assign(capacity, 0);
        std::uint32_t len = capacity;
        int rc = kelmc_command(client->inst.get(), client->peer, 0, code, request.data(),
                               static_cast<std::uint32_t>(request.size()), reply.data(), &len, timeout_s);
        // With KELMC_ETOOBIG len is the size needed, not a size received. The reply is then
        // emptied and the size kept in lastNeeded for a second try.
        reply.resize(rc == KELMC_ETOOBIG ? 0 : len);
        if (rc == KELMC_ETOOBIG)
            lastNeeded = len;
        return rc;
    }

    // Members are destroyed in reverse order, and this order relies on it: the client goes first,
    // then the simulator, then the notes the client's callback writes to, and last the folder that
    // holds the log.
    std::unique_ptr<QTemporaryDir> dir;
    std::string replies;
    std::string logPath;
    CommandLog notes;
    std::unique_ptr<tools::RecorderSim> sim;
    std::unique_ptr<Client> client;
    // Set only when a reply was too big; any other result leaves the earlier value.
    std::uint32_t lastNeeded = 0;
    int simPeer = 0;  // the simulator's handle of the client's peer
};

}  // namespace

TEST_F(RecorderSimTest, LoginAcceptsOrRefusesWithTheChosenStatusAndNeverLogsThePassword)
{
    // The statuses include a negative one, which travels as an unsigned word and is cast back to a
    // signed one for the comparison.
    for (int status : {0, 12, 15, -1}) {
        SCOPED_TRACE(status);
        EXPECT_EQ(sim->Execute("login " + std::to_string(status)), "ok login " + std::to_string(status));
        Bytes reply;
        ASSERT_EQ(Command(kLogin, LoginBlock("admin", "s3cr3t-pw"), reply, 356, 5), 0);
        // The answer to a login is again a whole block of 356 bytes, with the status in its first
        // word.
        ASSERT_EQ(reply.size(), 356u);
        EXPECT_EQ(static_cast<std::int32_t>(Word(reply.data())), status);
    }
    const std::string log = ReadFile(logPath);
    // The logged line holds the simulator's peer handle, the code, the size of the block and the
    // login name.
    EXPECT_NE(log.find("command " + std::to_string(simPeer) + " 2570 356 login=admin"), std::string::npos) << log;
    EXPECT_EQ(log.find("s3cr3t"), std::string::npos) << "the password is never logged";

    Bytes reply;
    // A block of 100 bytes instead of 356 gets no reply, so the command fails when its time-out
    // ends. One second keeps that wait short.
    EXPECT_EQ(Command(kLogin, Bytes(100, 0), reply, 356, 1), KELMC_EIO) << "a malformed login block is not answered";
}

TEST_F(RecorderSimTest, CannedRepliesByCodeWithDefaultAndStatus)
{
    WriteFile(replies + "/2608.xml", "<servers><server id=\"1\"/></servers>");
    WriteFile(replies + "/default.xml", "<ok/>");
    Bytes reply;
    ASSERT_EQ(Command(2608, Message(""), reply), 0);
    // The 0 is the status in the header of the expected reply. The requests are built without one,
    // and the log shows them with status -1.
    EXPECT_EQ(reply, Message("<servers><server id=\"1\"/></servers>", 0));
    ASSERT_EQ(Command(2672, Message(""), reply), 0);
    EXPECT_EQ(reply, Message("<ok/>", 0)) << "codes without a file get default.xml";

    // changed at run time: the files are read for every command
    QFile::remove(QString::fromStdString(replies + "/default.xml"));
    ASSERT_EQ(Command(2672, Message("<q/>"), reply), 0);
    EXPECT_EQ(reply, Message("", 0)) << "without any file: status 0 and no text";

    // The status set for a code stays in force for later commands of that code until another is
    // set, so the test puts it back to 0 and asks again.
    EXPECT_EQ(sim->Execute("status 2608 7"), "ok status 2608 7");
    ASSERT_EQ(Command(2608, Message(""), reply), 0);
    EXPECT_EQ(Word(reply.data()), 7u);
    EXPECT_EQ(sim->Execute("status 2608 0"), "ok status 2608 0");
    ASSERT_EQ(Command(2608, Message(""), reply), 0);
    EXPECT_EQ(Word(reply.data()), 0u);

    // a reply larger than the client's 128 KiB area: 4104 with the size, then the whole reply
    const std::string big(200000, 'b');
    WriteFile(replies + "/2613.xml", big);
    EXPECT_EQ(Command(2613, Message(""), reply), KELMC_ETOOBIG);
    // The size counts the header of 20 bytes, the text and its closing null: 20 + 200000 + 1 =
    // 200021, well above the 131072 of the default area.
    EXPECT_EQ(lastNeeded, 20 + big.size() + 1);
    // The size learned from the first try is exactly enough for the second, which must bring the
    // reply unshortened.
    EXPECT_EQ(Command(2613, Message(""), reply, lastNeeded), 0);
    EXPECT_EQ(reply, Message(big, 0));

    // more than one reply may hold: logged as an error, not answered
    WriteFile(replies + "/2614.xml", std::string(tools::RecorderSim::kMaxReply, 'x'));
    EXPECT_EQ(Command(2614, Message(""), reply, 0x20000, 1), KELMC_EIO);
    // the client gives up after its second; the simulator may log a moment later
    EXPECT_TRUE(WaitUntil([&] { return ReadFile(logPath).find("error 2614 ") != std::string::npos; }));
}

TEST(RecorderReplyMarkers, NameThePortAndTheClock)
{
    // Fixed values with single digits among them show that numbers are written without padding:
    // day 7 becomes 7 and hour 0 becomes 0, not 07 or 00.
    tools::ReplyValues v;
    v.port = 40123;
    v.year = 2031;
    v.month = 2;
    v.day = 7;
    v.hour = 0;
    v.minute = 5;
    v.second = 59;
    struct Case {
        const char* text;
        const char* expanded;
    };
    // Only the exact marker with its closing brace is replaced. Another case, a longer name, a
    // space or a missing brace leaves the text untouched, and two markers side by side are both
    // replaced.
    const Case cases[] = {
        {"<port control=\"${port}\"/>", "<port control=\"40123\"/>"},
        {"<day>${day}</day><month>${month}</month><year>${year}</year><hour>${hour}</hour><min>${min}</min>"
         "<sec>${sec}</sec>",
         "<day>7</day><month>2</month><year>2031</year><hour>0</hour><min>5</min><sec>59</sec>"},
        {"${port}${port}", "4012340123"},
        // anything else stays as it is
        {"${Port} ${ports ${ $ {port} ${", "${Port} ${ports ${ $ {port} ${"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tools::ExpandReplyText(c.text, v), c.expanded) << c.text;

    // The clock cannot be foretold, so just the ranges of its values are checked; the port is
    // handed through as given.
    const tools::ReplyValues now = tools::ReplyValues::Now(2220);
    EXPECT_EQ(now.port, 2220);
    EXPECT_GE(now.year, 2024);
    EXPECT_TRUE(now.month >= 1 && now.month <= 12 && now.day >= 1 && now.day <= 31);
}

TEST_F(RecorderSimTest, RepliesNameTheRecordersOwnPort)
{
    // The expected text is made from the port the running simulator reports, so the marker must be
    // filled with that one.
    WriteFile(replies + "/2627.xml", "<network><port control=\"${port}\"/></network>");
    Bytes reply;
    ASSERT_EQ(Command(2627, Message(""), reply), 0);
    EXPECT_EQ(reply, Message("<network><port control=\"" + std::to_string(sim->Port()) + "\"/></network>", 0));
}

TEST_F(RecorderSimTest, EveryCommandIsLoggedOnOneLine)
{
    Bytes reply;
    // The text has a newline, a tab and a backslash, each of which the log must escape to keep the
    // command on one line. It is 14 characters long, so the logged size is 20 + 14 + 1 = 35.
    ASSERT_EQ(Command(2609, Message("<a>\n\t<b/>\\</a>"), reply), 0);
    // Three bytes are too few for the header of a message, so the log shows them in hexadecimal
    // instead of as a status and a text.
    const Bytes raw = {'D', ':', 0};
    EXPECT_EQ(kelmc_send(client->inst.get(), client->peer, 0, 2676, raw.data(), 3), 0);
    // kelmc_send waits for no reply, so the line may reach the log after the call has returned.
    // The earlier command is already answered and stands before it.
    ASSERT_TRUE(WaitUntil([&] { return ReadFile(logPath).find("2676") != std::string::npos; }));
    const std::string log = ReadFile(logPath);
    const std::string peer = std::to_string(simPeer);
    EXPECT_NE(log.find("joined " + peer + " 127.0.0.1\n"), std::string::npos) << log;
    EXPECT_NE(log.find("command " + peer + " 2609 35 status=-1 text=<a>\\n\\t<b/>\\\\</a>\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find("command " + peer + " 2676 3 raw=44 3a 00\n"), std::string::npos) << log;
}

TEST_F(RecorderSimTest, NotificationsReachTheClient)
{
    const std::string xml = "<server_event><camera id=\"3\" motion=\"1\"/></server_event>";
    // The number in the answer counts the peers the notification was sent to, here the one client.
    EXPECT_EQ(sim->Execute("notify 2832 " + xml), "ok notify 1");
    EXPECT_EQ(sim->Execute("notify 2834"), "ok notify 1");
    // A file can hold line breaks, which a control line cannot, as its end is the end of the
    // command. They must arrive unchanged.
    const std::string file = dir->filePath(QStringLiteral("system.xml")).toStdString();
    WriteFile(file, "<system>\n<cpu>99</cpu>\n</system>");
    EXPECT_EQ(sim->Execute("notify-file 2835 " + file), "ok notify 1");
    EXPECT_EQ(sim->Execute("notify 2836 <other/>"), "ok notify 1");

    // The notifications come in on their own time. Waiting for all four first allows the checks
    // below to go by position, which also proves that the order of sending is kept.
    ASSERT_TRUE(WaitUntil([&] { return notes.Size() == 4; }));
    auto got = notes.Entries();
    EXPECT_EQ(got[0].id, 2832u);
    EXPECT_EQ(got[0].payload, Message(xml, 0));
    EXPECT_EQ(got[1].id, 2834u);
    // An empty text has no closing null either, so such a message is 20 bytes and not 21.
    EXPECT_EQ(got[1].payload, Message("", 0)) << "only the 20-byte header";
    EXPECT_EQ(got[2].id, 2835u);
    EXPECT_EQ(got[2].payload, Message("<system>\n<cpu>99</cpu>\n</system>", 0));
    EXPECT_EQ(got[3].id, 2836u);
}

TEST_F(RecorderSimTest, StopAnsweringThenAnswerAgain)
{
    EXPECT_EQ(sim->Execute("answer off"), "ok answer off");
    Bytes reply;
    // Each of these commands waits its full time-out of one second, as no answer comes; the login
    // is held back just like the others.
    EXPECT_EQ(Command(2608, Message(""), reply, 0x20000, 1), KELMC_EIO);
    EXPECT_EQ(Command(kLogin, LoginBlock("admin", "x"), reply, 356, 1), KELMC_EIO);
    EXPECT_EQ(kelmc_check_peer(client->inst.get(), client->peer), 0) << "the peer stays up";
    EXPECT_EQ(sim->Execute("answer on"), "ok answer on");
    // The same connection is used again without a new connect: only the answers had stopped.
    EXPECT_EQ(Command(2608, Message(""), reply), 0);
}

TEST_F(RecorderSimTest, DropEndsThePeer)
{
    const std::string peer = std::to_string(simPeer);
    EXPECT_EQ(sim->Execute("peers"), "ok peers 1 " + peer);
    // A handle that belongs to no peer is no error; the answer counts 0 peers dropped.
    EXPECT_EQ(sim->Execute("drop 999999"), "ok drop 0");
    EXPECT_EQ(sim->Execute("drop " + peer), "ok drop 1");
    // The client learns of the end through a notification of its own, a moment after the control
    // line has been answered.
    EXPECT_TRUE(WaitUntil([&] { return client->notes.Count(LNC_PEER_LOST, client->peer) == 1; }));
    EXPECT_EQ(sim->Execute("peers"), "ok peers 0");
    // With nobody connected a notification still succeeds and reports that it reached no one.
    EXPECT_EQ(sim->Execute("notify 2832 <x/>"), "ok notify 0");

    // a new client comes in and is dropped with every other one
    Client again;
    ASSERT_EQ(again.Connect(sim->Port()), 0);
    ASSERT_TRUE(WaitUntil([&] { return sim->Peers().size() == 1; }));
    EXPECT_EQ(sim->Execute("drop"), "ok drop 1");
    EXPECT_TRUE(WaitUntil([&] { return again.notes.Count(LNC_PEER_LOST) == 1; }));
}

TEST_F(RecorderSimTest, AFirmwareImageRestartsTheRecorderWhenAsked)
{
    const Bytes image = {4, 0, 0, 0, 0x61, 0x62, 0x63, 0x64, 1, 0, 0x50, 0x20, 0x61, 0x62, 0x63, 0x64};
    // Sends the image and asks for no reply data, hence the null pointers; the return value tells
    // whether the command was answered. The client is a parameter so that the peer used is plain
    // at each call.
    auto sendImage = [&](Client& c) {
        return kelmc_command(c.inst.get(), c.peer, 0, 2673, image.data(), static_cast<std::uint32_t>(image.size()),
                             nullptr, nullptr, 5);
    };
    // Without the setting it takes the image and stays.
    ASSERT_EQ(sendImage(*client), 0);
    // The line is searched from the code onward, so the peer's handle does not matter, and only
    // the first bytes of the image are compared.
    ASSERT_TRUE(WaitUntil([&] { return ReadFile(logPath).find(" 2673 16 raw=04 00 00 00 61") != std::string::npos; }));
    EXPECT_FALSE(sim->IsRestarting());
    EXPECT_EQ(sim->Peers().size(), 1u);

    // The setting is in seconds and the log in milliseconds: 2 becomes "restarting 2000 ms".
    EXPECT_EQ(sim->Execute("firmware-restart 2"), "ok firmware-restart 2");
    ASSERT_EQ(sendImage(*client), 0);
    EXPECT_TRUE(WaitUntil([&] { return client->notes.Count(LNC_PEER_LOST, client->peer) == 1; }));
    // This must be checked within the 2 seconds of the restart, so nothing slow belongs between
    // the loss of the peer and this line.
    EXPECT_TRUE(sim->IsRestarting());
    EXPECT_NE(ReadFile(logPath).find("restarting 2000 ms"), std::string::npos);
    // Away: nobody gets in; back after the restart.
    {
        // The result of Connect is left out on purpose: what counts is that the simulator takes no
        // peer while it is away.
        Client early;
        early.Connect(sim->Port());
        EXPECT_TRUE(sim->Peers().empty());
    }
    // The limit is far above the 2 seconds of the restart, so a slow machine does not fail the
    // test.
    ASSERT_TRUE(WaitUntil([&] { return !sim->IsRestarting(); }, 10s));
    Client again;
    ASSERT_EQ(again.Connect(sim->Port()), 0);
    EXPECT_TRUE(WaitUntil([&] { return sim->Peers().size() == 1; }));
}

// Switched off: every peer goes, nobody gets in until it is back.
TEST_F(RecorderSimTest, AwayDropsEveryPeerAndRefusesConnectionsUntilBack)
{
    // Ten minutes are far longer than the test runs, so it is the later "away 0" that brings the
    // recorder back and not the end of the time.
    EXPECT_EQ(sim->Execute("away 600"), "ok away 1");
    EXPECT_TRUE(WaitUntil([&] { return client->notes.Count(LNC_PEER_LOST, client->peer) == 1; }));
    EXPECT_TRUE(sim->IsRestarting());
    {
        Client early;
        early.Connect(sim->Port());
        EXPECT_TRUE(sim->Peers().empty());
    }
    // Unlike the restart above there is nothing to wait for: once this line is answered the
    // recorder is back.
    EXPECT_EQ(sim->Execute("away 0"), "ok away 0");
    EXPECT_FALSE(sim->IsRestarting());
    Client again;
    ASSERT_EQ(again.Connect(sim->Port()), 0);
    EXPECT_TRUE(WaitUntil([&] { return sim->Peers().size() == 1; }));
}

TEST_F(RecorderSimTest, MalformedControlLinesAreRefused)
{
    // Covers unknown words, missing, extra and negative arguments, words in place of numbers and a
    // file that does not exist. Some notification codes are refused although they are numbers,
    // such as 3840.
    const char* bad[] = {
        "dance",          "notify",          "notify x <a/>",   "notify 3840 <a/>", "notify 4278255360",
        "notify -1 <a/>", "login",           "login twelve",    "login 1 2",        "status 2608",
        "status 2608 x",  "answer maybe",    "drop -3",         "drop 1 2",         "notify-file 2832 /nonexistent/x",
        "firmware-restart", "firmware-restart x", "firmware-restart -1", "firmware-restart 1 2",
        "away", "away x", "away -1", "away 1 2",
        "cfg-notify", "cfg-notify maybe", "cfg-notify on off", "forget 1",
    };
    for (const char* line : bad) {
        SCOPED_TRACE(line);
        // rfind with position 0 looks at the start alone, so the wording after "error " may change
        // freely.
        EXPECT_EQ(sim->Execute(line).rfind("error ", 0), 0u);
    }
    EXPECT_EQ(sim->Execute(""), "");
    EXPECT_EQ(sim->Execute("# a comment"), "");
    EXPECT_FALSE(sim->QuitRequested());
    // The line end, with or without a carriage return, does not belong to the command. Quit is
    // tried last because the checks before it need QuitRequested to be still false.
    EXPECT_EQ(sim->Execute("quit\r\n"), "ok quit");
    EXPECT_TRUE(sim->QuitRequested());
}

TEST(RecorderProcess, StartedFromTheCommandLineAndDrivenThroughStandardInput)
{
    QTemporaryDir dir(testsupport::TestRoot() + QStringLiteral("/proc-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    const std::string folder = dir.path().toStdString();
    WriteFile(folder + "/2672.xml", "<version>1.0</version>");
    RecorderChild proc;
    // The login status given at the start does the same as the control line "login 15" would
    // later.
    ASSERT_TRUE(proc.Start({"--port", "0", "--replies", folder, "--log", folder + "/log.txt", "--login-status", "15"}));
    ASSERT_TRUE(proc.ReadUntil("listening 127.0.0.1 ")) << proc.output;
    // The output can arrive in pieces, so the prefix may be there before the digits of the port.
    // Waiting for the line end avoids reading half a number.
    ASSERT_TRUE(proc.ReadUntil("\n")) << "the whole first line";
    const std::string line = proc.output.substr(proc.output.find("listening"));
    int port = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "listening 127.0.0.1 %d", &port), 1);

    CommandLog notes;
    Client client(ClientParams(), &CommandLog::Callback, &notes);
    ASSERT_EQ(client.Connect(port), 0);
    // This test has no fixture, so it prepares the area and its length for kelmc_command itself,
    // and resets both before the second command.
    Bytes reply(356);
    std::uint32_t len = 356;
    const Bytes login = LoginBlock("admin", "pw");
    ASSERT_EQ(kelmc_command(client.inst.get(), client.peer, 0, kLogin, login.data(), 356, reply.data(), &len, 5), 0);
    EXPECT_EQ(Word(reply.data()), 15u);
    const Bytes request = Message("");
    reply.assign(4096, 0);
    len = 4096;
    // The request with an empty text is just the header, hence the size of 20.
    ASSERT_EQ(kelmc_command(client.inst.get(), client.peer, 0, 2672, request.data(), 20, reply.data(), &len, 5), 0);
    reply.resize(len);
    EXPECT_EQ(reply, Message("<version>1.0</version>", 0));

    // The simulator is another process here, so its state is seen through its answers on standard
    // output and through what the client receives.
    ASSERT_TRUE(proc.Write("notify 2833 <local_event/>\n"));
    ASSERT_TRUE(proc.ReadUntil("ok notify 1")) << proc.output;
    ASSERT_TRUE(WaitUntil([&] { return notes.Size() == 1; }));
    EXPECT_EQ(notes.Entries()[0].id, 2833u);

    ASSERT_TRUE(proc.Write("quit\n"));
    // The exit code is taken before the loss is checked: the end of the process is what takes the
    // peer away from the client.
    EXPECT_EQ(proc.Wait(), 0);
    EXPECT_TRUE(WaitUntil([&] { return client.notes.Count(LNC_PEER_LOST) == 1; }));
    EXPECT_NE(ReadFile(folder + "/log.txt").find("login=admin"), std::string::npos);
}

namespace {

// A peer that joins and then never reads what the simulator sends it.
struct SilentPeer {
    // Joins by hand over raw sockets, because a real client would read what it is sent. True only
    // when the joining frame has been written; the simulator lists the peer a moment later, so
    // callers wait for that.
    bool Join(int port)
    {
        if (!raw.Connect(port))
            return false;
        const int small = 4096;  // the simulator's sends fill it quickly
        setsockopt(raw.recv, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        return WriteAll(raw.send, Frame(CMD_ACCEPT_ME, Bytes{7, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
    }
    RawClient raw;
};

}  // namespace

// A notification to a peer that does not read is bounded by the time-out:
// the simulator goes on (and ends that peer), it never hangs.
TEST(RecorderNotify, APeerThatDoesNotReadCannotHoldTheSimulator)
{
    tools::RecorderOptions options;
    options.keepalive = 0;  // nothing else would ever end that peer
    // One second bounds the send below; with the keepalive off this is the limit under test.
    options.timeout = 1;
    options.logPath = (testsupport::TestRoot() + QStringLiteral("/silent.log")).toStdString();
    auto sim = std::make_unique<tools::RecorderSim>(options);
    std::string error;
    ASSERT_TRUE(sim->Start(&error)) << error;
    SilentPeer silent;
    ASSERT_TRUE(silent.Join(sim->Port()));
    ASSERT_TRUE(WaitUntil([&] { return sim->Peers().size() == 1; }));

    // Two megabytes are far more than the small receive buffer of the silent peer takes, so the
    // send has to stall part of the way.
    const std::string big(2 * 1024 * 1024, 'n');
    // Runs on a thread of its own so that this one can measure the wait and step in if the send
    // does not end.
    auto answer = std::async(std::launch::async, [&] { return sim->Execute("notify 2832 " + big); });
    const bool bounded = answer.wait_for(30s) == std::future_status::ready;
    // The future of std::async waits for its thread when it is destroyed. Without this Stop the
    // failing check below would leave the test and then hang there.
    if (!bounded)
        sim->Stop();  // unblocks the send, so that the test can end
    ASSERT_TRUE(bounded) << "the notification waited for ever";
    // A notification that was cut off does not count as sent, so the answer is 0 although the peer
    // was connected when it began.
    EXPECT_EQ(answer.get(), "ok notify 0");
    EXPECT_TRUE(WaitUntil([&] { return sim->Peers().empty(); }, 20s)) << "the torn frame ended that peer";
    EXPECT_EQ(sim->Execute("peers"), "ok peers 0");
}

// "quit" ends the tool at once, also while a notification waits on a peer
// that does not read; the lines before it still run in order.
TEST(RecorderProcess, QuitEndsItAtOnceWhileANotificationWaits)
{
    QTemporaryDir dir(testsupport::TestRoot() + QStringLiteral("/quit-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    const std::string file = dir.filePath(QStringLiteral("big.xml")).toStdString();
    WriteFile(file, std::string(2 * 1024 * 1024, 'n'));
    RecorderChild proc;
    const std::string log = dir.filePath(QStringLiteral("log.txt")).toStdString();
    // An hour as time-out and no keepalive: nothing but the quit can end the waiting send within
    // the time the test allows.
    ASSERT_TRUE(proc.Start({"--port", "0", "--keepalive", "0", "--timeout", "3600", "--log", log}));
    ASSERT_TRUE(proc.ReadUntil("listening 127.0.0.1 ")) << proc.output;
    ASSERT_TRUE(proc.ReadUntil("\n"));
    int port = 0;
    ASSERT_EQ(std::sscanf(proc.output.substr(proc.output.find("listening")).c_str(), "listening 127.0.0.1 %d", &port),
              1);
    SilentPeer silent;
    ASSERT_TRUE(silent.Join(port));
    // The simulator's list of peers is out of reach in another process, so the log tells when the
    // peer has joined. Without it the notification could go out to nobody and not wait at all.
    ASSERT_TRUE(WaitUntil([&] { return ReadFile(log).find("joined ") != std::string::npos; }, 20s));

    // All three lines go in at once, so the quit stands behind a notification that cannot finish.
    // The tool must go on reading its input during the send to find it.
    ASSERT_TRUE(proc.Write("peers\nnotify-file 2832 " + file + "\nquit\n"));
    EXPECT_EQ(proc.Wait(10s), 0) << "quit is not kept waiting by the send\n" << proc.output.substr(0, 2000);
    // What the process wrote before its end can still be read, so the answers are gathered after
    // the exit.
    ASSERT_TRUE(proc.ReadUntil("ok quit", 2s));
    const std::size_t peers = proc.output.find("ok peers 1");
    // The quit breaks off the send, and the notification still gets its answer, counting no peer.
    const std::size_t notify = proc.output.find("ok notify 0");
    const std::size_t quit = proc.output.find("ok quit");
    ASSERT_NE(peers, std::string::npos);
    ASSERT_NE(notify, std::string::npos);
    EXPECT_LT(peers, notify);
    EXPECT_LT(notify, quit) << "answers keep the order of the lines";
}

TEST(RecorderProcess, EndOfStandardInputEndsIt)
{
    RecorderChild proc;
    ASSERT_TRUE(proc.Start({"--port", "0"}));
    ASSERT_TRUE(proc.ReadUntil("listening"));
    // The end of the input works like a quit, so a tool whose starter has gone does not stay
    // behind; the exit code is 0 too.
    proc.CloseInput();
    EXPECT_EQ(proc.Wait(), 0);

    RecorderChild bad;
    // A port above 65535 is refused at the start with exit code 2.
    ASSERT_TRUE(bad.Start({"--port", "70000"}));
    EXPECT_EQ(bad.Wait(), 2);
}

// ---- Several recorders -----------------------------------------------------------------

TEST(RecorderGroupTest, ConsecutivePortsEachAnsweringWithItsOwnLoginStatus)
{
    QTemporaryDir dir(testsupport::TestRoot() + QStringLiteral("/group-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    tools::RecorderOptions options;
    options.logPath = dir.filePath(QStringLiteral("log.txt")).toStdString();
    // The recorders are counted from 0 in At but from 1 in the control lines and in the log, so
    // "at 2" is At(1) and writes as "@2".
    tools::RecorderGroup group(options, 3);
    std::string error;
    ASSERT_TRUE(group.Start(&error)) << error;
    ASSERT_EQ(group.Count(), 3);
    const int first = group.At(0).Port();
    EXPECT_EQ(group.At(1).Port(), first + 1);
    EXPECT_EQ(group.At(2).Port(), first + 2);

    // a line for one recorder, and lines for all with a common or a joined answer
    EXPECT_EQ(group.Execute("at 2 login 12"), "ok login 12");
    // All three recorders answer this line alike, so the common answer is given once. Answers that
    // differ, as to "peers" below, are joined with " | " in the order of the recorders.
    EXPECT_EQ(group.Execute("status 2642 3"), "ok status 2642 3");
    for (const char* bad : {"at 0 peers", "at 4 peers", "at x peers", "at"})
        EXPECT_EQ(group.Execute(bad).rfind("error ", 0), 0u) << bad;

    // Only the second recorder got a login status of its own; the two beside it show that the line
    // did not reach them.
    const int expected[] = {0, 12, 0};
    for (int i = 0; i < 3; ++i) {
        // Lives for one turn of the loop, so each recorder has lost its client soon after the next
        // one is asked.
        Client client;
        ASSERT_EQ(client.Connect(group.At(i).Port()), 0);
        Bytes reply(356);
        std::uint32_t len = 356;
        const Bytes login = LoginBlock("admin", "pw");
        ASSERT_EQ(kelmc_command(client.inst.get(), client.peer, 0, kLogin, login.data(), 356, reply.data(), &len, 5),
                  0);
        EXPECT_EQ(Word(reply.data()), static_cast<std::uint32_t>(expected[i])) << "recorder " << i + 1;
        // Checked in the middle turn, when the first recorder's peer has gone, the second has one
        // and the third has had none yet. The wait covers the time the first needs to notice.
        if (i == 1) {
            // The first recorder's client has gone: its peer leaves a moment later.
            ASSERT_TRUE(WaitUntil([&] { return group.At(1).Peers().size() == 1 && group.At(0).Peers().empty(); }));
            EXPECT_EQ(group.Execute("peers"), "ok peers 0 | ok peers 1 " +
                                                  std::to_string(group.At(1).Peers().front()) + " | ok peers 0");
        }
    }
    // every line of the shared log names its recorder
    const std::string log = ReadFile(options.logPath);
    EXPECT_NE(log.find("@1 command "), std::string::npos) << log;
    EXPECT_NE(log.find("@2 command "), std::string::npos) << log;
    EXPECT_NE(log.find("@3 command "), std::string::npos) << log;
    EXPECT_EQ(group.Execute("quit"), "ok quit");
    EXPECT_TRUE(group.QuitRequested());
}

// Recorders of a group log to one file; lines far longer than a stream's
// buffer, logged by both at once, each stay whole and their own. A reader of
// the log takes whole lines only: a line being written is not yet one.
TEST(RecorderGroupTest, LongLinesOfRecordersSharingALogStayWhole)
{
    QTemporaryDir dir(testsupport::TestRoot() + QStringLiteral("/group-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    tools::RecorderOptions options;
    options.logPath = dir.filePath(QStringLiteral("log.txt")).toStdString();
    tools::RecorderGroup group(options, 2);
    std::string error;
    ASSERT_TRUE(group.Start(&error)) << error;
    constexpr int kSends = 20;
    constexpr std::size_t kLength = 40000;  // ten times a stream's usual buffer
    // One letter for each recorder, so a line that mixes the two is seen at once.
    const std::string texts[] = {std::string(kLength, 'a'), std::string(kLength, 'b')};
    Client clients[2];
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(clients[i].Connect(group.At(i).Port()), 0);
    // Counted across both threads and checked after they have ended, which keeps the test's
    // assertions on its own thread.
    std::atomic<int> failed{0};
    std::vector<std::thread> senders;
    for (int i = 0; i < 2; ++i)
        senders.emplace_back([&, i] {
            // i is captured by value, as the loop goes on changing its own; the clients, the texts
            // and the counter outlive the threads, which are joined below.
            const Bytes message = Message(texts[i]);
            for (int n = 0; n < kSends; ++n)
                if (kelmc_send(clients[i].inst.get(), clients[i].peer, 0, 2609, message.data(),
                               static_cast<std::uint32_t>(message.size())) != 0)
                    ++failed;
        });
    for (std::thread& sender : senders)
        sender.join();
    ASSERT_EQ(failed.load(), 0);
    const QString log = QString::fromStdString(options.logPath);
    const QRegularExpression command(QStringLiteral(" command \\d+ 2609 "));
    // The sends wait for no reply, so the log may lag behind. The loop below starts once all 2 *
    // 20 = 40 lines are whole.
    ASSERT_TRUE(WaitUntil([&] { return testsupport::WholeLogLines(log).filter(command).size() >= 2 * kSends; }));
    int whole[2] = {0, 0};
    // The text must be all a or all b up to the end of the line, so a piece of the other
    // recorder's line anywhere in it breaks the match.
    const QRegularExpression line(QStringLiteral("^@([12]) command \\d+ 2609 \\d+ status=-1 text=(a+|b+)$"));
    for (const QString& text : testsupport::WholeLogLines(log)) {
        if (!text.contains(u" command "))
            continue;
        const QRegularExpressionMatch m = line.match(text);
        ASSERT_TRUE(m.hasMatch()) << "a mixed or cut line of " << text.size() << " characters: "
                                  << text.left(120).toStdString() << "...";
        const int recorder = m.captured(1).toInt() - 1;
        // The pattern accepts any length and either letter; this comparison demands the full 40000
        // characters and the letter of the recorder named at the start.
        EXPECT_EQ(m.captured(2).toStdString(), texts[recorder]);
        ++whole[recorder];
    }
    // The exact count shows that no line was lost or written twice.
    EXPECT_EQ(whole[0], kSends);
    EXPECT_EQ(whole[1], kSends);

    // A line without its end is being written: no reader takes it.
    const QString cut = dir.filePath(QStringLiteral("cut.txt"));
    // Two whole lines, an empty one between them and a last one without its end. The empty one is
    // left out of the result too.
    WriteFile(cut.toStdString(), "@1 command 1 2609 5 text=a\n\n@2 command 1 2609 5 text=b\n@1 command 1 26");
    EXPECT_EQ(testsupport::WholeLogLines(cut),
              (QStringList{QStringLiteral("@1 command 1 2609 5 text=a"), QStringLiteral("@2 command 1 2609 5 text=b")}));
    EXPECT_EQ(testsupport::LoggedCommands(cut, 0).size(), 0) << "a group's lines start with the recorder";
}

TEST(RecorderProcess, CountStartsRecordersOnConsecutivePorts)
{
    RecorderChild proc;
    ASSERT_TRUE(proc.Start({"--port", "0", "--count", "3"}));
    ASSERT_TRUE(proc.ReadUntil("listening")) << proc.output;
    // Counts the lines in the output so far. p moves on by one after each find, as a search from
    // the same place would find the same line again.
    auto listening = [&] {
        std::size_t lines = 0;
        for (std::size_t p = 0; (p = proc.output.find("listening 127.0.0.1 ", p)) != std::string::npos; ++p)
            ++lines;
        return lines;
    };
    // Reading goes on until three lines are there and the output ends with a line end, so that the
    // last port is not cut short. The text waited for is not expected to come; each call just
    // gathers output for 50 ms.
    const auto until = std::chrono::steady_clock::now() + 5s;
    while ((listening() < 3 || proc.output.back() != '\n') && std::chrono::steady_clock::now() < until)
        proc.ReadUntil("(more output)", 50ms);  // reads what comes within the time
    ASSERT_EQ(listening(), 3u) << proc.output;
    int ports[3] = {};
    std::size_t at = 0;
    // Each search starts one character past the line found before, so the ports are taken in the
    // order of the output.
    for (int& port : ports) {
        at = proc.output.find("listening 127.0.0.1 ", at);
        ASSERT_EQ(std::sscanf(proc.output.c_str() + at, "listening 127.0.0.1 %d", &port), 1);
        ++at;
    }
    EXPECT_EQ(ports[1], ports[0] + 1);
    EXPECT_EQ(ports[2], ports[0] + 2);

    ASSERT_TRUE(proc.Write("at 3 login 12\n"));
    ASSERT_TRUE(proc.ReadUntil("ok login 12\n")) << proc.output;
    Client client;
    // Recorder 3 of the control line is the third port listed, and the login there must show the
    // status just set.
    ASSERT_EQ(client.Connect(ports[2]), 0);
    Bytes reply(356);
    std::uint32_t len = 356;
    const Bytes login = LoginBlock("admin", "pw");
    ASSERT_EQ(kelmc_command(client.inst.get(), client.peer, 0, kLogin, login.data(), 356, reply.data(), &len, 5), 0);
    EXPECT_EQ(Word(reply.data()), 12u);
    ASSERT_TRUE(proc.Write("quit\n"));
    EXPECT_EQ(proc.Wait(), 0);

    RecorderChild tooMany;
    // The second recorder would need port 65536, which does not exist, so the tool refuses to
    // start with exit code 2.
    ASSERT_TRUE(tooMany.Start({"--port", "65535", "--count", "2"}));
    EXPECT_EQ(tooMany.Wait(), 2);
}
