/*
 * Moves values between the controls' field structs, the client settings copy and the network
 * document, without touching a widget or the recorder. For values that were not read,
 * NeededEntries works out which entries the chosen modes call for, ApplyOfUnread weighs the
 * entered bits against them, and EnteredOnly mixes typed with held values. The results reach the
 * settings through StoreNetworkFields, and BuildNetworkXML writes the document from those settings
 * alone. Nothing here checks whether an address or port is valid.
 */
#include "setup/NetworkSetupRules.h"

#include "common/NetInput.h"
#include "common/XmlEscape.h"
#include "platform/Format.h"

namespace networkrules {

namespace {

// The length counts UTF-16 units, as QString does. A text at or under the limit comes back as it
// is, an empty one included.
QString CutToLength(const QString& text, int length)
{
    return text.size() > length ? text.left(length) : text;
}

}  // namespace

// Each text is cut before KeptPort sees it, so leading zeros count towards the 149 characters. The
// switches become exactly 0 or 1, and all twelve values are overwritten, blank ones too.
void StoreNetworkFields(const NetworkFields& f, CClientSettings* s)
{
    s->m_bstrPortControl = netinput::KeptPort(CutToLength(f.portControl, kNetworkTextLength));
    s->m_bstrPortRelay = netinput::KeptPort(CutToLength(f.portRelay, kNetworkTextLength));
    s->m_bstrPortHttp = netinput::KeptPort(CutToLength(f.portHttp, kNetworkTextLength));
    s->m_bstrPortRtsp = netinput::KeptPort(CutToLength(f.portRtsp, kNetworkTextLength));
    s->m_bEnableRtsp = f.enableRtsp ? 1 : 0;
    s->m_nIpMode = f.dhcp ? 1 : 0;
    s->m_bDnsAutomatic = f.dnsAutomatic ? 1 : 0;
    s->m_bstrLocalIp = CutToLength(f.localIp, kNetworkTextLength);
    s->m_bstrLocalGat = CutToLength(f.localGat, kNetworkTextLength);
    s->m_bstrLocalSub = CutToLength(f.localSub, kNetworkTextLength);
    s->m_bstrPrimDns = CutToLength(f.primDns, kNetworkTextLength);
    s->m_bstrSecDns = CutToLength(f.secDns, kNetworkTextLength);
}

// The reverse of StoreNetworkFields: any non-zero switch reads as true. Its result can serve as
// the held side of EnteredOnly.
NetworkFields NetworkFieldsOf(const CClientSettings& s)
{
    NetworkFields f;
    f.portControl = s.m_bstrPortControl;
    f.portRelay = s.m_bstrPortRelay;
    f.portHttp = s.m_bstrPortHttp;
    f.portRtsp = s.m_bstrPortRtsp;
    f.enableRtsp = s.m_bEnableRtsp != 0;
    f.dhcp = s.m_nIpMode != 0;
    f.dnsAutomatic = s.m_bDnsAutomatic != 0;
    f.localIp = s.m_bstrLocalIp;
    f.localGat = s.m_bstrLocalGat;
    f.localSub = s.m_bstrLocalSub;
    f.primDns = s.m_bstrPrimDns;
    f.secDns = s.m_bstrSecDns;
    return f;
}

// The modes are taken from the fields themselves, so switching one changes what is needed. With
// DHCP, automatic DNS and RTSP off the mask is 1 + 16 + 128 + 256 + 512 + 1024 = 1937; a fixed IP
// adds 2 + 4 + 8 = 14.
unsigned NeededEntries(const NetworkFields& f)
{
    unsigned needed = kEnteredIpMode | kEnteredDnsMode | kEnteredPortControl | kEnteredPortRelay | kEnteredPortHttp |
                      kEnteredRtsp;
    if (!f.dhcp)
        needed |= kEnteredLocalIp | kEnteredLocalGat | kEnteredLocalSub;
    if (!f.dnsAutomatic)
        needed |= kEnteredPrimDns | kEnteredSecDns;
    if (f.enableRtsp)
        needed |= kEnteredPortRtsp;
    return needed;
}

// Bits beyond the needed ones do no harm: an address typed before switching to DHCP is ignored by
// the mask. An address alone (entered = 2) gives Incomplete, because the modes and ports are still
// missing.
UnreadApply ApplyOfUnread(const NetworkFields& f, unsigned entered)
{
    // Tested first, since no entry at all would otherwise come out as Incomplete and be refused.
    if (entered == 0)
        return UnreadApply::KeepCopy;
    const unsigned needed = NeededEntries(f);
    return (entered & needed) == needed ? UnreadApply::Whole : UnreadApply::Incomplete;
}

NetworkFields EnteredOnly(const NetworkFields& controls, const NetworkFields& copy, unsigned entered)
{
    // Returns by value, so one lambda serves both the texts and the switches; typed and held must
    // have the same type.
    const auto pick = [entered](unsigned entry, const auto& typed, const auto& held) {
        return (entered & entry) != 0 ? typed : held;
    };
    NetworkFields f;
    f.portControl = pick(kEnteredPortControl, controls.portControl, copy.portControl);
    f.portRelay = pick(kEnteredPortRelay, controls.portRelay, copy.portRelay);
    f.portHttp = pick(kEnteredPortHttp, controls.portHttp, copy.portHttp);
    f.portRtsp = pick(kEnteredPortRtsp, controls.portRtsp, copy.portRtsp);
    f.enableRtsp = pick(kEnteredRtsp, controls.enableRtsp, copy.enableRtsp);
    f.dhcp = pick(kEnteredIpMode, controls.dhcp, copy.dhcp);
    f.dnsAutomatic = pick(kEnteredDnsMode, controls.dnsAutomatic, copy.dnsAutomatic);
    f.localIp = pick(kEnteredLocalIp, controls.localIp, copy.localIp);
    f.localGat = pick(kEnteredLocalGat, controls.localGat, copy.localGat);
    f.localSub = pick(kEnteredLocalSub, controls.localSub, copy.localSub);
    f.primDns = pick(kEnteredPrimDns, controls.primDns, copy.primDns);
    f.secDns = pick(kEnteredSecDns, controls.secDns, copy.secDns);
    return f;
}

// Account and password are skipped while authentication is off, so switching it off and on again
// does not lose them.
void StoreMailFields(const MailFields& f, CClientSettings* s)
{
    s->m_bstrMailServer = CutToLength(f.server, kMailTextLength);
    s->m_bstrMailSendAddr = CutToLength(f.sendAddress, kMailTextLength);
    s->m_bstrMailDestAddr = CutToLength(f.destAddress, kMailTextLength);
    s->m_bstrMailTitle = CutToLength(f.title, kMailTextLength);
    s->m_bstrMailContent = CutToLength(f.content, kMailTextLength);
    s->m_bMailAuth = f.authenticate ? 1 : 0;
    if (f.authenticate) {
        s->m_bstrMailAccount = CutToLength(f.account, kMailTextLength);
        s->m_bstrMailPassword = CutToLength(f.password, kMailTextLength);
    }
}

// Only the shown text is replaced, the stored one stays. A port that does not read as 0 is
// returned as the stored text, not as the parsed number.
QString ShownRtspPort(const QString& stored)
{
    return platform::LenientInt32(stored) != 0 ? stored : QString::fromUtf16(kDefaultRtspPort);
}

// The switches can only come out as 0 or 1, whatever non-zero number the settings hold. The texts
// have no such bound, so each passes through XmlEscape, the ports in particular because they stand
// inside double quotes. A new text value must be escaped the same way.
QString BuildNetworkXML(const CClientSettings& s)
{
    auto flag = [](int value) { return value ? QStringLiteral("1") : QStringLiteral("0"); };
    QString xml;
    xml += QStringLiteral("<network><port control=\"") + XmlEscape(s.m_bstrPortControl) + QStringLiteral("\" relay=\"") +
           XmlEscape(s.m_bstrPortRelay) + QStringLiteral("\" http=\"") + XmlEscape(s.m_bstrPortHttp) + QStringLiteral("\" rtsp=\"") +
           XmlEscape(s.m_bstrPortRtsp) + QStringLiteral("\" enable_rtsp=\"") + flag(s.m_bEnableRtsp) + QStringLiteral("\"/>");
    xml += QStringLiteral("<dns><automatic>") + flag(s.m_bDnsAutomatic);
    xml += QStringLiteral("</automatic><prim_dns>") + XmlEscape(s.m_bstrPrimDns);
    xml += QStringLiteral("</prim_dns><sec_dns>") + XmlEscape(s.m_bstrSecDns);
    xml += QStringLiteral("</sec_dns></dns><ip_address><ip_mode>") + flag(s.m_nIpMode);
    xml += QStringLiteral("</ip_mode><local_ip>") + XmlEscape(s.m_bstrLocalIp);
    xml += QStringLiteral("</local_ip><local_gat>") + XmlEscape(s.m_bstrLocalGat);
    xml += QStringLiteral("</local_gat><local_sub>") + XmlEscape(s.m_bstrLocalSub);
    xml += QStringLiteral("</local_sub></ip_address></network>");
    return xml;
}

}  // namespace networkrules
