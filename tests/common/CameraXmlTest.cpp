/*
 * Checks how the client's server file refines a camera list and how a camera record writes and
 * reads its XML fragments. ConfigureCamerasByXML walks the server elements, finds the list's
 * records by address, port and channel, and merges the values into them; it adds no camera. The
 * merge goes by way of a fresh record, so a stream value that is absent or refused overwrites the
 * old one with "unset". Further tests cover the lock around the walk and the choice between
 * entries of different recorders. The fragment tests send values through the getter and setter
 * pairs and then feed them malformed text.
 */
#include <gtest/gtest.h>

#include <thread>

#include "common/CameraXml.h"
#include "common/RecorderUid.h"
#include "support/TestEnv.h"
#include "support/XmlTestSupport.h"

namespace {

// Fills the streams with values that differ from a fresh record's, so a test can tell a value that
// was kept from one that was reset. Set 0 gets bitrates 4000 to 4003 and set 1 gets 900
// throughout.
std::unique_ptr<CCameraInfo> Camera(const char16_t* address, const char16_t* port, const char16_t* channel,
                                    const char16_t* name)
{
    auto c = std::make_unique<CCameraInfo>();
    c->SetAddress(address);
    c->SetPort(port);
    c->SetChannel(channel);
    c->SetName(name);
    for (int s = 0; s < 4; ++s) {
        c->SetAlgorithm(0, s, 3);
        c->SetBitrate(0, s, 4000 + s);
        c->SetBitrate(1, s, 900);
    }
    return c;
}

using testsupport::ParseXml;

// Two server entries as the client's server file holds them: the first names
// two records of the list (same identity written in another case), the second
// names none.
const QString kServerFile = QStringLiteral(R"(<xmldata>
<server><name>Gate</name><IP>CAM.example</IP><port>2220</port><channel>1</channel>
<ftp_folder>/ftp/gate</ftp_folder><ptz_speed>7</ptz_speed><ptz_special>2</ptz_special><stream>2</stream>
<stream_settings stream="2"><algorithm>1</algorithm><preference>1</preference><resolution>17</resolution>
<framerate>29.97</framerate><quality>3</quality><bitrate>2048</bitrate><iframe>60</iframe><usertsp>257</usertsp>
<capresolution>4294967295</capresolution><capframeratemin>1</capframeratemin><capframeratemax>30</capframeratemax>
<capqualitymin>0</capqualitymin><capqualitymax>7</capqualitymax><capbitratemin>64</capbitratemin>
<capbitratemax>8192</capbitratemax><capiframemin>1</capiframemin><capiframemax>255</capiframemax>
<capresolutionext1>2147483648</capresolutionext1><capresolutionext2>0</capresolutionext2>
<capresolutionext3>-1</capresolutionext3></stream_settings></server>
<server><name>Nobody</name><ip>10.9.9.9</ip><port>2220</port><channel>1</channel></server>
<nvr_server><nvr_name>nvr</nvr_name></nvr_server>
</xmldata>)");

}  // namespace

TEST(CamerasFromXml, ServerEntriesUpdateMatchingRecordsOnly)
{
    // The German locale writes decimals with a comma, so a parser that follows the locale would
    // stop at the point in 29.97 and give 29. A locale the machine does not have is skipped.
    for (const char* locale : {"C", "de_DE.UTF-8"}) {
        testsupport::ScopedLocale scoped(locale);
        if (!scoped.Available())
            continue;
        SCOPED_TRACE(locale);
        CameraList list;
        list.push_back(Camera(u"cam.example", u"2220", u"1", u"first"));
        list.push_back(Camera(u"10.0.0.1", u"2220", u"1", u"other"));
        list.push_back(Camera(u"Cam.Example", u"2220", u"1", u"second"));
        std::recursive_mutex lock;

        EXPECT_EQ(ConfigureCamerasByXML(ParseXml(kServerFile), list, &lock), 0);
        ASSERT_EQ(list.size(), 3u) << "nothing is added";
        // Records 0 and 2 both match CAM.example, as case does not count in the address. One entry
        // must refine both, not just the first one found.
        for (size_t i : {size_t{0}, size_t{2}}) {
            const CCameraInfo& c = *list[i];
            EXPECT_EQ(c.GetName(), i == 0 ? u"first" : u"second") << "the recorder's name stands";
            EXPECT_EQ(c.GetFtpFolder(), u"/ftp/gate");
            EXPECT_EQ(c.GetPtzSpeed(), 7);
            EXPECT_EQ(c.GetPtzSpecial(), 2);
            EXPECT_EQ(c.GetOnScreen(), 1) << "the file has none: a fresh record's value";
            EXPECT_EQ(c.GetCurrentStream(0), 2);
            // The nearest float to 29.97, widened to double, is exactly this number, so equality
            // holds. A value parsed straight to double would fail.
            EXPECT_EQ(c.GetFrameRate(0, 2), 29.969999313354492) << "single precision, any locale";
            EXPECT_EQ(c.GetBitrate(0, 2), 2048);
            EXPECT_EQ(c.GetResolution(0, 2), 17);
            // The file says 257, which is 0x101, and its low byte is 1.
            EXPECT_EQ(c.GetUseRtsp(0, 2), 1) << "the low byte";
            EXPECT_EQ(c.GetCapResolution(0, 2), 0xFFFFFFFFu) << "all 32 bits of a capability word";
            EXPECT_EQ(c.GetCapResolutionExt1(0, 2), 0x80000000u);
            // The file has -1 here, which fills the word with ones.
            EXPECT_EQ(c.GetCapResolutionExt3(0, 2), 0xFFFFFFFFu);
            EXPECT_EQ(c.GetCapBitrateMax(0, 2), 8192u);
            EXPECT_EQ(c.GetAlgorithm(0, 2), 3) << "the algorithm is not taken";
            // The entry describes stream 2 alone. Stream 0 had 4000 and takes the fresh record's
            // -1.
            EXPECT_EQ(c.GetBitrate(0, 0), -1) << "streams the file does not hold become unset";
            EXPECT_EQ(c.GetBitrate(1, 0), 900) << "the recording set is not touched";
        }
        EXPECT_EQ(list[1]->GetName(), u"other");
        EXPECT_EQ(list[1]->GetBitrate(0, 0), 4000);
    }
}

TEST(CamerasFromXml, RangesAndMalformedEntries)
{
    CameraList list;
    list.push_back(Camera(u"10.0.0.1", u"2220", u"1", u"cam"));
    // A rate other than unset, so that the -1.0 expected below proves an overwrite and not just an
    // untouched field.
    list[0]->SetFrameRate(0, 0, 12.0);
    const QString text = QStringLiteral(R"(<xmldata>
<server><ip>10.0.0.1</ip><port>2220</port><channel>1</channel><name></name><stream>9</stream>
<stream_settings><framerate>61</framerate><bitrate>70000</bitrate><quality>8</quality><iframe>abc</iframe>
<resolution>132</resolution></stream_settings>
<stream_settings stream="7"><bitrate>1</bitrate></stream_settings>
<stream_settings stream="-1"><bitrate>1</bitrate></stream_settings>
<stream_settings stream="3"><BITRATE>300</BITRATE></stream_settings></server>
</xmldata>)");
    // The lock is optional; null means the list is walked without one.
    EXPECT_EQ(ConfigureCamerasByXML(ParseXml(text), list, nullptr), 0);
    const CCameraInfo& c = *list[0];
    EXPECT_EQ(c.GetName(), u"cam") << "an empty name keeps the record's";
    EXPECT_EQ(c.GetCurrentStream(0), 0) << "a stream outside 0..3 is ignored";
    EXPECT_EQ(c.GetFrameRate(0, 0), -1.0) << "61 is refused, so the fresh record's unset value is merged";
    // 70000 is too large and is refused. Cut to 16 bits it would have come out as 4464.
    EXPECT_EQ(c.GetBitrate(0, 0), -1);
    EXPECT_EQ(c.GetIFrame(0, 0), 0) << "a text that is no number reads as 0";
    EXPECT_EQ(c.GetResolution(0, 0), -1);
    EXPECT_EQ(c.GetBitrate(0, 3), 300) << "names without regard to case";
    // Stream 1 had 4001. The elements for streams 7 and -1 must not land on it with their bitrate
    // of 1.
    EXPECT_EQ(c.GetBitrate(0, 1), -1);

    // A missing document is the one input here that gives 1. A document without servers and an
    // empty list are both a success with nothing to do.
    EXPECT_EQ(ConfigureCamerasByXML(XmlNode(), list, nullptr), 1) << "no document";
    EXPECT_EQ(ConfigureCamerasByXML(ParseXml(QStringLiteral("<xmldata/>")), list, nullptr), 0) << "no server element";
    CameraList empty;
    EXPECT_EQ(ConfigureCamerasByXML(ParseXml(kServerFile), empty, nullptr), 0);
    EXPECT_TRUE(empty.empty());
}

// Numbers from the file beyond what a field holds: capability words clamp to
// the largest word instead of wrapping, and a frame rate beyond single
// precision is refused like any rate above 60.
TEST(CamerasFromXml, NumbersBeyondTheirFields)
{
    struct Case {
        const char* text;
        DWORD word;
    };
    // 8589934593 is 2 to the power of 33 plus 1 and would wrap to 1, but clamps. A minus sign
    // negates modulo 2 to the power of 32 as long as the digits fit a word, so -4294967295 gives
    // 1; one further and it clamps too. Text after the leading digits is ignored, and no digits
    // give 0.
    const Case cases[] = {
        {"4294967295", 0xFFFFFFFFu}, {"4294967296", 0xFFFFFFFFu}, {"8589934593", 0xFFFFFFFFu},
        {"99999999999999999999", 0xFFFFFFFFu}, {"-1", 0xFFFFFFFFu}, {"-4294967295", 1u},
        {"-4294967296", 0xFFFFFFFFu}, {"12abc", 12u}, {"x", 0u},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        CameraList list;
        list.push_back(Camera(u"10.0.0.1", u"2220", u"1", u"cam"));
        list[0]->SetFrameRate(0, 0, 12.5);
        // Both capability elements take the same text, as arg replaces each %1. The
        // stream_settings element has no stream attribute and so counts for stream 0. 1e39 exceeds
        // the largest float, about 3.4e38.
        const QString text = QStringLiteral("<xmldata><server><ip>10.0.0.1</ip><port>2220</port><channel>1</channel>"
                                            "<stream_settings><capbitratemax>%1</capbitratemax>"
                                            "<capresolutionext2>%1</capresolutionext2><framerate>1e39</framerate>"
                                            "</stream_settings></server></xmldata>")
                                 .arg(QString::fromLatin1(k.text));
        ASSERT_EQ(ConfigureCamerasByXML(ParseXml(text), list, nullptr), 0);
        EXPECT_EQ(list[0]->GetCapBitrateMax(0, 0), k.word);
        EXPECT_EQ(list[0]->GetCapResolutionExt2(0, 0), k.word);
        EXPECT_EQ(list[0]->GetFrameRate(0, 0), -1.0) << "1e39 is refused: the fresh record's unset rate is merged";
    }
}

// Server elements nested as deep as a document may be still fill their
// records; a deeper file is refused when it is parsed and changes nothing.
TEST(CamerasFromXml, NestedServerElements)
{
    // Opens the servers one inside the other and closes them at the end, so each contains all that
    // follow it. Addresses repeat after 250, but servers 7, 257 and so on carry the same folder
    // n7, so it does not matter which of them is merged last.
    auto nested = [](int servers) {
        QString text = QStringLiteral("<xmldata>");
        for (int i = 0; i < servers; ++i)
            text += QStringLiteral("<server><ip>10.0.0.%1</ip><port>2220</port><channel>1</channel>"
                                   "<ftp_folder>n%1</ftp_folder>")
                        .arg(i % 250);
        for (int i = 0; i < servers; ++i)
            text += QStringLiteral("</server>");
        return text + QStringLiteral("</xmldata>");
    };
    CameraList list;
    list.push_back(Camera(u"10.0.0.7", u"2220", u"1", u"seven"));
    // xmldata, the servers and their children: as deep as allowed
    EXPECT_EQ(ConfigureCamerasByXML(ParseXml(nested(kMaxXmlElementDepth - 2)), list, nullptr), 0);
    EXPECT_EQ(list[0]->GetFtpFolder(), u"n7") << "the folder of its own server element, not the text below it";

    XmlDocument deep;
    // Far beyond the limit: the load reports S_FALSE and leaves the document empty. An empty
    // document is still a document, so the call after it gives 0 where a null node gives 1.
    EXPECT_EQ(LoadXmlString(nested(40000), &deep), S_FALSE);
    EXPECT_EQ(ConfigureCamerasByXML(deep, list, nullptr), 0) << "an empty document holds no server element";
    EXPECT_EQ(list[0]->GetFtpFolder(), u"n7");
}

TEST(CamerasFromXml, TheLockIsHeldWhileTheListIsWalked)
{
    CameraList list;
    list.push_back(Camera(u"cam.example", u"2220", u"1", u"first"));
    std::recursive_mutex lock;
    const XmlDocument doc = ParseXml(kServerFile);
    // Held by this thread while another one does the merge. The mutex is recursive, so a call from
    // this same thread would pass straight through and prove nothing.
    std::unique_lock held(lock);
    std::atomic<int> result{-1};
    std::thread reader([&] { result = ConfigureCamerasByXML(doc, list, &lock); });
    // Gives the reader time to reach the lock. A merge that ignored the lock would most likely
    // show up within this pause.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(list[0]->GetFtpFolder(), u"") << "nothing merged while another holder has the lock";
    // Must come before the join, as the reader waits for this lock and the join waits for the
    // reader.
    held.unlock();
    reader.join();
    EXPECT_EQ(result.load(), 0);
    EXPECT_EQ(list[0]->GetFtpFolder(), u"/ftp/gate");
}

// Entries that name their recorder refine only that recorder's cameras; those
// that name none (files of earlier versions) refine any, and a recorder's own
// entry wins over them wherever it stands in the file.
TEST(CamerasFromXml, EntriesRefineOnlyTheirRecordersCameras)
{
    // The entry for 222 stands before the untagged one and so does the entry for 111, so a rule of
    // "last match wins" would give /old to both. The second tag also has capitals and spaces
    // around its number, which must not keep it from matching.
    const QString file = QStringLiteral(
        "<xmldata>"
        "<server><ip>cam.example</ip><port>2220</port><channel>1</channel><ftp_folder>/b</ftp_folder>"
        "<nvr_chid>222</nvr_chid></server>"
        "<server><ip>cam.example</ip><port>2220</port><channel>1</channel><ftp_folder>/a</ftp_folder>"
        "<NVR_CHID> 111 </NVR_CHID></server>"
        "<server><ip>cam.example</ip><port>2220</port><channel>1</channel><ftp_folder>/old</ftp_folder></server>"
        "<server><ip>10.0.0.1</ip><port>2220</port><channel>1</channel><ftp_folder>/b-only</ftp_folder>"
        "<nvr_chid>222</nvr_chid></server>"
        "</xmldata>");
    struct Case {
        const char* recorder;
        const char16_t* camFolder;
        const char16_t* otherFolder;
    } const cases[] = {
        {"111", u"/a", u""},
        {"222", u"/b", u"/b-only"},
        {"333", u"/old", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.recorder);
        CameraList list;
        list.push_back(Camera(u"cam.example", u"2220", u"1", u"cam"));
        list.push_back(Camera(u"10.0.0.1", u"2220", u"1", u"other"));
        const QString recorder = QString::fromLatin1(c.recorder);
        EXPECT_EQ(ConfigureCamerasByXML(ParseXml(file), list, nullptr, &recorder), 0);
        EXPECT_EQ(list[0]->GetFtpFolder(), QStringView(c.camFolder));
        EXPECT_EQ(list[1]->GetFtpFolder(), QStringView(c.otherFolder));
    }
}

// An entry whose nvr_chid names no registered recorder (its recorder moved
// while the program was closed) counts as one naming none: it refines the
// camera of the list of the recorder that has it, and that recorder's own
// entry wins over it.
TEST(CamerasFromXml, AnEntryOfNoRegisteredRecorderCountsAsNamingNone)
{
    CameraList recorders;
    recorders.push_back(Camera(u"10.9.0.1", u"2220", u"", u"recorder"));
    const RecorderTags tags(recorders);
    // The id is computed from the registered record, so the /own entry carries exactly the tag the
    // registration knows, while 999 stands for one it does not.
    const QString recorder = NvrUidText(ComputeRecorderUid(*recorders[0]));
    const QString file = QStringLiteral(
        "<xmldata>"
        "<server><ip>cam.example</ip><port>2220</port><channel>1</channel><ftp_folder>/own</ftp_folder>"
        "<nvr_chid>%1</nvr_chid></server>"
        "<server><ip>cam.example</ip><port>2220</port><channel>1</channel><ftp_folder>/moved</ftp_folder>"
        "<nvr_chid>999</nvr_chid></server>"
        "<server><ip>10.0.0.1</ip><port>2220</port><channel>1</channel><ftp_folder>/moved-only</ftp_folder>"
        "<nvr_chid>999</nvr_chid></server>"
        "</xmldata>")
                             .arg(recorder);
    // With the registration, 999 is unknown and its entry may refine the camera at 10.0.0.1.
    // Without it, 999 is taken as some other recorder's tag and the camera keeps its empty folder.
    const struct {
        const char* what;
        const RecorderTags* tags;
        const char16_t* otherFolder;
    } cases[] = {{"under the registration", &tags, u"/moved-only"}, {"tags as written", nullptr, u""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CameraList list;
        list.push_back(Camera(u"cam.example", u"2220", u"1", u"cam"));
        list.push_back(Camera(u"10.0.0.1", u"2220", u"1", u"other"));
        EXPECT_EQ(ConfigureCamerasByXML(ParseXml(file), list, nullptr, &recorder, c.tags), 0);
        // Holds in both runs although /moved stands later in the file: the recorder's own entry
        // outranks one that counts as naming none.
        EXPECT_EQ(list[0]->GetFtpFolder(), QStringLiteral("/own"));
        EXPECT_EQ(list[1]->GetFtpFolder(), QStringView(c.otherFolder));
    }
}

TEST(CameraFragments, MpegTs)
{
    CCameraInfo c;
    c.SetTsReceiver(-3);
    c.SetTsStream(2);
    c.SetTsAudio(1);
    XmlNode node;
    ASSERT_EQ(c.GetMPEGTSSettingsXML(&node), S_OK);
    // Compares the exact text, which fixes the order of the children and the minus sign as part of
    // the format.
    EXPECT_EQ(node.Xml(), u"<mpeg_ts_streaming><ts_receiver>-3</ts_receiver><ts_stream>2</ts_stream>"
                          u"<ts_audio>1</ts_audio></mpeg_ts_streaming>");

    CCameraInfo back;
    EXPECT_EQ(back.SetMPEGTSSettingsXML(node), S_OK);
    EXPECT_EQ(back.GetTsReceiver(), -3);
    EXPECT_EQ(back.GetTsStream(), 2);
    EXPECT_EQ(back.GetTsAudio(), 1);

    XmlNode partial;
    // The root is called m here and in the next fragment, so the setter goes by the children and
    // not by the name of the root.
    ASSERT_EQ(CreateNodeFromXmlText(u"<m><ts_receiver>5</ts_receiver><ts_stream>1</ts_stream></m>", &partial), S_OK);
    back.SetMPEGTSSettingsXML(partial);
    EXPECT_EQ(back.GetTsReceiver(), -3) << "a fragment without ts_audio changes none of the three";
    EXPECT_EQ(back.GetTsStream(), 2);
    EXPECT_TRUE(FAILED(back.SetMPEGTSSettingsXML(XmlNode())));

    XmlNode odd;
    // The children come in another order than the getter writes them. Numbers are read leniently:
    // a leading space is skipped, 7q stops at 7, and x gives 0 without an error.
    ASSERT_EQ(CreateNodeFromXmlText(u"<m><ts_audio>x</ts_audio><ts_stream> 3</ts_stream><ts_receiver>7q</ts_receiver></m>",
                                    &odd),
              S_OK);
    back.SetMPEGTSSettingsXML(odd);
    EXPECT_EQ(back.GetTsAudio(), 0);
    EXPECT_EQ(back.GetTsStream(), 3);
    EXPECT_EQ(back.GetTsReceiver(), 7);
}

TEST(CameraFragments, VirtualEvents)
{
    CCameraInfo c;
    XmlNode empty;
    ASSERT_EQ(c.GetVirtualEventsXML(&empty), S_OK);
    EXPECT_EQ(empty.Xml(), u"<virtual_event_scheduler/>");

    // Set in the order 3, 1 but expected in the text by rising id. Events that are not set are
    // left out, so the record above gave an empty element.
    c.SetVirtualEvent(3, 12);
    c.SetVirtualEvent(1, -4);
    XmlNode node;
    ASSERT_EQ(c.GetVirtualEventsXML(&node), S_OK);
    EXPECT_EQ(node.Xml(), u"<virtual_event_scheduler><virtual_event id=\"1\">-4</virtual_event>"
                          u"<virtual_event id=\"3\">12</virtual_event></virtual_event_scheduler>");

    CCameraInfo back;
    EXPECT_EQ(back.SetVirtualEventsXML(node), S_OK);
    EXPECT_EQ(back.GetVirtualEvent(1), -4);
    EXPECT_EQ(back.GetVirtualEvent(3), 12);
    // Id 0 was not in the text and reads as 0, the value of an event that is not set.
    EXPECT_EQ(back.GetVirtualEvent(0), 0);

    XmlNode odd;
    ASSERT_EQ(CreateNodeFromXmlText(u"<v><virtual_event>5</virtual_event><virtual_event id=\"0\"></virtual_event>"
                                    u"<virtual_event id=\"2\">6</virtual_event><virtual_event id=\"9\">1</virtual_event>"
                                    u"<virtual_event id=\"\">8</virtual_event></v>",
                                    &odd),
              S_OK);
    CCameraInfo r;
    // 99 makes a wrong write visible. A missing or empty id read as 0 would store 5 or 8 here, and
    // the empty text under id 0 would store 0.
    r.SetVirtualEvent(0, 99);
    EXPECT_EQ(r.SetVirtualEventsXML(odd), S_OK);
    EXPECT_EQ(r.GetVirtualEvent(0), 99) << "entries without id or text are skipped";
    // This entry stands after two that are skipped, so a bad entry must not end the walk.
    EXPECT_EQ(r.GetVirtualEvent(2), 6);
}
