#pragma once
// SOAP 1.2 envelopes of the ONVIF helper library: requests built with the DOM
// (every text escaped), the WS-Security UsernameToken with PasswordDigest, and
// replies read with the DOM by local name (namespace prefixes are ignored; a
// document type declaration is refused, so no entity is ever expanded).

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <functional>
#include <pugixml.hpp>

#include "siblings/strand10/Http.h"

namespace strand {

inline constexpr char kSoapContentType[] = "application/soap+xml; charset=utf-8";

// The login a request carries; an empty user sends no security header.
struct Credentials {
    QByteArray user;      // UTF-8
    QByteArray password;  // UTF-8; only ever put into digests
};

// The UsernameToken's digest: Base64(SHA-1(nonce + created + password)).
QByteArray PasswordDigest(const QByteArray& nonce, const QByteArray& created, const QByteArray& password);

// A whole request envelope. `fillBody` adds the operation under s:Body;
// `deviceTime` is the device's clock for the token's Created time.
QByteArray BuildEnvelope(const Credentials& credentials, const QDateTime& deviceTime,
                         const std::function<void(pugi::xml_node body)>& fillBody);

// The local part of an element name ("tds:Model" -> "Model").
const char* LocalName(const pugi::xml_node& node);
// The first child element with that local name.
pugi::xml_node Child(const pugi::xml_node& node, const char* localName);
// The element's text with surrounding blanks removed, as UTF-8 text.
QString Text(const pugi::xml_node& node);
// The element's text as a strict decimal number; 0 when it is not one.
int Number(const pugi::xml_node& node);

// A parsed reply: the document and the first element inside s:Body.
struct SoapReply {
    pugi::xml_document document;
    pugi::xml_node content;
};

// Reads an HTTP reply: 200 with an envelope whose body holds an element named
// `expected` gives STRAND_OK; a fault whose code names NotAuthorized (or
// FailedAuthentication) gives STRAND_NOT_AUTHORIZED, any other fault
// STRAND_E_FAULT; 401 gives STRAND_HTTP_UNAUTHORIZED; other statuses
// STRAND_E_HTTP; anything that is not such an envelope STRAND_E_REPLY.
int ReadReply(const HttpReply& http, const char* expected, SoapReply* reply);

}  // namespace strand
