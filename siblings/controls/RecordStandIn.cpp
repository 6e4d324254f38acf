/*
 * Answers the record control's operations by passing each one to core_.Run with its slot number,
 * name, arguments and a lambda that does the work. Most lambdas only return S_OK, so those
 * operations leave no state in this class. SetServerListXML turns its XML into the camera list
 * kept by core_, and SetProperty fills properties_, from which GetProperty answers. The
 * constructor gives core_ the events that can be raised, and one of them reads the first camera
 * key back from core_.
 */
#include "siblings/controls/RecordStandIn.h"

#include "siblings/controls/StandInEvents.h"

using platform::Variant;

namespace standin {

namespace {

constexpr LONG kDefaultRecordTreeHeight = 300;

bool IsPanel(LONG id)
{
    return id == RecordProperty::CameraTree || id == RecordProperty::StoragePanel || id == RecordProperty::SystemInfo;
}

// The camera information entry holds core by reference and reads the first camera key when its
// function runs, so it follows later camera lists. The core must therefore outlive the entries.
std::vector<EventEntry> RecordEvents(const StandInCore& core)
{
    return Join({
        {Entry(DISPID_RECORD_TIMELINE_REQUEST, {}, QStringLiteral("Timeline request"),
               [] { return std::vector<Variant>{1, QString(), 0}; })},
        SettingsEntries(core, DISPID_RECORD_CONTROL_SETTINGS),
        ConnectionEntries(DISPID_RECORD_CONNECTION_STATE,
                          {ConnectionRequest::CloseSplashFirst, ConnectionRequest::Disconnect,
                           ConnectionRequest::ConnectByIndex}),
        {Entry(DISPID_RECORD_CONTEXT_REQUEST, {}, QStringLiteral("Context request"),
               [] { return std::vector<Variant>{QString()}; }),
         Entry(DISPID_RECORD_CAMERA_INFO, {}, QStringLiteral("Camera information"),
               [&core] { return std::vector<Variant>{core.FirstCameraKey(), 0}; })},
    });
}

}  // namespace

RecordStandIn::RecordStandIn()
    : StandInObject(IID_IRavelRecordCtl,
                    Identity{QStringLiteral("record"), QStringLiteral("Record control (RAVELCTL stand-in)"),
                             DIID__IRavelRecordCtlEvents})
{
    core_.SetEventMenu(RecordEvents(core_));
}

// The text is not parsed, so malformed XML also gets S_OK, unlike in SetServerListXML.
HRESULT RecordStandIn::SetRecordStateXML(const QString& xml)
{
    return core_.Run(7, "SetRecordStateXML", {TextArg(xml)}, [] { return S_OK; });
}

HRESULT RecordStandIn::SetTimelineXML(const QString& xml)
{
    return core_.Run(8, "SetTimelineXML", {TextArg(xml)}, [] { return S_OK; });
}

HRESULT RecordStandIn::SetServerListXML(const QString& xml, LONG flag)
{
    return core_.Run(9, "SetServerListXML", {TextArg(xml), flag}, [&]() -> HRESULT {
        pugi::xml_document doc;
        if (!ParseXml(xml, doc))
            return E_INVALIDARG;
        // The new list is built aside and replaces the old one as a whole. XML without server
        // elements therefore empties the list, and a server without unique_id gets key 0.
        std::vector<CameraEntry> cameras;
        for (pugi::xml_node server : doc.document_element().children("server")) {
            CameraEntry c;
            c.key = server.attribute("unique_id").as_int();
            c.name = ChildText(server, "name");
            c.address = ChildText(server, "address");
            c.port = ChildText(server, "port");
            c.channel = ChildText(server, "chnl");
            cameras.push_back(std::move(c));
        }
        core_.SetCameras(std::move(cameras));
        return S_OK;
    });
}

HRESULT RecordStandIn::SetStorageState(const QString& state)
{
    return core_.Run(10, "SetStorageState", {TextArg(state)}, [] { return S_OK; });
}

HRESULT RecordStandIn::SetPrivilegesXML(const VARIANT& xml)
{
    return core_.Run(11, "SetPrivilegesXML", {xml}, [] { return S_OK; });
}

HRESULT RecordStandIn::SetProperty(LONG id, const VARIANT& value)
{
    return core_.Run(12, "SetProperty", {id, value}, [&] {
        properties_[id] = value;
        return S_OK;
    });
}

HRESULT RecordStandIn::GetProperty(LONG id, VARIANT* value)
{
    return core_.Run(13, "GetProperty", {id, OutArg()}, [&]() -> HRESULT {
        Variant v;
        auto it = properties_.find(id);
        // The order of the branches matters: a scripted answer wins over stored state, panels are
        // handled before the plain stored value, and the default height applies only when nothing
        // was set.
        if (auto answer = core_.Answer(13, id)) {
            v = *answer;
        } else if (IsPanel(id)) {
            // Only bit 1 of the stored value counts: 3 answers 3, 1 answers 1, and 0 or a value
            // that is no number also answers 1. Never set answers 3.
            const bool shown = it == properties_.end() || (it->second.ToInt32().value_or(0) & 2) != 0;
            v = Variant(static_cast<std::int32_t>(1 | (shown ? 2 : 0)));
        } else if (it != properties_.end()) {
            v = it->second;
        } else if (id == RecordProperty::RecordTreeHeight) {
            v = Variant(kDefaultRecordTreeHeight);
        } else {
            return E_INVALIDARG;
        }
        if (value)
            *value = v;
        return S_OK;
    });
}

HRESULT RecordStandIn::SetLanguageXML(const QString& xml)
{
    return core_.Run(14, "SetLanguageXML", {TextArg(xml)}, [] { return S_OK; });
}

HRESULT RecordStandIn::SetContextAnswers(const QString& first, const QString& second)
{
    return core_.Run(15, "SetContextAnswers", {TextArg(first), TextArg(second)}, [] { return S_OK; });
}

// The value does not go into properties_, so GetProperty does not see it under the same id.
HRESULT RecordStandIn::SetOption(LONG id, const VARIANT& value)
{
    return core_.Run(16, "SetOption", {id, value}, [] { return S_OK; });
}

HRESULT RecordStandIn::SetControlData(const QString& data)
{
    return core_.Run(17, "SetControlData", {TextArg(data)}, [] { return S_OK; });
}

}  // namespace standin
