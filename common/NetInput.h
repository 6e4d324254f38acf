#pragma once
// Network addresses and ports as the operator types them: one strict reading
// that every page and dialog taking them uses, the one form a port is kept
// in, and the messages that name the field as the operator sees it.
//
// A port is decimal digits only (no sign, no blanks), 1 to 65535, kept
// without leading zeros, so that "2222" and "02222" are one port. A dotted
// IPv4 address is four decimal fields of 0 to 255 without leading zeros (a
// leading zero reads as octal elsewhere). A host is what the connection code
// accepts: a text without letters must be a dotted IPv4 address; one with a
// letter must be a host name (labels of letters, digits, '-' and '_' of 1 to
// 63 characters, not beginning or ending with '-', joined by dots, at most
// 253 characters).

#include <QString>
#include <QStringView>
#include <cstdint>
#include <optional>

namespace netinput {

inline constexpr int kMaxHostName = 253;

// The port of a text; nothing when it is not one.
std::optional<std::uint16_t> ParsePort(QStringView text);
// The form a port is kept in (decimal, no leading zeros); nothing when the
// text is not a port.
std::optional<QString> CanonicalPort(QStringView text);
// The kept form of a port text, or the text itself when it is not a port.
QString KeptPort(const QString& text);
// Two port texts name the same port: by number when both are ports, else
// when the texts are equal.
bool SamePort(QStringView a, QStringView b);

// The address of a dotted IPv4 text (first field in the most significant
// byte); nothing when it is not one.
std::optional<std::uint32_t> ParseIpv4(QStringView text);
bool IsIpv4(QStringView text);

// A dotted IPv4 address or a host name, as above.
bool IsHost(QStringView text);

// The operator's messages (section COMMON of the language). `field` is the
// field's label as the dialog shows it; the typed text is quoted (cut to 40
// characters).
QString PortMessage(const QString& field, const QString& typed);
QString Ipv4Message(const QString& field, const QString& typed);
QString HostMessage(const QString& field, const QString& typed);

}  // namespace netinput
