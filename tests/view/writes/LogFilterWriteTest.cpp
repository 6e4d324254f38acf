// The event-log filter's write (2653 onto the read 2652), by the write table:
// each bit of the camera events and the recorder events' mask edited alone
// changes that mask alone in the recorder's filter, over the simulator's
// replies and their variants (a mask left out, an unknown element, a mask
// given twice, the masks reordered).

#include <gtest/gtest.h>

#include "WriteTable.h"
#include "common/EventTables.h"
#include "link/CommandCodes.h"
#include "view/writes/LogFilter.h"

namespace {

using editmerge::Fields;
using namespace writetable;

Table LogFilterTable()
{
    Table table;
    table.writeCode = static_cast<int>(kelm::kCmdSetLogFilter);
    table.name = QStringLiteral("Event log filter");
    table.document = writedocs::LogFilter(DefaultCameraEventTable(), QStringLiteral("Local event"));
    table.another = [](const QString& key, const QString& value, const Fields&) -> std::optional<QString> {
        if (ServerEventBit(key))
            return value == u"1" ? QStringLiteral("0") : QStringLiteral("1");
        const std::optional<std::uint64_t> mask = ParseHexMask(value);
        return QStringLiteral("0x") + QString::number(mask.value_or(0) ^ 0x2, 16);
    };
    table.places = [](const QString& key, const Fields&) {
        // The elements of the mask (the reader takes the last that reads).
        return QStringList{ServerEventBit(key) ? QStringLiteral("/log_events/server_events")
                                               : QStringLiteral("/log_events/local_events")};
    };
    // A mask the recorder does not give: a row set on the page adds it.
    table.additions = [](const Fields& read) {
        std::vector<Fields> added;
        if (!read.contains(ServerEventEntry(3)))
            added.push_back({{ServerEventEntry(3), QStringLiteral("0")}});
        if (!read.contains(kLocalEventsEntry))
            added.push_back({{kLocalEventsEntry, QStringLiteral("0x0")}});
        return added;
    };
    // Its other bits go as the client reads a filter without it.
    table.completed = [](const QString& key) { return ServerEventBit(key).has_value(); };
    return table;
}

std::vector<Reply> LogFilterReplies()
{
    std::vector<Reply> replies;
    for (const char* folder : {"recorder", "events"}) {
        const std::vector<Reply> some = WithVariants(
            {std::string(folder) + " 2652", SimulatorReply(2652, folder)},
            {
                {"without local_events", Without("/log_events/local_events")},
                {"without server_events", Without("/log_events/server_events")},
                {"an unknown element", WithUnknownElement("/log_events")},
                {"an unknown attribute on a mask", WithUnknownAttribute("/log_events/server_events")},
                {"the camera events twice",
                 WithCopy("/log_events/server_events", [](pugi::xml_node copy) { copy.text().set("0x10"); })},
                {"the recorder events twice, the last unreadable",
                 WithCopy("/log_events/local_events", [](pugi::xml_node copy) { copy.text().set("zz"); })},
                {"the masks reordered", Reordered("/log_events/*")},
            });
        replies.insert(replies.end(), some.begin(), some.end());
    }
    return replies;
}

TEST(LogFilterWriteTable, EachBitAndTheRecorderEventsEditedAloneChangeOnlyThatMask)
{
    const QStringList skipped = Check(LogFilterTable(), LogFilterReplies());
    EXPECT_TRUE(skipped.isEmpty()) << skipped.join(u", ").toStdString();
}

// A filter without the camera events: a row set on the page writes the mask
// the page showed (every camera event) with that row's change, never that
// row's bit alone.
TEST(LogFilterWriteTable, AMaskTheRecorderDoesNotGiveGoesWholeAsThePageShowedIt)
{
    const QString reply = QStringLiteral("<log_events><local_events>0x1</local_events></log_events>");
    const Fields shown = *LogEventFilterFields(reply);
    Fields edited = shown;
    edited[ServerEventEntry(3)] = QStringLiteral("0");
    const Sent sent = Send(LogFilterTable(), reply, shown, edited);
    ASSERT_EQ(sent.build.kind, WriteBuild::Kind::Send);
    std::uint64_t all = 0;
    for (const EventTypeInfo& row : DefaultCameraEventTable())
        all |= row.mask;
    const std::optional<LogEventFilter> after = ReadLogEventFilter(*sent.after, 0);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->serverEvents, all & ~(std::uint64_t{1} << 3));
    EXPECT_EQ(after->localEvents, 1U);
}

}  // namespace
