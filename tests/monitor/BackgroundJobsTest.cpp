// The worker pool of the monitor's chores and storage requests: its two lanes,
// and slow jobs given up when every thread it may have is taken.

#include "monitor/BackgroundJobs.h"
#include "platform/Event.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QString>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using testsupport::WaitUntil;

namespace {

// A job that waits until it is let go (by the test or by its give-up).
struct StuckJob {
    platform::Event letGo{platform::Event::Reset::Manual};
    std::atomic<int> givenUp{0};
    std::atomic<bool> ended{false};

    BackgroundJobs::Job Make(bool canGiveUp)
    {
        BackgroundJobs::Job job;
        job.run = [this] {
            letGo.Wait(20000);
            ended = true;
        };
        if (canGiveUp)
            job.giveUp = [this] {
                givenUp.fetch_add(1);
                letGo.Set();
            };
        return job;
    }
};

// What ran, in order.
class RunOrder {
public:
    std::function<void()> Job(const char* name)
    {
        return [this, name] {
            std::lock_guard lock(lock_);
            names_.push_back(QString::fromLatin1(name));
        };
    }
    std::vector<QString> Names() const
    {
        std::lock_guard lock(lock_);
        return names_;
    }

private:
    mutable std::mutex lock_;
    std::vector<QString> names_;
};

}  // namespace

TEST(BackgroundJobsTest, TheFirstLaneIsTakenBeforeTheSecondWhateverTheOrderOfComing)
{
    BackgroundJobs pool(1);
    StuckJob holder;  // holds the one thread while the others come
    pool.Add(holder.Make(false));
    ASSERT_TRUE(WaitUntil([&] { return pool.Pending() == 1 && pool.Threads() == 1; }, 20s));
    RunOrder order;
    using Lane = BackgroundJobs::Lane;
    pool.Add({order.Job("second A"), Lane::Second});
    pool.Add({order.Job("first A"), Lane::First});
    std::vector<BackgroundJobs::Job> more;
    more.push_back({order.Job("second B"), Lane::Second});
    more.push_back({order.Job("first B"), Lane::First});
    pool.AddAll(std::move(more));
    holder.letGo.Set();
    pool.Drain();
    EXPECT_EQ(order.Names(), (std::vector<QString>{"first A", "first B", "second A", "second B"}));
}

// Every thread the pool may have waits in a slow job; one job more comes
// (the older one has run long enough to be given up by then).
TEST(BackgroundJobsTest, SlowJobsMakeWayForTheFirstLaneOnlyWhenEveryThreadIsTaken)
{
    struct Case {
        const char* name;
        BackgroundJobs::Lane lane;
        bool canGiveUp;
        bool runsAtOnce;  // the new job runs while the slow ones would still wait
    };
    for (const Case& c : {Case{"first lane", BackgroundJobs::Lane::First, true, true},
                          Case{"second lane", BackgroundJobs::Lane::Second, true, false},
                          Case{"no way to give them up", BackgroundJobs::Lane::First, false, false}}) {
        SCOPED_TRACE(c.name);
        BackgroundJobs pool(1, 2, 50ms, 100ms);
        StuckJob older;
        StuckJob newer;
        pool.Add(older.Make(c.canGiveUp));
        ASSERT_TRUE(WaitUntil([&] { return pool.Threads() == 1 && pool.Pending() == 1; }, 20s));
        std::this_thread::sleep_for(10ms);  // the older job has run longer
        pool.Add(newer.Make(c.canGiveUp));
        platform::Event stop(platform::Event::Reset::Manual);
        ASSERT_TRUE(pool.WaitSettled(stop)) << "both jobs slow, nothing waits";
        ASSERT_EQ(pool.Threads(), 2u);

        std::atomic<bool> ran{false};
        pool.Add({[&] { ran = true; }, c.lane});
        // the pool is looked at while the caller waits for the cycle to settle
        std::thread stopper([&] {
            std::this_thread::sleep_for(400ms);
            stop.Set();
        });
        pool.WaitSettled(stop);
        stopper.join();
        EXPECT_EQ(ran.load(), c.runsAtOnce);
        EXPECT_EQ(older.givenUp.load(), c.runsAtOnce ? 1 : 0) << "the job that waited longest is given up";
        EXPECT_EQ(newer.givenUp.load(), 0) << "one job given up for the one job waiting";
        EXPECT_EQ(pool.Threads(), 2u);

        older.letGo.Set();
        newer.letGo.Set();
        pool.Drain();
        EXPECT_TRUE(ran.load());
        EXPECT_EQ(older.givenUp.load() + newer.givenUp.load(), c.runsAtOnce ? 1 : 0) << "each given up at most once";
    }
}
