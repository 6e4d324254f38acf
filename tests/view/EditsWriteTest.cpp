// A write built when it goes out: the operator's edits onto the document the
// build reads then. The time events as the worked document.

#include <gtest/gtest.h>

#include <QString>
#include <map>
#include <memory>
#include <optional>

#include "common/EditMerge.h"
#include "common/ScheduleStore.h"
#include "common/VirtualEventScheduleStore.h"
#include "link/CommandCodes.h"
#include "view/writes/EditsWrite.h"
#include "view/writes/Network.h"
#include "view/writes/TimeEvents.h"

namespace {

// The recorder's documents by read code; a code without one fails.
class RecorderDocuments : public IRecorderReads {
public:
    bool Read(int code, QString* out) override
    {
        ++reads[code];
        const auto it = documents.find(code);
        if (it == documents.end())
            return false;
        *out = it->second;
        return true;
    }
    std::map<int, QString> documents;
    std::map<int, int> reads;
};

CVirtualEventScheduleStore TimeEventsOf(std::initializer_list<std::pair<int, std::pair<int, int>>> cells)
{
    // {time event, {channel, schedule}} of cameras at 10.0.0.1:2220
    CVirtualEventScheduleStore store;
    for (const auto& [event, cell] : cells)
        store.Insert(event, VirtualEventEntry(QStringLiteral("10.0.0.1"), 2220, cell.first, cell.second));
    return store;
}

QString DocumentOf(const CVirtualEventScheduleStore& store)
{
    XmlNode root;
    EXPECT_EQ(store.GetXmlConfig(&root), S_OK);
    return root.Xml();
}

CScheduleStore SchedulesOf(std::initializer_list<std::pair<int, const char*>> named)
{
    CScheduleStore store;
    for (const auto& [id, name] : named) {
        CGeneralSchedule schedule;
        schedule.name = QString::fromUtf8(name);
        store.Put(id, schedule);
    }
    return store;
}

QString DocumentOf(const CScheduleStore& store)
{
    QString text;
    EXPECT_EQ(store.GetXmlText(&text), S_OK);
    return text;
}

EditsWrite TimeEventWrite(const CVirtualEventScheduleStore& shown, const CVirtualEventScheduleStore& edited,
                           std::optional<CScheduleStore> schedules = std::nullopt)
{
    return EditsWrite(static_cast<int>(kelm::kCmdSetVirtualEventSchedule), QStringLiteral("Time events"),
                      writedocs::TimeEvents(
                          [](const VirtualEventEntry& camera) {
                              return camera.channel == 0 ? QStringLiteral("Front door") : QString();
                          },
                          std::move(schedules)),
                      TimeEventFields(shown), TimeEventFields(edited));
}

TEST(EditsWrite, TheTimeEventsGoOutOntoTheRecordersAsTheyAreWhenBuilt)
{
    struct Case {
        const char* what;
        CVirtualEventScheduleStore shown, edited;
        std::optional<CVirtualEventScheduleStore> present;  // none: the read fails
        WriteBuild::Kind kind;
        std::optional<CVirtualEventScheduleStore> sent;
        const char* told = "";
    };
    const Case cases[] = {
        {"the recorder changed another camera: it stays", TimeEventsOf({{0, {0, 7}}}), TimeEventsOf({{0, {0, 9}}}),
         TimeEventsOf({{0, {0, 7}}, {1, {1, 8}}}), WriteBuild::Kind::Send, TimeEventsOf({{0, {0, 9}}, {1, {1, 8}}})},
        {"the recorder changed the camera edited", TimeEventsOf({{0, {0, 7}}}), TimeEventsOf({{0, {0, 9}}}),
         TimeEventsOf({{0, {0, 8}}}), WriteBuild::Kind::Refused, std::nullopt, "Front door: Time event 1"},
        {"the read fails", TimeEventsOf({{0, {0, 7}}}), TimeEventsOf({{0, {0, 9}}}), std::nullopt, WriteBuild::Kind::ReadFailed,
         std::nullopt, "\"Time events\" could not be read"},
        {"the recorder holds the edit already", TimeEventsOf({{0, {0, 7}}}), TimeEventsOf({{0, {0, 9}}}), TimeEventsOf({{0, {0, 9}}}),
         WriteBuild::Kind::Nothing, std::nullopt},
        {"a time event taken away; the recorder's other stays", TimeEventsOf({{0, {0, 7}}}), TimeEventsOf({}),
         TimeEventsOf({{0, {0, 7}}, {3, {1, 8}}}), WriteBuild::Kind::Send, TimeEventsOf({{3, {1, 8}}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecorderDocuments recorder;
        if (c.present)
            recorder.documents[2665] = DocumentOf(*c.present);
        EditsWrite write = TimeEventWrite(c.shown, c.edited);
        const WriteBuild built = write.Build(recorder);
        EXPECT_EQ(built.kind, c.kind);
        EXPECT_EQ(recorder.reads[2665], 1) << "read as it is built";
        if (c.sent) {
            CVirtualEventScheduleStore sent;
            ASSERT_EQ(sent.ReadDocument(built.text), S_OK) << built.text.toStdString();
            EXPECT_EQ(sent, *c.sent);
        }
        EXPECT_TRUE(built.reason.contains(QString::fromUtf8(c.told))) << built.reason.toStdString();
    }
}

// An edit that names a schedule the window was handed and the recorder has
// deleted since refuses the write; one made in the window meanwhile (not
// handed) is left to the schedules' own write queued before.
TEST(EditsWrite, TimeEventsOnADeletedScheduleAreRefused)
{
    const CScheduleStore handed = SchedulesOf({{7, "Night"}, {9, "Office hours"}});
    RecorderDocuments recorder;
    recorder.documents[2665] = DocumentOf(TimeEventsOf({{0, {0, 7}}}));
    recorder.documents[2667] = DocumentOf(SchedulesOf({{7, "Night"}}));
    {
        EditsWrite write = TimeEventWrite(TimeEventsOf({{0, {0, 7}}}), TimeEventsOf({{0, {0, 9}}}), handed);
        const WriteBuild built = write.Build(recorder);
        EXPECT_EQ(built.kind, WriteBuild::Kind::Refused);
        EXPECT_TRUE(built.reason.contains(QStringLiteral("Office hours"))) << built.reason.toStdString();
    }
    {
        EditsWrite write = TimeEventWrite(TimeEventsOf({{0, {0, 7}}}), TimeEventsOf({{0, {0, 11}}}), handed);
        EXPECT_EQ(write.Build(recorder).kind, WriteBuild::Kind::Send) << "schedule 11 was made in the window";
    }
    recorder.documents.erase(2667);
    EditsWrite write = TimeEventWrite(TimeEventsOf({{0, {0, 7}}}), TimeEventsOf({{0, {0, 9}}}), handed);
    EXPECT_EQ(write.Build(recorder).kind, WriteBuild::Kind::Refused) << "schedules that cannot be read refuse";
}

TEST(EditsWrite, AWriteOfNoEditKnowsItAndAReadOfAnotherDocumentRefuses)
{
    EXPECT_TRUE(TimeEventWrite(TimeEventsOf({{0, {0, 7}}}), TimeEventsOf({{0, {0, 7}}})).Unedited());
    RecorderDocuments recorder;
    recorder.documents[2665] = QStringLiteral("<general_schedule/>");
    EditsWrite write = TimeEventWrite(TimeEventsOf({{0, {0, 7}}}), TimeEventsOf({{0, {0, 9}}}));
    EXPECT_EQ(write.Build(recorder).kind, WriteBuild::Kind::ReadFailed);
}

}  // namespace

// After an apply the recorder took, the window stands on its own edits: the
// operator applying again in it is never refused, and a value another
// operator changed meanwhile, which the window still shows as before, is no
// edit of his; his edit of it later meets that change and is refused.
TEST(EditsWrite, AWindowStandsOnItsOwnEditsOnceTheRecorderTookThem)
{
    const auto network = [](const char* primary, const char* secondary) {
        return QStringLiteral("<network><port control=\"2220\" relay=\"2323\"/><dns><automatic>0</automatic>"
                              "<prim_dns>%1</prim_dns><sec_dns>%2</sec_dns></dns></network>")
            .arg(QString::fromUtf8(primary), QString::fromUtf8(secondary));
    };
    const WriteDocument document = writedocs::Network();
    const QString dns = QStringLiteral("dns");
    const QString primary = editmerge::Key(dns, QStringLiteral("prim_dns"));
    const QString secondary = editmerge::Key(dns, QStringLiteral("sec_dns"));

    WindowBaseline baseline;
    const editmerge::Fields opened = *document.fields(network("10.0.0.1", "10.0.0.2"));
    baseline.Show(opened);
    // What the window shows, as the document's fields.
    editmerge::Fields window = opened;

    // A write of the window's apply, built onto what the recorder holds, and
    // told to the window once the recorder took it.
    const auto apply = [&](editmerge::Fields after, const QString& present) {
        const std::optional<editmerge::Fields> edited = baseline.Edited(window, after);
        EXPECT_TRUE(edited.has_value());
        auto write = std::make_shared<EditsWrite>(2628, QStringLiteral("Network"), document, *baseline.Shown(),
                                                  edited.value_or(editmerge::Fields()));
        const unsigned number = baseline.Applied(write->Edited());
        write->OnTaken([&baseline, number](const editmerge::Fields& shown) { baseline.Taken(number, shown); });
        const WriteBuild built = write->BuildFrom(present, nullptr);
        if (built.kind == WriteBuild::Kind::Send)
            write->Ended(RecorderWrite::End::Sent);
        window = std::move(after);
        return built;
    };

    // Another operator changes the secondary server; this one the primary.
    editmerge::Fields after = window;
    after[primary] = QStringLiteral("10.0.0.9");
    WriteBuild built = apply(after, network("10.0.0.1", "10.0.0.7"));
    ASSERT_EQ(built.kind, WriteBuild::Kind::Send);
    EXPECT_TRUE(built.text.contains(QStringLiteral("<prim_dns>10.0.0.9</prim_dns>"))) << built.text.toStdString();
    EXPECT_TRUE(built.text.contains(QStringLiteral("<sec_dns>10.0.0.7</sec_dns>"))) << built.text.toStdString();
    EXPECT_EQ(baseline.Shown()->at(secondary), QStringLiteral("10.0.0.2")) << "as the window still shows it";

    // Again the primary, alone on the recorder now: taken.
    after = window;
    after[primary] = QStringLiteral("10.0.0.10");
    built = apply(after, network("10.0.0.9", "10.0.0.7"));
    ASSERT_EQ(built.kind, WriteBuild::Kind::Send) << built.reason.toStdString();
    EXPECT_TRUE(built.text.contains(QStringLiteral("<prim_dns>10.0.0.10</prim_dns>"))) << built.text.toStdString();

    // The secondary as the window still shows it, edited: the other
    // operator's change is met.
    after = window;
    after[secondary] = QStringLiteral("10.0.0.3");
    built = apply(after, network("10.0.0.10", "10.0.0.7"));
    EXPECT_EQ(built.kind, WriteBuild::Kind::Refused);
}

// An apply whose write the recorder did not take leaves its edits the
// window's: the next apply, of another field, carries them again onto what the
// recorder holds; one the window made again since is not carried twice, and
// a window shown anew forgets them.
TEST(EditsWrite, AnEditTheRecorderDidNotTakeGoesWithTheWindowsNextApply)
{
    const auto network = [](const char* primary, const char* secondary) {
        return QStringLiteral("<network><port control=\"2220\" relay=\"2323\"/><dns><automatic>0</automatic>"
                              "<prim_dns>%1</prim_dns><sec_dns>%2</sec_dns></dns></network>")
            .arg(QString::fromUtf8(primary), QString::fromUtf8(secondary));
    };
    const WriteDocument document = writedocs::Network();
    const QString primary = editmerge::Key(QStringLiteral("dns"), QStringLiteral("prim_dns"));
    const QString secondary = editmerge::Key(QStringLiteral("dns"), QStringLiteral("sec_dns"));

    WindowBaseline baseline;
    const editmerge::Fields opened = *document.fields(network("10.0.0.1", "10.0.0.2"));
    baseline.Show(opened);
    editmerge::Fields window = opened;
    QString held = network("10.0.0.1", "10.0.0.2");  // what the recorder holds
    // The window's apply: its write, and whether the recorder took it.
    const auto apply = [&](editmerge::Fields after, bool taken) {
        const std::optional<editmerge::Fields> edited = baseline.Edited(window, after);
        EXPECT_TRUE(edited.has_value());
        auto write = std::make_shared<EditsWrite>(2628, QStringLiteral("Network"), document, *baseline.Shown(),
                                                  edited.value_or(editmerge::Fields()));
        const unsigned shownWindow = baseline.Window();
        const unsigned number = baseline.Applied(write->Edited());
        write->OnTaken([&baseline, number](const editmerge::Fields& shown) { baseline.Taken(number, shown); });
        write->OnNotTaken([&baseline, shownWindow, shown = write->Shown(), edits = write->Edited()] {
            EXPECT_TRUE(baseline.NotTaken(shownWindow, shown, edits));
        });
        const WriteBuild built = write->BuildFrom(held, nullptr);
        EXPECT_EQ(built.kind, WriteBuild::Kind::Send) << built.reason.toStdString();
        if (taken)
            held = built.text;
        write->Ended(taken ? RecorderWrite::End::Sent : RecorderWrite::End::Refused);
        window = std::move(after);
        return built;
    };

    editmerge::Fields after = window;
    after[primary] = QStringLiteral("10.0.0.9");
    ASSERT_EQ(apply(after, false).kind, WriteBuild::Kind::Send);
    // The secondary next: the refused primary goes with it.
    after = window;
    after[secondary] = QStringLiteral("10.0.0.8");
    WriteBuild built = apply(after, true);
    ASSERT_EQ(built.kind, WriteBuild::Kind::Send) << built.reason.toStdString();
    EXPECT_TRUE(built.text.contains(QStringLiteral("<prim_dns>10.0.0.9</prim_dns>"))) << built.text.toStdString();
    EXPECT_TRUE(built.text.contains(QStringLiteral("<sec_dns>10.0.0.8</sec_dns>"))) << built.text.toStdString();

    // Refused once more, then the window is shown anew: nothing is carried.
    after = window;
    after[primary] = QStringLiteral("10.0.0.5");
    apply(after, false);
    baseline.Show(*document.fields(held));
    window = *document.fields(held);
    after = window;
    after[secondary] = QStringLiteral("10.0.0.4");
    built = apply(after, true);
    ASSERT_EQ(built.kind, WriteBuild::Kind::Send);
    EXPECT_TRUE(built.text.contains(QStringLiteral("<prim_dns>10.0.0.9</prim_dns>"))) << built.text.toStdString();
    EXPECT_FALSE(baseline.NotTaken(0, opened, opened)) << "a window no more shown";
}
