// The servers configuration (read 2608, written 2609) in the write table:
// every field of every camera edited alone, a camera deleted alone, a camera
// or an element added alone change that alone of the recorder's list, over
// the simulator's reply and its variants (the optional elements left out, an
// unknown element at the root, in a camera and in its recording settings,
// two cameras of one identity, the cameras reordered); nothing edited sends
// nothing. Then what the document does beyond one field: the cameras keep
// their places and ids, another operator's camera added meanwhile stays
// where the recorder put it, an address changed keeps the camera's place,
// cameras moved take the places they were moved to, and edits made one
// after another are each taken onto what the ones before made.

#include <gtest/gtest.h>

#include <cstring>

#include <QStringList>
#include <map>
#include <pugixml.hpp>

#include "WriteTable.h"
#include "common/CameraInfo.h"
#include "common/CameraList.h"
#include "common/EditMerge.h"
#include "link/CommandCodes.h"
#include "view/ServersConfigXml.h"
#include "view/writes/DocumentParts.h"
#include "view/writes/ServersConfig.h"

namespace {

using editmerge::Fields;
using editmerge::Key;

constexpr int kWrite = static_cast<int>(kelm::kCmdSetServersConfig);
const QString kNewCamera = QStringLiteral("10.0.0.77:2220:1");

// The place of a field's camera among the list's: by position for a field
// (the place of a camera never moves with a field), by id for a whole camera.
QString ServerPath(const QString& entry, const Fields& read, const QString& reply, bool whole)
{
    const QStringList entries = writedocs::ServerEntries(reply).value_or(QStringList());
    const qsizetype at = entries.indexOf(entry);
    if (!whole)
        return QStringLiteral("/srv_config/server_list/server[%1]").arg(at < 0 ? entries.size() + 1 : at + 1);
    if (at < 0) {
        // An added camera: the next free place (after the largest id, and
        // after the last camera).
        pugi::xml_document document;
        const QByteArray utf8 = reply.toUtf8();
        document.load_buffer(utf8.constData(), static_cast<std::size_t>(utf8.size()));
        const pugi::xpath_node_set servers = document.select_nodes("/srv_config/server_list/server");
        qint64 last = static_cast<qint64>(servers.size());
        for (const pugi::xpath_node& server : servers)
            last = std::max<qint64>(last, server.node().attribute("id").as_llong());
        return QStringLiteral("/srv_config/server_list/server[@id='%1']").arg(last + 1);
    }
    (void)read;
    pugi::xml_document document;
    const QByteArray utf8 = reply.toUtf8();
    document.load_buffer(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    const pugi::xpath_node_set servers = document.select_nodes("/srv_config/server_list/server");
    return QStringLiteral("/srv_config/server_list/server[@id='%1']")
        .arg(QString::fromUtf8(servers[static_cast<std::size_t>(at)].node().attribute("id").value()));
}

// The XPath of one field below its camera.
QString FieldPath(const QString& field)
{
    QString rest = field;
    QString path;
    if (rest.startsWith(QStringLiteral("rec_cfg/"))) {
        path = QStringLiteral("/rec_cfg[1]");
        rest = rest.mid(8);
    } else if (rest.startsWith(QStringLiteral("rec_cfg@"))) {
        return QStringLiteral("/rec_cfg[1]/@") + rest.mid(8);
    }
    QString attribute;
    if (const qsizetype at = rest.indexOf(u'@'); at >= 0) {
        attribute = rest.mid(at + 1);
        rest = rest.left(at);
    }
    if (!rest.isEmpty()) {
        int nth = 1;
        if (const qsizetype hash = rest.indexOf(u'#'); hash >= 0) {
            nth = rest.mid(hash + 1).toInt();
            rest = rest.left(hash);
        }
        path += QStringLiteral("/%1[%2]").arg(rest).arg(nth);
    }
    if (!attribute.isEmpty())
        path += QStringLiteral("/@") + attribute;
    return path;
}

// Another valid value: a text changed, a number another, markup with its
// first text (or else its first attribute) changed; an address of the same
// camera by another transport.
std::optional<QString> Another(const QString& key, const QString& value, const Fields&)
{
    const QString field = key.mid(editmerge::EntryOf(key).size() + 1);
    if (field == u"address") {
        // Another address is another camera in the recorder's list (another
        // key): only the transport of the recorder's own URLs keeps it.
        if (value.startsWith(QStringLiteral("kelm://")))
            return QStringLiteral("kelm-udp://") + value.mid(7);
        return std::nullopt;
    }
    if (value.isEmpty())
        return QStringLiteral("1");
    bool number = false;
    const qint64 n = value.toLongLong(&number);
    if (number)
        return QString::number(n + 1);
    if (!value.startsWith(u'<'))
        return value + QStringLiteral(" 2");
    for (qsizetype i = 0; i + 1 < value.size(); ++i)
        if (value[i] == u'>' && value[i + 1] != u'<')
            return value.left(i + 1) + u'X' + value.mid(i + 1);
    if (const qsizetype quote = value.indexOf(QStringLiteral("=\"")); quote >= 0)
        return value.left(quote + 2) + u'x' + value.mid(quote + 2);
    return std::nullopt;
}

writetable::Table ServersTable(const QString& reply)
{
    writetable::Table table;
    table.writeCode = kWrite;
    table.name = QStringLiteral("NVR setup (Cameras)");
    table.document = writedocs::ServersConfig();
    table.another = Another;
    table.places = [reply](const QString& key, const Fields& read) {
        const QString entry = editmerge::EntryOf(key);
        // A whole camera, or any field of one the reply does not hold.
        if (entry == key || !writedocs::ServerEntries(reply).value_or(QStringList()).contains(entry))
            return QStringList{ServerPath(entry, read, reply, true)};
        return QStringList{ServerPath(entry, read, reply, false) + FieldPath(key.mid(entry.size() + 1))};
    };
    // The first of two cameras of one identity deleted: the second is the
    // first of its identity then, under the key "#2" no longer names (see
    // TheSecondOfTwoCamerasOfOneIdentityStaysAsItWas).
    table.deletable = [reply](const QString& entry) {
        return !writedocs::ServerEntries(reply).value_or(QStringList()).contains(entry + QStringLiteral("#2"));
    };
    table.additions = [](const Fields& read) {
        std::vector<Fields> added;
        // A camera added: the first camera's fields under another address.
        const QString first = editmerge::Entries(read).value(0);
        Fields camera;
        for (const auto& [field, value] : editmerge::FieldsOf(read, first))
            camera[Key(kNewCamera, field)] = value;
        camera[Key(kNewCamera, QStringLiteral("address"))] = QStringLiteral("kelm://10.0.0.77:2220//video1");
        camera[Key(kNewCamera, QStringLiteral("name"))] = QStringLiteral("Gate");
        added.push_back(camera);
        // An element a camera lacks (its place among the known ones), and
        // one the client does not know.
        for (const QString& entry : editmerge::Entries(read)) {
            if (!read.contains(Key(entry, QStringLiteral("alarms_name")))) {
                added.push_back({{Key(entry, QStringLiteral("alarms_name")), QStringLiteral("<alarm>Horn</alarm>")}});
                added.push_back({{Key(entry, QStringLiteral("tour_list")), QStringLiteral("<tour id=\"1\"/>")},
                                 {Key(entry, QStringLiteral("tour_list@enabled")), QStringLiteral("1")}});
                added.push_back({{Key(entry, QStringLiteral("rec_cfg/shedul")), QStringLiteral("0101")}});
                break;
            }
        }
        return added;
    };
    return table;
}

std::vector<writetable::Reply> Replies()
{
    using namespace writetable;
    const Reply recorder{"2608", SimulatorReply(static_cast<int>(kelm::kCmdGetServersConfig))};
    return WithVariants(
        recorder,
        {{"no alarm names", Without("//server/alarms_name")},
         {"no sensor names", Without("//server/sensors_name")},
         {"no relays", Without("//server/ss_name|//server/ss_address|//server/ss_login|//server/ss_pass")},
         {"no MPEG-TS streaming", Without("//server/mpeg_ts_streaming")},
         {"no start time", Without("/srv_config/start_time")},
         {"no events", Without("//server/rec_cfg/event_list")},
         {"an unknown element at the root", WithUnknownElement("/srv_config")},
         {"an unknown element in a camera", WithUnknownElement("/srv_config/server_list/server[2]")},
         {"an unknown element in the recording settings",
          WithUnknownElement("/srv_config/server_list/server[1]/rec_cfg")},
         {"an unknown attribute of a camera", WithUnknownAttribute("/srv_config/server_list/server[3]")},
         {"two cameras of one identity",
          WithCopy("/srv_config/server_list/server[2]",
                   [](pugi::xml_node copy) { copy.child("name").text().set("Lobby, second stream"); })},
         {"the cameras reordered", Reordered("/srv_config/server_list/server")}});
}

TEST(ServersConfigWrite, EachFieldEditedAloneChangesThatAloneOfTheRecordersList)
{
    for (const writetable::Reply& reply : Replies()) {
        const QStringList skipped = writetable::Check(ServersTable(reply.text), {reply});
        // Only an RTSP address (every other address is another camera).
        for (const QString& key : skipped)
            EXPECT_TRUE(key.endsWith(QStringLiteral("\x1f" "address")) && key.startsWith(QStringLiteral("rtsp")))
                << "not edited: " << key.toStdString();
    }
}

// ---- Beyond one field -------------------------------------------------------------------

// The texts of an element of each camera, in the list's order.
QStringList ServerTexts(const QString& document, const char* element)
{
    QStringList texts;
    pugi::xml_document parsed;
    const QByteArray utf8 = document.toUtf8();
    if (!parsed.load_buffer(utf8.constData(), static_cast<std::size_t>(utf8.size())))
        return {QStringLiteral("(does not parse)")};
    for (const pugi::xpath_node& server : parsed.select_nodes("//server_list/server"))
        texts << (QString::fromUtf8(element).startsWith(u'@')
                      ? QString::fromUtf8(server.node().attribute(element + 1).value())
                      : QString::fromUtf8(server.node().child(element).text().get()));
    return texts;
}


// Two cameras of one identity: the first deleted, the second stays as it
// was (the recorder's list keys it as the first of its identity then).
TEST(ServersConfigWrite, TheSecondOfTwoCamerasOfOneIdentityStaysAsItWas)
{
    const QString read = writetable::Varied(
        writetable::SimulatorReply(static_cast<int>(kelm::kCmdGetServersConfig)),
        writetable::WithCopy("/srv_config/server_list/server[2]", [](pugi::xml_node copy) {
            copy.child("name").text().set("Lobby, second stream");
        }));
    const Fields shown = *writedocs::ServersConfigFields(read);
    const QString lobby = QStringLiteral("192.168.10.21:2220:2");
    Fields edited;
    for (const auto& [key, value] : shown)
        if (editmerge::EntryOf(key) != lobby)
            edited[key] = value;
    std::map<QString, QString> keys;
    const QString made = writedocs::EditServerList(read, edited, {}, &keys);
    EXPECT_EQ(keys[lobby + QStringLiteral("#2")], lobby);
    EXPECT_EQ(*writedocs::ServersConfigFields(made), writedocs::Rekeyed(edited, keys));
    EXPECT_EQ(ServerTexts(made, "name").value(1), QStringLiteral("Lobby, second stream"));
}

QString RecorderList() { return writetable::SimulatorReply(static_cast<int>(kelm::kCmdGetServersConfig)); }

Fields WithField(Fields fields, const QString& entry, const char* field, const QString& value)
{
    fields[Key(entry, QString::fromUtf8(field))] = value;
    return fields;
}

Fields Added(Fields fields, const QString& entry, const QString& name)
{
    for (const auto& [field, value] : editmerge::FieldsOf(fields, QStringLiteral("192.168.10.22:2220:1")))
        fields[Key(entry, field)] = value;
    fields[Key(entry, QStringLiteral("name"))] = name;
    const QStringList parts = entry.split(u':');
    fields[Key(entry, QStringLiteral("address"))] =
        QStringLiteral("kelm://%1:%2//video%3").arg(parts[0], parts[1], parts[2]);
    return fields;
}

// Two operators add a camera at once: the second one's apply is built onto
// the list the first one's made; the first one's camera keeps its place and
// id, the second one's comes after it.
TEST(ServersConfigWrite, ACameraAddedMeanwhileStaysWhereTheRecorderPutIt)
{
    const QString read = RecorderList();
    const Fields shown = *writedocs::ServersConfigFields(read);
    const QString first = writedocs::BuildServerList(
        read, {{shown, Added(shown, QStringLiteral("10.0.0.1:2220:1"), QStringLiteral("First"))}}).document;
    ASSERT_FALSE(first.isEmpty());
    const writedocs::ServerListBuild second = writedocs::BuildServerList(
        first, {{shown, Added(shown, QStringLiteral("10.0.0.2:2220:1"), QStringLiteral("Second"))}});
    ASSERT_FALSE(second.Refused()) << second.conflicts.join(u", ").toStdString();
    EXPECT_EQ(ServerTexts(second.document, "name"),
              (QStringList{QStringLiteral("Front door"), QStringLiteral("Lobby"), QStringLiteral("Yard"),
                           QStringLiteral("Loading bay"), QStringLiteral("First"), QStringLiteral("Second")}));
    EXPECT_EQ(ServerTexts(second.document, "@id"), (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                                                          QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6")}));
}

// A camera whose address the operator changed keeps its entry and its
// place: the command changes its address in place; the list it makes keys it
// by its new identity (EditServerList tells which).
TEST(ServersConfigWrite, AnAddressChangedKeepsTheCamerasPlace)
{
    const QString read = RecorderList();
    const Fields shown = *writedocs::ServersConfigFields(read);
    const QString lobby = QStringLiteral("192.168.10.21:2220:2");
    const Fields edited = WithField(shown, lobby, "address", QStringLiteral("kelm://192.168.10.23:2220//video4"));
    std::map<QString, QString> keys;
    const QString made = writedocs::EditServerList(read, edited, {}, &keys);
    EXPECT_EQ(ServerTexts(made, "address").value(1), QStringLiteral("kelm://192.168.10.23:2220//video4"));
    EXPECT_EQ(ServerTexts(made, "name").value(1), QStringLiteral("Lobby"));
    EXPECT_EQ(keys[lobby], QStringLiteral("192.168.10.23:2220:4"));
    const Fields after = *writedocs::ServersConfigFields(made);
    EXPECT_EQ(after, writedocs::Rekeyed(edited, keys));
}

// Cameras the operator moved take the places they were moved to; each place
// keeps its id, and a camera nobody moved keeps its own.
TEST(ServersConfigWrite, MovedCamerasTakeThePlacesTheyWereMovedTo)
{
    const QString read = RecorderList();
    const QStringList entries = *writedocs::ServerEntries(read);
    writedocs::ServerListLayout layout;
    layout.order = {entries[0], entries[2], entries[1], entries[3]};
    layout.moved = true;
    const QString made = writedocs::EditServerList(read, *writedocs::ServersConfigFields(read), layout);
    EXPECT_EQ(ServerTexts(made, "name"), (QStringList{QStringLiteral("Front door"), QStringLiteral("Yard"),
                                                QStringLiteral("Lobby"), QStringLiteral("Loading bay")}));
    EXPECT_EQ(ServerTexts(made, "@id"),
              (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")}));
}

// One operator applies twice before the recorder took the first: the second
// edit (shown what the first made) goes onto what the first made; a camera
// added by the first and deleted by the second is gone, and nothing is
// refused. An edit of a field the recorder changed meanwhile is.
TEST(ServersConfigWrite, EditsOneAfterAnotherAreEachTakenOntoWhatTheFirstMade)
{
    const QString read = RecorderList();
    const Fields shown = *writedocs::ServersConfigFields(read);
    const Fields added = Added(shown, QStringLiteral("10.0.0.1:2220:1"), QStringLiteral("First"));
    const QString firstMade = writedocs::EditServerList(read, added);
    const Fields secondShown = *writedocs::ServersConfigFields(firstMade);
    Fields deleted;
    for (const auto& [key, value] : secondShown)
        if (editmerge::EntryOf(key) != QStringLiteral("10.0.0.1:2220:1"))
            deleted[key] = value;
    const writedocs::ServerListBuild both = writedocs::BuildServerList(read, {{shown, added}, {secondShown, deleted}});
    ASSERT_FALSE(both.Refused()) << both.conflicts.join(u", ").toStdString();
    EXPECT_EQ(*writedocs::ServersConfigFields(both.document), shown);

    const QString front = QStringLiteral("192.168.10.21:2220:1");
    const QString changed =
        writedocs::EditServerList(read, WithField(shown, front, "user_info1", QStringLiteral("Changed there")));
    const writedocs::ServerListBuild refused = writedocs::BuildServerList(
        changed, {{shown, WithField(shown, front, "user_info1", QStringLiteral("Changed here"))}});
    EXPECT_EQ(refused.conflicts, QStringList{QStringLiteral("Front door")});
}

// A camera's recording modes are keyed by their event sets: two operators
// each adding a mode to the Front door keep both, the second one's after the
// first one's with the next id; a mode the one deleted goes while the
// other's added one stays. Both changing the same mode is refused.
TEST(ServersConfigWrite, RecordingModesAddedByTwoOperatorsAreBothKept)
{
    const QString read = RecorderList();
    const Fields shown = *writedocs::ServersConfigFields(read);
    const QString front = QStringLiteral("192.168.10.21:2220:1");
    const QString legends = shown.at(Key(front, QStringLiteral("rec_cfg/legend_list")));
    const auto withLegend = [](const QString& list, const char* legend) { return list + QString::fromUtf8(legend); };
    const char* theirs = "<legend id=\"4\"><events_mask>0x8</events_mask><name>Theirs</name><color>6</color></legend>";
    const char* mine = "<legend id=\"4\"><events_mask>0x1008</events_mask><name>Mine</name><color>4</color></legend>";
    const QString first = writedocs::EditServerList(
        read, WithField(shown, front, "rec_cfg/legend_list", withLegend(legends, theirs)));
    const writedocs::ServerListBuild both = writedocs::BuildServerList(
        first, {{shown, WithField(shown, front, "rec_cfg/legend_list", withLegend(legends, mine))}});
    ASSERT_FALSE(both.Refused()) << both.conflicts.join(u", ").toStdString();
    // The Front door's modes in a document: "<id> <name>" each.
    const auto frontLegends = [](const QString& text, bool ids) {
        pugi::xml_document document;
        const QByteArray utf8 = text.toUtf8();
        document.load_buffer(utf8.constData(), static_cast<std::size_t>(utf8.size()));
        QStringList out;
        for (const pugi::xpath_node& legend :
             document.select_nodes("/srv_config/server_list/server[1]/rec_cfg/legend_list/legend"))
            out << (ids ? QString::fromUtf8(legend.node().attribute("id").value())
                        : QString::fromUtf8(legend.node().child("name").text().get()));
        return out;
    };
    const QStringList names = frontLegends(both.document, false);
    const QStringList ids = frontLegends(both.document, true);
    EXPECT_EQ(names, (QStringList{QStringLiteral("Off"), QStringLiteral("Continuous"), QStringLiteral("Sensor(Any)"),
                                  QStringLiteral("Motion"), QStringLiteral("Theirs"), QStringLiteral("Mine")}));
    EXPECT_EQ(ids, (QStringList{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                                QStringLiteral("4"), QStringLiteral("5")}));
    // Only the Front door's modes changed.
    const Fields made = *writedocs::ServersConfigFields(both.document);
    for (const auto& [key, value] : shown)
        if (key != Key(front, QStringLiteral("rec_cfg/legend_list")))
            EXPECT_EQ(made.at(key), value) << key.toStdString();

    // The other deletes "Motion" while this one adds his: "Motion" goes, his stays.
    QString withoutMotion = legends;
    withoutMotion.remove(QStringLiteral("<legend id=\"3\"><events_mask>0x1000</events_mask><name>Motion</name>"
                                        "<color>3</color></legend>"));
    ASSERT_NE(withoutMotion, legends);
    const QString deleted =
        writedocs::EditServerList(read, WithField(shown, front, "rec_cfg/legend_list", withoutMotion));
    const writedocs::ServerListBuild kept = writedocs::BuildServerList(
        deleted, {{shown, WithField(shown, front, "rec_cfg/legend_list", withLegend(legends, mine))}});
    ASSERT_FALSE(kept.Refused());
    EXPECT_EQ(frontLegends(kept.document, false),
              (QStringList{QStringLiteral("Off"), QStringLiteral("Continuous"), QStringLiteral("Sensor(Any)"),
                           QStringLiteral("Mine")}));
    EXPECT_EQ(frontLegends(kept.document, true),
              (QStringList{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));

    // Both rename "Motion": refused.
    QString renamedThere = legends;
    renamedThere.replace(QStringLiteral("<name>Motion</name>"), QStringLiteral("<name>There</name>"));
    QString renamedHere = legends;
    renamedHere.replace(QStringLiteral("<name>Motion</name>"), QStringLiteral("<name>Here</name>"));
    const QString there = writedocs::EditServerList(read, WithField(shown, front, "rec_cfg/legend_list", renamedThere));
    const writedocs::ServerListBuild refused = writedocs::BuildServerList(
        there, {{shown, WithField(shown, front, "rec_cfg/legend_list", renamedHere)}});
    EXPECT_EQ(refused.conflicts, QStringList{QStringLiteral("Front door")});
}

// The recorder spells its modes' masks its own way ("4", "0x0078") and the
// edit writes the camera's list in the client's ("0x4", "0x78"), with one mode
// added; nobody else changed the list. The modes the operator left go back as
// the recorder spells them, his after them with the next id.
TEST(ServersConfigWrite, RecordingModesTheOperatorLeftKeepTheRecordersSpelling)
{
    QString read = RecorderList();
    const qsizetype front = read.indexOf(QStringLiteral("<name>Front door</name>"));
    for (const auto& [client, own] : {std::pair{"<events_mask>0x4</events_mask>", "<events_mask>4</events_mask>"},
                                      std::pair{"<events_mask>0x78</events_mask>", "<events_mask>0x0078</events_mask>"}}) {
        const qsizetype at = read.indexOf(QString::fromUtf8(client), front);
        ASSERT_GT(at, front);
        read.replace(at, static_cast<qsizetype>(std::strlen(client)), QString::fromUtf8(own));
    }
    const Fields shown = *writedocs::ServersConfigFields(read);
    const QString key = Key(QStringLiteral("192.168.10.21:2220:1"), QStringLiteral("rec_cfg/legend_list"));
    QString clients = shown.at(key);
    clients.replace(QStringLiteral("<events_mask>4</events_mask>"), QStringLiteral("<events_mask>0x4</events_mask>"));
    clients.replace(QStringLiteral("<events_mask>0x0078</events_mask>"), QStringLiteral("<events_mask>0x78</events_mask>"));
    ASSERT_NE(clients, shown.at(key));
    Fields edited = shown;
    edited[key] = clients + QStringLiteral("<legend id=\"4\"><events_mask>0x8</events_mask><name>Mine</name>"
                                           "<color>4</color></legend>");
    const writedocs::ServerListBuild build = writedocs::BuildServerList(read, {{shown, edited}});
    ASSERT_FALSE(build.Refused()) << build.conflicts.join(u", ").toStdString();
    EXPECT_EQ(writedocs::ServersConfigFields(build.document)->at(key),
              shown.at(key) + QStringLiteral("<legend id=\"4\"><events_mask>0x8</events_mask><name>Mine</name>"
                                             "<color>4</color></legend>"));
    // The client's spelling alone is no edit: nothing changes.
    Fields respelled = shown;
    respelled[key] = clients;
    const writedocs::ServerListBuild same = writedocs::BuildServerList(read, {{shown, respelled}});
    ASSERT_FALSE(same.Refused());
    EXPECT_EQ(writedocs::ServersConfigFields(same.document)->at(key), shown.at(key));
}

// The command carries what its mask asks for: the mask alone, the
// destinations with the network page's bit, the recorder's list as read
// (with its edits) with a bit of the camera list.
TEST(ServersConfigWrite, TheCommandCarriesWhatItsMaskAsksFor)
{
    const QString read = RecorderList();
    const QString destinations = QStringLiteral("<mpeg_ts_receiver_list><ts_receiver id=\"1\"><name>Desk</name>"
                                                "</ts_receiver></mpeg_ts_receiver_list>");
    EXPECT_EQ(writedocs::ServersConfigCommand(0x10, destinations, read),
              QStringLiteral("<srv_config><apply_mask>16</apply_mask></srv_config>"));
    const QString network = writedocs::ServersConfigCommand(0x100, destinations, read);
    EXPECT_TRUE(network.startsWith(QStringLiteral("<srv_config><apply_mask>256</apply_mask><mpeg_ts_receiver_list>")))
        << network.toStdString();
    EXPECT_EQ(writedocs::ServersConfigFields(network), writedocs::ServersConfigFields(read));
    EXPECT_FALSE(network.contains(QStringLiteral("start_time")));
    const QString cameras = writedocs::ServersConfigCommand(0x2, destinations, read);
    EXPECT_FALSE(cameras.contains(QStringLiteral("mpeg_ts_receiver_list")));
    EXPECT_EQ(writedocs::ServersConfigFields(cameras), writedocs::ServersConfigFields(read));
}

// A window's cameras rendered as the document's fields: a camera handed
// back keeps the key of the camera it was (by lineage) whatever its
// address; a camera added takes its identity, "#2" where that key is taken.
TEST(ServersConfigWrite, RenderedCamerasKeepTheirKeysByLineage)
{
    CameraList cameras;
    cameras.push_back(std::make_unique<CCameraInfo>(u"G", u"One", u"10.0.0.1", u"2220", u"1", 0, u"TCP", u"admin",
                                                    u"pw"));
    cameras.push_back(std::make_unique<CCameraInfo>(u"G", u"Two", u"10.0.0.2", u"2220", u"1", 0, u"TCP", u"admin",
                                                    u"pw"));
    const writedocs::RenderedCameras before = writedocs::RenderCameras(cameras, {});
    EXPECT_EQ(before.order, (QStringList{QStringLiteral("10.0.0.1:2220:1"), QStringLiteral("10.0.0.2:2220:1")}));
    EXPECT_EQ(writedocs::FieldValue(before.fields, Key(QStringLiteral("10.0.0.1:2220:1"), QStringLiteral("name"))),
              QStringLiteral("One"));

    CameraList edited = CopiesOfCameraList(cameras);
    edited[0]->SetAddress(u"10.0.0.9");
    edited.push_back(std::make_unique<CCameraInfo>(u"G", u"Three", u"10.0.0.2", u"2220", u"1", 0, u"TCP", u"admin",
                                                   u"pw"));
    const writedocs::RenderedCameras after = writedocs::RenderCameras(edited, {}, before.keys, before.order);
    EXPECT_EQ(after.order, (QStringList{QStringLiteral("10.0.0.1:2220:1"), QStringLiteral("10.0.0.2:2220:1"),
                                        QStringLiteral("10.0.0.2:2220:1#2")}));
    EXPECT_EQ(writedocs::FieldValue(after.fields, Key(QStringLiteral("10.0.0.1:2220:1"), QStringLiteral("address"))),
              QStringLiteral("kelm://10.0.0.9:2220//video1"));
    EXPECT_FALSE(writedocs::MovedBetween(before.order, after.order));
}

// A camera the window showed that the recorder's list does not hold: what
// the window changed of it is no edit of the list (no camera made of one
// field); a camera the window added goes whole.
TEST(ServersConfigWrite, AnEditOfACameraTheListDoesNotHoldIsLeftOut)
{
    const Fields shown = *writedocs::ServersConfigFields(RecorderList());
    Fields before = shown;
    before[Key(QStringLiteral("10.0.0.9:2220:1"), QStringLiteral("name"))] = QStringLiteral("Only here");
    Fields after = before;
    after[Key(QStringLiteral("10.0.0.9:2220:1"), QStringLiteral("name"))] = QStringLiteral("Renamed");
    after[Key(QStringLiteral("10.0.0.5:2220:1"), QStringLiteral("name"))] = QStringLiteral("Added");
    after[Key(QStringLiteral("10.0.0.5:2220:1"), QStringLiteral("address"))] = QStringLiteral("kelm://10.0.0.5:2220//video1");
    const Fields edited = writedocs::EditOnto(shown, before, after);
    EXPECT_FALSE(edited.contains(Key(QStringLiteral("10.0.0.9:2220:1"), QStringLiteral("name"))));
    EXPECT_EQ(editmerge::FieldsOf(edited, QStringLiteral("10.0.0.5:2220:1")).size(), 2u);
    EXPECT_EQ(editmerge::FieldsOf(edited, QStringLiteral("192.168.10.21:2220:1")),
              editmerge::FieldsOf(shown, QStringLiteral("192.168.10.21:2220:1")));
}

}  // namespace
