// The typed link to the live control, on the stand-in live control: the
// documents it keeps round trip, a camera's PTZ lists, nothing is called
// without a control, a failing control gives no text, and the modal-state
// pair holds also when the control fails.
#include <gtest/gtest.h>

#include "platform/controls/RavelLiveCtl.h"
#include "siblings/controls/StandInHost.h"
#include "view/LiveLink.h"

namespace {

platform::LiveControl NewLive()
{
    platform::LiveControl live = standin::NewLive();
    EXPECT_TRUE(live) << "the stand-in live library is built beside the tests";
    return live;
}

}  // namespace

TEST(LiveLink, DocumentsRoundTripThroughTheirSlots)
{
    const LiveLink link(NewLive());
    ASSERT_TRUE(link.HasControl());
    struct Case {
        LiveDocument document;
        const char* text;
    };
    const Case cases[] = {
        {LiveDocument::AudioSetup, "<audio_setup><play_mode>2</play_mode></audio_setup>"},
        {LiveDocument::SerialSetup, "<serial_setup><port id=\"1\"/></serial_setup>"},
        {LiveDocument::Schedules, "<general_schedule><schedule id=\"3\"/></general_schedule>"},
        {LiveDocument::MpegTsDestinations, "<mpeg_ts_receiver_list><ts_receiver id=\"1\"/></mpeg_ts_receiver_list>"},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(link.Write(c.document, text), S_OK) << c.text;
        EXPECT_EQ(link.Read(c.document), std::optional<QString>(text)) << c.text;
    }
    auto probe = standin::Of(link.Control());
    const auto sets = standin::CallsOf(probe.Get(), 9);
    const auto gets = standin::CallsOf(probe.Get(), 10);
    ASSERT_EQ(sets.size(), 4u);
    ASSERT_EQ(gets.size(), 4u);
    // The first argument of a call tells which document is meant. The numbers follow the order of
    // the cases above, so a new case needs its number at the same place here.
    const LONG kinds[] = {1, 2, 9, 11};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(sets[i].Int(0), kinds[i]);
        EXPECT_EQ(gets[i].Int(0), kinds[i]);
    }
    // Holidays are only written.
    EXPECT_EQ(link.Write(LiveDocument::Holidays, QStringLiteral("<holidays/>")), S_OK);
    // The holidays are the fifth write, hence back() on a freshly fetched list; the earlier copy
    // in sets does not grow.
    EXPECT_EQ(standin::CallsOf(probe.Get(), 9).back().Int(0), 8);
}

TEST(LiveLink, AFailingControlGivesNoText)
{
    const LiveLink link(NewLive());
    auto probe = standin::Of(link.Control());
    // The control is made to fail after it was linked, so the link has a control and only the call
    // itself goes wrong. The result must be nullopt, which a caller can tell from a document that
    // is there but empty.
    probe->SetResult(10, E_FAIL);
    EXPECT_EQ(link.Read(LiveDocument::AudioSetup), std::nullopt);
    probe->SetResult(14, E_FAIL);
    EXPECT_EQ(link.PtzList(5, PtzListKind::Presets), std::nullopt);
}

TEST(LiveLink, PtzListsByKind)
{
    const LiveLink link(NewLive());
    auto probe = standin::Of(link.Control());
    // The answers are bound to the arguments: 5 is the first argument of PtzList, then 0 for
    // presets and 1 for tours. A link that mixed up the two kinds would get the other list back.
    probe->SetAnswer(14, platform::Variant(QStringLiteral("<presets><preset index=\"1\"/></presets>")), 5, 0);
    probe->SetAnswer(14, platform::Variant(QStringLiteral("<tour_list><tour><name>t</name></tour></tour_list>")), 5, 1);
    EXPECT_EQ(link.PtzList(5, PtzListKind::Presets), QStringLiteral("<presets><preset index=\"1\"/></presets>"));
    EXPECT_EQ(link.PtzList(5, PtzListKind::Tours),
              QStringLiteral("<tour_list><tour><name>t</name></tour></tour_list>"));
    const auto calls = standin::CallsOf(probe.Get(), 14);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].Int(0), 5);
    EXPECT_EQ(calls[0].Int(1), 0);
    EXPECT_EQ(calls[1].Int(1), 1);
}

TEST(LiveLink, WithoutAControlNothingIsReadOrWritten)
{
    const LiveLink link;
    EXPECT_FALSE(link.HasControl());
    EXPECT_EQ(link.Read(LiveDocument::SerialSetup), std::nullopt);
    // S_FALSE is a success code for the SUCCEEDED macro, so a caller that must know whether the
    // text was delivered has to compare with S_OK.
    EXPECT_EQ(link.Write(LiveDocument::SerialSetup, QStringLiteral("<serial_setup/>")), S_FALSE);
    EXPECT_EQ(link.SetModalState(LiveModalState::SetupOpens), S_FALSE);
    EXPECT_EQ(link.PtzList(1, PtzListKind::Tours), std::nullopt);
    { const LiveLink::ModalScope scope(link, LiveModalState::DialogOpens, LiveModalState::DialogClosed); }
}

TEST(LiveLink, TheModalPairHoldsAlsoWhenTheControlFails)
{
    struct Case {
        LiveModalState opens, closes;
        LONG first, second;
    };
    // Opening and closing use the same two numbers in opposite order: the setup sends 5 and then
    // 4, a dialog 4 and then 5.
    for (const Case c : {Case{LiveModalState::SetupOpens, LiveModalState::SetupClosed, 5, 4},
                         Case{LiveModalState::DialogOpens, LiveModalState::DialogClosed, 4, 5}}) {
        const LiveLink link(NewLive());
        auto probe = standin::Of(link.Control());
        // Set before the scope begins, so the opening call already fails; the scope must still
        // send the closing one.
        probe->SetResult(19, E_FAIL);
        bool inside = false;
        {
            const LiveLink::ModalScope scope(link, c.opens, c.closes);
            inside = true;
            // One call so far, made by the constructor. The second comes from the destructor at
            // the end of this block, which is why the calls are fetched again below.
            EXPECT_EQ(standin::CallsOf(probe.Get(), 19).size(), 1u);
        }
        EXPECT_TRUE(inside);
        const auto calls = standin::CallsOf(probe.Get(), 19);
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[0].Int(0), c.first);
        EXPECT_EQ(calls[1].Int(0), c.second);
        EXPECT_EQ(calls[0].result, E_FAIL);
    }
}
