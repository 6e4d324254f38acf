/*
 * Writes SOAP requests and sorts replies into result codes. BuildEnvelope lays out the envelope,
 * adds a security header when there is a user, lets the caller's callback fill the body and
 * serialises the tree to bytes. ReadReply goes the other way, testing status, XML, document type,
 * envelope and fault in that order before it looks for the expected element. Child, Text and
 * Number accept empty nodes, so lookups can be chained and checked once at the end.
 */
#include "siblings/strand10/Soap.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <cstring>
#include <string>

#include "platform/Format.h"
#include "platform/libraries/Strand10.h"

namespace strand {
namespace {

constexpr char kSoapNs[] = "http://www.w3.org/2003/05/soap-envelope";
constexpr char kWsseNs[] = "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd";
constexpr char kWsuNs[] = "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd";
constexpr char kDigestType[] =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-username-token-profile-1.0#PasswordDigest";
constexpr char kBase64Type[] =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-soap-message-security-1.0#Base64Binary";

constexpr int kNonceBytes = 16;
// Bounds the walk through nested Subcode elements, whose depth the device decides.
constexpr int kMaxFaultDepth = 8;

// pugixml delivers the output in pieces, so each write must append.
struct ByteWriter : pugi::xml_writer {
    QByteArray out;
    void write(const void* data, size_t size) override
    {
        out.append(static_cast<const char*>(data), static_cast<qsizetype>(size));
    }
};

// The device picks the prefix, so only the part after the last colon counts: "ter:NotAuthorized"
// matches, "ter:NotAuthorizedYet" does not.
bool IsAuthFault(const char* value)
{
    const char* colon = std::strrchr(value, ':');
    const char* local = colon ? colon + 1 : value;
    return std::strcmp(local, "NotAuthorized") == 0 || std::strcmp(local, "FailedAuthentication") == 0;
}

}  // namespace

QByteArray PasswordDigest(const QByteArray& nonce, const QByteArray& created, const QByteArray& password)
{
    // The nonce enters as raw bytes, not in the Base64 form that is sent. The 20-byte hash becomes
    // 28 characters.
    return QCryptographicHash::hash(nonce + created + password, QCryptographicHash::Sha1).toBase64();
}

QByteArray BuildEnvelope(const Credentials& credentials, const QDateTime& deviceTime,
                         const std::function<void(pugi::xml_node body)>& fillBody)
{
    pugi::xml_document doc;
    pugi::xml_node env = doc.append_child("s:Envelope");
    env.append_attribute("xmlns:s") = kSoapNs;
    // Declared on the root so that callbacks can use tds:, trt: and tt: names without declaring
    // them.
    env.append_attribute("xmlns:tds") = "http://www.onvif.org/ver10/device/wsdl";
    env.append_attribute("xmlns:trt") = "http://www.onvif.org/ver10/media/wsdl";
    env.append_attribute("xmlns:tt") = "http://www.onvif.org/ver10/schema";
    if (!credentials.user.isEmpty()) {
        const QByteArray nonce = RandomBytes(kNonceBytes);
        // Whole seconds in UTC, ending in "Z". The same text must go into the digest and into
        // wsu:Created, since the device recomputes the digest from what it receives.
        const QByteArray created = deviceTime.toUTC().toString(Qt::ISODate).toLatin1();
        pugi::xml_node security = env.append_child("s:Header").append_child("wsse:Security");
        security.append_attribute("s:mustUnderstand") = "1";
        security.append_attribute("xmlns:wsse") = kWsseNs;
        security.append_attribute("xmlns:wsu") = kWsuNs;
        pugi::xml_node token = security.append_child("wsse:UsernameToken");
        token.append_child("wsse:Username").text().set(credentials.user.constData());
        pugi::xml_node password = token.append_child("wsse:Password");
        password.append_attribute("Type") = kDigestType;
        password.text().set(PasswordDigest(nonce, created, credentials.password).constData());
        pugi::xml_node nonceNode = token.append_child("wsse:Nonce");
        nonceNode.append_attribute("EncodingType") = kBase64Type;
        nonceNode.text().set(nonce.toBase64().constData());
        token.append_child("wsu:Created").text().set(created.constData());
    }
    // SOAP wants Header before Body, so the body is appended only after the security block.
    fillBody(env.append_child("s:Body"));
    ByteWriter writer;
    // Raw format adds no indentation, so no blanks slip in between elements.
    doc.save(writer, "", pugi::format_raw, pugi::encoding_utf8);
    return writer.out;
}

// The result points into the node's own name and is valid only as long as its document.
const char* LocalName(const pugi::xml_node& node)
{
    const char* name = node.name();
    const char* colon = std::strrchr(name, ':');
    return colon ? colon + 1 : name;
}

pugi::xml_node Child(const pugi::xml_node& node, const char* localName)
{
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_element && std::strcmp(LocalName(c), localName) == 0)
            return c;
    }
    return {};
}

QString Text(const pugi::xml_node& node) { return QString::fromUtf8(node.child_value()).trimmed(); }

// A missing element and a rejected text both give 0, so callers cannot tell them from a real 0.
int Number(const pugi::xml_node& node) { return platform::ParseInt32(Text(node)).value_or(0); }

int ReadReply(const HttpReply& http, const char* expected, SoapReply* reply)
{
    if (http.status == 401)
        return STRAND_HTTP_UNAUTHORIZED;
    // 400 and 500 go on because SOAP faults arrive with them.
    if (http.status != 200 && http.status != 400 && http.status != 500)
        return STRAND_E_HTTP;
    // By default pugixml drops a document type silently; this flag keeps it as a node that the
    // loop below can find.
    const unsigned flags = pugi::parse_default | pugi::parse_doctype;
    const pugi::xml_parse_result parsed =
        reply->document.load_buffer(http.body.constData(), static_cast<size_t>(http.body.size()), flags,
                                    pugi::encoding_auto);
    // Unreadable content under 200 is a bad reply, while an HTML error page under 500 is reported
    // as the HTTP failure it is.
    if (!parsed)
        return http.status == 200 ? STRAND_E_REPLY : STRAND_E_HTTP;
    for (pugi::xml_node n = reply->document.first_child(); n; n = n.next_sibling()) {
        if (n.type() == pugi::node_doctype)
            return STRAND_E_REPLY;
    }
    const pugi::xml_node envelope = reply->document.document_element();
    if (std::strcmp(LocalName(envelope), "Envelope") != 0)
        return http.status == 200 ? STRAND_E_REPLY : STRAND_E_HTTP;
    const pugi::xml_node body = Child(envelope, "Body");
    // Tested before the status, so a fault sent with 200 is still a fault.
    if (const pugi::xml_node fault = Child(body, "Fault")) {
        pugi::xml_node code = Child(fault, "Code");
        // The outer code is often general: "s:Sender" fails the first pass, then its Subcode
        // "ter:NotAuthorized" matches on the second. A missing Subcode ends the loop.
        for (int depth = 0; code && depth < kMaxFaultDepth; ++depth) {
            const pugi::xml_node value = Child(code, "Value");
            if (IsAuthFault(Text(value).toUtf8().constData()))
                return STRAND_NOT_AUTHORIZED;
            code = Child(code, "Subcode");
        }
        return STRAND_E_FAULT;
    }
    if (http.status != 200)
        return STRAND_E_HTTP;
    // The node refers into reply->document, so the SoapReply must outlive its use.
    reply->content = Child(body, expected);
    return reply->content ? STRAND_OK : STRAND_E_REPLY;
}

}  // namespace strand
