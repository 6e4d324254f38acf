// The setup pages' writes as they are built when they go out: each document's
// fields read back what they were written from, and the operator's edits go
// onto the recorder's values read at the build (a recorder that holds other
// values than the page showed, a field both changed, a read that fails).

#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "link/CommandCodes.h"
#include "support/FakeRecorderReads.h"
#include "view/ClientSettings.h"
#include "view/writes/EditsWrite.h"
#include "view/StorageXml.h"
#include "view/writes/EditsWrite.h"
#include "view/writes/MpegTsDestinations.h"
#include "view/writes/Network.h"
#include "view/writes/SendOnlyModified.h"
#include "view/writes/Storage.h"

namespace {

using editmerge::Fields;
using editmerge::Key;

using FakeReads = testsupport::FakeRecorderReads;

// ---- Network settings ----------------------------------------------------------------------

// The recorder's network document: `dns` its primary DNS, `http` its HTTP
// port; with an element and an attribute the client does not know.
QString NetworkReply(const QString& dns, const QString& http)
{
    // The place markers are numbered by argument, not by position: %2 (the port) stands before %1
    // (the DNS). Both are filled in one arg call, so a percent sign in the first value cannot be
    // taken for the second marker.
    return QStringLiteral("<?xml version=\"1.0\"?><!-- the recorder's --><network>"
                          "<port control=\"2220\" relay=\"2323\" http=\"%2\" enable_rtsp=\"1\" rtsp=\"554\" "
                          "onvif=\"8000\"/><dns><automatic>0</automatic><prim_dns>%1</prim_dns>"
                          "<sec_dns>8.8.8.8</sec_dns></dns><ip_address><ip_mode>0</ip_mode>"
                          "<local_ip>192.168.10.2</local_ip><local_gat>192.168.10.1</local_gat>"
                          "<local_sub>255.255.255.0</local_sub></ip_address><ddns><host>cam.example</host></ddns>"
                          "</network>")
        .arg(dns, http);
}

// Holds the same values as NetworkReply for the same two arguments, so that the two can be
// compared field by field. A value changed in one must be changed in the other, or the whole-map
// comparison below fails and each network edit starts from a wrong base.
CClientSettings NetworkSettings(const QString& dns, const QString& http)
{
    CClientSettings s;
    s.m_bstrPortControl = QStringLiteral("2220");
    s.m_bstrPortRelay = QStringLiteral("2323");
    s.m_bstrPortHttp = http;
    s.m_bstrPortRtsp = QStringLiteral("554");
    s.m_bEnableRtsp = 1;
    s.m_bDnsAutomatic = 0;
    s.m_bstrPrimDns = dns;
    s.m_bstrSecDns = QStringLiteral("8.8.8.8");
    s.m_nIpMode = 0;
    s.m_bstrLocalIp = QStringLiteral("192.168.10.2");
    s.m_bstrLocalGat = QStringLiteral("192.168.10.1");
    s.m_bstrLocalSub = QStringLiteral("255.255.255.0");
    return s;
}

TEST(SetupWriteDocuments, TheNetworkFieldsOfTheRecordersDocumentAreThoseOfItsValues)
{
    // The port is handed in as 0080 while the settings below hold 80. The two maps can only be
    // equal if reading the document drops the leading zeros; without that, a port merely written
    // differently would look like a change.
    const std::optional<Fields> read =
        writedocs::Network().fields(NetworkReply(QStringLiteral("192.168.10.1"), QStringLiteral("0080")));
    ASSERT_TRUE(read);
    // Compares the maps as a whole, so a field that one side lacks or holds in excess fails the
    // test just as a differing value does.
    EXPECT_EQ(*read, writedocs::NetworkFields(NetworkSettings(QStringLiteral("192.168.10.1"), QStringLiteral("80"))))
        << "ports in their kept form, every field the client holds";
    EXPECT_FALSE(writedocs::Network().fields(QStringLiteral("<storage_status/>"))) << "another document";
    // Text cut off inside a tag gives no fields at all, which is not the same as an empty map: an
    // empty map would read as a recorder that holds none of the values.
    EXPECT_FALSE(writedocs::Network().fields(QStringLiteral("<network")));
    // A document that lacks some holds only those it has.
    const std::optional<Fields> part = writedocs::Network().fields(QStringLiteral("<network><port http=\"81\"/></network>"));
    ASSERT_TRUE(part);
    // The map has one entry, port/http with 81. Fields the document lacks are left out rather than
    // filled with empty text, so a missing value cannot pass for a value that was cleared.
    EXPECT_EQ(*part, (Fields{{Key(QStringLiteral("port"), QStringLiteral("http")), QStringLiteral("81")}}));
}

// What a network apply sends, by what the page showed, what the operator made
// of it and what the recorder holds at the build.
TEST(SetupWriteDocuments, NetworkEditsGoOntoTheRecordersValuesAtTheBuild)
{
    const QString shownDns = QStringLiteral("192.168.10.1");
    const QString otherDns = QStringLiteral("10.20.30.40");
    struct Case {
        const char* what;
        QString pageDns, pageHttp;        // the page (shown: shownDns, "80")
        std::optional<QString> recorder;  // the read at the build; none: it fails
        WriteBuild::Kind kind;
        QStringList sent;     // parts of the command
        QStringList notSent;  // parts it does not carry
    };
    const Case cases[] = {
        {"another client's DNS stays with this operator's port", shownDns, QStringLiteral("8080"),
         NetworkReply(otherDns, QStringLiteral("80")), WriteBuild::Kind::Send,
         {QStringLiteral("<prim_dns>10.20.30.40</prim_dns>"), QStringLiteral("http=\"8080\""),
          QStringLiteral("<ddns><host>cam.example</host></ddns>"), QStringLiteral("onvif=\"8000\"")},
         {QStringLiteral("<?xml"), QStringLiteral("<!--")}},
        {"a field both changed is refused", QStringLiteral("1.1.1.1"), QStringLiteral("80"),
         NetworkReply(otherDns, QStringLiteral("80")), WriteBuild::Kind::Refused, {}, {}},
        {"the recorder holds the edit already", shownDns, QStringLiteral("8080"),
         NetworkReply(shownDns, QStringLiteral("8080")), WriteBuild::Kind::Nothing, {}, {}},
        {"a read that fails sends nothing", shownDns, QStringLiteral("8080"), std::nullopt,
         WriteBuild::Kind::ReadFailed, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::map<int, QString> texts;
        // For the failing row no text is registered under 2627, and that is how the fake comes to
        // fail the read. An empty text registered there would be a different case.
        if (c.recorder)
            texts[2627] = *c.recorder;
        FakeReads reads(texts);
        // The shown fields come before the edited ones, and the order matters: the edit is the
        // difference from the first map to the second. Swapped, the change from 80 to 8080 would
        // turn into one from 8080 to 80. 2628 is the command of the write, while the build reads
        // with 2627.
        EditsWrite write(2628, QStringLiteral("Network settings"), writedocs::Network(),
                         writedocs::NetworkFields(NetworkSettings(shownDns, QStringLiteral("80"))),
                         writedocs::NetworkFields(NetworkSettings(c.pageDns, c.pageHttp)));
        const WriteBuild built = write.Build(reads);
        // Each row must have made exactly one read, also the one whose read fails, so a build
        // neither retries nor fetches anything else.
        EXPECT_EQ(reads.reads, std::vector<int>{2627});
        // A wrong kind ends the whole test, not just this row, since the checks on text and reason
        // below make sense only for the expected kind. The rows after it are then not run.
        ASSERT_EQ(built.kind, c.kind) << built.text.toStdString() << built.reason.toStdString();
        for (const QString& part : c.sent)
            EXPECT_TRUE(built.text.contains(part)) << part.toStdString() << "\n" << built.text.toStdString();
        for (const QString& part : c.notSent)
            EXPECT_FALSE(built.text.contains(part)) << part.toStdString() << "\n" << built.text.toStdString();
        // The reason has to name the field in conflict, so that the operator learns which entry
        // was not taken.
        if (c.kind == WriteBuild::Kind::Refused) {
            EXPECT_TRUE(built.reason.contains(QStringLiteral("DNS"))) << built.reason.toStdString();
        }
        // Here no single field is at fault, so the reason carries the title the write was
        // constructed with.
        if (c.kind == WriteBuild::Kind::ReadFailed) {
            EXPECT_TRUE(built.reason.contains(QStringLiteral("Network settings"))) << built.reason.toStdString();
        }
    }
}

// A page that was handed none of the values: what the operator entered goes
// onto the recorder's values read at the build, the rest as it holds them.
TEST(SetupWriteDocuments, EntriesOfAPageThatReadNothingGoOntoTheRecordersValues)
{
    FakeReads reads({{2627, NetworkReply(QStringLiteral("10.20.30.40"), QStringLiteral("80"))}});
    // Unlike EditsWrite above, this takes no shown fields, only the entries. With no base there is
    // nothing to compare the recorder's port with, so the entered 8081 replaces its 80 without
    // counting as a conflict.
    writedocs::EditsOntoRecorders write(
        2628, QStringLiteral("Network settings"), writedocs::Network(),
        {{Key(QStringLiteral("port"), QStringLiteral("http")), QStringLiteral("8081")}});
    // A single entry is enough to count as edited, and this is known before any read has taken
    // place.
    EXPECT_FALSE(write.Unedited());
    const WriteBuild built = write.Build(reads);
    ASSERT_EQ(built.kind, WriteBuild::Kind::Send);
    EXPECT_TRUE(built.text.contains(QStringLiteral("http=\"8081\""))) << built.text.toStdString();
    EXPECT_TRUE(built.text.contains(QStringLiteral("<prim_dns>10.20.30.40</prim_dns>"))) << built.text.toStdString();
    // The last read is kept as the recorder sent it, with its XML declaration and comment,
    // although the command built from it drops both. It is asked for after Build, which is what
    // does the read.
    EXPECT_EQ(write.LastRead(), NetworkReply(QStringLiteral("10.20.30.40"), QStringLiteral("80")));
}

// ---- MPEG-TS destinations --------------------------------------------------------------------

QString Destinations(const QString& inner)
{
    return QStringLiteral("<mpeg_ts_receiver_list>%1</mpeg_ts_receiver_list>").arg(inner);
}
QString Destination(int id, const QString& name, const QString& address, int port)
{
    // The markers are filled in three steps, the lowest number first: the id, then name and
    // address together, then the port. Since the port goes in last, a name or address used here
    // must not itself contain a marker such as %1, or the port would land in it.
    return QStringLiteral("<ts_receiver id=\"%1\"><name>%2</name><address>%3</address><port>%4</port></ts_receiver>")
        .arg(id)
        .arg(name, address)
        .arg(port);
}

TEST(SetupWriteDocuments, DestinationsAreKeyedByTheirIds)
{
    // The second receiver has no id. A key is made of the id and the field's name, so that
    // receiver cannot be keyed and adds nothing to the map, while the one beside it is still read.
    const std::optional<Fields> fields = writedocs::MpegTsFields(Destinations(
        Destination(1, QStringLiteral("Control room"), QStringLiteral("192.168.10.40"), 5004) +
        QStringLiteral("<ts_receiver><name>no id</name></ts_receiver>")));
    ASSERT_TRUE(fields);
    EXPECT_EQ(*fields, (Fields{{Key(QStringLiteral("1"), QStringLiteral("name")), QStringLiteral("Control room")},
                               {Key(QStringLiteral("1"), QStringLiteral("address")), QStringLiteral("192.168.10.40")},
                               {Key(QStringLiteral("1"), QStringLiteral("port")), QStringLiteral("5004")}}));
    EXPECT_FALSE(writedocs::MpegTsFields(QStringLiteral("<network/>")));
}

TEST(SetupWriteDocuments, DestinationEditsGoOntoTheRecordersList)
{
    const QString room = Destination(1, QStringLiteral("Control room"), QStringLiteral("192.168.10.40"), 5004);
    const QString wall = Destination(2, QStringLiteral("Video wall"), QStringLiteral("239.1.1.1"), 5006);
    const QString shown = Destinations(room + wall);
    // The edited and recorder columns are whole lists, both to be compared with the shown list of
    // destinations 1 and 2.
    struct Case {
        const char* what;
        QString edited;
        QString recorder;
        WriteBuild::Kind kind;
        std::optional<QString> sent;  // the list as the command carries it
    };
    const Case cases[] = {
        {"a rename onto a destination another client added",
         Destinations(Destination(1, QStringLiteral("Desk"), QStringLiteral("192.168.10.40"), 5004) + wall),
         Destinations(room + wall + Destination(3, QStringLiteral("Lobby"), QStringLiteral("10.0.0.3"), 5008)),
         WriteBuild::Kind::Send,
         Destinations(Destination(1, QStringLiteral("Desk"), QStringLiteral("192.168.10.40"), 5004) + wall +
                      Destination(3, QStringLiteral("Lobby"), QStringLiteral("10.0.0.3"), 5008))},
        {"one deleted, one added", Destinations(room + Destination(7, QStringLiteral("New"), QStringLiteral("10.0.0.7"), 6000)),
         shown, WriteBuild::Kind::Send,
         Destinations(room + Destination(7, QStringLiteral("New"), QStringLiteral("10.0.0.7"), 6000))},
        {"a deletion of one another client changed",
         Destinations(room),
         Destinations(room + Destination(2, QStringLiteral("Video wall"), QStringLiteral("239.1.1.2"), 5006)),
         WriteBuild::Kind::Refused, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeReads reads({{2668, c.recorder}});
        // Both optionals are dereferenced unchecked. This holds because both texts come from
        // Destinations and so have the root element that MpegTsFields accepts.
        EditsWrite write(2609, QStringLiteral("Camera settings"), writedocs::MpegTsDestinations(),
                         *writedocs::MpegTsFields(shown), *writedocs::MpegTsFields(c.edited));
        const WriteBuild built = write.Build(reads);
        ASSERT_EQ(built.kind, c.kind) << built.text.toStdString();
        // The text is compared as a whole and not by parts, as for the network, so the order of
        // the destinations and of their elements counts too.
        if (c.sent) {
            EXPECT_EQ(built.text, *c.sent);
        }
        // The reason names the destination by its name, since the id 2 would mean little to the
        // operator.
        if (c.kind == WriteBuild::Kind::Refused) {
            EXPECT_TRUE(built.reason.contains(QStringLiteral("Video wall"))) << built.reason.toStdString();
        }
    }
}

// ---- Storage ------------------------------------------------------------------------------------

QString StatusDisk(const QString& name, int enable, int reserved, int recycle)
{
    // Free and used size add up to the total (412233 + 541636 = 953869). The tests vary only name,
    // enable, reserved and recycle; the other values are the same for every disk.
    return QStringLiteral("<disk><name>%1</name><enable>%2</enable><total_size>953869</total_size>"
                          "<free_size>412233</free_size><used_size>541636</used_size><reserved>%3</reserved>"
                          "<hash_size>0</hash_size><force_change>0</force_change><duration>No Data</duration>"
                          "<is_recycle>%4</is_recycle><last_error>0</last_error></disk>")
        .arg(name)
        .arg(enable)
        .arg(reserved)
        .arg(recycle);
}
QString StorageReply(int days, const QString& disks)
{
    // The days go in before the disks, so a percent sign inside the disks' text is not looked at
    // again.
    return QStringLiteral("<storage_status><storage_state>0</storage_state><delete_old_files days=\"%1\"/>"
                          "<disks>%2</disks></storage_status>")
        .arg(days)
        .arg(disks);
}
std::vector<StorageDiskInfo> DisksOf(const QString& reply)
{
    // The result is dereferenced unchecked, so the reply must be a storage status that parses, as
    // those from StorageReply are.
    return storagexml::ParseStorageStatus(reply, QStringLiteral("No data"))->disks;
}

TEST(SetupWriteDocuments, TheStorageFieldsOfTheRecordersStatusAreThoseOfItsDisks)
{
    const QString reply = StorageReply(30, StatusDisk(QStringLiteral("Disk 1"), 1, 10240, 1) +
                                               StatusDisk(QStringLiteral("Disk 2"), 0, 20480, 0));
    const std::optional<Fields> read = writedocs::Storage(0).fields(reply);
    ASSERT_TRUE(read);
    // The reply carries only a number of days, no switch for deleting. Reading days 30 must equal
    // the fields built with the switch on (1) and 30.
    EXPECT_EQ(*read, writedocs::StorageFields(DisksOf(reply), 1, 30));
    // A disk's key is built from its name and not from its place in the list, so disks still match
    // when the recorder lists others before them or one has gone.
    EXPECT_EQ(read->at(Key(QStringLiteral("disk:Disk 2"), QStringLiteral("reserved"))), QStringLiteral("20480"));
    // With the switch at 0 the field becomes 0 although 30 is passed, so switching deletion off is
    // an ordinary change of this one field, from 30 to 0.
    EXPECT_EQ(writedocs::StorageFields(DisksOf(reply), 0, 30).at(Key(QStringLiteral("delete_old_files"),
                                                                     QStringLiteral("days"))),
              QStringLiteral("0"))
        << "deleting off";
    EXPECT_FALSE(writedocs::Storage(0).fields(QStringLiteral("<network/>")));
}

TEST(SetupWriteDocuments, StorageEditsGoOntoTheRecordersDisksAtTheBuild)
{
    const QString disk1 = StatusDisk(QStringLiteral("Disk 1"), 1, 10240, 1);
    const QString disk2 = StatusDisk(QStringLiteral("Disk 2"), 1, 20480, 1);
    const QString shownReply = StorageReply(30, disk1 + disk2);
    const std::vector<StorageDiskInfo> shown = DisksOf(shownReply);
    // A copy of the shown disks with a single change, so that Disk 1's enable (1 to 0) is the only
    // disk field that counts as the operator's edit in every row below.
    std::vector<StorageDiskInfo> edited = shown;
    edited[0].enable = 0;  // this operator takes Disk 1 off recording
    struct Case {
        const char* what;
        int days;  // the operator's delete-old days (shown: 30)
        QString recorder;
        WriteBuild::Kind kind;
        // For a row that is sent, these are parts of the command; for a refused one, parts of the
        // reason.
        QStringList sent;
    };
    // In the first row Disk 2's reserve was shown as 20480 and is now 40960 on the recorder; the
    // operator left it alone, so 40960 goes out. The days work alike: shown 30 and left at 30, a
    // recorder with 7 keeps 7, while 14 entered over 30 replaces the recorder's 30. A missing Disk
    // 1 leaves the edit without a target, which is refused. In the last row both changed Disk 1
    // but in different fields, enable and recycle, so both changes go: conflicts are judged by
    // field, not by disk.
    const Case cases[] = {
        {"another client's reserve and new disk stay", 30,
         StorageReply(30, disk1 + StatusDisk(QStringLiteral("Disk 2"), 1, 40960, 1) +
                              StatusDisk(QStringLiteral("Disk 3"), 1, 5120, 0)),
         WriteBuild::Kind::Send,
         {QStringLiteral("<delete_old_files days=\"30\"/>"), QStringLiteral("<name>Disk 3</name>"),
          QStringLiteral("<reserved>40960</reserved>"), QStringLiteral("<reserved>5120</reserved>"),
          QStringLiteral("<hash_size>0</hash_size>"), QStringLiteral("<force_create>1</force_create>")}},
        {"another client's delete-old days stay", 30, StorageReply(7, disk1 + disk2), WriteBuild::Kind::Send,
         {QStringLiteral("<delete_old_files days=\"7\"/>")}},
        {"this operator's days go", 14, StorageReply(30, disk1 + disk2), WriteBuild::Kind::Send,
         {QStringLiteral("<delete_old_files days=\"14\"/>")}},
        {"a disk the operator edited is gone", 30, StorageReply(30, disk2), WriteBuild::Kind::Refused,
         {QStringLiteral("Disk 1")}},
        {"another client changed what the operator edited", 30,
         StorageReply(30, StatusDisk(QStringLiteral("Disk 1"), 1, 10240, 0) + disk2), WriteBuild::Kind::Send,
         {QStringLiteral("<is_recycle>0</is_recycle>")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeReads reads({{2642, c.recorder}});
        // The shown and edited fields pass through the same function with the switch on in both,
        // so they differ only in Disk 1's enable and, in one row, in the days.
        const std::shared_ptr<EditsWrite> write =
            writedocs::StorageWrite(QStringLiteral("Storage settings"), 1, writedocs::StorageFields(shown, 1, 30),
                                    writedocs::StorageFields(edited, 1, c.days));
        const WriteBuild built = write->Build(reads);
        ASSERT_EQ(built.kind, c.kind) << built.text.toStdString() << built.reason.toStdString();
        for (const QString& part : c.sent)
            EXPECT_TRUE((c.kind == WriteBuild::Kind::Send ? built.text : built.reason).contains(part))
                << part.toStdString() << "\n"
                << built.text.toStdString() << built.reason.toStdString();
        // A refused build has no disks to read back, so the checks below are for commands that go
        // out.
        if (c.kind != WriteBuild::Kind::Send)
            continue;
        // Disk 1 goes off recording; every disk the recorder holds goes once.
        const std::optional<storagexml::StorageStatus> sent =
            storagexml::ParseStorageStatus(built.text, QStringLiteral("No data"));
        // The command is read back with the parser used for the recorder's replies, so this also
        // checks that it keeps the form of a storage status.
        ASSERT_TRUE(sent);
        // The count catches a disk that was dropped or written twice, and it must hold before the
        // first disk is looked at.
        ASSERT_EQ(sent->disks.size(), DisksOf(c.recorder).size());
        // Disk 1 comes first in the recorder's text in every row that is sent, so the first disk
        // of the command has to be it.
        EXPECT_EQ(sent->disks[0].name, QStringLiteral("Disk 1"));
        EXPECT_EQ(sent->disks[0].enable, 0);
    }
    // Nothing edited, or the recorder holds the edits: nothing to send.
    FakeReads reads({{2642, StorageReply(30, StatusDisk(QStringLiteral("Disk 1"), 0, 10240, 1) + disk2)}});
    // Shown and edited fields are the same here, and the write knows it without any read.
    EXPECT_TRUE(writedocs::StorageWrite(QStringLiteral("Storage settings"), 0, writedocs::StorageFields(shown, 1, 30),
                                        writedocs::StorageFields(shown, 1, 30))
                    ->Unedited());
    // This write does hold an edit, enable from 1 to 0, but the recorder read here already has
    // Disk 1 at 0. Only the build can find that out, which is why it takes the read to arrive at
    // Nothing.
    EXPECT_EQ(writedocs::StorageWrite(QStringLiteral("Storage settings"), 0, writedocs::StorageFields(shown, 1, 30),
                                      writedocs::StorageFields(edited, 1, 30))
                  ->Build(reads)
                  .kind,
              WriteBuild::Kind::Nothing);
}

// ---- Send only modified -------------------------------------------------------------------------

TEST(SetupWriteDocuments, TheSendOnlyModifiedSettingGoesOntoTheRecordersAtTheBuild)
{
    const QString one = QStringLiteral("<send_only_modified><record_value>1</record_value></send_only_modified>");
    const QString zero = QStringLiteral("<send_only_modified><record_value>0</record_value></send_only_modified>");
    // The two optionals mean different things when empty: no shown value is a page that had no
    // setting to show, while no recorder text is a read that fails.
    struct Case {
        const char* what;
        std::optional<int> shown;
        int edited;
        std::optional<QString> recorder;
        WriteBuild::Kind kind;
        QString sent;
    };
    // The third row's recorder answers, but with an empty text, and that counts as keeping no
    // setting, as the page had shown, so the operator's 0 goes out. In the fourth the page also
    // showed none, yet the recorder now holds 1 against the operator's 0, so the setting changed
    // on both sides and is refused.
    const Case cases[] = {
        {"the operator's change", 1, 0, one, WriteBuild::Kind::Send, zero},
        {"the recorder holds it already", 1, 0, zero, WriteBuild::Kind::Nothing, {}},
        {"a recorder that keeps no setting takes the operator's", std::nullopt, 0, QString(),
         WriteBuild::Kind::Send, zero},
        {"another client set it meanwhile", std::nullopt, 0, one, WriteBuild::Kind::Refused, {}},
        {"a read that fails", 1, 0, std::nullopt, WriteBuild::Kind::ReadFailed, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::map<int, QString> texts;
        if (c.recorder)
            texts[2624] = *c.recorder;
        FakeReads reads(texts);
        // A page without a setting gets its base from the empty text, the same form in which such
        // a recorder answers. The two then compare as unchanged. The text form returns an
        // optional, which must hold a value for empty text, as it is dereferenced here.
        const Fields shown =
            c.shown ? writedocs::SendOnlyModifiedFields(*c.shown) : *writedocs::SendOnlyModifiedFields(QString());
        const WriteBuild built = writedocs::SendOnlyModifiedWrite(QStringLiteral("Send modified settings only"), shown,
                                                                  writedocs::SendOnlyModifiedFields(c.edited))
                                     ->Build(reads);
        EXPECT_EQ(reads.reads, std::vector<int>{2624});
        ASSERT_EQ(built.kind, c.kind) << built.text.toStdString();
        // Checked for every kind: a build that sends nothing must also leave its text empty, as
        // the rows without a sent text expect.
        EXPECT_EQ(built.text, c.sent);
    }
}

}  // namespace
