#include "setup/NetworkSetupRules.h"

#include "common/XmlEscape.h"
#include "platform/Format.h"

namespace networkrules {

namespace {

QString Cut(const QString& text, int length) { return text.size() > length ? text.left(length) : text; }

}  // namespace

void StoreNetworkFields(const NetworkFields& f, CClientSettings* s)
{
    s->m_bstrPortControl = Cut(f.portControl, kNetworkTextLength);
    s->m_bstrPortRelay = Cut(f.portRelay, kNetworkTextLength);
    s->m_bstrPortHttp = Cut(f.portHttp, kNetworkTextLength);
    s->m_bstrPortRtsp = Cut(f.portRtsp, kNetworkTextLength);
    s->m_bEnableRtsp = f.enableRtsp ? 1 : 0;
    s->m_nIpMode = f.dhcp ? 1 : 0;
    s->m_bDnsAutomatic = f.dnsAutomatic ? 1 : 0;
    s->m_bstrLocalIp = Cut(f.localIp, kNetworkTextLength);
    s->m_bstrLocalGat = Cut(f.localGat, kNetworkTextLength);
    s->m_bstrLocalSub = Cut(f.localSub, kNetworkTextLength);
    s->m_bstrPrimDns = Cut(f.primDns, kNetworkTextLength);
    s->m_bstrSecDns = Cut(f.secDns, kNetworkTextLength);
}

void StoreMailFields(const MailFields& f, CClientSettings* s)
{
    s->m_bstrMailServer = Cut(f.server, kMailTextLength);
    s->m_bstrMailSendAddr = Cut(f.sendAddress, kMailTextLength);
    s->m_bstrMailDestAddr = Cut(f.destAddress, kMailTextLength);
    s->m_bstrMailTitle = Cut(f.title, kMailTextLength);
    s->m_bstrMailContent = Cut(f.content, kMailTextLength);
    s->m_bMailAuth = f.authenticate ? 1 : 0;
    if (f.authenticate) {
        s->m_bstrMailAccount = Cut(f.account, kMailTextLength);
        s->m_bstrMailPassword = Cut(f.password, kMailTextLength);
    }
}

QString ShownRtspPort(const QString& stored)
{
    return platform::LenientInt32(stored) != 0 ? stored : QString::fromUtf16(kDefaultRtspPort);
}

QString BuildNetworkXML(const CClientSettings& s)
{
    auto flag = [](int value) { return value ? QStringLiteral("1") : QStringLiteral("0"); };
    QString xml;
    xml += u"<network><port control=\"" + XmlEscape(s.m_bstrPortControl) + u"\" relay=\"" +
           XmlEscape(s.m_bstrPortRelay) + u"\" http=\"" + XmlEscape(s.m_bstrPortHttp) + u"\" rtsp=\"" +
           XmlEscape(s.m_bstrPortRtsp) + u"\" enable_rtsp=\"" + flag(s.m_bEnableRtsp) + u"\"/>";
    xml += u"<dns><automatic>" + flag(s.m_bDnsAutomatic);
    xml += u"</automatic><prim_dns>" + XmlEscape(s.m_bstrPrimDns);
    xml += u"</prim_dns><sec_dns>" + XmlEscape(s.m_bstrSecDns);
    xml += u"</sec_dns></dns><ip_address><ip_mode>" + flag(s.m_nIpMode);
    xml += u"</ip_mode><local_ip>" + XmlEscape(s.m_bstrLocalIp);
    xml += u"</local_ip><local_gat>" + XmlEscape(s.m_bstrLocalGat);
    xml += u"</local_gat><local_sub>" + XmlEscape(s.m_bstrLocalSub);
    xml += u"</local_sub></ip_address></network>";
    return xml;
}

}  // namespace networkrules
