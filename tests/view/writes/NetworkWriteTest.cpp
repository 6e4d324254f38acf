// The recorder's network settings' write (2628 onto the read 2627), by the
// write table: each port, DNS and address field edited alone (or added where
// the recorder gave none) changes that field alone in the recorder's
// document, over the simulator's reply and its variants (a field or a group
// left out, unknown elements and attributes, a field given twice, fields
// reordered).

#include <gtest/gtest.h>

#include "WriteTable.h"
#include "link/CommandCodes.h"
#include "view/writes/Network.h"

namespace {

using editmerge::Fields;
using editmerge::Key;
using namespace writetable;

Table NetworkTable()
{
    Table table;
    table.writeCode = static_cast<int>(kelm::kCmdSetNetworkSettings);
    table.name = QStringLiteral("Network settings");
    table.document = writedocs::Network();
    table.another = [](const QString& key, const QString& value, const Fields&) -> std::optional<QString> {
        const QString field = FieldOf(key);
        if (field == u"enable_rtsp" || field == u"automatic" || field == u"ip_mode")
            return value == u"1" ? QStringLiteral("0") : QStringLiteral("1");
        if (editmerge::EntryOf(key) == u"port")
            return QString::number(value.toInt() + 1);
        // An address: its last part anew.
        QStringList parts = value.split(QChar('.'));
        parts.back() = parts.back() == u"77" ? QStringLiteral("78") : QStringLiteral("77");
        return parts.join(QChar('.'));
    };
    table.places = [](const QString& key, const Fields&) {
        const QString entry = editmerge::EntryOf(key);
        if (FieldOf(key).isEmpty())  // a group the reply lacks, made for a field added
            return QStringList{QStringLiteral("/network/") + entry};
        if (entry == u"port")
            return QStringList{QStringLiteral("/network/port/@") + FieldOf(key)};
        // The first of its name: the one the reader takes.
        return QStringList{QStringLiteral("(/network/%1/%2)[1]").arg(entry, FieldOf(key))};
    };
    table.additions = [](const Fields& read) {
        const Fields all = {
            {Key(QStringLiteral("port"), QStringLiteral("rtsp")), QStringLiteral("8554")},
            {Key(QStringLiteral("port"), QStringLiteral("http")), QStringLiteral("8080")},
            {Key(QStringLiteral("dns"), QStringLiteral("sec_dns")), QStringLiteral("9.9.9.9")},
            {Key(QStringLiteral("ip_address"), QStringLiteral("local_ip")), QStringLiteral("192.168.10.9")},
            {Key(QStringLiteral("ip_address"), QStringLiteral("ip_mode")), QStringLiteral("1")},
        };
        std::vector<Fields> added;
        for (const auto& [key, value] : all)
            if (!read.contains(key))
                added.push_back({{key, value}});
        return added;
    };
    return table;
}

TEST(NetworkWriteTable, EachFieldEditedAloneChangesOnlyThatField)
{
    const std::vector<Reply> replies = WithVariants(
        {"recorder 2627", SimulatorReply(2627)},
        {
            {"without the RTSP port", Without("/network/port/@rtsp")},
            {"without the secondary DNS", Without("/network/dns/sec_dns")},
            {"without the address", Without("/network/ip_address")},
            {"an unknown element", WithUnknownElement("/network")},
            {"an unknown element in the DNS", WithUnknownElement("/network/dns")},
            {"an unknown attribute on the ports", WithUnknownAttribute("/network/port")},
            {"the primary DNS twice",
             WithCopy("/network/dns/prim_dns", [](pugi::xml_node copy) { copy.text().set("10.0.0.1"); })},
            {"the address fields reordered", Reordered("/network/ip_address/*")},
            {"the groups reordered", Reordered("/network/*")},
        });
    const QStringList skipped = Check(NetworkTable(), replies);
    EXPECT_TRUE(skipped.isEmpty()) << skipped.join(u", ").toStdString();
}

}  // namespace
