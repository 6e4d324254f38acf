// The time events' write (2664 onto the read 2665), by the write table: a
// camera's time event set to another schedule, cleared or set alone changes
// only that camera's entries of that time event in the recorder's document,
// over the simulator's replies, a reply with more cameras, and their variants
// (a time event left out, unknown elements and attributes, a camera's entry
// given twice, entries reordered).

#include <gtest/gtest.h>

#include "WriteTable.h"
#include "common/VirtualEventScheduleStore.h"
#include "link/CommandCodes.h"
#include "view/writes/TimeEvents.h"

namespace {

using editmerge::Fields;
using namespace writetable;

// Time event 1 raised by a kelm camera and an RTSP camera; time event 3 by
// one camera under two schedules.
const QString kMoreCameras = QStringLiteral(
    "<virtual_events>"
    "<virtual_event id=\"0\"><entry camera_addr=\"192.168.10.21\" camera_port=\"2220\" camera_chnl=\"0\" "
    "schedule=\"1700000002\"/><entry camera_addr=\"rtsp://192.168.10.30/live\" camera_port=\"554\" "
    "camera_chnl=\"0\" schedule=\"1700000001\"/></virtual_event>"
    "<virtual_event id=\"1\"/>"
    "<virtual_event id=\"2\"><entry camera_addr=\"192.168.10.22\" camera_port=\"2220\" camera_chnl=\"1\" "
    "schedule=\"1700000001\"/><entry camera_addr=\"192.168.10.22\" camera_port=\"2220\" camera_chnl=\"1\" "
    "schedule=\"1700000002\"/></virtual_event>"
    "<virtual_event id=\"3\"/>"
    "</virtual_events>");

Table TimeEventsTable()
{
    Table table;
    table.writeCode = static_cast<int>(kelm::kCmdSetVirtualEventSchedule);
    table.name = QStringLiteral("Time events");
    table.document = writedocs::TimeEvents({}, std::nullopt);
    table.another = [](const QString&, const QString& value, const Fields&) -> std::optional<QString> {
        // The first entry's schedule anew.
        QStringList items = value.split(QChar(','));
        QStringList numbers = items[0].split(QChar(':'));
        const QString other = numbers[2] == u"1700000001" ? QStringLiteral("1700000003") : QStringLiteral("1700000001");
        if (items.contains(QStringLiteral("%1:%2:%3").arg(numbers[0], numbers[1], other)))
            return std::nullopt;
        numbers[2] = other;
        items[0] = numbers.join(QChar(':'));
        items.sort();
        return items.join(QChar(','));
    };
    table.places = [](const QString& key, const Fields&) {
        const std::optional<TimeEventConflict> at = TimeEventOfEntry(key);
        QString entry = QStringLiteral("(/virtual_events/virtual_event)[%1]/entry[@camera_addr='%2'")
                            .arg(at->event + 1)
                            .arg(at->camera.address);
        if (at->camera.native)
            entry += QStringLiteral(" and @camera_port='%1' and @camera_chnl='%2'")
                         .arg(at->camera.port)
                         .arg(at->camera.channel);
        return QStringList{entry + QStringLiteral("]")};
    };
    table.deletable = [](const QString&) { return true; };
    table.additions = [](const Fields&) {
        return std::vector<Fields>{
            {{TimeEventEntry(1, VirtualEventEntry(QStringLiteral("192.168.10.23"), 2220, 1, 0)),
              QStringLiteral("2220:1:1700000001")}},
            {{TimeEventEntry(0, VirtualEventEntry(QStringLiteral("onvif://192.168.10.31"), 80, 0, 0)),
              QStringLiteral("80:0:1700000002")}},
        };
    };
    return table;
}

TEST(TimeEventsWriteTable, EachCamerasTimeEventEditedClearedOrSetAloneChangesOnlyItsEntries)
{
    const std::vector<Variant> variants = {
        {"the last time event left out", Without("(/virtual_events/virtual_event)[4]")},
        {"an unknown element", WithUnknownElement("/virtual_events")},
        {"an unknown element in a time event", WithUnknownElement("(/virtual_events/virtual_event)[1]")},
        {"an unknown attribute on an entry", WithUnknownAttribute("(//entry)[1]")},
        {"a camera's entry twice", WithCopy("(//entry)[1]")},
    };
    std::vector<Reply> replies;
    for (const Reply& reply :
         {Reply{"recorder 2665", SimulatorReply(2665)}, Reply{"schedules 2665", SimulatorReply(2665, "schedules")}}) {
        const std::vector<Reply> some = WithVariants(reply, variants);
        replies.insert(replies.end(), some.begin(), some.end());
    }
    std::vector<Variant> more = variants;
    more.push_back({"a time event's entries reordered", Reordered("(/virtual_events/virtual_event)[1]/entry")});
    more.push_back({"one camera's entries reordered", Reordered("(/virtual_events/virtual_event)[3]/entry")});
    const std::vector<Reply> some = WithVariants({"more cameras", kMoreCameras}, more);
    replies.insert(replies.end(), some.begin(), some.end());
    const QStringList skipped = Check(TimeEventsTable(), replies);
    EXPECT_TRUE(skipped.isEmpty()) << skipped.join(u", ").toStdString();
}

}  // namespace
