/*
 * Moves old time-event schedules, which were identified by name, to the layout that identifies
 * them by number. The schedules are first renumbered inside the old section, recording which key
 * each name received; that map then replaces the names in the camera assignments and the schedule
 * order. Copies of the rewritten parts are appended to xmldata as virtual_events and
 * general_schedule, while the old section stays. The work is done directly in the caller's
 * document, and a failing step leaves earlier edits in place.
 */
#include "common/VirtualEventsConversion.h"

#include <QDateTime>
#include <map>

#include "platform/Format.h"
#include "platform/Log.h"

namespace {

// Goes with the count of 12 below: six items are appended to a list expected to hold six.
constexpr int kAddedSpecificTimes = 6;
constexpr QStringView kSpecificTimesNow = u"12";
constexpr QStringView kEmptySpecificTime = u"<item>\n\t<first>0</first>\n\t<second>946684800</second>\n</item>\n";

struct Failure {
    HRESULT hr;
    QString what;
};

// Ends a conversion with the failing step's text.
HRESULT Fail(Failure* failure, HRESULT hr, const char* step)
{
    *failure = {hr, QStringLiteral("%1 failed HRESULT=%2").arg(QLatin1String(step)).arg(quint32(hr), 0, 16)};
    // Handing hr back lets a step record its text and leave in one statement. For E_FAIL the text
    // ends in HRESULT=80004005.
    return hr;
}

// A copy of the node in a document of its own, ready to be appended elsewhere.
XmlNode DeepCopy(const XmlNode& node)
{
    XmlNode copy;
    // Going through text detaches the copy, so appending it does not take the original out of the
    // old section. An empty node reports failure.
    if (FAILED(CreateNodeFromXmlText(node.Xml(), &copy)) || !copy)
        return {};
    return copy;
}

XmlNode NewTopElement(QStringView name)
{
    XmlNode element;
    // The result is not checked here; callers test the returned node for null.
    CreateNodeFromFormat(&element, u"<%s class_id=\"0\" tracking_level=\"0\" version=\"0\"/>", {name.toString()});
    return element;
}

void ReplaceNames(const std::vector<XmlNode>& nodes, const std::map<QString, QString>& keys)
{
    // The loop variable is a copy of the node handle, and setting its text changes the element in
    // the document. A text that is no known old name stays.
    for (XmlNode node : nodes) {
        const auto it = keys.find(node.Text());
        if (it != keys.end())
            node.SetText(it->second);
    }
}

HRESULT Convert(const XmlDocument& document, const ScheduleKeySource& keySource, Failure* failure)
{
    XmlNode old;
    if (SelectSingleNode(document, u"./xmldata/virtual_event_schedule", &old) != S_OK)
        return S_FALSE;
    XmlNode mapScheduler;
    if (SelectSingleNode(old, u"m_mapScheduler", &mapScheduler) != S_OK)
        return S_FALSE;
    XmlNode root;
    if (SelectSingleNode(document, u"./xmldata", &root) != S_OK) {
        return Fail(failure, E_FAIL, "Getting root node");
    }
    XmlNode current;
    // Needed because the old section survives a conversion: a second run would take the numeric
    // keys for names and renumber them.
    if (SelectSingleNode(root, u"virtual_events|general_schedule", &current) == S_OK)
        return S_FALSE;  // converted before

    std::map<QString, QString> keys;  // old name -> key text
    std::vector<XmlNode> items;
    SelectNodesToVector(mapScheduler, u"item", &items);
    for (int index = 0; index < static_cast<int>(items.size()); ++index) {
        std::map<QString, XmlNode> parts;
        // The parts are looked up by the last name of each path, so second/m_vSpecificTime/count
        // is found as count.
        LoadNodeMap(items[index], u"first|second|second/m_vSpecificTime|second/m_vSpecificTime/count", &parts);
        if (!parts.count(QStringLiteral("first")) || !parts.count(QStringLiteral("second")) || !parts.count(QStringLiteral("m_vSpecificTime")) ||
            !parts.count(QStringLiteral("count"))) {
            // Such an item gets no key, so assignments naming it keep the name, yet it is still
            // copied with the map. Its index is used up all the same.
            qCWarning(lcCommon) << "An old time-event schedule without its name, data or times is left as it is";
            continue;
        }
        const QString name = parts[QStringLiteral("first")].Text();
        XmlNode second = parts[QStringLiteral("second")];
        XmlNode nameNode = second.AppendElement(u"m_szName");
        if (!nameNode) {
            return Fail(failure, E_FAIL, "Creating node m_szName");
        }
        // The name moves into the schedule's data before first, its old place, is overwritten with
        // the key.
        nameNode.SetText(name);
        const std::int32_t key = keySource(index);
        const QString keyText = platform::NumberText(static_cast<std::int64_t>(key));
        parts[QStringLiteral("first")].SetText(keyText);
        // If two items share a name, each gets its own key but references go to the later one.
        keys[name] = keyText;
        parts[QStringLiteral("count")].SetText(kSpecificTimesNow.toString());
        XmlNode times = parts[QStringLiteral("m_vSpecificTime")];
        for (int i = 0; i < kAddedSpecificTimes; ++i) {
            XmlNode empty;
            if (CreateNodeFromXmlText(kEmptySpecificTime, &empty) != S_OK || FAILED(times.AppendChild(empty))) {
                return Fail(failure, E_FAIL, "Creating ndEmptyItem");
            }
        }
    }

    XmlNode assign;
    if (SelectSingleNode(old, u"m_vsetCamAssign", &assign) == S_OK) {
        std::vector<XmlNode> names;
        SelectNodesToVector(assign, u"item/item/second", &names);
        // Replaced before the copy is taken, so that the new section carries keys instead of
        // names.
        ReplaceNames(names, keys);
        XmlNode copy = DeepCopy(assign);
        if (!copy) {
            return Fail(failure, E_FAIL, "Cloning node ndVSetCamAssign");
        }
        XmlNode events = NewTopElement(u"virtual_events");
        if (!events) {
            return Fail(failure, E_FAIL, "Creating node ndVirtualEvents");
        }
        if (HRESULT hr = events.AppendChild(copy); FAILED(hr)) {
            return Fail(failure, hr, "Appending to ndVirtualEvents");
        }
        if (HRESULT hr = root.AppendChild(events); FAILED(hr)) {
            return Fail(failure, hr, "Appending ndVirtualEvents to ndRoot");
        }
    }

    XmlNode order;
    // Without an order list no general_schedule is written, even when schedules were renumbered.
    if (SelectSingleNode(old, u"m_vScheduleOrder", &order) == S_OK) {
        std::vector<XmlNode> names;
        SelectNodesToVector(order, u"item", &names);
        ReplaceNames(names, keys);
        XmlNode orderCopy = DeepCopy(order);
        if (!orderCopy) {
            return Fail(failure, E_FAIL, "Cloning node ndVectScheduleOrder");
        }
        // Taken after the item loop, so the copy holds the new keys, names and added times.
        XmlNode mapCopy = DeepCopy(mapScheduler);
        if (!mapCopy) {
            return Fail(failure, E_FAIL, "Cloning node ndMapScheduler");
        }
        XmlNode general = NewTopElement(u"general_schedule");
        if (!general) {
            return Fail(failure, E_FAIL, "Creating node ndGeneralSchedule");
        }
        if (HRESULT hr = general.AppendChild(mapCopy); FAILED(hr)) {
            return Fail(failure, hr, "Appending ndMapSchedulerClone to ndGeneralSchedule");
        }
        if (HRESULT hr = general.AppendChild(orderCopy); FAILED(hr)) {
            return Fail(failure, hr, "Appending ndVScheduleOrder to ndGeneralSchedule");
        }
        if (HRESULT hr = root.AppendChild(general); FAILED(hr)) {
            return Fail(failure, hr, "Appending ndGeneralSchedule to ndRoot");
        }
    }
    return S_OK;
}

}  // namespace

HRESULT ConvertVirtualEventsToNewFormat(const XmlDocument& document, QString* error, const ScheduleKeySource& keys)
{
    if (!document)
        return E_INVALIDARG;
    // Read once for the whole run. XOR with different numbers then gives different keys: for 8,
    // the first three are 9, 10 and 11. Reading the clock for each item could repeat one, as 8 ^ 2
    // and 9 ^ 3 are both 10.
    const std::int32_t now = static_cast<std::int32_t>(QDateTime::currentSecsSinceEpoch() & 0xFFFFFFFF);
    ScheduleKeySource source = keys ? keys : ScheduleKeySource([now](int index) {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(now) ^ static_cast<std::uint32_t>(index + 1));
    });
    Failure failure{S_OK, {}};
    const HRESULT hr = Convert(document, source, &failure);
    // S_FALSE, meaning nothing to convert, is a success code, so it is returned without a log line
    // and error stays untouched.
    if (FAILED(hr)) {
        const QString text =
            QStringLiteral("ConvertVirtualEventsToNewFormat. Old virtual events config to new FAILED: %1").arg(failure.what);
        qCWarning(lcCommon).noquote() << text;
        if (error)
            *error = text;
    }
    return hr;
}
