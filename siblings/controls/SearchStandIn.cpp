/*
 * Keeps the search control's settings as separate parts, one XML text per part bit, and joins them
 * into one document on request. SetSettings splits a document into parts_ and rootAttributes_ and
 * refreshes the camera list in core_ from the servers part; GetSettings rebuilds a document from
 * the same two members. Both walk the table kParts, which ties each bit to its element name. The
 * other operations keep nothing here, and every call goes through core_.Run.
 */
#include "siblings/controls/SearchStandIn.h"

#include <cstring>

#include "siblings/controls/StandInEvents.h"

using platform::Variant;

namespace standin {

namespace {

struct Part {
    LONG bit;
    const char* element;
};

// The order of the rows is the order of the elements GetSettings writes. A bit without a row, such
// as 16, is ignored by both directions.
constexpr Part kParts[] = {
    {SearchSettingsKind::Bookmark, "bookmark"}, {SearchSettingsKind::Display, "display"},
    {SearchSettingsKind::AudioSetup, "audio_setup"}, {SearchSettingsKind::General, "general"},
    {SearchSettingsKind::Recorders, "servers"}, {SearchSettingsKind::State, "state"},
    {SearchSettingsKind::Playback, "playback"}, {SearchSettingsKind::Language, "search"},
};

constexpr LONG kNoBackup = -1;

// The part bits of a kind argument, which must hold an integer.
std::optional<LONG> MaskOf(const Variant& kind)
{
    return kind.IsInteger() ? kind.ToInt32() : std::nullopt;
}

std::vector<EventEntry> SearchEvents(const StandInCore& core)
{
    return Join({
        ConnectionEntries(DISPID_SEARCH_CONNECTION_STATE,
                          {ConnectionRequest::ConnectByIndex, ConnectionRequest::Disconnect}),
        NoticeEntries(core, DISPID_SEARCH_NOTICE),
    });
}

}  // namespace

SearchStandIn::SearchStandIn()
    : StandInObject(IID_IRavelSearchCtl,
                    Identity{QStringLiteral("search"), QStringLiteral("Search control (RavelSearch stand-in)"),
                             DIID__IRavelSearchCtlEvents})
{
    core_.SetEventMenu(SearchEvents(core_));
}

HRESULT SearchStandIn::GetSettings(const VARIANT& kind, VARIANT* settings)
{
    return core_.Run(9, "GetSettings", {kind, OutArg()}, [&]() -> HRESULT {
        const auto mask = MaskOf(kind);
        if (!mask)
            return E_INVALIDARG;
        Variant v;
        // The script is asked with the whole mask, not bit by bit: an answer scripted for key 3
        // serves kind 3 but not kind 1 or 2.
        if (auto answer = core_.Answer(9, *mask)) {
            v = *answer;
        } else {
            pugi::xml_document doc;
            pugi::xml_node root = doc.append_child("nvr_search");
            for (const auto& [name, value] : rootAttributes_)
                root.append_attribute(name.toUtf8().constData()).set_value(value.toUtf8().constData());
            for (const Part& part : kParts) {
                auto it = parts_.find(part.bit);
                // Each stored text is parsed into a document of its own that ends with the loop
                // pass, so the element has to be copied into the result. With kind 5 and only bit
                // 1 stored, the result holds just the bookmark element.
                pugi::xml_document element;
                if ((*mask & part.bit) && it != parts_.end() && ParseXml(it->second, element))
                    root.append_copy(element.document_element());
            }
            v = Variant(XmlText(root));
        }
        if (settings)
            *settings = v;
        return S_OK;
    });
}

HRESULT SearchStandIn::SetSettings(const VARIANT& kind, const VARIANT& xml)
{
    return core_.Run(10, "SetSettings", {kind, xml}, [&]() -> HRESULT {
        const auto mask = MaskOf(kind);
        if (!mask || !(xml.Type() == VT_BSTR || xml.IsEmpty()))
            return E_INVALIDARG;
        const QString text = xml.ToText();
        // Only the selected parts go: kind 33 drops bits 1 and 32. The root attributes and the
        // camera list stay.
        if (text.isEmpty()) {
            for (const Part& part : kParts)
                if (*mask & part.bit)
                    parts_.erase(part.bit);
            return S_OK;
        }
        pugi::xml_document doc;
        if (!ParseXml(text, doc))
            return E_INVALIDARG;
        pugi::xml_node root = doc.document_element();
        // Attributes are taken only from the common root, because a part sent as its own root
        // carries attributes that belong to that part. They replace the earlier set whatever the
        // mask is.
        if (std::strcmp(root.name(), "nvr_search") == 0) {
            rootAttributes_.clear();
            for (pugi::xml_attribute a : root.attributes())
                rootAttributes_.emplace_back(QString::fromUtf8(a.name()), QString::fromUtf8(a.value()));
        }
        for (const Part& part : kParts) {
            if (!(*mask & part.bit))
                continue;
            // The part may be the root itself or a child of it. With kind 5 and root audio_setup,
            // bit 1 finds no bookmark child and is skipped, while bit 4 matches the root.
            pugi::xml_node element = std::strcmp(root.name(), part.element) == 0 ? root : root.child(part.element);
            if (!element)
                continue;
            // The stored element is replaced as a whole, not merged with the earlier one.
            parts_[part.bit] = XmlText(element);
            if (part.bit == SearchSettingsKind::Recorders) {
                // A servers part without camera elements empties the camera list; a camera without
                // id gets key 0.
                std::vector<CameraEntry> cameras;
                for (pugi::xml_node camera : element.children("camera")) {
                    CameraEntry c;
                    c.key = camera.attribute("id").as_int();
                    c.name = QString::fromUtf8(camera.attribute("name").value());
                    cameras.push_back(std::move(c));
                }
                core_.SetCameras(std::move(cameras));
            }
        }
        return S_OK;
    });
}

HRESULT SearchStandIn::SetProperty(LONG id, const VARIANT& value)
{
    return core_.Run(12, "SetProperty", {id, value}, [] { return S_OK; });
}

HRESULT SearchStandIn::SetMonitorRect(LONG left, LONG top, LONG right, LONG bottom, LONG index)
{
    return core_.Run(13, "SetMonitorRect", {left, top, right, bottom, index}, [] { return S_OK; });
}

HRESULT SearchStandIn::GetBackupProgress(VARIANT* progress)
{
    return core_.Run(15, "GetBackupProgress", {OutArg()}, [&] {
        auto answer = core_.Answer(15);
        if (progress)
            *progress = answer ? *answer : Variant(kNoBackup);
        return S_OK;
    });
}

// Showing the backup does not start any progress: GetBackupProgress still answers -1 unless
// scripted.
HRESULT SearchStandIn::ShowBackup()
{
    return core_.Run(16, "ShowBackup", {}, [] { return S_OK; });
}

}  // namespace standin
