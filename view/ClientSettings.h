#pragma once
// CClientSettings: the client's own settings record. The central view owns one
// for the life of the program; the display, network and system setup pages
// each hold a copy built with the defaults below and exchange it whole with
// the view's by assignment.
//
// Texts are QStrings that keep null ("no text") and empty ("") apart: a null
// default is a null QString, an empty default an empty one, and copies keep
// the difference. The record has no behaviour beyond construction and copy.
//
// Which member is stored where in the client settings file: SettingsSection.h.

#include <QString>
#include <array>
#include <cstdint>

// A colour as bytes red, green, blue, 0 (red in the lowest byte).
using COLORREF = std::uint32_t;
constexpr COLORREF RGB(int r, int g, int b)
{
    return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}

// The default ONVIF password a camera is given: the setting
// "Software\Halden\Ravel" value "DefaultOnvifPassword" when it holds a text,
// else "6083".
QString DefaultOnvifPassword();

class CClientSettings {
public:
    static constexpr int kOsdItems = 5;  // name, time, stat, motion, record
    static constexpr int kMonitors = 4;

    // Every member at its default, in member order.
    CClientSettings();

    // 1-17: display and on-screen display.
    int m_bLeftPanel = 1;
    int m_nLeftPanelWidth = 212;
    int m_nSequencing = 10;
    // Placement of the five items: 0 hidden (top), 1 shown at the top,
    // 2 shown at the bottom, 3 hidden (bottom).
    std::array<int, kOsdItems> m_nOsd{1, 0, 3, 0, 1};
    int m_nFontSize = 15;
    int m_nTimeFormat = 1;
    int m_nDateFormat = 0;
    int m_nSnapshotCompression = 50;
    int m_nDisplayBuffer = 2;  // at most 30
    int m_nDeinterlacing = 1;  // 0..3
    QString m_bstrSnapshotFolder;
    QString m_bstrVideoLoss{QStringLiteral("")};
    QString m_bstrVideoOff;
    int m_nAspectRatio = 0;
    int m_bOsdGroupName = 0;
    int m_bSequencingEnable = 0;
    COLORREF m_crOsdColor = RGB(255, 255, 255);

    // 18-25: the selected recorder and its ports.
    QString m_bstrNvrName{QStringLiteral("localhost")};
    QString m_bstrIpSs{QStringLiteral("localhost")};
    QString m_bstrPortSs;
    QString m_bstrLoginSs;
    QString m_bstrPasswordSs;
    QString m_bstrPortControl{QStringLiteral("2220")};
    QString m_bstrPortRelay{QStringLiteral("2323")};
    QString m_bstrPortHttp{QStringLiteral("80")};

    // 26-38: FTP, e-mail and language.
    QString m_bstrFtpAddress;
    QString m_bstrFtpDir;
    QString m_bstrFtpLogin;
    QString m_bstrFtpPassword;
    QString m_bstrMailServer;
    QString m_bstrMailSendAddr;
    QString m_bstrMailDestAddr;
    QString m_bstrMailTitle;
    QString m_bstrMailContent;
    QString m_bstrMailAccount{QStringLiteral("")};
    QString m_bstrMailPassword{QStringLiteral("")};
    QString m_bstrLanguage;
    int m_bMailAuth = 0;

    // 39-46: display and record-control options.
    int m_bDecodeVisibleOnly = 1;
    int m_nTimelinePeriod = 1;
    int m_nTimelineType = 2;
    int m_bExclusiveMode = 0;
    QString m_bstrAviBackupFolder;
    int m_bDisableLackMsg = 0;
    int m_nCameraSyncPeriod = 0;
    int m_bSyncNvrFromPc = 0;

    // 47-55: the recorder's network (filled from the recorder's reply).
    int m_bDnsAutomatic = 0;
    QString m_bstrPrimDns{QStringLiteral("192.168.0.1")};
    QString m_bstrSecDns{QStringLiteral("192.168.0.3")};
    int m_nIpMode = 0;
    QString m_bstrLocalIp{QStringLiteral("192.168.0.4")};
    QString m_bstrLocalGat{QStringLiteral("192.168.0.1")};
    QString m_bstrLocalSub{QStringLiteral("255.255.255.0")};
    int m_bEnableRtsp = 0;
    QString m_bstrPortRtsp{QStringLiteral("554")};

    // 56-59: playback options of the search control.
    int m_nBufferingTime = 0;
    int m_bDecodeOnlyKeyframes = 0;
    int m_bShowPlaybackTime = 1;
    int m_bShowUnregistered = 0;

    // 60-64: default ONVIF login, time-difference notice, video memory limits.
    QString m_bstrOnvifId{QStringLiteral("admin")};
    QString m_bstrOnvifPassword;  // DefaultOnvifPassword()
    int m_bOnvifUseDefault = 1;
    int m_bNoDisplayTimeDiff = 0;
    std::array<double, kMonitors> m_dVideoMemoryLimit{-1.0, -1.0, -1.0, -1.0};

    // Member-wise copies; texts keep null and empty apart.
    CClientSettings(const CClientSettings&) = default;
    CClientSettings& operator=(const CClientSettings&) = default;
    friend bool operator==(const CClientSettings&, const CClientSettings&) = default;
};

// What a setup page changed, into the view's record: every member that the
// page's copy (`edited`) holds apart from the record it was handed (`given`)
// is copied into `into`; every other member of `into` stays. Two pages
// applied one after the other keep each other's changes, and what the view
// learnt while the dialog was open (the recorder's network values, the
// connected recorder) is not put back to what it was.
void TakeEditedValues(const CClientSettings& given, const CClientSettings& edited, CClientSettings* into);
