/*
 * Reads the recorder's network document into fields under the entries port, dns and ip_address,
 * and puts merged values back into that document. NetworkValue gives the reader and the write one
 * common form, so a value that differs from the recorder's only in spelling is not rewritten.
 * NetworkFields builds the same keys from the client settings, which lets both sources be compared
 * key by key; a name added to one of the tables has to be added there as well.
 */
#include "view/writes/Network.h"

#include <QStringView>
#include <cstdint>
#include <utility>

#include "common/Language.h"
#include "common/NetInput.h"
#include "link/CommandCodes.h"
#include "platform/Format.h"
#include "view/writes/DocumentParts.h"

namespace writedocs {

namespace {

using editmerge::Fields;
using editmerge::Key;


// The recorder's network document: its port attributes and the elements
// below dns and ip_address.
constexpr const char16_t* kPortAttributes[] = {u"control", u"relay", u"http", u"rtsp", u"enable_rtsp"};
// The first name is the parent element and also the entry of the key, the second the child element
// and the field. The write goes through the table from the top, so missing elements are made in
// this order.
constexpr std::pair<const char16_t*, const char16_t*> kNetworkElements[] = {
    {u"dns", u"automatic"},        {u"dns", u"prim_dns"},          {u"dns", u"sec_dns"},
    {u"ip_address", u"ip_mode"},   {u"ip_address", u"local_ip"},   {u"ip_address", u"local_gat"},
    {u"ip_address", u"local_sub"},
};

bool IsNetworkFlag(QStringView field)
{
    return field == u"enable_rtsp" || field == u"automatic" || field == u"ip_mode";
}

// A value of the network document as the client reads it: a port in its kept
// form, a flag as a number (the enable switch "1" or "0").
QString NetworkValue(QStringView field, const QString& text)
{
    // Tested before the general flag case, because IsNetworkFlag holds for this field too. Only
    // the exact text 1 is on; anything else, an empty text included, becomes 0.
    if (field == u"enable_rtsp")
        return text == u"1" ? QStringLiteral("1") : QStringLiteral("0");
    if (IsNetworkFlag(field)) {
        // A text that is no number is kept as it stands, so it does not pass for a 0 when values
        // are compared.
        const std::optional<std::int32_t> number = platform::ParseInt32(text);
        return number ? QString::number(*number) : text;
    }
    if (field == u"control" || field == u"relay" || field == u"http" || field == u"rtsp")
        return netinput::KeptPort(text);
    // The DNS and address texts have no second form and are compared character by character.
    return text;
}

}  // namespace

// Sets all twelve keys, also where a setting is empty. The document reader differs here: it leaves
// out the key of an attribute or element the recorder did not send.
editmerge::Fields NetworkFields(const CClientSettings& s)
{
    Fields fields;
    const QString port = QStringLiteral("port");
    fields[Key(port, QStringLiteral("control"))] = netinput::KeptPort(s.m_bstrPortControl);
    fields[Key(port, QStringLiteral("relay"))] = netinput::KeptPort(s.m_bstrPortRelay);
    fields[Key(port, QStringLiteral("http"))] = netinput::KeptPort(s.m_bstrPortHttp);
    fields[Key(port, QStringLiteral("rtsp"))] = netinput::KeptPort(s.m_bstrPortRtsp);
    // Follows the rule NetworkValue has for the same field: 1 is on, and any other number, such as
    // 2, gives 0.
    fields[Key(port, QStringLiteral("enable_rtsp"))] = s.m_bEnableRtsp == 1 ? QStringLiteral("1") : QStringLiteral("0");
    const QString dns = QStringLiteral("dns");
    fields[Key(dns, QStringLiteral("automatic"))] = QString::number(s.m_bDnsAutomatic);
    fields[Key(dns, QStringLiteral("prim_dns"))] = s.m_bstrPrimDns;
    fields[Key(dns, QStringLiteral("sec_dns"))] = s.m_bstrSecDns;
    const QString ip = QStringLiteral("ip_address");
    fields[Key(ip, QStringLiteral("ip_mode"))] = QString::number(s.m_nIpMode);
    fields[Key(ip, QStringLiteral("local_ip"))] = s.m_bstrLocalIp;
    fields[Key(ip, QStringLiteral("local_gat"))] = s.m_bstrLocalGat;
    fields[Key(ip, QStringLiteral("local_sub"))] = s.m_bstrLocalSub;
    return fields;
}

WriteDocument Network()
{
    WriteDocument document;
    document.readCode = static_cast<int>(kelm::kCmdGetNetworkSettings);
    document.fields = [](const QString& text) -> std::optional<Fields> {
        const std::optional<XmlDocument> read = DocumentOf(text, u"network");
        if (!read)
            return std::nullopt;
        const XmlNode root = read->DocumentElement();
        Fields fields;
        // Looks the element up without making it, so reading a document that has no port element
        // gives no port fields.
        if (const XmlNode port = ChildElement(root, u"port", false)) {
            for (const char16_t* name : kPortAttributes)
                if (const std::optional<QString> value = port.Attribute(name))
                    fields[Key(QStringLiteral("port"), QString::fromUtf16(name))] = NetworkValue(name, *value);
        }
        for (const auto& [group, name] : kNetworkElements) {
            const XmlNode parent = ChildElement(root, group, false);
            const XmlNode element = parent ? ChildElement(parent, name, false) : XmlNode();
            if (element)
                fields[Key(QString::fromUtf16(group), QString::fromUtf16(name))] = NetworkValue(name, element.Text());
        }
        return fields;
    };
    document.write = [](const QString& present, const Fields& merged) {
        std::optional<XmlDocument> read = DocumentOf(present, u"network");
        if (!read)
            return QString();
        XmlNode root = read->DocumentElement();
        for (const char16_t* name : kPortAttributes) {
            // A field the merge does not hold is passed over and what the document has for it
            // stays; this write removes nothing.
            const std::optional<QString> value =
                FieldValue(merged, Key(QStringLiteral("port"), QString::fromUtf16(name)));
            if (!value)
                continue;
            // Looked up again for each attribute, since an earlier round may have made the
            // element. A lookup kept from before the loop would miss it.
            XmlNode port = ChildElement(root, u"port", false);
            // A value the recorder holds already goes back in its own form.
            if (port && port.Attribute(name) && NetworkValue(name, *port.Attribute(name)) == *value)
                continue;
            // Made only once there is a value to set, so a document without a port element does
            // not gain an empty one.
            if (!port)
                port = ChildElement(root, u"port", true);
            port.SetAttribute(name, *value);
        }
        for (const auto& [group, name] : kNetworkElements) {
            const std::optional<QString> value =
                FieldValue(merged, Key(QString::fromUtf16(group), QString::fromUtf16(name)));
            if (!value)
                continue;
            XmlNode parent = ChildElement(root, group, false);
            XmlNode element = parent ? ChildElement(parent, name, false) : XmlNode();
            if (element && NetworkValue(name, element.Text()) == *value)
                continue;
            if (!parent)
                parent = ChildElement(root, group, true);
            // Comes after the parent is made sure of, because the new child is created inside it.
            // Only what is missing is made: with dns present but sec_dns absent, just sec_dns is
            // added.
            if (!element)
                element = ChildElement(parent, name, true);
            element.SetText(*value);
        }
        return root.Xml();
    };
    // The entries come from the two tables, so what is neither port nor dns is ip_address.
    document.entryName = [](const QString& entry, const Fields&) {
        if (entry == u"port")
            return LangText(u"NETWORK_SETUP", u"ports", QStringLiteral("Ports"));
        if (entry == u"dns")
            return LangText(u"NETWORK_SETUP", u"dns", QStringLiteral("DNS"));
        return LangText(u"NETWORK_SETUP", u"ipaddress", QStringLiteral("IP address"));
    };
    document.changedText = ChangedText(u"network_changed_meanwhile", QStringLiteral("network settings"));
    return document;
}

}  // namespace writedocs
