// CNvrAppView: the apply notifications of the setup pages, the schedule
// dialogs' applies, the timeline requests and the event-log filter.
//
// Every command that writes the recorder's values is a RecorderWrite built
// when it goes out (view/writes/EditsWrite.h): queued ones through ApplyQueuedWrite,
// one the recorder must confirm before the apply goes on through WriteNow,
// whose read, build and send run on a view thread while a modal busy window
// keeps the GUI painting; no lock or list is held across it.

#include "view/NvrAppView.h"

#include <QApplication>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <string>
#include <utility>

#include "common/HolidayRows.h"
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
#include "view/HandBack.h"
#include "view/LogEventFilter.h"
#include "view/RecordSettingsXml.h"
#include "view/ServersConfigXml.h"
#include "view/SearchSettings.h"
#include "view/SetupPages.h"
#include "view/StorageXml.h"
#include "view/TimelineWorker.h"
#include "view/writes/DocumentParts.h"
#include "view/writes/EditsWrite.h"
#include "view/ViewMessages.h"
#include "view/writes/Holidays.h"
#include "view/writes/MpegTsDestinations.h"
#include "view/writes/Schedules.h"
#include "view/writes/SendOnlyModified.h"
#include "view/writes/ServersConfig.h"
#include "view/writes/Storage.h"
#include "view/writes/TimeEvents.h"
#include "view/ViewUtils.h"
#include "view/ViewMessages.h"

Q_LOGGING_CATEGORY(lcViewApply, "wardwell.view.apply")

namespace {

constexpr int kLogFilterTimeoutS = 20;
constexpr std::uint32_t kLogFilterRetryMs = 1000;
constexpr const char* kBuildWriteThread = "&BuildWrite";
constexpr const char* kAnswerWaitThread = "&AnswerWait";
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
// send-only-modified option to the recorder when the operator changed it
// (built as it goes out, onto the recorder's setting read then), then the
// files and the servers configuration. When the recorder does not take the
// option, nothing more is done and the page keeps its changes for the next
// apply.
LRESULT CNvrAppView::OnApplyRecordValues()
{
    const int getVideoSettings =
        applySeams_.recordGetVideoSettings ? applySeams_.recordGetVideoSettings() : state_.display.getVideoSettings;
    const int pageSendOnlyModified =
        applySeams_.recordSendOnlyModified ? applySeams_.recordSendOnlyModified() : state_.sendOnlyModified.load();
    // The record page's apply sends what the cameras reported as it opened.
    if (!TakeCamerasFromDialog(
            [&] { TakePageOption(setupGiven_.getVideoSettings, getVideoSettings, state_.display.getVideoSettings); },
            CameraApply{true, nullptr}))
        return E_FAIL;
    // What the page made of the setting it was shown (a page the view did
    // not hand it counts as setting it), onto the recorder's as read then.
    const editmerge::Fields before = setupGiven_.sendOnlyModified
                                         ? writedocs::SendOnlyModifiedFields(*setupGiven_.sendOnlyModified)
                                         : editmerge::Fields();
    const editmerge::Fields shown = setupGiven_.sendOnlyModifiedShown.value_or(editmerge::Fields());
    const std::shared_ptr<EditsWrite> write = writedocs::SendOnlyModifiedWrite(
        unsent::SettingsName(static_cast<int>(kelm::kCmdSetRecordValues)), shown,
        editmerge::Onto(shown, before, writedocs::SendOnlyModifiedFields(pageSendOnlyModified)));
    if (!write->Unedited()) {
        WriteBuild built;
        const HRESULT hr = WriteNow(write, kSynchronousTimeoutS, &built);
        if (hr == kApplyRefusedAndTold)
            return E_FAIL;
        if (FAILED(hr)) {
            qCWarning(lcViewApply) << "The recorder did not take the recording values option";
            TellWriteFailed(*write, built);
            return E_FAIL;
        }
        // The recorder's setting now: the operator's; the page's next change
        // is taken against what this one made.
        state_.sendOnlyModified = pageSendOnlyModified != 0 ? 1 : 0;
        setupGiven_.sendOnlyModifiedShown = write->ShownAfter();
    }
    setupGiven_.sendOnlyModified = pageSendOnlyModified;
    SaveLocalXMLFile(1);
    SaveLocalXMLFile(0);
    return RebuildServersConfig() ? 0 : E_FAIL;
}

// The storage page: what the operator changed of its disks and delete-old
// choice goes to the recorder (2643), built as it goes out onto the storage
// values the recorder holds then. Only once the recorder took them do they
// become the view's, with the next storage replies skipped; a refusal keeps
// the view's disks.
LRESULT CNvrAppView::OnApplyStorage()
{
    if (!TakeCamerasFromDialog())
        return E_FAIL;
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
    // Only what the operator changed goes (the page's values as it showed
    // them and as it hands them back), put onto the recorder's storage values
    // the page was shown, as the recorder's reply gave them (a value it did
    // not give is none there either), and built onto them as they are when
    // the command goes out: a disk the recorder added meanwhile goes back as
    // it holds it, one the operator edited that is gone refuses the whole.
    std::vector<StorageDiskInfo> shownDisks;
    int shownFlag = 0;
    int shownDays = 1;
    std::optional<editmerge::Fields> shown = page->ShownStatus();
    {
        std::lock_guard lock(state_.storageLock);
        if (!page->GetShownStorage(&shownDisks, &shownFlag, &shownDays)) {
            // A page that cannot tell counts as handed the view's values.
            shownDisks = state_.storage;
            shownFlag = state_.storageValues.deleteOldFiles;
            shownDays = state_.storageValues.deleteOldDays;
        }
        if (!shown)
            shown = state_.storageValues.shown;
    }
    const QString name = unsent::SettingsName(static_cast<int>(kelm::kCmdSetStorageConfig));
    if (!shown && !ReadForUnheldWindow(static_cast<int>(kelm::kCmdGetStorageStatus), name, [&](const QString& read) {
            shown = writedocs::StorageStatusFields(read);
            return shown.has_value();
        }))
        return E_FAIL;
    const std::shared_ptr<EditsWrite> write = writedocs::StorageWrite(
        name, page->GetForceCreate(), *shown,
        editmerge::Onto(*shown, writedocs::StorageFields(shownDisks, shownFlag, shownDays),
                        writedocs::StorageFields(disks, flag, days)));
    HRESULT hr = S_FALSE;
    WriteBuild built;
    if (!write->Unedited())
        hr = IsRecorderConnected(1) ? WriteNow(write, kSynchronousTimeoutS, &built) : E_FAIL;
    if (hr == kApplyRefusedAndTold)
        return E_FAIL;
    const bool listSent = RebuildServersConfig();
    if (FAILED(hr)) {
        TellWriteFailed(*write, built);
        return hr;
    }
    if (hr == S_OK) {
        // The recorder's values now are what was sent.
        const std::optional<storagexml::StorageStatus> sent =
            storagexml::ParseStorageStatus(built.text, LangText(u"COMMON", u"no_data", QStringLiteral("No data")));
        if (sent) {
            const int sentDays = sent->deleteOldDays.value_or(flag ? days : 0);
            TakeStorageApply(sentDays >= 1 ? 1 : 0, sentDays >= 1 ? sentDays : days, sent->disks, write->Made());
        }
    }
    // The page's next edits go onto what the recorder holds now.
    if (const std::optional<editmerge::Fields> shown = write->ShownAfter();
        shown && SUCCEEDED(hr) && !write->Unedited())
        page->TakeApplied(*shown);
    return listSent ? 0 : E_FAIL;
}

// The camera page applied (lParam 0), or the reconnection corrected the
// recorder's camera list (lParam 1: groups, relays and the default camera
// login stay as they are).
LRESULT CNvrAppView::OnCamerasChanged(LPARAM lParam)
{
    if (lParam == 0) {
        ICameraRegistration* page = applySeams_.cameraRegistration ? applySeams_.cameraRegistration() : nullptr;
        // The cameras' relays as the page holds them.
        RelayList relays;
        if (page)
            page->GetRelays(&relays);
        const auto takeCameras = [this, &relays, page] {
            return TakeCamerasFromDialog({}, CameraApply{false, page ? &relays : nullptr});
        };
        if (page ? !TakeRegistrationLists(*page, takeCameras) : !takeCameras())
            return E_FAIL;
        if (page) {
            CClientSettings edited = setupGiven_.registration.value_or(state_.SettingsCopy());
            page->GetOnvifDefaults(&edited.m_bstrOnvifId, &edited.m_bstrOnvifPassword, &edited.m_bOnvifUseDefault);
            TakePageSettings(setupGiven_.registration, edited);
        }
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
    const bool listSent = RebuildServersConfig();
    if (anyChanged)
        PushLiveServers(4, -1, 1, &changed);
    PushLiveServers(2, -1, 1);
    BuildPrivilegesXML();
    return listSent ? 0 : E_FAIL;
}

// The video encoding page: its cameras and options into the view, saved;
// with lParam the cameras go to the live controls of monitors 0 and 1, only
// those the page changed when it sends modified settings only.
LRESULT CNvrAppView::OnApplyVideoEncoding(LPARAM lParam)
{
    const IVideoEncodingPage* page = applySeams_.setupVideoEncoding ? applySeams_.setupVideoEncoding() : nullptr;
    std::vector<int> changed;
    bool onlyModified = false;
    // The file is saved under the camera-list lock, with the cameras taken.
    const bool taken = TakeCamerasFromDialog([&] {
        if (page) {
            TakePageOption(setupGiven_.autoGet, page->GetAutoGet(), state_.display.autoGet);
            TakePageOption(setupGiven_.onlyModified, page->GetOnlyModified(), state_.display.onlyModified);
            changed = page->GetCameraChangedFlags();
        }
        onlyModified = state_.display.onlyModified != 0;
        SaveServerXMLFile();
    });
    if (!taken)
        return E_FAIL;
    SaveLocalXMLFile(1);
    SaveLocalXMLFile(0);
    if (lParam) {
        // A flag list that does not match the camera list selects every camera.
        const std::vector<int>* selection = onlyModified && page ? &changed : nullptr;
        SetLiveServersXML(1, 0, 1, selection);
        SetLiveServersXML(1, 1, 1, selection);
    }
    return RebuildServersConfig() ? 0 : E_FAIL;
}

// The automatic control page: its screen modes into the view, saved, to the
// live controls.
LRESULT CNvrAppView::OnApplyScreenModes()
{
    if (const auto* modes = applySeams_.setupScreenModes ? applySeams_.setupScreenModes() : nullptr) {
        // Only the modes the page changed; a mode changed meanwhile is refused.
        HandOutUnlessHeld();
        const HandBackResult result = TakeKeyedListEdits(
            setupGiven_.screenModes, modes->GetList(), state_.screenModes, [](const CModeInfo& m) { return m.modeId; },
            [](const CModeInfo& a, const CModeInfo& b) { return a == b; },
            [](const CModeInfo& m) { return std::make_unique<CModeInfo>(m); },
            [](int id) { return QString::number(id); });
        if (result.Refused()) {
            TellEditsRefused(result.conflicts);
            return E_FAIL;
        }
        setupGiven_.screenModes = DeepCopies(modes->GetList());
    }
    SaveLocalXMLFile(1);
    SaveLocalXMLFile(0);
    PushLiveSettings(1);
    PushLiveSettings(0);
    return RebuildServersConfig() ? 0 : E_FAIL;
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
    TakePageSettings(setupGiven_.display, *page);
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
    return RebuildServersConfig() ? 0 : E_FAIL;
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
    if (page->camerasChanged && !TakeCamerasFromDialog())
        return E_FAIL;
    // Only the fields the page changed since it was handed the settings.
    CClientSettings edited = setupGiven_.general.value_or(state_.SettingsCopy());
    edited.m_bstrSnapshotFolder = page->snapshotFolder;
    edited.m_nSnapshotCompression = page->snapshotCompression;
    edited.m_nTimeFormat = page->timeFormat;
    edited.m_nDateFormat = page->dateFormat;
    edited.m_bstrLanguage = page->language;
    edited.m_nTimelinePeriod = page->timelinePeriod;
    edited.m_nTimelineType = page->timelineType;
    edited.m_bExclusiveMode = page->exclusiveMode;
    edited.m_bstrAviBackupFolder = page->aviBackupFolder;
    edited.m_bDisableLackMsg = page->disableLackMessage;
    edited.m_nCameraSyncPeriod = page->cameraSyncPeriod;
    edited.m_bNoDisplayTimeDiff = page->noDisplayTimeDiff;
    TakePageSettings(setupGiven_.general, edited);
    const CClientSettings now = state_.SettingsCopy();
    const platform::RecordControl record = state_.controls.record;
    record.Call(&IRavelRecordCtl::SetOption, RecordOption::ExclusiveMode, IntValue(now.m_bExclusiveMode));
    if (page->camerasChanged) {
        PushServerList();
        SetSearchSettingsXML(SearchSettingsKind::Recorders);
        if (applySeams_.clearRemovedCameras)
            applySeams_.clearRemovedCameras();
        PushLiveServers(2, -1, 1);
        BuildPrivilegesXML();
    }
    const bool holidaysTaken = SendHolidays(page->holidaysXml);
    record.Call(&IRavelRecordCtl::SetProperty, RecordProperty::TimeFormat, IntValue(now.m_nTimeFormat));
    record.Call(&IRavelRecordCtl::SetProperty, RecordProperty::DateFormat, IntValue(now.m_nDateFormat));
    record.Call(&IRavelRecordCtl::SetOption, RecordOption::TimelineType, IntValue(now.m_nTimelineType));
    record.Call(&IRavelRecordCtl::SetOption, RecordOption::TimelinePeriod, IntValue(now.m_nTimelinePeriod));
    state_.controls.live[0].Call(&IRavelLiveCtl::SetProperty, kDisableLackMessageProperty,
                                 IntValue(now.m_bDisableLackMsg));
    PushLiveSettings(-1);
    SaveLocalXMLFile(-1);
    SetSearchSettingsXML(SearchSettingsKind::General);
    const bool listSent = RebuildServersConfig();
    return holidaysTaken && listSent ? 0 : E_FAIL;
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
    if (!TakeCamerasFromDialog())
        return E_FAIL;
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
    return RebuildServersConfig() ? 0 : E_FAIL;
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
    return RebuildServersConfig() ? 0 : E_FAIL;
}

// The user pages: the cameras' access (unless the camera page applies them
// itself), the operator's password and rights as the pages saved them.
LRESULT CNvrAppView::OnApplyUserAccounts()
{
    const int mask = applySeams_.setupChangeMask ? applySeams_.setupChangeMask() : 0;
    if ((mask & kCameraPageChangeMask) == 0) {
        if (!TakeCamerasFromDialog() || !RebuildServersConfig())
            return E_FAIL;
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
    if (!TakeCamerasFromDialog())
        return E_FAIL;
    PushServerList();
    const bool listSent = RebuildServersConfig();
    PushLiveServers(4, -1, 1);
    return listSent ? 0 : E_FAIL;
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
    const CClientSettings given = setupGiven_.playback.value_or(state_.SettingsCopy());
    CClientSettings edited = given;
    edited.m_nBufferingTime = page->bufferingTime;
    edited.m_bDecodeOnlyKeyframes = page->decodeOnlyKeyframes;
    edited.m_bShowPlaybackTime = page->showPlaybackTime;
    edited.m_bShowUnregistered = page->showUnregistered;
    if (!files_.searchHeld)
        files_.playbackEdits |= searchsettings::PlaybackChanges(given, edited);
    TakePageSettings(setupGiven_.playback, edited);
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
    // Not taken (told): the recorder keeps its holidays, and so does the view.
    std::optional<editmerge::Fields> made;
    if (FAILED(WriteHolidays(setupGiven_.holidaysShown, setupGiven_.holidays, text, &made)))
        return false;
    // The page's next changes count from here, onto what the recorder holds now.
    setupGiven_.holidays = text;
    if (made)
        setupGiven_.holidaysShown = std::move(made);
    return true;
}

HRESULT CNvrAppView::WriteHolidays(const std::optional<editmerge::Fields>& shown, const QString& before,
                                   const QString& edited, std::optional<editmerge::Fields>* made)
{
    const QString name = LangText(u"COMMON", u"holidays", QStringLiteral("Holidays"));
    QString handed = before;
    std::optional<editmerge::Fields> recorders = shown;
    if (!holidays::IsHolidaysDocument(handed)) {
        if (!ReadForUnheldWindow(static_cast<int>(kelm::kCmdGetHolidays), name, [&](const QString& read) {
                handed = read;
                return holidays::IsHolidaysDocument(read);
            }))
            return kApplyRefusedAndTold;
        recorders.reset();
    }
    if (!recorders)
        recorders = writedocs::Holidays().fields(handed);
    auto write = std::make_shared<EditsWrite>(
        static_cast<int>(kelm::kCmdSetHolidays), name, writedocs::Holidays(), *recorders,
        editmerge::Onto(*recorders, holidays::HolidayFields(holidays::ReadRows(handed)),
                        holidays::HolidayFields(holidays::ReadRows(edited))));
    if (write->Unedited())
        return S_OK;
    WriteBuild built;
    const HRESULT hr = WriteNow(write, applySendTimeoutS_, &built);
    if (hr == kApplyRefusedAndTold)
        return hr;
    if (FAILED(hr)) {
        // Not sent, or not confirmed: told with why; the edits stay the operator's.
        TellWriteFailed(*write, built);
        return kApplyRefusedAndTold;
    }
    // The holidays as the recorder holds them now.
    FillHolidaysByXML(built.kind == WriteBuild::Kind::Send ? built.text : write->LastRead());
    if (made)
        *made = write->ShownAfter();
    return S_OK;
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
// schedules document), valid for the call. Kinds 0 and 1 (the schedule
// dialog, from the main window or from Time event setup): what the window
// changed goes to the recorder, built as it goes out onto the recorder's
// schedules read then. Kind 2: the file-play sessions' schedules, to the live
// control.
LRESULT CNvrAppView::OnGeneralScheduleApply(WPARAM wParam, LPARAM lParam)
{
    const auto* text = reinterpret_cast<const QString*>(lParam);
    if (!text)
        return E_INVALIDARG;
    switch (wParam) {
    case 0:
    case 1: {
        CScheduleStore edited;
        if (edited.ReadDocument(*text) != S_OK)
            return E_INVALIDARG;
        if (!schedulesShown_ || !schedulesBaseline_.Known()) {
            // A window the view did not open counts as handed the recorder's
            // schedules as they are now (see the time events below).
            CScheduleStore now;
            QString text;
            if (!ReadForUnheldWindow(static_cast<int>(kelm::kCmdGetGeneralSchedule),
                                     unsent::SettingsName(static_cast<int>(kelm::kCmdSetGeneralSchedule)),
                                     [&](const QString& read) {
                                         text = read;
                                         return now.ReadDocument(read) == S_OK;
                                     }))
                return kApplyRefusedAndTold;
            schedulesShown_ = std::move(now);
            schedulesBaseline_.Show(writedocs::Schedules({}).fields(text));
        }
        // What the window changed of what it showed, onto the recorder's
        // schedules as it was shown them (moved by its earlier applies).
        const std::optional<editmerge::Fields> onto =
            schedulesBaseline_.Edited(ScheduleFields(*schedulesShown_), ScheduleFields(edited));
        auto write = std::make_shared<EditsWrite>(
            static_cast<int>(kelm::kCmdSetGeneralSchedule),
            unsent::SettingsName(static_cast<int>(kelm::kCmdSetGeneralSchedule)),
            writedocs::Schedules(edited.ListedIds()), *schedulesBaseline_.Shown(), *onto);
        if (write->Unedited()) {
            schedulesShown_ = edited;
            return 0;
        }
        const HRESULT hr = ApplyWindowWrite(write, &CNvrAppView::schedulesBaseline_, nullptr, [this] {
            if (schedulesWindow_)
                schedulesWindow_->EditsNotTaken();
        });
        if (FAILED(hr))
            return hr;
        schedulesShown_ = edited;  // the window's next changes count from here
        return 0;
    }
    case 2:
        return state_.controls.live[0].Call(&IRavelLiveCtl::SetConfigXML, LiveXmlKind::Schedules, *text);
    default:
        return E_INVALIDARG;
    }
}

// WM_APP+151: lParam a `const QString*` (the time-events document), valid for
// the call. What the window changed goes to the recorder, built as it goes
// out onto the recorder's time events read then; the cameras take their time
// events' schedules.
LRESULT CNvrAppView::OnVirtualEventSchedule(WPARAM, LPARAM lParam)
{
    const auto* text = reinterpret_cast<const QString*>(lParam);
    if (!text)
        return 1;
    XmlNode root;
    if (CreateNodeFromXmlText(*text, &root) != S_OK)
        return E_INVALIDARG;
    CVirtualEventScheduleStore edited;
    if (const HRESULT hr = edited.SetXML(root); FAILED(hr))
        return hr;
    if (!timeEventsShown_ || !timeEventsBaseline_.Known()) {
        // A window the view did not open counts as handed the recorder's time
        // events as they are now; without them there is nothing to put its
        // changes onto (a document of the window alone would undo what it
        // never read).
        CVirtualEventScheduleStore now;
        QString text;
        if (!ReadForUnheldWindow(static_cast<int>(kelm::kCmdGetVirtualEvents),
                                 unsent::SettingsName(static_cast<int>(kelm::kCmdSetVirtualEventSchedule)),
                                 [&](const QString& read) {
                                     text = read;
                                     return now.ReadDocument(read) == S_OK;
                                 }))
            return kApplyRefusedAndTold;
        timeEventsShown_ = std::move(now);
        timeEventsBaseline_.Show(writedocs::TimeEvents({}, std::nullopt).fields(text));
    }
    // What the window changed of what it showed, onto the recorder's time
    // events as it was shown them (moved by its earlier applies).
    const std::optional<editmerge::Fields> onto =
        timeEventsBaseline_.Edited(TimeEventFields(*timeEventsShown_), TimeEventFields(edited));
    auto write = std::make_shared<EditsWrite>(
        static_cast<int>(kelm::kCmdSetVirtualEventSchedule),
        unsent::SettingsName(static_cast<int>(kelm::kCmdSetVirtualEventSchedule)),
        writedocs::TimeEvents(CameraNaming(), timeEventSchedules_), *timeEventsBaseline_.Shown(), *onto);
    if (write->Unedited()) {
        timeEventsShown_ = edited;
        return 0;
    }
    WriteBuild built;
    const HRESULT hr = ApplyWindowWrite(write, &CNvrAppView::timeEventsBaseline_, &built, [this] {
        if (timeEventsWindow_)
            timeEventsWindow_->EditsNotTaken();
    });
    if (FAILED(hr))
        return hr;
    // The cameras' time events as the recorder holds them once it takes the
    // window's changes (as built now; the window's own while it is away).
    CVirtualEventScheduleStore taken = edited;
    if (built.kind == WriteBuild::Kind::Send) {
        if (XmlNode merged; CreateNodeFromXmlText(built.text, &merged) == S_OK)
            taken.SetXML(merged);
    }
    {
        std::lock_guard lock(state_.cameraLock);
        for (const auto& camera : state_.cameras) {
            if (!camera)
                continue;
            const VirtualEventEntry self(camera->GetAddress(), camera->GetPort().toUInt(),
                                         camera->ChannelNumber() - 1, 0);
            for (int i = 0; i < CVirtualEventScheduleStore::kEvents; ++i)
                for (const VirtualEventEntry& entry : taken.Entries(i))
                    if (entry.address == self.address &&
                        (!entry.native || (entry.port == self.port && entry.channel == self.channel)))
                        camera->SetVirtualEvent(i, entry.schedule);
        }
    }
    timeEventsShown_ = edited;  // the window's next changes count from here
    return 0;
}

std::function<QString(const VirtualEventEntry&)> CNvrAppView::CameraNaming() const
{
    std::vector<std::pair<VirtualEventEntry, QString>> names;
    {
        std::lock_guard lock(state_.cameraLock);
        for (const auto& camera : state_.cameras)
            if (camera)
                names.emplace_back(VirtualEventEntry(camera->GetAddress(), camera->GetPort().toUInt(),
                                                     camera->ChannelNumber() - 1, 0),
                                   camera->GetName());
    }
    return [names = std::move(names)](const VirtualEventEntry& entry) {
        for (const auto& [camera, name] : names)
            if (camera.SameCamera(entry))
                return name;
        return QString();
    };
}


std::optional<QString> CNvrAppView::ReadAgainForApply(int code, bool* cancelled)
{
    *cancelled = false;
    if (!IsRecorderConnected(0))
        return std::nullopt;
    const QString now = RequestWhileWaiting({code}, timings_.requestTimeoutS, cancelled)[0];
    if (now.isEmpty())
        return std::nullopt;
    return now;
}

bool CNvrAppView::ReadForUnheldWindow(int readCode, const QString& name,
                                      const std::function<bool(const QString& text)>& take)
{
    bool cancelled = false;
    const std::optional<QString> read = ReadAgainForApply(readCode, &cancelled);
    if (cancelled)
        return false;
    if (!read || !take(*read)) {
        qCWarning(lcViewApply) << "A window applied without the recorder's values of read" << readCode
                               << ": nothing sent";
        ShowSettingsFailure(this, QStringLiteral("Failed settings.\n\n") + EditsWrite::ReadFailedText(name));
        return false;
    }
    return true;
}

// ---- Servers configuration, control requests, privileges ---------------------------

bool CNvrAppView::RebuildServersConfig()
{
    if (!applySeams_.setupChanged || !applySeams_.setupChanged())
        return true;
    const int mask = applySeams_.setupChangeMask ? applySeams_.setupChangeMask() : 0;
    if ((mask & serversconfig::kMaskServerList) == 0 && !IsRecorderConnected(0)) {
        // Only pages whose settings go by commands of their own (storage,
        // holidays, time settings) or stay with the client changed: the
        // configuration would carry nothing of theirs but the mask. It tells
        // a recorder that is there which pages applied; it does not wait for
        // one that is away, to be named at the close for settings it does
        // not carry.
        qCInfo(lcViewApply) << "No servers configuration for the apply mask" << mask
                            << "while the recorder is away: it carries none of their settings";
        if (applySeams_.clearSetupChanged)
            applySeams_.clearSetupChanged();
        return true;
    }
    if (!ServerListReadFor(mask)) {
        // The recorder's own list was not read in this run: a configuration
        // built now would send it a list it never gave (empty, or another
        // recorder's). The change stays flagged; with no recorder connected
        // that is all (as when nothing could be queued), else the operator
        // is told and the page stays changed.
        if (!IsRecorderConnected(1)) {
            qCInfo(lcViewApply) << "No recorder's camera list to send; the change stays flagged";
            return true;
        }
        qCWarning(lcViewApply) << "The servers configuration waits for the recorder's camera list";
        // The recorder is connected here: the changes wait on the page for its cameras.
        ShowSettingsFailure(this, LangText(u"COMMON", u"cameras_not_read",
                                           QStringLiteral("Failed settings. The recorder's cameras have not been read "
                                                          "yet: nothing was sent to the recorder. The changes stay on "
                                                          "the page: apply them again once the cameras have been "
                                                          "read.")));
        return false;
    }
    // What goes is the operator's edits onto the recorder's list as it is
    // when the configuration goes out (read then).
    const HRESULT hr = SendServersConfig(mask);
    if (FAILED(hr) || hr == S_FALSE) {
        // Nothing queued: the change stays flagged for the next apply.
        qCWarning(lcViewApply) << "The servers configuration was not queued; the change stays flagged";
        return true;
    }
    queuedServersMask_ |= mask;
    if (applySeams_.clearSetupChanged)
        applySeams_.clearSetupChanged();
    if (hr == S_OK)
        TellIfUnanswered(static_cast<int>(kelm::kCmdSetServersConfig));
    return true;
}

bool CNvrAppView::ServerListReadFor(int mask) const
{
    if ((mask & serversconfig::kMaskServerList) == 0)
        return true;
    std::lock_guard lock(state_.cameraLock);
    return !state_.camerasRecorder.isEmpty() && state_.camerasRecorder == ConnectedRecorderId();
}

HRESULT CNvrAppView::ForwardControlCommand(int source, const QString& text, int kind)
{
    const ControlCommandRoute route = RouteControlCommand(kind);
    HRESULT result = route.command != 0 || route.mpegTs ? E_FAIL : route.shareExclusive ? S_OK : S_FALSE;
    if (route.command != 0) {
        result = QueueForRecorder(route.command, text);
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
        // The destination goes with the recorder's list as it is when the
        // configuration goes out.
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

bool CNvrAppView::TakeCamerasFromDialog(const std::function<void()>& alsoUnderLock, CameraApply apply)
{
    const CCameraListHolder<CCameraInfo>* dialog = applySeams_.setupCameras ? applySeams_.setupCameras() : nullptr;
    if (!dialog) {
        std::lock_guard lock(state_.cameraLock);
        if (alsoUnderLock)
            alsoUnderLock();
        return true;
    }
    return TakeSetupCameraEdits(dialog->GetList(), alsoUnderLock, apply);
}

bool CNvrAppView::TakeSetupCameraEdits(const CameraList& edited, const std::function<void()>& alsoUnderLock,
                                       CameraApply apply)
{
    HandOutUnlessHeld();
    return TakeCameraEdits(edited, apply, alsoUnderLock);
}

bool CNvrAppView::TakeCameraEdits(const CameraList& edited, const CameraApply& apply,
                                  const std::function<void()>& alsoUnderLock)
{
    // The edits go onto the recorder's list as it is now: one it reported
    // changed is read again first.
    if (!EnsureCameraListFresh()) {
        TellCamerasNotReadAgain();
        return false;
    }
    SetupHandedOut& given = setupGiven_;
    // What the dialog made of the recorder's document it was shown: its
    // cameras as that document's fields as it showed them (given.cameraFields)
    // and as it hands them back, a camera matched by lineage keeping its
    // entry (and its place) whatever the operator changed of its address.
    const editmerge::Fields shown = writedocs::ServersConfigFields(given.camerasText).value_or(editmerge::Fields());
    const QStringList taken = editmerge::Entries(shown) + editmerge::Entries(given.cameraFields);
    writedocs::RenderedCameras after =
        RenderCameraFields(edited, apply.relays ? apply.relays : &given.relays, given.cameraKeys, taken);
    // What the cameras reported as the record page opened is no edit of
    // another page's.
    if (!apply.withReport)
        writedocs::KeepReported(after.fields, given.cameraFields, given.report);
    writedocs::ServerListEdit edit;
    edit.shown = shown;
    edit.edited = writedocs::EditOnto(shown, given.cameraFields, after.fields);
    edit.layout.order = after.order;
    edit.layout.moved = writedocs::MovedBetween(given.cameraOrder, after.order);
    const bool documentEdited = edit.edited != edit.shown || edit.layout.moved;

    QStringList conflicts;
    {
        std::lock_guard lock(state_.cameraLock);
        if (given.camerasOwner != state_.camerasRecorder) {
            // The list is another recorder's now: every edit meets it.
            conflicts = TakeCameraListEdits(given.cameras, edited, state_.cameras, false).conflicts;
        } else {
            // The one rule, on the recorder's document as the view holds it:
            // the configuration's build keeps the same, so an operator alone
            // is never refused however often he applies.
            if (documentEdited) {
                const editmerge::Fields present =
                    writedocs::ServersConfigFields(camerasDocument_).value_or(editmerge::Fields());
                const writedocs::ServerListEdit rebased = writedocs::RebasedLists(edit, present);
                const editmerge::Merged merged = editmerge::Merge(rebased.shown, rebased.edited, present);
                for (const QString& entry : merged.conflicts) {
                    editmerge::Fields named = editmerge::FieldsOf(edit.edited, entry);
                    if (named.empty())
                        named = editmerge::FieldsOf(edit.shown, entry);
                    conflicts << writedocs::ServerEntryName(entry, named);
                }
            }
            if (conflicts.isEmpty()) {
                // The view's list takes them at once, member by member (also
                // the client's own values the document does not carry).
                const ConfigIdMap ids = CollectConfigIds(state_.cameras);
                const CameraListEdits result = TakeCameraListEdits(given.cameras, edited, state_.cameras, true, true);
                if (result.changed)
                    ApplyConfigIds(ids, state_.cameras);
            }
        }
        if (conflicts.isEmpty()) {
            std::map<QString, QString> keys;
            if (documentEdited) {
                // Kept until a servers configuration carried them to the
                // recorder: a list read again meanwhile takes them again.
                cameraEdits_.push_back({edit, ++cameraEditSerial_, false});
                ComposeCamerasDocument();
                writedocs::OrderAsListed(state_.cameras,
                                         writedocs::ServerEntries(camerasDocument_).value_or(QStringList()));
                // The dialog's next apply is taken against this one's edits.
                const QString shownNow = writedocs::EditServerList(given.camerasText, edit.edited, edit.layout, &keys);
                if (!shownNow.isEmpty())
                    given.camerasText = shownNow;
            }
            // What the dialog hands back is what it shows from now on, its
            // cameras under the keys the recorder's list gives them.
            given.cameras = CopiesOfCameraList(edited);
            given.cameraFields = writedocs::Rekeyed(after.fields, keys);
            // The record page's apply sent what the cameras reported.
            given.report = apply.withReport ? editmerge::Fields() : writedocs::Rekeyed(given.report, keys);
            given.cameraOrder.clear();
            for (const QString& entry : after.order)
                given.cameraOrder << (keys.contains(entry) ? keys.at(entry) : entry);
            given.cameraKeys.clear();
            for (const auto& [lineage, entry] : after.keys)
                given.cameraKeys[lineage] = keys.contains(entry) ? keys.at(entry) : entry;
            if (alsoUnderLock)
                alsoUnderLock();
        }
    }
    if (conflicts.isEmpty())
        return true;
    conflicts.removeDuplicates();
    qCWarning(lcViewApply).noquote() << "Camera edits refused; changed meanwhile:" << conflicts.join(u", ");
    TellEditsRefused(conflicts);
    return false;
}

void CNvrAppView::NoteCamerasReport(const CameraList& before, const CameraList& reported)
{
    HandOutUnlessHeld();
    SetupHandedOut& given = setupGiven_;
    const QStringList taken = editmerge::Entries(writedocs::ServersConfigFields(given.camerasText).value_or(
                                  editmerge::Fields())) +
                              editmerge::Entries(given.cameraFields);
    const writedocs::RenderedCameras was = RenderCameraFields(before, &given.relays, given.cameraKeys, taken);
    const writedocs::RenderedCameras now = RenderCameraFields(reported, &given.relays, given.cameraKeys, taken);
    for (const auto& [key, value] : now.fields) {
        const auto it = was.fields.find(key);
        if (it == was.fields.end() || it->second != value)
            given.report[key] = value;
    }
}

QString CNvrAppView::EditsRefusedText(const QStringList& what)
{
    return platform::FormatText(writedocs::CameraEditsChangedText(), {what.join(QStringLiteral("\n"))});
}

void CNvrAppView::TellEditsRefused(const QStringList& what)
{
    ShowSettingsFailure(this, EditsRefusedText(what));
}

void CNvrAppView::HandOutUnlessHeld()
{
    if (setupGiven_.held)
        return;
    // A dialog the view never opened: what its pages hold is taken as the
    // view's lists changed (what the view gained meanwhile stays).
    {
        std::lock_guard lock(state_.cameraLock);
        setupGiven_.cameras = CopiesOfCameraList(state_.cameras);
        setupGiven_.camerasOwner = state_.camerasRecorder;
        setupGiven_.groups = DeepCopies(state_.groups);
        setupGiven_.relays = DeepCopies(state_.relays);
        setupGiven_.screenModes = DeepCopies(state_.screenModes);
        setupGiven_.held = true;
    }
    HandOutCameraDocument();
}

void CNvrAppView::HandOutCameraDocument()
{
    // The document the cameras were shown from, and the cameras as its fields.
    setupGiven_.camerasText = camerasDocument_;
    const writedocs::RenderedCameras shown = RenderCameraFields(setupGiven_.cameras, nullptr);
    setupGiven_.cameraFields = shown.fields;
    setupGiven_.cameraKeys = shown.keys;
    setupGiven_.cameraOrder = shown.order;
    setupGiven_.report.clear();
}

void CNvrAppView::TakePageOption(std::optional<int>& given, int page, int& into)
{
    if (!given || *given != page)
        into = page;
    given = page;
}

// The camera page's groups and relays: only those it added, removed or
// changed, by name; taken with the cameras (`takeCameras`) or not at all.
bool CNvrAppView::TakeRegistrationLists(ICameraRegistration& page, const std::function<bool()>& takeCameras)
{
    GroupList groups;
    RelayList relays;
    page.GetGroups(&groups);
    page.GetRelays(&relays);
    HandOutUnlessHeld();
    std::lock_guard lock(state_.cameraLock);
    GroupList newGroups = DeepCopies(state_.groups);
    RelayList newRelays = DeepCopies(state_.relays);
    const HandBackResult groupResult = TakeKeyedListEdits(
        setupGiven_.groups, groups, newGroups, [](const CGroupInfo& g) { return g.GetName(); },
        [](const CGroupInfo&, const CGroupInfo&) { return true; },
        [](const CGroupInfo& g) { return std::make_unique<CGroupInfo>(&g); }, [](const QString& n) { return n; });
    const HandBackResult relayResult = TakeKeyedListEdits(
        setupGiven_.relays, relays, newRelays, [](const CRelayInfo& r) { return r.GetName(); },
        [](const CRelayInfo& a, const CRelayInfo& b) {
            return a.GetAddress() == b.GetAddress() && a.GetPort() == b.GetPort() && a.GetLogin() == b.GetLogin() &&
                   a.GetPassword() == b.GetPassword();
        },
        [](const CRelayInfo& r) { return std::make_unique<CRelayInfo>(&r); }, [](const QString& n) { return n; });
    if (groupResult.Refused() || relayResult.Refused()) {
        TellEditsRefused(groupResult.conflicts + relayResult.conflicts);
        return false;
    }
    if (!takeCameras())
        return false;
    state_.groups = std::move(newGroups);
    state_.relays = std::move(newRelays);
    setupGiven_.groups = std::move(groups);
    setupGiven_.relays = std::move(relays);
    return true;
}

namespace {

void ShowSettingsFailure(QWidget* parent, const QString& text)
{
    platform::ShowMessage(parent, text, LangText(u"MAIN_WINDOW", u"wnd_caption", QStringLiteral("Wardwell")),
                          platform::MB_OK | platform::MB_ICONERROR);
}

}  // namespace

void CNvrAppView::ReportDroppedCommand(const PendingCommand& dropped)
{
    // What the settings were and where they went, never the command's text
    // (it can hold passwords).
    threads_->PostToGui([this, dropped] {
        // The changes a dropped servers configuration carried are changes again.
        if (dropped.code == static_cast<int>(kelm::kCmdSetServersConfig)) {
            const int mask = std::exchange(queuedServersMask_, 0);
            if (mask != 0 && applySeams_.setupNotTaken)
                applySeams_.setupNotTaken(mask);
        }
        ShowSettingsFailure(this, unsent::DroppedText(dropped, RecorderNaming()));
    });
}

HRESULT CNvrAppView::QueueForRecorder(int code, const QString& text)
{
    if (text.isEmpty())
        return S_FALSE;
    return QueueWrite(std::make_shared<FixedWrite>(code, text));
}

HRESULT CNvrAppView::QueueWrite(std::shared_ptr<RecorderWrite> write)
{
    CNetworkMngr* manager = state_.manager.load();
    if (!manager || !write)
        return E_FAIL;
    const int code = write->Code();
    const QString name = write->Name();
    const HRESULT hr = manager->QueueWrite(std::move(write));
    if (name.isEmpty())
        TellIfWaiting(hr, code);
    else
        TellIfWaiting(hr, name);
    return hr;
}

void CNvrAppView::TellIfWaiting(HRESULT hr, int code)
{
    TellIfWaiting(hr, unsent::SettingsName(code));
}

void CNvrAppView::TellIfWaiting(HRESULT hr, const QString& name)
{
    if (hr != kQueuedUntilConnected)
        return;
    qCInfo(lcViewApply).noquote() << "The settings" << name << "wait in the queue for the recorder";
    auto tell = [this, name] {
        platform::ShowMessage(this, unsent::WaitingText(name),
                              LangText(u"MAIN_WINDOW", u"wnd_caption", QStringLiteral("Wardwell")),
                              platform::MB_OK | platform::MB_ICONINFORMATION);
    };
    if (OnGuiThread())
        tell();
    else
        threads_->PostToGui(tell);
}

void CNvrAppView::TellIfUnanswered(int code)
{
    CNetworkMngr* manager = state_.manager.load();
    if (!manager || destroyed_)
        return;
    const CNetworkMngr::QueueMark since = manager->MarkQueue();
    const auto bound = static_cast<std::uint32_t>(std::max(0, timings_.answerWaitMs));
    const WaitEnd waited = RunWhileWaiting(
        kAnswerWaitThread,
        [manager, since, bound](ViewThreadContext& context) {
            manager->WaitForQueue(since, {&context.OwnStopEvent(), &context.ViewStopEvent()}, bound);
        },
        LangText(u"COMMON", u"sending_nvr", QStringLiteral("Sending the settings to the NVR...")));
    if (waited == WaitEnd::NotStarted || destroyed_ || state_.manager.load() != manager)
        return;
    // What is still queued: named as the queue names it (a servers
    // configuration by every page it carries now).
    for (const PendingCommand& pending : manager->PendingCommands()) {
        if (pending.code != code)
            continue;
        const QString name = unsent::SettingsName(pending);
        qCInfo(lcViewApply).noquote() << "The settings" << name << "wait for the recorder to answer";
        platform::ShowMessage(this,
                              IsRecorderConnected(0) ? unsent::UnansweredText(name) : unsent::WaitingText(name),
                              LangText(u"MAIN_WINDOW", u"wnd_caption", QStringLiteral("Wardwell")),
                              platform::MB_OK | platform::MB_ICONINFORMATION);
        return;
    }
}

bool CNvrAppView::WriteWindowOpen(int code) const
{
    // The events window is not modal: its Log page applies the filter.
    if (code == static_cast<int>(kelm::kCmdSetLogFilter))
        return windows_.events && windows_.events->Exists();
    const auto it = writeWindowsOpen_.find(code);
    return it != writeWindowsOpen_.end() && it->second > 0;
}

void CNvrAppView::TellWriteNotSent(const WriteBuild& build)
{
    if (build.kind == WriteBuild::Kind::Refused)
        ShowSettingsFailure(this, build.reason);
    else if (build.kind == WriteBuild::Kind::ReadFailed)
        ShowSettingsFailure(this, QStringLiteral("Failed settings.") + QStringLiteral("\n\n") + build.reason);
}

void CNvrAppView::TellWriteFailed(const RecorderWrite& write, const WriteBuild& built)
{
    ShowSettingsFailure(this, QStringLiteral("Failed settings.") + QStringLiteral("\n\n") +
                                  unsent::NotSentNowText(write.Name(), built.kind == WriteBuild::Kind::Send));
}

void CNvrAppView::ReportRefusedWrite(const PendingCommand& refused, const QString& reason)
{
    threads_->PostToGui([this, refused, reason] {
        // The changes a refused servers configuration carried stay on their pages.
        if (refused.code == static_cast<int>(kelm::kCmdSetServersConfig)) {
            const int mask = std::exchange(queuedServersMask_, 0);
            if (mask != 0 && applySeams_.setupNotTaken)
                applySeams_.setupNotTaken(mask);
        }
        ShowSettingsFailure(this,
                            unsent::RefusedText(refused, reason, RecorderNaming(), WriteWindowOpen(refused.code)));
    });
}

HRESULT CNvrAppView::ApplyQueuedWrite(std::shared_ptr<RecorderWrite> write, WriteBuild* built)
{
    if (!write)
        return E_FAIL;
    if (!state_.manager.load() || !IsRecorderConnected(0))
        return QueueWrite(std::move(write));
    // Built once now, while the window still holds the edits; built again as it goes out.
    auto build = std::make_shared<WriteBuild>();
    const WaitEnd end = RunWhileWaiting(kBuildWriteThread, [this, write, build](ViewThreadContext& context) {
        CNetworkMngr* manager = state_.manager.load();
        if (!manager || context.StopRequested())
            return;
        ManagerReads reads(*manager);
        *build = write->Build(reads);
    });
    if (end != WaitEnd::Done) {
        qCInfo(lcViewApply) << "The build of command" << write->Code() << "was left; nothing queued";
        return end == WaitEnd::Cancelled ? kApplyRefusedAndTold : E_FAIL;
    }
    if (built)
        *built = *build;
    switch (build->kind) {
    case WriteBuild::Kind::Nothing:
        qCInfo(lcViewApply) << "Command" << write->Code() << "not queued: the recorder holds its values already";
        return S_FALSE;
    case WriteBuild::Kind::Refused:
    case WriteBuild::Kind::ReadFailed:
        TellWriteNotSent(*build);
        return kApplyRefusedAndTold;
    case WriteBuild::Kind::Send:
        break;
    }
    const int code = write->Code();
    const HRESULT hr = QueueWrite(std::move(write));
    if (hr == S_OK)
        TellIfUnanswered(code);
    return hr;
}

HRESULT CNvrAppView::ApplyWindowWrite(const std::shared_ptr<EditsWrite>& write,
                                      WindowBaseline CNvrAppView::*baseline, WriteBuild* built,
                                      std::function<void()> notTaken)
{
    const WindowBaseline before = this->*baseline;
    const unsigned window = before.Window();
    const unsigned number = (this->*baseline).Applied(write->Edited());
    // Told on the sender's thread: the baseline moves on the GUI thread.
    write->OnTaken([this, baseline, number](const editmerge::Fields& shown) {
        threads_->PostToGui([this, baseline, number, shown] { (this->*baseline).Taken(number, shown); });
    });
    write->OnNotTaken([this, baseline, window, shown = write->Shown(), edited = write->Edited(),
                       notTaken = std::move(notTaken)] {
        threads_->PostToGui([this, baseline, window, shown, edited, notTaken] {
            if ((this->*baseline).NotTaken(window, shown, edited) && notTaken)
                notTaken();
        });
    });
    const HRESULT hr = ApplyQueuedWrite(write, built);
    if (FAILED(hr)) {
        this->*baseline = before;  // not taken: the window's edits stay on what it was shown
    } else if (hr == S_FALSE) {
        if (const std::optional<editmerge::Fields> shown = write->ShownAfter())
            (this->*baseline).Taken(number, *shown);  // the recorder held them already
    }
    return hr;
}

void CNvrAppView::SetMpegTsEdits(const editmerge::Fields& before, const editmerge::Fields& after)
{
    // A page handed no list counts as handed the list it showed.
    if (!mpegTsShown_.Known())
        mpegTsShown_.Show(before);
    const std::optional<editmerge::Fields> edited = mpegTsShown_.Edited(before, after);
    if (!edited)
        return;
    const editmerge::Fields shown = mpegTsEdits_ ? mpegTsEdits_->shown : *mpegTsShown_.Shown();
    const unsigned apply = mpegTsShown_.Applied(*edited);
    if (*edited == shown)
        mpegTsEdits_.reset();  // back to what the recorder holds: nothing to carry
    else
        mpegTsEdits_ = MpegTsEdits{shown, *edited, apply, std::nullopt};
}

void CNvrAppView::HandDestinationsToSetup(const QString& destinations)
{
    if (!windows_.setup)
        return;
    windows_.setup->SetMPEGTSReceiversXML(destinations);
    mpegTsShown_.Show(writedocs::MpegTsFields(destinations));
}

// A page's hold on a write it waits to send: named at a stop unless taken.
class CNvrAppView::HeldWrite final : public CNvrAppView::UnsentWriteHold {
public:
    HeldWrite(std::shared_ptr<UnsentHolds> holds, unsigned id) : holds_(std::move(holds)), id_(id) {}
    ~HeldWrite() override
    {
        std::lock_guard lock(holds_->lock);
        const auto it = holds_->held.find(id_);
        if (it == holds_->held.end())
            return;
        // One the stop (or a termination's close) ended unsent stays named.
        if (holds_->stopping && !taken_)
            holds_->leftAtStop.push_back(it->second);
        holds_->held.erase(it);
    }
    void Taken() override { taken_ = true; }

private:
    const std::shared_ptr<UnsentHolds> holds_;
    const unsigned id_;
    std::atomic<bool> taken_{false};
};

std::shared_ptr<CNvrAppView::UnsentWriteHold> CNvrAppView::HoldUnsentWrite(int code, const QString& name)
{
    PendingCommand command;
    command.code = code;
    command.name = name;
    command.host = state_.connection.address;
    command.port = platform::ParseInt32(state_.connection.port).value_or(0);
    unsigned id = 0;
    {
        std::lock_guard lock(unsentHolds_->lock);
        id = ++unsentHolds_->next;
        unsentHolds_->held.emplace(id, command);
    }
    // Let go when the page is done with it.
    return std::make_shared<HeldWrite>(unsentHolds_, id);
}

void CNvrAppView::SetClosingOnTermination()
{
    closingOnTermination_ = true;
    // The close ends a page's wait for the recorder before it stops the view:
    // what the page lets go unsent from now on is named by the stop.
    std::lock_guard lock(unsentHolds_->lock);
    unsentHolds_->stopping = true;
}

unsent::RecorderCalled CNvrAppView::RecorderNaming() const
{
    return [this](const QString& host, int port) { return RecorderCalled(host, port); };
}

QString CNvrAppView::RecorderCalled(const QString& host, int port) const
{
    const QString address = host + QChar(':') + QString::number(port);
    for (const auto& recorder : state_.recorders) {
        if (recorder && !recorder->GetName().isEmpty() && recorder->GetAddress() == host &&
            platform::ParseInt32(recorder->GetPort()) == port)
            return recorder->GetName() + QStringLiteral(" (") + address + QChar(')');
    }
    return address;
}

HRESULT CNvrAppView::WriteNow(std::shared_ptr<RecorderWrite> write, int timeoutS, WriteBuild* built)
{
    if (!state_.manager.load() || !write)
        return E_FAIL;
    struct Send {
        std::atomic<bool> done{false};
        std::atomic<HRESULT> result{E_FAIL};
        WriteBuild build;  // written by the thread before `done`
    };
    auto send = std::make_shared<Send>();
    QEventLoop loop;
    QPointer<QEventLoop> guard(&loop);
    const int code = write->Code();
    const std::string name = "&WriteNow#" + std::to_string(++busySends_);
    const bool started = threads_->Start(name, [this, send, guard, write, timeoutS](ViewThreadContext& context) {
        {
            // A send that started inside another's wait goes after it.
            std::lock_guard turn(busySendTurn_);
            CNetworkMngr* manager = state_.manager.load();
            if (manager && !context.StopRequested())
                send->result = manager->SendWrite(*write, timeoutS, &send->build);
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
    const HRESULT hr = send->result;
    if (built)
        *built = send->build;
    // (A build that did not run, the link down, says nothing: the caller tells.)
    if (FAILED(hr) && !send->build.reason.isEmpty() &&
        (send->build.kind == WriteBuild::Kind::Refused || send->build.kind == WriteBuild::Kind::ReadFailed)) {
        TellWriteNotSent(send->build);
        return kApplyRefusedAndTold;
    }
    return hr;
}

// ---- The event-log filter --------------------------------------------------------

void CNvrAppView::StartLogEventsRoutine()
{
    threads_->Start(viewthread::kLogEvents, [this](ViewThreadContext& context) { GetLogEventsRoutine(context); });
}

std::uint64_t CNvrAppView::AllCameraEventsMask() const
{
    // Every camera event is logged unless the recorder says otherwise. The
    // table is filled at dialog initialisation, before the threads start.
    std::uint64_t allCameraEvents = 0;
    for (const EventTypeInfo& row : state_.cameraEvents)
        allCameraEvents |= row.mask;
    return allCameraEvents;
}

void CNvrAppView::RenewLogFilter()
{
    IEventsWindow* events = windows_.events.get();
    if (!events || !IsRecorderConnected(0))
        return;
    const std::uint64_t serial = connectionSerial_.load();
    const QString reply = RequestWhileWaiting({static_cast<int>(kelm::kCmdGetLogEvents)}, kLogFilterTimeoutS)[0];
    const std::optional<LogEventFilter> filter =
        reply.isEmpty() ? std::nullopt : ReadLogEventFilter(reply, AllCameraEventsMask());
    if (!filter || !IsCurrentConnection(serial) || destroyed_) {
        // The window shows the filter as read last for this connection.
        qCInfo(lcViewApply) << "The event-log filter was not read again as the events window opened";
        return;
    }
    events->SetLogFilter(filter->serverEvents, filter->localEvents, reply);
    if (windows_.host)
        windows_.host->EventLogReady();
}

void CNvrAppView::GetLogEventsRoutine(ViewThreadContext& context)
{
    const std::uint64_t allCameraEvents = AllCameraEventsMask();
    // The filter is the connected recorder's: read once for each connection
    // (a switch to another recorder reads that one's), and handed over only
    // while that connection is the current one. A recorder that answers
    // without a filter is asked again less and less often, and logged once
    // for the connection.
    LogFilterRetry retry;
    bool read = false;  // the filter of connection readFor was read
    std::uint64_t readFor = 0;
    for (;;) {
        std::uint32_t wait = kLogFilterRetryMs;
        CNetworkMngr* manager = state_.manager.load();
        const std::uint64_t serial = connectionSerial_.load();
        if (read && readFor != serial) {
            read = false;
            retry.Reset();
        }
        if (!read && manager && manager->GetControlPeer() > 0) {
            QString reply;
            const HRESULT hr = manager->GetData(kelm::kCmdGetLogEvents, &reply, kLogFilterTimeoutS);
            const auto filter = hr == S_OK ? ReadLogEventFilter(reply, allCameraEvents) : std::nullopt;
            if (filter && IsCurrentConnection(serial)) {
                read = true;
                readFor = serial;
                threads_->PostToGui([this, serial, filter = *filter, reply] {
                    if (!IsCurrentConnection(serial))
                        return;
                    if (windows_.events)
                        windows_.events->SetLogFilter(filter.serverEvents, filter.localEvents, reply);
                    if (windows_.host)
                        windows_.host->EventLogReady();
                });
            } else if (!filter) {
                wait = retry.Missed();
                if (retry.FirstMiss()) {
                    if (hr == S_OK)
                        qCWarning(lcViewApply) << "The event-log filter reply holds no document; asked again later";
                    else
                        qCWarning(lcViewApply) << "The recorder did not give the event-log filter; asked again later";
                }
            }
        } else if (!read) {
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
