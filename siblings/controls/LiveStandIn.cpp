/*
 * Plays the live control with canned and remembered answers in place of real cameras. Each
 * interface call goes through core_.Run with its call number, name and arguments, and the body
 * passed along does the work. Getters ask core_.Answer for a scripted answer under the same number
 * first, and then fall back to what earlier setter calls stored, to built-in defaults, or to an
 * error code. The state lives in the camera list inside core_ and in separate maps for documents,
 * properties, panels and display values. Several setters store nothing and just succeed.
 */
#include "siblings/controls/LiveStandIn.h"

#include "platform/controls/ControlEvents.h"
#include "siblings/controls/StandInEvents.h"

using platform::Variant;

namespace standin {

namespace {

constexpr int kLayouts = 11;  // the screen modes 0 to 10

// The root of an empty document of a kind that the control always holds.
const char* DefaultRoot(LONG kind)
{
    // A kind without a root here makes GetConfigXML fail unless a script or an earlier
    // SetConfigXML supplies the text.
    switch (kind) {
    case LiveXmlKind::AudioSetup: return "audio_setup";
    case LiveXmlKind::SerialSetup: return "serial_setup";
    case LiveXmlKind::Presets: return "ptz_presets";
    case LiveXmlKind::Schedules: return "general_schedule";
    case LiveXmlKind::MpegTsTargets: return "mpeg_ts_receiver_list";
    case LiveXmlKind::BeforeSetup: return "xmldata";
    default: return nullptr;
    }
}

// Panels 0 (camera list) and 7 (alarms) take 0/1; the others 3 show, 1 hide.
bool ShownBy(LONG panel, LONG value)
{
    if (panel == 0 || panel == 7)
        return value != 0;
    // Bit 1 decides: 3 has it and shows the panel, 1 lacks it and hides the panel.
    return (value & 2) != 0;
}

// Builds the entries of the event menu. The camera entry captures core by reference and reads the
// first camera key when its arguments are made, so it follows later SetServersXML calls; core has
// to outlive the entries.
std::vector<EventEntry> LiveEvents(const StandInCore& core)
{
    return Join({
        SettingsEntries(core, DISPID_LIVE_CONTROL_SETTINGS),
        {Entry(DISPID_LIVE_TIMELINE_REQUEST, {}, QStringLiteral("Timeline request"),
               [] { return std::vector<Variant>{1, QString(), 0}; })},
        ConnectionEntries(DISPID_LIVE_CONNECTION_STATE,
                          {ConnectionRequest::CloseSplashFirst, ConnectionRequest::Disconnect,
                           ConnectionRequest::ConnectByIndex}),
        {Entry(DISPID_LIVE_ACKNOWLEDGE, {}, QStringLiteral("Acknowledge"), IntArgs({})),
         Entry(DISPID_LIVE_CAMERA_INFO, {}, QStringLiteral("Camera information"),
               [&core] { return std::vector<Variant>{core.FirstCameraKey(), 0}; })},
        NoticeEntries(core, DISPID_LIVE_NOTICE),
    });
}

}  // namespace

LiveStandIn::LiveStandIn()
    : StandInObject(IID_IRavelLiveCtl,
                    Identity{QStringLiteral("live"), QStringLiteral("Live control (RavelLive stand-in)"),
                             DIID__IRavelLiveCtlEvents})
{
    core_.SetEventMenu(LiveEvents(core_));
}

// Built anew on each call and used by GetConfigXML only when no settings document was scripted or
// stored. It has one layout element per screen mode.
QString LiveStandIn::SettingsDocument()
{
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("xmldata");
    for (int mode = 0; mode < kLayouts; ++mode)
        root.append_child("layout").append_attribute("mode").set_value(mode);
    return XmlText(root);
}

// The element names are the ones encoding::ParseStreamReply looks up, so a renamed element would
// be treated as absent there. Their order and the root's name do not matter to that parser. The
// resolution mask works out to 131072 + 65536 + 1 = 196609.
QString LiveStandIn::DefaultStreamSettings()
{
    // H.264, variable bitrate, 1920x1080 (code 17) at 30 frames per second;
    // the camera offers 720x480, 1280x720 and 1920x1080 (bits 0, 16 and 17).
    static const std::pair<const char*, int> kValues[] = {
        {"algorithm", 0},         {"preference", 0},        {"resolution", 17},       {"framerate", 30},
        {"quality", 5},           {"bitrate", 4096},        {"iframe", 30},           {"usertsp", 0},
        {"capresolution", (1 << 17) | (1 << 16) | 1},    {"capresolution_ext1", 0},
        {"capresolution_ext2", 0}, {"capresolution_ext3", 0}, {"capframerateMin", 1}, {"capframerateMax", 30},
        {"capqualityMin", 0},     {"capqualityMax", 7},     {"capbitrateMin", 64},    {"capbitrateMax", 8192},
        {"capiframeMin", 1},      {"capiframeMax", 255},
    };
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("stream_settings");
    for (const auto& [name, value] : kValues)
        root.append_child(name).text().set(value);
    return XmlText(root);
}

// Replaces the whole camera list, which GetCameraValue and the event menu then use. Text that does
// not parse returns an error and keeps the previous list, while a document without server elements
// empties it.
HRESULT LiveStandIn::SetServersXML(const QString& xml, LONG flag, LONG kind)
{
    return core_.Run(7, "SetServersXML", {TextArg(xml), flag, kind}, [&]() -> HRESULT {
        pugi::xml_document doc;
        if (!ParseXml(xml, doc))
            return E_INVALIDARG;
        std::vector<CameraEntry> cameras;
        // Only direct children of the root are read, whatever the root is called.
        for (pugi::xml_node server : doc.document_element().children("server")) {
            CameraEntry c;
            c.key = ChildInt(server, "unique_id");
            c.name = ChildText(server, "name");
            c.address = ChildText(server, "ip");
            c.port = ChildText(server, "port");
            c.channel = ChildText(server, "channel");
            c.ptzSpeed = ChildInt(server, "ptz_speed");
            c.ptzSpecial = ChildInt(server, "ptz_special");
            cameras.push_back(std::move(c));
        }
        core_.SetCameras(std::move(cameras));
        return S_OK;
    });
}

// The text is kept as given, without parsing, and replaces an earlier one of the same kind. Broken
// XML is therefore accepted here and handed back by GetConfigXML.
HRESULT LiveStandIn::SetConfigXML(LONG kind, const QString& xml)
{
    return core_.Run(9, "SetConfigXML", {kind, TextArg(xml)}, [&] {
        documents_[kind] = xml;
        return S_OK;
    });
}

// The sources are tried in a fixed order: script, stored text, built settings document, empty
// default root. A stored text wins even if it is empty, because only its presence is tested.
HRESULT LiveStandIn::GetConfigXML(LONG kind, QString* xml)
{
    return core_.Run(10, "GetConfigXML", {kind, OutArg()}, [&]() -> HRESULT {
        QString text;
        if (auto answer = core_.Answer(10, kind)) {
            text = answer->ToText();
        } else if (auto it = documents_.find(kind); it != documents_.end()) {
            text = it->second;
        } else if (kind == LiveXmlKind::SettingsDocument) {
            text = SettingsDocument();
        } else if (const char* root = DefaultRoot(kind)) {
            text = QStringLiteral("<%1/>").arg(QLatin1String(root));
        } else {
            return E_FAIL;
        }
        // The output is written only on success, and a caller may pass null to learn just the
        // result.
        if (xml)
            *xml = text;
        return S_OK;
    });
}

HRESULT LiveStandIn::SetProperty(LONG id, const VARIANT& value)
{
    return core_.Run(11, "SetProperty", {id, value}, [&] {
        properties_[id] = value;
        return S_OK;
    });
}

// Property 1 is the only one with a default. Any other id has to be scripted or set beforehand, or
// the call returns E_INVALIDARG.
HRESULT LiveStandIn::GetProperty(LONG id, VARIANT* value)
{
    return core_.Run(12, "GetProperty", {id, OutArg()}, [&]() -> HRESULT {
        Variant v;
        if (auto answer = core_.Answer(12, id))
            v = *answer;
        else if (auto it = properties_.find(id); it != properties_.end())
            v = it->second;
        else if (id == 1)
            v = Variant(0);  // sequencing off
        else
            return E_INVALIDARG;
        if (value)
            *value = v;
        return S_OK;
    });
}

// Builds the preset or tour list of one camera from the presets document stored through
// SetConfigXML. A missing or unreadable document, or one without this camera, gives an empty root
// and still S_OK. Any kind other than 0 is taken as tours, so GetPtzXML filters the kinds first.
HRESULT LiveStandIn::PtzDocument(LONG cameraKey, LONG kind, QString* xml) const
{
    const char* rootName = kind == 0 ? "presets" : "tour_list";
    const char* itemName = kind == 0 ? "preset" : "tour";
    pugi::xml_document out;
    pugi::xml_node root = out.append_child(rootName);
    auto presets = documents_.find(LiveXmlKind::Presets);
    pugi::xml_document doc;
    if (presets != documents_.end() && ParseXml(presets->second, doc)) {
        for (pugi::xml_node camera : doc.document_element().children("camera")) {
            // A camera element without a key attribute reads as key 0.
            if (camera.attribute("key").as_int() != cameraKey)
                continue;
            // Each entry in the form the PTZ list call gives: a preset with its
            // index (as attribute and as child) and name, a tour with its name.
            for (pugi::xml_node item : camera.children(itemName)) {
                pugi::xml_node entry = root.append_child(itemName);
                // A name child takes precedence over the name attribute, even when the child is
                // empty.
                const char* name = item.child("name") ? item.child_value("name") : item.attribute("name").value();
                if (kind == 0) {
                    // The attribute is preferred over the child, and with neither the index is 0.
                    // An entry with only an index child of 3 comes out with 3 in both places.
                    const int index = item.attribute("index") ? item.attribute("index").as_int()
                                                              : item.child("index").text().as_int();
                    entry.append_attribute("index").set_value(index);
                    entry.append_child("index").text().set(index);
                }
                entry.append_child("name").text().set(name);
            }
            // Only the first camera element with the key is used; a second one with the same key
            // is ignored.
            break;
        }
    }
    if (xml)
        *xml = XmlText(root);
    return S_OK;
}

HRESULT LiveStandIn::GetPtzXML(LONG cameraKey, LONG kind, QString* xml)
{
    return core_.Run(14, "GetPtzXML", {cameraKey, kind, OutArg()}, [&]() -> HRESULT {
        // The script is asked before the kind is checked, so it can also answer kinds that are
        // refused otherwise.
        if (auto answer = core_.Answer(14, cameraKey, kind)) {
            if (xml)
                *xml = answer->ToText();
            return S_OK;
        }
        if (kind != 0 && kind != 1)
            return E_INVALIDARG;
        return PtzDocument(cameraKey, kind, xml);
    });
}

// Kind 0 gives the speed and kind 2 the special value from the list set by SetServersXML. Without
// a script, an unknown camera or another kind returns E_INVALIDARG and leaves the output alone.
HRESULT LiveStandIn::GetCameraValue(LONG cameraKey, LONG kind, VARIANT* value)
{
    return core_.Run(16, "GetCameraValue", {cameraKey, kind, OutArg()}, [&]() -> HRESULT {
        Variant v;
        if (auto answer = core_.Answer(16, cameraKey, kind)) {
            v = *answer;
        } else {
            if (kind != 0 && kind != 2)
                return E_INVALIDARG;
            const auto cameras = core_.Cameras();
            auto it = std::find_if(cameras.begin(), cameras.end(),
                                   [cameraKey](const CameraEntry& c) { return c.key == cameraKey; });
            if (it == cameras.end())
                return E_INVALIDARG;
            v = Variant(kind == 0 ? it->ptzSpeed : it->ptzSpecial);
        }
        if (value)
            *value = v;
        return S_OK;
    });
}

// The raw number is stored and only interpreted in GetPanel, since its meaning depends on the
// panel. A value that cannot be read as a 32-bit integer leaves the old state in place.
HRESULT LiveStandIn::SetPanel(LONG panel, const VARIANT& value)
{
    return core_.Run(17, "SetPanel", {panel, value}, [&]() -> HRESULT {
        auto v = value.ToInt32();
        if (!v)
            return E_INVALIDARG;
        panels_[panel] = *v;
        return S_OK;
    });
}

HRESULT LiveStandIn::GetPanel(LONG panel, VARIANT* state)
{
    return core_.Run(18, "GetPanel", {panel, OutArg()}, [&] {
        Variant v;
        if (auto answer = core_.Answer(18, panel)) {
            v = *answer;
        } else {
            auto it = panels_.find(panel);
            // A panel that was never set counts as shown.
            const bool shown = it == panels_.end() || ShownBy(panel, it->second);
            // Bit 0 is set in both cases and bit 1 means shown, so the state is 3 or 1. Setting
            // panel 0 to 1 gives 3, but setting panel 2 to 1 gives 1, because there 1 means hide.
            v = Variant(static_cast<std::int32_t>(1 | (shown ? 2 : 0)));
        }
        if (state)
            *state = v;
        return S_OK;
    });
}

// Keeps no state: the argument only reaches core_.Run. The other setters with an empty body work
// the same way, so no getter reflects them.
HRESULT LiveStandIn::SetModalState(LONG state)
{
    return core_.Run(19, "SetModalState", {state}, [] { return S_OK; });
}

HRESULT LiveStandIn::SetSharedSettingsXML(const QString& xml, LONG kind)
{
    return core_.Run(20, "SetSharedSettingsXML", {TextArg(xml), kind}, [] { return S_OK; });
}

HRESULT LiveStandIn::MakeAction(LONG cameraKey, LONG action, LONG param, LONG dwell, const QString& text,
                                VARIANT* answer)
{
    return core_.Run(21, "MakeAction", {cameraKey, action, param, dwell, TextArg(text), OutArg()}, [&] {
        // Only this action fills the answer. Other actions succeed and leave the caller's variable
        // untouched.
        if (action == LiveAction::VideoMemory && answer) {
            if (auto scripted = core_.Answer(21, cameraKey, action))
                *answer = *scripted;
            else if (auto it = display_.find(46); it != display_.end() && it->second.ToDouble())
                *answer = Variant(*it->second.ToDouble());
            else
                *answer = Variant(-1.0);
        }
        return S_OK;
    });
}

HRESULT LiveStandIn::SetMonitorRect(LONG left, LONG top, LONG right, LONG bottom, LONG index)
{
    return core_.Run(22, "SetMonitorRect", {left, top, right, bottom, index}, [] { return S_OK; });
}

HRESULT LiveStandIn::SetViewMode(LONG mode)
{
    return core_.Run(25, "SetViewMode", {mode}, [] { return S_OK; });
}

HRESULT LiveStandIn::GetSerialCounters(double* transmitted, double* received, LONG reserved)
{
    return core_.Run(26, "GetSerialCounters", {OutArg(), OutArg(), reserved}, [&] {
        // Scripted per counter: key 0 transmitted, key 1 received.
        auto counter = [this](LONG which) {
            auto answer = core_.Answer(26, which);
            // An unscripted counter, or one whose scripted value is not a number, reads as 0.0.
            // The script is asked only for counters whose pointer is given.
            return answer ? answer->ToDouble().value_or(0.0) : 0.0;
        };
        if (transmitted)
            *transmitted = counter(0);
        if (received)
            *received = counter(1);
        return S_OK;
    });
}

HRESULT LiveStandIn::SetPair(LONG a, LONG b)
{
    return core_.Run(27, "SetPair", {a, b}, [] { return S_OK; });
}

HRESULT LiveStandIn::TourCommand(const QString& cameraAddress, LONG a, LONG b, LONG c, LONG d, LONG e,
                                 const QString& text)
{
    return core_.Run(29, "TourCommand", {TextArg(cameraAddress), a, b, c, d, e, TextArg(text)},
                     [] { return S_OK; });
}

// Kept apart from the map of SetProperty, so equal ids do not collide. GetProperty does not see
// these values; MakeAction reads one of them.
HRESULT LiveStandIn::SetDisplayProperty(LONG id, const VARIANT& value)
{
    return core_.Run(33, "SetDisplayProperty", {id, value}, [&] {
        display_[id] = value;
        return S_OK;
    });
}

// The document is not stored, so a later GetConfigXML does not return it.
HRESULT LiveStandIn::SetSettingsXML(const QString& xml, LONG kind, LONG flags)
{
    return core_.Run(35, "SetSettingsXML", {TextArg(xml), kind, flags}, [] { return S_OK; });
}

HRESULT LiveStandIn::QueryStreamSettings(LONG cameraKey, LONG stream, QString* reply)
{
    return core_.Run(36, "QueryStreamSettings", {cameraKey, stream, OutArg()}, [&] {
        // Without a script every camera key and stream gets the same default settings, even a key
        // missing from the camera list. The script is asked even when reply is null.
        auto answer = core_.Answer(36, cameraKey, stream);
        if (reply)
            *reply = answer ? answer->ToText() : DefaultStreamSettings();
        return S_OK;
    });
}

}  // namespace standin
