// The relay status window offscreen: its lists from the two replies, the
// warnings of failed requests, closing while a request hangs, and the window
// against the recorder simulator on 127.0.0.1.

#include <gtest/gtest.h>

#include "SimulatorSession.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QTreeWidget>
#include <map>
#include <mutex>

#include "events/RelayStatusDlg.h"
#include "link/NetworkMngr.h"
#include "platform/Prompt.h"
#include "support/TestEnv.h"
#include "tools/RecorderSim.h"

using namespace std::chrono_literals;
using testsupport::WaitUntil;

namespace {

// Drives the relay status window offscreen and checks what its lists, labels and geometry show.
// The window fetches reply 2610 with the client sessions first, then 2693 with the relays, and the
// tests feed it from a canned recorder, a request that hangs, or a manager connected to the
// simulator. Requests run off the GUI thread, so the tests wait for a shown list or a counted
// request before they look. A test that closes the window then waits for the refresh to end,
// because that refresh still uses objects local to the test.
const QString kRelays = QStringLiteral(
    "<relays><relay><relay_id>1</relay_id><server_name>Door</server_name><server_address>10.0.0.5</server_address>"
    "<channel>1</channel><bitrate_video>900</bitrate_video><bitrate_audio>64</bitrate_audio></relay>"
    "<relay><relay_id>2</relay_id><server_name>Yard</server_name><server_address>10.0.0.7</server_address>"
    "<channel>1</channel><bitrate_video>500</bitrate_video></relay></relays>");
// Sessions find their relay row by address and channel, so vs_addr and vchnl here must agree with
// server_address and channel in kRelays. The v_tx values 900 and 20 give the sent total of 920
// Kbps.
const QString kClients = QStringLiteral(
    "<c><relay id=\"1\"><vs_addr>10.0.0.5</vs_addr><client id=\"3\"><addr>10.0.0.50</addr><v_tx>900</v_tx>"
    "<vchnl>1</vchnl></client></relay><relay id=\"2\"><vs_addr>10.0.0.7</vs_addr><client id=\"4\">"
    "<addr>10.0.0.60</addr><v_tx>20</v_tx><vchnl>1</vchnl></client></relay></c>");

// A recorder in the test: replies (or failures) by code, and what was asked.
struct FakeRecorder {
    // Guards replies and asked, which the refresh thread uses while a test reads or changes them.
    // Once the dialog is showing, hold it for direct access to either.
    std::mutex lock;
    std::map<int, QString> replies;
    std::vector<int> asked;

    // The returned function keeps a pointer to this recorder, so the recorder must outlive the
    // refresh. The tests declare it before the dialog for that reason.
    CPaneDlg::Fetch Fetch()
    {
        return [this](int code, QString* reply) -> HRESULT {
            std::lock_guard guard(lock);
            asked.push_back(code);
            const auto it = replies.find(code);
            // A code without a reply stands for a failed request: the caller gets E_FAIL and its
            // reply string stays untouched. Erasing an entry is thus enough to make later requests
            // fail.
            if (it == replies.end())
                return E_FAIL;
            *reply = it->second;
            return S_OK;
        };
    }
    // Returns a copy made under the lock, so a test can examine it while further requests are
    // being added.
    std::vector<int> Asked()
    {
        std::lock_guard guard(lock);
        return asked;
    }
};

class RelayStatusWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto scripted = std::make_unique<platform::ScriptedPromptService>();
        // The raw pointer is taken before the move hands ownership to the prompt service slot. It
        // is for use within the test body, as TearDown puts the previous service back.
        prompts = scripted.get();
        previous = platform::SetPromptService(std::move(scripted));
    }
    void TearDown() override { platform::SetPromptService(std::move(previous)); }

    static QStringList Column(QTreeWidget* list, int column)
    {
        QStringList texts;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            texts << list->topLevelItem(i)->text(column);
        return texts;
    }
    // The label must exist, since the result of findChild is dereferenced unchecked. Ids are the
    // decimal control numbers used as object names.
    static QString Text(CPaneDlg& dialog, const char* id)
    {
        return dialog.findChild<QLabel*>(QString::fromUtf8(id))->text();
    }

    platform::ScriptedPromptService* prompts = nullptr;
    std::unique_ptr<platform::PromptService> previous;
};

TEST_F(RelayStatusWindow, FillsBothListsAndFollowsTheSelectedRelay)
{
    FakeRecorder recorder;
    recorder.replies = {{2610, kClients}, {2693, kRelays}};
    CPaneDlg dialog;
    dialog.SetFetch(recorder.Fetch());
    dialog.show();
    ASSERT_TRUE(WaitUntil([&] { return dialog.ListsShown() >= 1; }));

    QTreeWidget* relays = dialog.findChild<QTreeWidget*>(QStringLiteral("1521"));
    QTreeWidget* clients = dialog.findChild<QTreeWidget*>(QStringLiteral("1003"));
    ASSERT_TRUE(relays && clients);
    EXPECT_EQ(relays->headerItem()->text(6), QStringLiteral("Video RX(kbps)"));
    EXPECT_EQ(relays->columnWidth(5), 165);
    EXPECT_EQ(Column(relays, 0), (QStringList{"1", "2"}));
    EXPECT_EQ(Column(relays, 1), (QStringList{"Door", "Yard"}));
    EXPECT_EQ(relays->topLevelItem(1)->data(0, Qt::UserRole).toInt(), 2) << "the item data is the relay id";
    EXPECT_EQ(Column(clients, 1), (QStringList{"10.0.0.50", "10.0.0.60"}));
    EXPECT_EQ(Column(clients, 0), (QStringList{"1", "2"}));
    EXPECT_EQ(Text(dialog, "1027"), QStringLiteral("Selected camera : *"));
    // Received is 900 + 64 + 500 = 1464, shown as 1.46 Mbps; the second relay has no audio rate
    // and adds nothing. Sent is 900 + 20 = 920, small enough to stay in Kbps.
    EXPECT_EQ(Text(dialog, "1029"), QStringLiteral("Total  RX : 1.46 Mbps TX : 920 Kbps"));
    const std::vector<int> asked = recorder.Asked();
    // At least two rather than exactly two, because another pass may have started by now. The
    // first two entries still show the order within a pass.
    ASSERT_GE(asked.size(), 2u);
    EXPECT_EQ(asked[0], 2610);
    EXPECT_EQ(asked[1], 2693);

    // Sorted by name descending: Yard first; only its session with all clients cleared.
    relays->header()->sectionClicked(1);
    // The new order may need event processing before it shows, hence the wait. The checkbox and
    // the selection below are checked directly after the call, so they must update the lists at
    // once.
    ASSERT_TRUE(WaitUntil([&] { return Column(relays, 1) == QStringList{"Yard", "Door"}; }));
    dialog.findChild<QCheckBox*>(QStringLiteral("1019"))->setChecked(false);
    EXPECT_TRUE(Column(clients, 1).isEmpty());
    EXPECT_EQ(Text(dialog, "1027"), QStringLiteral("Selected camera : "));
    relays->setCurrentItem(relays->topLevelItem(0));
    EXPECT_EQ(Column(clients, 1), (QStringList{"10.0.0.60"}));
    // The number is the relay's row in the current order, not its id: Yard has id 2 but is now in
    // the first row.
    EXPECT_EQ(Column(clients, 0), (QStringList{"1"}));
    EXPECT_EQ(Text(dialog, "1027"), QStringLiteral("Selected camera : Yard"));
    // Only the sent total follows the shown sessions, here the 20 of Yard's client. The received
    // total still adds up both relays.
    EXPECT_EQ(Text(dialog, "1029"), QStringLiteral("Total  RX : 1.46 Mbps TX : 20 Kbps"));
    // "Clients" goes back to the order of the reply.
    relays->header()->sectionClicked(9);
    EXPECT_TRUE(WaitUntil([&] { return Column(relays, 1) == QStringList{"Door", "Yard"}; }));

    dialog.findChild<QPushButton*>(QStringLiteral("2"))->click();
    dialog.WaitForRefreshEnd();
    EXPECT_TRUE(dialog.RefreshEnded());
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(RelayStatusWindow, AFailedRequestWarnsEachPassAndKeepsTheRows)
{
    FakeRecorder recorder;
    recorder.replies = {{2610, kClients}, {2693, QStringLiteral("<relays")}};  // relays do not parse
    CPaneDlg dialog;
    dialog.SetFetch(recorder.Fetch());
    dialog.show();
    // Two requests mean that the first pass has asked for both replies. Processing events
    // afterwards lets anything it posted to the GUI thread arrive before the checks that nothing
    // was shown.
    ASSERT_TRUE(WaitUntil([&] { return recorder.Asked().size() >= 2; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog.ListsShown(), 0);
    EXPECT_TRUE(prompts->Messages().empty()) << "a reply that does not load is skipped silently";

    {
        std::lock_guard guard(recorder.lock);
        recorder.replies.erase(2610);
    }
    // The failure can only show in a pass that asks for 2610 after the erase, so this wait gets a
    // longer limit of 10 seconds.
    ASSERT_TRUE(WaitUntil([&] { return !prompts->Messages().empty(); }, 10s));
    const platform::ScriptedPromptService::Shown& shown = prompts->Messages().front();
    // The number at the end is the HRESULT of the request; 0x80004005 is the E_FAIL that the
    // recorder returns for the erased code.
    EXPECT_EQ(shown.text, QStringLiteral("Warning! timeout getting clients list from NVRS 0x80004005"));
    EXPECT_EQ(shown.caption, QStringLiteral("Oriel"));
    EXPECT_EQ(shown.type, platform::MB_OK | platform::MB_ICONWARNING);
    const std::vector<int> asked = recorder.Asked();
    EXPECT_EQ(asked.back(), 2610) << "a failed 2610 skips 2693 in that pass";
    dialog.reject();
    dialog.WaitForRefreshEnd();
}

TEST_F(RelayStatusWindow, ClosingWhileTheRecorderHangsKeepsTheGuiServed)
{
    // Manual reset keeps the event set once it is signalled, so a wait that begins later would
    // also pass. The fetch function shares ownership of it.
    auto release = std::make_shared<platform::Event>(platform::Event::Reset::Manual);
    std::atomic<int> asked{0};
    CPaneDlg dialog;
    dialog.SetFetch([release, &asked](int, QString*) -> HRESULT {
        ++asked;
        release->Wait(20000);
        return E_FAIL;
    });
    dialog.show();
    ASSERT_TRUE(WaitUntil([&] { return asked.load() == 1; }));
    dialog.reject();  // returns at once although the request hangs
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(dialog.RefreshEnded());
    int ticks = 0;
    QTimer timer;
    // The third tick, after about 60 ms, releases the request. If WaitForRefreshEnd blocked
    // without running events, no tick would come, the request would last its full 20 seconds and
    // the tick count below would fail.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (++ticks == 3)
            release->Set();
    });
    timer.start(20);
    dialog.WaitForRefreshEnd();
    EXPECT_GE(ticks, 3) << "the GUI thread ran its timer while the thread ended";
    EXPECT_TRUE(dialog.RefreshEnded());
    EXPECT_EQ(asked.load(), 1) << "no request after the close";
    // The released request returns E_FAIL, which would bring up a warning in an open window.
    EXPECT_TRUE(prompts->Messages().empty()) << "no warning after the close";
}

TEST_F(RelayStatusWindow, LayoutAndMinimumSize)
{
    CPaneDlg dialog;
    dialog.resize(900, 600);
    dialog.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog.minimumSize(), QSize(640, 480));
    const QList<int> sizes = dialog.Splitter()->sizes();
    ASSERT_EQ(sizes.size(), 2);
    // The relay pane gets about three fifths of the height or width being split; the tolerance
    // leaves room for the splitter handle and rounding.
    EXPECT_NEAR(double(sizes[0]) / (sizes[0] + sizes[1]), 0.6, 0.05);
    QWidget* pane = dialog.Clients();
    QPushButton* close = dialog.findChild<QPushButton*>(QStringLiteral("2"));
    // Anchored to the lower right corner of the client pane: 105 - 85 leaves 20 pixels at the
    // right and 33 - 23 leaves 10 below.
    EXPECT_EQ(close->geometry(), QRect(pane->width() - 105, pane->height() - 33, 85, 23));
    QTreeWidget* list = dialog.findChild<QTreeWidget*>(QStringLiteral("1521"));
    // Margins of 25 pixels at the left and right and 30 above and below, taken from the pane's
    // current size, so the list grows with it.
    EXPECT_EQ(list->geometry(), QRect(25, 30, dialog.Relays()->width() - 50, dialog.Relays()->height() - 60));
    EXPECT_TRUE(dialog.findChild<QCheckBox*>(QStringLiteral("1019"))->isChecked());
}

// ---- Against the recorder simulator -------------------------------------------------------------

class RelayStatusDlgTarget : public platform::MessageTarget {
public:
    LRESULT HandleMessage(UINT, WPARAM, LPARAM) override { return 0; }
};

TEST(RelayStatusRecorder, TheWindowShowsTheSimulatorsRelays)
{
    tools::RecorderOptions options;
    options.replyDir = WARDWELL_SOURCE_DIR "/tools/replies/relays";
    options.logPath = (testsupport::TestRoot() + QStringLiteral("/relay-sim.log")).toStdString();
    tools::RecorderSim sim(options);
    std::string error;
    ASSERT_TRUE(sim.Start(&error)) << error;

    RelayStatusDlgTarget target;
    const NetworkMngrOptions managerOptions = eventstest::ClientWithoutLocalService();
    CNetworkMngr manager(&target, nullptr, managerOptions);
    ASSERT_GT(manager.ConnectTo(QStringLiteral("127.0.0.1"), sim.Port(), QStringLiteral("admin"), QStringLiteral("pw")),
              0);

    CPaneDlg dialog;
    dialog.SetNetworkManager(&manager);
    dialog.show();
    ASSERT_TRUE(WaitUntil([&] { return dialog.ListsShown() >= 1; }, 15s));
    QTreeWidget* relays = dialog.findChild<QTreeWidget*>(QStringLiteral("1521"));
    QTreeWidget* clients = dialog.findChild<QTreeWidget*>(QStringLiteral("1003"));
    EXPECT_EQ(relays->topLevelItemCount(), 2);
    EXPECT_EQ(relays->topLevelItem(1)->text(1), QStringLiteral("Loading bay"));
    EXPECT_EQ(clients->topLevelItemCount(), 3);
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("1029"))->text(),
              QStringLiteral("Total  RX : 2.33 Mbps TX : 2.73 Mbps"));
    // The order matters: the refresh makes its requests through the manager, so it has to end
    // before the manager shuts down.
    dialog.reject();
    dialog.WaitForRefreshEnd();
    manager.Shutdown();
}

}  // namespace
