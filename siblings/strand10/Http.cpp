/*
 * Sends an HTTP/1.1 POST over a fresh TCP connection, blocking the caller, and answers a Digest
 * challenge with one second try. Post builds the request; ExchangeOnce writes it and feeds what it
 * reads to HttpReplyReader, a state machine that takes the reply in pieces of any size and keeps
 * unparsed bytes in pending_. On a 401, FindDigestChallenge picks the challenge and
 * DigestAuthorization computes the header for the repeat. The address parsers stand apart from
 * this and yield an Endpoint or a bare path, already percent-encoded for the request line.
 */
#include "siblings/strand10/Http.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QNetworkProxy>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <array>

#include "platform/Format.h"
#include "platform/libraries/Strand10.h"

namespace strand {
namespace {

// Blanks, control characters and DEL fail, and so do bytes from 0x80 up, whether char is signed or
// not.
bool IsVisibleAscii(char c) { return c > 0x20 && c < 0x7F; }

// ASCII only, so a host name with other letters must arrive in its encoded form. Line ends are
// refused too, which matters because the host is copied into the Host header.
bool IsHostChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'-' ||
           u == u'.' || u == u'_';
}

// Percent-encodes every byte that may not stand in a request target as it is.
QByteArray EncodeTarget(QStringView text)
{
    static const char kHex[] = "0123456789ABCDEF";
    QByteArray out;
    for (char c : text.toUtf8()) {
        const auto b = static_cast<unsigned char>(c);
        // A percent sign passes through, so text that is already encoded is not encoded twice: "/a
        // b%20é" becomes "/a%20b%20%C3%A9".
        if (IsVisibleAscii(c) && c != '#') {
            out += c;
        } else {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 0xF];
        }
    }
    return out;
}

std::optional<quint16> ParsePort(QStringView text)
{
    const auto n = platform::ParseInt32(text);
    // The range is checked before narrowing; 65536 would otherwise wrap to 0.
    if (!n || *n < 1 || *n > 65535)
        return std::nullopt;
    return static_cast<quint16>(*n);
}

QByteArray Lower(QByteArrayView v) { return v.toByteArray().toLower(); }

// Returns a view into the caller's bytes, which must outlive it. A carriage return is cut at the
// end only, as the callers split lines at the line feed.
QByteArrayView Trimmed(QByteArrayView v)
{
    while (!v.isEmpty() && (v.front() == ' ' || v.front() == '\t'))
        v = v.sliced(1);
    while (!v.isEmpty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '\r'))
        v.chop(1);
    return v;
}

std::optional<qsizetype> ParseDecimalLength(QByteArrayView v)
{
    v = Trimmed(v);
    // Twelve digits at most keep the sum below within a 64-bit qsizetype. Signs and inner blanks
    // fail the digit test.
    if (v.isEmpty() || v.size() > 12)
        return std::nullopt;
    qsizetype n = 0;
    for (char c : v) {
        if (c < '0' || c > '9')
            return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return n;
}

}  // namespace

// ---- addresses ------------------------------------------------------------------------------

QByteArray Endpoint::HostHeader() const
{
    // An IPv6 host is stored without its brackets, and a colon in the host marks it: "::1" with
    // port 8080 gives "[::1]:8080". Port 80 is the default for http and is left out.
    QByteArray h = host.contains(u':') ? '[' + host.toUtf8() + ']' : host.toUtf8();
    if (port != 80)
        h += ':' + QByteArray::number(port);
    return h;
}

std::optional<Endpoint> ParseServiceAddress(QStringView address)
{
    constexpr QStringView kScheme = u"http://";
    if (!address.startsWith(kScheme, Qt::CaseInsensitive))
        return std::nullopt;
    QStringView rest = address.mid(kScheme.size());
    if (const qsizetype hash = rest.indexOf(u'#'); hash >= 0)
        rest = rest.first(hash);
    qsizetype end = 0;
    while (end < rest.size() && rest[end] != u'/' && rest[end] != u'?')
        ++end;
    QStringView authority = rest.first(end);
    QStringView target = rest.mid(end);
    // The last @ is the divider, so an @ inside the user information is dropped along with it.
    if (const qsizetype at = authority.lastIndexOf(u'@'); at >= 0)
        authority = authority.mid(at + 1);

    Endpoint ep;
    QStringView portText;
    if (authority.startsWith(u'[')) {
        const qsizetype close = authority.indexOf(u']');
        if (close < 0)
            return std::nullopt;
        const QString literal = authority.mid(1, close - 1).toString();
        QHostAddress parsed;
        // The protocol test matters because setAddress also takes IPv4 text, which does not belong
        // in brackets.
        if (!parsed.setAddress(literal) || parsed.protocol() != QAbstractSocket::IPv6Protocol)
            return std::nullopt;
        ep.host = literal;
        QStringView after = authority.mid(close + 1);
        if (!after.isEmpty()) {
            if (!after.startsWith(u':'))
                return std::nullopt;
            portText = after.mid(1);
        }
    } else {
        const qsizetype colon = authority.indexOf(u':');
        QStringView host = colon >= 0 ? authority.first(colon) : authority;
        if (colon >= 0)
            portText = authority.mid(colon + 1);
        for (QChar c : host) {
            if (!IsHostChar(c))
                return std::nullopt;
        }
        ep.host = host.toString();
    }
    if (ep.host.isEmpty())
        return std::nullopt;
    // Without a port, or with a bare colon as in "cam:", the Endpoint keeps its default port.
    if (!portText.isEmpty()) {
        const auto port = ParsePort(portText);
        if (!port)
            return std::nullopt;
        ep.port = *port;
    }
    ep.path = target.isEmpty() ? QByteArray("/") : EncodeTarget(target);
    if (!ep.path.startsWith('/'))
        ep.path.prepend('/');
    return ep;
}

std::optional<QByteArray> PathOfAddress(QStringView address)
{
    const qsizetype scheme = address.indexOf(u"://");
    if (scheme < 0)
        return std::nullopt;
    QStringView rest = address.mid(scheme + 3);
    if (const qsizetype hash = rest.indexOf(u'#'); hash >= 0)
        rest = rest.first(hash);
    qsizetype start = 0;
    while (start < rest.size() && rest[start] != u'/' && rest[start] != u'?')
        ++start;
    if (start == 0)
        return std::nullopt;  // no host part at all
    QStringView target = rest.mid(start);
    QByteArray path = target.isEmpty() ? QByteArray("/") : EncodeTarget(target);
    if (!path.startsWith('/'))
        path.prepend('/');
    return path;
}

// ---- replies ---------------------------------------------------------------------------------

std::vector<QByteArray> HttpReply::Values(QByteArrayView name) const
{
    // The match is exact, and ParseHead stores names in lower case, so name must be passed in
    // lower case. Values keep the order in which they arrived.
    std::vector<QByteArray> out;
    for (const auto& [n, v] : headers) {
        if (n == name)
            out.push_back(v);
    }
    return out;
}

HttpReplyReader::State HttpReplyReader::Fail(const char* why)
{
    // A failure is final: with state_ no longer NeedMore, later Feed and Finish calls just return
    // Error.
    error_ = why;
    phase_ = Phase::Finished;
    state_ = State::Error;
    pending_.clear();
    return state_;
}

bool HttpReplyReader::TakeBody()
{
    // Moves what has arrived, up to what is still owed. With 10 bytes owed and 4 pending it takes
    // 4, leaves 6 owed and returns false; with 0 owed it returns true at once.
    const qsizetype take = std::min(remaining_, pending_.size());
    reply_.body.append(pending_.constData(), take);
    pending_.remove(0, take);
    remaining_ -= take;
    return remaining_ == 0;
}

HttpReplyReader::State HttpReplyReader::Feed(QByteArrayView bytes)
{
    if (state_ != State::NeedMore)
        return state_;
    pending_.append(bytes);
    return Step();
}

HttpReplyReader::State HttpReplyReader::Finish()
{
    if (state_ != State::NeedMore)
        return state_;
    // Only a body without a stated length ends properly when the connection closes; in the other
    // unfinished phases a close means the reply was cut short.
    if (phase_ == Phase::UntilClose) {
        phase_ = Phase::Finished;
        state_ = State::Done;
        return state_;
    }
    return Fail("the connection ended inside the reply");
}

bool HttpReplyReader::ParseHead(QByteArrayView head)
{
    // Starts from an empty reply, so headers of an interim reply do not mix with those of the real
    // one.
    reply_ = HttpReply{};
    const QList<QByteArray> lines = head.toByteArray().split('\n');
    if (lines.isEmpty())
        return false;
    const QByteArrayView status = Trimmed(lines[0]);
    // "HTTP/1.1 200 OK"
    if (!status.startsWith("HTTP/1.") || status.size() < 12 || status[8] != ' ')
        return false;
    // The layout is fixed: version at 0 to 7, a blank at 8, the code at 9 to 11, then a blank or
    // the end of the line. A status line without a reason text is thus accepted.
    const QByteArrayView code = status.sliced(9, 3);
    for (char c : code) {
        if (c < '0' || c > '9')
            return false;
    }
    if (status.size() > 12 && status[12] != ' ')
        return false;
    reply_.status = (code[0] - '0') * 100 + (code[1] - '0') * 10 + (code[2] - '0');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArrayView line = Trimmed(lines[i]);
        if (line.isEmpty())
            continue;
        const qsizetype colon = line.indexOf(':');
        // A line without a colon, or with nothing before it, spoils the whole head rather than
        // being skipped.
        if (colon <= 0)
            return false;
        const QByteArrayView name = line.first(colon);
        for (char c : name) {
            if (!IsVisibleAscii(c))
                return false;
        }
        reply_.headers.emplace_back(Lower(name), Trimmed(line.sliced(colon + 1)).toByteArray());
    }
    return true;
}

HttpReplyReader::State HttpReplyReader::Step()
{
    // Each phase either returns because it needs more bytes or continues into the next one, so a
    // single Feed can run through a whole reply.
    for (;;) {
        switch (phase_) {
        case Phase::Head: {
            // The blank line ends the head; bytes already searched are not searched again.
            qsizetype end = -1;
            qsizetype skip = 0;
            // The search resumes at the first new byte but looks back up to three, so a blank line
            // split between two reads is still found. Both LF LF and CR LF CR LF count. In "A: b"
            // followed by CR LF CR LF the match comes at i = 7, giving end = 4 and skip = 4.
            for (qsizetype i = std::max<qsizetype>(headScanned_, 1); i < pending_.size(); ++i) {
                if (pending_[i] != '\n')
                    continue;
                if (pending_[i - 1] == '\n') {
                    end = i - 1;
                    skip = 2;
                    break;
                }
                if (i >= 3 && pending_[i - 1] == '\r' && pending_[i - 2] == '\n' && pending_[i - 3] == '\r') {
                    end = i - 3;
                    skip = 4;
                    break;
                }
            }
            if (end < 0) {
                headScanned_ = pending_.size();
                // A head at the cap may be followed by up to three bytes of its blank line.
                if (pending_.size() > kMaxHead + 3)
                    return Fail("reply headers too long");
                return state_;
            }
            headScanned_ = 0;
            // Checked again here because a long head may arrive together with its blank line and
            // so never reach the test above.
            if (end > kMaxHead)
                return Fail("reply headers too long");
            if (!ParseHead(QByteArrayView(pending_).first(end)))
                return Fail("not an HTTP reply");
            pending_.remove(0, end + skip);
            if (reply_.status >= 100 && reply_.status < 200)
                continue;  // an interim reply; the real one follows

            const auto encodings = reply_.Values("transfer-encoding");
            const auto lengths = reply_.Values("content-length");
            // Transfer-Encoding is looked at first and wins over Content-Length when both are
            // present.
            if (!encodings.empty()) {
                // The last coding listed is the outermost and frames the body, so it must be
                // chunked. Codings before it, as in "gzip, chunked", are not undone; the body is
                // stored as sent.
                const QByteArray last = Lower(Trimmed(encodings.back().split(',').back()));
                if (last != "chunked")
                    return Fail("unknown transfer encoding");
                phase_ = Phase::ChunkSize;
            } else if (!lengths.empty()) {
                std::optional<qsizetype> length;
                // Repeated lengths must agree: 5 and 5 pass, 5 and 6 fail, since the end of the
                // body would be ambiguous.
                for (const QByteArray& l : lengths) {
                    const auto n = ParseDecimalLength(l);
                    if (!n || (length && *length != *n))
                        return Fail("bad Content-Length");
                    length = n;
                }
                if (*length > kMaxBody)
                    return Fail("reply body too large");
                remaining_ = *length;
                phase_ = Phase::FixedBody;
            } else if (reply_.status == 204 || reply_.status == 304) {
                // These replies carry no body; without this case the reader would wait for the
                // peer to close.
                phase_ = Phase::Finished;
            } else {
                phase_ = Phase::UntilClose;
            }
            continue;
        }
        case Phase::FixedBody:
            if (!TakeBody())
                return state_;
            phase_ = Phase::Finished;
            continue;
        case Phase::ChunkSize: {
            const qsizetype lf = pending_.indexOf('\n');
            if (lf < 0) {
                if (pending_.size() > kMaxChunkLine)
                    return Fail("chunk size line too long");
                return state_;
            }
            // The cap holds whether or not the line end came with the same bytes.
            if (lf > kMaxChunkLine)
                return Fail("chunk size line too long");
            QByteArrayView line = Trimmed(QByteArrayView(pending_).first(lf));
            // Chunk extensions are ignored: "1A;name=x" is read as hex 1A, which is 26 bytes.
            if (const qsizetype semi = line.indexOf(';'); semi >= 0)
                line = Trimmed(line.first(semi));
            // Eight hex digits are the most that fit in 32 bits.
            const auto parsed = line.size() <= 8 ? platform::ParseUInt32(QString::fromLatin1(line), 16) : std::nullopt;
            if (!parsed)
                return Fail("bad chunk size");
            const qsizetype size = static_cast<qsizetype>(*parsed);
            pending_.remove(0, lf + 1);
            if (size == 0) {
                phase_ = Phase::Trailers;
                continue;
            }
            // Subtracting from the cap avoids a sum that could overflow. The difference cannot go
            // negative, as earlier chunks passed this same test.
            if (size > kMaxBody - reply_.body.size())
                return Fail("reply body too large");
            remaining_ = size;
            phase_ = Phase::ChunkData;
            continue;
        }
        case Phase::ChunkData:
            if (!TakeBody())
                return state_;
            phase_ = Phase::ChunkDataEnd;
            continue;
        case Phase::ChunkDataEnd: {
            if (pending_.startsWith("\r\n")) {
                pending_.remove(0, 2);
            } else if (pending_.startsWith('\n')) {
                // A bare line feed is accepted too. With nothing pending, or just a carriage
                // return, the line end may still be on its way, so the next case waits instead of
                // failing.
                pending_.remove(0, 1);
            } else if (pending_.size() < 2 && (pending_.isEmpty() || pending_[0] == '\r')) {
                return state_;
            } else {
                return Fail("chunk without its line end");
            }
            phase_ = Phase::ChunkSize;
            continue;
        }
        case Phase::Trailers: {
            const qsizetype lf = pending_.indexOf('\n');
            if (lf < 0) {
                if (pending_.size() > kMaxChunkLine)
                    return Fail("trailer too long");
                return state_;
            }
            if (lf > kMaxChunkLine)
                return Fail("trailer too long");
            // Trailer fields are read past and dropped; the first blank line ends the reply.
            const bool empty = Trimmed(QByteArrayView(pending_).first(lf)).isEmpty();
            pending_.remove(0, lf + 1);
            if (empty)
                phase_ = Phase::Finished;
            continue;
        }
        case Phase::UntilClose: {
            // The state stays NeedMore here, because only Finish can tell that the body is
            // complete. The cap therefore has to be tested on each delivery.
            if (reply_.body.size() + pending_.size() > kMaxBody)
                return Fail("reply body too large");
            reply_.body.append(pending_);
            pending_.clear();
            return state_;
        }
        case Phase::Finished:
            pending_.clear();  // whatever follows the reply is not read
            state_ = State::Done;
            return state_;
        }
    }
}

// ---- Digest ----------------------------------------------------------------------------------

namespace {

// Splits a challenge list at the commas outside quoted strings.
std::vector<QByteArray> SplitChallengeItems(QByteArrayView v)
{
    std::vector<QByteArray> items;
    QByteArray current;
    bool quoted = false;
    for (qsizetype i = 0; i < v.size(); ++i) {
        const char c = v[i];
        // An escaped character is copied with its backslash, so an escaped quote does not end the
        // string; ParseAuthParam removes the escapes later. A comma inside quotes stays in its
        // item, as in realm="a,b".
        if (quoted && c == '\\' && i + 1 < v.size()) {
            current += c;
            current += v[++i];
            continue;
        }
        if (c == '"')
            quoted = !quoted;
        if (c == ',' && !quoted) {
            items.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    items.push_back(current);
    return items;
}

// name=value or name="quoted value"; nothing for anything else.
std::optional<std::pair<QByteArray, QByteArray>> ParseAuthParam(QByteArrayView item)
{
    item = Trimmed(item);
    // Splitting at the first equals sign leaves later ones in the value, such as the padding at
    // the end of a base64 nonce.
    const qsizetype eq = item.indexOf('=');
    if (eq <= 0)
        return std::nullopt;
    const QByteArrayView name = Trimmed(item.first(eq));
    if (name.contains(' '))
        return std::nullopt;
    QByteArrayView raw = Trimmed(item.sliced(eq + 1));
    QByteArray value;
    if (raw.startsWith('"')) {
        if (raw.size() < 2 || !raw.endsWith('"'))
            return std::nullopt;
        raw = raw.sliced(1, raw.size() - 2);
        for (qsizetype i = 0; i < raw.size(); ++i) {
            if (raw[i] == '\\' && i + 1 < raw.size())
                ++i;
            value += raw[i];
        }
    } else {
        value = raw.toByteArray();
    }
    // Names are lowered for comparison, while values keep their case because they go into the hash
    // and back to the server.
    return std::pair{Lower(name), value};
}

}  // namespace

// Returns the first Digest challenge that has a nonce. One header value may hold several: in
// 'Basic realm="x", Digest realm="y", nonce="n"' the first item opens Basic, which is passed over,
// the second opens Digest with its realm, and the third adds the nonce.
std::optional<DigestChallenge> FindDigestChallenge(const std::vector<QByteArray>& values)
{
    for (const QByteArray& value : values) {
        std::optional<DigestChallenge> current;
        bool haveNonce = false;
        auto finished = [&]() { return current && haveNonce; };
        for (const QByteArray& rawItem : SplitChallengeItems(value)) {
            QByteArrayView item = Trimmed(rawItem);
            if (item.isEmpty())
                continue;
            // An item that starts with a token and a blank (or is a lone token) opens a challenge.
            const qsizetype blank = item.indexOf(' ');
            const qsizetype eq = item.indexOf('=');
            if (eq < 0 || (blank > 0 && blank < eq)) {
                // The next scheme ends the one before it, so a complete Digest challenge must be
                // returned before the reset below discards it.
                if (finished())
                    return current;
                const QByteArrayView scheme = blank > 0 ? item.first(blank) : item;
                current.reset();
                haveNonce = false;
                if (Lower(scheme) == "digest") {
                    current = DigestChallenge{};
                    // MD5 applies when the server names no algorithm.
                    current->algorithm = "MD5";
                }
                if (blank < 0)
                    continue;
                item = Trimmed(item.sliced(blank + 1));
            }
            if (!current)
                continue;
            const auto param = ParseAuthParam(item);
            if (!param)
                continue;
            const auto& [name, val] = *param;
            if (name == "realm") {
                current->realm = val;
            } else if (name == "nonce") {
                current->nonce = val;
                haveNonce = true;
            } else if (name == "opaque") {
                current->opaque = val;
            } else if (name == "algorithm") {
                current->algorithm = val;
            } else if (name == "qop") {
                // hasQop records that the server sent a list, qopAuth that "auth" is in it.
                // DigestAuthorization needs both to tell an absent list from one it cannot serve,
                // such as "auth-int" alone.
                current->hasQop = true;
                for (const QByteArray& q : val.split(','))
                    current->qopAuth = current->qopAuth || Lower(Trimmed(q)) == "auth";
            }
        }
        if (finished())
            return current;
    }
    return std::nullopt;
}

std::optional<QByteArray> DigestAuthorization(const DigestChallenge& challenge, const QByteArray& user,
                                              const QByteArray& password, QByteArrayView method,
                                              QByteArrayView uri, const QByteArray& cnonce)
{
    // Upper case is for the comparison only; the header repeats the algorithm in the server's own
    // spelling.
    const QByteArray algorithm = challenge.algorithm.toUpper();
    QCryptographicHash::Algorithm hash;
    bool session = false;
    if (algorithm == "MD5" || algorithm == "MD5-SESS") {
        hash = QCryptographicHash::Md5;
        session = algorithm.endsWith("-SESS");
    } else if (algorithm == "SHA-256" || algorithm == "SHA-256-SESS") {
        hash = QCryptographicHash::Sha256;
        session = algorithm.endsWith("-SESS");
    } else {
        return std::nullopt;
    }
    if (challenge.hasQop && !challenge.qopAuth)
        return std::nullopt;
    // These values are written into the header, where a line end would start a new header line.
    // The password is not tested, since it only enters a hash.
    auto clean = [](const QByteArray& v) {
        for (char c : v) {
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
                return false;
        }
        return true;
    };
    if (!clean(user) || !clean(challenge.realm) || !clean(challenge.nonce) || !clean(challenge.opaque) ||
        !clean(cnonce))
        return std::nullopt;

    auto H = [hash](const QByteArray& data) { return QCryptographicHash::hash(data, hash).toHex(); };
    QByteArray ha1 = H(user + ':' + challenge.realm + ':' + password);
    // The session variants hash the first digest again with both nonces.
    if (session)
        ha1 = H(ha1 + ':' + challenge.nonce + ':' + cnonce);
    const QByteArray ha2 = H(method.toByteArray() + ':' + uri.toByteArray());
    // The count is 1 because Post draws a new cnonce for the one request it signs.
    const QByteArray nc = "00000001";
    // With qop the count, cnonce and qop value enter the hash; without it the older, shorter form
    // is used, and the server must be able to rebuild the same string.
    const QByteArray response = challenge.hasQop
                                    ? H(ha1 + ':' + challenge.nonce + ':' + nc + ':' + cnonce + ":auth:" + ha2)
                                    : H(ha1 + ':' + challenge.nonce + ':' + ha2);
    // Escaping applies to the header text only; the hashes above use the plain values.
    auto quoted = [](const QByteArray& v) {
        QByteArray q = "\"";
        for (char c : v) {
            if (c == '"' || c == '\\')
                q += '\\';
            q += c;
        }
        return q + '"';
    };
    QByteArray out = "Digest username=" + quoted(user) + ", realm=" + quoted(challenge.realm) +
                     ", nonce=" + quoted(challenge.nonce) + ", uri=" + quoted(uri.toByteArray()) +
                     ", algorithm=" + challenge.algorithm + ", response=" + quoted(response);
    if (challenge.hasQop)
        out += ", qop=auth, nc=" + nc + ", cnonce=" + quoted(cnonce);
    if (!challenge.opaque.isEmpty())
        out += ", opaque=" + quoted(challenge.opaque);
    return out;
}

// ---- the exchange ----------------------------------------------------------------------------

QByteArray RandomBytes(int count)
{
    QByteArray out;
    out.reserve(count);
    // Each 32-bit word yields up to four bytes, lowest first: a count of 6 draws two words and
    // uses four bytes of the first and two of the second.
    while (out.size() < count) {
        const quint32 word = QRandomGenerator::system()->generate();
        for (int i = 0; i < 4 && out.size() < count; ++i)
            out += static_cast<char>((word >> (8 * i)) & 0xFF);
    }
    return out;
}

namespace {

int ExchangeOnce(const Endpoint& ep, const QByteArray& request, HttpReply* reply)
{
    QTcpSocket socket;
    // Connects directly even when the application has a default proxy set.
    socket.setProxy(QNetworkProxy::NoProxy);
    socket.setReadBufferSize(64 * 1024);
    socket.connectToHost(ep.host, ep.port);
    if (!socket.waitForConnected(kConnectTimeoutMs)) {
        const bool timedOut = socket.error() == QAbstractSocket::SocketTimeoutError;
        socket.abort();
        return timedOut ? STRAND_E_TIMEOUT : STRAND_E_CONNECT;
    }
    // One deadline covers both writing and reading, so a peer that sends a few bytes at a time
    // cannot extend the wait. Connecting has its own limit before this.
    const QDeadlineTimer deadline(kReplyTimeoutMs);
    socket.write(request);
    while (socket.bytesToWrite() > 0) {
        if (deadline.hasExpired() || !socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime()))) {
            const bool timedOut = deadline.hasExpired() || socket.error() == QAbstractSocket::SocketTimeoutError;
            socket.abort();
            return timedOut ? STRAND_E_TIMEOUT : STRAND_E_CONNECT;
        }
    }

    HttpReplyReader reader;
    std::array<char, 16 * 1024> buffer;
    while (reader.Current() == HttpReplyReader::State::NeedMore) {
        // Buffered bytes are read before the connection state is looked at, so data that came just
        // ahead of a close is not lost.
        if (socket.bytesAvailable() == 0) {
            if (socket.state() != QAbstractSocket::ConnectedState) {
                reader.Finish();
                break;
            }
            if (deadline.hasExpired()) {
                socket.abort();
                return STRAND_E_TIMEOUT;
            }
            if (!socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
                if (socket.error() == QAbstractSocket::SocketTimeoutError || deadline.hasExpired()) {
                    socket.abort();
                    return STRAND_E_TIMEOUT;
                }
                // Closed by the peer (or failed): what was read is all there is.
                if (socket.bytesAvailable() == 0) {
                    // Finish decides what the close means: Done for a body that runs until close,
                    // an error otherwise.
                    reader.Finish();
                    break;
                }
            }
        }
        const qint64 n = socket.read(buffer.data(), static_cast<qint64>(buffer.size()));
        if (n < 0) {
            reader.Finish();
            break;
        }
        reader.Feed(QByteArrayView(buffer.data(), static_cast<qsizetype>(n)));
    }
    socket.abort();
    // A malformed or truncated reply ends here, and *reply is written only on success.
    if (reader.Current() != HttpReplyReader::State::Done)
        return STRAND_E_HTTP;
    *reply = reader.TakeReply();
    return STRAND_OK;
}

QByteArray BuildRequest(const Endpoint& ep, const QByteArray& path, QByteArrayView contentType,
                        const QByteArray& body, const QByteArray& authorization)
{
    QByteArray r;
    r.reserve(body.size() + 512);
    r += "POST " + path + " HTTP/1.1\r\n";
    r += "Host: " + ep.HostHeader() + "\r\n";
    r += "Content-Type: " + contentType.toByteArray() + "\r\n";
    // Counts the body's bytes, which must match what is appended below or the server would
    // misjudge where the request ends.
    r += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    if (!authorization.isEmpty())
        r += "Authorization: " + authorization + "\r\n";
    // Each exchange uses its own socket, so the server is asked to close it after the reply.
    r += "Connection: close\r\n\r\n";
    r += body;
    return r;
}

}  // namespace

// The return code covers the transport only: a 401 or another error status still comes back as
// STRAND_OK, with the status in *reply. makeBody runs once for each attempt, so the repeat may
// carry a different body.
int Post(const Endpoint& endpoint, const QByteArray& path, QByteArrayView contentType,
         const std::function<QByteArray()>& makeBody, const QByteArray& user, const QByteArray& password,
         HttpReply* reply)
{
    int rc = ExchangeOnce(endpoint, BuildRequest(endpoint, path, contentType, makeBody(), {}), reply);
    if (rc != STRAND_OK || reply->status != 401 || user.isEmpty())
        return rc;
    const auto challenge = FindDigestChallenge(reply->Values("www-authenticate"));
    if (!challenge)
        return rc;
    // The path signed here must be the one in the request line, or the server computes another
    // digest. Sixteen random bytes give a cnonce of 32 hex digits.
    const auto authorization =
        DigestAuthorization(*challenge, user, password, "POST", path, RandomBytes(16).toHex());
    if (!authorization)
        return rc;
    // The repeat is read into its own object, so if it fails the caller gets the error code while
    // *reply still holds the first 401.
    HttpReply second;
    rc = ExchangeOnce(endpoint, BuildRequest(endpoint, path, contentType, makeBody(), *authorization), &second);
    if (rc == STRAND_OK)
        *reply = std::move(second);
    return rc;
}

}  // namespace strand
