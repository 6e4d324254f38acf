#pragma once
// What the apply handlers need of parts the view gets from elsewhere: the
// setup dialog's apply state and camera list, and recorder documents that
// other parts of the view build. Each is a function the program (or the part
// that owns it) fills; a step whose function is absent is skipped and logged,
// and never reported as done.

#include <QString>
#include <functional>

#include "common/CameraList.h"
#include "platform/Com.h"
#include "platform/WinTypes.h"

class ICameraRegistration;

struct ViewApplySeams {
    // The setup dialog: the change mask and the changed flag it computes at
    // OK or Apply, and the camera list its pages edit.
    std::function<int()> setupChangeMask;
    std::function<bool()> setupChanged;
    std::function<void()> clearSetupChanged;
    std::function<const CCameraListHolder<CCameraInfo>*()> setupCameras;
    // The automatic control page's screen-mode list.
    std::function<const CCameraListHolder<CModeInfo>*()> setupScreenModes;
    // Replace the view's own servers configuration (BuildServersConfigXML) and
    // connect-state reading (SetConnectStateFromXML) when set.
    std::function<QString(int mask, int flag)> buildServersConfigXML;
    std::function<void(const QString& text, int kind)> setConnectStateFromXML;
    // The MPEG-TS destination from a control's request.
    std::function<HRESULT(const QString& text)> setMPEGTSDestination;
    // The cameras document of a kind to a monitor's live control (-1: all).
    std::function<void(int kind, int monitor, int flag)> setLiveServersXML;
    // The server list document of the record control (slot 9).
    std::function<QString()> getServerListXML;
    // A monitor's live settings to its live control.
    std::function<void(int monitor)> setLiveSettingsXML;
    // The record setup page's two options after its apply: get the video
    // settings when it opens, send modified recording values only.
    std::function<int()> recordGetVideoSettings;
    std::function<int()> recordSendOnlyModified;
    // The setup dialog's camera page, whose groups, relays and default
    // camera login the view takes over when the page applied.
    std::function<ICameraRegistration*()> cameraRegistration;
};
