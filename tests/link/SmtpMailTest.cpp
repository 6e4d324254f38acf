// The SMTP sender against a scripted server on 127.0.0.1 (plain and TLS,
// with a certificate made by openssl for the test).

#include <gtest/gtest.h>

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/ssl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "link/SmtpMail.h"
#include "support/ChildProcess.h"
#include "support/HeldNameLookup.h"
#include "support/LogCapture.h"
#include "support/TestEnv.h"

namespace {

// One connection, answered line by line. answer() gives the reply to a
// command line: "" says nothing, "<close>" closes the connection, "<tls>"
// answers 220 and starts TLS.
class ScriptedSmtp {
public:
    // Sent piece by piece with a 30 ms pause after each, so a test can split one reply line over
    // several packets.
    std::vector<std::string> greeting{"220 test ESMTP\r\n"};
    // Called on the server's thread with each command line, its CR LF removed, and once with "<end
    // of data>" after a mail. Nothing locks it, so set it before Start().
    std::function<std::string(const std::string&)> answer;
    // The certificate and key are PEM files, read when TLS starts; a test without TLS leaves both
    // empty.
    std::string certFile;
    std::string keyFile;
    // When set, the handshake comes before the greeting instead of after a "<tls>" answer.
    bool implicitTls = false;

    // Listens already here, so Port() is valid and a client can connect before Start(); the
    // connection then waits in the backlog.
    ScriptedSmtp()
    {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listen_, 1);
        // sin_port was left 0, which lets the kernel pick a free port; it has to be read back to
        // be known.
        socklen_t len = sizeof a;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        answer = [this](const std::string& line) { return DefaultAnswer(line); };
    }
    // The order matters: stop_ ends the thread's loops, whose polls last 50 ms at most, and the
    // join comes before the listener and the TLS context it uses are released.
    ~ScriptedSmtp()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        ::close(listen_);
        if (ctx_)
            SSL_CTX_free(ctx_);
    }

    int Port() const { return port_; }
    void Start()
    {
        thread_ = std::thread([this] { Serve(); });
    }
    // Everything the client sent, mail text included, and after a handshake in its decrypted form.
    // Returned as a copy, because the server's thread may still be appending.
    std::string Received()
    {
        std::lock_guard l(lock_);
        return received_;
    }
    // The last mail as sent, with its final CR LF but without the closing dot line; doubled
    // leading dots and the transfer encoding are still in it. Empty until a whole mail has come.
    std::string Data()
    {
        std::lock_guard l(lock_);
        return data_;
    }

    // The replies of a server that accepts everything. Tests that script one command hand the
    // other lines to this, so the dialogue goes on as usual around the scripted reply.
    std::string DefaultAnswer(const std::string& line)
    {
        // rfind with position 0 can match at the start only, so this is a prefix test that does
        // not search the whole line.
        if (line.rfind("EHLO", 0) == 0)
            return "250-test\r\n250-SIZE 1000\r\n250 AUTH LOGIN\r\n";
        if (line.rfind("AUTH LOGIN", 0) == 0)
            return "334 VXNlcm5hbWU6\r\n";
        if (line.rfind("MAIL", 0) == 0 || line.rfind("RCPT", 0) == 0)
            return "250 ok\r\n";
        if (line.rfind("DATA", 0) == 0)
            return "354 go\r\n";
        if (line.rfind("QUIT", 0) == 0)
            return "221 bye\r\n";
        if (line == "<end of data>")
            return "250 queued\r\n";
        // A line that matches no command is taken as part of the login. The first one, the
        // account, gets another 334 that asks for the password; the next one gets 235. The step is
        // kept for the life of the server.
        if (authStep_ == 0) {
            ++authStep_;
            return "334 UGFzc3dvcmQ6\r\n";
        }
        return "235 fine\r\n";
    }

private:
    // Appends what one receive brings, which may be part of a line or several lines, so the caller
    // has to look for line ends itself. False means that the peer closed, an error came, 10 s
    // passed or the server is stopping.
    bool Read(std::string& buffer)
    {
        char chunk[4096];
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!stop_ && std::chrono::steady_clock::now() < deadline) {
            // Bytes that OpenSSL has already decrypted no longer show on the socket. Polling then
            // could wait for data that is at hand, so the poll is skipped while any are pending.
            if (ssl_ && SSL_pending(ssl_) == 0) {
                pollfd p{fd_, POLLIN, 0};
                if (::poll(&p, 1, 50) <= 0)
                    continue;
            } else if (!ssl_) {
                pollfd p{fd_, POLLIN, 0};
                if (::poll(&p, 1, 50) <= 0)
                    continue;
            }
            const int n = ssl_ ? SSL_read(ssl_, chunk, sizeof chunk) : static_cast<int>(::recv(fd_, chunk, sizeof chunk, 0));
            if (n <= 0)
                return false;
            buffer.append(chunk, static_cast<std::size_t>(n));
            // The buffer belongs to Serve() and needs no lock; received_ is also read by the
            // test's thread.
            std::lock_guard l(lock_);
            received_.append(chunk, static_cast<std::size_t>(n));
            return true;
        }
        return false;
    }
    // MSG_NOSIGNAL matters on the plain path: a client that has already hung up would otherwise
    // end the test program with SIGPIPE.
    void Write(const std::string& s)
    {
        if (ssl_)
            SSL_write(ssl_, s.data(), static_cast<int>(s.size()));
        else
            ::send(fd_, s.data(), s.size(), MSG_NOSIGNAL);
    }
    // Runs the server's side of the handshake on the connection already accepted. Once it
    // succeeds, ssl_ is set and Read() and Write() go through TLS. False if the certificate or key
    // cannot be loaded or the handshake fails.
    bool StartTls()
    {
        ctx_ = SSL_CTX_new(TLS_server_method());
        if (SSL_CTX_use_certificate_file(ctx_, certFile.c_str(), SSL_FILETYPE_PEM) != 1 ||
            SSL_CTX_use_PrivateKey_file(ctx_, keyFile.c_str(), SSL_FILETYPE_PEM) != 1)
            return false;
        ssl_ = SSL_new(ctx_);
        SSL_set_fd(ssl_, fd_);
        return SSL_accept(ssl_) == 1;
    }
    // The thread's body: takes one connection, greets, then cuts the buffer into command lines or,
    // after DATA, into one mail. Bytes behind a cut stay in the buffer for the next round, so
    // neither split nor joined packets matter.
    void Serve()
    {
        pollfd p{listen_, POLLIN, 0};
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Short polls instead of a blocking accept let the destructor end a server that no client
        // ever reaches; without a client the thread gives up after 10 s.
        while (!stop_ && ::poll(&p, 1, 50) <= 0) {
            if (std::chrono::steady_clock::now() > deadline)
                return;
        }
        if (stop_)
            return;
        fd_ = ::accept(listen_, nullptr, nullptr);
        if (implicitTls && !StartTls()) {
            ::close(fd_);
            return;
        }
        // The pause lets each piece go out before the next one is written, so that they are likely
        // to reach the client in separate reads.
        for (const std::string& piece : greeting) {
            Write(piece);
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        std::string buffer;
        bool inData = false;
        while (!stop_) {
            std::size_t end;
            if (inData) {
                // The search covers the whole buffer, so an end mark split over two reads is found
                // once its rest has arrived.
                end = buffer.find("\r\n.\r\n");
                if (end == std::string::npos) {
                    if (!Read(buffer))
                        break;
                    continue;
                }
                {
                    std::lock_guard l(lock_);
                    // Keeps the CR LF that ends the last text line. For "Hi\r\n.\r\n" end is 2:
                    // data_ becomes "Hi\r\n", and the erase below removes all 7 bytes.
                    data_ = buffer.substr(0, end + 2);
                }
                buffer.erase(0, end + 5);
                inData = false;
                // Called after data_ is stored and the lock released, since the answer may call
                // Data(), which takes the same non-recursive mutex. An empty answer still sends
                // 250 here, so silence cannot be scripted at this point.
                const std::string reply = answer("<end of data>");
                Write(reply.empty() ? "250 queued\r\n" : reply);
                continue;
            }
            end = buffer.find("\r\n");
            if (end == std::string::npos) {
                if (!Read(buffer))
                    break;
                continue;
            }
            const std::string line = buffer.substr(0, end);
            buffer.erase(0, end + 2);
            const std::string reply = answer(line);
            if (reply == "<close>")
                break;
            // The 220 has to go out in the clear, because the client starts its handshake only
            // after reading it. The loop then carries on over TLS and expects the client's next
            // command.
            if (reply == "<tls>") {
                Write("220 go ahead\r\n");
                if (!StartTls())
                    break;
                continue;
            }
            Write(reply);
            // Only a 354 reply switches to reading mail text. After a refusal or silence, what the
            // client sends next is still read as commands.
            if (line.rfind("DATA", 0) == 0 && reply.rfind("354", 0) == 0)
                inData = true;
        }
        // Announces the end of the TLS stream before the socket closes. The context stays for the
        // destructor to free.
        if (ssl_) {
            SSL_shutdown(ssl_);
            SSL_free(ssl_);
            ssl_ = nullptr;
        }
        ::close(fd_);
    }

    int listen_ = -1;
    // The accepted connection, opened, used and closed by the server's thread alone.
    int fd_ = -1;
    int port_ = 0;
    int authStep_ = 0;
    // Created by StartTls() on the server's thread and freed by the destructor after the join.
    SSL_CTX* ctx_ = nullptr;
    SSL* ssl_ = nullptr;
    // Set by the destructor on the test's thread and polled by the server's loops, hence atomic.
    std::atomic<bool> stop_{false};
    // Guards received_ and data_, which the server's thread writes while the test reads them.
    std::mutex lock_;
    std::string received_;
    std::string data_;
    std::thread thread_;
};

// Complete settings for a mail to the scripted server. Authentication is not asked for here; tests
// that need it set mail_auth to 1.
EmailSettings Settings(int port)
{
    EmailSettings s;
    s.mail_server = QStringLiteral("127.0.0.1:%1").arg(port);
    s.mail_sendaddr = QStringLiteral("nvr@example.org");
    s.mail_destaddr = QStringLiteral("guard@example.org");
    s.mail_title = QStringLiteral("Title");
    s.mail_content = QStringLiteral("Content");
    s.mail_account = QStringLiteral("operator");
    s.mail_password = QStringLiteral("p4ssw0rd-secret");
    return s;
}

// A short time-out keeps the tests in which the server falls silent brief.
SmtpOptions Quick()
{
    SmtpOptions o;
    o.timeout = std::chrono::milliseconds(1500);
    return o;
}

// The text of a received mail's body: after the header, doubled leading dots
// made single, quoted-printable decoded (soft line breaks joined).
std::string DecodedBody(const std::string& data)
{
    std::string text;
    // The first empty line ends the header. Data without one gives an empty text, which then fails
    // the caller's comparison.
    std::size_t at = data.find("\r\n\r\n");
    if (at == std::string::npos)
        return text;
    at += 4;
    while (at < data.size()) {
        std::size_t end = data.find("\r\n", at);
        if (end == std::string::npos)
            end = data.size();
        std::string line = data.substr(at, end - at);
        at = end + 2;
        // Dot doubling was put on last, over the encoded text, so it comes off first: "..hidden"
        // becomes ".hidden".
        if (line.rfind("..", 0) == 0)
            line.erase(0, 1);
        // A "=" at the end of a line marks a break that the encoder put in. It is dropped and the
        // next line joined on without a CR LF.
        const bool soft = !line.empty() && line.back() == '=';
        if (soft)
            line.pop_back();
        for (std::size_t i = 0; i < line.size(); ++i) {
            // Two hex digits must follow within the line: "=3D" gives "=". Any other "=" is copied
            // as it stands, so a wrongly encoded text shows up as a difference.
            if (line[i] == '=' && i + 2 < line.size() && std::isxdigit(static_cast<unsigned char>(line[i + 1])) &&
                std::isxdigit(static_cast<unsigned char>(line[i + 2]))) {
                text += static_cast<char>(std::stoi(line.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                text += line[i];
            }
        }
        if (!soft)
            text += "\r\n";
    }
    return text;
}

// Counts the bytes of the longest line without its CR LF: "ab\r\nabcd\r\n" gives 4. A last line
// with no line end counts too. The text is measured as sent, before any decoding.
std::size_t LongestLine(const std::string& data)
{
    std::size_t longest = 0;
    for (std::size_t at = 0; at < data.size();) {
        std::size_t end = data.find("\r\n", at);
        if (end == std::string::npos)
            end = data.size();
        longest = std::max(longest, end - at);
        at = end + 2;
    }
    return longest;
}

// The code must match in full, whether a blank, a hyphen or nothing follows it. A reply shorter
// than the code, or a null one, is no match.
TEST(SmtpReplyHasCode, Table)
{
    EXPECT_TRUE(SmtpReplyHasCode("250 ok", "250"));
    EXPECT_TRUE(SmtpReplyHasCode("250-first", "250"));
    EXPECT_TRUE(SmtpReplyHasCode("250", "250"));
    EXPECT_FALSE(SmtpReplyHasCode("25", "250"));
    EXPECT_FALSE(SmtpReplyHasCode("2", "250"));
    EXPECT_FALSE(SmtpReplyHasCode("251 ok", "250"));
    EXPECT_FALSE(SmtpReplyHasCode(nullptr, "250"));
}

TEST(SmtpMail, PlainDialogueWithoutAuthentication)
{
    ScriptedSmtp server;
    // The code itself is split, so the sender has to gather a whole line before it judges the
    // reply.
    server.greeting = {"22", "0 split greeting\r\n"};
    server.Start();
    EmailSettings s = Settings(server.Port());
    s.mail_server = QStringLiteral("127.0.0.1:%1").arg(server.Port());
    // Holds a lone LF, a CR LF and a lone CR, each of which must arrive as CR LF, and two lines
    // with leading dots, which must gain one dot: "..two dots" is sent as "...two dots".
    const QString body = QStringLiteral(".hidden\nline two\r\n..two dots\rend");
    // A line break in a subject would start a new header line. Each of the two characters is
    // expected to become a blank, hence the double blank checked below.
    const QString subject = QStringLiteral("Alarm\r\non door");
    EXPECT_EQ(SendSmtpMail(s, &body, &subject, Quick()), 0);
    // The call may return before the server's thread has recorded QUIT, so wait for it, for up to
    // 100 times 20 ms.
    for (int i = 0; i < 100 && server.Received().find("QUIT\r\n") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::string received = server.Received();
    // Finding the text at position 0 checks the order of the commands as well as their wording.
    EXPECT_EQ(received.rfind("EHLO 127.0.0.1\r\nMAIL FROM:<nvr@example.org>\r\nRCPT TO:<guard@example.org>\r\nDATA\r\n", 0),
              0u)
        << received;
    EXPECT_EQ(received.find("AUTH"), std::string::npos);
    EXPECT_NE(received.find("QUIT\r\n"), std::string::npos);
    const std::string data = server.Data();
    EXPECT_NE(data.find("Subject: Alarm  on door\r\n"), std::string::npos) << data;
    EXPECT_NE(data.find("From: <nvr@example.org>\r\n"), std::string::npos);
    EXPECT_NE(data.find("To: <guard@example.org>\r\n"), std::string::npos);
    EXPECT_NE(data.find("Date: "), std::string::npos);
    EXPECT_NE(data.find("Message-ID: <"), std::string::npos);
    EXPECT_NE(data.find("Content-Type: text/plain; charset=UTF-8\r\n"), std::string::npos);
    EXPECT_NE(data.find("\r\n\r\n..hidden\r\nline two\r\n...two dots\r\nend\r\n"), std::string::npos) << data;
}

TEST(SmtpMail, CallerTextsWinAndLongBodiesAreCutOnACharacter)
{
    ScriptedSmtp server;
    server.Start();
    const EmailSettings s = Settings(server.Port());
    // The 3070 letters and the two bytes of the é make 3072, one more than the 3071 bytes the next
    // test sends whole. Cutting at 3071 would leave half a character, so 3070 bytes are expected
    // and "tail" is lost too.
    QString body = QString(3070, u'a') + QStringLiteral("\u00e9tail");  // é is two bytes: cut before it
    // A null subject makes the sender fall back to the title of the settings, while the body given
    // here replaces their content.
    EXPECT_EQ(SendSmtpMail(s, &body, nullptr, Quick()), 0);
    const std::string data = server.Data();
    EXPECT_NE(data.find("Subject: Title\r\n"), std::string::npos);
    EXPECT_EQ(DecodedBody(data), std::string(3070, 'a') + "\r\n");
}

// A server that holds to the line limit (998 octets without the line end)
// takes every body, and the text it receives decodes to the body's bytes
// (line ends as CR LF): long lines, non-ASCII text, dots and blanks where a
// line is broken.
TEST(SmtpMail, LongLinesPassAStrictServerAndDecodeToTheBody)
{
    // 2 + 3 + 4 bytes for the characters, one for the blank and one for "=" make 11; 270 times
    // that is 2970, short enough to be sent uncut.
    const QString mixed = QStringLiteral("\u00e9\ud55c\U0001F600 =").repeated(270);  // 11 bytes each
    // The last case puts dots, blanks and a tab around the 76-character line limit of
    // quoted-printable and before line ends. Its literal "=3D." must come back unchanged, which
    // works only if the "=" is itself encoded.
    const struct {
        const char* name;
        QString body;
        std::string expected;
    } cases[] = {
        {"one line of the largest body", QString(3071, u'x'), std::string(3071, 'x') + "\r\n"},
        {"a long line of non-ASCII text", mixed, mixed.toUtf8().toStdString() + "\r\n"},
        {"dots and blanks where lines break",
         QString(75, u'a') + QStringLiteral(".\n.\n") + QString(74, u'b') + QStringLiteral(" \ntab\t\r\n=3D.") +
             QString(1200, u'c') + QStringLiteral("\r.end"),
         std::string(75, 'a') + ".\r\n.\r\n" + std::string(74, 'b') + " \r\ntab\t\r\n=3D." + std::string(1200, 'c') +
             "\r\n.end\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedSmtp server;
        // Measures the lines as they came over the wire. One above 998 bytes is refused with 500,
        // which makes the call below fail.
        server.answer = [&server](const std::string& l) {
            if (l == "<end of data>")
                return std::string(LongestLine(server.Data()) > 998 ? "500 5.5.2 Line too long\r\n"
                                                                     : "250 queued\r\n");
            return server.DefaultAnswer(l);
        };
        server.Start();
        EXPECT_EQ(SendSmtpMail(Settings(server.Port()), &c.body, nullptr, Quick()), 0);
        const std::string data = server.Data();
        EXPECT_NE(data.find("Content-Type: text/plain; charset=UTF-8\r\n"), std::string::npos);
        EXPECT_NE(data.find("Content-Transfer-Encoding: quoted-printable\r\n"), std::string::npos) << data;
        const std::string decoded = DecodedBody(data);
        // A plain truth check keeps thousands of bytes out of the failure message; the two sizes
        // are printed instead.
        EXPECT_TRUE(decoded == c.expected) << decoded.size() << " bytes decoded of " << c.expected.size();
    }
}

// The server's name goes through the lookup of the options.
TEST(SmtpMail, TheServersNameIsLookedUp)
{
    ScriptedSmtp server;
    server.Start();
    EmailSettings s = Settings(server.Port());
    s.mail_server = QStringLiteral("mail.test:%1").arg(server.Port());
    auto held = std::make_shared<testsupport::HeldNameLookup>();
    // Released before the call, so this lookup does not hold the sender up.
    held->Release();
    SmtpOptions o = Quick();
    o.resolve = testsupport::HeldNameLookup::Resolver(held);
    EXPECT_EQ(SendSmtpMail(s, nullptr, nullptr, o), 0);
    // The lookup gets the host without its port, and the EHLO checked below carries the same name.
    EXPECT_EQ(held->Host(), "mail.test");
    EXPECT_EQ(server.Received().rfind("EHLO mail.test\r\n", 0), 0u);
}

// A name server that never replies: the stop, or the time-out, ends the call
// while the lookup still waits; the lookup's late answer goes nowhere and
// its thread lets go of what it held.
TEST(SmtpMail, ALookupThatDoesNotAnswerDoesNotHoldTheCall)
{
    // In the first case the time-out is 30 s, so that the stop comes well before it; in the second
    // no stop is ever set.
    const struct {
        const char* name;
        bool stop;
        std::chrono::milliseconds timeout;
    } cases[] = {
        {"stopped", true, std::chrono::seconds(30)},
        {"time-out", false, std::chrono::milliseconds(300)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedSmtp server;  // never answers
        EmailSettings s = Settings(server.Port());
        s.mail_server = QStringLiteral("silent.test:%1").arg(server.Port());
        auto held = std::make_shared<testsupport::HeldNameLookup>();
        // Watches the lookup's state without keeping it alive, so that the end of the test can
        // tell when the last owner has let go.
        const std::weak_ptr<testsupport::HeldNameLookup> watch = held;
        std::atomic<bool> stop{false};
        SmtpOptions o;
        o.timeout = c.timeout;
        o.stop = &stop;
        o.resolve = testsupport::HeldNameLookup::Resolver(held);
        std::thread stopper([&] {
            // Stops only once the lookup has begun, so that the call is ended inside the wait and
            // not before it.
            if (c.stop && testsupport::WaitUntil([&] { return held->Started(); }))
                stop = true;
        });
        EXPECT_EQ(SendSmtpMail(s, nullptr, nullptr, o), 1);
        stopper.join();
        EXPECT_TRUE(held->Started());
        EXPECT_FALSE(held->Ended()) << "the call waited for the lookup";
        // The lookup is let go first, then both references held here, the pointer and the resolver
        // in the options, are dropped. What still keeps the object alive after that is the
        // lookup's own side, and it must let go too.
        held->Release();
        held.reset();
        o.resolve = nullptr;
        EXPECT_TRUE(testsupport::WaitUntil([&] { return watch.expired(); }));
    }
}

TEST(SmtpMail, FailuresTable)
{
    // The answer gets the server as well, so that a row can script one command and leave the rest
    // to DefaultAnswer(). A null answer keeps the default for all of them.
    struct Case {
        const char* name;
        std::vector<std::string> greeting;
        std::function<std::string(ScriptedSmtp&, const std::string&)> answer;
    };
    // Each row breaks the dialogue at a different step: at the greeting, at the sender, by a close
    // at the recipient, by no reply to DATA, and by a refusal after the whole mail was sent.
    const Case cases[] = {
        {"short greeting", {"22\r\n"}, nullptr},
        {"refused sender", {"220 hi\r\n"},
         [](ScriptedSmtp& s, const std::string& l) { return l.rfind("MAIL", 0) == 0 ? "550 no\r\n" : s.DefaultAnswer(l); }},
        {"close mid-dialogue", {"220 hi\r\n"},
         [](ScriptedSmtp& s, const std::string& l) { return l.rfind("RCPT", 0) == 0 ? "<close>" : s.DefaultAnswer(l); }},
        {"silence", {"220 hi\r\n"},
         [](ScriptedSmtp& s, const std::string& l) { return l.rfind("DATA", 0) == 0 ? "" : s.DefaultAnswer(l); }},
        {"mail refused", {"220 hi\r\n"},
         [](ScriptedSmtp& s, const std::string& l) { return l == "<end of data>" ? "554 spam\r\n" : s.DefaultAnswer(l); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedSmtp server;
        server.greeting = c.greeting;
        // The references stay valid for the server's thread: the server's destructor joins it at
        // the end of each round, while the row still exists.
        if (c.answer)
            server.answer = [&server, &c](const std::string& l) { return c.answer(server, l); };
        server.Start();
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(SendSmtpMail(Settings(server.Port()), nullptr, nullptr, Quick()), 1);
        // one bounded wait (1.5 s) at most, with room for a busy machine
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
    }
}

// A hyphen after the code means that more lines follow. Were the first line taken as the whole
// reply, the rest would be read as replies to later commands and the dialogue would slip out of
// step.
TEST(SmtpMail, MultiLineRepliesPass)
{
    ScriptedSmtp server;
    server.greeting = {"220-first line\r\n220-second\r\n220 ready\r\n"};
    server.answer = [&server](const std::string& l) {
        return l.rfind("MAIL", 0) == 0 ? std::string("250-ok\r\n250 really\r\n") : server.DefaultAnswer(l);
    };
    server.Start();
    EXPECT_EQ(SendSmtpMail(Settings(server.Port()), nullptr, nullptr, Quick()), 0);
}

TEST(SmtpMail, BadServerTextsAndAddressesFailBeforeConnecting)
{
    ScriptedSmtp server;  // never started: a connection would wait for nothing
    // The ports are empty, not a number, and above 65535. The line breaks in the addresses would
    // end the command early and add one of the caller's own, such as a second RCPT TO.
    const struct {
        const char* name;
        std::function<void(EmailSettings&)> change;
    } cases[] = {
        {"port 0", [](EmailSettings& s) { s.mail_server = QStringLiteral("127.0.0.1:"); }},
        {"port letters", [](EmailSettings& s) { s.mail_server = QStringLiteral("127.0.0.1:abc"); }},
        {"port too large", [](EmailSettings& s) { s.mail_server = QStringLiteral("127.0.0.1:70000"); }},
        {"no host", [](EmailSettings& s) { s.mail_server = QStringLiteral(":25"); }},
        {"CR LF in sender", [](EmailSettings& s) { s.mail_sendaddr = QStringLiteral("a@b>\r\nRCPT TO:<x@y"); }},
        {"LF in recipient", [](EmailSettings& s) { s.mail_destaddr = QStringLiteral("a@b\nDATA"); }},
        {"control in server", [](EmailSettings& s) { s.mail_server = QStringLiteral("127.0.0.1\t:25"); }},
    };
    for (const auto& c : cases) {
        // Every case starts from valid settings and changes one field, so the failure comes from
        // that field.
        EmailSettings s = Settings(server.Port());
        c.change(s);
        EXPECT_EQ(SendSmtpMail(s, nullptr, nullptr, Quick()), 1) << c.name;
    }
}

TEST(SmtpMail, NoAuthenticationInTheClearUnlessAllowed)
{
    {
        // The first half leaves allowAuthWithoutTls at its default: the call must give up with its
        // own result code before it sends AUTH or MAIL. The block ends this server and its log
        // capture before the second half starts.
        ScriptedSmtp server;
        server.Start();
        EmailSettings s = Settings(server.Port());
        s.mail_auth = 1;
        testsupport::LogCapture log;
        EXPECT_EQ(SendSmtpMail(s, nullptr, nullptr, Quick()), kSmtpAuthNeedsTls);
        EXPECT_EQ(server.Received().find("AUTH"), std::string::npos);
        EXPECT_EQ(server.Received().find("MAIL"), std::string::npos);
    }
    ScriptedSmtp server;
    server.Start();
    EmailSettings s = Settings(server.Port());
    s.mail_auth = 1;
    s.allowAuthWithoutTls = true;
    testsupport::LogCapture log;
    EXPECT_EQ(SendSmtpMail(s, nullptr, nullptr, Quick()), 0);
    const std::string r = server.Received();
    // Checks the account and the password as base64 lines directly after AUTH LOGIN, in that
    // order.
    EXPECT_NE(r.find("AUTH LOGIN\r\n" + QByteArray("operator").toBase64().toStdString() + "\r\n" +
                     QByteArray("p4ssw0rd-secret").toBase64().toStdString() + "\r\n"),
              std::string::npos)
        << r;
    // The password must not reach the log in either form, neither as text nor as the base64 that
    // was sent.
    for (const QString& line : log.Lines()) {
        EXPECT_FALSE(line.contains(u"p4ssw0rd")) << line.toStdString();
        EXPECT_FALSE(line.contains(QString::fromLatin1(QByteArray("p4ssw0rd-secret").toBase64())));
    }
}

// A server that wants TLS before the account says so to AUTH; that is told
// apart from a refused account.
TEST(SmtpMail, AServerThatTakesTheAccountOnlyOverTlsIsToldApart)
{
    const struct {
        const char* reply;
        int result;
    } cases[] = {
        {"538 5.7.11 Encryption required for requested authentication mechanism\r\n", kSmtpAuthNeedsTls},
        {"530 5.7.0 Must issue a STARTTLS command first\r\n", kSmtpAuthNeedsTls},
        {"535 5.7.8 Authentication credentials invalid\r\n", 1},
    };
    for (const auto& c : cases) {
        ScriptedSmtp server;
        // The refusal comes at the AUTH command itself, before any part of the login has been
        // asked for.
        server.answer = [&server, &c](const std::string& l) {
            if (l.rfind("AUTH", 0) == 0)
                return std::string(c.reply);
            return server.DefaultAnswer(l);
        };
        server.Start();
        EmailSettings s = Settings(server.Port());
        s.mail_auth = 1;
        s.allowAuthWithoutTls = true;
        EXPECT_EQ(SendSmtpMail(s, nullptr, nullptr, Quick()), c.result) << c.reply;
        // Whatever the reason for the refusal, the sender must not go on to the mail without its
        // login.
        EXPECT_EQ(server.Received().find("MAIL"), std::string::npos);
    }
}

TEST(SmtpMail, PlainMechanismWhenOnlyThatIsOffered)
{
    ScriptedSmtp server;
    // Offers PLAIN alone, where the login travels on the AUTH line itself, so one 235 completes
    // it.
    server.answer = [&server](const std::string& l) {
        if (l.rfind("EHLO", 0) == 0)
            return std::string("250-test\r\n250 AUTH PLAIN\r\n");
        if (l.rfind("AUTH PLAIN ", 0) == 0)
            return std::string("235 ok\r\n");
        return server.DefaultAnswer(l);
    };
    server.Start();
    EmailSettings s = Settings(server.Port());
    s.mail_auth = 1;
    s.allowAuthWithoutTls = true;
    EXPECT_EQ(SendSmtpMail(s, nullptr, nullptr, Quick()), 0);
    // The length is given because the text starts with a NUL, at which a plain C string would end:
    // 1 + 8 + 1 + 15 = 25 bytes.
    const QByteArray plain = QByteArray("\0operator\0p4ssw0rd-secret", 25).toBase64();
    EXPECT_NE(server.Received().find("AUTH PLAIN " + plain.toStdString() + "\r\n"), std::string::npos);
}

TEST(SmtpMail, StopEndsAWaitPromptly)
{
    ScriptedSmtp server;
    server.answer = [](const std::string&) { return std::string(); };  // silence after the greeting
    server.Start();
    std::atomic<bool> stop{false};
    SmtpOptions o;
    o.stop = &stop;
    o.timeout = std::chrono::minutes(5);  // a wait the stop did not end would be plain
    // 200 ms are meant to bring the sender into its wait for the EHLO reply before the stop is
    // set.
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        stop = true;
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(SendSmtpMail(Settings(server.Port()), nullptr, nullptr, o), 1);
    // The limit is generous for a busy machine, yet far below the 5 minutes that the wait would
    // otherwise last.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    stopper.join();
}

// A certificate for 127.0.0.1 made by openssl, and the sender trusting it.
class SmtpTls : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        cert = dir.filePath(QStringLiteral("cert.pem")).toStdString();
        key = dir.filePath(QStringLiteral("key.pem")).toStdString();
        // A plain fork and exec, which the thread sanitizer follows (it
        // loses the parent's locks after QProcess's shared-memory start).
        const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
        testsupport::ChildProcess p;
        if (openssl.isEmpty() ||
            !p.Start(openssl.toStdString(), {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                                             "-days", "1", "-subj", "/CN=127.0.0.1", "-addext",
                                             "subjectAltName=IP:127.0.0.1"}) ||
            p.Wait(std::chrono::seconds(30)) != 0)
            GTEST_SKIP() << "openssl could not make a certificate";
    }
    // Removes the files when the fixture goes, after the servers inside the test bodies are done
    // with them.
    QTemporaryDir dir;
    std::string cert;
    std::string key;
};

TEST_F(SmtpTls, StartTlsThenAuthentication)
{
    ScriptedSmtp server;
    server.certFile = cert;
    server.keyFile = key;
    // Changed and read inside the answer, on the server's thread. It makes the EHLO before TLS
    // offer STARTTLS alone and the one after it offer AUTH, so the login works only if the sender
    // asks again after the handshake.
    bool tls = false;
    server.answer = [&](const std::string& l) {
        if (l.rfind("EHLO", 0) == 0)
            return std::string(tls ? "250-test\r\n250 AUTH LOGIN PLAIN\r\n" : "250-test\r\n250 STARTTLS\r\n");
        if (l == "STARTTLS") {
            tls = true;
            return std::string("<tls>");
        }
        return server.DefaultAnswer(l);
    };
    server.Start();
    EmailSettings s = Settings(server.Port());
    s.mail_auth = 1;
    SmtpOptions o = Quick();
    // Without this the self-signed certificate would be refused, as the next test shows.
    o.caFile = cert;
    EXPECT_EQ(SendSmtpMail(s, nullptr, nullptr, o), 0);
    const std::string r = server.Received();
    EXPECT_NE(r.find("AUTH LOGIN\r\n"), std::string::npos);
    EXPECT_NE(server.Data().find("Content\r\n"), std::string::npos);
}

// The same kind of server, but the sender is not given the certificate as a CA file. The call must
// end at the handshake, before any login is sent.
TEST_F(SmtpTls, UntrustedCertificateFails)
{
    ScriptedSmtp server;
    server.certFile = cert;
    server.keyFile = key;
    server.answer = [&](const std::string& l) {
        if (l.rfind("EHLO", 0) == 0)
            return std::string("250-test\r\n250 STARTTLS\r\n");
        if (l == "STARTTLS")
            return std::string("<tls>");
        return server.DefaultAnswer(l);
    };
    server.Start();
    EmailSettings s = Settings(server.Port());
    s.mail_auth = 1;
    EXPECT_EQ(SendSmtpMail(s, nullptr, nullptr, Quick()), 1);  // the test's certificate is not trusted
    EXPECT_EQ(server.Received().find("AUTH"), std::string::npos);
}

}  // namespace
