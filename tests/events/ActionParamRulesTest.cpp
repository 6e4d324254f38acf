// The action parameter editors' rules: the PTZ answers read into preset and
// tour lists, the list editor's param mapping, the neighbour-camera rows and
// the neighbours rebuilt from them, and the e-mail text's line breaks.

#include <gtest/gtest.h>

#include "events/ActionParamRules.h"

using namespace actionparam;

namespace {

// Apart from name and address the records are identical, so tests that need different cameras must
// pass different addresses.
std::unique_ptr<CCameraInfo> Camera(const char16_t* name, const char16_t* address)
{
    return std::make_unique<CCameraInfo>(u"", name, address, u"2220", u"1", 0, u"TCP", u"admin", u"pw");
}

}  // namespace

TEST(ActionParamRules, PresetAnswersNameTheirEntries)
{
    struct Case {
        const char* name;
        const char* xml;
        // Only the listed positions are checked. An index in the XML counts from 1 and a position
        // from 0, so index 3 lands at position 2.
        std::vector<std::pair<int, QString>> expected;  // position -> text
        std::size_t size;
    };
    const Case cases[] = {
        {"attributes", "<p><preset index=\"1\" name=\"Door\"/><preset index=\"2\" name=\"Gate\"/></p>",
         {{0, "Door"}, {1, "Gate"}, {4, "Preset 5"}}, 256},
        {"child elements, any depth", "<a><b><preset><index>3</index><name>Yard</name></preset></b></a>",
         {{2, "Yard"}, {0, "Preset 1"}}, 256},
        {"index 0, negative, not a number and an empty name are skipped",
         "<p><preset index=\"0\" name=\"x\"/><preset index=\"-2\" name=\"y\"/>"
         "<preset index=\"two\" name=\"z\"/><preset index=\"4\" name=\"\"/></p>",
         {{0, "Preset 1"}, {3, "Preset 4"}}, 256},
        {"a higher index grows the list", "<p><preset index=\"300\" name=\"Far\"/></p>",
         {{299, "Far"}, {256, "Preset 257"}}, 300},
        {"an index past the cap is ignored", "<p><preset index=\"2147483647\" name=\"Huge\"/></p>", {}, 256},
    };
    for (const Case& c : cases) {
        std::vector<QString> list = DefaultPresetList();
        // True means only that the XML parsed; it is also the answer when entries are skipped, as
        // for index 0 or one past the cap.
        EXPECT_TRUE(ApplyPresetXml(QString::fromUtf8(c.xml), &list)) << c.name;
        // The list starts with 256 default texts and grows only when a valid index needs it. Index
        // 300 gives size 300, and the gap is filled with defaults, so position 256 reads "Preset
        // 257".
        EXPECT_EQ(list.size(), c.size) << c.name;
        for (const auto& [position, text] : c.expected) {
            // ASSERT stops the test before the element access below could run past the end of a
            // list that is too short.
            ASSERT_LT(static_cast<std::size_t>(position), list.size()) << c.name;
            EXPECT_EQ(list[static_cast<std::size_t>(position)], text) << c.name;
        }
    }
}

TEST(ActionParamRules, AnAnswerThatDoesNotParseLeavesTheDefaults)
{
    std::vector<QString> list = DefaultPresetList();
    // The preset element is complete here, but the unclosed p makes the document invalid. Nothing
    // may be applied from it, so the list must still equal the defaults.
    EXPECT_FALSE(ApplyPresetXml(u"<p><preset index=\"1\" name=\"Door\">", &list));
    EXPECT_EQ(list, DefaultPresetList());
    // A failed parse gives nullopt, which keeps it apart from a valid answer that lists no tours.
    EXPECT_EQ(ReadTourXml(u"not xml"), std::nullopt);

    // A control that fails or is missing: default presets, no tours.
    const PtzSource failing = [](std::uint32_t, PtzKind) { return std::optional<QString>(); };
    EXPECT_EQ(CameraPresets(7, failing), DefaultPresetList());
    EXPECT_TRUE(CameraTours(7, failing).empty());
    EXPECT_EQ(CameraPresets(7, nullptr), DefaultPresetList());
}

TEST(ActionParamRules, ToursInDocumentOrder)
{
    // The name may come from a child element or an attribute, and depth does not matter. A tour
    // without a name still yields an empty entry, so the positions of later tours do not shift.
    const auto tours =
        ReadTourXml(u"<tour_list><tour><name>Round</name></tour><tour name=\"Fence\"/><x><tour/></x></tour_list>");
    ASSERT_TRUE(tours);
    EXPECT_EQ(*tours, (std::vector<QString>{"Round", "Fence", ""}));

    // The source is asked by camera key and kind.
    std::vector<std::pair<std::uint32_t, PtzKind>> asked;
    // The explicit return type wraps the plain QString from the conditional in the optional that
    // PtzSource expects.
    const PtzSource source = [&](std::uint32_t key, PtzKind kind) -> std::optional<QString> {
        asked.emplace_back(key, kind);
        return kind == PtzKind::Tours ? QStringLiteral("<t><tour name=\"A\"/></t>")
                                      : QStringLiteral("<p><preset index=\"1\" name=\"Door\"/></p>");
    };
    EXPECT_EQ(CameraTours(9, source), std::vector<QString>{"A"});
    EXPECT_EQ(CameraPresets(9, source).front(), "Door");
    // One entry for each call shows that the source is asked exactly once, with the key passed in
    // and the kind that fits the list.
    EXPECT_EQ(asked, (std::vector<std::pair<std::uint32_t, PtzKind>>{{9, PtzKind::Tours}, {9, PtzKind::Presets}}));
}

TEST(ActionParamRules, ValueListsAndLabelsByAction)
{
    auto camera = Camera(u"Hall", u"10.0.0.1");
    // An empty source stands for a missing PTZ control: presets then fall back to the 256
    // defaults, while tours stay empty.
    const PtzSource none;
    const HandlerTexts texts;
    EXPECT_EQ(ActionValueList(kActionCameraAlarm, camera.get(), none),
              (std::vector<QString>{"Alarm1", "Alarm2", "Alarm3", "Alarm4"}));
    EXPECT_EQ(ActionValueList(kActionGotoPreset, camera.get(), none).size(), 256u);
    EXPECT_TRUE(ActionValueList(kActionGotoPreset, nullptr, none).empty()) << "no presets for the client";
    EXPECT_TRUE(ActionValueList(kActionPtzTour, camera.get(), none).empty());
    // The snapshot counts are fixed and do not depend on the camera, so a null camera still gets
    // the full list, unlike the presets.
    EXPECT_EQ(ActionValueList(kActionSnapshot, nullptr, none),
              (std::vector<QString>{"1", "2", "3", "4", "5", "10", "20", "30"}));
    EXPECT_EQ(ActionValueLabel(kActionSnapshot, texts), QStringLiteral("Snapshot count\n(1 sec interval)"));
    EXPECT_EQ(ActionValueLabel(kActionGotoPreset, texts), QStringLiteral("Preset"));
    EXPECT_EQ(ActionValueLabel(kActionCameraAlarm, texts), QStringLiteral("Alarm"));
    EXPECT_EQ(ActionValueLabel(kActionPtzTour, texts), QStringLiteral("Tour"));
}

TEST(ActionParamRules, ListParamRoundTrips)
{
    struct Case {
        std::int32_t id;
        // Bit 15 (0x8000) holds On and the lower bits hold the choice. 0x8001 is thus index 1 with
        // On set, and presets store their index plus 1, so 3 means index 2.
        std::int32_t param;
        int index;
        bool on;
    };
    const Case cases[] = {
        {kActionGotoPreset, 3, 2, false},       // the preset number is index + 1
        {kActionCameraAlarm, 1, 1, false},      // Alarm2, Off
        {kActionCameraAlarm, 0x8001, 1, true},  // Alarm2, On
        {kActionSnapshot, 0x8002, 2, true},     // bit 15 carried along where On/Off is not shown
        {kActionPtzTour, 0, 0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ListIndexFromParam(c.id, c.param), c.index) << c.id << "/" << c.param;
        EXPECT_EQ(ParamOn(c.param), c.on) << c.id << "/" << c.param;
        // Packing index and switch again must give the starting param, otherwise opening and
        // saving an action unchanged would alter it.
        EXPECT_EQ(ParamFromListIndex(c.id, c.index, c.on), c.param) << c.id << "/" << c.param;
    }
}

TEST(ActionParamRules, NeighborRowsAndTheNeighborsTheyGive)
{
    CameraList cameras;
    cameras.push_back(Camera(u"Source", u"10.0.0.1"));
    cameras.push_back(Camera(u"Gate", u"10.0.0.2"));
    cameras.push_back(Camera(u"Yard", u"10.0.0.3"));
    cameras.push_back(Camera(u"Hall", u"10.0.0.4"));
    // The name differs and the address matches, so leaving this camera out of the rows cannot rest
    // on the name or on comparing pointers.
    const auto source = Camera(u"Source copy", u"10.0.0.1");  // another record of the same camera

    const auto others = OtherCameras(cameras, source.get());
    ASSERT_EQ(others.size(), 3u);
    EXPECT_EQ(others[0]->GetName(), "Gate");
    EXPECT_EQ(OtherCameras(cameras, cameras[0].get()).size(), 3u);
    EXPECT_EQ(OtherCameras(cameras, nullptr).size(), 4u);

    const std::uint32_t gate = others[0]->GetCameraKey();
    const std::uint32_t yard = others[1]->GetCameraKey();
    const std::uint32_t hall = others[2]->GetCameraKey();
    const QString longName = QString(100, QLatin1Char('x'));
    ValueLists lists{{gate, {"Door", "Gate", longName}}, {yard, {"One"}}, {hall, {}}};
    // Gate points at a valid position, Yard at position 5 of a list with one text, and Hall is no
    // neighbour at all, which covers the three outcomes checked below.
    const std::vector<NeighborCamera> neighbors{{static_cast<std::int32_t>(gate), 1},
                                                {static_cast<std::int32_t>(yard), 5}};

    // Mode 1: checks only; every selected row gives -1.
    auto rows = BuildNeighborRows(others, neighbors, kNeighborsCheck, lists);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_TRUE(rows[0].selected && rows[1].selected && !rows[2].selected);
    EXPECT_TRUE(rows[0].value.isEmpty());
    // Only selected rows are given back, so Hall is missing. The stored positions 1 and 5 are lost
    // in this mode, as both become -1.
    EXPECT_EQ(NeighborsFromRows(rows, kNeighborsCheck, lists),
              (std::vector<NeighborCamera>{{static_cast<std::int32_t>(gate), -1},
                                           {static_cast<std::int32_t>(yard), -1}}));

    // Mode 2: the value at the stored position; a position outside the list
    // shows its first text; an empty list shows nothing.
    rows = BuildNeighborRows(others, neighbors, kNeighborsWithValue, lists);
    EXPECT_EQ(rows[0].value, "Gate");
    EXPECT_EQ(rows[1].value, "One");
    EXPECT_TRUE(rows[2].value.isEmpty());

    // Back: found without regard to case; a long text is compared as the editors keep it.
    rows[0].value = "DOOR";
    rows[2].selected = true;
    auto back = NeighborsFromRows(rows, kNeighborsWithValue, lists);
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[0].param, 0);
    // Yard was stored with 5 but its row showed the first text, so reading the rows back turns the
    // param into 0.
    EXPECT_EQ(back[1].param, 0);
    EXPECT_EQ(back[2].param, -1) << "nothing chosen in an empty list";
    rows[0].value = CutValueText(longName);
    // The cut text no longer equals the 100-character entry, so the search has to cut the list's
    // texts the same way to find position 2.
    EXPECT_EQ(NeighborsFromRows(rows, kNeighborsWithValue, lists)[0].param, 2);
    rows[0].value = "Nowhere";
    // A text that is not in the list gives -1 rather than falling back to the first position.
    EXPECT_EQ(NeighborsFromRows(rows, kNeighborsWithValue, lists)[0].param, -1);
}

TEST(ActionParamRules, NeighborValueListsByAction)
{
    CameraList cameras;
    cameras.push_back(Camera(u"Gate", u"10.0.0.2"));
    const auto others = OtherCameras(cameras, nullptr);
    const std::uint32_t key = others[0]->GetCameraKey();
    const PtzSource source = [](std::uint32_t, PtzKind kind) -> std::optional<QString> {
        // Tours get a usable answer and presets an empty text, which holds no preset document, so
        // the preset list below must be the defaults.
        return kind == PtzKind::Tours ? QStringLiteral("<t><tour name=\"A\"/></t>") : QString();
    };
    EXPECT_EQ(NeighborValueLists(kActionPtzTour, others, {}, source).at(key), std::vector<QString>{"A"});
    EXPECT_EQ(NeighborValueLists(kActionGotoPreset, others, {}, source).at(key), DefaultPresetList());
    // For the alarm action the texts passed in are used as they stand, and the same list is filed
    // under the camera's key.
    EXPECT_EQ(NeighborValueLists(kActionCameraAlarm, others, {"a", "b"}, source).at(key),
              (std::vector<QString>{"a", "b"}));
}

TEST(ActionParamRules, DwellTextsAndEditTexts)
{
    EXPECT_EQ(DwellListTexts("continuous"),
              (std::vector<QString>{"5", "10", "20", "30", "60", "120", "180", "continuous"}));
    // The last position, "continuous", is stored as 0. Position 8 lies past the eight entries and
    // falls back to the first, 5.
    EXPECT_EQ(DwellAt(7), 0);
    EXPECT_EQ(DwellAt(3), 30);
    EXPECT_EQ(DwellAt(8), 5);

    EXPECT_EQ(TextForEdit("a\r\nb"), "a\nb");
    // A lone line feed becomes CR LF, while an existing CR LF is kept and not given a second CR.
    EXPECT_EQ(TextForStore("a\nb\r\nc"), "a\r\nb\r\nc");
    // Cut to 509 characters, never inside a line break.
    const QString edited = QString(508, QLatin1Char('x')) + "\nyy";
    const QString stored = TextForStore(edited);
    EXPECT_EQ(stored.size(), 508);
    EXPECT_FALSE(stored.endsWith('\r'));
    // Repeats are held within 1 to 100; values inside the range pass unchanged.
    EXPECT_EQ(ClampRepeat(0), 1);
    EXPECT_EQ(ClampRepeat(500), 100);
    EXPECT_EQ(ClampRepeat(7), 7);
}
