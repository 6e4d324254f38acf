// The ONVIF device responder: what it accepts as a login, what it answers,
// its control lines and the onvif-device program.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QProcess>
#include <optional>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tools/OnvifDevice.h"

namespace {

using tools::OnvifDevice;

// Sends one request and reads the whole answer (the responder closes after it).
std::string Exchange(int port, const std::string& path, const std::string& body)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        ::close(fd);
        // An empty answer stands for a refused connection, so a caller that looks for a text in it
        // fails at its own check.
        return {};
    }
    // The Content-Length is the size of the body alone, which tells the responder where the
    // request ends while this side keeps the connection open for the answer.
    const std::string request = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
                                std::to_string(body.size()) + "\r\n\r\n" + body;
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string answer;
    char buffer[4096];
    for (;;) {
        // The 5 seconds count anew for each piece. When they run out, what has come so far is
        // returned, so a silent responder fails the caller's check instead of hanging the test.
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 5000) <= 0)
            break;
        const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
        // 0 is the responder's close and marks the end of the answer; the headers are not parsed
        // for a length.
        if (n <= 0)
            break;
        answer.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return answer;
}

// A login as the envelope carries it. The defaults make one that the responder accepts with its
// default options, so a test changes just the field it is about.
struct Token {
    std::string user = "admin";
    std::string password = "6083";
    std::string type = "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-username-token-profile-1.0#PasswordDigest";
    QByteArray nonce = QByteArray(16, '\x5a');
    qint64 createdOffsetSeconds = 0;
    bool clearPassword = false;  // the password itself instead of the digest
};

// Without a token the envelope has no header at all, which is a request without a login rather
// than one with an empty login.
std::string Envelope(const std::string& operation, const std::optional<Token>& token)
{
    std::string header;
    if (token) {
        // Taken once, because the same text goes into the digest and into the Created element. Two
        // readings of the clock could fall into different seconds and spoil a right login.
        const QByteArray created =
            QDateTime::currentDateTimeUtc().addSecs(token->createdOffsetSeconds).toString(Qt::ISODate).toLatin1();
        // The digest is Base64(SHA-1(nonce + created + password)) over the raw bytes of the nonce,
        // whereas the header below carries the nonce in Base64.
        const QByteArray digest =
            QCryptographicHash::hash(token->nonce + created + QByteArray::fromStdString(token->password),
                                     QCryptographicHash::Sha1)
                .toBase64();
        header = "<s:Header><wsse:Security xmlns:wsse=\"x\" xmlns:wsu=\"y\"><wsse:UsernameToken><wsse:Username>" +
                 token->user + "</wsse:Username><wsse:Password Type=\"" + token->type + "\">" +
                 (token->clearPassword ? token->password : digest.toStdString()) + "</wsse:Password><wsse:Nonce>" +
                 token->nonce.toBase64().toStdString() + "</wsse:Nonce><wsu:Created>" + created.toStdString() +
                 "</wsu:Created></wsse:UsernameToken></wsse:Security></s:Header>";
    }
    return "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\" xmlns:tds=\"d\">" + header +
           "<s:Body><tds:" + operation + "/></s:Body></s:Envelope>";
}

// GoogleTest makes a new fixture object for each test, so the nonces seen, the faults set and the
// requests noted by one test do not reach the next.
class Responder : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(device_.Start(&error)) << error;
    }
    std::string Ask(const std::string& operation, const std::optional<Token>& token,
                    const std::string& path = OnvifDevice::kDevicePath)
    {
        return Exchange(device_.Port(), path, Envelope(operation, token));
    }
    OnvifDevice device_{tools::OnvifDeviceOptions{}};
};

TEST_F(Responder, AcceptsOnlyAFreshDigestOfTheRightLogin)
{
    struct Case {
        const char* what;
        Token token;
        bool accepted;
    };
    // Every token has a nonce of its own unless it is reused on purpose.
    auto token = [](char n, auto change) {
        Token t;
        // Fifteen equal bytes and one of the case's own make 16, so two tokens differ in their
        // nonce by the last byte alone.
        t.nonce = QByteArray(15, 'n') + n;
        change(t);
        return t;
    };
    auto same = [](Token&) {};
    // Kept in a variable because two cases below send it. Envelope stamps the time anew at each
    // sending, so it is the nonce that the two requests are sure to share.
    const Token reused = token('r', same);
    // The order counts: the reused token must be accepted once before its second use can be
    // refused. The two offsets lie on either side of the allowed age: 60 seconds pass, 3600 do
    // not.
    const Case cases[] = {
        {"right", token('a', same), true},
        {"wrong password", token('b', [](Token& t) { t.password = "x"; }), false},
        {"wrong user", token('c', [](Token& t) { t.user = "root"; }), false},
        {"password in clear",
         token('d', [](Token& t) {
             // The type changes together with the content, so the token is a consistent one in
             // clear text and is refused for that, not for a digest that does not match.
             t.type = "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-username-token-profile-1.0#PasswordText";
             t.clearPassword = true;
         }),
         false},
        {"created an hour ago", token('e', [](Token& t) { t.createdOffsetSeconds = -3600; }), false},
        {"created a minute ago", token('f', [](Token& t) { t.createdOffsetSeconds = -60; }), true},
        {"a nonce first seen", reused, true},
        {"the same nonce again", reused, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string answer = Ask("GetDeviceInformation", c.token);
        // The status line must open the answer, hence the comparison with position 0; a mere
        // occurrence further on would not do.
        EXPECT_EQ(answer.find("HTTP/1.1 200 OK") == 0, c.accepted) << answer.substr(0, 200);
        EXPECT_EQ(answer.find("ter:NotAuthorized") != std::string::npos, !c.accepted);
        ASSERT_FALSE(device_.Requests().empty());
        // The last noted request is the one just answered, as the cases run one after another. For
        // this operation authorized and refused are opposites.
        EXPECT_EQ(device_.Requests().back().authorized, c.accepted);
        EXPECT_EQ(device_.Requests().back().refused, !c.accepted);
    }
    // The clock and the capabilities need no login; the others do.
    EXPECT_EQ(Ask("GetSystemDateAndTime", std::nullopt).find("HTTP/1.1 200 OK"), 0u);
    EXPECT_EQ(Ask("GetCapabilities", std::nullopt).find("HTTP/1.1 200 OK"), 0u);
    EXPECT_NE(Ask("GetDeviceInformation", std::nullopt).find("ter:NotAuthorized"), std::string::npos);
    EXPECT_NE(Ask("GetProfiles", std::nullopt, OnvifDevice::kMediaPath).find("ter:NotAuthorized"),
              std::string::npos);
}

TEST_F(Responder, AnswersEachOperationOnlyAtItsService)
{
    struct Case {
        const char* operation;
        const char* path;
        const char* expected;
    };
    // No case sends a login. GetProfiles at the device path still gets ActionNotSupported and not
    // NotAuthorized, so the service is checked before the login.
    const Case cases[] = {
        {"GetSystemDateAndTime", OnvifDevice::kDevicePath, "<tt:UTCDateTime>"},
        {"GetCapabilities", OnvifDevice::kDevicePath, "/onvif/media_service</tt:XAddr>"},
        {"GetSystemDateAndTime", OnvifDevice::kMediaPath, "ter:ActionNotSupported"},
        {"GetProfiles", OnvifDevice::kDevicePath, "ter:ActionNotSupported"},
        {"Reboot", OnvifDevice::kDevicePath, "ter:ActionNotSupported"},
    };
    for (const Case& c : cases)
        EXPECT_NE(Ask(c.operation, std::nullopt, c.path).find(c.expected), std::string::npos) << c.operation;
    EXPECT_NE(Exchange(device_.Port(), OnvifDevice::kDevicePath, "<not xml").find("ter:WellFormed"),
              std::string::npos);

    // With this fault the capabilities name a media service on another host and port than the
    // responder's own.
    device_.SetFault(tools::kFaultForeignMedia, true);
    EXPECT_NE(Ask("GetCapabilities", std::nullopt).find("http://192.0.2.55:8999/onvif/media_service"),
              std::string::npos);
    // The clock normally needs no login; under this fault even it gets a 401 with an HTTP Digest
    // challenge instead of a SOAP answer.
    device_.SetFaults(tools::kFaultOnly401);
    const std::string challenge = Ask("GetSystemDateAndTime", std::nullopt);
    EXPECT_EQ(challenge.find("HTTP/1.1 401"), 0u);
    EXPECT_NE(challenge.find("WWW-Authenticate: Digest realm=\"onvif-device\", qop=\"auth\""), std::string::npos);
}

TEST_F(Responder, ControlLines)
{
    struct Case {
        const char* line;
        const char* answer;
    };
    // One script for one device: each line works on the state the earlier ones left. After silent
    // and clock-skew are set and silent is cleared, for example, the list holds clock-skew alone.
    // The quit comes last and is checked after the loop.
    const Case cases[] = {
        {"faults", "ok faults"},
        {"fault silent on", "ok fault silent on"},
        {"fault clock-skew on", "ok fault clock-skew on"},
        {"faults", "ok faults silent clock-skew"},
        {"fault silent off", "ok fault silent off"},
        {"faults", "ok faults clock-skew"},
        {"fault none", "ok fault none"},
        {"faults", "ok faults"},
        {"fault loud on", "error unknown fault loud"},
        {"requests", "ok requests 0"},
        {"", ""},
        {"# a comment", ""},
        {"dance", "error unknown line: dance"},
        {"quit", "ok quit"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(device_.Execute(c.line), c.answer) << c.line;
    EXPECT_TRUE(device_.QuitRequested());
    // A new fault must raise this count, and its name must be found again by OnvifFaultByName, or
    // no control line could set it.
    EXPECT_EQ(tools::OnvifFaultNames().size(), 10u);
    for (const std::string& name : tools::OnvifFaultNames())
        EXPECT_TRUE(tools::OnvifFaultByName(name).has_value()) << name;
}

TEST(OnvifDeviceProgram, StartsTakesControlLinesAndQuits)
{
    QProcess process;
    // Port 0 lets the system choose a free port, which the test then has to learn from the
    // program's output.
    process.start(QStringLiteral(ONVIF_DEVICE_PATH), {QStringLiteral("--port"), QStringLiteral("0"),
                                                      QStringLiteral("--fault"), QStringLiteral("no-profiles")});
    ASSERT_TRUE(process.waitForStarted(5000));
    QByteArray out;
    // Gathers output in out until the text is there, with one limit of 5 seconds over all reads.
    // Nothing is thrown away, so earlier answers can still be looked up afterwards.
    auto readUntil = [&](const QByteArray& what) {
        QDeadlineTimer deadline(5000);
        while (!out.contains(what) && !deadline.hasExpired()) {
            process.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
            out += process.readAllStandardOutput();
        }
        return out.contains(what);
    };
    ASSERT_TRUE(readUntil("/onvif/device_service\n"));
    EXPECT_TRUE(out.startsWith("listening 127.0.0.1 "));
    // The prefix has 20 characters. With a port of 40123 the line ends at 25 and the five digits
    // between are taken; toInt gives 0 for anything that is not a number, which the next check
    // catches.
    const int port = out.mid(20, out.indexOf('\n') - 20).toInt();
    EXPECT_GT(port, 0);
    // The status code follows "HTTP/1.1 ", which is 9 characters long.
    EXPECT_EQ(Exchange(port, OnvifDevice::kDevicePath, Envelope("GetSystemDateAndTime", std::nullopt)).find("200 OK"),
              9u);
    // The answers come in the order of the lines, so once the one to quit is read the other two
    // are in out as well. The one request counted is the clock request above.
    process.write("faults\nrequests\nquit\n");
    EXPECT_TRUE(readUntil("ok quit\n"));
    EXPECT_TRUE(out.contains("ok faults no-profiles\n"));
    EXPECT_TRUE(out.contains("ok requests 1 GetSystemDateAndTime\n")) << out.toStdString();
    ASSERT_TRUE(process.waitForFinished(5000));
    EXPECT_EQ(process.exitCode(), 0);

    // An unknown fault name ends the program at once with exit code 2, unlike the 0 after a quit.
    QProcess bad;
    bad.start(QStringLiteral(ONVIF_DEVICE_PATH), {QStringLiteral("--fault"), QStringLiteral("loud")});
    ASSERT_TRUE(bad.waitForFinished(5000));
    EXPECT_EQ(bad.exitCode(), 2);
}

}  // namespace
