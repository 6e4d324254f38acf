/*
 * Checks the rules that tie record modes to record events. A mode's event set is a 64-bit OR of
 * event masks, so any change to an event's mask has to be carried into the modes that hold it. A
 * default camera brings four fixed modes and 17 events of its own; events of other cameras follow
 * from index 17, each with a context text that says which camera and event it stands for. The
 * tests go from context texts, colours and names to mask allocation, then to merging, renumbering
 * and copying, which build on these. Each test makes its own lists through the helpers at the top,
 * so the tests need no order among themselves.
 */
#include <gtest/gtest.h>

#include <functional>

#include "common/CameraInfo.h"
#include "common/RecordModes.h"

namespace {

// Each constant is a single bit, so sets are formed with | and compared as whole numbers. The time
// masks widen the 1 before shifting, because a shift by 32 or more on a 32-bit int is undefined.
constexpr ULONGLONG kSensor1 = 0x8;
constexpr ULONGLONG kSensor2 = 0x10;
constexpr ULONGLONG kMotion = 0x1000;
constexpr ULONGLONG kAlarm4 = 0x10000;
constexpr ULONGLONG kAudio = 0x4000;
constexpr ULONGLONG kTime1 = ULONGLONG{1} << 32;
constexpr ULONGLONG kTime4 = ULONGLONG{1} << 35;

// n has to lie in 0..63; a larger shift is undefined for a 64-bit value.
ULONGLONG Bit(int n) { return ULONGLONG{1} << n; }

// Address, port and channel are the parts that make up the identity text, so the tests vary those;
// the name takes no part in it.
CCameraInfo RecordModesCamera(const char16_t* name, const char16_t* address, const char16_t* port = u"2222",
                              const char16_t* channel = u"1")
{
    return CCameraInfo(u"Yard", name, address, port, channel, 0, u"TCP", u"admin", u"pw");
}

// The context comes before the name here, unlike in the constructor, because nearly every caller
// sets the context and leaves the name at its default.
RecordEventInfo External(ULONGLONG mask, const QString& context, const char16_t* name = u"Other:Motion")
{
    return RecordEventInfo(mask, name, u"desc", context);
}

// List order is kept, so comparing the result also checks where each mode ended up, not just which
// sets survive.
std::vector<ULONGLONG> Sets(const RecordModeList& modes)
{
    std::vector<ULONGLONG> sets;
    for (const RecordModeInfo& m : modes)
        sets.push_back(m.EventSet());
    return sets;
}

// Passing 17 as `from` skips the camera's own events and leaves the external ones. A start at or
// past the end gives an empty vector.
std::vector<ULONGLONG> Masks(const RecordEventList& events, size_t from = 0)
{
    std::vector<ULONGLONG> masks;
    for (size_t i = from; i < events.size(); ++i)
        masks.push_back(events[i].Mask());
    return masks;
}

// The four modes every camera starts with and `extra` further modes, colours
// in order from 4.
RecordModeList ModesWith(std::initializer_list<ULONGLONG> extra)
{
    // The list is copied out before the temporary camera is destroyed at the end of this
    // statement.
    RecordModeList modes = CCameraInfo().GetRecordModes();
    // Starting at the list size makes colour and index agree: with four default modes the first
    // extra mode has index 4 and colour 4.
    int colour = static_cast<int>(modes.size());
    for (ULONGLONG set : extra) {
        modes.emplace_back(colour, set, set, QStringLiteral("mode %1").arg(colour));
        ++colour;
    }
    return modes;
}

}  // namespace

TEST(RecordModes, ContextKeysAndIdentityTexts)
{
    struct Case {
        const char16_t* address;
        const char16_t* port;
        const char16_t* channel;
        ULONGLONG mask;
        const char* key;
        const char* identity;
    } cases[] = {
        {u"10.0.0.5", u"2222", u"3", kMotion, "10.0.0.5:2222:3:0x1000", "10.0.0.5:2222:3"},
        {u"rtsp://h/s", u"554", u"1", kSensor1, "rtsp://h/s:0x8", "rtsp://h/s"},
        // The stream-address form is told by the text's own case.
        {u"RTSP://h", u"554", u"1", kSensor1, "RTSP://h:554:1:0x8", "RTSP://h:554:1"},
        {u"onvif://cam:80/onvif/device_service", u"80", u"1", kMotion, "onvif://cam:80/onvif/device_service:0x1000",
         "onvif://cam:80/onvif/device_service"},
        {u"cam.local", u"2222", u"1", kTime4, "cam.local:2222:1:0x800000000", "cam.local:2222:1"},
        {u"fe80::1", u"2222", u"2", Bit(63), "fe80::1:2222:2:0x8000000000000000", "fe80::1:2222:2"},
        {u"10.0.0.5", u"", u"", kSensor2, "10.0.0.5:::0x10", "10.0.0.5::"},
    };
    for (const Case& c : cases) {
        const CCameraInfo camera = RecordModesCamera(u"Gate", c.address, c.port, c.channel);
        const QString key = EventContextKey(camera, c.mask);
        EXPECT_EQ(key, QString::fromLatin1(c.key));
        EXPECT_EQ(CameraIdentityText(camera), QString::fromLatin1(c.identity));
        // The cut is made at the last colon because addresses hold colons themselves:
        // "fe80::1:2222:2:0x8000000000000000" must give "fe80::1:2222:2", where a cut at the first
        // colon would leave "fe80".
        EXPECT_EQ(key.left(key.lastIndexOf(u':')), CameraIdentityText(camera)) << c.key;
    }
    EXPECT_EQ(EventMaskText(0xABCDEF), QStringLiteral("0xabcdef"));
    EXPECT_EQ(ExternalEventName(u"Gate", u"Motion"), QStringLiteral("Gate:Motion"));
}

// An index outside 0..9 gives a result that tests false instead of a substitute colour, so a
// caller has to test it before use.
TEST(RecordModes, LegendColoursHoldTenIndexes)
{
    EXPECT_EQ(LegendColour(0), (LegendRgb{255, 245, 245}));
    EXPECT_EQ(LegendColour(1), (LegendRgb{25, 15, 95}));
    EXPECT_EQ(LegendColour(9), (LegendRgb{0, 128, 0}));
    for (int outside : {-1, 10, 12, 1000})
        EXPECT_FALSE(LegendColour(outside)) << outside;
}

// FindFreeColour gives the smallest unused index in 0..9, or -1 when all ten are taken.
// ChooseColour keeps the wanted index if it is valid and unused, and otherwise falls back to the
// free one: with 0 and 2 taken, 5 stays 5, but with 0 to 3 taken, 3 becomes 4.
TEST(RecordModes, FreeAndChosenColours)
{
    struct Case {
        std::vector<int> colours;
        int wanted;
        int free;
        int chosen;
    } cases[] = {
        {{}, 3, 0, 3},
        {{0, 1, 2, 3}, 3, 4, 4},
        {{0, 2}, 5, 1, 5},
        {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 4, -1, -1},
        // A colour the recorder sent outside 0..9 takes no index and is never given.
        {{12, 0}, 12, 1, 1},
        {{1}, -1, 0, 0},
    };
    for (const Case& c : cases) {
        RecordModeList modes;
        // Adding 100 gives each mode a different event set, so the colour is what decides the
        // outcome.
        for (int colour : c.colours)
            modes.emplace_back(colour, static_cast<ULONGLONG>(colour + 100), 0, u"m");
        EXPECT_EQ(FindFreeColour(modes), c.free);
        EXPECT_EQ(ChooseColour(modes, c.wanted), c.chosen);
    }
}

// The optional last argument is the index of a mode to leave out, which lets a mode be checked
// against the others without matching itself. Index 0 is a real hit, so a miss must be tested as
// -1 and not as false.
TEST(RecordModes, DuplicateEventSetsAreFoundSkippingOneMode)
{
    const RecordModeList modes = ModesWith({0x1008, 0x18});
    EXPECT_EQ(FindModeWithEventSet(modes, 0), 0) << "Off has the empty set";
    EXPECT_EQ(FindModeWithEventSet(modes, 0x1008), 4);
    EXPECT_EQ(FindModeWithEventSet(modes, 0x1008, 4), -1);
    EXPECT_EQ(FindModeWithEventSet(modes, 0x20), -1);
}

TEST(RecordModes, AutomaticNameFollowsChecksUntilANameIsTyped)
{
    EXPECT_EQ(AutomaticModeName({QStringLiteral("Sensor1"), QStringLiteral("Motion")}), QStringLiteral("Sensor1+Motion"));
    EXPECT_EQ(AutomaticModeName({}), QString());

    // The tracker carries state from call to call, so the order of the steps below matters. It
    // compares an edited name with the last automatic one to decide whether the name still follows
    // the checks.
    ModeNameTracker name;
    EXPECT_EQ(name.OnAutomaticName(QStringLiteral("Sensor1")), QStringLiteral("Sensor1"));
    EXPECT_EQ(name.OnAutomaticName(QStringLiteral("Sensor1+Motion")), QStringLiteral("Sensor1+Motion"));
    name.OnNameEdited(u"Doors");
    EXPECT_EQ(name.OnAutomaticName(QStringLiteral("Sensor1+Sensor2")), QStringLiteral("Doors"));
    // The automatic name is recorded even while the typed one is shown. Without that, the next
    // edit would be compared with the outdated "Sensor1+Motion" and would count as typed.
    EXPECT_EQ(name.LastAutomatic(), QStringLiteral("Sensor1+Sensor2"));
    // A typed name that equals the last automatic name follows the checks again.
    name.OnNameEdited(u"Sensor1+Sensor2");
    EXPECT_EQ(name.OnAutomaticName(QStringLiteral("Sensor2")), QStringLiteral("Sensor2"));
    // Clearing the name also hands it back to the checks, although the empty text differs from the
    // last automatic name.
    name.OnNameEdited(u"");
    EXPECT_EQ(name.OnAutomaticName(QStringLiteral("Motion")), QStringLiteral("Motion"));
    // Names are kept in 254 characters.
    EXPECT_EQ(name.OnAutomaticName(QString(300, u'x')).size(), 254);
}

// Indexes 0 to 11 map to bits 20 to 31 and indexes 12 to 39 to bits 36 to 63, so from 12 on the
// bit is the index plus 24. Bits 32 to 35 belong to the time events. An index outside the range
// gives 0, which is no event at all.
TEST(RecordModes, ExternalMaskRangeSkipsTheTimeEvents)
{
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(ExternalMask(i), Bit(20 + i));
    EXPECT_EQ(ExternalMask(12), Bit(36));
    EXPECT_EQ(ExternalMask(39), Bit(63));
    EXPECT_EQ(ExternalMask(40), 0u);
    EXPECT_EQ(ExternalMask(-1), 0u);

    ULONGLONG all = 0;
    for (int i = 0; i < kExternalMaskCount; ++i) {
        EXPECT_FALSE(IsOwnEventMask(ExternalMask(i)));
        // The overlap test must come before the mask is added to `all`, or each mask would collide
        // with itself.
        EXPECT_EQ(all & ExternalMask(i), 0u);
        all |= ExternalMask(i);
    }
    EXPECT_EQ(all & (kTime1 | kTime4), 0u);
}

TEST(RecordModes, FreeExternalMaskTakesTheLowestUnused)
{
    const CCameraInfo camera;
    // Events and modes are working copies, and the 17 own events come first, which is why external
    // ones are addressed as 17 plus an offset below.
    RecordEventList events = camera.GetRecordEvents();
    RecordModeList modes = camera.GetRecordModes();
    EXPECT_EQ(FreeExternalMask(MasksInUse(events, modes)), Bit(20)) << "own events and default modes use no range bit";

    // The masks in use are gathered again for each event, since the one just appended has to count
    // as taken for the next.
    for (int i = 0; i < 12; ++i)
        events.push_back(External(FreeExternalMask(MasksInUse(events, modes)), QStringLiteral("c:%1").arg(i)));
    EXPECT_EQ(Masks(events, 17).back(), Bit(31));
    EXPECT_EQ(FreeExternalMask(MasksInUse(events, modes)), Bit(36)) << "the thirteenth skips the time events";

    // The list size goes into the context to keep the contexts distinct while the remaining 28
    // masks, bits 36 to 63, are handed out.
    while (events.size() < 17 + 40)
        events.push_back(External(FreeExternalMask(MasksInUse(events, modes)), QStringLiteral("c:%1").arg(events.size())));
    EXPECT_EQ(events.back().Mask(), Bit(63));
    EXPECT_EQ(FreeExternalMask(MasksInUse(events, modes)), 0u) << "a forty-first is refused";

    // Offset 5 holds bit 25, as offsets 0 to 11 were given bits 20 to 31 in order. With the rest
    // of the range full, that bit is the only one left to find.
    events.erase(events.begin() + 17 + 5);
    EXPECT_EQ(FreeExternalMask(MasksInUse(events, modes)), Bit(25)) << "a freed mask is used again";

    // A mask that the recorder gave an event, or that a mode holds, is skipped.
    RecordEventList fromRecorder = camera.GetRecordEvents();
    fromRecorder.push_back(External(Bit(20), QStringLiteral("x:0x8")));
    // Bit 21 is held by a mode alone, with no event behind it. Handing it out would silently add
    // the new event to that mode, so the modes count as well as the events.
    RecordModeList withBit = ModesWith({Bit(21)});
    EXPECT_EQ(FreeExternalMask(MasksInUse(fromRecorder, withBit)), Bit(22));
}

TEST(RecordModes, RenumberingGivesPositionsTheirRangeMasks)
{
    // The list holds external events only, so position 0 gets bit 20. The old masks have no
    // influence, not even 0x8, which is an own event's mask.
    RecordEventList external;
    for (ULONGLONG mask : {Bit(23), Bit(20), Bit(40), ULONGLONG{0x8}})
        external.push_back(External(mask, QStringLiteral("k%1").arg(mask)));
    RenumberExternalEvents(external);
    EXPECT_EQ(Masks(external), (std::vector<ULONGLONG>{Bit(20), Bit(21), Bit(22), Bit(23)}));
}

// MergeModes takes one mask out of the modes after the first four, then drops a mode left empty or
// equal to an earlier one. In the second case, kMotion | a shrinks to kMotion, which the fixed
// mode at index 3 already has, while a | b shrinks to b and stays.
TEST(RecordModes, MergeModesDropsEmptiedAndRepeatedModesAfterTheFixedOnes)
{
    const ULONGLONG a = Bit(20);
    const ULONGLONG b = Bit(21);
    struct Case {
        const char* what;
        RecordModeList modes;
        ULONGLONG mask;
        std::vector<ULONGLONG> sets;
    } cases[] = {
        {"only event of a mode", ModesWith({a, kMotion | b}), a, {0, 4, 0x78, kMotion, kMotion | b}},
        {"set equal to an earlier one", ModesWith({kMotion | b, kMotion | a, a | b}), a,
         {0, 4, 0x78, kMotion, kMotion | b, b}},
        {"equal to a fixed mode", ModesWith({kMotion | a}), a, {0, 4, 0x78, kMotion}},
        {"fixed modes keep their bits", [&] {
             // The list is built by a lambda called on the spot, because a fixed mode has to be
             // changed before the case is stored. Its bit `a` survives: the first four modes are
             // neither stripped nor dropped.
             RecordModeList m = ModesWith({});
             m[2].SetEventSet(0x78 | a);
             return m;
         }(),
         a, {0, 4, 0x78 | a, kMotion}},
        {"mask nobody uses", ModesWith({b}), a, {0, 4, 0x78, kMotion, b}},
    };
    // The reference is not const because MergeModes edits the case's own list in place.
    for (Case& c : cases) {
        MergeModes(c.modes, c.mask);
        EXPECT_EQ(Sets(c.modes), c.sets) << c.what;
    }
}

// ApplyExternalEvents replaces the external events with the given list and moves the mode bits
// along. Old and new events are paired by context, so a context's old mask is turned into its new
// one wherever a mode holds it, and a context no longer listed loses its bit.
TEST(RecordModes, ChosenExternalEventsMoveTheModesAtOnce)
{
    const CCameraInfo camera;
    const QString ctxA = QStringLiteral("10.0.0.6:2222:1:0x1000");
    const QString ctxB = QStringLiteral("10.0.0.7:2222:1:0x8");
    const QString ctxC = QStringLiteral("10.0.0.8:2222:1:0x8");
    const ULONGLONG m0 = Bit(20);
    const ULONGLONG m1 = Bit(21);

    RecordEventList events = camera.GetRecordEvents();
    events[9].SetDescription(u"typed before");
    events.push_back(External(m0, ctxA));
    events.push_back(External(m1, ctxB));

    {
        // Two events whose masks swapped places: the modes swap too, none merge.
        RecordEventList ev = events;
        RecordModeList modes = ModesWith({m0, m1 | kMotion, m0 | m1});
        // All bits have to move in one step. Turning m0 into m1 first and then m1 into m0 would
        // leave both modes on m0 and merge them.
        ApplyExternalEvents(ev, modes, {External(m1, ctxA), External(m0, ctxB)});
        EXPECT_EQ(Sets(modes), (std::vector<ULONGLONG>{0, 4, 0x78, kMotion, m1, m0 | kMotion, m0 | m1}));
        EXPECT_EQ(Masks(ev, 17), (std::vector<ULONGLONG>{m1, m0}));
        EXPECT_EQ(ev[9].Description(), QStringLiteral("typed before")) << "own events are the working ones";
    }
    {
        // A given up, B renumbered to m0, C appended: A's only mode goes, the
        // A+B mode merges with B's mode, the rest follows B to m0.
        RecordEventList ev = events;
        RecordModeList modes = ModesWith({m0, m1, m0 | m1, m1 | kSensor1});
        // Read before the call, since the list shifts: B's mode is at index 5 now and at 4 once
        // A's mode in front of it is gone.
        const ULONGLONG previous = modes[5].PreviousEventSet();
        // C receives m1, the bit B had before. No mode may keep m1 from the old numbering, or it
        // would start recording on C's event.
        ApplyExternalEvents(ev, modes, {External(m0, ctxB), External(m1, ctxC)});
        EXPECT_EQ(Sets(modes), (std::vector<ULONGLONG>{0, 4, 0x78, kMotion, m0, m0 | kSensor1}));
        EXPECT_EQ(modes[4].PreviousEventSet(), previous) << "the schedule still finds the mode by its old set";
        ASSERT_EQ(ev.size(), 19u);
        EXPECT_EQ(ev[17].Context(), ctxB);
        EXPECT_EQ(ev[18].Context(), ctxC);
    }
    {
        // Cancelling nothing: the same list gives the same lists back.
        RecordEventList ev = events;
        RecordModeList modes = ModesWith({m0, m1});
        const RecordModeList before = modes;
        // Only the events from index 17 on are passed, as the third argument is the external part
        // of the list. Each context keeps its mask, so neither modes nor events may change.
        ApplyExternalEvents(ev, modes, RecordEventList(events.begin() + 17, events.end()));
        EXPECT_EQ(modes, before);
        EXPECT_EQ(ev, events);
    }
}

TEST(RecordModes, ContextsAreFoundExactlyAndEmptyOnesNever)
{
    RecordEventList events = CCameraInfo().GetRecordEvents();
    events.push_back(External(Bit(20), QStringLiteral("a:1:1:0x8")));
    EXPECT_EQ(FindEventByContext(events, u"a:1:1:0x8"), 17);
    EXPECT_EQ(FindEventByContext(events, u"A:1:1:0x8"), -1);
    // The last argument is the index where the search starts. The match sits at 17, so a start at
    // 18, the list's size, finds nothing.
    EXPECT_EQ(FindEventByContext(events, u"a:1:1:0x8", 18), -1);
    // Own events have empty contexts, so a plain comparison would report the first of them as a
    // match.
    EXPECT_EQ(FindEventByContext(events, u""), -1) << "own events have no context";

    const CCameraInfo other = RecordModesCamera(u"Gate", u"a", u"1", u"1");
    const CCameraInfo third = RecordModesCamera(u"Door", u"b", u"1", u"1");
    // The camera's identity "a:1:1" is matched against the context "a:1:1:0x8". The event's name
    // begins with "Other", not with the camera's name, and makes no difference.
    EXPECT_TRUE(UsesEventsOf(events, other));
    EXPECT_FALSE(UsesEventsOf(events, third));
}

namespace {

// The target and source cameras of the copy cases.
struct CopyFixture {
    CCameraInfo target = RecordModesCamera(u"Gate", u"10.0.0.5");
    CCameraInfo source = RecordModesCamera(u"Door", u"10.0.0.6");
    // Modes and events are copies taken from the target, so `target` has to be declared above
    // them: members are initialised in order of declaration. CopyModes changes these copies, and
    // the tests inspect them.
    RecordModeList modes = target.GetRecordModes();
    RecordEventList events = target.GetRecordEvents();

    // Gives the source one mode over these events (external ones appended).
    int SourceMode(const std::vector<RecordEventInfo>& externals, ULONGLONG set, int colour = 6)
    {
        // The events are added to the source camera itself, through the reference its getter
        // returns.
        for (const RecordEventInfo& e : externals)
            source.GetRecordEvents().push_back(e);
        source.GetRecordModes().emplace_back(colour, set, set, u"copied");
        // The result is the new mode's index in the source, in the form CopyModes takes its rows.
        // Later calls only append, so indexes returned earlier stay valid.
        return static_cast<int>(source.GetRecordModes().size()) - 1;
    }
};

}  // namespace

TEST(RecordModes, CopyTranslatesEveryKindOfEvent)
{
    struct Case {
        const char* what;
        const char16_t* targetAddress;
        std::vector<RecordEventInfo> sourceExternals;
        // Bits from 20 up follow the source's numbering here and the target's in expectedSet, so
        // the same event can have different bits in the two.
        ULONGLONG sourceSet;
        ULONGLONG expectedSet;
        // Contexts expected after the 17 own events, in order. Two source events with one context
        // add a single entry.
        std::vector<QString> appendedContexts;
    } cases[] = {
        {"own events up to 0x2000", u"10.0.0.5", {}, kSensor1 | kMotion, kSensor1 | kMotion, {}},
        {"own events above 0x2000", u"10.0.0.5", {}, kAlarm4 | kAudio | kTime1, kAlarm4 | kAudio | kTime1, {}},
        {"external naming the target", u"10.0.0.5", {External(Bit(20), QStringLiteral("10.0.0.5:2222:1:0x1000"))},
         Bit(20) | kSensor2, kMotion | kSensor2, {}},
        {"channel 2 of the same address", u"10.0.0.5",
         {External(Bit(20), QStringLiteral("10.0.0.5:2222:2:0x1000"))}, Bit(20), Bit(20),
         {QStringLiteral("10.0.0.5:2222:2:0x1000")}},
        {"rtsp target", u"rtsp://h/s", {External(Bit(22), QStringLiteral("rtsp://h/s:0x8"))}, Bit(22), kSensor1, {}},
        {"rtsp address that only begins the same", u"rtsp://h/s",
         {External(Bit(22), QStringLiteral("rtsp://h/s2:0x8"))}, Bit(22), Bit(20), {QStringLiteral("rtsp://h/s2:0x8")}},
        {"tail not an own mask", u"10.0.0.5", {External(Bit(21), QStringLiteral("10.0.0.5:2222:1:0x100000"))},
         Bit(21), Bit(20), {QStringLiteral("10.0.0.5:2222:1:0x100000")}},
        {"tail not a number", u"10.0.0.5", {External(Bit(21), QStringLiteral("10.0.0.5:2222:1:zz"))}, Bit(21),
         Bit(20), {QStringLiteral("10.0.0.5:2222:1:zz")}},
        {"two events of one new context", u"10.0.0.5",
         {External(Bit(20), QStringLiteral("x:1:1:0x8")), External(Bit(21), QStringLiteral("x:1:1:0x8"))},
         Bit(20) | Bit(21) | kMotion, Bit(20) | kMotion, {QStringLiteral("x:1:1:0x8")}},
    };
    for (const Case& c : cases) {
        CopyFixture f;
        f.target.SetAddress(c.targetAddress);
        const int mode = f.SourceMode(c.sourceExternals, c.sourceSet);
        const ModeCopyResult r = CopyModes(f.target, f.source, {mode}, f.modes, f.events);
        EXPECT_EQ(r.copied, 1) << c.what;
        ASSERT_EQ(f.modes.size(), 5u) << c.what;
        EXPECT_EQ(f.modes[4].EventSet(), c.expectedSet) << c.what;
        // The previous set has to hold the translated masks too, since the source's numbering
        // means nothing in the target.
        EXPECT_EQ(f.modes[4].PreviousEventSet(), c.expectedSet) << c.what;
        EXPECT_EQ(f.modes[4].Name(), QStringLiteral("copied"));
        EXPECT_EQ(f.modes[4].Colour(), 6);
        std::vector<QString> appended;
        for (size_t i = 17; i < f.events.size(); ++i)
            appended.push_back(f.events[i].Context());
        EXPECT_EQ(appended, c.appendedContexts) << c.what;
    }
}

// The source's bit 23 has a context the target already knows under bit 20, so it maps there and
// adds nothing. Bit 24 is new to the target and gets bit 21, the lowest one free.
TEST(RecordModes, CopyReusesAContextAndNamesNewEventsAsTheSource)
{
    CopyFixture f;
    f.events.push_back(External(Bit(20), QStringLiteral("10.0.0.9:2222:1:0x8"), u"Hall:Sensor1"));
    RecordEventInfo hall(Bit(23), u"Hall:Sensor1", u"hall door", u"10.0.0.9:2222:1:0x8");
    RecordEventInfo yard(Bit(24), u"Yard:Motion", u"yard", u"10.0.0.10:2222:1:0x1000");
    const int mode = f.SourceMode({hall, yard}, Bit(23) | Bit(24));
    EXPECT_EQ(CopyModes(f.target, f.source, {mode}, f.modes, f.events).copied, 1);
    EXPECT_EQ(f.modes.back().EventSet(), Bit(20) | Bit(21));
    ASSERT_EQ(f.events.size(), 19u);
    EXPECT_EQ(f.events[18].Mask(), Bit(21));
    EXPECT_EQ(f.events[18].Name(), QStringLiteral("Yard:Motion"));
    EXPECT_EQ(f.events[18].Description(), QStringLiteral("yard"));
    EXPECT_EQ(f.events[18].Context(), QStringLiteral("10.0.0.10:2222:1:0x1000"));
}

// A mode that can't be placed must leave no trace. The third case would need a new event, so the
// colour has to be settled before any event is appended.
TEST(RecordModes, CopySkipsModesSilentlyAndAddsNoEventForThem)
{
    struct Case {
        const char* what;
        std::function<void(CopyFixture&)> prepare;
        ULONGLONG sourceSet;
    } cases[] = {
        {"same set as a target mode", [](CopyFixture& f) { f.modes.emplace_back(5, kSensor1 | kMotion, 0, u"t"); },
         kSensor1 | kMotion},
        {"empty translated set", [](CopyFixture&) {}, 0x2},
        {"no free colour, needing a new event", [](CopyFixture& f) {
             // Colours 4 to 9 join the four default modes and use up all ten. Sets of bits 50 to
             // 55 keep them from equalling the source's set, so the missing colour is the only
             // reason to skip.
             for (int c = 4; c < 10; ++c)
                 f.modes.emplace_back(c, Bit(50) << (c - 4), 0, u"t");
         },
         Bit(20) | kMotion},
    };
    for (const Case& c : cases) {
        CopyFixture f;
        c.prepare(f);
        // Taken after prepare, which may itself add modes to the target.
        const RecordModeList modesBefore = f.modes;
        const int mode = f.SourceMode({External(Bit(20), QStringLiteral("x:1:1:0x8"))}, c.sourceSet);
        const ModeCopyResult r = CopyModes(f.target, f.source, {mode}, f.modes, f.events);
        EXPECT_EQ(r.copied, 0) << c.what;
        // outOfMasks counts only modes stopped by a full mask range; a duplicate, an empty set or
        // a lack of colours is not reported there.
        EXPECT_EQ(r.outOfMasks, 0) << c.what;
        EXPECT_EQ(f.modes, modesBefore) << c.what;
        EXPECT_EQ(f.events.size(), 17u) << c.what;
    }
}

TEST(RecordModes, FourModesCopiedIntoEightTakeTheTwoFreeColours)
{
    CopyFixture f;
    for (int c = 4; c < 8; ++c)
        f.modes.emplace_back(c, Bit(40 + c), 0, u"t");
    ASSERT_EQ(f.modes.size(), 8u);
    std::vector<int> rows;
    // Colours 8 and 9 are free at the start. The first mode keeps 8; the second wants 3, which is
    // taken, and gets 9; the third wants 9, now gone, and the fourth finds no colour either. Row
    // order therefore decides which modes are copied.
    const std::pair<ULONGLONG, int> source[] = {{0x20, 8}, {0x40, 3}, {0x100, 9}, {0x200, 5}};
    for (auto [set, colour] : source)
        rows.push_back(f.SourceMode({}, set, colour));
    const ModeCopyResult r = CopyModes(f.target, f.source, rows, f.modes, f.events);
    EXPECT_EQ(r.copied, 2);
    ASSERT_EQ(f.modes.size(), 10u);
    EXPECT_EQ(f.modes[8].EventSet(), 0x20u);
    EXPECT_EQ(f.modes[8].Colour(), 8) << "its own colour was free";
    EXPECT_EQ(f.modes[9].EventSet(), 0x40u);
    EXPECT_EQ(f.modes[9].Colour(), 9) << "the smallest free colour";
}

TEST(RecordModes, CopyStopsAModeWhenTheRangeIsFull)
{
    CopyFixture f;
    // Every mask of the range is taken, and the index is written into the context so that one
    // particular event can be looked up below.
    for (int i = 0; i < kExternalMaskCount; ++i)
        f.events.push_back(External(ExternalMask(i), QStringLiteral("y:1:1:0x%1").arg(i)));
    // Motion alone could be translated, but the mode is dropped whole instead of being copied with
    // part of its events.
    const int needsNew = f.SourceMode({External(Bit(20), QStringLiteral("x:1:1:0x8"))}, Bit(20) | kMotion);
    // This context belongs to the target's external event with index 3, so no new mask is needed.
    // The mode stands after the failing one to show that the copy goes on with the next row.
    const int reuses = f.SourceMode({External(Bit(21), QStringLiteral("y:1:1:0x3"))}, Bit(21), 7);
    const size_t eventsBefore = f.events.size();
    const ModeCopyResult r = CopyModes(f.target, f.source, {needsNew, reuses}, f.modes, f.events);
    EXPECT_EQ(r.outOfMasks, 1);
    EXPECT_EQ(r.copied, 1);
    EXPECT_EQ(f.events.size(), eventsBefore);
    EXPECT_EQ(f.modes.back().EventSet(), ExternalMask(3));
}
