/*
 * Checks the camera record CCameraInfo and its schedule block through their public calls: the
 * values of a new record, the limits its setters keep, the ids and masks derived from the channel
 * text, the byte layout of the schedule, and what copying and merging carry over. FillEverything
 * and ExpectCopiedMembers work as a pair for the copy tests: the first gives a record telling
 * values, the second compares a copy with its source. Many tests run a table of cases through one
 * loop. In the per-stream calls the first argument picks the set, 0 for the encoder and non-zero
 * for recording, and the second picks one of four streams.
 */
#include <gtest/gtest.h>

#include <QtEndian>
#include <cmath>
#include <functional>
#include <limits>

#include "common/CameraInfo.h"
#include "common/Language.h"
#include "common/TimeUtils.h"

namespace {

// A handler reference for the copy tests: the record's list only holds
// references, whose target it never touches.
std::shared_ptr<EventHandlerRecord> HandlerToken()
{
    // The aliasing constructor shares ownership of the int but hands out its address as a record
    // pointer. The last owner therefore deletes an int, and no EventHandlerRecord destructor runs.
    // Tokens alive at the same time have different addresses, which lets the tests tell one
    // handler from another.
    auto token = std::make_shared<int>(0);
    return std::shared_ptr<EventHandlerRecord>(token, reinterpret_cast<EventHandlerRecord*>(token.get()));
}

QString Repeat(QChar c, int n) { return QString(n, c); }

// Fills every member a copy must carry with a value other than its default.
void FillEverything(CCameraInfo& c)
{
    // A copy leaves the recorder id behind, as it does the virtual events set at the end. They are
    // filled so that the copy tests can see them missing.
    c.SetRecorderUidText(u"-244978137812018180");
    c.SetName(u"Gate");
    c.SetGroup(u"Yard");
    c.SetAddress(u"10.0.0.7");
    c.SetTransport(u"UDP");
    c.SetLogin(u"op");
    c.SetPassword(u"secret");
    c.SetRelayName(u"relay");
    c.SetUserInfo1(u"u1");
    c.SetUserInfo2(u"u2");
    c.SetUserInfo3(u"u3");
    c.SetPort(u"2220");
    c.SetChannel(u"3");
    // Alarm 7 and sensor 0 are the two ends of the eight name slots; the slots between stay empty.
    c.SetAlarmName(7, u"siren");
    c.SetSensorName(0, u"door");
    c.SetConnectState(1);
    c.SetRecordingStatus(1);
    c.SetPtzSpeed(3);
    c.SetPtzSpecial(4);
    c.SetOnScreen(0);
    // The address kind and the dual-stream flag go in before the stream values. SetAddressKind(1)
    // clears the per-stream settings and SetDualStream(0) puts the current streams back to 0, so a
    // later call with such a value would undo the loop below.
    c.SetAddressKind(0);
    c.SetAudio(1);
    c.SetBackAudio(0);
    c.SetPtz(1);
    c.SetSensorCount(4);
    c.SetAlarmCount(2);
    c.SetBuzzer(1);
    c.SetDualStream(2);
    c.SetPictureType(5);
    c.SetRecMode(0);
    c.SetRecManual(1);
    c.SetRsPort(2);
    c.SetAnalyticsChannel(9);
    c.SetBias(-120);
    c.SetTsStream(1);
    c.SetTsAudio(1);
    c.SetTsReceiver(77);
    c.SetIdentityChanged(1);
    // The channel text "3" set above enters the stored id: the top byte 0x12 stays and channel - 1
    // = 2 goes in from bit 16, giving 0x12020000 in the low word and 5 in the high word.
    c.SetConfigId(0x12000000, 5);
    c.SetCurrentStream(0, 2);
    c.SetCurrentStream(1, 1);
    // Several values carry the stream number, for example bitrates 1000 to 1003, so a copy that
    // mixed up streams would show. In this loop just the algorithm differs between the sets, 2
    // against 3. The values stay inside the setters' ranges, since a refused one would leave the
    // default in place.
    for (int sel : {0, 1}) {
        for (int s = 0; s < 4; ++s) {
            c.SetResolution(sel, s, 17 + s);
            c.SetFrameRate(sel, s, 25.0 - s);
            c.SetBitrate(sel, s, 1000 + s);
            c.SetIFrame(sel, s, 30 + s);
            c.SetPreference(sel, s, 1);
            c.SetQuality(sel, s, s);
            c.SetAlgorithm(sel, s, 2 + sel);
            c.SetCapResolution(sel, s, 0xF0u + s);
            c.SetCapIFrameMax(sel, s, 255);
            c.SetUseRtsp(sel, s, 1);
        }
    }
    c.GetRecordSchedule().cells[3][7] = 0x1000;
    c.SetRecordValue1(5);
    // The mask is shifted by the channel: with channel "3" the value 1 is stored as 1 << 2 = 4.
    c.SetChannelMask(1);
    // This becomes a fifth mode behind the four a new record starts with. Its 0x20 is the mask of
    // the default event Sensor3.
    c.GetRecordModes().emplace_back(4, 0x20, 0x20, u"Sensor3 only");
    // Entries 0 and 9 exist without being added, because a new record already lists 17 events; 9
    // is Motion.
    c.GetRecordEvents()[0].SetContext(u"ctx");
    c.GetRecordEvents()[9].PresetActions().push_back({PresetActionEntry::kGotoPreset, 2, QStringLiteral("gate"), 1, {{42, 3}}});
    c.GetEventHandlers().push_back(HandlerToken());
    c.SetUserAccess(QStringLiteral("admin"), 1);
    // An entry with access 0 reads the same as a missing login, but it still counts when the whole
    // access lists are compared.
    c.SetUserAccess(QStringLiteral("guest"), 0);
    for (int id = 0; id < 4; ++id)
        c.SetVirtualEvent(id, 10 + id);
}

// Every member a copy carries, compared one by one.
void ExpectCopiedMembers(const CCameraInfo& copy, const CCameraInfo& source)
{
    // The recorder id and virtual events are not compared here, because copies drop them; the copy
    // test checks those itself. EXPECT rather than ASSERT lets one run report each member that
    // differs.
    EXPECT_EQ(copy.GetName(), source.GetName());
    EXPECT_EQ(copy.GetGroup(), source.GetGroup());
    EXPECT_EQ(copy.GetAddress(), source.GetAddress());
    EXPECT_EQ(copy.GetTransportText(), source.GetTransportText());
    EXPECT_EQ(copy.GetTransport(), source.GetTransport());
    EXPECT_EQ(copy.GetLogin(), source.GetLogin());
    EXPECT_EQ(copy.GetPassword(), source.GetPassword());
    EXPECT_EQ(copy.GetRelayName(), source.GetRelayName());
    EXPECT_EQ(copy.GetUserInfo1(), source.GetUserInfo1());
    EXPECT_EQ(copy.GetUserInfo2(), source.GetUserInfo2());
    EXPECT_EQ(copy.GetUserInfo3(), source.GetUserInfo3());
    EXPECT_EQ(copy.GetPort(), source.GetPort());
    EXPECT_EQ(copy.GetChannel(), source.GetChannel());
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(copy.GetAlarmName(i), source.GetAlarmName(i));
        EXPECT_EQ(copy.GetSensorName(i), source.GetSensorName(i));
    }
    // std::function calls a pointer to a member function with the record as its argument, so plain
    // getters and the lambda fit in one table. The lambda is there to cast the receiver value to
    // the table's int. The text is printed on a mismatch, since the loop would otherwise not tell
    // which getter failed.
    const std::vector<std::pair<const char*, std::function<int(const CCameraInfo&)>>> ints{
        {"connect_state", &CCameraInfo::GetConnectState}, {"status", &CCameraInfo::GetRecordingStatus},
        {"ptz_speed", &CCameraInfo::GetPtzSpeed},         {"ptz_special", &CCameraInfo::GetPtzSpecial},
        {"on_screen", &CCameraInfo::GetOnScreen},         {"kind", &CCameraInfo::GetAddressKind},
        {"audio", &CCameraInfo::GetAudio},                {"back_audio", &CCameraInfo::GetBackAudio},
        {"ptz", &CCameraInfo::GetPtz},                    {"sensors", &CCameraInfo::GetSensorCount},
        {"alarms", &CCameraInfo::GetAlarmCount},          {"buzzer", &CCameraInfo::GetBuzzer},
        {"dual", &CCameraInfo::GetDualStream},            {"picture_type", &CCameraInfo::GetPictureType},
        {"rec_mode", &CCameraInfo::GetRecMode},           {"rec_manual", &CCameraInfo::GetRecManual},
        {"rs_port", &CCameraInfo::GetRsPort},             {"analytics", &CCameraInfo::GetAnalyticsChannel},
        {"bias", &CCameraInfo::GetBias},                  {"ts_stream", &CCameraInfo::GetTsStream},
        {"ts_audio", &CCameraInfo::GetTsAudio},           {"identity", &CCameraInfo::GetIdentityChanged},
        {"ts_receiver", [](const CCameraInfo& c) { return static_cast<int>(c.GetTsReceiver()); }},
        {"channel mask", &CCameraInfo::GetChannelMask},
    };
    for (const auto& [what, get] : ints)
        EXPECT_EQ(get(copy), get(source)) << what;
    // The configuration id is 64 bits wide and stays out of the int table above, which would cut
    // off its high word.
    EXPECT_EQ(copy.GetConfigId(), source.GetConfigId());
    for (int sel : {0, 1}) {
        EXPECT_EQ(copy.GetCurrentStream(sel), source.GetCurrentStream(sel));
        for (int s = 0; s < 4; ++s) {
            EXPECT_EQ(copy.GetResolution(sel, s), source.GetResolution(sel, s));
            EXPECT_EQ(copy.GetFrameRate(sel, s), source.GetFrameRate(sel, s));
            EXPECT_EQ(copy.GetBitrate(sel, s), source.GetBitrate(sel, s));
            EXPECT_EQ(copy.GetIFrame(sel, s), source.GetIFrame(sel, s));
            EXPECT_EQ(copy.GetPreference(sel, s), source.GetPreference(sel, s));
            EXPECT_EQ(copy.GetQuality(sel, s), source.GetQuality(sel, s));
            EXPECT_EQ(copy.GetAlgorithm(sel, s), source.GetAlgorithm(sel, s));
            EXPECT_EQ(copy.GetCapResolution(sel, s), source.GetCapResolution(sel, s));
            EXPECT_EQ(copy.GetCapIFrameMax(sel, s), source.GetCapIFrameMax(sel, s));
            EXPECT_EQ(copy.GetUseRtsp(sel, s), source.GetUseRtsp(sel, s));
        }
    }
    // The schedule block also holds record value 1 and the channel mask, so this comparison covers
    // both along with the hourly cells.
    EXPECT_EQ(copy.GetRecordSchedule(), source.GetRecordSchedule());
    EXPECT_EQ(copy.GetRecordModes(), source.GetRecordModes());
    EXPECT_EQ(copy.GetRecordEvents(), source.GetRecordEvents());
    // Comparing shared pointers compares addresses: the copy must refer to the same handler
    // records, not to equal ones.
    EXPECT_EQ(copy.GetEventHandlers(), source.GetEventHandlers());
    EXPECT_EQ(copy.GetUserAccess(), source.GetUserAccess());
}

}  // namespace

// ---- A new record -----------------------------------------------------------

TEST(CameraRecordDefaults, FlagsTextsAndLists)
{
    CCameraInfo c;
    EXPECT_TRUE(c.GetName().isEmpty());
    EXPECT_TRUE(c.GetAddress().isEmpty());
    EXPECT_TRUE(c.GetRecorderUidText().isEmpty());
    EXPECT_EQ(c.GetPtzSpeed(), 10);
    EXPECT_EQ(c.GetOnScreen(), 1);
    EXPECT_EQ(c.GetBackAudio(), 1);
    EXPECT_EQ(c.GetRecMode(), 1);
    EXPECT_EQ(c.GetRsPort(), 1);
    EXPECT_EQ(c.GetTransport(), 0);
    EXPECT_EQ(c.GetAddressKind(), 0);
    EXPECT_EQ(c.GetConfigId(), 0u);
    // The default bias comes from the time zone of the machine running the test, so it is compared
    // with the function's result and not with a fixed number.
    EXPECT_EQ(c.GetBias(), LocalTimeZoneBias());
    EXPECT_TRUE(c.GetEventHandlers().empty());
    EXPECT_TRUE(c.GetUserAccess().empty());

    // The names are the built-in English ones, which hold while no language supplies others. The
    // language test below destroys its language again for that reason.
    const std::vector<RecordModeInfo> modes{
        {0, 0, 0, u"Off"}, {1, 4, 4, u"Continuous"}, {2, 0x78, 0x78, u"Sensor(Any)"}, {3, 0x1000, 0x1000, u"Motion"}};
    EXPECT_EQ(c.GetRecordModes(), modes);

    // The order counts, as entries are compared by index. The time events use bits 32 to 35, so
    // the mask needs a 64-bit type.
    const std::vector<std::pair<QString, ULONGLONG>> events{
        {"Sensor1", 0x8},           {"Sensor2", 0x10},          {"Sensor3", 0x20},          {"Sensor4", 0x40},
        {"Alarm1", 0x100},          {"Alarm2", 0x200},          {"Alarm3", 0x400},          {"Alarm4", 0x10000},
        {"Video loss", 0x800},      {"Motion", 0x1000},         {"Serial event", 0x2000},   {"Buzzer", 0x80},
        {"Time event 1", 1ull << 32}, {"Time event 2", 1ull << 33}, {"Time event 3", 1ull << 34},
        {"Time event 4", 1ull << 35}, {"Audio event", 0x4000}};
    // ASSERT stops the test on a length mismatch; the loop would otherwise index past the end of a
    // shorter list.
    ASSERT_EQ(c.GetRecordEvents().size(), events.size());
    for (size_t i = 0; i < events.size(); ++i) {
        const RecordEventInfo& e = c.GetRecordEvents()[i];
        EXPECT_EQ(e.Name(), events[i].first);
        EXPECT_EQ(e.Mask(), events[i].second) << i;
        EXPECT_EQ(e.Description(), u"<<description>>");
        EXPECT_TRUE(e.Context().isEmpty());
        EXPECT_TRUE(e.PresetActions().empty());
    }

    // Unset settings read -1, because 0 is a valid value for them. The capability words are
    // unsigned and start at 0.
    for (int sel : {0, 1}) {
        EXPECT_EQ(c.GetCurrentStream(sel), 0);
        for (int s = 0; s < 4; ++s) {
            EXPECT_EQ(c.GetFrameRate(sel, s), -1.0);
            for (int v : {c.GetBitrate(sel, s), c.GetIFrame(sel, s), c.GetPreference(sel, s), c.GetQuality(sel, s),
                          c.GetResolution(sel, s), c.GetAlgorithm(sel, s)})
                EXPECT_EQ(v, -1);
            for (DWORD v : {c.GetCapResolution(sel, s), c.GetCapResolutionExt1(sel, s), c.GetCapResolutionExt2(sel, s),
                            c.GetCapResolutionExt3(sel, s), c.GetCapFrameRateMin(sel, s),
                            c.GetCapFrameRateMax(sel, s), c.GetCapQualityMin(sel, s), c.GetCapQualityMax(sel, s),
                            c.GetCapBitrateMin(sel, s), c.GetCapBitrateMax(sel, s), c.GetCapIFrameMin(sel, s),
                            c.GetCapIFrameMax(sel, s)})
                EXPECT_EQ(v, 0u);
            EXPECT_EQ(c.GetUseRtsp(sel, s), 0);
        }
    }
}

// The mode names are looked up while the record is being built, so the language has to be loaded
// before the constructor runs.
TEST(CameraRecordDefaults, ModeNamesFromTheLanguage)
{
    CreateLanguage();
    ASSERT_TRUE(GetLanguage()->InitXML(
        u"<lang><RECORD_LEGEND><off>Aus</off><motion>Bewegung</motion></RECORD_LEGEND></lang>"));
    CCameraInfo c;
    // The names are read after the language is gone, so the record must hold its own text.
    // Destroying it before the ASSERT below also keeps it from reaching later tests if that check
    // ends this one early.
    DestroyLanguage();
    ASSERT_EQ(c.GetRecordModes().size(), 4u);
    EXPECT_EQ(c.GetRecordModes()[0].Name(), u"Aus");
    EXPECT_EQ(c.GetRecordModes()[1].Name(), u"Continuous") << "a missing key keeps the English name";
    EXPECT_EQ(c.GetRecordModes()[3].Name(), u"Bewegung");
}

// ---- Texts ----------------------------------------------------------------------

TEST(CameraRecordTexts, WidthsAndEmptyTextRules)
{
    // One row for each text field. The loop below puts every row through the same steps: a text of
    // exactly the kept width, one 40 units longer, then an empty one.
    struct Field {
        const char* what;
        std::function<void(CCameraInfo&, QStringView)> set;
        std::function<QString(const CCameraInfo&)> get;
        int kept;            // code units a field keeps
        bool emptyKeepsOld;  // an empty text leaves the old one
    };
    // The alarm and sensor calls also take an index, so lambdas bind it, one to the first slot and
    // the other to the last. The address keeps 255 units where the other fields keep 254.
    const std::vector<Field> fields{
        {"name", &CCameraInfo::SetName, &CCameraInfo::GetName, 254, true},
        {"group", &CCameraInfo::SetGroup, &CCameraInfo::GetGroup, 254, true},
        {"address", &CCameraInfo::SetAddress, &CCameraInfo::GetAddress, 255, true},
        {"recorder id", &CCameraInfo::SetRecorderUidText, &CCameraInfo::GetRecorderUidText, 254, true},
        {"transport", &CCameraInfo::SetTransport, &CCameraInfo::GetTransportText, 254, true},
        {"port", &CCameraInfo::SetPort, &CCameraInfo::GetPort, 254, false},
        {"channel", &CCameraInfo::SetChannel, &CCameraInfo::GetChannel, 254, false},
        {"login", &CCameraInfo::SetLogin, &CCameraInfo::GetLogin, 254, false},
        {"password", &CCameraInfo::SetPassword, &CCameraInfo::GetPassword, 254, false},
        {"relay", &CCameraInfo::SetRelayName, &CCameraInfo::GetRelayName, 254, false},
        {"user info 1", &CCameraInfo::SetUserInfo1, &CCameraInfo::GetUserInfo1, 254, false},
        {"user info 2", &CCameraInfo::SetUserInfo2, &CCameraInfo::GetUserInfo2, 254, false},
        {"user info 3", &CCameraInfo::SetUserInfo3, &CCameraInfo::GetUserInfo3, 254, false},
        {"ftp folder", &CCameraInfo::SetFtpFolder, &CCameraInfo::GetFtpFolder, 254, false},
        {"alarm 0", [](CCameraInfo& c, QStringView t) { c.SetAlarmName(0, t); },
         [](const CCameraInfo& c) { return c.GetAlarmName(0); }, 254, false},
        {"sensor 7", [](CCameraInfo& c, QStringView t) { c.SetSensorName(7, t); },
         [](const CCameraInfo& c) { return c.GetSensorName(7); }, 254, false},
    };
    for (const Field& f : fields) {
        SCOPED_TRACE(f.what);
        CCameraInfo c;
        const QString exact = Repeat(u'a', f.kept);
        f.set(c, exact);
        EXPECT_EQ(f.get(c), exact);
        f.set(c, Repeat(u'b', f.kept + 40));
        EXPECT_EQ(f.get(c), Repeat(u'b', f.kept)) << "cut at the field's width";
        // By now the field holds the cut text of b's. Fields that keep the old text must still be
        // non-empty, and the others must be cleared. The name, for example, still has its 254
        // letters, while the port is empty.
        f.set(c, u"");
        EXPECT_EQ(f.get(c).isEmpty(), !f.emptyKeepsOld);
    }
}

TEST(CameraRecordTexts, CutNeverSplitsASurrogatePair)
{
    CCameraInfo c;
    // 253 letters and one character outside the basic plane: 255 code units.
    const QString text = Repeat(u'a', 253) + QString::fromUcs4(U"\U0001F4F7");
    // A plain cut at 254 units would keep the 253 letters and the first half of the pair. The
    // setter gives up that unit as well, so the result is one shorter than the field allows.
    c.SetName(text);
    EXPECT_EQ(c.GetName(), Repeat(u'a', 253)) << "the lone high surrogate is dropped";
}

TEST(CameraRecordTexts, TransportCodeFromTheStoredText)
{
    // The code is 0 for exactly "TCP", 1 for exactly "UDP" and 2 for any other text tried here.
    // The comparison is case-sensitive, so "tcp" gives 2, while the text itself is stored as
    // written.
    struct Case {
        const char16_t* text;
        QString stored;
        int code;
    };
    const std::vector<Case> cases{
        {u"TCP", "TCP", 0},        {u"UDP", "UDP", 1},        {u"tcp", "tcp", 2},
        {u"Multicast", "Multicast", 2}, {u"HTTP", "HTTP", 2},
    };
    for (const Case& k : cases) {
        CCameraInfo c;
        c.SetTransport(k.text);
        EXPECT_EQ(c.GetTransportText(), k.stored);
        EXPECT_EQ(c.GetTransport(), k.code) << k.stored.toStdString();
    }
    // A new record reports code 0 although its text is empty, because nothing has derived the code
    // yet. Setting an empty text keeps the empty one but does derive the code, which turns it into
    // 2.
    CCameraInfo c;
    c.SetTransport(u"");
    EXPECT_EQ(c.GetTransport(), 2) << "an empty stored text is not TCP";
    c.SetTransport(u"UDP");
    // This changes the code alone, so code 0 and text "UDP" disagree until the next SetTransport
    // call.
    c.SetTransportCode(0);
    c.SetTransport(u"");
    EXPECT_EQ(c.GetTransportText(), u"UDP");
    EXPECT_EQ(c.GetTransport(), 1) << "an empty text recomputes the code from the kept text";
}

TEST(CameraRecordTexts, AlarmAndSensorIndexes)
{
    // Writes to slots outside 0..7 are dropped without touching a neighbour. Reads there return a
    // null QString, so a caller can tell a missing slot from an empty name.
    CCameraInfo c;
    c.SetAlarmName(7, u"last");
    c.SetAlarmName(8, u"ignored");
    c.SetAlarmName(-1, u"ignored");
    c.SetSensorName(0, u"first");
    EXPECT_EQ(c.GetAlarmName(7), u"last");
    EXPECT_EQ(c.GetSensorName(0), u"first");
    for (int bad : {-1, 8, 1000}) {
        EXPECT_TRUE(c.GetAlarmName(bad).isNull());
        EXPECT_TRUE(c.GetSensorName(bad).isNull());
    }
    EXPECT_FALSE(c.GetAlarmName(0).isNull()) << "an empty entry is an empty text, not none";
}

// ---- Per-stream settings -----------------------------------------------------------

TEST(CameraRecordStreams, SetterRanges)
{
    using SetFn = std::function<void(CCameraInfo&, int sel, int s, double v)>;
    using GetFn = std::function<double(const CCameraInfo&, int sel, int s)>;
    // One row for each ranged setting. Values travel as double so that one table serves both the
    // frame rate and the integer settings; the integers used here fit a double exactly.
    struct Range {
        const char* what;
        SetFn set;
        GetFn get;
        std::vector<double> accepted;
        // These lie just outside the range where there is one. NaN needs its own case: it fails
        // every ordered comparison, so a check that only rejects values below 0 or above 60 would
        // let it in.
        std::vector<double> refused;
    };
    // The accepted lists include both ends of each range. Where -1 is refused, a setter cannot
    // bring a value back to unset. The algorithm has no refused values, as its setter takes
    // negative and large numbers alike.
    const std::vector<Range> ranges{
        {"resolution", [](CCameraInfo& c, int a, int s, double v) { c.SetResolution(a, s, int(v)); },
         [](const CCameraInfo& c, int a, int s) { return double(c.GetResolution(a, s)); }, {0, 60, 131}, {-1, 132}},
        {"preference", [](CCameraInfo& c, int a, int s, double v) { c.SetPreference(a, s, int(v)); },
         [](const CCameraInfo& c, int a, int s) { return double(c.GetPreference(a, s)); }, {0, 1}, {-1, 2}},
        {"quality", [](CCameraInfo& c, int a, int s, double v) { c.SetQuality(a, s, int(v)); },
         [](const CCameraInfo& c, int a, int s) { return double(c.GetQuality(a, s)); }, {0, 7}, {-1, 8}},
        {"frame rate", [](CCameraInfo& c, int a, int s, double v) { c.SetFrameRate(a, s, v); },
         [](const CCameraInfo& c, int a, int s) { return c.GetFrameRate(a, s); }, {0.0, 29.97, 60.0},
         {-0.1, 60.5, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}},
        {"bitrate", [](CCameraInfo& c, int a, int s, double v) { c.SetBitrate(a, s, int(v)); },
         [](const CCameraInfo& c, int a, int s) { return double(c.GetBitrate(a, s)); }, {0, 65535}, {-1, 65536}},
        {"iframe", [](CCameraInfo& c, int a, int s, double v) { c.SetIFrame(a, s, int(v)); },
         [](const CCameraInfo& c, int a, int s) { return double(c.GetIFrame(a, s)); }, {0, 255}, {-1, 256}},
        {"algorithm", [](CCameraInfo& c, int a, int s, double v) { c.SetAlgorithm(a, s, int(v)); },
         [](const CCameraInfo& c, int a, int s) { return double(c.GetAlgorithm(a, s)); }, {-5, 0, 1 << 20}, {}},
    };
    for (const Range& r : ranges) {
        SCOPED_TRACE(r.what);
        for (int sel : {0, 1}) {
            CCameraInfo c;
            for (double v : r.accepted) {
                r.set(c, sel, 3, v);
                EXPECT_EQ(r.get(c, sel, 3), v);
            }
            // This is the last accepted value, for example 131 for the resolution. A refused value
            // must leave it as it is, neither clamping it nor resetting it.
            const double kept = r.get(c, sel, 3);
            for (double v : r.refused) {
                r.set(c, sel, 3, v);
                EXPECT_EQ(r.get(c, sel, 3), kept) << v;
            }
            // !sel turns 0 into 1 and 1 into 0, and a fresh record supplies the expected default
            // for the set that was not written.
            EXPECT_EQ(r.get(c, !sel, 3), r.get(CCameraInfo(), !sel, 3)) << "the other set is untouched";
        }
    }
}

TEST(CameraRecordStreams, SelectorAndStreamIndex)
{
    CCameraInfo c;
    c.SetBitrate(0, 2, 2000);
    c.SetBitrate(1, 2, 1200);
    c.SetCurrentStream(0, 2);
    EXPECT_EQ(c.GetBitrate(0, -1), 2000) << "-1 reads the encoder set's current stream";
    // The expected -1 is the unset bitrate of stream 0, not the index passed in.
    EXPECT_EQ(c.GetBitrate(1, -1), -1) << "the recording set's current stream is still 0";
    EXPECT_EQ(c.GetBitrate(7, 2), 1200) << "any non-zero selector is the recording set";

    // Indexes from outside are checked: nothing is read or written outside the set.
    for (int bad : {4, -2, 1000, std::numeric_limits<int>::min()}) {
        // -1 is missing from the bad indexes because it stands for the current stream. Bad writes
        // are ignored, and bad reads give the unset value: -1 for settings and 0 for capability
        // words.
        c.SetBitrate(0, bad, 99);
        c.SetCapBitrateMax(0, bad, 99);
        EXPECT_EQ(c.GetBitrate(0, bad), -1);
        EXPECT_EQ(c.GetCapBitrateMax(0, bad), 0u);
    }
    // SetCurrentStream stores the number unchecked, so index -1 now leads to stream 9. The getters
    // must check the index after resolving it, not just the one they were given.
    c.SetCurrentStream(0, 9);  // as a recorder may send it
    EXPECT_EQ(c.GetCurrentStream(0), 9);
    EXPECT_EQ(c.GetBitrate(0, -1), -1);
    EXPECT_EQ(c.GetFrameRate(0, -1), -1.0);
    EXPECT_EQ(c.GetUseRtsp(0, -1), 0);
    EXPECT_EQ(c.GetBitrate(0, 2), 2000);
}

TEST(CameraRecordStreams, CapabilityWordsKeepEveryValue)
{
    using Set = void (CCameraInfo::*)(int, int, DWORD);
    using Get = DWORD (CCameraInfo::*)(int, int) const;
    const std::vector<std::pair<Set, Get>> pairs{
        {&CCameraInfo::SetCapResolution, &CCameraInfo::GetCapResolution},
        {&CCameraInfo::SetCapResolutionExt1, &CCameraInfo::GetCapResolutionExt1},
        {&CCameraInfo::SetCapResolutionExt2, &CCameraInfo::GetCapResolutionExt2},
        {&CCameraInfo::SetCapResolutionExt3, &CCameraInfo::GetCapResolutionExt3},
        {&CCameraInfo::SetCapFrameRateMin, &CCameraInfo::GetCapFrameRateMin},
        {&CCameraInfo::SetCapFrameRateMax, &CCameraInfo::GetCapFrameRateMax},
        {&CCameraInfo::SetCapQualityMin, &CCameraInfo::GetCapQualityMin},
        {&CCameraInfo::SetCapQualityMax, &CCameraInfo::GetCapQualityMax},
        {&CCameraInfo::SetCapBitrateMin, &CCameraInfo::GetCapBitrateMin},
        {&CCameraInfo::SetCapBitrateMax, &CCameraInfo::GetCapBitrateMax},
        {&CCameraInfo::SetCapIFrameMin, &CCameraInfo::GetCapIFrameMin},
        {&CCameraInfo::SetCapIFrameMax, &CCameraInfo::GetCapIFrameMax},
    };
    CCameraInfo c;
    // The twelve fields get 0xFFFFFFF0 to 0xFFFFFFFB. The high bits show that the words are
    // neither range-checked nor narrowed, and the differing values show up any two fields that
    // share storage.
    DWORD value = 0xFFFFFFF0u;
    for (const auto& [set, get] : pairs) {
        (c.*set)(1, 1, value);
        (c.*set)(0, 1, 7);
        ++value;
    }
    // Reading starts after all the writes are done; checking after each write would miss a later
    // setter overwriting an earlier field.
    value = 0xFFFFFFF0u;
    for (const auto& [set, get] : pairs) {
        EXPECT_EQ((c.*get)(1, 1), value) << "each word is its own field";
        EXPECT_EQ((c.*get)(0, 1), 7u);
        EXPECT_EQ((c.*get)(1, 0), 0u);
        ++value;
    }
}

TEST(CameraRecordStreams, DualStreamAndAddressKindReset)
{
    CCameraInfo c;
    // Both sets get a non-zero current stream first, so the return to 0 can be seen in each.
    c.SetCurrentStream(0, 2);
    c.SetCurrentStream(1, 3);
    c.SetDualStream(1);
    EXPECT_EQ(c.GetCurrentStream(0), 2) << "a non-zero value keeps the current streams";
    c.SetDualStream(0);
    EXPECT_EQ(c.GetDualStream(), 0);
    EXPECT_EQ(c.GetCurrentStream(0), 0);
    EXPECT_EQ(c.GetCurrentStream(1), 0);

    c.SetCurrentStream(0, 1);
    c.SetBitrate(0, 1, 800);
    c.SetCapBitrateMax(1, 0, 4000);
    c.SetUseRtsp(1, 3, 1);
    // Changing the kind to 1 clears settings, capability words and RTSP flags in both sets. Code
    // that fills a record must therefore set the kind before the stream values.
    c.SetAddressKind(1);
    EXPECT_EQ(c.GetAddressKind(), 1);
    EXPECT_EQ(c.GetBitrate(0, 1), -1);
    EXPECT_EQ(c.GetCapBitrateMax(1, 0), 0u);
    EXPECT_EQ(c.GetUseRtsp(1, 3), 0);
    EXPECT_EQ(c.GetCurrentStream(0), 1) << "the current stream stays";
}

TEST(CameraRecordStreams, CopyStreamSettings)
{
    CCameraInfo source;
    FillEverything(source);
    CCameraInfo target;
    // The source's current stream is 2, so a 3 that survives the copy proves the field was left
    // alone.
    target.SetCurrentStream(0, 3);
    target.CopyStreamSettings(&source);
    EXPECT_EQ(target.GetCurrentStream(0), 3) << "current streams stay";
    EXPECT_EQ(target.GetCurrentStream(1), 0);
    for (int sel : {0, 1}) {
        for (int s = 0; s < 4; ++s) {
            EXPECT_EQ(target.GetResolution(sel, s), source.GetResolution(sel, s));
            EXPECT_EQ(target.GetAlgorithm(sel, s), source.GetAlgorithm(sel, s)) << "the algorithm is copied too";
            EXPECT_EQ(target.GetCapResolution(sel, s), source.GetCapResolution(sel, s));
            EXPECT_EQ(target.GetUseRtsp(sel, s), 1);
        }
    }
    EXPECT_EQ(target.GetName(), QString()) << "nothing but the stream settings";

    // A null source is allowed and puts the stream settings back to their unset values instead of
    // leaving them unchanged.
    target.CopyStreamSettings(nullptr);
    EXPECT_EQ(target.GetAlgorithm(1, 2), -1);
    EXPECT_EQ(target.GetFrameRate(0, 0), -1.0);
    EXPECT_EQ(target.GetCapIFrameMax(0, 3), 0u);
    EXPECT_EQ(target.GetUseRtsp(1, 1), 0);
}

TEST(CameraRecordStreams, CompleteStreamSettings)
{
    // Sets the six settings that count towards completeness, in both sets, for one stream. The
    // algorithm is left at -1 on purpose, and the zeros show that the test for a set value is not
    // a test for non-zero.
    const auto complete = [](CCameraInfo& c, int s) {
        for (int sel : {0, 1}) {
            c.SetBitrate(sel, s, 0);
            c.SetIFrame(sel, s, 0);
            c.SetPreference(sel, s, 0);
            c.SetQuality(sel, s, 0);
            c.SetResolution(sel, s, 0);
            c.SetFrameRate(sel, s, 0.0);
        }
    };
    CCameraInfo c;
    EXPECT_EQ(c.HasCompleteStreamSettings(), 0);
    complete(c, 0);
    EXPECT_EQ(c.HasCompleteStreamSettings(), 1) << "values of 0 count as set; the algorithm is not needed";
    // With the flag on, stream 1 must be complete as well as stream 0, so the answer drops to 0
    // until the next call fills it.
    c.SetDualStream(1);
    EXPECT_EQ(c.HasCompleteStreamSettings(), 0) << "a second stream must be set too";
    complete(c, 1);
    EXPECT_EQ(c.HasCompleteStreamSettings(), 1);
    c.SetFrameRate(1, 1, -1.0);  // refused: the value stays
    EXPECT_EQ(c.HasCompleteStreamSettings(), 1);

    // The setters refuse -1 for these six settings, so copying from an untouched record is used to
    // unset them again. Afterwards just the encoder bitrate of stream 0 has a value.
    CCameraInfo partial;
    complete(partial, 0);
    partial.SetDualStream(0);
    CCameraInfo unset;
    partial.CopyStreamSettings(&unset);
    partial.SetBitrate(0, 0, 10);
    EXPECT_EQ(partial.HasCompleteStreamSettings(), 0) << "the recording set is unset";
}

// ---- Ids and masks -----------------------------------------------------------------

TEST(CameraRecordIds, ChannelMask)
{
    struct Case {
        const char16_t* channel;
        int value;
        int stored;
    };
    // The stored mask is the value shifted left by (channel - 1) modulo 32, kept in 32 bits.
    // Channel 3 with value 1 gives 1 << 2 = 4. Channel 2147483647 gives 2147483646 modulo 32 = 30,
    // hence 1 << 30. Text that is not a number counts as channel 0.
    const std::vector<Case> cases{
        {u"3", 1, 4},
        {u"3", 0, 0},
        {u"1", 5, 5},
        {u"33", 1, 1},                        // shift 32 taken modulo 32
        {u"abc", 1, std::numeric_limits<int>::min()},  // channel 0: shift -1, modulo 32 = 31
        {u"2", -1, -2},
        {u"-2147483648", 1, std::numeric_limits<int>::min()},  // (INT_MIN - 1) modulo 32 = 31, no overflow
        {u"-2147483647", 1, 1},
        {u"2147483647", 1, 1 << 30},
        {u"99999999999", 1, 1 << 30},  // read as INT_MAX
    };
    for (const Case& k : cases) {
        CCameraInfo c;
        // The shift comes from the channel text, so the channel has to be in place before the mask
        // is set.
        c.SetChannel(k.channel);
        c.SetChannelMask(k.value);
        EXPECT_EQ(c.GetChannelMask(), k.stored) << QString::fromUtf16(k.channel).toStdString() << " " << k.value;
        // The record and its schedule block must show the same mask, since the block is what gets
        // written out as bytes.
        EXPECT_EQ(c.GetRecordSchedule().channelMask, k.stored);
    }
}

TEST(CameraRecordIds, ConfigIdFromTheRecorder)
{
    CCameraInfo c;
    c.SetChannel(u"2");
    // The top byte 0xAB stays, and the lower 24 bits are replaced by channel - 1 = 1 placed from
    // bit 16, which gives 0xAB010000; 9 becomes the high word. The result compares the id as given
    // with the one held before the call, so repeating the same raw id still returns 1.
    EXPECT_EQ(c.SetConfigId(0xAB00FF00u, 9), 1);
    EXPECT_EQ(c.GetConfigId(), (9ull << 32) | 0xAB010000u);
    EXPECT_EQ(c.SetConfigId(0xAB00FF00u, 9), 1) << "the stored id differs from the given one";
    EXPECT_EQ(c.SetConfigId(0xAB010000u, 9), 0) << "an id read back from our own files";
    EXPECT_EQ(c.GetConfigId(), (9ull << 32) | 0xAB010000u);

    struct Case {
        const char16_t* channel;
        DWORD low, high;
        ULONGLONG stored;
    };
    // Channels above 0 are lowered by one, the others are used as they are. For -3 that gives -3 *
    // 65536 = 0xFFFFFFFFFFFD0000 in 64 bits. Its ones already cover the bits of 0x12000000, and
    // they fill the high word although 0 was passed for it.
    const std::vector<Case> cases{
        {u"1", 0, 0, 0x00000000ull},             // reset: channel 1 gives 0
        {u"5", 0, 0, 0x00040000ull},             // channel - 1 in bits 16..25
        {u"1025", 0x12345678, 0, 0x12000000ull},  // 1024 modulo 1024
        {u"0", 0xFF000000, 1, 0x1FF000000ull},   // channel 0 stays 0
        {u"-3", 0x12000000, 0, 0xFFFFFFFFFFFD0000ull},  // a negative remainder fills the high word
    };
    for (const Case& k : cases) {
        CCameraInfo r;
        r.SetChannel(k.channel);
        // The call below is expected to return 1 for the reset with 0, 0 too. A new record already
        // holds id 0, so a different id must be stored beforehand.
        r.SetConfigId(0xDEAD, 0xBEEF);  // something stored first
        EXPECT_EQ(r.SetConfigId(k.low, k.high), 1);
        EXPECT_EQ(r.GetConfigId(), k.stored) << QString::fromUtf16(k.channel).toStdString();
    }
}

TEST(CameraRecordIds, StreamCountOfAValue)
{
    // The count is the number of whole 1024s in the value; the remainder is ignored. 3 * 1024 +
    // 1023 = 4095 still gives 3.
    EXPECT_EQ(StreamCountOf(16), 0);
    EXPECT_EQ(StreamCountOf(1024 + 16), 1);
    EXPECT_EQ(StreamCountOf(3 * 1024 + 1023), 3);
}

TEST(CameraRecordIds, VirtualEventsAndAccess)
{
    CCameraInfo c;
    // There are four slots, 0 to 3, and negative values are kept. A write outside them is dropped
    // and a read there gives 0.
    c.SetVirtualEvent(0, 5);
    c.SetVirtualEvent(3, -7);
    c.SetVirtualEvent(4, 9);
    c.SetVirtualEvent(-1, 9);
    EXPECT_EQ(c.GetVirtualEvent(0), 5);
    EXPECT_EQ(c.GetVirtualEvent(3), -7);
    EXPECT_EQ(c.GetVirtualEvent(4), 0);
    EXPECT_EQ(c.GetVirtualEvent(-1), 0);

    c.SetUserAccess(QStringLiteral("op"), 1);
    EXPECT_EQ(c.GetUserAccess(QStringLiteral("op")), 1);
    EXPECT_EQ(c.GetUserAccess(QStringLiteral("OP")), 0) << "logins are compared exactly";
    EXPECT_EQ(c.GetUserAccess(QStringLiteral("nobody")), 0);
    // The reads of "OP" and "nobody" above must not insert anything, as a map's operator[] would;
    // an added entry would change the comparison of access lists.
    EXPECT_EQ(c.GetUserAccess().size(), 1u) << "reading does not add entries";
}

// ---- Schedule block --------------------------------------------------------------------

TEST(RecordSchedule, DefaultLayoutAndRoundTrip)
{
    const RecordScheduleBlock block;
    const QByteArray bytes = block.ToBytes();
    // 8 rows of 24 hourly cells at 8 bytes make 1536 bytes, and 16 more follow them. The size is
    // asserted first because the loop reads through a raw pointer.
    ASSERT_EQ(bytes.size(), 1552);
    for (int cell = 0; cell < 192; ++cell)
        ASSERT_EQ(qFromLittleEndian<quint64>(bytes.constData() + cell * 8), 4u) << cell;
    // Four little-endian 32-bit words follow the cells, by default 10, 20, 0 and 0.
    EXPECT_EQ(bytes.mid(1536, 16), QByteArray::fromHex("0a000000140000000000000000000000"));

    RecordScheduleBlock changed;
    // Setting both the highest and the lowest bit shows the byte order: the 01 must come first and
    // the 80 last. The cell is the last of the 192, at byte (7 * 24 + 23) * 8 = 1528.
    changed.cells[7][23] = 0x8000000000000001ull;  // holiday row, last hour
    changed.cells[0][0] = 0;
    changed.recordValue1 = -1;
    changed.channelMask = 0x40;
    changed.reserved = 0x11223344;
    const QByteArray changedBytes = changed.ToBytes();
    EXPECT_EQ(changedBytes.mid((7 * 24 + 23) * 8, 8), QByteArray::fromHex("0100000000000080"));
    EXPECT_EQ(changedBytes.mid(1548, 4), QByteArray::fromHex("44332211"));
    auto back = RecordScheduleBlock::FromBytes(changedBytes);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, changed);

    // The size must match exactly: one byte too few or too many is refused, just like an empty
    // block.
    for (qsizetype size : {0, 1551, 1553}) {
        EXPECT_FALSE(RecordScheduleBlock::FromBytes(QByteArray(size, '\0')).has_value()) << size;
        CCameraInfo c;
        // The bytes are filled with 1, so a block taken over in part would differ from the default
        // one.
        EXPECT_FALSE(c.SetRecordSchedule(QByteArrayView(QByteArray(size, '\1'))));
        EXPECT_EQ(c.GetRecordSchedule(), RecordScheduleBlock()) << "a block of another size changes nothing";
    }
    CCameraInfo c;
    EXPECT_TRUE(c.SetRecordSchedule(QByteArrayView(changedBytes)));
    EXPECT_EQ(c.GetRecordSchedule(), changed);
    // Both getters read from the loaded block. The mask arrives as stored, 0x40, without being
    // shifted by the channel again.
    EXPECT_EQ(c.GetRecordValue1(), -1);
    EXPECT_EQ(c.GetChannelMask(), 0x40);
}

// ---- Copies and merges -------------------------------------------------------------------

TEST(CameraRecordCopies, BothCopiesCarryAllButTheRecorderData)
{
    CCameraInfo source;
    FillEverything(source);
    // The copy constructor and the constructor taking a pointer must give the same result, so both
    // copies go through the same checks.
    const CCameraInfo memberwise(source);
    const CCameraInfo deep(&source);
    for (const CCameraInfo* copy : {&memberwise, &deep}) {
        ExpectCopiedMembers(*copy, source);
        EXPECT_TRUE(copy->GetRecorderUidText().isEmpty());
        for (int id = 0; id < 4; ++id)
            EXPECT_EQ(copy->GetVirtualEvent(id), 0);
    }
    EXPECT_EQ(source.GetRecorderUidText(), u"-244978137812018180") << "the source keeps its own";
    EXPECT_EQ(source.GetVirtualEvent(2), 12);
}

TEST(CameraRecordCopies, ListsAreOwnedHandlersShared)
{
    auto handler = HandlerToken();
    std::weak_ptr<EventHandlerRecord> watch = handler;
    auto source = std::make_unique<CCameraInfo>();
    source->GetEventHandlers().push_back(handler);
    // Dropping the local reference leaves the source record as the sole owner, so the weak pointer
    // later follows just the records' own references.
    handler.reset();

    CCameraInfo copy(source.get());
    // Each list of the copy is changed in a different way, by removing, renaming and adding. The
    // source must show none of it.
    copy.GetRecordModes().pop_back();
    copy.GetRecordEvents()[0].SetName(u"changed");
    copy.SetUserAccess(QStringLiteral("x"), 1);
    EXPECT_EQ(source->GetRecordModes().size(), 4u);
    EXPECT_EQ(source->GetRecordEvents()[0].Name(), u"Sensor1");
    EXPECT_TRUE(source->GetUserAccess().empty());
    ASSERT_EQ(copy.GetEventHandlers().size(), 1u);
    EXPECT_EQ(copy.GetEventHandlers()[0].get(), source->GetEventHandlers()[0].get()) << "the same handler record";

    // The view drops its handlers (a reload) and deletes the source record: the
    // copy's reference stays valid as long as the copy holds it.
    source.reset();
    EXPECT_FALSE(watch.expired());
    // The source is gone, so the copy held the last reference and clearing its list frees the
    // target.
    copy.GetEventHandlers().clear();
    EXPECT_TRUE(watch.expired());
}

TEST(CameraRecordCopies, CopyFromNothingIsANewRecord)
{
    // The cast makes the argument a record pointer and so selects that constructor. Null yields
    // the defaults, including the four modes and 17 events, not empty lists.
    CCameraInfo copy(static_cast<const CCameraInfo*>(nullptr));
    const CCameraInfo fresh;
    ExpectCopiedMembers(copy, fresh);
}

TEST(CameraRecordMerge, DifferentIdentityChangesNothing)
{
    CCameraInfo target;
    target.SetAddress(u"10.0.0.7");
    target.SetPort(u"2220");
    target.SetChannel(u"1");
    target.SetName(u"mine");
    struct Case {
        const char16_t *address, *port, *channel;
    };
    // Address, port and channel together identify a camera. Each case differs from the target in
    // exactly one of them, so leaving any of the three out of the comparison would fail a case.
    for (const Case& k : std::vector<Case>{{u"10.0.0.8", u"2220", u"1"}, {u"10.0.0.7", u"2221", u"1"},
                                           {u"10.0.0.7", u"2220", u"2"}}) {
        CCameraInfo other;
        other.SetAddress(k.address);
        other.SetPort(k.port);
        other.SetChannel(k.channel);
        other.SetName(u"theirs");
        other.SetBitrate(0, 0, 100);
        EXPECT_NE(target.MergeSameCamera(other), 0);
        EXPECT_EQ(target.GetName(), u"mine");
        EXPECT_EQ(target.GetBitrate(0, 0), -1);
    }
    CCameraInfo lower;
    lower.SetAddress(u"10.0.0.6");
    lower.SetPort(u"2220");
    lower.SetChannel(u"1");
    EXPECT_GT(target.MergeSameCamera(lower), 0) << "the comparison's own result";
}

TEST(CameraRecordMerge, SameCameraTakesTheEncoderSettings)
{
    CCameraInfo target;
    target.SetAddress(u"Cam.Example");
    target.SetPort(u"2220");
    target.SetChannel(u"1");
    target.SetName(u"mine");
    target.SetFtpFolder(u"keep");
    // These values mark what a merge must leave alone: the algorithm of the encoder set and the
    // bitrates of the recording set.
    for (int s = 0; s < 4; ++s) {
        target.SetAlgorithm(0, s, 7);
        target.SetBitrate(1, s, 3000);
    }
    // The other record has no bitrate for stream 3. The merge must still overwrite this 999 with
    // -1, because unset values are taken over too.
    target.SetBitrate(0, 3, 999);

    CCameraInfo other;
    // The address differs from the target's in letter case alone, and the merge must still see the
    // same camera. The target keeps its own spelling.
    other.SetAddress(u"cam.example");
    other.SetPort(u"2220");
    other.SetChannel(u"1");
    other.SetCurrentStream(0, 2);
    other.SetRecordingStatus(1);
    other.SetPtzSpeed(3);
    other.SetPtzSpecial(4);
    other.SetOnScreen(0);
    other.SetBitrate(0, 2, 1500);
    other.SetFrameRate(0, 2, 12.5);
    other.SetCapResolutionExt2(0, 2, 0x10);
    other.SetUseRtsp(0, 2, 1);
    other.SetAlgorithm(0, 2, 1);
    other.SetRecMode(0);

    EXPECT_EQ(target.MergeSameCamera(other), 0);
    EXPECT_EQ(target.GetName(), u"mine") << "an empty name is not taken";
    EXPECT_EQ(target.GetFtpFolder(), u"keep") << "an empty folder is not taken";
    EXPECT_EQ(target.GetCurrentStream(0), 2);
    EXPECT_EQ(target.GetRecordingStatus(), 0) << "the recording status is the recorder's";
    EXPECT_EQ(target.GetPtzSpeed(), 3);
    EXPECT_EQ(target.GetPtzSpecial(), 4);
    EXPECT_EQ(target.GetOnScreen(), 0);
    EXPECT_EQ(target.GetBitrate(0, 2), 1500);
    EXPECT_EQ(target.GetFrameRate(0, 2), 12.5);
    EXPECT_EQ(target.GetCapResolutionExt2(0, 2), 0x10u);
    EXPECT_EQ(target.GetUseRtsp(0, 2), 1);
    EXPECT_EQ(target.GetBitrate(0, 3), -1) << "all four encoder streams are taken over";
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(target.GetAlgorithm(0, s), 7) << "the algorithm stays";
        EXPECT_EQ(target.GetBitrate(1, s), 3000) << "the recording set is not touched";
    }
    // The other record has mode 0, but the merge does not take the recording mode, so the default
    // 1 stays.
    EXPECT_EQ(target.GetRecMode(), 1);
    EXPECT_EQ(target.GetAddress(), u"Cam.Example");

    // Name and folder follow different rules once both are filled in: the folder is replaced by
    // any non-empty one, while the name is taken just when the target has none.
    other.SetName(u"theirs");
    other.SetFtpFolder(u"/ftp/cam");
    EXPECT_EQ(target.MergeSameCamera(other), 0);
    EXPECT_EQ(target.GetName(), u"mine") << "the name the recorder gave stands";
    EXPECT_EQ(target.GetFtpFolder(), u"/ftp/cam");

    CCameraInfo unnamed;
    unnamed.SetAddress(u"cam.example");
    unnamed.SetPort(u"2220");
    unnamed.SetChannel(u"1");
    EXPECT_EQ(unnamed.MergeSameCamera(other), 0);
    EXPECT_EQ(unnamed.GetName(), u"theirs") << "a kept name stands in for one the recorder did not give";
}
