#pragma once
// Stream addresses of cameras: the kelm URL the client builds for a camera
// (CCameraInfo::GetStreamURL), the parser that turns an entered or imported
// address into record fields, and the splitter of stored camera identifiers.
//
// URL forms: "kelm://host:port//video<channel>[+audio<channel>]" for TCP,
// "kelm-udp://..." for UDP and "kelm-multicast://..." for multicast; RTSP and
// ONVIF cameras keep their whole address ("rtsp://...", "onvif://...").

#include <QString>
#include <QStringView>

class CCameraInfo;

// Address kinds of a camera record.
inline constexpr int kAddressKelm = 0;
inline constexpr int kAddressRtsp = 1;
inline constexpr int kAddressOnvif = 2;

// The kind an address text names by its scheme (case-sensitive, anywhere in
// the text; an ONVIF scheme wins over an RTSP one): 1 for "rtsp://",
// "rtsp-udp://", "rtsp-multicast://", "rtsp-http://", 2 for the same onvif
// forms, else 0.
int AddressKindOf(QStringView address);

// Fills address, port, channel, transport, audio flag and address kind of the
// record from an address text (scheme and host without regard to case). The
// address kind is set last, which resets the stream settings. An empty text or
// one without a host changes nothing. Returns 0; a null record does nothing.
int ParseStreamAddress(QStringView address, CCameraInfo* record);

// Splits a stored camera identifier: "host:port:channel" (or "host",
// "host:port"; defaults port "2222", channel "1"), or an rtsp or onvif URL,
// which stays whole as the host, with port "554" or "80" and channel "1".
// The parts are lower-case. Null outputs are skipped.
void SplitStreamAddress(QStringView address, QString* host, QString* port, QString* channel);
