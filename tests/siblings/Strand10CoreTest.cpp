// The parts of the ONVIF helper library that read what a camera sends:
// HTTP replies, Digest challenges, SOAP envelopes, and the service address.

#include <gtest/gtest.h>

#include <QDateTime>

#include "platform/libraries/Strand10.h"
#include "siblings/strand10/Http.h"
#include "siblings/strand10/OnvifSession.h"
#include "siblings/strand10/Soap.h"

namespace {

using strand::HttpReplyReader;
using State = HttpReplyReader::State;

// Holds copies of what the reader ended with. The reader is local to ReadReply, so nothing here
// may refer back into it.
struct Read {
    State state;
    int status = 0;
    QByteArray body;
};

// Feeds the bytes in pieces of `step` (0: all at once), then ends the stream
// when `close` is set.
Read ReadReply(const QByteArray& bytes, int step, bool close)
{
    HttpReplyReader reader;
    if (step <= 0) {
        reader.Feed(bytes);
    } else {
        // The loop ends as soon as the state leaves NeedMore, so no piece is fed after Done or
        // Error. With step 7 and 45 bytes, the last piece starts at 42 and std::min trims it to 3
        // bytes; without that, sliced would run past the end.
        for (qsizetype i = 0; i < bytes.size() && reader.Current() == State::NeedMore; i += step)
            reader.Feed(QByteArrayView(bytes).sliced(i, std::min<qsizetype>(step, bytes.size() - i)));
    }
    // Finish stands for the camera closing the connection. It completes a body that has no stated
    // length and turns a half-received sized or chunked body into an Error. A reader that is
    // already Done or in Error is finished too, and must keep that state.
    if (close)
        reader.Finish();
    return {reader.Current(), reader.Reply().status, reader.Reply().body};
}

// Each row is read three times with different piece sizes, and the result must be the same each
// time, since a socket may split a reply anywhere. A new framing rule needs a row here and no
// further code.
TEST(Strand10Http, ReadsRepliesOfEveryFraming)
{
    struct Case {
        const char* what;
        QByteArray bytes;
        bool close;
        State state;
        // For rows that end in Error, the status and body are fillers and are not compared.
        int status;
        QByteArray body;
    };
    // One byte over the cap. It is used for a body without a length, where the reader can notice
    // the excess no earlier than while the bytes arrive.
    const QByteArray big(strand::kMaxBody + 1, 'x');
    // The head shared by the rows that build long chunk lines and trailers.
    const QByteArray chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    // A head of exactly kMaxHead bytes before its blank line.
    const QByteArray atCap = [] {
        // The fixed start is 20 bytes long, 17 for the status line with its line end and 3 for "X:
        // ", so kMaxHead - 20 letters follow. One more letter, as in a later row, puts the head
        // one byte over.
        QByteArray head = "HTTP/1.1 200 OK\r\nX: ";
        return head + QByteArray(strand::kMaxHead - head.size(), 'h');
    }();
    // The capped numbers are the same in both notations: hexadecimal 100001 is 1048577, the length
    // refused in the sized row. For chunk lines, "1;" plus kMaxChunkLine - 2 letters is exactly
    // the cap without its line end, and so is "X: " plus kMaxChunkLine - 3 letters for the
    // trailer. Surplus bytes after a sized body are dropped, so a length of 2 turns "hello" into
    // "he". A reply with status 100 is skipped, and the one after it counts.
    const Case cases[] = {
        {"sized", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", false, State::Done, 200, "hello"},
        {"sized, more bytes than the length", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhello", false,
         State::Done, 200, "he"},
        {"chunked with extension and trailer",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;x=1\r\nhello\r\n6\r\n world\r\n0\r\nX-T: 1\r\n\r\n",
         false, State::Done, 200, "hello world"},
        {"an interim reply first", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 500 Oops\r\nContent-Length: 1\r\n\r\n!",
         false, State::Done, 500, "!"},
        {"up to the end of the connection", "HTTP/1.0 200 OK\r\n\r\nall of it", true, State::Done, 200,
         "all of it"},
        {"bare line feeds", "HTTP/1.1 401 Unauthorized\nContent-Length: 0\n\n", false, State::Done, 401, ""},
        {"still waiting for the body", "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nshort", false,
         State::NeedMore, 200, "short"},
        {"cut inside the body", "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nshort", true, State::Error, 0, ""},
        {"cut inside a chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n9\r\nabc", true, State::Error,
         0, ""},
        {"not HTTP", "SSH-2.0-OpenSSH\r\n\r\n", false, State::Error, 0, ""},
        {"a status that is not a number", "HTTP/1.1 2x0 OK\r\n\r\n", false, State::Error, 0, ""},
        {"a header without a colon", "HTTP/1.1 200 OK\r\nBroken\r\n\r\n", false, State::Error, 0, ""},
        {"a length that is not a number", "HTTP/1.1 200 OK\r\nContent-Length: 5x\r\n\r\nhello", false,
         State::Error, 0, ""},
        {"two different lengths", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\nhello", false,
         State::Error, 0, ""},
        {"a length over the cap", "HTTP/1.1 200 OK\r\nContent-Length: 1048577\r\n\r\n", false, State::Error, 0,
         ""},
        {"a chunk over the cap", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n100001\r\n", false,
         State::Error, 0, ""},
        {"a chunk size that is not hexadecimal", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
         false, State::Error, 0, ""},
        {"a chunk size too long to be one", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n000000001\r\n",
         false, State::Error, 0, ""},
        {"a chunk without its line end",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nabX\r\n0\r\n\r\n", false, State::Error, 0, ""},
        {"an unknown transfer coding", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n", false, State::Error,
         0, ""},
        {"a body up to the end over the cap", "HTTP/1.1 200 OK\r\n\r\n" + big, true, State::Error, 0, ""},
        {"headers over the cap", "HTTP/1.1 200 OK\r\nX: " + QByteArray(strand::kMaxHead, 'h'), false,
         State::Error, 0, ""},
        // Whatever the pieces, a line at its cap is read and one over it refused.
        {"headers at the cap", atCap + "\r\n\r\nok", true, State::Done, 200, "ok"},
        {"headers at the cap, bare line feeds", atCap + "\n\nok", true, State::Done, 200, "ok"},
        {"headers over the cap with their blank line", atCap + "h\r\n\r\nok", true, State::Error, 0, ""},
        {"a chunk line at the cap", chunked + "1;" + QByteArray(strand::kMaxChunkLine - 2, 'e') + "\na\r\n0\r\n\r\n",
         false, State::Done, 200, "a"},
        {"a chunk line over the cap", chunked + "1;" + QByteArray(strand::kMaxChunkLine, 'e') + "\r\na\r\n0\r\n\r\n",
         false, State::Error, 0, ""},
        {"a trailer at the cap", chunked + "0\r\nX: " + QByteArray(strand::kMaxChunkLine - 3, 't') + "\n\r\n", false,
         State::Done, 200, ""},
        {"a trailer over the cap", chunked + "0\r\nX: " + QByteArray(strand::kMaxChunkLine, 't') + "\r\n\r\n",
         false, State::Error, 0, ""},
    };
    for (const Case& c : cases) {
        // Step 0 feeds the whole reply, 1 separates each carriage return from its line feed, and 7
        // gives pieces that can hold the end of one line and the start of the next.
        for (int step : {0, 1, 7}) {
            // The trace names both the row and the piece size, because a failure at one size alone
            // points to state that is lost between two Feed calls.
            SCOPED_TRACE(testing::Message() << c.what << " in pieces of " << step);
            const Read r = ReadReply(c.bytes, step, c.close);
            EXPECT_EQ(r.state, c.state);
            // A row that still waits is compared as well: its partial body "short" can already be
            // seen through Reply.
            if (c.state != State::Error) {
                EXPECT_EQ(r.status, c.status);
                EXPECT_EQ(r.body, c.body);
            }
        }
    }
}

// A comma separates parameters as well as whole challenges, so the search has to tell the two
// apart. It must also pass over Basic wherever it stands, or the password could be sent in a
// readable form.
TEST(Strand10Http, FindsTheDigestChallengeAndNeverBasic)
{
    struct Case {
        const char* what;
        // One entry for each authentication header of the reply, in the order received.
        std::vector<QByteArray> values;
        bool found;
        const char* realm;
        const char* nonce;
        bool qopAuth;
        const char* algorithm;
    };
    // "Basic realm="a", Digest realm="b"" must give b, so parameters may not leak from one
    // challenge into the next. The comma inside the quoted "c, d" splits nothing. The scheme name
    // matches in any case, a missing algorithm reads as MD5, and a list such as "auth,auth-int"
    // sets qopAuth. Without a nonce no answer can be computed, so that challenge counts as not
    // found.
    const Case cases[] = {
        {"Basic only", {"Basic realm=\"cam\""}, false, "", "", false, ""},
        {"Digest", {"Digest realm=\"cam\", nonce=\"n1\", qop=\"auth,auth-int\", opaque=\"o\""}, true, "cam", "n1",
         true, "MD5"},
        {"Basic and Digest in one value", {"Basic realm=\"a\", Digest realm=\"b\", nonce=\"n2\", algorithm=SHA-256"},
         true, "b", "n2", false, "SHA-256"},
        {"Digest in the second header", {"Basic realm=\"a\"", "digest nonce=\"n3\", realm=\"c, d\""}, true, "c, d",
         "n3", false, "MD5"},
        {"Digest without a nonce", {"Digest realm=\"r\""}, false, "", "", false, ""},
        {"an escaped quote", {"Digest realm=\"a\\\"b\", nonce=\"n\""}, true, "a\"b", "n", false, "MD5"},
        {"nothing", {}, false, "", "", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto challenge = strand::FindDigestChallenge(c.values);
        // This has to be an ASSERT: the fields below are read from the optional, which must not be
        // empty.
        ASSERT_EQ(challenge.has_value(), c.found);
        if (!challenge)
            continue;
        EXPECT_EQ(challenge->realm, QByteArray(c.realm));
        EXPECT_EQ(challenge->nonce, QByteArray(c.nonce));
        EXPECT_EQ(challenge->qopAuth, c.qopAuth);
        EXPECT_EQ(challenge->algorithm, QByteArray(c.algorithm));
    }
}

TEST(Strand10Http, DigestAnswersTheKnownExample)
{
    // The worked example of RFC 2617, section 3.5.
    strand::DigestChallenge c;
    // The client nonce is an argument of DigestAuthorization and not drawn inside it, which makes
    // the response a fixed value that can be compared in full.
    c.realm = "testrealm@host.com";
    c.nonce = "dcd98b7102dd2f0e8b11d0f600bfb0c093";
    c.opaque = "5ccc069c403ebaf9f0171e9517f40e41";
    c.algorithm = "MD5";
    c.hasQop = true;
    c.qopAuth = true;
    const auto value = strand::DigestAuthorization(c, "Mufasa", "Circle Of Life", "GET", "/dir/index.html", "0a4f113b");
    ASSERT_TRUE(value.has_value());
    EXPECT_TRUE(value->contains("response=\"6629fae49393a05397450978507c4ef1\"")) << value->toStdString();
    EXPECT_TRUE(value->contains("qop=auth, nc=00000001, cnonce=\"0a4f113b\""));
    EXPECT_TRUE(value->contains("opaque=\"5ccc069c403ebaf9f0171e9517f40e41\""));
    // The password goes into the hash and must not appear in the header itself.
    EXPECT_FALSE(value->contains("Circle"));

    // hasQop stays true while qopAuth is false: the camera demands a protection, but not the one
    // the library can give. No header is built then, because one without qop would not meet the
    // demand.
    strand::DigestChallenge onlyIntegrity = c;
    onlyIntegrity.qopAuth = false;
    EXPECT_FALSE(strand::DigestAuthorization(onlyIntegrity, "u", "p", "POST", "/", "c").has_value());
    strand::DigestChallenge unknown = c;
    // An algorithm the library does not know gives no answer. It is not replaced by MD5, whose
    // result the camera could not match.
    unknown.algorithm = "SHA-512-256";
    EXPECT_FALSE(strand::DigestAuthorization(unknown, "u", "p", "POST", "/", "c").has_value());
    // A line break in the login would end the header and start another one, so the whole answer is
    // refused. A quote, as in the next check, can be escaped and is kept.
    EXPECT_FALSE(strand::DigestAuthorization(c, "u\r\nX: 1", "p", "POST", "/", "c").has_value());
    EXPECT_TRUE(strand::DigestAuthorization(c, "a\"b", "p", "POST", "/", "c")->contains("username=\"a\\\"b\""));
}

// The address comes from the user or from a camera, and its parts go into a connection and a
// request line. Each row therefore fixes either the exact host, port and path or a refusal.
TEST(Strand10Http, ServiceAddresses)
{
    struct Case {
        const char* address;
        bool ok;
        const char* host;
        int port;
        const char* path;
    };
    // Without a port, or with an empty one, 80 is used; 0 and 65536 lie just outside the valid
    // range. User information and the fragment are dropped while the query stays, so "/x?y=1#frag"
    // becomes "/x?y=1". A space or line break is encoded in the path but refused in the host.
    // Brackets must hold an IPv6 address and are taken off the host.
    const Case cases[] = {
        {"http://10.0.0.9/onvif/device_service", true, "10.0.0.9", 80, "/onvif/device_service"},
        {"HTTP://cam.local:8080", true, "cam.local", 8080, "/"},
        {"http://user:pw@10.0.0.9:81/x?y=1#frag", true, "10.0.0.9", 81, "/x?y=1"},
        {"http://[::1]:8000/x", true, "::1", 8000, "/x"},
        {"http://10.0.0.9/a b\r\nX", true, "10.0.0.9", 80, "/a%20b%0D%0AX"},
        {"http://10.0.0.9:/x", true, "10.0.0.9", 80, "/x"},
        {"https://10.0.0.9/x", false, "", 0, ""},
        {"http://", false, "", 0, ""},
        {"http://:80/x", false, "", 0, ""},
        {"http://10.0.0.9:0/x", false, "", 0, ""},
        {"http://10.0.0.9:65536/x", false, "", 0, ""},
        {"http://10.0.0.9:8x/x", false, "", 0, ""},
        {"http://bad host/x", false, "", 0, ""},
        {"http://[::1/x", false, "", 0, ""},
        {"http://[10.0.0.9]/x", false, "", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        const auto ep = strand::ParseServiceAddress(QString::fromLatin1(c.address));
        ASSERT_EQ(ep.has_value(), c.ok);
        if (!ep)
            continue;
        EXPECT_EQ(ep->host, QString::fromLatin1(c.host));
        EXPECT_EQ(ep->port, c.port);
        EXPECT_EQ(ep->path, QByteArray(c.path));
    }
    // The host is stored without brackets, so HostHeader has to put them back; otherwise the port
    // could not be told from the address. A port of 80 is left out, as the second check shows.
    EXPECT_EQ(strand::ParseServiceAddress(u"http://[::1]:8000/x")->HostHeader(), QByteArray("[::1]:8000"));
    EXPECT_EQ(strand::ParseServiceAddress(u"http://h/x")->HostHeader(), QByteArray("h"));

    // PathOfAddress keeps the path alone and drops host and port. A full address is still
    // required: a bare path or an empty host gives nothing, while an address that lacks a path
    // gives "/".
    EXPECT_EQ(strand::PathOfAddress(u"http://192.0.2.55:8999/onvif/media_service"),
              QByteArray("/onvif/media_service"));
    EXPECT_EQ(strand::PathOfAddress(u"http://192.0.2.55"), QByteArray("/"));
    EXPECT_FALSE(strand::PathOfAddress(u"/onvif/media").has_value());
    EXPECT_FALSE(strand::PathOfAddress(u"http:///x").has_value());
}

strand::HttpReply Http(int status, const QByteArray& body)
{
    strand::HttpReply r;
    r.status = status;
    r.body = body;
    return r;
}

// The body is inserted as it stands, so callers pass finished XML with its texts already escaped.
// The prefixes env and ter are declared here; any other prefix on an element is declared by the
// body that uses it.
QByteArray Envelope(const QByteArray& body)
{
    return "<?xml version=\"1.0\"?><env:Envelope xmlns:env=\"http://www.w3.org/2003/05/soap-envelope\" "
           "xmlns:ter=\"http://www.onvif.org/ver10/error\"><env:Body>" +
           body + "</env:Body></env:Envelope>";
}

// The code is placed after the outer value and inside the Code element, where nested subcodes
// belong. An empty code leaves env:Sender as the whole reason.
QByteArray Fault(const QByteArray& code)
{
    return Envelope("<env:Fault><env:Code><env:Value>env:Sender</env:Value>" + code +
                    "</env:Code><env:Reason><env:Text>r</env:Text></env:Reason></env:Fault>");
}

TEST(Strand10Soap, ReadsRepliesAndFaults)
{
    struct Case {
        const char* what;
        strand::HttpReply http;
        int expected;
    };
    // A fault in the envelope decides the result whatever the HTTP status, so 400, 500 and even
    // 200 with a fault are reported by their subcode. Without a fault, a status such as 302, 404
    // or 500 gives STRAND_E_HTTP, even if the body holds the expected answer. Prefixes do not
    // matter: x:ThingResponse matches ThingResponse. A subcode is searched to its inner levels,
    // since NotAuthorized may sit below another value. The UTF-16 row doubles the byte count,
    // which is right because the envelope is plain ASCII.
    const Case cases[] = {
        {"the expected answer", Http(200, Envelope("<x:ThingResponse xmlns:x=\"u\"/>")), STRAND_OK},
        {"another answer", Http(200, Envelope("<x:OtherResponse xmlns:x=\"u\"/>")), STRAND_E_REPLY},
        {"not an envelope", Http(200, "<html/>"), STRAND_E_REPLY},
        {"not XML", Http(200, "<a><b></a>"), STRAND_E_REPLY},
        {"UTF-16 with a byte-order mark",
         Http(200, QByteArray("\xFF\xFE", 2) +
                       QByteArray(reinterpret_cast<const char*>(QString::fromLatin1(Envelope("<ThingResponse/>")).utf16()),
                                  Envelope("<ThingResponse/>").size() * 2)),
         STRAND_OK},
        {"a document type with an entity",
         Http(200, "<!DOCTYPE e [<!ENTITY x \"boom\">]>" + Envelope("<ThingResponse>&x;</ThingResponse>")),
         STRAND_E_REPLY},
        {"not authorized", Http(400, Fault("<env:Subcode><env:Value>ter:NotAuthorized</env:Value></env:Subcode>")),
         STRAND_NOT_AUTHORIZED},
        {"not authorized, deeper",
         Http(500, Fault("<env:Subcode><env:Value>ter:Action</env:Value><env:Subcode><env:Value>ter:NotAuthorized"
                         "</env:Value></env:Subcode></env:Subcode>")),
         STRAND_NOT_AUTHORIZED},
        {"failed authentication", Http(500, Fault("<env:Subcode><env:Value>wsse:FailedAuthentication</env:Value>"
                                                  "</env:Subcode>")),
         STRAND_NOT_AUTHORIZED},
        {"another fault", Http(400, Fault("<env:Subcode><env:Value>ter:InvalidArgVal</env:Value></env:Subcode>")),
         STRAND_E_FAULT},
        {"a fault with status 200", Http(200, Fault("")), STRAND_E_FAULT},
        {"HTTP 401", Http(401, ""), STRAND_HTTP_UNAUTHORIZED},
        {"a redirect", Http(302, ""), STRAND_E_HTTP},
        {"an error page", Http(500, "<html>oops</html>"), STRAND_E_HTTP},
        {"a 404", Http(404, Envelope("<ThingResponse/>")), STRAND_E_HTTP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh reply for each row, so no document or content from the row before can make a
        // check pass.
        strand::SoapReply reply;
        EXPECT_EQ(strand::ReadReply(c.http, "ThingResponse", &reply), c.expected);
    }
}

// The answer's element inside a reply's body, as ReadReply finds it.
pugi::xml_node Answer(strand::SoapReply* reply, const QByteArray& body, const char* expected)
{
    // An EXPECT, because ASSERT cannot be used in a function that returns a value. The body is
    // printed to show which answer was refused.
    EXPECT_EQ(strand::ReadReply(Http(200, Envelope(body)), expected, reply), STRAND_OK) << body.toStdString();
    // An xml_node is a handle that owns nothing. Callers therefore declare the SoapReply outside
    // the call and keep it until the values have been read.
    return reply->content;
}

TEST(Strand10Soap, ReadsTheAnswerOfEachOperation)
{
    // The day is written as " 29 ", so numbers are read without the white space around them, and
    // 29 February 2024 checks a leap day.
    strand::SoapReply clock;
    const auto device = strand::ReadDeviceClock(Answer(
        &clock,
        "<tds:GetSystemDateAndTimeResponse xmlns:tds=\"d\" xmlns:tt=\"s\"><tds:SystemDateAndTime><tt:UTCDateTime>"
        "<tt:Time><tt:Hour>23</tt:Hour><tt:Minute>59</tt:Minute><tt:Second>58</tt:Second></tt:Time>"
        "<tt:Date><tt:Year>2024</tt:Year><tt:Month>2</tt:Month><tt:Day> 29 </tt:Day></tt:Date>"
        "</tt:UTCDateTime></tds:SystemDateAndTime></tds:GetSystemDateAndTimeResponse>",
        "GetSystemDateAndTimeResponse"));
    ASSERT_TRUE(device.has_value());
    EXPECT_EQ(*device, QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58), Qt::UTC));
    // The time in these replies is valid, so the date alone must cause the refusal. 2023 has no 29
    // February, the second text lacks a day, and "0x2" must not pass as the number 2.
    for (const char* date : {"<Year>2023</Year><Month>2</Month><Day>29</Day>", "<Year>2024</Year><Month>2</Month>",
                             "<Year>2024</Year><Month>0x2</Month><Day>1</Day>",
                             // a date, but a year no moment reaches
                             "<Year>888888888</Year><Month>2</Month><Day>1</Day>"}) {
        SCOPED_TRACE(date);
        strand::SoapReply bad;
        EXPECT_FALSE(strand::ReadDeviceClock(Answer(&bad,
                                                    QByteArray("<GetSystemDateAndTimeResponse><SystemDateAndTime>"
                                                               "<UTCDateTime><Date>") +
                                                        date +
                                                        "</Date><Time><Hour>1</Hour><Minute>2</Minute><Second>3"
                                                        "</Second></Time></UTCDateTime></SystemDateAndTime>"
                                                        "</GetSystemDateAndTimeResponse>",
                                                    "GetSystemDateAndTimeResponse"))
                         .has_value());
    }

    // The texts lose their outer white space and have their entities decoded, so "M&amp;1" becomes
    // "M&1". The missing firmware leaves an empty text and does not make the reading fail.
    strand::SoapReply info;
    const strand::DeviceInformation read = strand::ReadDeviceInformation(
        Answer(&info,
               "<tds:GetDeviceInformationResponse xmlns:tds=\"d\"><tds:Manufacturer> Maker </tds:Manufacturer>"
               "<tds:Model>M&amp;1</tds:Model></tds:GetDeviceInformationResponse>",
               "GetDeviceInformationResponse"));
    EXPECT_EQ(read.manufacturer, u"Maker");
    EXPECT_EQ(read.model, u"M&1");
    EXPECT_TRUE(read.firmware.isEmpty());

    strand::SoapReply capabilities;
    EXPECT_EQ(strand::ReadMediaServicePath(
                  Answer(&capabilities,
                         "<GetCapabilitiesResponse><Capabilities><Media><XAddr>http://192.0.2.9:81/onvif/media?a=b"
                         "</XAddr></Media></Capabilities></GetCapabilitiesResponse>",
                         "GetCapabilitiesResponse")),
              QByteArray("/onvif/media?a=b"));
    strand::SoapReply noMedia;
    EXPECT_FALSE(strand::ReadMediaServicePath(Answer(&noMedia, "<GetCapabilitiesResponse/>", "GetCapabilitiesResponse"))
                     .has_value());

    // The first profile is complete. The second has no height, no audio and a width that is not a
    // number, which must leave zeros and empty texts and not drop the profile. The foreign element
    // between them must be skipped.
    QByteArray many = "<trt:GetProfilesResponse xmlns:trt=\"m\" xmlns:tt=\"s\">"
                      "<trt:Profiles token=\"main\"><tt:VideoEncoderConfiguration><tt:Encoding>H264</tt:Encoding>"
                      "<tt:Resolution><tt:Width>1920</tt:Width><tt:Height>1080</tt:Height></tt:Resolution>"
                      "</tt:VideoEncoderConfiguration><tt:AudioEncoderConfiguration><tt:Encoding>G711</tt:Encoding>"
                      "<tt:SampleRate>8</tt:SampleRate></tt:AudioEncoderConfiguration></trt:Profiles>"
                      "<trt:Other/><trt:Profiles token=\"sub\"><tt:VideoEncoderConfiguration><tt:Resolution>"
                      "<tt:Width>wide</tt:Width></tt:Resolution></tt:VideoEncoderConfiguration></trt:Profiles>";
    // With main and sub already there, this makes STRAND_MAX_PROFILES + 2 profiles, two more than
    // are kept.
    for (int i = 0; i < STRAND_MAX_PROFILES; ++i)
        many += "<trt:Profiles token=\"p" + QByteArray::number(i) + "\"/>";
    many += "</trt:GetProfilesResponse>";
    strand::SoapReply profilesReply;
    const std::vector<strand::MediaProfile> profiles =
        strand::ReadProfiles(Answer(&profilesReply, many, "GetProfilesResponse"));
    ASSERT_EQ(profiles.size(), std::size_t(STRAND_MAX_PROFILES));
    EXPECT_EQ(profiles[0].token, u"main");
    EXPECT_EQ(profiles[0].videoEncoding, u"H264");
    EXPECT_EQ(profiles[0].width, 1920);
    EXPECT_EQ(profiles[0].height, 1080);
    EXPECT_EQ(profiles[0].audioEncoding, u"G711");
    EXPECT_EQ(profiles[0].sampleRate, 8);
    EXPECT_EQ(profiles[1].token, u"sub");
    EXPECT_EQ(profiles[1].width, 0);
    EXPECT_TRUE(profiles[1].audioEncoding.isEmpty());
    // Place i holds p(i - 2) from the third place on, so the last place, STRAND_MAX_PROFILES - 1,
    // holds p(STRAND_MAX_PROFILES - 3). With a cap of 100 that is p97.
    EXPECT_EQ(profiles.back().token, QStringLiteral("p%1").arg(STRAND_MAX_PROFILES - 3));

    strand::SoapReply uri;
    EXPECT_EQ(strand::ReadStreamUri(Answer(&uri,
                                           "<GetStreamUriResponse><MediaUri><Uri> rtsp://192.0.2.9/main </Uri>"
                                           "</MediaUri></GetStreamUriResponse>",
                                           "GetStreamUriResponse")),
              u"rtsp://192.0.2.9/main");
}

TEST(Strand10Soap, RequestsEscapeTextsAndCarryOnlyTheDigest)
{
    // Both texts hold a character that XML must escape, so a text pasted in without escaping would
    // show up in the checks.
    const strand::Credentials credentials{"ad<min", "pa&ss"};
    const QByteArray envelope = strand::BuildEnvelope(
        credentials, QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58), Qt::UTC),
        [](pugi::xml_node body) { body.append_child("trt:Token").text().set("tok<&\"3"); });
    // Inside an element's text, "<" and "&" have to be escaped, while a quote may stay as it is.
    EXPECT_TRUE(envelope.contains("<trt:Token>tok&lt;&amp;\"3</trt:Token>")) << envelope.toStdString();
    EXPECT_TRUE(envelope.contains("<wsse:Username>ad&lt;min</wsse:Username>"));
    EXPECT_TRUE(envelope.contains("<wsu:Created>2024-02-29T23:59:58Z</wsu:Created>"));
    EXPECT_TRUE(envelope.contains("#PasswordDigest\""));
    // The search uses the escaped form of the password, because that is how it would look if it
    // had been written into the envelope.
    EXPECT_FALSE(envelope.contains("pa&amp;ss"));
    EXPECT_FALSE(envelope.contains("PasswordText"));

    // The nonce differs from one envelope to the next, so the digest cannot be compared with a
    // constant. The envelope is parsed again and the digest computed anew from the nonce it
    // carries.
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_buffer(envelope.constData(), static_cast<size_t>(envelope.size())));
    const pugi::xml_node token =
        strand::Child(strand::Child(strand::Child(doc.document_element(), "Header"), "Security"), "UsernameToken");
    const QByteArray nonce = QByteArray::fromBase64(strand::Child(token, "Nonce").child_value());
    EXPECT_EQ(nonce.size(), 16);
    // The digest covers the decoded nonce bytes, not their base64 text, and the creation time
    // exactly as it is written in the envelope. A different time format in either place would make
    // the camera refuse the login.
    EXPECT_EQ(QByteArray(strand::Child(token, "Password").child_value()),
              strand::PasswordDigest(nonce, "2024-02-29T23:59:58Z", "pa&ss"));

    // Without a login there is no security header at all.
    const QByteArray anonymous =
        strand::BuildEnvelope({}, QDateTime::currentDateTimeUtc(), [](pugi::xml_node body) { body.append_child("x"); });
    EXPECT_FALSE(anonymous.contains("Security"));
}

}  // namespace
