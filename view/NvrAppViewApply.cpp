// CNvrAppView: the apply notifications of the setup pages, the schedule
// dialogs' applies, the timeline requests and the event-log filter.
//
// A command the recorder must confirm before the apply goes on is sent with
// SendWhileBusy: the wait runs on a view thread while a modal busy window
// keeps the GUI painting; no lock or list is held across it.

#include "view/NvrAppView.h"

#include <QApplication>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>
#include <string>
#include <atomic>
#include <utility>

#include "common/Language.h"
#include "platform/Format.h"
#include "common/VirtualEventScheduleStore.h"
#include "common/XmlEscape.h"
#include "link/CommandCodes.h"
#include "platform/Prompt.h"
#include "platform/controls/RavelLiveCtl.h"
#include "platform/controls/RavelRecordCtl.h"
#include "platform/controls/RavelSearchCtl.h"
#include "view/ApplyRules.h"
#include "view/BusyIndicator.h"
#include "view/ContextRequestQueue.h"
#include "view/LogEventFilter.h"
#include "view/RecordSettingsXml.h"
#include "view/SetupPages.h"
#include "view/StorageXml.h"
#include "view/TimelineWorker.h"

Q_LOGGING_CATEGORY(lcViewApply, "wardwell.view.apply")

namespace {

constexpr int kLogFilterTimeoutS = 20;
constexpr std::uint32_t kLogFilterRetryMs = 1000;
constexpr int kQueuedTimeoutS = 20;
constexpr int kSynchronousTimeoutS = 30;  // the recording values option and the storage set-up
constexpr int kMpegTsChangeMask = 256;  // the network page's bit of the setup dialog's change mask
constexpr int kCameraPageChangeMask = 1;  // the camera page's bit: it applies the cameras itself
constexpr LONG kDisplayBufferProperty = 7;   // live control slot 33
constexpr LONG kDisableLackMessageProperty = 8;  // live control slot 11
constexpr std::size_t kStatItem = 2;        // the statistics overlay among the five on-screen items

void ShowSettingsFailure(QWidget* parent, const QString& text);

platform::Variant IntValue(int value)
{
    return platform::Variant(static_cast<std::int32_t>(value));
}

}  // namespace

// The record setup page: its cameras and options into the view, the
// send-only-modified option to the recorder, then the files and the servers
// configuration. When the recorder refuses the option, nothing more is done
// and the page keeps its changes for the next apply.
LRESULT CNvrAppView::OnApplyRecordValues()
{
    const int getVideoSettings =
        applySeams_.recordGetVideoSettings ? applySeams_.recordGetVideoSettings() : state_.display.getVideoSettings;
    const int sendOnlyModified =
        applySeams_.recordSendOnlyModified ? applySeams_.recordSendOnlyModified() : state_.sendOnlyModified.load();
    TakeCamerasFromDialog([&] { state_.display.getVideoSettings = getVideoSettings; });
    const HRESULT hr = SendWhileBusy(kelm::kCmdSetRecordValues,
                                     recordsettings::SendOnlyModifiedXml(sendOnlyModified != 0), kSynchronousTimeoutS);
    if (hr != S_OK) {
        qCWarning(lcViewApply) << "The recorder did not take the recording values option";
        ShowFailedSettings();
        return E_FAIL;
    }
    state_.sendOnlyModified = sendOnlyModified != 0 ? 1 : 0;
    SaveLocalXMLFile(1);
    SaveLocalXMLFile(0);
    RebuildServersConfig();
    return 0;
}

// The storage page: its disks and delete-old choice go to the recorder
// (2643). Only once the recorder took them do they become the view's, with
// the next storage replies skipped; a refusal keeps the view's disks.
LRESULT CNvrAppView::OnApplyStorage()
{
    TakeCamerasFromDialog();
    IStorageSetup* page = applySeams_.setupStoragePage ? applySeams_.setupStoragePage() : nullptr;
    if (!page) {
        qCWarning(lcViewApply) << "Storage apply without a storage page";
        return E_FAIL;
    }
    std::vector<StorageDiskInfo> disks;
    page->GetDrives(&disks);
    int flag = 0;
    int days = 1;
    page->GetDeleteOldFiles(&flag, &days);
    if (disks.empty()) {
        // A configuration without disks would leave the recorder none.
        qCWarning(lcViewApply) << "Storage apply without disks: nothing sent";
        return E_INVALIDARG;
    }
    if (const std::optional<std::size_t> bad = storagexml::FirstUnsendableDisk(disks)) {
        // A value sent other than the recorder gave it would change the disk.
        qCWarning(lcViewApply) << "Storage apply: disk" << *bad + 1 << "cannot be sent whole; nothing sent";
        ShowSettingsFailure(this, platform::FormatText(LangText(u"COMMON", u"storage_not_whole",
                                                                QStringLiteral("The storage settings were not sent: "
                                                                               "the values of disk \"%s\" cannot be "
                                                                               "sent as the recorder gave them.")),
                                                       {disks[*bad].name}));
        return E_INVALIDARG;
    }
    QString config;
    BuildStorageConfigXML(&config, disks, page->GetForceCreate(), DeleteOldSetting{flag, days});
    HRESULT hr = E_FAIL;
    if (IsRecorderConnected(1))
        hr = SendWhileBusy(kelm::kCmdSetStorageConfig, config, kSynchronousTimeoutS);
    RebuildServersConfig();
    if (hr != S_OK) {
        ShowFailedSettings();
        return FAILED(hr) ? hr : E_FAIL;
    }
    TakeStorageApply(flag, days, disks);
    return 0;
}

// The camera page applied (lParam 0), or the reconnection corrected the
// recorder's camera list (lParam 1: groups, relays and the default camera
// login stay as they are).
LRESULT CNvrAppView::OnCamerasChanged(LPARAM lParam)
{
    if (lParam == 0) {
        if (ICameraRegistration* page = applySeams_.cameraRegistration ? applySeams_.cameraRegistration() : nullptr) {
            {
                std::lock_guard lock(state_.cameraLock);
                page->GetGroups(&state_.groups);
                page->GetRelays(&state_.relays);
            }
            QString login;
            QString password;
            int useDefault = 1;
            page->GetOnvifDefaults(&login, &password, &useDefault);
            std::lock_guard lock(state_.settingsLock);
            state_.settings.m_bstrOnvifId = login;
            state_.settings.m_bstrOnvifPassword = password;
            state_.settings.m_bOnvifUseDefault = useDefault;
        }
        TakeCamerasFromDialog();
    }
    // The cameras the pages added or changed, flagged once.
    std::vector<int> changed;
    bool anyChanged = false;
    {
        std::lock_guard lock(state_.cameraLock);
        changed.reserve(state_.cameras.size());
        for (const auto& camera : state_.cameras) {
            const bool flagged = camera && camera->GetModified() != 0;
            if (flagged)
                camera->SetModified(0);
            changed.push_back(flagged ? 1 : 0);
            anyChanged = anyChanged || flagged;
        }
    }
    PushServerList();
    RebuildServersConfig();
    if (anyChanged)
        PushLiveServers(4, -1, 1, &changed);
    PushLiveServers(2, -1, 1);
    BuildPrivilegesXML();
    return 0;
}

// The video encoding page: its cameras and options into the view, saved;
// with lParam the cameras go to the live controls of monitors 0 and 1, only
// those the page changed when it sends modified settings only.
LRESULT CNvrAppView::OnApplyVideoEncoding(LPARAM lParam)
{
    const IVideoEncodingPage* page = applySeams_.setupVideoEncoding ? applySeams_.setupVideoEncoding() : nullptr;
    std::vector<int> changed;
    bool onlyModified = false;
    {
        std::lock_guard lock(state_.cameraLock);
        TakeCamerasFromDialog();
        if (page) {
            state_.display.autoGet = page->GetAutoGet();
            state_.display.onlyModified = page->GetOnlyModified();
            changed = page->GetCameraChangedFlags();
        }
        onlyModified = state_.display.onlyModified != 0;
        SaveServerXMLFile();
    }
    SaveLocalXMLFile(1);
    SaveLocalXMLFile(0);
    if (lParam) {
        // A flag list that does not match the camera list selects every camera.
        const std::vector<int>* selection = onlyModified && page ? &changed : nullptr;
        SetLiveServersXML(1, 0, 1, selection);
        SetLiveServersXML(1, 1, 1, selection);
    }
    RebuildServersConfig();
    return 0;
}

// The automatic control page: its screen modes into the view, saved, to the
// live controls.
LRESULT CNvrAppView::OnApplyScreenModes()
{
    if (const auto* modes = applySeams_.setupScreenModes ? applySeams_.setupScreenModes() : nullptr)
        modes->CopyToList(state_.screenModes);
    SaveLocalXMLFile(1);
    SaveLocalXMLFile(0);
    PushLiveSettings(1);
    PushLiveSettings(0);
    RebuildServersConfig();
    return 0;
}

// The display options page: its copy of the client settings becomes the
// view's, saved and handed to the controls.
LRESULT CNvrAppView::OnApplyClientSettings()
{
    const std::optional<CClientSettings> page =
        applySeams_.displayPageSettings ? applySeams_.displayPageSettings() : std::nullopt;
    if (!page) {
        qCWarning(lcViewApply) << "No display options page to apply";
        return 0;
    }
    const int displayBuffer = state_.settings.m_nDisplayBuffer;
    TakePageSettings(displayPageGiven_, *page);
    SaveLocalXMLFile(1);
    SaveLocalXMLFile(0);
    PushLiveSettings(1);
    PushLiveSettings(0);
    const QString none = QStringLiteral("");
    CallLiveControls(-2, 0, -1, LiveAction::AspectRatio, page->m_nAspectRatio, 0, none, 1);
    CallLiveControls(-2, 0, -1, LiveAction::StatPlacement, page->m_nOsd[kStatItem], 0, none, 1);
    if (page->m_nDisplayBuffer != displayBuffer)
        state_.controls.live[0].Call(&IRavelLiveCtl::SetDisplayProperty, kDisplayBufferProperty,
                                     IntValue(page->m_nDisplayBuffer));
    SetSearchSettingsXML(SearchSettingsKind::Display);
    RebuildServersConfig();
    return 0;
}

void CNvrAppView::TakePageSettings(std::optional<CClientSettings>& given, const CClientSettings& page)
{
    {
        std::lock_guard lock(state_.settingsLock);
        if (given)
            TakeEditedValues(*given, page, &state_.settings);
        else
            state_.settings = page;
    }
    given = page;
}

// The general page: the record control's options, the cameras when their
// values changed, the holidays to the recorder, the page's values saved.
// Holidays the recorder did not take (refused, or not sent) make the answer
// a failure: the page then keeps its edit pending and sends it with its next
// apply; its other values are the view's all the same.
LRESULT CNvrAppView::OnApplyGeneralSettings()
{
    const std::optional<GeneralPageValues> page = applySeams_.generalPage ? applySeams_.generalPage() : std::nullopt;
    if (!page) {
        qCWarning(lcViewApply) << "No general page to apply";
        return 0;
    }
    const platform::RecordControl record = state_.controls.record;
    record.Call(&IRavelRecordCtl::SetOption, RecordOption::ExclusiveMode, IntValue(page->exclusiveMode));
    if (page->camerasChanged) {
        TakeCamerasFromDialog();
        PushServerList();
        SetSearchSettingsXML(SearchSettingsKind::Recorders);
        if (applySeams_.clearRemovedCameras)
            applySeams_.clearRemovedCameras();
        PushLiveServers(2, -1, 1);
        BuildPrivilegesXML();
    }
    const bool holidaysTaken = SendHolidays(page->holidaysXml);
    {
        std::lock_guard lock(state_.settingsLock);
        CClientSettings& settings = state_.settings;
        settings.m_bstrSnapshotFolder = page->snapshotFolder;
        settings.m_nSnapshotCompression = page->snapshotCompression;
        settings.m_nTimeFormat = page->timeFormat;
        settings.m_nDateFormat = page->dateFormat;
        settings.m_bstrLanguage = page->language;
        settings.m_nTimelinePeriod = page->timelinePeriod;
        settings.m_nTimelineType = page->timelineType;
        settings.m_bExclusiveMode = page->exclusiveMode;
        settings.m_bstrAviBackupFolder = page->aviBackupFolder;
        settings.m_bDisableLackMsg = page->disableLackMessage;
        settings.m_nCameraSyncPeriod = page->cameraSyncPeriod;
        settings.m_bNoDisplayTimeDiff = page->noDisplayTimeDiff;
    }
    record.Call(&IRavelRecordCtl::SetProperty, RecordProperty::TimeFormat, IntValue(page->timeFormat));
    record.Call(&IRavelRecordCtl::SetProperty, RecordProperty::DateFormat, IntValue(page->dateFormat));
    record.Call(&IRavelRecordCtl::SetOption, RecordOption::TimelineType, IntValue(page->timelineType));
    record.Call(&IRavelRecordCtl::SetOption, RecordOption::TimelinePeriod, IntValue(page->timelinePeriod));
    state_.controls.live[0].Call(&IRavelLiveCtl::SetProperty, kDisableLackMessageProperty,
                                 IntValue(page->disableLackMessage));
    PushLiveSettings(-1);
    SaveLocalXMLFile(-1);
    SetSearchSettingsXML(SearchSettingsKind::General);
    RebuildServersConfig();
    return holidaysTaken ? 0 : E_FAIL;
}

// The serial page: the cameras' serial ports, the counters in the status
// bar, the serial set-up to the live control. Nothing without a live control.
LRESULT CNvrAppView::OnApplySerialSetup()
{
    const platform::LiveControl live = state_.controls.live[0];
    if (!live)
        return 0;
    const std::optional<SerialPageValues> page = applySeams_.serialPage ? applySeams_.serialPage() : std::nullopt;
    if (!page) {
        qCWarning(lcViewApply) << "No serial page to apply";
        return 0;
    }
    TakeCamerasFromDialog();
    StopSerialCounters();
    if (page->sendMode <= 0 && page->receiveMode <= 0) {
        if (statusBar_)
            statusBar_->SetText(2, QString());
    } else {
        StartSerialCounters();
    }
    if (!page->config.isNull())
        live.Call(&IRavelLiveCtl::SetConfigXML, LiveXmlKind::SerialSetup, page->config);
    SaveLocalXMLFile(1);
    SaveLocalXMLFile(0);
    PushLiveServers(0, 0, 1);
    PushLiveServers(0, 1, 1);
    RebuildServersConfig();
    return 0;
}

// The audio page: its set-up to every live control in use and the search
// control, then saved.
LRESULT CNvrAppView::OnApplyAudioSetup()
{
    if (const platform::LiveControl live = state_.controls.live[0]) {
        QString audio;
        if (GetAudioXML(&audio) == 0) {
            live.Call(&IRavelLiveCtl::SetConfigXML, LiveXmlKind::AudioSetup, audio);
            state_.controls.search.Call(&IRavelSearchCtl::SetSettings, IntValue(SearchSettingsKind::AudioSetup),
                                        platform::Variant(audio));
            for (int monitor = 1; monitor < ViewControls::kMonitors; ++monitor) {
                if (HasMonitorControl(monitor, 1))
                    state_.controls.live[static_cast<std::size_t>(monitor)].Call(&IRavelLiveCtl::SetConfigXML,
                                                                                LiveXmlKind::AudioSetup, audio);
            }
            SaveLocalXMLFile(-1);
        } else {
            // The controls keep the set-up they have rather than an empty one.
            qCWarning(lcViewApply) << "The audio page gave no set-up; the controls keep theirs";
        }
    }
    RebuildServersConfig();
    return 0;
}

// The user pages: the cameras' access (unless the camera page applies them
// itself), the operator's password and rights as the pages saved them.
LRESULT CNvrAppView::OnApplyUserAccounts()
{
    const int mask = applySeams_.setupChangeMask ? applySeams_.setupChangeMask() : 0;
    if ((mask & kCameraPageChangeMask) == 0) {
        TakeCamerasFromDialog();
        RebuildServersConfig();
    }
    AccountId id = 0;
    QString password;
    {
        std::lock_guard lock(state_.settingsLock);
        id = state_.currentAccount;
        password = state_.currentPassword;
    }
    if (const std::optional<AccountValues> account = ReadAccount(id)) {
        if (account->password != password)
            SetCurrentUser(account->login, account->password);
        state_.rights = account->rights;
    } else {
        qCWarning(lcViewApply) << "The operator's account is not known to the user pages; rights kept";
    }
    BuildPrivilegesXML();
    return 0;
}

std::optional<AccountValues> CNvrAppView::ReadAccount(AccountId id) const
{
    if (applySeams_.userAccount)
        return applySeams_.userAccount(id);
    CSecureXML store;
    const QString path = AccountFilePath();
    AccountValues account;
    if (path.isEmpty() || !store.Load(path) || !store.GetLogin(id, &account.login) ||
        !store.GetPassword(id, &account.password) || !store.GetFunctionalPrivileges(id, &account.rights))
        return std::nullopt;
    return account;
}

// The sensor and alarm page: its cameras into the view, the server list to
// the record control, the cameras' alarms to the live controls.
LRESULT CNvrAppView::OnApplySensorAlarms()
{
    TakeCamerasFromDialog();
    PushServerList();
    RebuildServersConfig();
    PushLiveServers(4, -1, 1);
    return 0;
}

// The search and playback page: the holidays to the recorder, the playback
// options saved and handed to the controls.
LRESULT CNvrAppView::OnApplyHolidays()
{
    const std::optional<PlaybackPageValues> page = applySeams_.playbackPage ? applySeams_.playbackPage() : std::nullopt;
    if (!page) {
        qCWarning(lcViewApply) << "No search and playback page to apply";
        return 0;
    }
    SendHolidays(page->holidaysXml);
    {
        std::lock_guard lock(state_.settingsLock);
        state_.settings.m_nBufferingTime = page->bufferingTime;
        state_.settings.m_bDecodeOnlyKeyframes = page->decodeOnlyKeyframes;
        state_.settings.m_bShowPlaybackTime = page->showPlaybackTime;
        state_.settings.m_bShowUnregistered = page->showUnregistered;
    }
    PushLiveSettings(0);
    PushLiveSettings(1);
    SaveLocalXMLFile(1);
    SaveLocalXMLFile(0);
    SetSearchSettingsXML(SearchSettingsKind::Playback);
    return 0;
}

bool CNvrAppView::SendHolidays(const QString& text)
{
    if (text.isEmpty()) {
        // An empty document would empty the recorder's holidays and the view's.
        qCInfo(lcViewApply) << "No holidays to send";
        return true;
    }
    if (SendWhileBusy(kelm::kCmdSetHolidays, text, applySendTimeoutS_) != S_OK) {
        // The recorder keeps its holidays, and so does the view.
        ShowFailedSettings();
        return false;
    }
    FillHolidaysByXML(text);
    return true;
}

void CNvrAppView::PushLiveSettings(int monitor)
{
    if (applySeams_.setLiveSettingsXML)
        applySeams_.setLiveSettingsXML(monitor);
    else
        SetLiveSettingsXML(monitor);
}

void CNvrAppView::PushLiveServers(LONG kind, int monitor, LONG flag, const std::vector<int>* selection)
{
    if (applySeams_.setLiveServersXML)
        applySeams_.setLiveServersXML(kind, monitor, flag, selection);
    else
        SetLiveServersXML(kind, monitor, flag, selection);
}

void CNvrAppView::PushServerList()
{
    QString list;
    if (applySeams_.getServerListXML)
        list = applySeams_.getServerListXML();
    else if (GetServerListXML(&list) != S_OK)
        return;
    state_.controls.record.Call(&IRavelRecordCtl::SetServerListXML, list, 0);
}

// WM_APP+150: wParam the kind, lParam a `const QString*` (the general
// schedules document), valid for the call.
LRESULT CNvrAppView::OnGeneralScheduleApply(WPARAM wParam, LPARAM lParam)
{
    const auto* text = reinterpret_cast<const QString*>(lParam);
    if (!text)
        return E_INVALIDARG;
    switch (wParam) {
    case 0:
    case 1: {
        CNetworkMngr* manager = state_.manager.load();
        return manager ? manager->SetCmd(kelm::kCmdSetGeneralSchedule, *text, false, kQueuedTimeoutS) : E_FAIL;
    }
    case 2:
        return state_.controls.live[0].Call(&IRavelLiveCtl::SetConfigXML, LiveXmlKind::Schedules, *text);
    default:
        return E_INVALIDARG;
    }
}

// WM_APP+151: lParam a `const QString*` (the time-events document), valid for
// the call. The cameras take their time events' schedules, and the document
// goes to the recorder.
LRESULT CNvrAppView::OnVirtualEventSchedule(WPARAM, LPARAM lParam)
{
    const auto* text = reinterpret_cast<const QString*>(lParam);
    if (!text)
        return 1;
    XmlNode root;
    if (CreateNodeFromXmlText(*text, &root) != S_OK)
        return E_INVALIDARG;
    CVirtualEventScheduleStore store;
    if (const HRESULT hr = store.SetXML(root); FAILED(hr))
        return hr;
    {
        std::lock_guard lock(state_.cameraLock);
        for (const auto& camera : state_.cameras) {
            if (!camera)
                continue;
            const VirtualEventEntry self(camera->GetAddress(), camera->GetPort().toUInt(),
                                         camera->ChannelNumber() - 1, 0);
            for (int i = 0; i < CVirtualEventScheduleStore::kEvents; ++i)
                for (const VirtualEventEntry& entry : store.Entries(i))
                    if (entry.address == self.address &&
                        (!entry.native || (entry.port == self.port && entry.channel == self.channel)))
                        camera->SetVirtualEvent(i, entry.schedule);
        }
    }
    CNetworkMngr* manager = state_.manager.load();
    if (!manager)
        return E_FAIL;
    const HRESULT hr = manager->SetCmd(kelm::kCmdSetVirtualEventSchedule, *text, false, kQueuedTimeoutS);
    return FAILED(hr) ? hr : 0;
}

// ---- Servers configuration, control requests, privileges ---------------------------

bool CNvrAppView::ServersConfigText(int mask, QString* out)
{
    if (applySeams_.buildServersConfigXML) {
        *out = applySeams_.buildServersConfigXML(mask, 0);
        return true;
    }
    return BuildServersConfigXML(out, mask, 0) == 0;
}

void CNvrAppView::RebuildServersConfig()
{
    if (!applySeams_.setupChanged || !applySeams_.setupChanged())
        return;
    const int mask = applySeams_.setupChangeMask ? applySeams_.setupChangeMask() : 0;
    if (SendServersConfig(mask) != S_OK) {
        // Nothing queued: the change stays flagged for the next apply.
        qCWarning(lcViewApply) << "The servers configuration was not queued; the change stays flagged";
        return;
    }
    queuedServersMask_ |= mask;
    if (applySeams_.clearSetupChanged)
        applySeams_.clearSetupChanged();
}

HRESULT CNvrAppView::ForwardControlCommand(int source, const QString& text, int kind)
{
    const ControlCommandRoute route = RouteControlCommand(kind);
    CNetworkMngr* manager = state_.manager.load();
    HRESULT result = route.command != 0 || route.mpegTs ? E_FAIL : route.shareExclusive ? S_OK : S_FALSE;
    if (route.command != 0) {
        if (manager)
            result = manager->SetCmd(route.command, text, false, kQueuedTimeoutS);
        if (route.connectState >= 0) {
            if (applySeams_.setConnectStateFromXML)
                applySeams_.setConnectStateFromXML(text, route.connectState);
            else
                SetConnectStateFromXML(text, route.connectState);
        }
    }
    if (route.shareExclusive) {
        if (source != 0)
            state_.controls.live[0].Call(&IRavelLiveCtl::MakeAction, -1, LiveAction::ExclusiveText, -1, 0, text,
                                         nullptr);
        if (source != 1)
            state_.controls.record.Call(&IRavelRecordCtl::SetOption, RecordOption::ExclusiveText,
                                        platform::Variant(text));
        state_.exclusiveModeText = text;
    }
    if (route.mpegTs) {
        if (applySeams_.setMPEGTSDestination)
            applySeams_.setMPEGTSDestination(text);
        PushLiveServers(2, -1, 1);
        result = SendServersConfig(kMpegTsChangeMask);
    }
    if (FAILED(result))
        qCWarning(lcViewApply) << "A control's settings of kind" << kind << "did not go to the recorder";
    return result;
}

void CNvrAppView::BuildPrivilegesXML()
{
    const PrivilegesDocument document = BuildPrivilegesDocument();
    state_.controls.record.Call(&IRavelRecordCtl::SetPrivilegesXML, platform::Variant(document.forRecord));
    for (platform::LiveControl& live : state_.controls.live)
        live.Call(&IRavelLiveCtl::SetConfigXML, LiveXmlKind::Privileges, document.whole);
}

void CNvrAppView::TakeCamerasFromDialog(const std::function<void()>& alsoUnderLock)
{
    const CCameraListHolder<CCameraInfo>* dialog = applySeams_.setupCameras ? applySeams_.setupCameras() : nullptr;
    std::lock_guard lock(state_.cameraLock);
    if (dialog) {
        const ConfigIdMap ids = CollectConfigIds(state_.cameras);
        dialog->CopyToList(state_.cameras);
        ApplyConfigIds(ids, state_.cameras);
    }
    if (alsoUnderLock)
        alsoUnderLock();
}

namespace {

void ShowSettingsFailure(QWidget* parent, const QString& text)
{
    platform::ShowMessage(parent, text, LangText(u"MAIN_WINDOW", u"wnd_caption", QStringLiteral("Wardwell")),
                          platform::MB_OK | platform::MB_ICONERROR);
}

}  // namespace

void CNvrAppView::ShowFailedSettings()
{
    ShowSettingsFailure(this, QStringLiteral("Failed settings."));
}

void CNvrAppView::ReportDroppedCommand(int code)
{
    // The code only: the command's text can hold passwords.
    threads_->PostToGui([this, code] {
        // The changes a dropped servers configuration carried are changes again.
        if (code == static_cast<int>(kelm::kCmdSetServersConfig)) {
            const int mask = std::exchange(queuedServersMask_, 0);
            if (mask != 0 && applySeams_.setupNotTaken)
                applySeams_.setupNotTaken(mask);
        }
        ShowSettingsFailure(this, QStringLiteral("Failed settings. (%1)").arg(code));
    });
}

HRESULT CNvrAppView::SendWhileBusy(int code, const QString& text, int timeoutS)
{
    if (!state_.manager.load())
        return E_FAIL;
    struct Send {
        std::atomic<bool> done{false};
        std::atomic<HRESULT> result{E_FAIL};
    };
    auto send = std::make_shared<Send>();
    QEventLoop loop;
    QPointer<QEventLoop> guard(&loop);
    const std::string name = "&SendWhileBusy#" + std::to_string(++busySends_);
    const bool started = threads_->Start(name, [this, send, guard, code, text, timeoutS](ViewThreadContext& context) {
        {
            // A send that started inside another's wait goes after it.
            std::lock_guard turn(busySendTurn_);
            CNetworkMngr* manager = state_.manager.load();
            if (manager && !context.StopRequested())
                send->result = manager->SetCmd(code, text, true, timeoutS);
        }
        send->done = true;
        ViewThreads::QuitGuiWait(guard);
    });
    if (!started) {
        qCWarning(lcViewApply) << "A synchronous send could not start; command" << code;
        return E_FAIL;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    {
        CBusyIndicator busy(window(), LangText(u"MAIN_WINDOW", u"wnd_caption", QStringLiteral("Wardwell")),
                            LangText(u"COMMON", u"please_wait", QStringLiteral("Please wait...")));
        WaitBehindBusyWindow(loop, send->done, busy, kBusyWindowDelayMs);
    }
    QApplication::restoreOverrideCursor();
    threads_->Stop(name);
    return send->result;
}

// ---- The event-log filter --------------------------------------------------------

void CNvrAppView::StartLogEventsRoutine()
{
    threads_->Start(viewthread::kLogEvents, [this](ViewThreadContext& context) { GetLogEventsRoutine(context); });
}

void CNvrAppView::GetLogEventsRoutine(ViewThreadContext& context)
{
    // Every camera event is logged unless the recorder says otherwise. The
    // table is filled at dialog initialisation, before this thread starts.
    std::uint64_t allCameraEvents = 0;
    for (const EventTypeInfo& row : state_.cameraEvents)
        allCameraEvents |= row.mask;
    // A recorder that answers without a filter is asked again less and less
    // often, and logged once for the run.
    LogFilterRetry retry;
    for (;;) {
        std::uint32_t wait = kLogFilterRetryMs;
        CNetworkMngr* manager = state_.manager.load();
        if (manager && manager->GetControlPeer() > 0) {
            QString reply;
            const HRESULT hr = manager->GetData(kelm::kCmdGetLogEvents, &reply, kLogFilterTimeoutS);
            if (hr == S_OK) {
                if (const auto filter = ReadLogEventFilter(reply, allCameraEvents)) {
                    threads_->PostToGui([this, filter = *filter] {
                        if (windows_.events)
                            windows_.events->SetLogFilter(filter.serverEvents, filter.localEvents);
                        if (windows_.host)
                            windows_.host->EventLogReady();
                    });
                    context.WaitStop(kLogFilterRetryMs);
                    return;
                }
            }
            wait = retry.Missed();
            if (retry.FirstMiss()) {
                if (hr == S_OK)
                    qCWarning(lcViewApply) << "The event-log filter reply holds no document; asked again later";
                else
                    qCWarning(lcViewApply) << "The recorder did not give the event-log filter; asked again later";
            }
        } else {
            retry.Reset();
        }
        if (context.WaitStop(wait))
            return;
    }
}

// ---- Timeline requests -----------------------------------------------------------

LRESULT CNvrAppView::QueueTimelineRequest(int source, LONG requestId, const QString& context, LONG value)
{
    if (!timeline_) {
        timeline_ = std::make_unique<TimelineWorker>(
            [this](const TimelineRequest& request) { PutTimelineRequest(request); },
            [this](TimelineRequest* out) { return TakeTimelineRequest(out); },
            [this](const QString& request, QString* answer) {
                CNetworkMngr* manager = state_.manager.load();
                return manager ? manager->Request2(kelm::kCmdGetRecordedPeriods, request, answer) : E_FAIL;
            },
            [this](const QString& answer) {
                // The control on screen gets the answer: in recording mode the
                // record control, in live mode the live control of monitor 0.
                switch (state_.flags.viewMode.load()) {
                case 0:
                    state_.controls.record.Call(&IRavelRecordCtl::SetTimelineXML, answer);
                    break;
                case 1:
                    state_.controls.live[0].Call(&IRavelLiveCtl::SetConfigXML, LiveXmlKind::TimelineAnswer, answer);
                    break;
                default:
                    break;
                }
            });
    }
    TimelineRequest request;
    request.source = source;
    request.context = context.isNull() ? QStringLiteral("") : context;
    request.value = value;
    request.request = TimelineWorker::BuildRequestText(requestId, context);
    if (timeline_->Queue(request)) {
        state_.flags.timelineStop = 0;
        if (!threads_->IsStarted(viewthread::kTimeline))
            threads_->Start(viewthread::kTimeline, [this](ViewThreadContext& thread) {
                timeline_->Serve(thread, state_.flags.timelineStop);
            });
        timeline_->Wake();
    }
    return 0;
}

void CNvrAppView::StopTimelineRequests()
{
    state_.flags.timelineStop = 1;
    threads_->Stop(viewthread::kTimeline);
}

// ---- Context requests ------------------------------------------------------------

LRESULT CNvrAppView::StartContextRequest(const QString& context)
{
    if (!contexts_)
        contexts_ = std::make_unique<ContextRequestQueue>([this](const QString& text) { RequestRecordContext(text); });
    contexts_->Push(context);
    if (!threads_->IsStarted(viewthread::kContext))
        threads_->Start(viewthread::kContext, [this](ViewThreadContext& thread) { contexts_->Serve(thread); });
    return 0;
}

void CNvrAppView::RequestRecordContext(const QString& context)
{
    const QString text = QStringLiteral("<server><context>%1</context></server>").arg(XmlEscape(context));
    // A request that failed gives an empty answer.
    QString first = QStringLiteral("");
    QString second = QStringLiteral("");
    if (CNetworkMngr* manager = state_.manager.load()) {
        if (manager->Request2(kelm::kCmdGetCameraContext, text, &first) != S_OK)
            first = QStringLiteral("");
        if (manager->Request2(kelm::kCmdGetCameraContext2, text, &second) != S_OK)
            second = QStringLiteral("");
    }
    state_.controls.record.Call(&IRavelRecordCtl::SetContextAnswers, first, second);
}
