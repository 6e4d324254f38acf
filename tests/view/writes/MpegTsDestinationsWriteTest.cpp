// The MPEG-TS destinations' write (the list a servers configuration 2609
// carries, onto the read 2668), by the write table: a destination's name,
// address or port edited alone, a destination deleted or added alone,
// changes only that in the recorder's list, over the simulator's reply and
// its variants (a field left out, unknown elements, a second destination of
// one id, the destinations reordered).

#include <gtest/gtest.h>

#include "WriteTable.h"
#include "link/CommandCodes.h"
#include "view/writes/MpegTsDestinations.h"

namespace {

using editmerge::Fields;
using editmerge::Key;
using namespace writetable;

Table DestinationsTable()
{
    Table table;
    table.writeCode = static_cast<int>(kelm::kCmdSetServersConfig);
    table.name = QStringLiteral("NVR setup (Network)");
    table.document = writedocs::MpegTsDestinations();
    // The list travels inside the servers configuration.
    table.command = [](const QString& built) {
        return QStringLiteral("<srv_config>%1</srv_config>").arg(built);
    };
    table.another = [](const QString& key, const QString& value, const Fields&) -> std::optional<QString> {
        const QString field = FieldOf(key);
        if (field == u"port")
            return QString::number(value.toInt() + 2);
        if (field == u"name")
            return value + QStringLiteral(" B");
        QStringList parts = value.split(QChar('.'));
        parts.back() = parts.back() == u"77" ? QStringLiteral("78") : QStringLiteral("77");
        return parts.join(QChar('.'));
    };
    table.places = [](const QString& key, const Fields&) {
        // A destination whole: every one of its id; a field: that of the
        // first (the one the reader takes).
        const QString all = QStringLiteral("/mpeg_ts_receiver_list/ts_receiver[@id='%1']").arg(editmerge::EntryOf(key));
        if (FieldOf(key).isEmpty())
            return QStringList{all};
        return QStringList{QStringLiteral("(%1)[1]/%2").arg(all, FieldOf(key))};
    };
    table.deletable = [](const QString&) { return true; };
    table.additions = [](const Fields& read) {
        std::vector<Fields> added{{{Key(QStringLiteral("9"), QStringLiteral("name")), QStringLiteral("Lobby")},
                                   {Key(QStringLiteral("9"), QStringLiteral("address")), QStringLiteral("10.1.1.9")},
                                   {Key(QStringLiteral("9"), QStringLiteral("port")), QStringLiteral("5010")}}};
        // A field the recorder did not give, set.
        const QString port = Key(QStringLiteral("1"), QStringLiteral("port"));
        if (read.contains(Key(QStringLiteral("1"), QStringLiteral("name"))) && !read.contains(port))
            added.push_back({{port, QStringLiteral("5020")}});
        return added;
    };
    return table;
}

TEST(MpegTsDestinationsWriteTable, EachDestinationFieldEditedDeletedOrAddedAloneChangesOnlyThat)
{
    const std::vector<Reply> replies = WithVariants(
        {"recorder 2668", SimulatorReply(2668)},
        {
            {"a destination without its port", Without("/mpeg_ts_receiver_list/ts_receiver[@id='1']/port")},
            {"an unknown element", WithUnknownElement("/mpeg_ts_receiver_list")},
            {"an unknown element in a destination",
             WithUnknownElement("/mpeg_ts_receiver_list/ts_receiver[@id='2']")},
            {"a second destination of one id",
             WithCopy("/mpeg_ts_receiver_list/ts_receiver[@id='1']",
                      [](pugi::xml_node copy) { copy.child("name").text().set("Control room 2"); })},
            {"the destinations reordered", Reordered("/mpeg_ts_receiver_list/ts_receiver")},
        });
    const QStringList skipped = Check(DestinationsTable(), replies);
    EXPECT_TRUE(skipped.isEmpty()) << skipped.join(u", ").toStdString();
}

}  // namespace
