#pragma once
// The ONVIF operations the helper library needs, against one device: its
// clock, its information, its media service, its profiles and a profile's
// stream address. Every request goes to the device's own host and port.

#include <QDateTime>
#include <QString>
#include <QStringView>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "siblings/strand10/Http.h"
#include "siblings/strand10/Soap.h"

namespace strand {

struct DeviceInformation {
    QString manufacturer;
    QString model;
    QString firmware;
};

struct MediaProfile {
    QString token;
    QString videoEncoding;   // "H264", "JPEG" ...
    int width = 0;
    int height = 0;
    QString audioEncoding;   // empty without an audio encoder
    int sampleRate = 0;
};

// What the devices' answers hold, read from the element inside a reply's body
// (SoapReply::content). They do no I/O: the session reads its replies with
// them, and so does the fuzzing driver.

// The device's clock from a GetSystemDateAndTimeResponse; nothing when its UTC
// date and time are not a valid one.
std::optional<QDateTime> ReadDeviceClock(const pugi::xml_node& content);
// The texts of a GetDeviceInformationResponse (empty where one is missing).
DeviceInformation ReadDeviceInformation(const pugi::xml_node& content);
// The path of the media service that a GetCapabilitiesResponse names; nothing
// when it names none that can be used.
std::optional<QByteArray> ReadMediaServicePath(const pugi::xml_node& content);
// The profiles of a GetProfilesResponse in the device's order, at most
// STRAND_MAX_PROFILES.
std::vector<MediaProfile> ReadProfiles(const pugi::xml_node& content);
// The address of a GetStreamUriResponse as the device wrote it (a stream
// address only when it holds "://").
QString ReadStreamUri(const pugi::xml_node& content);

class OnvifSession {
public:
    OnvifSession(Endpoint endpoint, Credentials credentials);

    // Asks the device for its clock, so that the security token's time is the
    // device's own (a camera whose clock is off still accepts a right
    // password). Only a device that cannot be reached is an error; any other
    // failure leaves this computer's clock in use.
    int SyncClock();
    int GetDeviceInformation(DeviceInformation* info);
    // Finds the media service's path (the device's own when it names none).
    int FindMediaService();
    // At most STRAND_MAX_PROFILES profiles, in the device's order.
    int GetProfiles(std::vector<MediaProfile>* profiles);
    // transport 0: RTSP, 2: UDP; multicast 1: a multicast stream.
    int GetStreamUri(const QString& token, int transport, int multicast, QString* uri);

private:
    int Call(const QByteArray& path, const char* service, const char* operation, bool secure,
             const std::function<void(pugi::xml_node)>& fill, SoapReply* reply);

    Endpoint endpoint_;
    Credentials credentials_;
    qint64 clockOffsetMs_ = 0;
    QByteArray mediaPath_;
};

// Opens a session on a device service address; STRAND_E_ARGUMENT when the
// address cannot be used.
int OpenSession(QStringView address, QStringView login, QStringView password, std::unique_ptr<OnvifSession>* out);

}  // namespace strand
