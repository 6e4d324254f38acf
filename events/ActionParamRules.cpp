/*
 * Turns stored action parameters into the texts and positions the parameter editors show, and
 * turns the user's choices back into stored values. PTZ lists come from a caller-supplied source
 * whose XML answers are parsed here; with no usable answer, presets fall back to numbered defaults
 * and tours to an empty list. For the neighbour grid, the cameras are filtered first, then given
 * their value lists, then made into rows; the edited rows become neighbours again by looking up
 * each value's text. That way back needs the same value lists the rows were built from. The
 * functions keep no state between calls.
 */
#include "events/ActionParamRules.h"

#include <algorithm>

#include "common/Language.h"
#include "common/OptionTables.h"
#include "common/XmlHelpers.h"
#include "platform/Format.h"

namespace actionparam {

namespace {

// The value of an attribute or, when there is none, of a child element of that name.
std::optional<QString> AttributeOrChild(const XmlNode& element, QStringView name)
{
    if (auto value = element.Attribute(name))
        return value;
    for (const XmlNode& child : element.ChildNodes()) {
        // Only direct children are searched, and the first one with the name wins.
        if (child.IsElement() && child.Name() == name)
            return child.Text();
    }
    return std::nullopt;
}

// The elements of that name anywhere in a parsed text; none when it does not parse.
std::optional<std::vector<XmlNode>> ElementsNamed(QStringView xml, QStringView name)
{
    XmlDocument document;
    if (LoadXmlString(xml, &document) != S_OK)
        return std::nullopt;
    std::vector<XmlNode> nodes;
    // The leading "//" selects matches at any depth, so wrapper elements around them do not
    // matter. The name enters the expression as it is and must be a plain element name.
    const QString xpath = QStringLiteral("//") + name.toString();
    if (FAILED(SelectNodesToVector(document, xpath, &nodes)))
        return std::nullopt;
    return nodes;
}

}  // namespace

std::vector<QString> DefaultPresetList()
{
    std::vector<QString> list;
    list.reserve(kDefaultPresetCount);
    for (int i = 1; i <= kDefaultPresetCount; ++i)
        list.push_back(platform::FormatText(u"Preset %d", {i}));
    return list;
}

bool ApplyPresetXml(QStringView xml, std::vector<QString>* list)
{
    if (!list)
        return false;
    // Parsing finishes before the list is touched, which is what leaves it unchanged on failure.
    const auto presets = ElementsNamed(xml, u"preset");
    if (!presets)
        return false;
    // An element that is skipped leaves its entry's present name in place, and when two elements
    // share an index the later one wins.
    for (const XmlNode& preset : *presets) {
        const auto indexText = AttributeOrChild(preset, u"index");
        const auto name = AttributeOrChild(preset, u"name");
        if (!indexText || !name || name->isEmpty())
            continue;
        const auto index = platform::ParseInt32(indexText->trimmed());
        // The range check must come before the growth below, because the index decides how many
        // entries are added. With 256 entries, index 300 appends "Preset 257" to "Preset 300" and
        // then names entry 299.
        if (!index || *index < 1 || *index > kMaxPresetIndex)
            continue;
        if (static_cast<std::size_t>(*index) > list->size()) {
            // A grown list fills its gaps as the defaults would name them.
            for (int i = static_cast<int>(list->size()) + 1; i <= *index; ++i)
                list->push_back(platform::FormatText(u"Preset %d", {i}));
        }
        (*list)[static_cast<std::size_t>(*index - 1)] = *name;
    }
    return true;
}

std::optional<std::vector<QString>> ReadTourXml(QStringView xml)
{
    const auto tours = ElementsNamed(xml, u"tour");
    if (!tours)
        return std::nullopt;
    std::vector<QString> names;
    names.reserve(tours->size());
    // A tour without a name still takes an entry, since the list position is what gets stored and
    // dropping it would shift every later tour.
    for (const XmlNode& tour : *tours)
        names.push_back(AttributeOrChild(tour, u"name").value_or(QString()));
    return names;
}

std::vector<QString> CameraPresets(std::uint32_t cameraKey, const PtzSource& source)
{
    std::vector<QString> list = DefaultPresetList();
    if (source) {
        // The result can be ignored: an answer that does not parse leaves the defaults standing.
        if (const auto xml = source(cameraKey, PtzKind::Presets))
            ApplyPresetXml(*xml, &list);
    }
    return list;
}

std::vector<QString> CameraTours(std::uint32_t cameraKey, const PtzSource& source)
{
    if (!source)
        return {};
    const auto xml = source(cameraKey, PtzKind::Tours);
    if (!xml)
        return {};
    return ReadTourXml(*xml).value_or(std::vector<QString>{});
}

std::vector<QString> ActionValueList(std::int32_t actionId, const CCameraInfo* camera, const PtzSource& source)
{
    switch (actionId) {
    case kActionCameraAlarm: {
        std::vector<QString> names;
        // The list position is the row less 4, so position 0 stands for row 4 and position 3 for
        // row 7.
        for (int row = 4; row <= 7; ++row)
            names.push_back(CameraEventRow(row).name);
        return names;
    }
    case kActionGotoPreset:
        return camera ? CameraPresets(camera->GetCameraKey(), source) : std::vector<QString>{};
    case kActionPtzTour:
        return camera ? CameraTours(camera->GetCameraKey(), source) : std::vector<QString>{};
    case kActionSnapshot:
        return ::SnapshotCountList().Texts();
    default:
        return {};
    }
}

QString ActionValueLabel(std::int32_t actionId, const HandlerTexts& texts)
{
    switch (actionId) {
    case kActionCameraAlarm:
        return LangText(u"COMMON", u"alarm", QStringLiteral("Alarm"));
    case kActionGotoPreset:
        return LangText(u"LIVE_PTZ_DIALOG", u"preset", QStringLiteral("Preset"));
    case kActionPtzTour:
        return LangText(u"LIVE_PTZ_DIALOG", u"tour", QStringLiteral("Tour"));
    case kActionSnapshot: {
        QString label = texts.snapshot_count;
        // Only the break is inserted, so a space before the bracket stays at the end of the upper
        // line.
        label.replace(QLatin1Char('('), QStringLiteral("\n("));
        return label;
    }
    default:
        return {};
    }
}

int ListIndexFromParam(std::int32_t actionId, std::int32_t param)
{
    // The mask drops the On bit. For a preset, 0x8003 gives 3 - 1 = 2, the third entry; for other
    // actions it gives 3. A preset param of 0 gives -1, which is no list position.
    return (param & 0x7FFF) - (actionId == kActionGotoPreset ? 1 : 0);
}

std::int32_t ParamFromListIndex(std::int32_t actionId, int index, bool on)
{
    // Inverse of ListIndexFromParam: preset position 2 with On gives 2 + 1 + 0x8000 = 0x8003. The
    // On bit is added, not OR-ed, so the position plus its offset must lie within 0 to 0x7FFF or
    // it would disturb that bit.
    return index + (actionId == kActionGotoPreset ? 1 : 0) + (on ? HandlerActionEntry::kOnBit : 0);
}

QString CutValueText(const QString& text) { return text.left(kMaxValueTextLength); }

int FindValueText(const std::vector<QString>& list, const QString& text)
{
    const QString wanted = CutValueText(text);
    for (std::size_t i = 0; i < list.size(); ++i) {
        // Both sides are cut, so a long list text still matches the shortened form shown in the
        // grid. Texts that are equal after the cut, apart from case, resolve to the first
        // position.
        if (CutValueText(list[i]).compare(wanted, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

std::vector<const CCameraInfo*> OtherCameras(const CameraList& cameras, const CCameraInfo* source)
{
    std::vector<const CCameraInfo*> others;
    for (const auto& camera : cameras) {
        // The pointers handed out belong to the camera list and are valid only while its records
        // live. A null source excludes no camera.
        if (!camera || camera.get() == source)
            continue;
        if (source && camera->GetCameraKey() == source->GetCameraKey())
            continue;
        others.push_back(camera.get());
    }
    return others;
}

ValueLists NeighborValueLists(std::int32_t actionId, const std::vector<const CCameraInfo*>& others,
                              const std::vector<QString>& ownList, const PtzSource& source)
{
    ValueLists lists;
    for (const CCameraInfo* camera : others) {
        const std::uint32_t key = camera->GetCameraKey();
        // A key that occurs twice keeps its first list, and the source is not asked again.
        if (lists.count(key))
            continue;
        if (actionId == kActionGotoPreset)
            lists[key] = CameraPresets(key, source);
        else if (actionId == kActionPtzTour)
            lists[key] = CameraTours(key, source);
        else
            lists[key] = ownList;
    }
    return lists;
}

std::vector<NeighborRow> BuildNeighborRows(const std::vector<const CCameraInfo*>& others,
                                           const std::vector<NeighborCamera>& neighbors, int neighborMode,
                                           const ValueLists& lists)
{
    std::vector<NeighborRow> rows;
    rows.reserve(others.size());
    for (const CCameraInfo* camera : others) {
        NeighborRow row;
        row.key = camera->GetCameraKey();
        row.name = camera->GetName();
        const NeighborCamera* chosen = nullptr;
        for (const NeighborCamera& n : neighbors) {
            // Camera ids are stored signed while keys are unsigned, so the cast is needed to
            // compare them: key 0x80000001 is stored as -2147483647. NeighborsFromRows casts the
            // other way.
            if (static_cast<std::uint32_t>(n.cam_id) == row.key) {
                chosen = &n;
                break;
            }
        }
        row.selected = chosen != nullptr;
        if (neighborMode == kNeighborsWithValue) {
            const auto it = lists.find(row.key);
            const std::vector<QString> empty;
            // The reference avoids copying the list; `empty` has to be a named object so that it
            // outlives the reference.
            const std::vector<QString>& list = it == lists.end() ? empty : it->second;
            // A stored position outside the camera's list now (its presets or
            // tours changed, or none was found) shows the list's first text.
            if (chosen && chosen->param >= 0 && static_cast<std::size_t>(chosen->param) < list.size())
                row.value = CutValueText(list[static_cast<std::size_t>(chosen->param)]);
            else if (!list.empty())
                row.value = CutValueText(list.front());
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<NeighborCamera> NeighborsFromRows(const std::vector<NeighborRow>& rows, int neighborMode,
                                              const ValueLists& lists)
{
    std::vector<NeighborCamera> neighbors;
    for (const NeighborRow& row : rows) {
        if (!row.selected)
            continue;
        NeighborCamera n;
        n.cam_id = static_cast<std::int32_t>(row.key);
        // Unlike the action's own param, a neighbour's param is a plain zero-based position, with
        // no preset offset and no On bit. -1 means no value.
        n.param = -1;
        if (neighborMode == kNeighborsWithValue) {
            const auto it = lists.find(row.key);
            if (it != lists.end())
                n.param = FindValueText(it->second, row.value);
        }
        neighbors.push_back(n);
    }
    return neighbors;
}

std::vector<QString> DwellListTexts(const QString& continuous)
{
    std::vector<QString> texts;
    // One text per table entry in table order, so a position in this list can be passed straight
    // to DwellAt.
    for (std::int32_t seconds : DwellTimeTable)
        texts.push_back(seconds == 0 ? continuous : QString::number(seconds));
    return texts;
}

std::int32_t DwellAt(int index)
{
    // The negative test comes first because -1 cast to an unsigned size would become a huge index.
    if (index < 0 || index >= static_cast<int>(DwellTimeTable.size()))
        return DwellTimeTable.front();
    return DwellTimeTable[static_cast<std::size_t>(index)];
}

QString TextForEdit(const QString& stored)
{
    QString text = stored;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

QString TextForStore(const QString& edited)
{
    QString text = edited;
    // Existing pairs are reduced to "\n" first; otherwise the next step would turn "\r\n" into
    // "\r\r\n".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    // The limit applies after the line breaks have grown to two characters. With 508 characters
    // followed by a break, the cut at 509 falls between "\r" and "\n", and the check below removes
    // the leftover "\r", leaving 508.
    text = text.left(kMaxEditTextLength);
    if (text.endsWith(QLatin1Char('\r')))
        text.chop(1);
    return text;
}

QString CutEditText(const QString& text) { return text.left(kMaxEditTextLength); }

// For example, 0 becomes 1 and 250 becomes 100.
int ClampRepeat(int repeat) { return std::clamp(repeat, kMinRepeat, kMaxRepeat); }

}  // namespace actionparam
