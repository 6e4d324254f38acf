// The stand-in controls as the client meets them: each library serves its
// class, every operation lands in the journal at its slot, gets answer what
// was set, the script replaces answers and results, and the widget shows the
// calls without any document's content.

#include <gtest/gtest.h>

#include <QListWidget>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <pugixml.hpp>
#include <thread>
#include <tuple>

#include "platform/Com.h"
#include "platform/controls/Slots.h"
#include "siblings/controls/StandInHost.h"
#include "support/TestEnv.h"

using namespace platform;
using standin::Of;

namespace {

QString Text(const Variant& v)
{
    return v.ToText();
}

// The elements of a document's root, by name.
std::vector<std::string> RootChildren(const QString& xml, std::string* rootName = nullptr)
{
    // Names come back in document order with repeats kept, so the tests can compare order and
    // number as well as presence. Text that does not parse fails the test through EXPECT but does
    // not stop it; the caller then gets whatever was read, possibly an empty list.
    pugi::xml_document doc;
    // The bytes are kept in a variable so that pointer and length describe the same buffer during
    // the parse.
    const QByteArray utf8 = xml.toUtf8();
    EXPECT_TRUE(doc.load_buffer(utf8.constData(), utf8.size())) << xml.toStdString();
    // The root's name is handed out only on request; most callers pass nothing and look at the
    // children alone.
    if (rootName)
        *rootName = doc.document_element().name();
    std::vector<std::string> names;
    // Walks over all child nodes, so text directly under the root would show up as an empty name.
    for (pugi::xml_node n : doc.document_element().children())
        names.push_back(n.name());
    return names;
}

// The first camera has a negative key, an escaped ampersand in its name and a password, for the
// tests on key lookup, on unescaping and on what the widget may show. The PTZ values 4, 9, 1 and 0
// all differ, so a swapped field is noticed.
const QString kStandInCameras = QStringLiteral(
    "<xmldata>"
    "<server><unique_id>-5</unique_id><name>Gate &amp; Yard</name><ip>10.0.0.5</ip><port>2222</port>"
    "<channel>1</channel><password>secret-word</password><ptz_speed>4</ptz_speed><ptz_special>9</ptz_special></server>"
    "<server><unique_id>77</unique_id><name>Hall</name><ip>10.0.0.6</ip><port>2222</port><channel>2</channel>"
    "<ptz_speed>1</ptz_speed><ptz_special>0</ptz_special></server>"
    "</xmldata>");

}  // namespace

TEST(StandIns, EachLibraryServesItsOwnClassOnly)
{
    struct Case {
        // Also serves as the identity of a row: the inner loop compares these pointers, not the
        // characters.
        const char* dll;
        CLSID clsid;
        IID iid;
        const char* name;
    } cases[] = {
        {"RAVELCTL.dll", CLSID_RavelRecordCtl, IID_IRavelRecordCtl, "record"},
        {"RavelLive.dll", CLSID_RavelLiveCtl, IID_IRavelLiveCtl, "live"},
        {"RavelSearch.dll", CLSID_RavelSearchCtl, IID_IRavelSearchCtl, "search"},
    };
    for (const Case& c : cases) {
        ComPtr<IUnknown> instance;
        // A failure here ends the whole test, since every later check of the row needs the
        // instance.
        ASSERT_EQ(CreateObjectFromDll(c.clsid, QString::fromLatin1(c.dll), instance.Put()), S_OK) << c.dll;
        ComPtr<IUnknown> iface;
        // Besides its own interface, each object must answer for the widget and for the connection
        // points, which the events are advised through.
        EXPECT_EQ(instance->QueryInterface(c.iid, iface.PutVoid()), S_OK) << c.dll;
        ComPtr<IUnknown> widget;
        EXPECT_EQ(instance->QueryInterface(IID_IControlWidget, widget.PutVoid()), S_OK) << c.dll;
        ComPtr<IUnknown> container;
        EXPECT_EQ(instance->QueryInterface(IID_IConnectionPointContainer, container.PutVoid()), S_OK) << c.dll;
        // The test interface is reached from a plain IUnknown, so it works on any object created
        // from one of the libraries.
        auto probe = Of(instance.Get());
        ASSERT_TRUE(probe) << c.dll;
        EXPECT_EQ(probe->Name(), QString::fromLatin1(c.name));

        for (const Case& other : cases) {
            // Comparing pointers is enough, because both rows come from the same array: the
            // pointers are equal when the row meets itself.
            if (other.dll == c.dll)
                continue;
            ComPtr<IUnknown> none;
            // Being asked for a foreign class is an error of the library, and no object is
            // created; a foreign interface on an existing object gives E_NOINTERFACE instead.
            EXPECT_EQ(CreateObjectFromDll(other.clsid, QString::fromLatin1(c.dll), none.Put()), CO_E_ERRORINDLL)
                << c.dll << " asked for the class of " << other.dll;
            ComPtr<IUnknown> wrong;
            EXPECT_EQ(instance->QueryInterface(other.iid, wrong.PutVoid()), E_NOINTERFACE);
        }
    }
}

TEST(StandIns, EveryOperationIsJournalledAtItsSlotWithItsArguments)
{
    auto live = standin::NewLive();
    auto record = standin::NewRecord();
    auto search = standin::NewSearch();
    ASSERT_TRUE(live && record && search);
    // Plain pointers borrowed from the handles, which stay in scope to the end of the test. The
    // calls below go directly through the interfaces, not through the handle's Call.
    IRavelLiveCtl* l = live.Get();
    IRavelRecordCtl* r = record.Get();
    IRavelSearchCtl* s = search.Get();
    QString text;
    Variant value;
    double a = 0, b = 0;

    // The slots are worked out from the member pointers, not written as numbers, so the list
    // follows the interface declaration. Its order must match the calls below, because the journal
    // is compared as a sequence.
    std::vector<int> expectedLive = {
        VirtualSlotOf(&IRavelLiveCtl::SetServersXML),    VirtualSlotOf(&IRavelLiveCtl::SetConfigXML),
        VirtualSlotOf(&IRavelLiveCtl::GetConfigXML),     VirtualSlotOf(&IRavelLiveCtl::SetProperty),
        VirtualSlotOf(&IRavelLiveCtl::GetProperty),      VirtualSlotOf(&IRavelLiveCtl::GetPtzXML),
        VirtualSlotOf(&IRavelLiveCtl::GetCameraValue),   VirtualSlotOf(&IRavelLiveCtl::SetPanel),
        VirtualSlotOf(&IRavelLiveCtl::GetPanel),         VirtualSlotOf(&IRavelLiveCtl::SetModalState),
        VirtualSlotOf(&IRavelLiveCtl::SetSharedSettingsXML), VirtualSlotOf(&IRavelLiveCtl::MakeAction),
        VirtualSlotOf(&IRavelLiveCtl::SetMonitorRect),   VirtualSlotOf(&IRavelLiveCtl::SetViewMode),
        VirtualSlotOf(&IRavelLiveCtl::GetSerialCounters), VirtualSlotOf(&IRavelLiveCtl::SetPair),
        VirtualSlotOf(&IRavelLiveCtl::TourCommand),      VirtualSlotOf(&IRavelLiveCtl::SetDisplayProperty),
        VirtualSlotOf(&IRavelLiveCtl::SetSettingsXML),   VirtualSlotOf(&IRavelLiveCtl::QueryStreamSettings),
    };
    l->SetServersXML(QStringLiteral("<xmldata/>"), 1, 2);
    l->SetConfigXML(4, QStringLiteral("<lang/>"));
    l->GetConfigXML(4, &text);
    l->SetProperty(8, Variant(1));
    l->GetProperty(1, &value);
    l->GetPtzXML(5, 0, &text);
    l->GetCameraValue(5, 0, &value);
    l->SetPanel(3, Variant(3));
    l->GetPanel(3, &value);
    l->SetModalState(4);
    l->SetSharedSettingsXML(QStringLiteral("all"), 0);
    // Passes a null text and no place for the out value; the argument checks further down look at
    // how the journal keeps these two.
    l->MakeAction(-1, 202, 3, 0, QString(), nullptr);
    l->SetMonitorRect(0, 0, 1920, 1080, 0);
    l->SetViewMode(1);
    l->GetSerialCounters(&a, &b, 0);
    l->SetPair(1, 2);
    // All seven arguments are journalled; the texts at both ends and the 8 in the middle are
    // checked below.
    l->TourCommand(QStringLiteral("10.0.0.5"), 0, 0, 8, 0, 0, QStringLiteral("Round"));
    l->SetDisplayProperty(43, Variant(QStringLiteral("Ravel Manager")));
    l->SetSettingsXML(QStringLiteral("<xmldata/>"), 3, 0);
    l->QueryStreamSettings(5, 1, &text);
    // One entry per call in call order: a missing, doubled or misplaced call breaks the
    // comparison.
    EXPECT_EQ(standin::SlotsCalled(Of(live).Get()), expectedLive);

    std::vector<int> expectedRecord;
    // The record control's eleven operations fill slots 7 to 17 without a gap and are called below
    // in exactly that order.
    for (int slot = 7; slot <= 17; ++slot)
        expectedRecord.push_back(slot);
    r->SetRecordStateXML(QStringLiteral("<server_list/>"));
    r->SetTimelineXML(QStringLiteral("<timeline/>"));
    r->SetServerListXML(QStringLiteral("<server_list/>"), 1);
    r->SetStorageState(QString());
    r->SetPrivilegesXML(Variant(QStringLiteral("<user_privileges/>")));
    r->SetProperty(5, Variant(1));
    r->GetProperty(5, &value);
    r->SetLanguageXML(QStringLiteral("<lang/>"));
    r->SetContextAnswers(QStringLiteral("<a/>"), QString());
    // The null value has to survive into the journal, see the last check of this test.
    r->SetOption(3, Variant::Null());
    r->SetControlData(QStringLiteral("<control/>"));
    EXPECT_EQ(standin::SlotsCalled(Of(record).Get()), expectedRecord);
    // Ties the literal range above to the declaration: an operation inserted before this one would
    // move it off 17.
    EXPECT_EQ(VirtualSlotOf(&IRavelRecordCtl::SetControlData), 17);

    s->GetSettings(Variant(329), &value);
    s->SetSettings(Variant(2), Variant(QStringLiteral("<nvr_search/>")));
    s->SetProperty(8, Variant(QStringLiteral("Oriel Search")));
    s->SetMonitorRect(0, 0, 10, 10, 0);
    s->GetBackupProgress(&value);
    s->ShowBackup();
    // These six calls leave out some slots, so the numbers are not consecutive: 11 and 14 are
    // missing between 9 and 16.
    EXPECT_EQ(standin::SlotsCalled(Of(search).Get()), (std::vector<int>{9, 10, 12, 13, 15, 16}));

    // The arguments as given: texts, null texts, out arguments as empty values.
    auto tour = standin::CallsOf(Of(live).Get(), 29).at(0);
    EXPECT_EQ(tour.operation, QStringLiteral("TourCommand"));
    // Checked with ASSERT because the positions up to 6 are read next.
    ASSERT_EQ(tour.args.size(), 7u);
    EXPECT_EQ(tour.Text(0), QStringLiteral("10.0.0.5"));
    EXPECT_EQ(tour.Int(3), 8);
    EXPECT_EQ(tour.Text(6), QStringLiteral("Round"));
    // The journal also notes the calling thread; the widget test covers the opposite case.
    EXPECT_TRUE(tour.onGuiThread);
    auto action = standin::CallsOf(Of(live).Get(), 21).at(0);
    // Index 4 is the text given as QString(), index 5 the null out pointer. The first is
    // journalled as null, the second as empty, and these are different states of a Variant.
    EXPECT_TRUE(action.args.at(4).IsNull()) << "a null text is told from an empty one";
    EXPECT_TRUE(action.args.at(5).IsEmpty()) << "the out argument";
    auto option = standin::CallsOf(Of(record).Get(), 16).at(0);
    EXPECT_EQ(option.Int(0), 3);
    EXPECT_TRUE(option.args.at(1).IsNull());
}

TEST(StandIns, LiveDocumentsAnswerWhatWasSetByKind)
{
    auto live = standin::NewLive();
    ASSERT_TRUE(live);
    const QString audio = QStringLiteral("<audio_setup><play_mode>2</play_mode></audio_setup>");
    // Both kinds are set before any is read, so the table also shows that one kind does not
    // overwrite the other.
    ASSERT_EQ(live.Call(&IRavelLiveCtl::SetConfigXML, LiveXmlKind::AudioSetup, audio), S_OK);
    ASSERT_EQ(live.Call(&IRavelLiveCtl::SetConfigXML, LiveXmlKind::Language, QStringLiteral("<language/>")), S_OK);

    struct Case {
        // The first two rows read back what was set. The next five were not set and answer an
        // empty document with the root of their kind; the last two have no document and fail.
        LONG kind;
        QString expected;  // null: the call fails
    } cases[] = {
        {LiveXmlKind::AudioSetup, audio},
        {LiveXmlKind::Language, QStringLiteral("<language/>")},
        {LiveXmlKind::SerialSetup, QStringLiteral("<serial_setup/>")},
        {LiveXmlKind::Presets, QStringLiteral("<ptz_presets/>")},
        {LiveXmlKind::Schedules, QStringLiteral("<general_schedule/>")},
        {LiveXmlKind::MpegTsTargets, QStringLiteral("<mpeg_ts_receiver_list/>")},
        {LiveXmlKind::BeforeSetup, QStringLiteral("<xmldata/>")},
        {LiveXmlKind::RecordState, QString()},
        {12, QString()},
    };
    for (const Case& c : cases) {
        // A marker in the out text, so that a call which fails can be seen to have written
        // nothing.
        QString out = QStringLiteral("untouched");
        HRESULT hr = live.Call(&IRavelLiveCtl::GetConfigXML, c.kind, &out);
        // Tests for null, not for empty: a null text is what marks a failing row in the table.
        if (c.expected.isNull()) {
            EXPECT_EQ(hr, E_FAIL) << c.kind;
            EXPECT_EQ(out, QStringLiteral("untouched")) << c.kind;
        } else {
            EXPECT_EQ(hr, S_OK) << c.kind;
            EXPECT_EQ(out, c.expected) << c.kind;
        }
    }
}

TEST(StandIns, LiveSettingsDocumentHoldsElevenLayoutsInModeOrderAndNoClientSection)
{
    auto live = standin::NewLive();
    QString xml;
    ASSERT_EQ(live.Call(&IRavelLiveCtl::GetConfigXML, LiveXmlKind::SettingsDocument, &xml), S_OK);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(xml.toUtf8().constData()));
    pugi::xml_node root = doc.document_element();
    EXPECT_STREQ(root.name(), "xmldata");
    // Counts upwards with the elements, so both the order of the modes and the absence of gaps are
    // checked.
    int expectedMode = 0;
    for (pugi::xml_node n : root.children()) {
        // Any other element under the root ends the test here, so the layouts must be the only
        // children.
        ASSERT_STREQ(n.name(), "layout");
        // The fallback of -1 matters for the first layout: a missing attribute read with the usual
        // fallback of 0 would pass as mode 0.
        EXPECT_EQ(n.attribute("mode").as_int(-1), expectedMode);
        EXPECT_FALSE(n.first_child()) << "the client adds the automatic settings itself";
        ++expectedMode;
    }
    // After the last layout the counter stands one past its mode: modes 0 to 10 give 11.
    EXPECT_EQ(expectedMode, 11);
    EXPECT_FALSE(root.child("settings"));
}

TEST(StandIns, LiveValuesAnswerWhatWasSet)
{
    auto live = standin::NewLive();
    Variant v;
    // Properties (slots 11 and 12).
    EXPECT_EQ(live.Call(&IRavelLiveCtl::GetProperty, 1, &v), S_OK);
    // Property 1 has a value from the start, while property 8 below has none and is refused until
    // it is set.
    EXPECT_EQ(v, Variant(0)) << "sequencing is off until set";
    EXPECT_EQ(live.Call(&IRavelLiveCtl::GetProperty, 8, &v), E_INVALIDARG);
    // After this call the same read of property 8 that was refused above succeeds: setting a
    // property is what makes it readable.
    live.Call(&IRavelLiveCtl::SetProperty, 8, Variant(1));
    live.Call(&IRavelLiveCtl::SetProperty, 1, Variant(1));
    EXPECT_EQ(live.Call(&IRavelLiveCtl::GetProperty, 8, &v), S_OK);
    EXPECT_EQ(v, Variant(1));
    EXPECT_EQ(live.Call(&IRavelLiveCtl::GetProperty, 1, &v), S_OK);
    EXPECT_EQ(v, Variant(1));

    // The video-memory value of action 207 follows the limit set (slot 33 id 46).
    Variant memory;
    live.Call(&IRavelLiveCtl::MakeAction, -1, LiveAction::VideoMemory, 0, 1, QString(), &memory);
    // Until a limit is set the answer is -1.
    EXPECT_EQ(memory, Variant(-1.0));
    live.Call(&IRavelLiveCtl::SetDisplayProperty, 46, Variant(256.5));
    live.Call(&IRavelLiveCtl::MakeAction, -1, LiveAction::VideoMemory, 0, 1, QString(), &memory);
    // The fractional part comes back, so the limit is not rounded to a whole number on the way.
    EXPECT_EQ(memory, Variant(256.5));
    // Starts at a value that no answer here uses, so any write by the action would show.
    Variant untouched(7);
    live.Call(&IRavelLiveCtl::MakeAction, -1, LiveAction::RecorderState, 2, 0, QString(), &untouched);
    EXPECT_EQ(untouched, Variant(7)) << "only action 207 answers";

    // Serial counters: zero unless scripted.
    double tx = -1, rx = -1;
    EXPECT_EQ(live.Call(&IRavelLiveCtl::GetSerialCounters, &tx, &rx, 0), S_OK);
    // Both counters started at -1, so a call that wrote neither would give -2.
    EXPECT_EQ(tx + rx, 0.0);
    // For this slot the key picks the out argument: 0 is the first counter and 1 the second. Thus
    // 12 arrives in tx and 34 in rx.
    Of(live)->SetAnswer(26, Variant(12.0), 0);
    Of(live)->SetAnswer(26, Variant(34.0), 1);
    live.Call(&IRavelLiveCtl::GetSerialCounters, &tx, &rx, 0);
    EXPECT_EQ(tx, 12.0);
    EXPECT_EQ(rx, 34.0);
}

TEST(StandIns, LivePanelStatesFollowTheToggles)
{
    // bit 0 available, bit 1 shown; panels 0 and 7 take 0/1, the others 3/1.
    struct Case {
        // The same number means opposite things on different panels: 1 shows panel 0, giving state
        // 3, but hides panel 3, giving state 1. Hiding takes 0 on panels 0 and 7, showing takes 3
        // on the others.
        LONG panel;
        // Without a value nothing is set and the starting state is read, which is 3: available and
        // shown.
        std::optional<LONG> set;
        LONG expected;
    } cases[] = {
        {0, std::nullopt, 3}, {0, 0, 1}, {0, 1, 3}, {7, 0, 1}, {7, 1, 3},
        {1, std::nullopt, 3}, {3, 1, 1}, {3, 3, 3}, {6, 1, 1}, {6, 3, 3},
    };
    for (const Case& c : cases) {
        // A new control for every row, so a toggle from one row cannot affect the starting state
        // of the next.
        auto live = standin::NewLive();
        if (c.set) {
            ASSERT_EQ(live.Call(&IRavelLiveCtl::SetPanel, c.panel, Variant(*c.set)), S_OK);
        }
        Variant state;
        EXPECT_EQ(live.Call(&IRavelLiveCtl::GetPanel, c.panel, &state), S_OK);
        // The -1 serves only the failure message and stands for a row that sets nothing.
        EXPECT_EQ(state, Variant(c.expected)) << "panel " << c.panel << " set " << c.set.value_or(-1);
    }
    auto live = standin::NewLive();
    // A text is no valid toggle and is refused, not converted.
    EXPECT_EQ(live.Call(&IRavelLiveCtl::SetPanel, 3, Variant(QStringLiteral("show"))), E_INVALIDARG);
}

TEST(StandIns, LiveCameraValuesAndNamesComeFromTheLastCameraList)
{
    auto live = standin::NewLive();
    ASSERT_EQ(live.Call(&IRavelLiveCtl::SetServersXML, kStandInCameras, 1, 2), S_OK);
    // The names are shown unescaped: the entity in the document becomes a plain ampersand.
    EXPECT_EQ(Of(live)->CameraNames(), (QStringList{QStringLiteral("Gate & Yard"), QStringLiteral("Hall")}));

    struct Case {
        LONG key;
        // Kind 0 reads the ptz_speed element and kind 2 the ptz_special element of the camera, so
        // key -5 gives 4 and 9. Kind 1 is refused even for a known key, and key 12 is refused
        // because no camera has it.
        LONG kind;
        HRESULT hr;
        LONG value;
    } cases[] = {{-5, 0, S_OK, 4}, {-5, 2, S_OK, 9}, {77, 0, S_OK, 1}, {77, 2, S_OK, 0},
                 {-5, 1, E_INVALIDARG, 0}, {12, 0, E_INVALIDARG, 0}};
    for (const Case& c : cases) {
        Variant v;
        EXPECT_EQ(live.Call(&IRavelLiveCtl::GetCameraValue, c.key, c.kind, &v), c.hr) << c.key << "/" << c.kind;
        // The value is compared only after success; the 0 in the refused rows is a filler.
        if (c.hr == S_OK) {
            EXPECT_EQ(v, Variant(c.value)) << c.key << "/" << c.kind;
        }
    }

    // A list that is not XML is refused and the cameras stay.
    EXPECT_EQ(live.Call(&IRavelLiveCtl::SetServersXML, QStringLiteral("<xmldata><server>"), 1, 2), E_INVALIDARG);
    // A null text is treated like a broken one, not as an empty list.
    EXPECT_EQ(live.Call(&IRavelLiveCtl::SetServersXML, QString(), 1, 2), E_INVALIDARG);
    // Both refused calls left the two earlier cameras in place.
    EXPECT_EQ(Of(live)->CameraNames().size(), 2);
    // The empty document of a start without a recorder empties the list.
    EXPECT_EQ(live.Call(&IRavelLiveCtl::SetServersXML, QStringLiteral("<xmldata></xmldata>"), 1, 0), S_OK);
    // Only a well-formed document without cameras clears the list, in contrast to the two refusals
    // above.
    EXPECT_TRUE(Of(live)->CameraNames().isEmpty());
}

TEST(StandIns, LivePtzListsComeFromThePresetsDocument)
{
    auto live = standin::NewLive();
    // Camera 5 writes its presets in two ways, once with child elements and once with attributes.
    // Camera 6 reuses index 1 under another name, so an answer that mixed cameras would show.
    const QString presets = QStringLiteral(
        "<ptz_presets>"
        "<camera key=\"5\"><preset><index>1</index><name>Door</name></preset>"
        "<preset index=\"3\" name=\"Gate\"/><tour name=\"Round\"/></camera>"
        "<camera key=\"6\"><preset index=\"1\"><index>1</index><name>Other</name></preset></camera>"
        "</ptz_presets>");
    ASSERT_EQ(live.Call(&IRavelLiveCtl::SetConfigXML, LiveXmlKind::Presets, presets), S_OK);

    QString xml;
    ASSERT_EQ(live.Call(&IRavelLiveCtl::GetPtzXML, 5, 0, &xml), S_OK);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(xml.toUtf8().constData()));
    // Presets as the event-handler editors and the setup pages read them:
    // index as child and as attribute, name as child.
    std::vector<std::tuple<int, int, std::string>> got;
    // A missing child or attribute reads as 0, so a preset written in only one of the two forms
    // would not match the pairs below.
    for (pugi::xml_node p : doc.document_element().children("preset"))
        got.emplace_back(p.child("index").text().as_int(), p.attribute("index").as_int(), p.child_value("name"));
    // Both ways of writing come out the same: each preset carries its index twice and its name as
    // a child.
    EXPECT_EQ(got, (std::vector<std::tuple<int, int, std::string>>{{1, 1, "Door"}, {3, 3, "Gate"}}));

    ASSERT_EQ(live.Call(&IRavelLiveCtl::GetPtzXML, 5, 1, &xml), S_OK);
    std::string root;
    // Kind 1 lists the tours only; the two presets of the same camera are left out.
    EXPECT_EQ(RootChildren(xml, &root), std::vector<std::string>{"tour"});
    EXPECT_EQ(root, "tour_list") << "the servers document takes the tour_list element";
    // The tour was given with a name attribute and is answered with a name child.
    EXPECT_TRUE(xml.contains(QStringLiteral("<tour><name>Round</name></tour>"))) << xml.toStdString();

    ASSERT_EQ(live.Call(&IRavelLiveCtl::GetPtzXML, 9, 0, &xml), S_OK);
    // An unknown camera is no error: the call succeeds with a document that has no entries.
    EXPECT_TRUE(RootChildren(xml).empty()) << "a camera without presets has none";
    // Only kinds 0 and 1 are answered; another kind is refused even though the camera exists.
    EXPECT_EQ(live.Call(&IRavelLiveCtl::GetPtzXML, 5, 2, &xml), E_INVALIDARG);
}

TEST(StandIns, LiveStreamSettingsComeFromATableByCameraAndStream)
{
    auto live = standin::NewLive();
    auto probe = Of(live);

    // By default every camera and stream answers one fixed stream whose
    // elements are all decimal numbers under the root.
    QString reply;
    // The reply is kept, because the table further down uses it as the expected text for other
    // cameras and streams.
    ASSERT_EQ(live.Call(&IRavelLiveCtl::QueryStreamSettings, 123, 0, &reply), S_OK);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(reply.toUtf8().constData()));
    int elements = 0;
    for (pugi::xml_node n : doc.document_element().children()) {
        ++elements;
        EXPECT_FALSE(QString::fromUtf8(n.child_value()).isEmpty()) << n.name();
        // toInt reports through this flag whether the whole text was a number; the value itself
        // does not matter here.
        bool ok = false;
        QString::fromUtf8(n.child_value()).toInt(&ok);
        EXPECT_TRUE(ok) << n.name();
    }
    // The count guards the loop, which would pass without a single check on an empty document.
    EXPECT_EQ(elements, 20);
    EXPECT_EQ(doc.document_element().child("resolution").text().as_int(), 17);

    // Scripted for camera 123 and stream 1 together, so stream 0 of the same camera keeps the
    // default reply.
    probe->SetAnswer(36, Variant(QStringLiteral("<s><bitrate>512</bitrate></s>")), 123, 1);
    // Scripted with the camera alone, so each stream of camera 99 fails, as the rows for 0 and 3
    // show.
    probe->SetResult(36, E_FAIL, 99);
    struct Case {
        LONG key;
        LONG stream;
        HRESULT hr;
        QString reply;
    } cases[] = {
        {123, 1, S_OK, QStringLiteral("<s><bitrate>512</bitrate></s>")},
        {123, 0, S_OK, reply},
        {99, 0, E_FAIL, QStringLiteral("untouched")},
        {99, 3, E_FAIL, QStringLiteral("untouched")},
        {100, 2, S_OK, reply},
    };
    for (const Case& c : cases) {
        // Stays as it is in the two failing rows, which proves that a failed call does not write
        // its reply.
        QString out = QStringLiteral("untouched");
        EXPECT_EQ(live.Call(&IRavelLiveCtl::QueryStreamSettings, c.key, c.stream, &out), c.hr) << c.key;
        EXPECT_EQ(out, c.reply) << c.key << "/" << c.stream;
    }
}

TEST(StandIns, RecordValuesAnswerWhatWasSet)
{
    auto record = standin::NewRecord();
    struct Case {
        LONG id;
        // Rows without a value read what a new control starts with, such as 3 for the camera tree
        // and 300 for the tree height. The date format has no starting value and is refused.
        std::optional<LONG> set;
        HRESULT hr;
        LONG expected;
    } cases[] = {
        {RecordProperty::CameraTree, std::nullopt, S_OK, 3},
        {RecordProperty::CameraTree, 1, S_OK, 1},
        {RecordProperty::StoragePanel, 3, S_OK, 3},
        {RecordProperty::SystemInfo, 1, S_OK, 1},
        {RecordProperty::RecordTreeHeight, std::nullopt, S_OK, 300},
        {RecordProperty::RecordTreeHeight, 420, S_OK, 420},
        {RecordProperty::TimeFormat, 0, S_OK, 0},
        {RecordProperty::DateFormat, std::nullopt, E_INVALIDARG, 0},
    };
    for (const Case& c : cases) {
        // A new control per row keeps the two camera tree rows apart; the one created above the
        // table serves the server list checks below.
        auto fresh = standin::NewRecord();
        if (c.set)
            fresh.Call(&IRavelRecordCtl::SetProperty, c.id, Variant(*c.set));
        Variant out;
        EXPECT_EQ(fresh.Call(&IRavelRecordCtl::GetProperty, c.id, &out), c.hr) << c.id;
        // The expected number in a refused row is a filler and is not compared.
        if (c.hr == S_OK) {
            EXPECT_EQ(out, Variant(c.expected)) << c.id;
        }
    }

    // The second server has nothing but a name, which is enough for it to be listed.
    const QString list = QStringLiteral(
        "<server_list><server id=\"1\" unique_id=\"-5\"><name>Gate</name><address>10.0.0.5</address>"
        "<port>2222</port><chnl>1</chnl></server><server id=\"2\" unique_id=\"7\"><name>Hall</name></server>"
        "</server_list>");
    EXPECT_EQ(record.Call(&IRavelRecordCtl::SetServerListXML, list, 1), S_OK);
    EXPECT_EQ(Of(record)->CameraNames(), (QStringList{QStringLiteral("Gate"), QStringLiteral("Hall")}));
    // An unescaped name makes the list unreadable: refused, the cameras stay.
    EXPECT_EQ(record.Call(&IRavelRecordCtl::SetServerListXML,
                          QStringLiteral("<server_list><server><name>1 < 2</name></server></server_list>"), 0),
              E_INVALIDARG);
    // A refused list leaves the earlier two names in place, as with the live control.
    EXPECT_EQ(Of(record)->CameraNames().size(), 2);
}

TEST(StandIns, SearchSettingsAnswerThePartsSetByKind)
{
    auto search = standin::NewSearch();
    // Six parts under one root, which also has an attribute of its own; the checks below follow
    // the parts and the attribute through the answers.
    const QString full = QStringLiteral(
        "<nvr_search oriel=\"local\">"
        "<general><time_format use24h=\"1\"/></general>"
        "<servers><nvrs name=\"NVR\" id=\"100\"/><camera name=\"Gate\" id=\"-5\"/><camera name=\"Hall\" id=\"7\"/>"
        "</servers>"
        "<playback font_size=\"1\"/><display deinterlacing=\"1\"/><state open=\"1\"/><bookmark at=\"2\"/>"
        "</nvr_search>");
    // The kinds are bits that are added up: the sum is 235, or 128+64+32+8+2+1, six bits for a
    // document of six parts.
    ASSERT_EQ(search.Call(&IRavelSearchCtl::SetSettings, Variant(170 + 64 + 1), Variant(full)), S_OK);
    // Only the camera elements count; the nvrs element beside them also has a name but is not
    // listed.
    EXPECT_EQ(Of(search)->CameraNames(), (QStringList{QStringLiteral("Gate"), QStringLiteral("Hall")}));

    Variant out;
    // 329 is 256+64+8+1 and shares 64, 8 and 1 with the kinds set above, so three parts come back.
    ASSERT_EQ(search.Call(&IRavelSearchCtl::GetSettings, Variant(329), &out), S_OK);
    ASSERT_EQ(out.Type(), VT_BSTR);
    std::string root;
    // The parts are answered in alphabetical order, not in the order of the document that was set,
    // where bookmark came last.
    EXPECT_EQ(RootChildren(Text(out), &root), (std::vector<std::string>{"bookmark", "general", "state"}));
    EXPECT_EQ(root, "nvr_search");
    // The attribute of the root survives although the answer is put together from selected parts.
    EXPECT_TRUE(Text(out).contains(QStringLiteral("oriel=\"local\"")));

    // One part replaced; the others stay.
    ASSERT_EQ(search.Call(&IRavelSearchCtl::SetSettings, Variant(128),
                          Variant(QStringLiteral("<nvr_search><playback font_size=\"3\"/></nvr_search>"))),
              S_OK);
    // Asks for the replaced part together with one that was not touched, to see that both are
    // there.
    ASSERT_EQ(search.Call(&IRavelSearchCtl::GetSettings, Variant(128 + 2), &out), S_OK);
    EXPECT_EQ(RootChildren(Text(out)), (std::vector<std::string>{"display", "playback"}));
    // The new 3 has taken the place of the earlier 1.
    EXPECT_TRUE(Text(out).contains(QStringLiteral("font_size=\"3\"")));

    // The language texts: an empty text clears them.
    search.Call(&IRavelSearchCtl::SetSettings, Variant(512),
                Variant(QStringLiteral("<nvr_search><search><title>T</title></search></nvr_search>")));
    search.Call(&IRavelSearchCtl::GetSettings, Variant(512), &out);
    EXPECT_EQ(RootChildren(Text(out)), std::vector<std::string>{"search"});
    // An empty text is valid for this kind and succeeds, whereas the unclosed document sent with
    // kind 32 further down is refused.
    EXPECT_EQ(search.Call(&IRavelSearchCtl::SetSettings, Variant(512), Variant(QString())), S_OK);
    search.Call(&IRavelSearchCtl::GetSettings, Variant(512), &out);
    // After clearing, the answer still parses as a document but its root has no children.
    EXPECT_TRUE(RootChildren(Text(out)).empty());

    // The audio set-up is a document of its own.
    search.Call(&IRavelSearchCtl::SetSettings, Variant(4), Variant(QStringLiteral("<audio_setup><a/></audio_setup>")));
    search.Call(&IRavelSearchCtl::GetSettings, Variant(4), &out);
    // The text was set with audio_setup as its root and is answered with audio_setup as a child,
    // so the answer wraps it in an outer root.
    EXPECT_EQ(RootChildren(Text(out)), std::vector<std::string>{"audio_setup"});

    // Bad input is refused and changes nothing.
    EXPECT_EQ(search.Call(&IRavelSearchCtl::SetSettings, Variant(32), Variant(QStringLiteral("<nvr_search>"))),
              E_INVALIDARG);
    // The kind must be a number: a text is refused here even with a valid document, and an empty
    // value is refused on the read below.
    EXPECT_EQ(search.Call(&IRavelSearchCtl::SetSettings, Variant(QStringLiteral("x")), Variant(full)), E_INVALIDARG);
    EXPECT_EQ(search.Call(&IRavelSearchCtl::GetSettings, Variant(), &out), E_INVALIDARG);
    // The cameras from the first document are still known after the refusals and the changes of
    // other parts.
    EXPECT_EQ(Of(search)->CameraNames().size(), 2);

    EXPECT_EQ(search.Call(&IRavelSearchCtl::GetBackupProgress, &out), S_OK);
    // The progress starts at -1, not at 0, as nothing here has set it.
    EXPECT_EQ(out, Variant(-1));
}

TEST(StandIns, TheScriptReplacesResultsAndAnswersByKey)
{
    auto live = standin::NewLive();
    // Results and answers are scripted by slot number, optionally narrowed by one or two keys. For
    // the calls in this test the keys are matched against the leading arguments.
    auto probe = Of(live);
    const QString audio = QStringLiteral("<audio_setup/>");

    // A scripted failure: the set stores nothing and the get writes nothing.
    probe->SetResult(9, E_ACCESSDENIED, LiveXmlKind::AudioSetup);
    EXPECT_EQ(live.Call(&IRavelLiveCtl::SetConfigXML, LiveXmlKind::AudioSetup, QStringLiteral("<audio_setup><x/>"
                                                                                                    "</audio_setup>")),
              E_ACCESSDENIED);
    // The script names the audio kind, so another kind at the same slot goes through normally.
    EXPECT_EQ(live.Call(&IRavelLiveCtl::SetConfigXML, LiveXmlKind::SerialSetup, QStringLiteral("<serial_setup/>")),
              S_OK)
        << "only the scripted key fails";
    QString out;
    live.Call(&IRavelLiveCtl::GetConfigXML, LiveXmlKind::AudioSetup, &out);
    // The answer is the default document without the x element, so the refused text was not
    // stored. Reading works because only slot 9 has been scripted so far.
    EXPECT_EQ(out, audio);
    // No key is given, so the failure applies to every kind at this slot.
    probe->SetResult(10, E_FAIL);
    out = QStringLiteral("untouched");
    EXPECT_EQ(live.Call(&IRavelLiveCtl::GetConfigXML, LiveXmlKind::Schedules, &out), E_FAIL);
    EXPECT_EQ(out, QStringLiteral("untouched"));

    // A scripted success code comes back after the work was done.
    probe->ClearScript();
    // S_FALSE is a success code, which decides the difference: the work is done and only the
    // returned result changes, while a scripted failure stops the call from storing anything.
    probe->SetResult(7, S_FALSE);
    EXPECT_EQ(live.Call(&IRavelLiveCtl::SetServersXML, kStandInCameras, 1, 2), S_FALSE);
    EXPECT_EQ(probe->CameraNames().size(), 2);

    // The most specific answer wins.
    probe->SetAnswer(14, Variant(QStringLiteral("<any/>")));
    probe->SetAnswer(14, Variant(QStringLiteral("<camera5/>")), 5);
    probe->SetAnswer(14, Variant(QStringLiteral("<tours5/>")), 5, 1);
    // The wildcard key leaves the camera open and fixes only the second argument.
    probe->SetAnswer(14, Variant(QStringLiteral("<tours/>")), kAnyKey, 1);
    struct Case {
        LONG key;
        LONG kind;
        // Camera 5 with kind 1 matches all four answers and gets the one that names both. With
        // kind 0 only the camera matches, for camera 6 with kind 1 only the kind, and 6/0 falls
        // back to the general answer.
        const char* expected;
    } cases[] = {{5, 1, "<tours5/>"}, {5, 0, "<camera5/>"}, {6, 1, "<tours/>"}, {6, 0, "<any/>"}};
    for (const Case& c : cases) {
        live.Call(&IRavelLiveCtl::GetPtzXML, c.key, c.kind, &out);
        EXPECT_EQ(out, QString::fromLatin1(c.expected)) << c.key << "/" << c.kind;
    }
    probe->ClearScript();
    live.Call(&IRavelLiveCtl::GetPtzXML, 5, 1, &out);
    // Without a script the control answers from its own state again; no presets document was set,
    // so the tour list is empty.
    EXPECT_EQ(out, QStringLiteral("<tour_list/>"));

    // Every call is journalled with its result, also the failed ones.
    auto sets = standin::CallsOf(probe.Get(), 9);
    // Both calls are still there although the script was cleared twice: ClearScript leaves the
    // journal alone, and ClearCalls below empties it.
    ASSERT_EQ(sets.size(), 2u);
    // The journal holds the result that the caller saw, here the scripted failure.
    EXPECT_EQ(sets[0].result, E_ACCESSDENIED);
    EXPECT_EQ(sets[1].result, S_OK);
    probe->ClearCalls();
    EXPECT_TRUE(probe->Calls().empty());
}

TEST(StandIns, TheWidgetShowsNameCamerasAndCallsButNoDocument)
{
    auto live = standin::NewLive();
    QWidget holder;
    QWidget* w = live.Widget(&holder);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->objectName(), QStringLiteral("standin-live"));
    // The test interface hands out the same widget, not a second one.
    EXPECT_EQ(Of(live)->Widget(), w);

    live.Call(&IRavelLiveCtl::SetServersXML, kStandInCameras, 1, 2);
    // The document contains a password, so the check on the list of calls has something to find if
    // content were shown.
    live.Call(&IRavelLiveCtl::SetConfigXML, LiveXmlKind::Privileges, QStringLiteral("<p password=\"secret-word\"/>"));

    auto* cameras = w->findChild<QListWidget*>(QStringLiteral("cameras"));
    auto* calls = w->findChild<QListWidget*>(QStringLiteral("calls"));
    // Both lists are looked up by object name, and every later check reads through these pointers.
    ASSERT_TRUE(cameras && calls);
    ASSERT_EQ(cameras->count(), 2);
    EXPECT_EQ(cameras->item(0)->text(), QStringLiteral("Gate & Yard"));
    ASSERT_EQ(calls->count(), 2);
    // Numbers are shown by value and a text only as the word "text", which keeps document content
    // off the screen.
    EXPECT_EQ(calls->item(0)->text(), QStringLiteral("slot 7 SetServersXML(text, 1, 2)"));
    EXPECT_EQ(calls->item(1)->text(), QStringLiteral("slot 9 SetConfigXML(7, text)"));
    // Goes over every row, because the camera list sent first contains a password as well.
    for (int i = 0; i < calls->count(); ++i)
        EXPECT_FALSE(calls->item(i)->text().contains(QStringLiteral("secret")));

    // A call made on another thread reaches the widget on its timer.
    IRavelLiveCtl* raw = live.Get();
    // The thread calls through a plain pointer. The handle is not released until after the join,
    // so the control outlives the call.
    std::thread direct([raw] { raw->SetViewMode(2); });
    direct.join();
    // The new row does not appear within the call itself, so the test has to wait for it before
    // reading the list.
    EXPECT_TRUE(testsupport::WaitUntil([&] { return calls->count() == 3; }));
    EXPECT_EQ(calls->item(2)->text(), QStringLiteral("slot 25 SetViewMode(2)"));
    // The journal records that this call came from another thread, even though the row was added
    // later by the widget's timer.
    EXPECT_FALSE(standin::CallsOf(Of(live).Get(), 25).at(0).onGuiThread);

    // The widget goes with its control.
    QPointer<QWidget> watched = w;
    // Released outside of any event, the control takes its widget with it at once, so no deferred
    // deletion has to be run before the check.
    live.Reset();
    EXPECT_TRUE(watched.isNull());
}
