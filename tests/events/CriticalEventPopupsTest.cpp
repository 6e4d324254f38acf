// Critical-event pop-ups offscreen, and the event mailer's queue.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <thread>

#include "events/CriticalEventPopups.h"
#include "events/EventOutputs.h"
#include "support/TestEnv.h"

using testsupport::WaitUntil;

namespace {

using criticalevent::kDiskFull;
using criticalevent::kFrameDiscarded;

// Several passes are made because handling one event can post another, which a single pass might
// leave waiting.
void Settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// The widgets are looked up by object name. The box has to be ticked before the click, because the
// click closes the pop-up and the pointer must not be used after that.
void Close(CDialogCriticalEvent* popup, bool dontAsk = false)
{
    if (dontAsk)
        popup->findChild<QCheckBox*>(QStringLiteral("1876"))->setChecked(true);
    popup->findChild<QPushButton*>(QStringLiteral("1"))->click();
    Settle();
}

TEST(WrapCriticalText, BreaksAtTheLastBlankThatFits)
{
    auto width = [](const QString& s) { return static_cast<int>(s.size()) * 10; };  // 10 px a character
    EXPECT_EQ(WrapCriticalText(QStringLiteral("short"), width), QStringList{QStringLiteral("short")});
    // "aaaa bbbb" takes 90 px, and the third word no longer fits in 100, so the break falls at the
    // blank before it and that blank is dropped.
    EXPECT_EQ(WrapCriticalText(QStringLiteral("aaaa bbbb cccc"), width, 100),
              (QStringList{QStringLiteral("aaaa bbbb"), QStringLiteral("cccc")}));
    // Without a blank the text is cut at the width itself. A piece of exactly 100 px still fits,
    // so 25 characters split into 10, 10 and 5.
    EXPECT_EQ(WrapCriticalText(QString(25, u'x'), width, 100),
              (QStringList{QString(10, u'x'), QString(10, u'x'), QString(5, u'x')}));
    EXPECT_EQ(WrapCriticalText(QStringLiteral("one\n\ntwo"), width),
              (QStringList{QStringLiteral("one"), QString(), QStringLiteral("two")}));
}

TEST(CriticalEventPopups, CaptionTextAndLayout)
{
    CriticalEventPopups popups;
    // An empty caption is replaced by "Critical error". The second call passes its own caption and
    // no event record, and must still open a pop-up.
    popups.NotifyCriticalEvent(QStringLiteral("Drive C: is damaged.\n2024-03-05 09:07:02"), QString(),
                               CriticalEventRecord{0x8000000, 2});
    popups.NotifyCriticalEvent(QStringLiteral("one\n\ntwo"), QStringLiteral("System warning"), std::nullopt);
    Settle();
    auto open = popups.OpenPopups();
    ASSERT_EQ(open.size(), 2u);
    // Sorting by caption makes the test independent of the order in which the open pop-ups are
    // listed.
    std::sort(open.begin(), open.end(), [](auto* a, auto* b) { return a->windowTitle() < b->windowTitle(); });
    CDialogCriticalEvent* critical = open[0];
    CDialogCriticalEvent* warning = open[1];
    EXPECT_EQ(critical->windowTitle(), u"Critical error");
    EXPECT_EQ(warning->windowTitle(), u"System warning");
    EXPECT_EQ(critical->objectName(), u"256");
    EXPECT_TRUE(critical->isVisible());
    EXPECT_EQ(critical->TextLabel()->text(), u"Drive C: is damaged.\n2024-03-05 09:07:02");
    // The checkbox and the second button exist but stay hidden for this event. isVisible also
    // depends on the window, so the check means something only because the pop-up itself is shown.
    EXPECT_FALSE(critical->findChild<QCheckBox*>(QStringLiteral("1876"))->isVisible());
    EXPECT_FALSE(critical->findChild<QPushButton*>(QStringLiteral("2"))->isVisible());
    EXPECT_LE(critical->TextSize().width(), criticalevent::kWrapWidth);
    // An empty line adds the height of one line.
    const QFontMetrics metrics(warning->font());
    EXPECT_EQ(warning->TextSize().height(), 3 * metrics.lineSpacing());
    // OK sits in the bottom-right corner, inside the window.
    const QPushButton* ok = critical->findChild<QPushButton*>(QStringLiteral("1"));
    // A child's geometry is given in its parent's coordinates, so it can be compared directly with
    // the window's size.
    EXPECT_LE(ok->geometry().right(), critical->width());
    EXPECT_LE(ok->geometry().bottom(), critical->height());
    Close(critical);
    EXPECT_EQ(popups.OpenPopups().size(), 1u);
}

TEST(CriticalEventPopups, DiskFullOncePerParameterWhileOpen)
{
    CriticalEventPopups popups;
    popups.NotifyCriticalEvent(QStringLiteral("full"), QString(), CriticalEventRecord{kDiskFull, 0});
    popups.NotifyCriticalEvent(QStringLiteral("full"), QString(), CriticalEventRecord{kDiskFull, 0});
    // Mask and parameter together decide what counts as a repeat: the second notice for parameter
    // 0 is swallowed, while parameter 1 gets its own pop-up.
    popups.NotifyCriticalEvent(QStringLiteral("full"), QString(), CriticalEventRecord{kDiskFull, 1});
    Settle();
    ASSERT_EQ(popups.OpenPopups().size(), 2u);
    for (CDialogCriticalEvent* p : popups.OpenPopups())
        Close(p);
    // The limit holds only while the pop-up is open; once it is closed, the same mask and
    // parameter may show again.
    popups.NotifyCriticalEvent(QStringLiteral("full"), QString(), CriticalEventRecord{kDiskFull, 0});
    Settle();
    EXPECT_EQ(popups.OpenPopups().size(), 1u);
}

TEST(CriticalEventPopups, FrameDiscardedOneAtATimeAndDontAsk)
{
    CriticalEventPopups popups;
    popups.NotifyCriticalEvent(QStringLiteral("frames"), QString(), CriticalEventRecord{kFrameDiscarded, 0});
    popups.NotifyCriticalEvent(QStringLiteral("frames"), QString(), CriticalEventRecord{kFrameDiscarded, 0});
    Settle();
    ASSERT_EQ(popups.OpenPopups().size(), 1u);
    CDialogCriticalEvent* first = popups.OpenPopups()[0];
    // This event offers the checkbox, which the damaged-drive pop-up keeps hidden.
    EXPECT_TRUE(first->findChild<QCheckBox*>(QStringLiteral("1876"))->isVisible());
    Close(first);
    popups.NotifyCriticalEvent(QStringLiteral("frames"), QString(), CriticalEventRecord{kFrameDiscarded, 0});
    Settle();
    ASSERT_EQ(popups.OpenPopups().size(), 1u) << "closed without Don't ask: the next one shows";
    // Closing with the box ticked is what mutes the event; the earlier plain close let the next
    // notice through.
    Close(popups.OpenPopups()[0], true);
    popups.NotifyCriticalEvent(QStringLiteral("frames"), QString(), CriticalEventRecord{kFrameDiscarded, 0});
    Settle();
    EXPECT_TRUE(popups.OpenPopups().empty()) << "muted for the run";
    EXPECT_TRUE(popups.FrameDiscardedMuted());
}

TEST(CriticalEventPopups, OtherMasksAreNotLimitedButTheCountIs)
{
    CriticalEventPopups popups;
    // From another thread, never blocking.
    std::thread worker([&] {
        // Mask and parameter are the same each time, yet the notices are not merged; only the cap
        // on open pop-ups stops them, which leaves 6 dropped. The ULL suffix is needed because the
        // mask lies above bit 31.
        for (int i = 0; i < CriticalEventPopups::kMaxOpen + 6; ++i)
            popups.NotifyCriticalEvent(QStringLiteral("cpu"), QStringLiteral("System warning"),
                                       CriticalEventRecord{0x80ULL << 32, 0});
    });
    // The GUI thread handles no events while it waits here, so a NotifyCriticalEvent that waited
    // for it would hang the test at this join.
    worker.join();
    ASSERT_TRUE(WaitUntil([&] { return popups.OpenPopups().size() == CriticalEventPopups::kMaxOpen; }));
    // The wait ends as soon as the cap is reached, so more events are run to catch a pop-up that
    // would open beyond it.
    Settle();
    EXPECT_EQ(popups.OpenPopups().size(), static_cast<std::size_t>(CriticalEventPopups::kMaxOpen));
    EXPECT_EQ(popups.Dropped(), 6u);
}

TEST(EventMailer, OneThreadBoundedQueueAndPromptStop)
{
    // These are declared before the mailer, so they outlive it and the callback's references stay
    // valid until its destructor has finished.
    std::atomic<int> running{0};
    std::atomic<int> most{0};
    std::atomic<bool> release{false};
    std::atomic<int> calls{0};
    auto mailer = std::make_unique<EventMailer>(
        [&](const EmailSettings&, const QString&, const QString&, const std::atomic<bool>* stop) {
            const int now = ++running;
            most = std::max(most.load(), now);
            ++calls;
            // Each dialogue is held until the test releases it or the mailer asks it to stop, so
            // the queue can fill up behind the first one.
            while (!release && !stop->load())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            --running;
            return 0;
        });
    int accepted = 0;
    for (std::size_t i = 0; i < EventMailer::kMaxQueued + 10; ++i)
        accepted += mailer->SendMail(EmailSettings{}, QStringLiteral("b"), QStringLiteral("s")) ? 1 : 0;
    // The mail being sent no longer takes up a queue slot. Whether the thread has picked it up
    // before the queue fills depends on timing, so one extra mail may be accepted and 9 instead of
    // 10 dropped.
    EXPECT_GE(accepted, static_cast<int>(EventMailer::kMaxQueued));
    EXPECT_LE(accepted, static_cast<int>(EventMailer::kMaxQueued) + 1);
    EXPECT_EQ(mailer->Dropped(), EventMailer::kMaxQueued + 10 - static_cast<std::size_t>(accepted));
    release = true;
    ASSERT_TRUE(WaitUntil([&] { return mailer->Sent() == static_cast<std::uint64_t>(accepted); }));
    // The highest number of dialogues seen at once is 1, so the accepted mails were sent one after
    // another.
    EXPECT_EQ(most.load(), 1);

    // A dialogue in progress ends with the mailer.
    release = false;
    mailer->SendMail(EmailSettings{}, QStringLiteral("b"), QStringLiteral("s"));
    ASSERT_TRUE(WaitUntil([&] { return running.load() == 1; }));
    const auto start = std::chrono::steady_clock::now();
    // Destroying the mailer has to raise the stop flag, since nothing else ends the held dialogue.
    mailer.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));  // the dialogue has no end of its own
}

TEST(EventSoundPlayer, FinishesAlsoWhenNothingCanBePlayed)
{
    EventSoundPlayer player;
    // Each request must report its end even if no sound comes out: an empty path, a file that does
    // not exist and a count of 0. A caller waiting for the callback would otherwise wait forever.
    int finished = 0;
    player.PlayWave(QString(), 1, [&] { ++finished; });
    player.PlayWave(QStringLiteral("/no/such.wav"), 2, [&] { ++finished; });
    player.PlayWave(QStringLiteral("/no/such.wav"), 0, [&] { ++finished; });
    ASSERT_TRUE(WaitUntil([&] { return finished == 3; }));
}

}  // namespace
