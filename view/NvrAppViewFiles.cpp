// CNvrAppView: the client settings files of the four monitors, the server
// file and the presets file. The sections are written and read by the parts
// in SettingsSection.h, ClientFileSections.h and ServerFile.h; a damaged file
// is handled by ConfigFileRecovery.h. Every write is durable (XmlDocument::Save).

#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <QTimer>
#include <exception>

#include "common/CameraXml.h"
#include "common/Language.h"
#include "common/VirtualEventsConversion.h"
#include "platform/Files.h"
#include "platform/Format.h"
#include "platform/Log.h"
#include "platform/Prompt.h"
#include "platform/controls/RavelLiveCtl.h"
#include "platform/controls/RavelRecordCtl.h"
#include "view/ConfigFileRecovery.h"
#include "view/HandlerSettings.h"
#include "view/NvrAppView.h"
#include "view/OwnOperations.h"
#include "view/PresetsFile.h"
#include "view/ServerFile.h"
#include "widgets/ModalRun.h"

using platform::Variant;

namespace {

constexpr int kMonitors = ViewControls::kMonitors;

int ConfigKeyOfMonitor(int monitor)
{
    switch (monitor) {
    case 0: return ConfigLocal;
    case 2: return ConfigLocal2;
    default: return -1;  // the files of monitors 1 and 3 have no backup
    }
}

QString BackupPathOf(int key)
{
    if (key < 0)
        return {};
    QString path;
    BuildConfigFilePath(&path, key, nullptr, true);
    return path;
}

// The files are read and written on the GUI thread only (other threads queue
// the operation there): refused elsewhere.
bool OffGuiThread(const QObject* view, const char* operation)
{
    if (QThread::currentThread() == view->thread())
        return false;
    qCWarning(lcView) << operation << "refused off the GUI thread";
    return true;
}

}  // namespace

// ---- Saves and their failures ---------------------------------------------------

HRESULT CNvrAppView::SaveDocument(const XmlDocument& document, const QString& path, const char* what, int configKey,
                                  qint64 byteLimit)
{
    if (path.isEmpty()) {
        qCWarning(lcView) << "No path to save the" << what;
        failedSaves_.Note(QString::fromLatin1(what), QStringLiteral("the data folder is not known"));
        NoteConfigFileSaved(&state_.configStatus, configKey, false);
        return E_FAIL;
    }
    // What this run could not read is not known: it is left as it is.
    if (KeepUnreadFile(path, what))
        return E_FAIL;
    QString error;
    const QString folder = QFileInfo(path).absolutePath();
    if (!QFileInfo(folder).isDir() && !platform::EnsureOwnerOnlyFolder(folder))
        qCWarning(lcView) << "Cannot make the folder" << folder;
    // Never a file the program's own reader refuses (nor its backup, which
    // follows only a save that was made).
    const QByteArray bytes = document.Xml().toUtf8();
    const qint64 limit = byteLimit > 0 ? byteLimit : ConfigFileByteLimit(configKey);
    if (limit > 0 && bytes.size() > limit) {
        const QString cause = platform::FormatText(
            LangText(u"SERVSTATES", u"string-file-too-large",
                     QStringLiteral("it would be larger than the program reads (%s bytes, at most %s)")),
            {QString::number(bytes.size()), QString::number(limit)});
        qCWarning(lcView).noquote() << "The" << what << path << "is not saved:" << cause;
        failedSaves_.Note(path, cause);
        NoteConfigFileSaved(&state_.configStatus, configKey, false);
        return E_FAIL;
    }
    if (!platform::WriteFileAtomically(path, bytes, &error)) {
        // The durable write left the file as it was.
        qCWarning(lcView) << "Cannot save the" << what << "to" << path << ":" << error;
        failedSaves_.Note(path, error);
        NoteConfigFileSaved(&state_.configStatus, configKey, false);
        return E_FAIL;
    }
    // What this run saved is copied over the backup at exit.
    NoteConfigFileSaved(&state_.configStatus, configKey, true);
    return S_OK;
}

void CNvrAppView::NoteFailedBackups()
{
    // Each entry of the list is the file at its table position.
    for (std::size_t i = 0; i < state_.configStatus.size(); ++i) {
        const QString& cause = state_.configStatus[i].backupFailure;
        if (cause.isEmpty())
            continue;
        QString backup;
        BuildConfigFilePath(&backup, ConfigFileTable[i].key, nullptr, true);
        failedSaves_.NoteBackup(backup, cause);
    }
    // The account file's, as its saves were made (the login dialog, the user-rights pages).
    for (const ConfigBackupFailure& failure : TakeConfigBackupFailures())
        failedSaves_.NoteBackup(failure.backupPath, failure.cause);
}

bool CNvrAppView::KeepUnreadFile(const QString& path, const char* what)
{
    const auto unread = files_.unread.find(path);
    if (unread == files_.unread.end())
        return false;
    qCWarning(lcView) << "The" << what << path << "is not saved: this run could not read it (" << unread->second
                      << ")";
    failedSaves_.Note(path, platform::FormatText(LangText(u"SERVSTATES", u"string-file-not-read-kept",
                                                          QStringLiteral("not read in this session (%s); it was left "
                                                                         "as it was")),
                                                 {unread->second}));
    return true;
}

void CNvrAppView::TellFailedSaves(const std::vector<FailedSave>& failed,
                                  std::optional<std::chrono::milliseconds> limit)
{
    if (failed.empty())
        return;
    const QString text = FailedSavesText(
        failed,
        LangText(u"SERVSTATES", u"string-files-not-saved",
                 QStringLiteral("The settings could not be saved to these files; each file keeps what it held "
                                "before:\n\n%s")),
        LangText(u"SERVSTATES", u"string-backups-not-written",
                 QStringLiteral("The backup copies of these files could not be written; each backup copy keeps "
                                "what it held before:\n\n%s")));
    qCWarning(lcView).noquote() << text;
    const QString caption = LangText(u"MAIN_WINDOW", u"title-128", QStringLiteral("Wardwell"));
    constexpr UINT kType = platform::MB_OK | platform::MB_ICONERROR;
    if (limit)
        ShowMessageClosingAfter(this, text, caption, kType, *limit);
    else
        platform::ShowMessage(this, text, caption, kType);
}

// ---- Paths and damaged files --------------------------------------------------

QString CNvrAppView::GetLocalXMLFilePath(int monitor) const
{
    if (monitor == 0)
        return state_.clientSettingsPath;
    if (monitor < 1 || monitor >= kMonitors)
        return {};
    const QString& path = state_.clientSettingsPath;
    const qsizetype dot = path.lastIndexOf(QChar('.'));
    // A point in a folder's name is not the extension's.
    if (dot < 0 || dot < path.lastIndexOf(QChar('/')))
        return {};
    return path.left(dot) + QString::number(monitor) + path.mid(dot);
}

ConfigLoadResult CNvrAppView::LoadOwnFile(const QString& path, int configKey)
{
    // (Only the client settings files of monitors 1 and 3 have no key.)
    const qint64 limit = configKey >= 0 ? ConfigFileByteLimit(configKey) : kMaxClientSettingsBytes;
    ConfigLoadResult result = LoadConfigFileWithRecovery(path, BackupPathOf(configKey), {}, limit);
    NoteFailedLoad(configKey, result);
    return result;
}

bool CNvrAppView::IsMonitorUsable(int monitor) const
{
    if (monitor == 0)
        return true;
    return monitor > 0 && monitor < kMonitors && state_.controls.monitorOpen[monitor] &&
           state_.controls.live[monitor];
}

void CNvrAppView::NoteFailedLoad(int configKey, const ConfigLoadResult& result)
{
    if (!result.Failed() && result.backupKeptAs.isEmpty())
        return;
    // A file that did not load as it was is not copied over its backup at
    // exit, unless this run saves it afresh; one this run could not read,
    // not even then (it is never written in this run).
    if (configKey >= 0) {
        for (ConfigFileStatus& status : state_.configStatus) {
            if (status.key == configKey && status.code == kConfigFound)
                status.code = kConfigDiffers;
        }
    }
    if (result.outcome == ConfigLoadOutcome::Unreadable) {
        NoteConfigFileUnread(&state_.configStatus, configKey);
        // Told once; met first by the close, it is told in the close's message.
        if (!files_.unread.emplace(result.path, result.error).second || destroyed_)
            return;
    } else {
        // Told once: by the copy kept aside, or for a missing file by the
        // backup copy that came back.
        const QString told = !result.keptAs.isEmpty()         ? result.keptAs
                             : !result.backupKeptAs.isEmpty() ? result.backupKeptAs
                                                              : result.path + QChar('\n') +
                                                                    result.copyTime.toString(Qt::ISODateWithMs);
        if (!files_.toldDamaged.insert(told).second)
            return;
    }
    TellFileNotice(ConfigLoadNotice(result));
}

void CNvrAppView::TellFileNotice(const QString& text)
{
    qCWarning(lcView).noquote() << text;
    // Met by the close's saves, it waits no longer than the close's own
    // message; the destructor's close tells nobody.
    if (destroyed_ && !tellAtClose_)
        return;
    const QString caption = LangText(u"MAIN_WINDOW", u"title-128", QStringLiteral("Wardwell"));
    constexpr UINT kType = platform::MB_OK | platform::MB_ICONWARNING;
    if (destroyed_ && closeMessageLimit_)
        ShowMessageClosingAfter(this, text, caption, kType, *closeMessageLimit_);
    else
        platform::ShowMessage(this, text, caption, kType);
}

// ---- Client settings files ------------------------------------------------------

int CNvrAppView::LoadLocalXMLFile(int monitor, EdgeRect* rect, int* showCmd)
{
    if (OffGuiThread(this, "LoadLocalXMLFile"))
        return 1;
    if (monitor == -1) {
        for (int m = 0; m < kMonitors; ++m)
            LoadOneLocalFile(m, rect, showCmd);
        return 0;
    }
    return LoadOneLocalFile(monitor, rect, showCmd);
}

int CNvrAppView::ReloadLocalXMLFile(int monitor, EdgeRect* rect, int* showCmd)
{
    if (OffGuiThread(this, "ReloadLocalXMLFile"))
        return 1;
    if (monitor != 0 || !files_.settingsHeld)
        return LoadLocalXMLFile(monitor, rect, showCmd);
    return LoadOneLocalFile(monitor, rect, showCmd, LocalSource::Held);
}

int CNvrAppView::LoadOneLocalFile(int monitor, EdgeRect* rect, int* showCmd, LocalSource source)
{
    if (!IsMonitorUsable(monitor))
        return 1;
    try {
        platform::LiveControl live = state_.controls.live[monitor];
        std::optional<XmlDocument> held;
        ConfigLoadResult loaded;
        if (source == LocalSource::Held) {
            // What this run holds: the document a save would write now. One
            // that lacks a section would empty it in the view.
            bool whole = false;
            held = BuildLocalDocument(monitor, &whole);
            if (!whole)
                held.reset();
            if (!held)
                qCWarning(lcView) << "Monitor" << monitor << "gave no settings to read back; the view keeps its own";
        } else {
            loaded = LoadOwnFile(GetLocalXMLFilePath(monitor), ConfigKeyOfMonitor(monitor));
            if (monitor == 0 && live)
                files_.settingsHeld = true;
        }
        if (!held && !loaded.HasDocument()) {
            // The control gets the settings held now; nothing is replaced.
            if (live) {
                SetLiveSettingsXML(monitor);
                live.Call(&IRavelLiveCtl::MakeAction, -1, LiveAction::StatPlacement, state_.settings.m_nOsd[2], 0,
                          QStringLiteral(""), nullptr);
            }
            return 1;
        }
        XmlDocument document = held ? *held : loaded.document;
        PrettyPrintXml(document);
        const QString text = document.Xml();
        if (live) {
            live.Call(&IRavelLiveCtl::SetSettingsXML, text, 3, 0);
            live.Call(&IRavelLiveCtl::SetProperty, 8, Variant(state_.settings.m_bDisableLackMsg));
        }
        state_.controls.record.Call(&IRavelRecordCtl::SetProperty, RecordProperty::TimeFormat,
                                    Variant(state_.settings.m_nTimeFormat));
        state_.controls.record.Call(&IRavelRecordCtl::SetProperty, RecordProperty::DateFormat,
                                    Variant(state_.settings.m_nDateFormat));
        if (monitor == 0) {
            // The copies written when the control cannot give its sections.
            XmlNode section;
            if (SelectSingleNode(document, u"/xmldata/audio_setup", &section) == S_OK)
                files_.audio = section.Xml();
            if (SelectSingleNode(document, u"/xmldata/serial_setup", &section) == S_OK)
                files_.serial = section.Xml();
        }
        ReadSettings(document, monitor, rect, showCmd);
        PushSettingsToControls(monitor, document);
        if (monitor != 0)
            return 0;
        ReadModeSettings(document, state_.screenModes);
        handlerSections_.read(*this, document);
        ConvertVirtualEventsToNewFormat(document);
        XmlNode schedules;
        if (SelectSingleNode(document, u"./xmldata/general_schedule", &schedules) == S_OK) {
            files_.schedules = schedules.Xml();
            live.Call(&IRavelLiveCtl::SetConfigXML, LiveXmlKind::Schedules, files_.schedules);
        }
        ReadRecordViewSettings(document);
        return 0;
    } catch (const std::exception& e) {
        qCWarning(lcView) << "Exception in CNvrAppView::LoadLocalXMLFile:" << e.what();
        return 1;
    }
}

void CNvrAppView::LoadLiveControlSections(int monitor, const XmlDocument& document)
{
    if (monitor < 0 || monitor >= kMonitors || !state_.controls.live[monitor])
        return;
    platform::LiveControl live = state_.controls.live[monitor];
    std::map<QString, XmlNode> sections;
    LoadNodeMap(document, u"/xmldata/audio_setup|/xmldata/serial_setup", &sections);
    if (auto audio = sections.find(QStringLiteral("audio_setup")); audio != sections.end())
        live.Call(&IRavelLiveCtl::SetConfigXML, LiveXmlKind::AudioSetup, audio->second.Xml());
    auto serial = sections.find(QStringLiteral("serial_setup"));
    if (monitor != 0 || serial == sections.end())
        return;
    live.Call(&IRavelLiveCtl::SetConfigXML, LiveXmlKind::SerialSetup, serial->second.Xml());
    if (ReadSerialModes(serial->second).CountersShown())
        StartSerialCounters();
}

int CNvrAppView::SaveLocalXMLFile(int monitor)
{
    if (OffGuiThread(this, "SaveLocalXMLFile"))
        return 1;
    if (monitor == -1) {
        for (int m = 0; m < kMonitors; ++m)
            SaveOneLocalFile(m);
        return 0;
    }
    return SaveOneLocalFile(monitor);
}

int CNvrAppView::SaveOneLocalFile(int monitor)
{
    if (!IsMonitorUsable(monitor))
        return 1;
    try {
        const std::optional<XmlDocument> document = BuildLocalDocument(monitor);
        if (!document)
            return 1;
        return SaveDocument(*document, GetLocalXMLFilePath(monitor), "client settings", ConfigKeyOfMonitor(monitor),
                            kMaxClientSettingsBytes) == S_OK
                   ? 0
                   : 1;
    } catch (const std::exception& e) {
        qCWarning(lcView) << "Exception in CNvrAppView::SaveLocalXMLFile:" << e.what();
        return 1;
    }
}

std::optional<XmlDocument> CNvrAppView::BuildLocalDocument(int monitor, bool* whole)
{
    if (whole)
        *whole = true;
    platform::LiveControl live = state_.controls.live[monitor];
    QString text;
    if (!live || live.Call(&IRavelLiveCtl::GetConfigXML, LiveXmlKind::SettingsDocument, &text) != S_OK) {
        qCWarning(lcView) << "The live control of monitor" << monitor << "gave no settings document";
        return std::nullopt;
    }
    XmlDocument document;
    if (LoadXmlString(text, &document) != S_OK) {
        qCWarning(lcView) << "The settings document of monitor" << monitor << "does not parse";
        return std::nullopt;
    }
    XmlNode xmldata;
    if (SelectSingleNode(document, u"/xmldata", &xmldata) != S_OK) {
        qCWarning(lcView) << "The settings document of monitor" << monitor << "has no xmldata";
        return std::nullopt;
    }
    StripClientSections(document);
    AddSettings(xmldata, monitor);
    std::vector<XmlNode> layouts;
    SelectNodesToVector(document, u"//layout", &layouts);
    for (int position = 0; position < static_cast<int>(layouts.size()); ++position) {
        if (const std::optional<int> mode = LayoutMode(layouts[position], position))
            AddModeSettings(*mode, layouts[position]);
    }
    AddAudioSetupSettings(xmldata);
    if (monitor == 0) {
        AddSerialSetupSettings(xmldata);
        if (handlerSections_.write(*this, xmldata) != S_OK) {
            qCWarning(lcView) << "The event handlers could not all be written to the settings file";
            if (whole)
                *whole = false;
        }
    }
    AddRecordViewSettings(xmldata);
    AddKeptLiveSection(xmldata, LiveXmlKind::Schedules, u"general_schedule", files_.schedules);
    PrettyPrintXml(document);
    return document;
}

HRESULT CNvrAppView::AddKeptLiveSection(const XmlNode& xmldata, LONG kind, QStringView name, QString& kept)
{
    if (!xmldata)
        return E_FAIL;
    QString text;
    const platform::LiveControl& live = state_.controls.live[0];
    if (live && live.Call(&IRavelLiveCtl::GetConfigXML, kind, &text) == S_OK) {
        if (const std::optional<QString> section = TakeLiveSection(text, name))
            kept = *section;
        else
            qCWarning(lcView) << "The live control's" << name << "does not parse; the copy last kept is written";
    }
    if (kept.isEmpty())
        return S_OK;
    XmlNode node;
    if (CreateNodeFromXmlText(kept, &node) != S_OK)
        return E_FAIL;
    XmlNode parent = xmldata;
    return parent.AppendChild(node);
}

HRESULT CNvrAppView::AddAudioSetupSettings(const XmlNode& xmldata)
{
    return AddKeptLiveSection(xmldata, LiveXmlKind::AudioSetup, u"audio_setup", files_.audio);
}

HRESULT CNvrAppView::AddSerialSetupSettings(const XmlNode& xmldata)
{
    return AddKeptLiveSection(xmldata, LiveXmlKind::SerialSetup, u"serial_setup", files_.serial);
}

CNvrAppView::HandlerFileSections CNvrAppView::OwnHandlerFileSections()
{
    HandlerFileSections own;
    own.write = [](CNvrAppView& view, const XmlNode& xmldata) {
        return view.AddEventHandlerSettings(xmldata) == 0 ? S_OK : E_FAIL;
    };
    own.read = [](CNvrAppView& view, const XmlDocument& document) {
        view.ReadEventHandlerSettings(document);
        return S_OK;
    };
    return own;
}

void CNvrAppView::SetHandlerFileSections(HandlerFileSections sections)
{
    const HandlerFileSections own = OwnHandlerFileSections();
    KeepOwnIfEmpty(sections.write, own.write);
    KeepOwnIfEmpty(sections.read, own.read);
    handlerSections_ = std::move(sections);
}

// ---- Screen modes and the live settings document ---------------------------------

HRESULT CNvrAppView::AddModeSettings(int mode, const XmlNode& layout)
{
    for (const auto& entry : state_.screenModes) {
        if (entry && entry->modeId == mode)
            return SUCCEEDED(AppendModeSettings(layout, *entry)) ? S_OK : S_FALSE;
    }
    return S_FALSE;
}

int CNvrAppView::SetLiveSettingsXML(int monitor)
{
    if (monitor == -1) {
        for (int m = 0; m < kMonitors; ++m)
            SetLiveSettingsXML(m);
        return 0;
    }
    if (!IsMonitorUsable(monitor) || !state_.controls.live[monitor])
        return 1;
    XmlDocument document = XmlDocument::Create();
    XmlNode xmldata = document.AsNode().AppendElement(u"xmldata");
    AddSettings(xmldata, monitor);
    for (const auto& entry : state_.screenModes) {
        if (!entry)
            continue;
        XmlNode layout = xmldata.AppendElement(u"layout");
        layout.SetAttribute(u"mode", QString::number(entry->modeId));
        AddModeSettings(entry->modeId, layout);
    }
    if (!state_.exclusiveModeText.isNull()) {
        XmlNode exclusive = xmldata.AppendElement(u"exclusive-mode");
        exclusive.SetAttribute(u"selected-group", state_.exclusiveModeText);
    }
    PrettyPrintXml(document);
    state_.controls.live[monitor].Call(&IRavelLiveCtl::SetSettingsXML, document.Xml(), 3, 0);
    return 0;
}

int CNvrAppView::GetAudioXML(QString* text)
{
    if (!text)
        return -1;
    if (!windows_.setup)
        return 1;
    return windows_.setup->BuildAudioConfigXML(text) == S_OK ? 0 : 1;
}

// ---- The server file ------------------------------------------------------------

int CNvrAppView::SaveServerXMLFile()
{
    if (OffGuiThread(this, "SaveServerXMLFile"))
        return 1;
    try {
        PtzValueSource ptz;
        if (state_.controls.live[0]) {
            const platform::LiveControl live = state_.controls.live[0];
            ptz = [live](const CCameraInfo& camera) {
                const std::int32_t key = platform::LenientInt32(camera.GetKeyText());
                PtzValues values;
                Variant answer;
                if (live.Call(&IRavelLiveCtl::GetCameraValue, key, 0, &answer) == S_OK)
                    values.speed = answer.ToInt32().value_or(0);
                answer = Variant();
                if (live.Call(&IRavelLiveCtl::GetCameraValue, key, 2, &answer) == S_OK)
                    values.special = answer.ToInt32().value_or(0);
                return values;
            };
        }
        // Entries this run did not replace by a read of their camera are kept
        // as the file holds them (RecorderKeep decides which).
        std::vector<XmlNode> keptServers;
        std::vector<XmlNode> keptRecorders;
        ConfigLoadResult previous = LoadServerFileAsKept();
        XmlDocument document;
        {
            std::lock_guard lock(state_.cameraLock);
            // The list in place is noted as its recorder's (when it proves)
            // before what it lacks is decided.
            keep_.NoteList(state_.cameras, state_.camerasRecorder);
            if (previous.HasDocument()) {
                keptServers = keep_.ServerEntriesToKeep(previous.document, state_.cameras, state_.camerasRecorder);
                if (!keep_.RecordersKnown())
                    SelectNodesToVector(previous.document, u"/xmldata/nvr_server", &keptRecorders);
            }
            // Another recorder's list, or one whose recorder was deleted, is
            // not written as the recorder's.
            const CameraList none;
            document = BuildServerFileDocument(
                keep_.ListWritten() ? state_.cameras : none, state_.recorders, ptz, keptServers, keptRecorders,
                state_.camerasRecorder,
                [this](XmlNode& record, const CCameraInfo& recorder) { keep_.AddToRecord(record, recorder); });
        }
        if (SaveDocument(document, state_.serverPath, "server file", ConfigServer) != S_OK)
            return 1;
        keep_.ServerFileWritten();
        // The handlers kept for cameras follow the rule the server file's
        // entries just followed, from the same list.
        int dropped = 0;
        {
            std::lock_guard lock(state_.cameraLock);
            dropped = keep_.DropKeptHandlers(state_.cameras, state_.camerasRecorder);
        }
        if (dropped)
            SaveLocalXMLFile(0);
        return 0;
    } catch (const std::exception& e) {
        qCWarning(lcView) << "Exception in CNvrAppView::SaveServerXMLFile:" << e.what();
        return 1;
    }
}

ConfigLoadResult CNvrAppView::LoadServerFileAsKept()
{
    ConfigLoadResult loaded = LoadOwnFile(state_.serverPath, ConfigServer);
    if (loaded.HasDocument())
        keep_.ChangeServerFile(loaded.document);
    return loaded;
}

int CNvrAppView::LoadServerXMLFile()
{
    QString recorder;
    {
        std::lock_guard lock(state_.cameraLock);
        recorder = state_.camerasRecorder;
    }
    return RefineCamerasByServerFile(state_.cameras, &state_.cameraLock, recorder);
}

int CNvrAppView::RefineCamerasByServerFile(CameraList& cameras, std::recursive_mutex* lock, const QString& recorder)
{
    if (OffGuiThread(this, "LoadServerXMLFile"))
        return 1;
    try {
        ConfigLoadResult loaded = LoadServerFileAsKept();
        if (!loaded.HasDocument())
            return 1;
        // Only the entries of that recorder's cameras (or of files that name
        // no recorder, or none registered).
        const RecorderTags tags = keep_.Tags();
        return ConfigureCamerasByXML(loaded.document, cameras, lock, &recorder, &tags);
    } catch (const std::exception& e) {
        qCWarning(lcView) << "Exception in CNvrAppView::LoadServerXMLFile:" << e.what();
        return 1;
    }
}

int CNvrAppView::LoadNVRXMLFile()
{
    if (OffGuiThread(this, "LoadNVRXMLFile"))
        return 1;
    try {
        ConfigLoadResult loaded = LoadServerFileAsKept();
        int result = 1;
        if (loaded.HasDocument()) {
            result = ConfigureNVRByXML(loaded.document, state_.recorders);
            // What the file keeps of each recorder's cameras.
            keep_.ReadServerFile(loaded.document);
        }
        // The registered recorders are known from now on (none when the file
        // holds none).
        keep_.Registered(state_.recorders);
        return result;
    } catch (const std::exception& e) {
        qCWarning(lcView) << "Exception in CNvrAppView::LoadNVRXMLFile:" << e.what();
        return 1;
    }
}

// ---- The presets file -------------------------------------------------------------

bool CNvrAppView::TakeControlPresets()
{
    const platform::LiveControl& live = state_.controls.live[0];
    QString text;
    if (!live || live.Call(&IRavelLiveCtl::GetConfigXML, LiveXmlKind::Presets, &text) != S_OK)
        return false;
    std::optional<QString> file = presetsfile::FromControl(files_.presets, files_.presetsRecorder, text);
    if (!file) {
        qCWarning(lcView) << "The live control's presets do not parse";
        return false;
    }
    files_.presets = *file;
    return true;
}

int CNvrAppView::SavePresetsFile()
{
    if (OffGuiThread(this, "SavePresetsFile"))
        return 1;
    if (KeepUnreadFile(state_.presetsPath, "presets file"))
        return 1;
    try {
        if (!files_.presetsHeld) {
            // The control has not been given the saved presets yet (that
            // happens after a connection): what it holds would replace them.
            // A missing file comes back from its backup first.
            const ConfigLoadResult saved = LoadOwnFile(state_.presetsPath, ConfigPresets);
            if (saved.HasDocument() || QFileInfo::exists(state_.presetsPath)) {
                qCInfo(lcView) << "The presets file is kept: the live control does not hold its presets yet";
                return 1;
            }
        }
        // What the control holds is the presets of the recorder it was given
        // them for; the other recorders' stay as the file holds them.
        if (!TakeControlPresets())
            return 1;  // the presets saved before stay as they are
        // A deleted recorder's presets went with its record.
        files_.presets = keep_.PresetsWithoutDeleted(files_.presets);
        XmlDocument document;
        if (LoadXmlString(files_.presets, &document) != S_OK)
            return 1;
        PrettyPrintXml(document);
        if (SaveDocument(document, state_.presetsPath, "presets file", ConfigPresets) != S_OK)
            return 1;
        files_.presetsHeld = true;
        keep_.PresetsFileWritten();
        return 0;
    } catch (const std::exception& e) {
        qCWarning(lcView) << "Exception in CNvrAppView::SavePresetsFile:" << e.what();
        return 1;
    }
}

int CNvrAppView::LoadPresetsFile()
{
    if (OffGuiThread(this, "LoadPresetsFile"))
        return 1;
    try {
        const platform::LiveControl& live = state_.controls.live[0];
        QString recorder;
        std::set<std::uint32_t> keys;
        {
            std::lock_guard lock(state_.cameraLock);
            recorder = state_.camerasRecorder;
            for (const auto& camera : state_.cameras)
                if (camera)
                    keys.insert(camera->GetCameraKey());
        }
        if (files_.presetsHeld && live) {
            // The control holds this run's presets (those it stored since
            // included): the file is no newer. They are its recorder's; the
            // cameras of another recorder get that recorder's own.
            if (recorder == files_.presetsRecorder) {
                qCInfo(lcView) << "The presets file is not read again: the live control holds its presets";
                return 0;
            }
            TakeControlPresets();
            files_.presets = keep_.ClaimPresets(files_.presets, recorder, keys);
            live.Call(&IRavelLiveCtl::SetConfigXML, LiveXmlKind::Presets,
                      presetsfile::ForControl(files_.presets, recorder));
            files_.presetsRecorder = recorder;
            return 0;
        }
        ConfigLoadResult loaded = LoadOwnFile(state_.presetsPath, ConfigPresets);
        if (!loaded.HasDocument()) {
            // No saved presets are left to lose once the file is gone.
            if (live && !QFileInfo::exists(state_.presetsPath)) {
                files_.presetsHeld = true;
                files_.presetsRecorder = recorder;
            }
            return 1;
        }
        if (!live)
            return 1;
        // Presets of files that name no recorder are this one's where it has
        // their cameras (a list that proves it is this recorder's); what the
        // registration changed is in the presets as this run knows them.
        files_.presets = keep_.ClaimPresets(keep_.ChangePresets(loaded.document.Xml()), recorder, keys);
        live.Call(&IRavelLiveCtl::SetConfigXML, LiveXmlKind::Presets, presetsfile::ForControl(files_.presets, recorder));
        files_.presetsHeld = true;
        files_.presetsRecorder = recorder;
        return 0;
    } catch (const std::exception& e) {
        qCWarning(lcView) << "Exception in CNvrAppView::LoadPresetsFile:" << e.what();
        return 1;
    }
}

// ---- What registration's OK changed ----------------------------------------------------------

void CNvrAppView::FollowRegistration(const RecorderChange& change)
{
    if (change.Empty())
        return;
    {
        std::lock_guard lock(state_.cameraLock);
        const std::optional<QString> list = change.Tag(state_.camerasRecorder);
        if (!list) {
            // The list in place goes too (the frame connects elsewhere or
            // disconnects); its cameras carry nothing of that recorder meanwhile.
            for (const auto& camera : state_.cameras)
                if (camera)
                    camera->GetEventHandlers().clear();
        }
        state_.camerasRecorder = list.value_or(QString());
    }
    // What the windows were handed names its recorder as it is now (a
    // deleted one's: nobody).
    setupGiven_.camerasOwner = change.Owner(setupGiven_.camerasOwner);
    handlerSheetGiven_.owner = change.Owner(handlerSheetGiven_.owner);
    // The client settings file holds every handler the run holds, each
    // under its recorder's tag as it is now.
    SaveLocalXMLFile(0);
    if (files_.presetsHeld) {
        TakeControlPresets();
        files_.presets = RecorderKeep::ChangedPresets(files_.presets, change);
        const std::optional<QString> held = change.Tag(files_.presetsRecorder);
        files_.presetsRecorder = held.value_or(QString());
        // The control holds the presets of a deleted recorder no longer.
        if (!held)
            state_.controls.live[0].Call(&IRavelLiveCtl::SetConfigXML, LiveXmlKind::Presets,
                                         presetsfile::ForControl(files_.presets, files_.presetsRecorder));
        SavePresetsFile();
        return;
    }
    files_.presetsRecorder = change.Owner(files_.presetsRecorder);
    // The file the live control was not given yet: its own entries, changed.
    ChangePresetsFile([this](const QString& text) { return keep_.ChangePresets(text); });
}

void CNvrAppView::ChangePresetsFile(const std::function<QString(const QString&)>& change)
{
    ConfigLoadResult loaded = LoadOwnFile(state_.presetsPath, ConfigPresets);
    if (!loaded.HasDocument())
        return;
    const QString text = loaded.document.Xml();
    const QString changed = change(text);
    if (changed == text) {
        // The file holds nothing the change changes.
        keep_.PresetsFileWritten();
        return;
    }
    XmlDocument document;
    if (LoadXmlString(changed, &document) != S_OK)
        return;
    PrettyPrintXml(document);
    if (SaveDocument(document, state_.presetsPath, "presets file", ConfigPresets) == S_OK)
        keep_.PresetsFileWritten();
}

// ---- Whose list the list in place is ---------------------------------------------------

void CNvrAppView::TellOtherCamerasAtAddress()
{
    const QString text = platform::FormatText(
        LangText(u"SERVSTATES", u"string-other-cameras-at-address",
                 QStringLiteral("The NVR at %s:%s has none of the cameras the client keeps for the NVR registered "
                                "there: it has other cameras. What the client keeps for that NVR's cameras (event "
                                "handlers, FTP folders, stream values, presets) stays aside and is not given to "
                                "these cameras, and their stream values and FTP folders are not saved as that "
                                "NVR's. Check the NVR's address and port in NVR registration. If that NVR's cameras "
                                "were all replaced, delete it in NVR registration and confirm with OK, then register "
                                "it again: what was kept for its old cameras then goes.")),
        {state_.connection.address, state_.connection.port});
    qCWarning(lcView).noquote() << text;
    // Told from the message loop, not from within the list's placement.
    QTimer::singleShot(0, this, [this, text] {
        if (!destroyed_)
            platform::ShowMessage(this, text, LangText(u"MAIN_WINDOW", u"title-128", QStringLiteral("Wardwell")),
                                  platform::MB_OK | platform::MB_ICONWARNING);
    });
}
