/*
 * Checks what the frame's background worker asks of the view and pushes to the live and record
 * controls in each cycle. Most tests make the worker with zero waits and a clock they set
 * themselves, then call RunCycle on the test's own thread, so the requests in the fake source and
 * the pushes in the journal can be compared exactly. The last two tests start the real thread, to
 * check that it stops in time and that its control calls arrive through the GUI thread's event
 * loop.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <atomic>
#include <mutex>

#include "ViewFakes.h"
#include "app/FrameWorker.h"

using viewtest::FakeControls;
using viewtest::Journal;

namespace {

// The view's requests as the worker makes them, with scripted answers.
class FakeSource : public IFrameWorkerSource {
public:
    // The scripted answers are plain fields that the mutex does not cover. Set them between cycles
    // run by hand or before Start, not while the worker's thread is running.
    bool cameras = false;
    bool recordInfoOk = true;
    QString recordInfo = QStringLiteral("<server_list/>");
    QString missing;
    bool changed = false;
    bool storageOk = true;
    int connection = 2;
    int syncPeriod = 0;
    bool syncFromPc = false;

    // Returns a copy made under the lock, so a test can go through it while a worker thread adds
    // lines.
    QStringList Calls() const
    {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    void Clear()
    {
        std::lock_guard lock(mutex_);
        calls_.clear();
    }

    bool HasCameras() const override { return cameras; }
    bool GetRecordInfoXML(QString* document, QString* missingOut, bool* changedOut) override
    {
        Add(QStringLiteral("record info"));
        *document = recordInfo;
        *missingOut = missing;
        *changedOut = changed;
        return recordInfoOk;
    }
    void SendRecordStateToLiveControls(const QString&) override { Add(QStringLiteral("all lives record state")); }
    void PushLiveServers() override { Add(QStringLiteral("live servers")); }
    bool GetServerListXML(QString* document) override
    {
        Add(QStringLiteral("server list"));
        *document = QStringLiteral("<server_list/>");
        return true;
    }
    void SyncRecorderTime(int what) override { Add(QStringLiteral("sync %1").arg(what)); }
    bool GetStorageStatus(QString* text) override
    {
        Add(QStringLiteral("storage"));
        *text = QStringLiteral("disks");
        return storageOk;
    }
    void RefreshStorageList(const QString&) override { Add(QStringLiteral("storage list")); }
    int ConnectionState() const override { return connection; }
    bool RequestControlData(QString* text) override
    {
        Add(QStringLiteral("control data"));
        *text = QStringLiteral("block");
        return true;
    }
    int CameraSyncPeriod() const override { return syncPeriod; }
    bool SyncNvrFromPc() const override { return syncFromPc; }
    void GetVideoSettings() override
    {
        Add(QStringLiteral("video settings"));
        videoRuns.fetch_add(1);
    }
    // Atomic because the video settings are fetched on a thread of their own, while the test reads
    // the count.
    std::atomic<int> videoRuns{0};

private:
    void Add(const QString& line)
    {
        std::lock_guard lock(mutex_);
        calls_ << line;
    }
    mutable std::mutex mutex_;
    QStringList calls_;
};

class FrameWorkerTest : public ::testing::Test {
protected:
    FrameWorkerTest() : controls(journal) {}
    // The clock function reads this fixture's tick, so the worker must be gone before the fixture
    // is. Tests keep it in a local variable, which ensures that.
    std::unique_ptr<CFrameWorker> Make()
    {
        CFrameWorker::Timing t;
        t.waitMs = 0;
        t.pauseMs = 0;
        t.tick = [this] { return tick.load(); };
        return std::make_unique<CFrameWorker>(source, controls.recordHandle, controls.liveHandle, t);
    }

    // Declared before the controls because they are constructed with a reference to it.
    Journal journal;
    FakeControls controls;
    FakeSource source;
    std::atomic<std::uint32_t> tick{1000};
};

TEST_F(FrameWorkerTest, WithoutCamerasOnlyStorageAndControlData)
{
    auto worker = Make();
    for (int i = 0; i < 6; ++i)
        worker->RunCycle();
    // Storage is asked for in each of the six cycles, control data in the first and the sixth
    // only, so it comes round every fifth cycle.
    EXPECT_EQ(source.Calls(), (QStringList{"storage", "storage list", "control data", "storage", "storage list",
                                           "storage", "storage list", "storage", "storage list", "storage",
                                           "storage list", "storage", "storage list", "control data"}));
    // Cycle 1's pushes: the storage state to both controls (recording mode flag set), then the block.
    const QStringList first = journal.Lines().mid(0, 4);
    EXPECT_EQ(first, (QStringList{"live 9 0 \"disks\"", "record 10 \"disks\"", "live 9 10 \"block\"", "record 17 \"block\""}));
}

TEST_F(FrameWorkerTest, StoragePushesFollowTheFlagAndTheConnection)
{
    auto worker = Make();
    // With the flag off, the record control gets no storage text in this cycle.
    worker->PushStorageState().store(false);
    worker->RunCycle();
    EXPECT_TRUE(journal.Starting("record 10").isEmpty());
    journal.Clear();
    // The request fails and the connection state is 3: both controls are sent an empty text, the
    // record control too, although the test has not set the flag again. In state 1, further down,
    // neither is sent anything.
    source.storageOk = false;
    source.connection = 3;
    worker->RunCycle();
    EXPECT_EQ(journal.Lines(), (QStringList{"live 9 0 \"\"", "record 10 \"\""}));
    journal.Clear();
    source.connection = 1;
    worker->RunCycle();
    EXPECT_TRUE(journal.Lines().isEmpty());
}

TEST_F(FrameWorkerTest, RecordingStateAndChangedCameras)
{
    source.cameras = true;
    source.changed = true;
    auto worker = Make();
    worker->RunCycle();
    const QStringList calls = source.Calls();
    // The record info comes first because its answer decides the rest: the changed flag it returns
    // brings in the live servers and the server list.
    EXPECT_EQ(calls.mid(0, 4), (QStringList{"record info", "all lives record state", "live servers", "server list"}));
    EXPECT_TRUE(journal.Lines().contains("record 7 \"<server_list/>\""));
    EXPECT_TRUE(journal.Lines().contains("live 9 5 \"<server_list/>\""));
    EXPECT_TRUE(journal.Lines().contains("record 9 \"<server_list/>\" 1"));

    // A failed request skips only its part.
    source.Clear();
    journal.Clear();
    source.recordInfoOk = false;
    worker->RunCycle();
    // The changed flag is still set, but without record info it is not acted on. Control data is
    // absent because this is only the second cycle.
    EXPECT_EQ(source.Calls(), (QStringList{"record info", "storage", "storage list"}));
}

TEST_F(FrameWorkerTest, MissingStreamSettingsStartOneVideoSettingsThread)
{
    source.cameras = true;
    source.missing = QStringLiteral("<missing/>");
    auto worker = Make();
    worker->RunCycle();
    // The count below is final only after this join.
    worker->Stop();  // joins the video-settings thread
    EXPECT_EQ(source.videoRuns.load(), 1);
    EXPECT_FALSE(worker->VideoSettingsBusy());
}

TEST_F(FrameWorkerTest, TimeSynchronisationTable)
{
    struct Step {
        std::uint32_t advanceMs;
        QStringList syncs;
    };
    struct Case {
        const char* what;
        int period;
        bool fromPc;
        std::vector<Step> steps;
    };
    // An interval has to be exceeded, not just reached: with a period of 60000, the step of 60000
    // does nothing and 1 ms more synchronises. In the row with both, 60001 ms pass without a call,
    // and 3540000 more make 3600001, just over the hour, so both calls come together. In the last
    // row 1000 + 0xFFFFFFF0 wraps to 984, yet the unsigned difference is still the full advance,
    // well over the period of 1000.
    const Case cases[] = {
        {"off", 0, false, {{5000000, {}}}},
        {"camera period", 60000, false, {{60000, {}}, {1, {"sync 0"}}, {60000, {}}, {1, {"sync 0"}}}},
        {"recorder from the PC, once an hour, never at start", 0, true,
         {{0, {}}, {3600000, {}}, {1, {"sync 1"}}, {1000, {}}}},
        {"both: the period is not used", 60000, true, {{60001, {}}, {3540000, {"sync 0", "sync 1"}}}},
        {"the tick wraps", 1000, false, {{0xFFFFFFF0u, {"sync 0"}}, {0x20, {}}, {1000, {"sync 0"}}}},
    };
    for (const Case& c : cases) {
        source.cameras = true;
        source.recordInfoOk = false;
        source.syncPeriod = c.period;
        source.syncFromPc = c.fromPc;
        // Has to come before Make, or the new worker would count from the tick the previous case
        // ended with.
        tick = 1000;
        auto worker = Make();  // the last synchronisation is the worker's start
        for (const Step& s : c.steps) {
            source.Clear();
            tick = tick.load() + s.advanceMs;
            worker->RunCycle();
            QStringList syncs;
            for (const QString& line : source.Calls())
                if (line.startsWith(u"sync"))
                    syncs << line;
            EXPECT_EQ(syncs, s.syncs) << c.what << " +" << s.advanceMs;
        }
    }
}

TEST_F(FrameWorkerTest, StartsRunningAndStopsWithinOneWait)
{
    // Make is not used here, as its zero waits would let cycles run at once.
    CFrameWorker::Timing t;
    t.waitMs = 300000;
    t.pauseMs = 1000;
    CFrameWorker worker(source, controls.recordHandle, controls.liveHandle, t);
    ASSERT_TRUE(worker.Start());
    EXPECT_TRUE(worker.IsRunning());
    EXPECT_FALSE(worker.Start());
    QElapsedTimer clock;
    clock.start();
    worker.Stop();
    // The limit lies far below the 300 s wait but leaves room for a slow machine.
    EXPECT_LT(clock.elapsed(), 30000) << "the stop event did not end the 300 s wait";
    EXPECT_FALSE(worker.IsRunning());
    EXPECT_TRUE(source.Calls().isEmpty());  // no cycle ran
}

TEST_F(FrameWorkerTest, ControlCallsFromTheWorkerAreQueuedToTheGuiThread)
{
    auto worker = Make();
    ASSERT_TRUE(worker->Start());
    QElapsedTimer clock;
    clock.start();
    // The queued calls are delivered only while this thread processes events. "record 17" is the
    // last push of the first cycle, so seeing it means that the cycle's calls came through; the 30
    // s limit keeps a failure from hanging.
    while (journal.Starting("record 17").isEmpty() && clock.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker->Stop();
    EXPECT_FALSE(journal.Starting("record 17").isEmpty());
}

}  // namespace
