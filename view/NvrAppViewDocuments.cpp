// CNvrAppView: the configuration documents exchanged with the recorder (the
// servers configuration with each camera's recording settings, the storage
// configuration and status, the holidays), the search control's recorder
// list, the monitor list, the built-in handler schedules and the removal of
// old AVI files. The documents themselves are built and read by the
// widget-free parts (ServersConfigXml, RecordSettingsXml, StorageXml,
// RecorderLists, AviCleanup); this file gathers their inputs from the view's
// state and makes the network and control calls.

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <atomic>
#include <mutex>

#include "common/HolidayRows.h"
#include "common/Language.h"
#include "common/StreamAddress.h"
#include "link/CommandCodes.h"
#include "platform/Log.h"
#include "platform/Prompt.h"
#include "platform/controls/RavelLiveCtl.h"
#include "view/AviCleanup.h"
#include "view/ConnectionRules.h"
#include "view/writes/DocumentParts.h"
#include "view/writes/EditsWrite.h"
#include "view/NvrAppView.h"
#include "view/RecordSettingsXml.h"
#include "view/RecorderLists.h"
#include "view/ServersConfigXml.h"
#include "view/StorageXml.h"
#include "view/writes/Holidays.h"
#include "view/writes/Storage.h"
#include "view/ViewMessages.h"
#include "view/writes/MpegTsDestinations.h"
#include "view/writes/ServersConfig.h"

namespace {

constexpr int kRepliesSkippedAfterApply = 5;
constexpr std::uint32_t kAviCleanupPeriodMs = 3'600'000;
constexpr const char* kAviCleanupThread = "&CleanupFtpAviFilesProc";
constexpr LONG kModalSetupOpens = 4;
constexpr LONG kModalSetupCloses = 5;

// A document from the recorder's second session.
HRESULT AskSecondSession(CNetworkMngr* manager, std::uint32_t code, QString* out)
{
    if (!out)
        return E_INVALIDARG;
    if (!manager)
        return E_FAIL;
    return manager->GetData2(static_cast<int>(code), out);
}

}  // namespace

// ---- Servers configuration ---------------------------------------------------------

int CNvrAppView::BuildServersConfigXML(QString* out, int applyMask, int flag)
{
    return BuildServersConfigXML(out, applyMask, flag, std::nullopt);
}

int CNvrAppView::BuildServersConfigXML(QString* out, int applyMask, int flag,
                                       const std::optional<QString>& destinations)
{
    if (!out)
        return -1;
    serversconfig::Inputs inputs;
    inputs.applyMask = applyMask;
    inputs.tourFlag = flag;
    std::optional<XmlNode> receivers;
    if ((applyMask & serversconfig::kMaskNetwork) != 0) {
        XmlNode node;
        if (destinations) {
            if (!destinations->isEmpty() && CreateNodeFromXmlText(*destinations, &node) == S_OK && !node.IsNull())
                receivers = node;
        } else if (ISetupDialog* setup = SetupDialog(); setup && setup->GetMpegTsReceiverList(&node) && !node.IsNull()) {
            receivers = node;
        }
    }
    inputs.mpegTsReceivers = [&receivers] { return receivers; };
    // The live control's tours are asked for before the camera-list lock is
    // taken: no control call is made under it.
    platform::LiveControl live = state_.controls.live[0];
    std::map<DWORD, QString> tours;
    if (live && (applyMask & serversconfig::kMaskServerList)) {
        std::vector<DWORD> keys;
        {
            std::lock_guard lock(state_.cameraLock);
            for (const auto& camera : state_.cameras)
                if (camera)
                    keys.push_back(camera->GetCameraKey());
        }
        for (DWORD key : keys) {
            QString xml;
            if (SUCCEEDED(live.Call(&IRavelLiveCtl::GetPtzXML, static_cast<LONG>(key), 1, &xml)) && !xml.isNull())
                tours.emplace(key, xml);
        }
        inputs.tours = [&tours](DWORD key) -> std::optional<QString> {
            const auto it = tours.find(key);
            return it == tours.end() ? std::nullopt : std::optional<QString>(it->second);
        };
    }
    std::lock_guard lock(state_.cameraLock);
    inputs.relays = &state_.relays;
    inputs.recordSettings = [this](XmlNode& server, const CCameraInfo& camera) {
        BuildRecordSettingsXML(server, &camera);
    };
    QString text;
    if (!serversconfig::BuildServersConfig(state_.cameras, inputs, &text)) {
        qCWarning(lcView) << "Exception in CNvrAppView::BuildServersConfigXML";
        return -2;
    }
    *out = std::move(text);
    return 0;
}

// The servers configuration in the queue: the pages whose changes it carries,
// the camera edits it carries (each what a window made of the recorder's list
// it was shown) and the recorder it is for, built when it goes out
// (ComposeServersConfig). One waits per recorder: a later one takes the place
// of one still waiting, with its pages and its edits (the older's first).
class ServersConfigWrite final : public RecorderWrite {
public:
    ServersConfigWrite(CNvrAppView& view, int mask, QString recorder, std::vector<std::uint64_t> serials,
                       std::vector<writedocs::ServerListEdit> edits)
        : RecorderWrite(static_cast<int>(kelm::kCmdSetServersConfig), {}), view_(view), mask_(mask),
          recorder_(std::move(recorder)), serials_(std::move(serials)), edits_(std::move(edits))
    {
    }
    QString Name() const override { return unsent::ServersConfigName(mask_.load()); }
    WriteBuild Build(IRecorderReads& reads) override
    {
        const int mask = mask_.load();
        const std::uint64_t mark = view_.freshness_.ReadStarts();
        QString list;
        if ((mask & serversconfig::kMaskServerList) != 0 &&
            (!reads.Read(static_cast<int>(kelm::kCmdGetServersConfig), &list) || list.isEmpty()))
            return WriteBuild::Unread(EditsWrite::ReadFailedText(Name()));
        QString destinations;
        if ((mask & serversconfig::kMaskNetwork) != 0 &&
            !reads.Read(static_cast<int>(kelm::kCmdGetMpegTsDestinations), &destinations))
            destinations.clear();
        std::vector<writedocs::ServerListEdit> edits;
        {
            std::lock_guard lock(lock_);
            edits = edits_;
        }
        struct Composed {
            WriteBuild build = WriteBuild::Unread(QString());
            QString made;
            std::optional<CNvrAppView::MpegTsEdits> destinations;
        };
        auto composed = std::make_shared<Composed>();
        CNvrAppView* view = &view_;
        if (!view_.Threads().RunOnGui([view, composed, mask, recorder = recorder_, mark, list, destinations, edits] {
                composed->build = view->ComposeServersConfig(mask, recorder, mark, list, destinations, edits,
                                                             &composed->made, &composed->destinations);
            }))
            return WriteBuild::Unread(EditsWrite::ReadFailedText(Name()));
        std::lock_guard lock(lock_);
        made_ = composed->made;
        carriedDestinations_ = composed->destinations;
        return composed->build;
    }
    bool Absorb(RecorderWrite& older) override
    {
        auto* waiting = dynamic_cast<ServersConfigWrite*>(&older);
        if (!waiting || waiting == this || waiting->recorder_ != recorder_)
            return false;
        mask_ |= waiting->mask_.load();
        std::scoped_lock lock(lock_, waiting->lock_);
        serials_.insert(serials_.begin(), waiting->serials_.begin(), waiting->serials_.end());
        edits_.insert(edits_.begin(), waiting->edits_.begin(), waiting->edits_.end());
        return true;
    }
    void Ended(End end) override
    {
        std::lock_guard lock(lock_);
        view_.ServersConfigEnded(mask_.load(), serials_, made_, carriedDestinations_, end);
    }

private:
    CNvrAppView& view_;  // outlives the manager and its queue
    std::atomic<int> mask_;
    const QString recorder_;
    std::mutex lock_;  // the edits it carries, and what the last build made
    std::vector<std::uint64_t> serials_;
    std::vector<writedocs::ServerListEdit> edits_;
    QString made_;
    std::optional<CNvrAppView::MpegTsEdits> carriedDestinations_;
};

HRESULT CNvrAppView::SendServersConfig(int applyMask)
{
    if (!ServerListReadFor(applyMask)) {
        qCWarning(lcView) << "No servers configuration before the recorder's camera list was read";
        return E_FAIL;
    }
    // It carries the camera edits that wait for a configuration.
    std::vector<std::uint64_t> serials;
    std::vector<writedocs::ServerListEdit> edits;
    if ((applyMask & serversconfig::kMaskServerList) != 0) {
        for (CameraEdit& edit : cameraEdits_) {
            if (edit.carried)
                continue;
            edit.carried = true;
            serials.push_back(edit.serial);
            edits.push_back(edit.edit);
        }
    }
    const HRESULT hr =
        QueueWrite(std::make_shared<ServersConfigWrite>(*this, applyMask, ConnectedRecorderId(), serials, edits));
    if (FAILED(hr) || hr == S_FALSE) {
        for (CameraEdit& edit : cameraEdits_)
            if (std::find(serials.begin(), serials.end(), edit.serial) != serials.end())
                edit.carried = false;
    }
    return hr;
}

WriteBuild CNvrAppView::ComposeServersConfig(int mask, const QString& recorder, std::uint64_t mark,
                                             const QString& list, const QString& destinations,
                                             const std::vector<writedocs::ServerListEdit>& edits, QString* made,
                                             std::optional<MpegTsEdits>* carriedDestinations)
{
    if (destroyed_ || ConnectedRecorderId() != recorder) {
        qCWarning(lcView) << "A servers configuration for another recorder than the connected one: not sent";
        return WriteBuild::RefusedFor(LangText(
            u"COMMON", u"write_for_other_recorder",
            QStringLiteral("The settings were made for another NVR than the one connected now."), 1024));
    }
    if ((mask & serversconfig::kMaskServerList) != 0) {
        const QString read = connection::ConfigurationText(list);
        XmlDocument document;
        if (LoadXmlString(read, &document) != S_OK || !document.FirstChild())
            return WriteBuild::Unread(EditsWrite::ReadFailedText(unsent::ServersConfigName(mask)));
        const CameraListRead listRead = ReadOfCameraList(document, true);
        bool camerasHeld = false;
        {
            std::lock_guard lock(state_.cameraLock);
            camerasHeld = !state_.cameras.empty();
        }
        if (listRead.text.isEmpty() && camerasHeld && freshness_.IsPlaced()) {
            // No camera where cameras are held (a recorder restarting): not
            // a list to write over; read again at the next try.
            qCInfo(lcView) << "The servers configuration waits: the recorder answered without cameras";
            return WriteBuild::Unread(EditsWrite::ReadFailedText(unsent::ServersConfigName(mask)));
        }
        // The read is the list in place now (a list read meanwhile that is
        // newer than this read stays), with the edits not taken yet on it.
        if (freshness_.Take(mark, listRead.text, true) == CameraListFreshness::Outcome::Replaces) {
            const QStringList dropped = RenewCameraList(read, *listRead.build, false);
            if (!dropped.isEmpty())
                threads_->PostToGui([this, dropped] { TellEditsRefused(dropped); });
        }
        if (!ServerListReadFor(mask))
            return WriteBuild::Unread(EditsWrite::ReadFailedText(unsent::ServersConfigName(mask)));
        // The command: the recorder's list as read now with the edits it
        // carries in place, nothing else of it made again.
        const writedocs::ServerListBuild built = writedocs::BuildServerList(read, edits);
        if (built.Refused()) {
            qCWarning(lcView).noquote() << "Servers configuration refused; changed on the recorder meanwhile:"
                                        << built.conflicts.join(u", ");
            return WriteBuild::RefusedFor(EditsRefusedText(built.conflicts));
        }
        if (built.document.isEmpty())
            return WriteBuild::Unread(EditsWrite::ReadFailedText(unsent::ServersConfigName(mask)));
        // The live control's tours of the cameras, asked as it is built: the
        // client's own values (a camera it gives none keeps the recorder's).
        *made = applySeams_.buildServersConfigXML ? built.document : WithControlTours(built.document);
    }
    // The destinations: the network page's edits onto the recorder's list
    // read at the send; without edits, the recorder's list as read.
    std::optional<QString> receivers;
    if ((mask & serversconfig::kMaskNetwork) != 0) {
        receivers = destinations;
        if (mpegTsEdits_) {
            EditsWrite onto(static_cast<int>(kelm::kCmdSetServersConfig), unsent::ServersConfigName(mask),
                            writedocs::MpegTsDestinations(), mpegTsEdits_->shown, mpegTsEdits_->edited);
            const WriteBuild built = onto.BuildFrom(destinations, nullptr);
            if (built.kind == WriteBuild::Kind::Refused || built.kind == WriteBuild::Kind::ReadFailed)
                return built;
            if (built.kind == WriteBuild::Kind::Send)
                receivers = built.text;
            *carriedDestinations = mpegTsEdits_;
            (*carriedDestinations)->made = onto.ShownAfter();
        }
    }
    const QString xml = applySeams_.buildServersConfigXML ? applySeams_.buildServersConfigXML(mask, 0)
                                                          : writedocs::ServersConfigCommand(mask, receivers, *made);
    if (xml.isEmpty())
        return WriteBuild::Unread(EditsWrite::ReadFailedText(unsent::ServersConfigName(mask)));
    return WriteBuild::Sending(xml);
}

void CNvrAppView::ServersConfigEnded(int mask, std::vector<std::uint64_t> carried, QString made,
                                     std::optional<MpegTsEdits> carriedDestinations, RecorderWrite::End end)
{
    if (end == RecorderWrite::End::Absorbed)
        return;  // the write that took its place carries its edits
    threads_->PostToGui([this, mask, carried = std::move(carried), made = std::move(made),
                         carriedDestinations = std::move(carriedDestinations), end] {
        const auto isCarried = [&carried](const CameraEdit& edit) {
            return std::find(carried.begin(), carried.end(), edit.serial) != carried.end();
        };
        if (end == RecorderWrite::End::Dropped) {
            // Not sent: its camera edits wait for the next configuration.
            for (CameraEdit& edit : cameraEdits_)
                if (isCarried(edit))
                    edit.carried = false;
            return;
        }
        std::erase_if(cameraEdits_, isCarried);
        if (end == RecorderWrite::End::Sent && !made.isEmpty() && !carried.empty() &&
            writedocs::ServersConfigFields(made)) {
            // The recorder's list is what the command made of the one it
            // read. The setup dialog stands on its own edits (its next apply
            // is taken against them): a camera value another operator
            // changed that the dialog still shows as before is no edit of
            // this operator's, and an edit of it meets that change.
            camerasRead_ = made;
        }
        ComposeCamerasDocument();
        if (end != RecorderWrite::End::Sent)
            return;
        // So are the destination edits: the network page's next ones stand on
        // them (a later apply's stand on them already).
        if (carriedDestinations && carriedDestinations->made && mpegTsEdits_ &&
            mpegTsEdits_->shown == carriedDestinations->shown && mpegTsEdits_->edited == carriedDestinations->edited) {
            mpegTsEdits_.reset();
            mpegTsShown_.Taken(carriedDestinations->apply, *carriedDestinations->made);
        }
        queuedServersMask_ &= ~mask;
    });
}

QStringList CNvrAppView::ComposeCamerasDocument()
{
    QString document = camerasRead_;
    QStringList dropped;
    for (auto it = cameraEdits_.begin(); it != cameraEdits_.end();) {
        const writedocs::ServerListBuild built = writedocs::BuildServerList(document, {it->edit});
        if (built.Refused()) {
            if (!it->carried) {
                dropped += built.conflicts;
                it = cameraEdits_.erase(it);
                continue;
            }
        } else if (!built.document.isEmpty()) {
            document = built.document;  // (no list read yet: the edits wait for one)
        }
        ++it;
    }
    camerasDocument_ = document;
    dropped.removeDuplicates();
    return dropped;
}

writedocs::RenderedCameras CNvrAppView::RenderCameraFields(const CameraList& cameras, const RelayList* relays,
                                                           const std::map<std::uint64_t, QString>& keys,
                                                           const QStringList& taken)
{
    serversconfig::Inputs inputs;
    inputs.recordSettings = [this](XmlNode& server, const CCameraInfo& camera) {
        BuildRecordSettingsXML(server, &camera);
    };
    RelayList own;
    if (!relays) {
        std::lock_guard lock(state_.cameraLock);
        own = DeepCopies(state_.relays);
        relays = &own;
    }
    inputs.relays = relays;
    return writedocs::RenderCameras(cameras, inputs, keys, taken);
}

QString CNvrAppView::WithControlTours(const QString& made)
{
    const platform::LiveControl live = state_.controls.live[0];
    const std::optional<editmerge::Fields> fields = writedocs::ServersConfigFields(made);
    if (!live || !fields)
        return made;
    editmerge::Fields withTours = *fields;
    for (const QString& entry : editmerge::Entries(*fields)) {
        CCameraInfo camera;
        if (const std::optional<QString> address =
                writedocs::FieldValue(*fields, editmerge::Key(entry, QStringLiteral("address"))))
            ParseStreamAddress(writedocs::ServerEntryText(*address), &camera);
        QString xml;
        if (camera.GetAddress().isEmpty() ||
            FAILED(live.Call(&IRavelLiveCtl::GetPtzXML, static_cast<LONG>(camera.GetCameraKey()), 1, &xml)) ||
            xml.isNull())
            continue;
        const editmerge::Fields tours = writedocs::TourFields(entry, xml);
        const QString listKey = editmerge::Key(entry, QStringLiteral("tour_list"));
        // No tour where the recorder holds no tour list: nothing to put in.
        if (tours.empty() || (writedocs::FieldValue(tours, listKey).value_or(QString()).isEmpty() &&
                              !fields->contains(listKey)))
            continue;
        // The control's tour list in place of the list's, attributes and all.
        for (auto it = withTours.begin(); it != withTours.end();) {
            const QString field = it->first.mid(entry.size() + 1);
            if (editmerge::EntryOf(it->first) == entry &&
                (field == u"tour_list" || field.startsWith(QStringLiteral("tour_list@"))))
                it = withTours.erase(it);
            else
                ++it;
        }
        for (const auto& [key, value] : tours)
            withTours[key] = value;
    }
    if (withTours == *fields)
        return made;
    const QString toured = writedocs::EditServerList(made, withTours);
    return toured.isEmpty() ? made : toured;
}

void CNvrAppView::NoteCameraEdit(const writedocs::RenderedCameras& before, const writedocs::RenderedCameras& after)
{
    const editmerge::Fields shown = writedocs::ServersConfigFields(camerasDocument_).value_or(editmerge::Fields());
    writedocs::ServerListEdit edit;
    edit.shown = shown;
    edit.edited = writedocs::EditOnto(shown, before.fields, after.fields);
    if (edit.edited == edit.shown)
        return;
    edit.layout.order = after.order;
    cameraEdits_.push_back({edit, ++cameraEditSerial_, false});
    ComposeCamerasDocument();
}

void CNvrAppView::SetConnectStateFromXML(const QString& xml, int state)
{
    std::lock_guard lock(state_.cameraLock);
    serversconfig::ApplyConnectStates(xml, state_.cameras, state);
}

int CNvrAppView::BuildRecordSettingsXML(XmlNode& server, const CCameraInfo* camera)
{
    if (server.IsNull() || !camera)
        return -1;
    recordsettings::AppendRecordSettings(server, *camera);
    return 0;
}

int CNvrAppView::ParseRecordSettingsXML(const XmlNode& recCfg, CCameraInfo* camera)
{
    if (recCfg.IsNull() || !camera)
        return -1;
    recordsettings::ReadRecordSettings(recCfg, *camera);
    return 0;
}

// ---- Storage -----------------------------------------------------------------------

int CNvrAppView::BuildStorageConfigXML(QString* out, const std::vector<StorageDiskInfo>& disks, int forceCreate,
                                       std::optional<DeleteOldSetting> deleteOld)
{
    if (!out)
        return -1;
    if (!deleteOld) {
        std::lock_guard lock(state_.storageLock);
        deleteOld = DeleteOldSetting{state_.storageValues.deleteOldFiles, state_.storageValues.deleteOldDays};
    }
    *out = storagexml::BuildStorageConfig(disks, forceCreate, deleteOld->flag, deleteOld->days);
    return 0;
}

HRESULT CNvrAppView::GetStorageStatus(QString* out)
{
    return AskSecondSession(NetworkManager(), kelm::kCmdGetStorageStatus, out);
}

HRESULT CNvrAppView::RequestControlData(QString* out)
{
    return AskSecondSession(NetworkManager(), kelm::kCmdGetControlData, out);
}

void CNvrAppView::RefreshStorageList(const QString* status)
{
    {
        std::lock_guard lock(state_.storageLock);
        if (state_.storageValues.skipReplies > 0) {
            --state_.storageValues.skipReplies;
            return;
        }
    }
    const QString noData = LangText(u"COMMON", u"no_data", QStringLiteral("No data"));
    const std::optional<storagexml::StorageStatus> parsed =
        storagexml::ParseStorageStatus(status ? *status : QString(), noData);
    if (!parsed)
        return;
    int flag = 0;
    int days = 0;
    QString logDuration;
    // The recorder's values as the storage page's edits go onto them.
    const std::optional<editmerge::Fields> shown =
        parsed->disks.empty() ? std::nullopt : writedocs::StorageStatusFields(status ? *status : QString());
    {
        std::lock_guard lock(state_.storageLock);
        ViewState::StorageValues& values = state_.storageValues;
        if (parsed->logDuration)
            values.logDuration = *parsed->logDuration;
        if (parsed->deleteOldDays)
            values.deleteOldDays = *parsed->deleteOldDays;
        values.deleteOldFiles = values.deleteOldDays >= 1 ? 1 : 0;
        if (!parsed->disks.empty())
            state_.storage = parsed->disks;
        if (shown)
            values.shown = shown;
        flag = values.deleteOldFiles;
        days = values.deleteOldDays;
        logDuration = values.logDuration;
    }
    // The page and the events window live on the GUI thread.
    Threads().PostToGui([this, flag, days, disks = parsed->disks, shown, logDuration] {
        if (ISetupDialog* setup = SetupDialog(); setup && setup->IsStoragePageVisible()) {
            setup->SetStorageDeleteOldFiles(flag, days);
            if (shown)
                setup->SetStorageShown(*shown);
            if (!disks.empty())
                setup->SetStorageDisks(disks);
        }
        if (IEventsWindow* events = EventsWindow(); events && events->Exists())
            events->SetLogDuration(logDuration);
    });
}

void CNvrAppView::TakeStorageApply(int deleteOldFiles, int days, const std::vector<StorageDiskInfo>& disks,
                                   std::optional<editmerge::Fields> made)
{
    std::lock_guard lock(state_.storageLock);
    state_.storageValues.deleteOldFiles = deleteOldFiles;
    state_.storageValues.deleteOldDays = days;
    state_.storage = disks;
    if (made)
        state_.storageValues.shown = std::move(made);
    state_.storageValues.skipReplies = kRepliesSkippedAfterApply;
}

// ---- Holidays ----------------------------------------------------------------------

HRESULT CNvrAppView::FillHolidaysByXML(const QString& xml)
{
    std::optional<std::vector<HolidayEntry>> holidays = recorderlists::ParseHolidays(xml);
    {
        std::lock_guard lock(state_.cameraLock);
        state_.holidays = holidays ? std::move(*holidays) : std::vector<HolidayEntry>();
        if (holidays)
            state_.holidaysXml = xml;
    }
    if (!holidays)
        return E_FAIL;
    platform::LiveControl live = state_.controls.live[0];
    if (live)
        live.Call(&IRavelLiveCtl::SetConfigXML, LiveXmlKind::Holidays, xml);
    return S_OK;
}

void CNvrAppView::SetHolidayDialogFactory(HolidayDialogFactory factory) { holidayDialogFactory_ = std::move(factory); }

HRESULT CNvrAppView::ShowHolidaySetup()
{
    std::unique_ptr<IHolidayDialog> dialog = holidayDialogFactory_ ? holidayDialogFactory_() : nullptr;
    if (!dialog)
        return E_FAIL;
    // The windows keep running while the recorder is asked. Holidays that
    // were not read are shown as such (the dialog refuses to give them back):
    // a list sent from nothing would replace every holiday of the recorder.
    const QString current =
        RequestWhileWaiting({static_cast<int>(kelm::kCmdGetHolidays)}, timings_.requestTimeoutS)[0];
    const bool read = holidays::IsHolidaysDocument(current);
    dialog->SetHolidaysXML(read ? current : QString());
    platform::LiveControl live = state_.controls.live[0];
    if (live)
        live.Call(&IRavelLiveCtl::SetModalState, kModalSetupOpens);
    while (dialog->Run() && read) {
        // The dialog's changes go onto the holidays as the recorder holds
        // them as they are sent. A refusal, a read that failed, a recorder
        // away or one that did not confirm them has been told (or the
        // operator left the wait): the dialog shows his edits again, to try
        // once more or cancel.
        if (WriteHolidays(writedocs::Holidays().fields(current), current, dialog->GetHolidaysXML()) !=
            kApplyRefusedAndTold)
            break;
    }
    if (live)
        live.Call(&IRavelLiveCtl::SetModalState, kModalSetupCloses);
    return S_OK;
}

// ---- The search control's recorder list --------------------------------------------

HRESULT CNvrAppView::BuildServersListXML(XmlNode& parent)
{
    recorderlists::ServersListInputs inputs;
    inputs.recorders = &state_.recorders;
    if (CNetworkMngr* manager = NetworkManager())
        inputs.connectedAddress = manager->GetAddress();
    inputs.storageFileName = LangText(u"COMMON", u"play_storage_file", QStringLiteral("Play storage file"));
    {
        std::lock_guard lock(state_.settingsLock);
        inputs.login = state_.currentLogin;
        inputs.password = state_.currentPassword;
    }
    if (ISetupDialog* setup = SetupDialog())
        inputs.removedCameraKeys = setup->RemovedCameraKeys();
    std::lock_guard lock(state_.cameraLock);
    inputs.cameras = &state_.cameras;
    return recorderlists::BuildServersList(parent, inputs);
}

// ---- Display monitors and built-in schedules --------------------------------------

void CNvrAppView::EnumMonitorProc(const EdgeRect& rect)
{
    ++state_.flags.monitorCount;
    recorderlists::AddMonitorRect(state_.monitorRects, rect);
}

namespace {
// The screens Qt knows, the primary first; none without a GUI application.
std::vector<EdgeRect> ApplicationScreenRects()
{
    std::vector<EdgeRect> screens;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        for (const QScreen* screen : QGuiApplication::screens()) {
            const QRect r = screen->geometry();
            screens.push_back(EdgeRect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()});
        }
    }
    return screens;
}
}  // namespace

void CNvrAppView::SetScreenSource(ScreenSource source)
{
    screenSource_ = source ? std::move(source) : ApplicationScreenRects;
}

void CNvrAppView::EnumerateDisplayMonitors()
{
    for (const EdgeRect& rect : screenSource_())
        EnumMonitorProc(rect);
}

void CNvrAppView::AddBuiltInSchedules()
{
    const QString fullOn = LangText(u"EVENT_HANDLER_DIALOG", u"full_on", QStringLiteral("Full-on"));
    const QString fullOff = LangText(u"EVENT_HANDLER_DIALOG", u"full_off", QStringLiteral("Full-off"));
    std::lock_guard lock(state_.cameraLock);
    // The settings file's load puts them first already: a second pair would
    // be written (and read back) as user schedules at every exit.
    if (state_.handlerSchedules.size() >= 2)
        return;
    state_.handlerSchedules.clear();
    recorderlists::AppendBuiltInSchedules(state_.handlerSchedules, fullOn, fullOff);
}

// ---- Old AVI files -------------------------------------------------------------------

int CNvrAppView::CleanupFtpAviFilesPass()
{
    std::vector<StorageDiskInfo> disks;
    {
        std::lock_guard lock(state_.storageLock);
        disks = state_.storage;
    }
    QStringList folders;
    {
        std::lock_guard lock(state_.cameraLock);
        for (const auto& camera : state_.cameras)
            if (camera && !camera->GetFtpFolder().isEmpty())
                folders.append(camera->GetFtpFolder());
    }
    const QDateTime now = LocalNow();
    const std::optional<avicleanup::LocalTime> fields =
        avicleanup::LocalTime::Make(now.date().year(), now.date().month(), now.date().day(), now.time().hour(),
                                    now.time().minute(), now.time().second());
    if (!fields)
        return 0;
    return avicleanup::RunPass(disks, folders, *fields, QDateTime::currentSecsSinceEpoch());
}

int CNvrAppView::CleanupFtpAviFiles(ViewThreadContext& context)
{
    do {
        CleanupFtpAviFilesPass();
    } while (!context.WaitStop(kAviCleanupPeriodMs));
    return 0;
}

bool CNvrAppView::StartAviCleanupThread()
{
    return Threads().Start(kAviCleanupThread, [this](ViewThreadContext& context) { CleanupFtpAviFiles(context); });
}
