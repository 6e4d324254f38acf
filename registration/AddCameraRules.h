#pragma once
// The rules of the add/modify camera dialog, without widgets: its record and
// defaults, when OK may be pressed, what the fields give when read, the
// missing-data message, the duplicate rule, the preview's address, and what
// each address type shows, hides and changes.
//
// Control ids are the dialog's (objectName = the decimal id).

#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <vector>

#include "common/CameraList.h"
#include "common/Records.h"

// Controls of the dialog that the rules name.
namespace AddCameraId {
inline constexpr int Ok = 1;
inline constexpr int Cancel = 2;
inline constexpr int NameLabel = 1007;
inline constexpr int GroupLabel = 1008;
inline constexpr int TypeLabel = 1009;
inline constexpr int ChannelLabel = 1010;
inline constexpr int PortLabel = 1011;
inline constexpr int ProtocolLabel = 1012;
inline constexpr int LoginLabel = 1013;
inline constexpr int RelayNameLabel = 1014;
inline constexpr int UserInfo1Label = 1015;
inline constexpr int UserInfo2Label = 1016;
inline constexpr int UserInfo3Label = 1017;
inline constexpr int Name = 1018;
inline constexpr int Group = 1019;
inline constexpr int Type = 1020;
inline constexpr int Address = 1021;
inline constexpr int Channel = 1022;
inline constexpr int Port = 1023;
inline constexpr int Protocol = 1024;
inline constexpr int UseAudio = 1025;
inline constexpr int PasswordLabel = 1028;
inline constexpr int Password = 1029;
inline constexpr int UserInfo1 = 1030;
inline constexpr int UserInfo2 = 1031;
inline constexpr int UserInfo3 = 1032;
inline constexpr int GetFromCamera = 1033;
inline constexpr int RelayName = 1034;
inline constexpr int Login = 1038;
inline constexpr int AddressLabel = 1057;
inline constexpr int RelayAddress = 1156;
inline constexpr int RelayPort = 1157;
inline constexpr int RelayLogin = 1158;
inline constexpr int RelayPassword = 1159;
inline constexpr int RelayAddressLabel = 1160;
inline constexpr int RelayPortLabel = 1161;
inline constexpr int RelayLoginLabel = 1162;
inline constexpr int RelayPasswordLabel = 1163;
inline constexpr int UsePtz = 1451;
inline constexpr int PtzLabel = 1452;
inline constexpr int AudioLabel = 1565;
inline constexpr int UseBackAudio = 1778;
inline constexpr int PrimaryProfile = 1797;
inline constexpr int SecondaryProfile = 1798;
inline constexpr int CompanyLabel = 1799;
inline constexpr int Manufacturer = 1800;
inline constexpr int ModelLabel = 1801;
inline constexpr int Model = 1802;
inline constexpr int FirmwareLabel = 1803;
inline constexpr int Firmware = 1804;
inline constexpr int BasicInfoBox = 1805;
inline constexpr int AdditionalBox = 1806;
inline constexpr int PrimaryLabel = 1807;
inline constexpr int SecondaryLabel = 1808;
inline constexpr int RelayBox = 1809;
inline constexpr int SelectPrimary = 1810;
inline constexpr int SelectSecondary = 1811;
inline constexpr int UserInfoBox = 1812;
inline constexpr int DeviceInfoBox = 1814;
inline constexpr int ViewCamera = 1818;
inline constexpr int PictureType = 1879;
inline constexpr int Picture = 1880;
inline constexpr int PictureTypeLabel = 1881;
inline constexpr int PreviewPlaceholder = 2030;
inline constexpr int PreviewBox = 2032;
}  // namespace AddCameraId

// The dialog's record: what the page puts in and takes back on OK.
struct CameraDialogRecord {
    QString name;
    QString group;
    QString address;                  // the stored address (CameraAddressForms.h)
    QString transport = QStringLiteral("TCP");
    QString login = QStringLiteral("admin");
    QString password;                 // DefaultCameraPassword() for a new record
    QString relayName;                // empty: no relay
    QString relayAddress;
    QString relayPort;
    QString relayLogin;
    QString relayPassword;
    std::array<QString, 3> userInfo;
    QString manufacturer;
    QString model;
    QString firmware;
    QString port = QStringLiteral("2222");
    QString channel = QStringLiteral("1");
    int type = 0;                     // 0 native, 1 RTSP, 2 ONVIF
    int useAudio = 1;
    int useBackAudio = 1;
    int usePtz = 1;
    int pictureType = 0;              // 0..5, CameraPictureTypes()
};

// A new camera's record: the defaults, with the password from the setting.
CameraDialogRecord NewCameraRecord();

// What the dialog's controls hold at one moment.
struct CameraDialogFields {
    bool getFromCamera = false;
    QString name;
    QString group;
    int type = 0;
    int protocol = 0;                 // index in the protocol list
    QString protocolText;             // its text
    QString address;                  // the address field
    QString login;
    QString password;
    QString channel;
    QString port;
    bool useAudio = false;
    bool useBackAudio = false;
    bool usePtz = false;
    QString primaryName;              // the profile fields
    int primaryIndex = -1;
    QString secondaryName;
    int secondaryIndex = -1;
    QString relayName;                // empty: no relay (entry 0 of the list)
    QString relayAddress;
    QString relayPort;
    QString relayLogin;
    QString relayPassword;
    std::array<QString, 3> userInfo;
    QString manufacturer;
    QString model;
    QString firmware;
    int pictureType = 0;
};

// Texts a profile field shows that are no profile name.
inline const QString kProfileUnreachable = QStringLiteral("<Unreachable>");
inline const QString kProfileFetching = QStringLiteral("...");

// The OK rule: for ONVIF a primary profile name (not empty, not
// "<Unreachable>", "...", nor the "please select" text) or the
// accepted-without-profile flag; the name unless "Get from camera" is
// checked; group, address, channel and port not empty; and with a relay its
// address and port.
bool CanAccept(const CameraDialogFields& fields, bool acceptedWithoutProfile, const QString& selectProfileText);

// Bits of the missing-data mask.
namespace MissingData {
inline constexpr int CameraAddress = 1;
inline constexpr int CameraPort = 2;
inline constexpr int CameraChannel = 4;
inline constexpr int RelayAddress = 8;
inline constexpr int RelayPort = 16;
}  // namespace MissingData

// What reading the fields gives: the record and the missing-data mask.
struct ReadCameraFields {
    CameraDialogRecord record;
    int missing = 0;
    bool addressTooLong = false;      // the composed address would pass 255 characters
};

// Reads the fields into a copy of the record. Name from the address field
// when "Get from camera" is checked; for RTSP and ONVIF the stored address
// composed from the typed one (its port parsed from it, channel "1"); use
// backward audio from its box for ONVIF only (the box is hidden for the
// others: the record's value stays). An address that would be too long is
// read as none (missing).
ReadCameraFields ReadFields(const CameraDialogFields& fields, const CameraDialogRecord& record);

// A field of the read record that the connection cannot take: its control
// and the message that names it.
struct AddressFieldProblem {
    int control = 0;
    QString message;
};
// Checks, in this order, the native camera's address (a dotted IPv4 address
// or a host name) and port, the port an RTSP or ONVIF address gave, and with
// a relay its address and port; ports must be 1..65535. The first field that
// fails is returned, named as MissingDataName names it; when none fails the
// ports are kept without leading zeros.
std::optional<AddressFieldProblem> CheckAddressFields(CameraDialogRecord* record);

// The names of the missing-data bits in the current language.
QString MissingDataName(int bit);
// The message for a mask: every missing name as " -<name>;\n", the last two
// characters dropped, put for the %s of the message (at most 1024
// characters). The message is a language text: filled by the safe formatter.
QString MissingDataMessage(const QString& message, int mask);

// The position of another camera with exactly the same address and channel
// (case-sensitive) and the same port (by number); the camera at skipIndex is not compared. -1 when
// there is none.
int FindDuplicateCamera(const CameraList& cameras, int skipIndex, const QString& address, const QString& channel,
                        const QString& port);

// The preview's address: the native stream address of the protocol for type
// 0, the stored address for RTSP and ONVIF.
QString BuildPreviewURL(const CameraDialogRecord& record, int protocol);

// The relay of that exact name (case-sensitive); null when none.
const CRelayInfo* FindRelayByName(const RelayList& relays, const QString& name);

// What an address type shows, hides and changes (positions are the layout's).
struct CameraTypeLayout {
    std::vector<int> shown;
    std::vector<int> hidden;
    bool getFromCameraEnabled = true;   // otherwise unchecked and disabled
    bool offersHttp = false;            // the protocol list holds "HTTP"
    std::optional<int> selectProtocol;  // the protocol selected by the layout
    std::optional<bool> backAudioOnChange;  // use backward audio set to this when the type changes
    int previewWidth = 0;               // the preview area
    int previewHeight = 0;
};
CameraTypeLayout LayoutOfType(int type);

// The protocol selected after the layout of a type, given the entry selected
// before (the HTTP entry goes away for the native and RTSP types).
int ProtocolAfterLayout(int type, int selectedBefore);

// Picture types, in list order (section CAMERA_REGISTRATION/picture_types).
QStringList CameraPictureTypes();
inline constexpr int kPictureTypeCount = 6;
