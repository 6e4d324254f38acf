#include "app/SetupPageFactory.h"

#include "app/FunctionalAssignmentSetup.h"
#include "app/UserAssignmentSetup.h"
#include "app/UserMngrDlg.h"
#include "registration/CameraRegistration.h"
#include "setup/AudioSetup.h"
#include "setup/AutomaticControlPage.h"
#include "setup/NetworkSetup.h"
#include "setup/EtcPage.h"
#include "setup/SearchPlaybackDlg.h"
#include "setup/GeneralSettingsDlg.h"
#include "setup/RecorgSetup.h"
#include "setup/SerialSetup.h"
#include "setup/SetupDlg.h"
#include "setup/StorageSetup.h"
#include "setup/SystemSetup.h"
#include "setup/VideoEncodingPage.h"
#include "view/NvrAppView.h"

SetupPageSet MakeSetupPages()
{
    SetupPageSet pages;
    // The user-rights pages (the dialog never shows their windows: the camera
    // page and the view use them).
    pages.userManager = std::make_unique<CUserMngrDlg>();
    pages.userAssignment = std::make_unique<CUserAssignmentSetup>();
    pages.functionalAssignment = std::make_unique<CFunctionalAssignmentSetup>();
    pages.cameras = std::make_unique<CCameraRegistration>();
    pages.storage = std::make_unique<CStorageSetup>();
    pages.recordSetup = std::make_unique<CRecorgSetup>();
    pages.videoEncoding = std::make_unique<CVideoEncodingPage>();
    pages.automaticControl = std::make_unique<CAutomaticControlPage>();
    pages.displayOptions = std::make_unique<CEtcPage>();
    pages.searchPlayback = std::make_unique<CSearchPlaybackDlg>();
    pages.general = std::make_unique<CGeneralSettingsDlg>();
    pages.network = std::make_unique<CNetworkSetup>();
    pages.system = std::make_unique<CSystemSetup>();
    pages.serial = std::make_unique<CSerialSetup>();
    pages.audio = std::make_unique<CAudioSetup>();
    return pages;
}

CSetupDlg* AddSetupDialog(ViewWindows& windows)
{
    auto dialog = std::make_unique<CSetupDlg>(MakeSetupPages());
    CSetupDlg* raw = dialog.get();
    windows.setup = std::move(dialog);
    return raw;
}

void WireSetupDialog(CNvrAppView& view, CSetupDlg& dialog)
{
    ViewApplySeams& seams = view.ApplySeams();
    CSetupDlg* d = &dialog;
    seams.setupChangeMask = [d] { return d->ChangeMask(); };
    seams.setupChanged = [d] { return d->IsChanged(); };
    seams.clearSetupChanged = [d] { d->ClearChanged(); };
    seams.setupNotTaken = [d](int mask) { d->MarkNotTaken(mask); };
    seams.setupCameras = [d]() -> const CCameraListHolder<CCameraInfo>* { return &d->Cameras(); };
    seams.setupScreenModes = [d] { return d->ScreenModes(); };
    seams.cameraRegistration = [d] { return d->Pages().cameras.get(); };
    seams.setupVideoEncoding = [d]() -> const IVideoEncodingPage* { return d->Pages().videoEncoding.get(); };
    seams.setupStoragePage = [d] { return d->Pages().storage.get(); };
    seams.recordGetVideoSettings = [d] { return d->Pages().recordSetup->GetRecordValue1(); };
    seams.recordSendOnlyModified = [d] { return d->Pages().recordSetup->GetRecordValue2(); };
    // The display options page's copy of the client settings.
    seams.displayPageSettings = [d]() -> std::optional<CClientSettings> {
        if (const IDisplayOptionsPage* page = d->Pages().displayOptions.get())
            return page->GetClientSettings();
        return std::nullopt;
    };
    // The search and playback page's four options. The holidays stay with
    // the general page, which sends them with its own apply.
    seams.playbackPage = [d]() -> std::optional<PlaybackPageValues> {
        const ISearchPlaybackPage* page = d->Pages().searchPlayback.get();
        if (!page)
            return std::nullopt;
        PlaybackPageValues values;
        values.bufferingTime = page->GetBufferingTime();
        values.decodeOnlyKeyframes = page->GetDecodeOnlyKeyframes();
        values.showPlaybackTime = page->GetShowPlaybackTime();
        values.showUnregistered = page->GetShowUnregistered();
        return values;
    };
    // The general page's values; the cameras the camera page removed are
    // forgotten once the search control has the recorder list.
    seams.generalPage = [d]() -> std::optional<GeneralPageValues> {
        if (!d->Pages().general)
            return std::nullopt;
        return d->Pages().general->GetValues();
    };
    seams.clearRemovedCameras = [d] { d->DeletedCameraIds().clear(); };
    // A hosted control's MPEG-TS destination of a camera (request kind 9)
    // goes into the view's own camera records.
    CNvrAppView* v = &view;
    seams.setMPEGTSDestination = [v](const QString& text) -> HRESULT {
        v->SetMPEGTSDestination(text);
        return S_OK;
    };
    // An imported camera: its information window, if open, shows it anew.
    if (ICameraRegistration* cameras = d->Pages().cameras.get())
        cameras->SetRekeyWindow([v](int action, DWORD newKey, DWORD oldKey) {
            if (IStatsWindows* stats = v->StatsWindows())
                stats->RekeyWindow(action, static_cast<LONG>(newKey), static_cast<LONG>(oldKey));
        });
    // The system page sets the view's channel count from every version text it reads.
    if (ISystemSetup* system = d->Pages().system.get())
        system->SetChannelCount(&view.State().connection.channelCount);
    // The serial page: its relay modes and the serial set-up its apply built.
    seams.serialPage = [d]() -> std::optional<SerialPageValues> {
        const ISerialSetup* page = d->Pages().serial.get();
        if (!page)
            return std::nullopt;
        SerialPageValues values;
        values.sendMode = page->GetSendMode();
        values.receiveMode = page->GetReceiveMode();
        page->GetSerialConfigXML(&values.config);
        return values;
    };
}
