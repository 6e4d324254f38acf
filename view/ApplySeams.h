#pragma once
// What the apply handlers need of parts the view gets from elsewhere: the
// setup dialog's apply state and camera list, and recorder documents that
// other parts of the view build. Each is a function the program (or the part
// that owns it) fills; a step whose function is absent is skipped and logged,
// and never reported as done, unless its comment says the view then does it
// itself.

#include <QString>
#include <functional>
#include <vector>
#include <optional>

#include "common/AccountStore.h"
#include "common/CameraList.h"
#include "platform/Com.h"
#include "platform/WinTypes.h"
#include "view/ClientSettings.h"

// What the general page holds after its apply.
struct GeneralPageValues {
    QString snapshotFolder;
    int snapshotCompression = 50;
    int timeFormat = 1;
    int dateFormat = 0;
    QString language;
    int timelinePeriod = 1;
    int timelineType = 2;
    int exclusiveMode = 0;
    QString aviBackupFolder;
    int disableLackMessage = 0;
    int cameraSyncPeriod = 0;
    int noDisplayTimeDiff = 0;
    QString holidaysXml;          // the recorder's holidays as edited; empty: none to send
    bool camerasChanged = false;  // its camera-related values changed
};

// What the serial page holds after its apply.
struct SerialPageValues {
    int sendMode = 0;     // 0: the PC sends nothing to the cameras
    int receiveMode = 0;  // 0: the PC receives nothing from them
    QString config;       // the serial set-up document; null: none
};

// What the search and playback page holds after its apply.
struct PlaybackPageValues {
    QString holidaysXml;  // empty: none to send
    int bufferingTime = 0;
    int decodeOnlyKeyframes = 0;
    int showPlaybackTime = 1;
    int showUnregistered = 0;
};

// One account as the user pages hold it after their apply.
struct AccountValues {
    QString login;
    QString password;  // never logged
    FunctionalPrivilegeMap rights;
};

class ICameraRegistration;

class IVideoEncodingPage;

class IStorageSetup;

struct ViewApplySeams {
    // The setup dialog: the change mask and the changed flag it computes at
    // OK or Apply, and the camera list its pages edit.
    std::function<int()> setupChangeMask;
    std::function<bool()> setupChanged;
    std::function<void()> clearSetupChanged;
    // The recorder never took the servers configuration queued for these
    // change-mask bits (the manager dropped it): the dialog counts them
    // changed again, so that its next Apply sends them once more.
    std::function<void(int changeMask)> setupNotTaken;
    std::function<const CCameraListHolder<CCameraInfo>*()> setupCameras;
    // The automatic control page's screen-mode list.
    std::function<const CCameraListHolder<CModeInfo>*()> setupScreenModes;
    // The video encoding page: its two options and the cameras it changed.
    std::function<const IVideoEncodingPage*()> setupVideoEncoding;
    // Replace the view's own servers configuration (BuildServersConfigXML) and
    // connect-state reading (SetConnectStateFromXML) when set.
    std::function<QString(int mask, int flag)> buildServersConfigXML;
    std::function<void(const QString& text, int kind)> setConnectStateFromXML;
    // The MPEG-TS destination from a control's request.
    std::function<HRESULT(const QString& text)> setMPEGTSDestination;
    // Replace the view's own SetLiveServersXML, GetServerListXML and
    // SetLiveSettingsXML when set: the cameras document of a kind to a
    // monitor's live control (-1: all), the record control's server list
    // (slot 9), a monitor's live settings to its live control.
    // (with a selection: one entry per camera, non-zero for those to send)
    std::function<void(int kind, int monitor, int flag, const std::vector<int>* selection)> setLiveServersXML;
    std::function<QString()> getServerListXML;
    std::function<void(int monitor)> setLiveSettingsXML;
    // The record setup page's two options after its apply: get the video
    // settings when it opens, send modified recording values only.
    std::function<int()> recordGetVideoSettings;
    std::function<int()> recordSendOnlyModified;
    // The setup dialog's camera page, whose groups, relays and default
    // camera login the view takes over when the page applied.
    std::function<ICameraRegistration*()> cameraRegistration;

    // The display options page (client settings apply): its copy of the
    // client settings; none when there is no page.
    std::function<std::optional<CClientSettings>()> displayPageSettings;

    // The general page (general settings apply): its values; and the setup
    // dialog's keys of removed cameras emptied once the search control has
    // its recorder list.
    std::function<std::optional<GeneralPageValues>()> generalPage;
    std::function<void()> clearRemovedCameras;

    // The serial page (serial apply).
    std::function<std::optional<SerialPageValues>()> serialPage;

    // The user pages (user accounts apply): the account with that id as they
    // hold it; none when they do not know it. Unset: the account file is read
    // (the pages save it before they tell the view).
    std::function<std::optional<AccountValues>(AccountId id)> userAccount;

    // The search and playback page (holidays and playback apply).
    std::function<std::optional<PlaybackPageValues>()> playbackPage;

    // The storage page of the setup dialog (null: none).
    std::function<IStorageSetup*()> setupStoragePage;
};
