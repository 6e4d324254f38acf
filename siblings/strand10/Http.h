#pragma once
// The HTTP side of the ONVIF helper library: service addresses, one bounded
// POST exchange over a blocking Qt socket in the calling thread, a strict
// incremental reader of replies and HTTP Digest answers.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace strand {

inline constexpr int kConnectTimeoutMs = 5000;
inline constexpr int kReplyTimeoutMs = 5000;
inline constexpr qsizetype kMaxBody = 1 << 20;       // 1 MiB
inline constexpr qsizetype kMaxHead = 64 * 1024;     // status line and headers
inline constexpr qsizetype kMaxChunkLine = 1024;

// Where requests go: only this host and port, whatever a reply names.
struct Endpoint {
    QString host;          // name or address; an IPv6 address without brackets
    quint16 port = 80;
    QByteArray path;       // request target, visible ASCII only ("/onvif/device_service")

    QByteArray HostHeader() const;
};

// "http://host[:port][/path]" (scheme without regard to case). User
// information before "@" is dropped; a fragment is dropped; bytes outside
// visible ASCII in the path are percent-encoded. Nothing for another scheme,
// a missing or malformed host, or a port outside 1..65535.
std::optional<Endpoint> ParseServiceAddress(QStringView address);

// The path (and query) of an address such as a media service address that a
// device reports; nothing when it has none that can be used.
std::optional<QByteArray> PathOfAddress(QStringView address);

struct HttpReply {
    int status = 0;
    std::vector<std::pair<QByteArray, QByteArray>> headers;  // names in lower case
    QByteArray body;

    // Values of every header of that (lower-case) name, in order.
    std::vector<QByteArray> Values(QByteArrayView name) const;
};

// Reads one reply as its bytes arrive. Strict: a status line "HTTP/1.x nnn",
// headers of at most kMaxHead bytes in all, a body of at most kMaxBody bytes
// by Content-Length, chunks, or up to the end of the connection; 1xx replies
// are skipped.
class HttpReplyReader {
public:
    enum class State { NeedMore, Done, Error };

    State Feed(QByteArrayView bytes);
    // The connection ended: completes a body read up to the end, else an error.
    State Finish();
    State Current() const { return state_; }
    const HttpReply& Reply() const { return reply_; }
    HttpReply TakeReply() { return std::move(reply_); }
    const char* Error() const { return error_; }

private:
    enum class Phase { Head, FixedBody, ChunkSize, ChunkData, ChunkDataEnd, Trailers, UntilClose, Finished };
    State Fail(const char* why);
    State Step();
    bool ParseHead(QByteArrayView head);
    // Moves body bytes of the current part; true when the part is complete.
    bool TakeBody();

    Phase phase_ = Phase::Head;
    State state_ = State::NeedMore;
    QByteArray pending_;
    HttpReply reply_;
    qsizetype remaining_ = 0;
    qsizetype headScanned_ = 0;
    const char* error_ = "";
};

// A Digest challenge of a WWW-Authenticate header.
struct DigestChallenge {
    QByteArray realm;
    QByteArray nonce;
    QByteArray opaque;
    QByteArray algorithm;   // "MD5" when the challenge names none
    bool hasQop = false;    // the challenge offers qop
    bool qopAuth = false;   // ... and "auth" among it
};

// The first usable Digest challenge among the values; Basic and other schemes
// are never answered.
std::optional<DigestChallenge> FindDigestChallenge(const std::vector<QByteArray>& values);

// The Authorization value answering the challenge for one request; nothing
// when the challenge asks for what cannot be answered (an unknown algorithm,
// qop without "auth") or the login holds control characters.
std::optional<QByteArray> DigestAuthorization(const DigestChallenge& challenge, const QByteArray& user,
                                              const QByteArray& password, QByteArrayView method,
                                              QByteArrayView uri, const QByteArray& cnonce);

// Bytes from the system's random source.
QByteArray RandomBytes(int count);

// One POST to the endpoint's host and port at `path`. makeBody is called for
// every attempt (a Digest challenge is answered once, with a fresh body).
// Returns STRAND_OK with the reply (any status), or an error code of the
// library: STRAND_E_CONNECT, STRAND_E_TIMEOUT, STRAND_E_HTTP, STRAND_E_ARGUMENT.
// A 401 that stays after the one answer comes back as a reply with status 401.
int Post(const Endpoint& endpoint, const QByteArray& path, QByteArrayView contentType,
         const std::function<QByteArray()>& makeBody, const QByteArray& user, const QByteArray& password,
         HttpReply* reply);

}  // namespace strand
