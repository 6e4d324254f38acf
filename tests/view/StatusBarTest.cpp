/*
 * Checks the status bar in two halves: free functions that turn raw numbers into texts and flags,
 * and the widget that shows texts in parts. The functions run over tables whose rows give the
 * input and the expected result, and they get all they need as arguments, so no view or recorder
 * is involved. The widget test lays out parts, writes into them and double-clicks one to see its
 * index arrive in the signal.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "view/StatusBar.h"

namespace {

TEST(StatusBarTexts, BackupProgress)
{
    const BackupTexts texts;
    // The rows from 0 to 100 are percentages and also ask for the acknowledged flag to be cleared.
    // 101 and -5 are outside the known values and give the bare label with the progress left
    // alone. The flag hides -3 but not -2.
    const struct {
        int value;
        bool acknowledged;
        bool shown;
        const char* text;
        int progress;  // -99: unchanged
        bool clears;
    } cases[] = {
        {0, true, true, "Backup: 0%", 0, true},
        {45, false, true, "Backup: 45%", 45, true},
        {100, true, true, "Backup: 100%", 100, true},
        {101, false, true, "Backup: ", -99, false},
        {-5, false, true, "Backup: ", -99, false},
        {-4, false, true, "Backup: Error", 0, false},
        {-3, false, true, "Backup: Finished", 100, false},
        {-3, true, false, "", 100, false},  // right after a command or a resize
        {-2, true, true, "Backup: No data", 0, false},
        {-1, false, false, "", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const BackupProgressView v = BackupProgressFor(c.value, c.acknowledged, texts);
        EXPECT_EQ(v.shown, c.shown);
        // The text of a hidden view is not compared; the empty texts in the table are fillers.
        if (c.shown) {
            EXPECT_EQ(v.text, QString::fromUtf8(c.text));
        }
        EXPECT_EQ(v.progressChanged, c.progress != -99);
        if (c.progress != -99) {
            EXPECT_EQ(v.progress, c.progress);
        }
        EXPECT_EQ(v.clearAcknowledged, c.clears);
    }
}

// The connection line tells the last attempt that ended: an attempt under
// way, or a refusal whose status the manager has not got yet, leaves the one
// told before.
TEST(StatusBarTexts, TheLoginStatusToldIsTheLastAttemptThatEnded)
{
    using State = CNetworkMngr::SessionState;
    // Connecting and LoggingIn keep the value shown. Refused takes the new status unless it is -1:
    // {12, 15} gives 15, {12, -1} keeps 12. Up, Down and Lost take the status as it is, even -1.
    const struct {
        int shown;
        int status;
        State control;
        int told;
    } cases[] = {
        {12, -1, State::Connecting, 12}, {12, -1, State::LoggingIn, 12}, {15, -1, State::LoggingIn, 15},
        {-1, -1, State::LoggingIn, -1},  {-1, 12, State::Refused, 12},   {12, 15, State::Refused, 15},
        {12, -1, State::Refused, 12},    {12, 0, State::Up, 0},          {12, -1, State::Down, -1},
        {12, 12, State::Down, 12},       {12, 0, State::Lost, 0},        {0, -1, State::Lost, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.shown << " " << c.status << " " << int(c.control));
        EXPECT_EQ(LoginStatusToTell(c.shown, c.status, c.control), c.told);
    }
}

TEST(StatusBarTexts, ConnectionStatusByBitZeroAndLoginStatus)
{
    // Bit 0 of wParam alone decides: 16 has it clear and is up, 17 has it set and is not, whatever
    // the status. Status -1 reads like 0.
    const struct {
        WPARAM wParam;
        int status;
        bool up;
        const char* text;
        bool red;
        int state;
    } cases[] = {
        {0, 12, true, "Clients: 0", false, 2},
        {16, 15, true, "Clients: 0", false, 2},
        {1, 0, false, "Trying connection : NVR unreachable", true, 1},
        {1, 12, false, "Trying connection :ID/PW mismatch", true, 1},
        {1, 15, false, "Trying connection : ID is invalid", false, 1},
        {17, 0, false, "Trying connection : NVR unreachable", true, 1},
        {17, 12, false, "Trying connection :ID/PW mismatch", true, 1},
        {17, 15, false, "Trying connection : ID is invalid", false, 1},
        {1, -1, false, "Trying connection : NVR unreachable", true, 1},
        {16, 0, true, "Clients: 0", false, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.wParam << " " << c.status);
        const ConnectionStatusView v = ConnectionStatusFor(c.wParam, c.status);
        EXPECT_EQ(v.up, c.up);
        EXPECT_EQ(v.text, QString::fromUtf8(c.text));
        EXPECT_EQ(v.ownerDrawn, c.red);
        EXPECT_EQ(v.state, c.state);
    }
}

TEST(StatusBarTexts, SerialCountersAreBitsIn64Bits)
{
    // Bytes times eight, cut to a whole number after multiplying: 20.9 gives 167.2 and so 167,
    // where cutting first would give 160.
    EXPECT_EQ(SerialCountersText(QStringLiteral("Serial TX"), 10.0, 20.9), QStringLiteral("Serial TX=80 RX=167"));
    // Past 2^31 bits: no wrap.
    EXPECT_EQ(SerialCountersText(QStringLiteral("TX"), 3e9, 0), QStringLiteral("TX=24000000000 RX=0"));
}

TEST(ViewStatusBar, PartsTextsAndDoubleClick)
{
    CViewStatusBar bar;
    bar.resize(1000, 24);
    // The numbers are right edges, not widths: part 1 runs from 300 to 800, and -1 reaches to the
    // bar's end at 1000.
    bar.SetParts({300, 800, -1});
    EXPECT_EQ(bar.objectName(), QStringLiteral("1875"));
    EXPECT_EQ(bar.PartRect(0), QRect(0, 0, 300, 24));
    EXPECT_EQ(bar.PartRect(1), QRect(300, 0, 500, 24));
    EXPECT_EQ(bar.PartRect(2), QRect(800, 0, 200, 24));
    EXPECT_TRUE(bar.PartRect(3).isNull());
    EXPECT_EQ(bar.PartAt({850, 5}), 2);
    EXPECT_EQ(bar.PartAt({5, 5}), 0);

    bar.SetText(1, QStringLiteral("Trying connection : NVR unreachable"), true);
    EXPECT_TRUE(bar.IsOwnerDrawn(1));
    EXPECT_FALSE(bar.IsOwnerDrawn(0));
    bar.SetText(1, QStringLiteral("Clients: 0"));
    EXPECT_FALSE(bar.IsOwnerDrawn(1));
    EXPECT_EQ(bar.Text(1), QStringLiteral("Clients: 0"));
    bar.SetText(7, QStringLiteral("ignored"));

    QSignalSpy spy(&bar, &CViewStatusBar::PartDoubleClicked);
    bar.show();
    QTest::mouseDClick(&bar, Qt::LeftButton, {}, QPoint(900, 10));
    // x = 900 lies in part 2. The count is asserted first because at(0) needs an entry.
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 2);
}

}  // namespace
