// CNvrAppView: the documents the view feeds its hosted controls: the camera
// lists of the live and record controls, the recorder list of the monitor
// control, the record-state document, and the search control's settings
// document with its file.

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>

#include "common/Language.h"
#include "link/CommandCodes.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/controls/RavelLiveCtl.h"
#include "platform/controls/RavelMonitorControl.h"
#include "platform/controls/RavelSearchCtl.h"
#include "view/ConfigFileRecovery.h"
#include "view/ControlDocuments.h"
#include "view/NvrAppView.h"
#include "view/SearchSettings.h"
#include "view/ViewUtils.h"

// ---- Live, record and monitor controls ---------------------------------------------

HRESULT CNvrAppView::SetLiveServersXML(LONG kind, int monitor, LONG flag, const std::vector<int>* selection)
{
    if (monitor == -1) {
        for (int m = 0; m < ViewControls::kMonitors; ++m)
            SetLiveServersXML(kind, m, flag, selection);
        return 0;
    }
    if (!HasMonitorControl(monitor, 1) || monitor < 0 || monitor >= ViewControls::kMonitors)
        return 1;
    const platform::LiveControl live = state_.controls.live[static_cast<std::size_t>(monitor)];
    if (!live)
        return 0;

    controldocs::LiveServerValues values;
    {
        std::lock_guard lock(state_.settingsLock);
        values.portControl = state_.settings.m_bstrPortControl;
        values.portRelay = state_.settings.m_bstrPortRelay;
        values.portHttp = state_.settings.m_bstrPortHttp;
        values.relayAddress = state_.settings.m_bstrIpSs;
        values.login = state_.currentLogin;
        values.password = state_.currentPassword;
    }
    QString xml;
    HRESULT hr;
    {
        std::lock_guard lock(state_.cameraLock);
        hr = controldocs::BuildLiveServers(state_.cameras, kind, selection, values, &xml);
    }
    if (FAILED(hr))
        return hr;
    return live.Call(&IRavelLiveCtl::SetServersXML, xml, flag, kind);
}

HRESULT CNvrAppView::GetServerListXML(QString* out)
{
    if (!out)
        return E_POINTER;
    if (!out->isNull())
        return E_INVALIDARG;
    const QString login = state_.CurrentLoginCopy();
    std::lock_guard lock(state_.cameraLock);
    return controldocs::BuildRecordServerList(state_.cameras, login, out);
}

HRESULT CNvrAppView::SetMonitorNvrConfigXML()
{
    QString xml;
    const HRESULT hr = controldocs::BuildMonitorRecorders(state_.recorders, &xml);
    if (FAILED(hr))
        return hr;
    return state_.controls.monitor.Call(&ICRavelMonitorControl::SetNvrConfigXML, xml, 1);
}

HRESULT CNvrAppView::GetRecordInfoXML(QString* out, QString* missing, int* changed)
{
    if (!out || !missing)
        return E_POINTER;
    CNetworkMngr* manager = state_.manager.load();
    if (!manager)
        return E_FAIL;
    QString reply;
    HRESULT hr = manager->GetData2(static_cast<int>(kelm::kCmdGetRecordState), &reply);
    *out = reply;
    if (FAILED(hr) || reply.isEmpty())
        return hr;

    controldocs::RecordInfo info;
    {
        std::lock_guard lock(state_.cameraLock);
        hr = controldocs::ApplyRecordInfo(reply, state_.cameras, &info);
    }
    if (FAILED(hr)) {
        qCDebug(lcView) << "The recorder's record state is not a document";
        return hr;
    }
    *out = info.xml;
    if (!info.missing.isEmpty())
        *missing = info.missing;
    if (changed)
        *changed = info.changed ? 1 : 0;
    if (info.biasChanged) {
        // The search control shows times in the recorder's zone: its recorder
        // list goes again, on the GUI thread, without waiting for it here.
        const auto resend = [this] { SetSearchSettingsXML(SearchSettingsKind::Recorders); };
        if (OnGuiThread())
            resend();
        else
            Threads().PostToGui(resend);
    }
    return hr;
}

// ---- The search control ----------------------------------------------------------------

HRESULT CNvrAppView::AddSearchGeneralSettings(const XmlNode& node)
{
    return searchsettings::AddGeneral(node, state_.SettingsCopy());
}

HRESULT CNvrAppView::AddSearchDisplaySettings(const XmlNode& node)
{
    return searchsettings::AddDisplay(node, state_.SettingsCopy());
}

HRESULT CNvrAppView::BuildPlaybackXML(const XmlNode& node)
{
    std::lock_guard lock(state_.settingsLock);
    // Until the control holds the file, the operator's edits of this run win over its values.
    return searchsettings::MergePlayback(node, &state_.settings, files_.searchHeld ? 0u : files_.playbackEdits);
}

HRESULT CNvrAppView::SetSearchSettingsXML(LONG kind)
{
    XmlDocument doc = XmlDocument::Create();
    XmlNode root = doc.AsNode().AppendElement(u"nvr_search");
    switch (kind) {
    case SearchSettingsKind::Display:
        AddSearchDisplaySettings(root);
        break;
    case SearchSettingsKind::General:
        AddSearchGeneralSettings(root);
        break;
    case SearchSettingsKind::Recorders:
        if (requests_.serversList)
            requests_.serversList(root);
        break;
    case SearchSettingsKind::Playback:
        BuildPlaybackXML(root);
        break;
    case SearchSettingsKind::Language:
        if (CLanguage* language = GetLanguage()) {
            XmlDocument texts = XmlDocument::Create();
            XmlNode search;
            if (texts.LoadXml(language->GetLocalizedXML()) == S_OK &&
                SelectSingleNode(texts, u"/*/search", &search) == S_OK && search)
                root.AppendChild(search);
        }
        break;
    default:
        break;
    }
    return state_.controls.search.Call(&IRavelSearchCtl::SetSettings, platform::Variant(static_cast<std::int32_t>(kind)),
                                       platform::Variant(doc.Xml()));
}

HRESULT CNvrAppView::SetSearchLocalization()
{
    return SetSearchSettingsXML(SearchSettingsKind::Language);
}

HRESULT CNvrAppView::SendSearchSettings()
{
    if (!OnGuiThread()) {
        Threads().PostToGui([this] { SendSearchSettings(); });
        return CONTROL_S_QUEUED;
    }
    const platform::SearchControl search = state_.controls.search;
    if (!search)
        return S_FALSE;

    XmlDocument doc = XmlDocument::Create();
    XmlNode root;
    if (files_.searchHeld) {
        // Once the control was given the file, the file is no newer than what
        // the control holds: the control's own parts go back as a save would
        // write them, with the client's parts of now.
        if (std::optional<XmlDocument> held = ControlSearchDocument()) {
            doc = *held;
            root = doc.DocumentElement();
        }
    } else if (!state_.searchSettingsPath.isEmpty()) {
        // Read as the client's other files are: a damaged file comes back from its backup.
        ConfigLoadResult file = LoadOwnFile(state_.searchSettingsPath, ConfigSearch);
        if (file.HasDocument()) {
            doc = file.document;
            root = doc.DocumentElement();
        }
    }
    if (!root) {
        doc = XmlDocument::Create();
        root = doc.AsNode().AppendElement(u"nvr_search");
    }
    root.SetAttribute(u"oriel", QStringLiteral("local"));
    AddSearchGeneralSettings(root);
    searchsettings::RemoveChildren(root, u"servers");
    if (requests_.serversList)
        requests_.serversList(root);
    BuildPlaybackXML(root);
    AddSearchDisplaySettings(root);
    const LONG kind = searchsettings::WholeDocumentKind(root);

    search.Call(&IRavelSearchCtl::SetProperty, SearchProperty::Active, platform::Variant(std::int32_t{0}));
    const HRESULT hr = search.Call(&IRavelSearchCtl::SetSettings, platform::Variant(static_cast<std::int32_t>(kind)),
                                   platform::Variant(doc.Xml()));
    if (SUCCEEDED(hr)) {
        files_.searchHeld = true;
        files_.playbackEdits = 0;
    }
    if (state_.flags.viewMode.load() == 2)
        search.Call(&IRavelSearchCtl::SetProperty, SearchProperty::Active, platform::Variant(std::int32_t{1}));
    return hr;
}

std::optional<XmlDocument> CNvrAppView::ControlSearchDocument()
{
    const platform::SearchControl search = state_.controls.search;
    platform::Variant result;
    if (!search ||
        FAILED(search.Call(&IRavelSearchCtl::GetSettings, platform::Variant(std::int32_t{searchsettings::kSavedParts}),
                           &result)) ||
        result.Type() != VT_BSTR)
        return std::nullopt;
    XmlDocument doc = XmlDocument::Create();
    if (doc.LoadXml(result.TextValue()) != S_OK || !doc.DocumentElement()) {
        qCWarning(lcView) << "The search control's settings are not a document";
        return std::nullopt;
    }
    return doc;
}

void CNvrAppView::SaveSearchSettings()
{
    const platform::SearchControl search = state_.controls.search;
    const QString& path = state_.searchSettingsPath;
    if (!search || path.isEmpty() || KeepUnreadFile(path, "search settings"))
        return;
    if (!files_.searchHeld) {
        // The control was never given the file in this run (that happens
        // after a login): what it holds would replace the operator's settings.
        // The file is read as the client's others are (what is damaged, or is
        // not a file, is kept aside and its backup put in place; a missing
        // one comes back from its backup); the playback values the operator
        // changed meanwhile go into it.
        ConfigLoadResult file = LoadOwnFile(path, ConfigSearch);
        if (KeepUnreadFile(path, "search settings"))
            return;
        if (XmlNode root = file.HasDocument() ? file.document.DocumentElement() : XmlNode()) {
            if (!files_.playbackEdits) {
                qCInfo(lcView) << "The search settings file is kept: the search control does not hold it yet";
                return;
            }
            BuildPlaybackXML(root);
            SaveDocument(file.document, path, "search settings", ConfigSearch);
            return;
        }
        // Missing or damaged without a usable backup (a damaged one kept
        // aside): nothing of the operator's is left there, so what the
        // control holds is written.
    }
    std::optional<XmlDocument> held = ControlSearchDocument();
    if (!held) {
        qCWarning(lcView) << "The search settings file is left as it is";
        return;
    }
    XmlDocument doc = *held;
    XmlNode root = doc.DocumentElement();
    BuildPlaybackXML(root);
    SaveDocument(doc, path, "search settings", ConfigSearch);
}
