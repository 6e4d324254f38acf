// The storage configuration's write (2643 onto the read 2642), by the write
// table: a disk's setting or the delete-old days edited alone (or set where
// the recorder gave none) changes that value alone in the recorder's storage
// status, over the simulator's replies and their variants (the delete-old
// days left out, a disk's setting left out, unknown elements, two disks of
// one name, the disks reordered).

#include <gtest/gtest.h>

#include "WriteTable.h"
#include "link/CommandCodes.h"
#include "view/StorageXml.h"
#include "view/writes/Storage.h"

namespace {

using editmerge::Fields;
using editmerge::Key;
using namespace writetable;

const QString kDaysKey = Key(QStringLiteral("delete_old_files"), QStringLiteral("days"));

// The disk an entry names: "(//disk[name='<name>'])[<place>]".
QString DiskPlace(const QString& entry)
{
    QString name = entry.mid(QStringLiteral("disk:").size());
    QString place = QStringLiteral("1");
    if (const qsizetype at = name.lastIndexOf(QChar(0x1e)); at >= 0) {
        place = name.mid(at + 1);
        name = name.left(at);
    }
    return QStringLiteral("(//disk[name='%1'])[%2]").arg(name, place);
}

Table StorageTable()
{
    Table table;
    table.writeCode = static_cast<int>(kelm::kCmdSetStorageConfig);
    table.name = QStringLiteral("Storage settings");
    table.document = writedocs::Storage(0);
    table.make = [](const Fields& shown, const Fields& edited) {
        return writedocs::StorageWrite(QStringLiteral("Storage settings"), 0, shown, edited);
    };
    table.another = [](const QString& key, const QString& value, const Fields&) -> std::optional<QString> {
        const QString field = FieldOf(key);
        if (field == u"enable" || field == u"is_recycle")
            return value == u"1" ? QStringLiteral("0") : QStringLiteral("1");
        if (field == u"days")
            return value == u"0" ? QStringLiteral("7") : QString::number(value.toInt() + 15);
        if (field == u"force_change")
            return QString::number(value.toInt() + 60);
        return QString::number(value.toInt() + 1024);  // reserved, hash_size
    };
    table.places = [](const QString& key, const Fields&) {
        if (key == kDaysKey)
            return QStringList{QStringLiteral("/storage_status/delete_old_files/@days")};
        if (key == editmerge::EntryOf(key) && key.startsWith(QStringLiteral("delete_old_files")))
            return QStringList{QStringLiteral("/storage_status/delete_old_files")};
        return QStringList{DiskPlace(editmerge::EntryOf(key)) + QStringLiteral("/") + FieldOf(key)};
    };
    table.additions = [](const Fields& read) {
        return read.contains(kDaysKey) ? std::vector<Fields>{}
                                       : std::vector<Fields>{{{kDaysKey, QStringLiteral("14")}},
                                                             {{kDaysKey, QStringLiteral("0")}}};
    };
    return table;
}

TEST(StorageWriteTable, EachDiskSettingAndTheDaysEditedAloneChangeOnlyThatValue)
{
    std::vector<Reply> replies;
    for (const char* folder : {"recorder", "recording", "disk-full", "no-data"}) {
        std::vector<Variant> variants = {
            {"an unknown element", WithUnknownElement("/storage_status")},
            {"an unknown element in a disk", WithUnknownElement("(//disk)[1]")},
            {"a second disk of the first one's name",
             WithCopy("(//disk)[1]", [](pugi::xml_node copy) {
                 copy.child("enable").text().set("0");
                 copy.child("total_size").text().set("238475");
             })},
        };
        const QString reply = SimulatorReply(2642, folder);
        if (reply.contains(QStringLiteral("delete_old_files")))
            variants.push_back({"without the delete-old days", Without("/storage_status/delete_old_files")});
        if (reply.contains(QStringLiteral("hash_size")))
            variants.push_back({"a disk without its file size", Without("(//disk)[2]/hash_size")});
        if (reply.count(QStringLiteral("<disk>")) > 1)
            variants.push_back({"the disks reordered", Reordered("//disk")});
        const std::vector<Reply> some = WithVariants({std::string(folder) + " 2642", reply}, variants);
        replies.insert(replies.end(), some.begin(), some.end());
    }
    const QStringList skipped = Check(StorageTable(), replies);
    EXPECT_TRUE(skipped.isEmpty()) << skipped.join(u", ").toStdString();
}

// Two disks of one name are two disks: the second unticked leaves the first
// recording, and a disk's settings go back as the recorder holds them (its
// file size and interval as read, 0 included).
TEST(StorageWriteTable, TheSecondOfTwoDisksOfOneNameIsItsOwnDisk)
{
    const QString reply = Varied(SimulatorReply(2642), WithCopy("(//disk)[1]"));
    const Fields shown = *writedocs::StorageStatusFields(reply);
    Fields edited = shown;
    edited[Key(writedocs::StorageDiskEntry(QStringLiteral("Disk 1"), 2), QStringLiteral("enable"))] =
        QStringLiteral("0");
    const Sent sent = Send(StorageTable(), reply, shown, edited);
    ASSERT_EQ(sent.build.kind, WriteBuild::Kind::Send);
    ASSERT_TRUE(sent.after);
    const std::optional<storagexml::StorageStatus> after =
        storagexml::ParseStorageStatus(*sent.after, QStringLiteral("No data"));
    ASSERT_TRUE(after);
    ASSERT_EQ(after->disks.size(), 3U);
    EXPECT_EQ(after->disks[0].enable, 1) << "the first Disk 1 records on";
    EXPECT_EQ(after->disks[1].enable, 0);
    EXPECT_EQ(after->disks[2].enable, 1);
    EXPECT_FALSE(sent.command.contains(QStringLiteral("<hash_size>10240</hash_size>")));
    EXPECT_TRUE(sent.command.contains(QStringLiteral("<hash_size>0</hash_size>")));
    EXPECT_FALSE(sent.command.contains(QStringLiteral("last_error")));
}

}  // namespace
