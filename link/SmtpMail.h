#pragma once
// SendSmtpMail: one plain-text mail to one recipient through an SMTP server,
// in one blocking call on the caller's thread. No widgets, no state between
// calls: calls on different threads may overlap.
//
// The dialogue: greeting 220, EHLO 250 (the whole multi-line reply, capped),
// STARTTLS when the server offers it (or TLS at once on port 465, the server's
// certificate chain and host name verified against the system's trust
// store), AUTH LOGIN (PLAIN when only that is offered) when asked for, and
// only over TLS unless the settings allow it in the clear, MAIL FROM, RCPT
// TO, DATA with the headers Date, From, To, Subject, Message-ID and the MIME
// headers of UTF-8 plain text, the body quoted-printable (lines of at most 76
// characters, whatever the length of the text's own lines; every byte of the
// text comes back when it is decoded) with leading dots doubled, the end of
// data answered with 250, then "QUIT\r\n".
//
// The name lookup, every connect and every reply waits at most 30 s, and a
// stop flag ends the call promptly. The lookup, which the system neither
// bounds nor stops, runs on a thread of its own that the call stops waiting
// for: that thread ends alone when the lookup does, keeping only what it
// owns. Addresses and the server text that hold CR, LF or other control
// characters fail before any connection; line breaks of the subject become
// blanks. The account and the password are never logged (nor their
// Base64 forms); a failure's reason is logged without them.

#include <QString>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

// The sender's settings, as the client settings record holds them.
struct EmailSettings {
    QString mail_server;    // host or address, optionally ":port" (default 25)
    QString mail_sendaddr;  // MAIL FROM and From
    QString mail_destaddr;  // RCPT TO and To
    QString mail_title;     // subject, unless the caller gives one
    QString mail_content;   // body, unless the caller gives one
    QString mail_account;
    QString mail_password;  // never logged
    int mail_auth = 0;      // non-zero: authenticate
    // Authentication is sent only over TLS unless this is set (a per-user
    // setting, off by default).
    bool allowAuthWithoutTls = false;
};

// The per-user setting that allows AUTH over a connection without TLS:
// Software\Halden\Ravel, value "MailAuthWithoutTls" (0 when absent).
bool ReadMailAuthWithoutTls();

// The system's name lookup: the first IPv4 address of the host (a dotted
// address also resolves), in network byte order; false when there is none.
// Blocks as long as the system's resolver takes.
bool ResolveSmtpHost(const std::string& host, std::uint32_t* address);

struct SmtpOptions {
    std::chrono::milliseconds timeout{30000};
    const std::atomic<bool>* stop = nullptr;  // set: the call ends at its next wait
    // The name lookup (tests give one that does not answer). It runs on a
    // thread that may outlive the call: it must keep what it uses.
    std::function<bool(const std::string& host, std::uint32_t* address)> resolve = ResolveSmtpHost;
    // Extra trust anchors (a PEM file) besides the system's; tests use it.
    std::string caFile;
};

// 0 when the server accepted the mail (250 to the end of the data),
// kSmtpAuthNeedsTls when authentication was asked for but the connection has
// no TLS (the client does not send the account in the clear, or the server
// answered AUTH with 530 or 538), 1 on any other failure. A null body or
// subject is replaced by mail_content or mail_title.
inline constexpr int kSmtpAuthNeedsTls = 2;
int SendSmtpMail(const EmailSettings& settings, const QString* body, const QString* subject,
                 const SmtpOptions& options = {});

// True when the reply is at least as long as the code and begins with it.
bool SmtpReplyHasCode(const char* reply, const char* code);

// The largest body sent, in bytes; a longer one is cut on a character boundary.
inline constexpr int kSmtpBodyLimit = 3071;
