/*
 * Sends one mail through an SMTP server in a single blocking call. SendSmtpMail checks the
 * settings, opens a Connection and walks it through the dialogue, handing each reply to Expect.
 * The socket is non-blocking, and waiting on it goes through Connection::Wait, which polls in
 * short slices against one deadline and the stop flag. Connect has to come first; StartTls may
 * follow, and from then on Send and Fill go through OpenSSL instead of the bare socket. Trouble at
 * any depth is thrown as a Failure, which SendSmtpMail turns into one log line and its result
 * code.
 */
#include "link/SmtpMail.h"

#include <QByteArray>
#include <QDateTime>
#include <QHostAddress>
#include <QUuid>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "link/SmtpReply.h"
#include "platform/Event.h"
#include "platform/Log.h"
#include "platform/Registry.h"
#include "platform/Thread.h"

namespace {

constexpr int kPollSliceMs = 100;  // how often a wait looks at the stop flag
constexpr int kImplicitTlsPort = 465;

using Clock = std::chrono::steady_clock;
using smtp::Extensions;
using smtp::Offers;
using smtp::OffersAuth;

// The reason a mail was not sent; logged once by the caller.
struct Failure {
    std::string reason;
    int result = 1;  // what SendSmtpMail returns for it
};

// The checked texts are pasted into commands and headers, where a CR or LF would end the line
// early and start another one.
bool HasControlCharacter(const QString& text)
{
    for (QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return true;
    }
    return false;
}

// The text cut to at most `limit` UTF-8 bytes without splitting a character.
QByteArray CutUtf8(const QByteArray& utf8, int limit)
{
    if (utf8.size() <= limit)
        return utf8;
    // utf8[end] is the first byte to be dropped. With a limit of 3071 and a two-byte character at
    // 3070 and 3071, that byte is a continuation byte, so end steps back to 3070 and the whole
    // character goes.
    int end = limit;
    // Step back over continuation bytes to the start of the character that does not fit.
    while (end > 0 && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80)
        --end;
    return utf8.left(end);
}

// The body as quoted-printable lines, each ending in CRLF, of at most 76
// characters however long the text's own lines are: a text line (ended by
// CRLF, CR or LF; the last one gets an end) goes out as one line or, when
// longer, as several joined by soft breaks ("=" at the end), which a reader
// removes. Printable ASCII stays as it is, so that the text reads as typed;
// every other byte, "=", and a blank that ends a line go as =XX, so the
// reader gets the text's bytes back exactly. A leading "." is doubled on
// every line that goes out.
QByteArray DataBody(const QByteArray& body)
{
    constexpr qsizetype kLineLimit = 75;  // and the "=" of a soft break
    constexpr char kHex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(body.size() + body.size() / 8 + 4);
    QByteArray line;
    // Writes out the gathered line and empties it. The dot is doubled here, not when the character
    // is read, because a soft break can also bring a "." to the start of a line.
    const auto endLine = [&out, &line](bool soft) {
        if (line.startsWith('.'))
            out += '.';
        out += line;
        out += soft ? "=\r\n" : "\r\n";
        line.clear();
    };
    for (qsizetype i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (c == '\r' || c == '\n') {
            // CRLF counts as one line end; without the skip its LF would add an empty line.
            if (c == '\r' && i + 1 < body.size() && body[i + 1] == '\n')
                ++i;
            endLine(false);
            continue;
        }
        const auto byte = static_cast<unsigned char>(c);
        // Looks one byte ahead, since a blank needs coding only when the text or the line stops
        // right after it.
        const bool endsLine = i + 1 == body.size() || body[i + 1] == '\r' || body[i + 1] == '\n';
        const bool asIs = (byte > ' ' && byte < 0x7F && byte != '=') || ((c == ' ' || c == '\t') && !endsLine);
        // The break comes before the byte is added, so an =XX group is never split. A line of 72
        // characters still takes a group (72 + 3 = 75); one of 73 is broken first.
        if (line.size() + (asIs ? 1 : 3) > kLineLimit)
            endLine(true);
        if (asIs) {
            line += c;
        } else {
            // The high half of the byte goes first: 0xC3 becomes "=C3".
            line += '=';
            line += kHex[byte >> 4];
            line += kHex[byte & 0xF];
        }
    }
    // A text that ends in a line end has nothing left here and gets no second one; an empty body
    // gives no line at all.
    if (!line.isEmpty())
        endLine(false);
    return out;
}

// A header value of any text: ASCII as it is, else an encoded word of UTF-8.
QByteArray HeaderText(const QString& text)
{
    bool ascii = true;
    for (QChar c : text)
        ascii = ascii && c.unicode() < 0x80;
    // All characters are below 0x80 here, so Latin-1 loses nothing.
    if (ascii)
        return text.toLatin1();
    return "=?UTF-8?B?" + text.toUtf8().toBase64() + "?=";
}

// One connection to the server, owning the socket and the OpenSSL objects, which are released when
// it goes out of scope, also when a Failure passes through. It cannot be copied, as two owners
// would release the same handles. The options are held by reference and must outlive it.
class Connection {
public:
    Connection(const SmtpOptions& options) : options_(options) {}
    ~Connection()
    {
        if (ssl_) {
            // Sends the closing message without waiting for the server's own. This precedes
            // closing the descriptor, which the session still writes to.
            SSL_shutdown(ssl_);
            SSL_free(ssl_);
        }
        if (ctx_)
            SSL_CTX_free(ctx_);
        if (fd_ >= 0)
            ::close(fd_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool IsTls() const { return ssl_ != nullptr; }

    void Connect(const std::string& host, int port)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        // Resolve gives the address in network byte order already, so only the port is converted.
        address.sin_addr.s_addr = Resolve(host);
        address.sin_port = htons(static_cast<std::uint16_t>(port));

        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd_ < 0)
            throw Failure{"no socket"};
        if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            // EINPROGRESS is the usual result for a non-blocking socket: the connect goes on in
            // the background and the socket turns writable when it is over.
            if (errno != EINPROGRESS)
                throw Failure{"the connection was refused"};
            Wait(POLLOUT);
            int error = 0;
            socklen_t length = sizeof error;
            // Writable means the connect has ended, not that it succeeded; SO_ERROR holds the
            // outcome.
            if (getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
                throw Failure{"the connection was refused"};
        }
        deadline_ = Clock::now() + options_.timeout;
    }

    // The server's address. The system's lookup can neither be bounded nor
    // stopped (a silent name server holds it for the resolver's own time-outs),
    // so it runs on a thread of its own that shares only its answer with this
    // call: the call waits for that answer, the deadline or the stop, and a
    // lookup it stopped waiting for ends alone, its answer dropped.
    std::uint32_t Resolve(const std::string& host)
    {
        // The answer is published by atomics, read by the call after the
        // lookup's release; the event only wakes the call early.
        struct Answer {
            platform::Event done;
            std::atomic<bool> found{false};
            std::atomic<std::uint32_t> address{0};
            std::atomic<bool> ended{false};
        };
        if (!options_.resolve)
            throw Failure{"the server's name does not resolve"};
        // Shared between this call and the thread, so whichever ends last frees it. The lambda
        // also copies the resolver and the host, because the options may be gone while the lookup
        // still runs.
        auto answer = std::make_shared<Answer>();
        std::thread lookup([answer, resolve = options_.resolve, host] {
            std::uint32_t address = 0;
            const bool found = resolve(host, &address);
            answer->address.store(address, std::memory_order_relaxed);
            answer->found.store(found, std::memory_order_relaxed);
            // Stored last, with release: once the loop below sees it through its acquire load, the
            // address and the found flag are visible too, though they were stored relaxed.
            answer->ended.store(true, std::memory_order_release);
            answer->done.Set();
        });
        // The id has to be read before detach, after which the thread object no longer refers to
        // the thread.
        platform::LogThreadCreated("SmtpNameLookup", lookup.get_id());
        // Joining would wait for the resolver however long it takes, and destroying a std::thread
        // that is still joinable ends the process.
        lookup.detach();

        const auto deadline = Clock::now() + options_.timeout;
        while (!answer->ended.load(std::memory_order_acquire)) {
            if (options_.stop && options_.stop->load())
                throw Failure{"stopped"};
            const auto now = Clock::now();
            if (now >= deadline)
                throw Failure{"the server's name was not resolved in time"};
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
            // Waits for at most one slice, so a stop is noticed within about 100 ms. With 40 ms
            // left it waits 40; a rest below a millisecond is cut to 0 and raised to 1.
            answer->done.Wait(static_cast<std::uint32_t>(std::clamp<long long>(left, 1, kPollSliceMs)));
        }
        if (!answer->found.load(std::memory_order_relaxed))
            throw Failure{"the server's name does not resolve"};
        return answer->address.load(std::memory_order_relaxed);
    }

    // Runs the TLS handshake on the connected socket, either before the greeting or after the
    // server agreed to STARTTLS. Once ssl_ is set, IsTls is true and the other methods use the
    // session.
    void StartTls(const std::string& host)
    {
        ctx_ = SSL_CTX_new(TLS_client_method());
        if (!ctx_)
            throw Failure{"TLS is not available"};
        SSL_CTX_set_min_proto_version(ctx_, TLS1_2_VERSION);
        // Makes the handshake itself fail when the certificate chain does not verify, so no
        // command follows.
        SSL_CTX_set_verify(ctx_, SSL_VERIFY_PEER, nullptr);
        SSL_CTX_set_default_verify_paths(ctx_);
        if (!options_.caFile.empty() && SSL_CTX_load_verify_locations(ctx_, options_.caFile.c_str(), nullptr) != 1)
            throw Failure{"the trust anchors cannot be read"};
        ssl_ = SSL_new(ctx_);
        if (!ssl_ || SSL_set_fd(ssl_, fd_) != 1)
            throw Failure{"TLS is not available"};
        const bool isAddress = !QHostAddress(QString::fromStdString(host)).isNull();
        // An address is compared with the certificate's IP entries. A name is compared with its
        // host names and is also sent in the handshake (SNI, which takes no addresses), so that a
        // server with several certificates can choose.
        if (isAddress) {
            X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_), host.c_str());
        } else {
            SSL_set_tlsext_host_name(ssl_, host.c_str());
            SSL_set1_host(ssl_, host.c_str());
        }
        deadline_ = Clock::now() + options_.timeout;
        for (;;) {
            // SSL_get_error also looks at the thread's error queue, where an entry left from an
            // earlier call could make a mere "try again" look like a failure.
            ERR_clear_error();
            const int r = SSL_connect(ssl_);
            if (r == 1)
                break;
            if (WaitForTls(r))
                continue;
            // A rejected certificate also shows up as a failed handshake; the verify result tells
            // the two apart for the log.
            if (SSL_get_verify_result(ssl_) != X509_V_OK)
                throw Failure{"the server's certificate is not trusted for its name"};
            else
                throw Failure{"the TLS handshake failed"};
        }
        // After STARTTLS the reader may still hold clear-text bytes that arrived together with the
        // 220.
        reader_.Clear();
    }

    void Send(const QByteArray& bytes)
    {
        // One deadline covers all the bytes, not each partial write.
        deadline_ = Clock::now() + options_.timeout;
        int sent = 0;
        while (sent < bytes.size()) {
            const int left = bytes.size() - sent;
            if (ssl_) {
                ERR_clear_error();
                // After a wait, sent is unchanged, so the retry passes the same pointer and
                // length, as OpenSSL requires of a repeated write.
                const int r = SSL_write(ssl_, bytes.constData() + sent, left);
                if (r > 0) {
                    sent += r;
                    continue;
                }
                if (!WaitForTls(r))
                    throw Failure{"the connection broke while sending"};
            } else {
                // MSG_NOSIGNAL makes a write to a closed connection return an error instead of
                // raising SIGPIPE, which would end the process by default.
                const ssize_t r = ::send(fd_, bytes.constData() + sent, static_cast<std::size_t>(left), MSG_NOSIGNAL);
                if (r > 0) {
                    sent += static_cast<int>(r);
                } else if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
                    Wait(POLLOUT);
                } else {
                    throw Failure{"the connection broke while sending"};
                }
            }
        }
    }

    // One whole reply (smtp::ReplyReader), read as far as it needs.
    std::string Reply()
    {
        // Set once per reply, so a server that trickles its lines does not gain time with each
        // read.
        deadline_ = Clock::now() + options_.timeout;
        std::string reply;
        for (;;) {
            // The reader is asked before the socket, because an earlier read may already have
            // brought in this reply.
            switch (reader_.Take(&reply)) {
            case smtp::ReplyCut::Whole:
                return reply;
            case smtp::ReplyCut::TooLong:
                throw Failure{"the server's reply is too long"};
            case smtp::ReplyCut::NeedMore:
                Fill();
                break;
            }
        }
    }

private:
    // Adds the bytes of one successful read to the reader, waiting as often as needed before it.
    void Fill()
    {
        char chunk[4096];
        for (;;) {
            if (ssl_) {
                ERR_clear_error();
                // Reading is tried before polling: OpenSSL may hold decrypted bytes that poll on
                // the socket would not report.
                const int r = SSL_read(ssl_, chunk, sizeof chunk);
                if (r > 0) {
                    reader_.Append(chunk, static_cast<std::size_t>(r));
                    return;
                }
                if (!WaitForTls(r))
                    throw Failure{"the server closed the connection"};
            } else {
                const ssize_t r = ::recv(fd_, chunk, sizeof chunk, 0);
                if (r > 0) {
                    reader_.Append(chunk, static_cast<std::size_t>(r));
                    return;
                }
                if (r == 0)
                    throw Failure{"the server closed the connection"};
                if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                    Wait(POLLIN);
                else
                    throw Failure{"the connection broke while receiving"};
            }
        }
    }

    // After an OpenSSL call that did not finish: waits for what it wants and
    // is true to try again; false for a real failure.
    bool WaitForTls(int result)
    {
        // The direction to wait for comes from OpenSSL, not from the call made: a read can need
        // the socket writable, and a write can need it readable.
        const int error = SSL_get_error(ssl_, result);
        if (error == SSL_ERROR_WANT_READ)
            Wait(POLLIN);
        else if (error == SSL_ERROR_WANT_WRITE)
            Wait(POLLOUT);
        else
            return false;
        return true;
    }

    // Waits for the socket, the deadline or the stop flag.
    void Wait(short events)
    {
        // Still unset only while Connect waits for its connect; that wait starts its own time
        // here.
        if (deadline_ == Clock::time_point{})
            deadline_ = Clock::now() + options_.timeout;
        for (;;) {
            // Looked at before each poll, so a flag that is already set ends the wait at once.
            if (options_.stop && options_.stop->load())
                throw Failure{"stopped"};
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
            if (left.count() <= 0)
                throw Failure{"the server did not answer in time"};
            pollfd p{fd_, events, 0};
            // A slice that runs out returns 0 and the loop checks the flag and the deadline again.
            const int r = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), kPollSliceMs)));
            // An error or hang-up on the socket also counts as ready; the caller's next socket
            // call then reports it.
            if (r > 0)
                return;
            if (r < 0 && errno != EINTR)
                throw Failure{"the connection broke"};
        }
    }

    const SmtpOptions& options_;
    int fd_ = -1;
    SSL_CTX* ctx_ = nullptr;
    // Null means clear text; Send and Fill choose their path by it.
    SSL* ssl_ = nullptr;
    smtp::ReplyReader reader_;
    // The zero value means not set yet.
    Clock::time_point deadline_{};
};

// Ends the dialogue by throwing unless the reply begins with the code. The step ends up in the
// logged reason; the server's own text does not.
void Expect(const std::string& reply, const char* code, const char* step)
{
    if (!SmtpReplyHasCode(reply.c_str(), code))
        throw Failure{std::string("the server refused ") + step};
}

}  // namespace

bool ResolveSmtpHost(const std::string& host, std::uint32_t* address)
{
    addrinfo hints{};
    // IPv4 only, because Connect builds a sockaddr_in.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found)
        return false;
    sockaddr_in first{};
    // Copied out before the list that owns it is freed.
    std::memcpy(&first, found->ai_addr, sizeof first);
    freeaddrinfo(found);
    *address = first.sin_addr.s_addr;
    return true;
}

bool ReadMailAuthWithoutTls()
{
    const QVariant v =
        platform::ReadRegistryValue(QStringLiteral("Software\\Halden\\Ravel"), QStringLiteral("MailAuthWithoutTls"));
    // A value that does not convert to a number counts as 0, so authentication in the clear stays
    // off.
    return v.isValid() && v.toInt() != 0;
}

bool SmtpReplyHasCode(const char* reply, const char* code)
{
    if (!reply || !code)
        return false;
    const std::size_t n = std::strlen(code);
    // Only the beginning is compared, so "250-SIZE" and "250 OK" both match "250", while "25" is
    // too short.
    return std::strlen(reply) >= n && std::strncmp(reply, code, n) == 0;
}

int SendSmtpMail(const EmailSettings& settings, const QString* body, const QString* subject,
                 const SmtpOptions& options)
{
    try {
        // The account and the password need no such check, since they are sent as Base64; the
        // subject is cleaned further down.
        if (HasControlCharacter(settings.mail_server) || HasControlCharacter(settings.mail_sendaddr) ||
            HasControlCharacter(settings.mail_destaddr))
            throw Failure{"the server or an address holds a line break or a control character"};
        const qsizetype colon = settings.mail_server.indexOf(u':');
        const QString hostText = colon < 0 ? settings.mail_server : settings.mail_server.left(colon);
        int port = 25;
        if (colon >= 0) {
            const QString after = settings.mail_server.mid(colon + 1);
            qsizetype digits = 0;
            // isDigit also accepts digits of other scripts, hence the ASCII test.
            while (digits < after.size() && after[digits].isDigit() && after[digits].unicode() < 0x80)
                ++digits;
            bool ok = false;
            // Text after the digits is ignored: "mail:587x" gives 587. "mail:" has no digits and
            // leaves ok false; "mail:70000" converts but fails the range test.
            port = digits > 0 && digits <= 5 ? after.left(digits).toInt(&ok) : 0;
            if (!ok || port <= 0 || port > 65535)
                throw Failure{"the server text names no port"};
        }
        if (hostText.isEmpty())
            throw Failure{"no server"};
        const std::string host = hostText.toStdString();

        Connection c(options);
        c.Connect(host, port);
        // On this port the server expects the handshake first and sends its greeting inside TLS.
        if (port == kImplicitTlsPort)
            c.StartTls(host);
        Expect(c.Reply(), "220", "the connection");
        const QByteArray ehlo = "EHLO " + hostText.toUtf8() + "\r\n";
        c.Send(ehlo);
        std::string reply = c.Reply();
        Expect(reply, "250", "EHLO");
        std::vector<std::string> extensions = Extensions(reply);
        if (!c.IsTls() && Offers(extensions, "STARTTLS")) {
            c.Send("STARTTLS\r\n");
            Expect(c.Reply(), "220", "STARTTLS");
            c.StartTls(host);
            // EHLO is repeated because the list received in clear text no longer counts: a server
            // may offer other extensions, often AUTH, once TLS is on.
            c.Send(ehlo);
            reply = c.Reply();
            Expect(reply, "250", "EHLO");
            extensions = Extensions(reply);
        }

        if (settings.mail_auth) {
            // Thrown before the account is encoded or sent, with its own result so the caller can
            // tell it from other failures.
            if (!c.IsTls() && !settings.allowAuthWithoutTls)
                throw Failure{"the account is not sent over a connection without TLS", kSmtpAuthNeedsTls};
            bool anyAuth = false;
            const bool login = OffersAuth(extensions, "LOGIN", &anyAuth);
            const bool plain = OffersAuth(extensions, "PLAIN", &anyAuth);
            const QByteArray account = settings.mail_account.toUtf8();
            const QByteArray password = settings.mail_password.toUtf8();
            // A server that wants encryption first says so to the AUTH command
            // (530 or 538): the operator is told, not a generic failure.
            const auto expectAuth = [&c](const std::string& reply, const char* code, const char* step) {
                // Applied only to the answer to the AUTH command itself; the later LOGIN steps use
                // plain Expect.
                if (!c.IsTls() && (SmtpReplyHasCode(reply.c_str(), "530") || SmtpReplyHasCode(reply.c_str(), "538")))
                    throw Failure{"the server takes the account only over TLS", kSmtpAuthNeedsTls};
                Expect(reply, code, step);
            };
            // LOGIN is used when both are offered, and also when neither is, in which case the
            // server's answer decides.
            if (plain && !login) {
                // PLAIN is one message: an empty identity, NUL, account, NUL, password. The NULs
                // are built by length because a string literal would end at them.
                c.Send("AUTH PLAIN " + (QByteArray(1, '\0') + account + QByteArray(1, '\0') + password).toBase64() +
                       "\r\n");
                expectAuth(c.Reply(), "235", "the account");
            } else {
                c.Send("AUTH LOGIN\r\n");
                expectAuth(c.Reply(), "334", "AUTH LOGIN");
                c.Send(account.toBase64() + "\r\n");
                Expect(c.Reply(), "334", "the account");
                c.Send(password.toBase64() + "\r\n");
                Expect(c.Reply(), "235", "the account");
            }
        }

        const QByteArray from = settings.mail_sendaddr.toUtf8();
        const QByteArray to = settings.mail_destaddr.toUtf8();
        c.Send("MAIL FROM:<" + from + ">\r\n");
        Expect(c.Reply(), "250", "the sender");
        c.Send("RCPT TO:<" + to + ">\r\n");
        Expect(c.Reply(), "250", "the recipient");
        c.Send("DATA\r\n");
        Expect(c.Reply(), "354", "DATA");

        // Only a null pointer falls back to the settings; an empty subject from the caller stays
        // empty.
        QString subjectText = subject ? *subject : settings.mail_title;
        // A CR or LF left in place would end the Subject header. Each becomes its own blank, so a
        // CRLF leaves two.
        for (QChar& ch : subjectText) {
            if (ch.unicode() < 0x20 || ch.unicode() == 0x7F)
                ch = u' ';
        }
        // Cut before it is encoded, so the limit counts the text's own bytes and not the longer
        // quoted-printable form.
        const QByteArray bodyText = CutUtf8((body ? *body : settings.mail_content).toUtf8(), kSmtpBodyLimit);
        // The part after the last "@" of the sender becomes the right side of the Message-ID; a
        // sender without one gets a fixed word.
        const qsizetype at = settings.mail_sendaddr.lastIndexOf(u'@');
        const QString domain = at >= 0 ? settings.mail_sendaddr.mid(at + 1) : QStringLiteral("wardwell");
        QByteArray message;
        message += "Date: " + QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1() + "\r\n";
        message += "From: <" + from + ">\r\n";
        message += "To: <" + to + ">\r\n";
        message += "Subject: " + HeaderText(subjectText) + "\r\n";
        message += "Message-ID: <" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() + "@" +
                   domain.toUtf8() + ">\r\n";
        message += "MIME-Version: 1.0\r\n";
        message += "Content-Type: text/plain; charset=UTF-8\r\n";
        message += "Content-Transfer-Encoding: quoted-printable\r\n";
        // The empty line ends the headers.
        message += "\r\n";
        message += DataBody(bodyText);
        // The final dot must stand alone on its line. This works because DataBody ends each line
        // with CRLF and, for an empty body, the headers' empty line comes just before.
        message += ".\r\n";
        c.Send(message);
        // This reply decides the result: until the 250 arrives, the mail does not count as sent.
        Expect(c.Reply(), "250", "the mail");
        // The reply to QUIT is not awaited, so a slow server cannot delay the return.
        try {
            c.Send("QUIT\r\n");
        } catch (const Failure&) {
            // the mail was accepted; the farewell does not change that
        }
        return 0;
    } catch (const Failure& failure) {
        qCInfo(lcLink).noquote() << "Mail not sent:" << QString::fromStdString(failure.reason);
        return failure.result;
    } catch (const std::exception& e) {
        qCWarning(lcLink) << "Mail not sent:" << e.what();
        return 1;
    }
}
