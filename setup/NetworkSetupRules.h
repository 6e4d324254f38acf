#pragma once
// The network and e-mail page's rules without widgets: what its controls
// store into its copy of the client settings, how the RTSP port is shown, and
// the network document of its values, which the view checks before the
// recorder's network values are written (the command itself, kelm 2628, is
// built as it goes out: view/writes/ (one file per document)):
//
//   <network><port control=".." relay=".." http=".." rtsp=".." enable_rtsp="0|1"/>
//     <dns><automatic>0|1</automatic><prim_dns>..</prim_dns><sec_dns>..</sec_dns></dns>
//     <ip_address><ip_mode>1 DHCP|0 fixed</ip_mode><local_ip>..</local_ip>
//       <local_gat>..</local_gat><local_sub>..</local_sub></ip_address></network>
//
// written without declaration and without white space between the tags.

#include <QString>

#include "view/ClientSettings.h"

namespace networkrules {

// Longest texts the page stores: the network fields and the e-mail fields.
inline constexpr int kNetworkTextLength = 149;
inline constexpr int kMailTextLength = 126;
// The RTSP port shown when the stored one reads as 0.
inline constexpr const char16_t* kDefaultRtspPort = u"554";

// What the port and network controls hold at an apply.
struct NetworkFields {
    QString portControl, portRelay, portHttp, portRtsp;
    bool enableRtsp = false;
    bool dhcp = false;          // combo item 0
    bool dnsAutomatic = false;  // radio 1722
    QString localIp, localGat, localSub, primDns, secDns;
};
// Stores them (each text cut to kNetworkTextLength; a port kept without
// leading zeros).
void StoreNetworkFields(const NetworkFields& fields, CClientSettings* settings);
// The fields as the settings hold them.
NetworkFields NetworkFieldsOf(const CClientSettings& settings);

// When the recorder gave no network values, the page shows none, and an
// apply sends only values the operator entered. One bit per entry:
enum NetworkEntry : unsigned {
    kEnteredIpMode = 1u << 0,
    kEnteredLocalIp = 1u << 1,
    kEnteredLocalGat = 1u << 2,
    kEnteredLocalSub = 1u << 3,
    kEnteredDnsMode = 1u << 4,
    kEnteredPrimDns = 1u << 5,
    kEnteredSecDns = 1u << 6,
    kEnteredPortControl = 1u << 7,
    kEnteredPortRelay = 1u << 8,
    kEnteredPortHttp = 1u << 9,
    kEnteredRtsp = 1u << 10,
    kEnteredPortRtsp = 1u << 11,
};
// The entries a network document of these values carries: the modes, the
// three ports and the RTSP switch always; the addresses of a fixed IP, the
// servers of fixed DNS, the RTSP port when RTSP is on.
unsigned NeededEntries(const NetworkFields& fields);
// What an apply does with such a page: KeepCopy when nothing was entered (the
// copy keeps its values and nothing goes to the recorder), Incomplete when
// some but not all that the document carries were entered (refused), Whole
// when everything was entered (sent as entered).
enum class UnreadApply { KeepCopy, Incomplete, Whole };
UnreadApply ApplyOfUnread(const NetworkFields& fields, unsigned entered);
// The fields the operator entered (`entered` bits) with the others as the
// copy holds them: what was not entered is no change.
NetworkFields EnteredOnly(const NetworkFields& controls, const NetworkFields& copy, unsigned entered);

// What the e-mail controls hold.
struct MailFields {
    QString server, sendAddress, destAddress, title, content;
    bool authenticate = false;
    QString account, password;
};
// Stores them (each text cut to kMailTextLength); the account and the
// password only when authentication is on, else they keep their values.
void StoreMailFields(const MailFields& fields, CClientSettings* settings);

// The RTSP port text shown for a stored one: "554" when it reads as 0.
QString ShownRtspPort(const QString& stored);

// The recorder network document of the settings. Texts go in as element
// texts and attribute values, escaped, so that a typed text can never change
// the document's structure; an empty text gives an empty value.
QString BuildNetworkXML(const CClientSettings& settings);

}  // namespace networkrules
