/*
 * Tests shell::Runtime, on which spawned tasks await blocking jobs through rt.blocking(). The job
 * runs on a separate pool of blocking threads, and the task resumes on a worker with the job's
 * Result. The tests cover how results, errors and cancellation come back, that a waiting task
 * frees its worker, and how the blocking pool grows and shrinks. They also check that an escaping
 * exception, exhausted memory or a thread that cannot start ends the process with a fatal message.
 * Answers come back to the test thread through promises because the tasks run on other threads.
 */
#include "shell/runtime.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <latch>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The job's int comes back wrapped in a Result; value() unwraps it, so 41 gives 42 to the awaiting
// task.
shell::Task<int> add_one(shell::Runtime& rt, int x) {
    auto r = co_await rt.blocking([x] { return x + 1; });
    co_return r.value();
}

TEST(Runtime, TaskAwaitsJobAndResumesOnAWorker) {
    shell::Runtime rt;
    std::promise<std::pair<int, bool>> done;
    // The task records which thread ran the job, awaits a nested task, and after resuming compares
    // its own thread with the job's thread.
    auto body = [&]() -> shell::Task<void> {
        std::thread::id job_thread;
        auto r = co_await rt.blocking([&] {
            job_thread = std::this_thread::get_id();
            return shell::Result<std::string>(std::string("job"));
        });
        int nested = co_await add_one(rt, 41);
        bool on_other_thread = std::this_thread::get_id() != job_thread;
        // -1 stands for a wrong job text, so that failure shows up in the value check.
        done.set_value({r.value() == "job" ? nested : -1, on_other_thread});
    };
    rt.spawn(body());
    auto [value, elsewhere] = done.get_future().get();
    EXPECT_EQ(value, 42);
    EXPECT_TRUE(elsewhere);
}

TEST(Runtime, JobErrorComesBackUnchanged) {
    shell::Runtime rt;
    std::promise<std::string> done;
    auto body = [&]() -> shell::Task<void> {
        auto r = co_await rt.blocking(
            [] { return shell::Result<int>(shell::Error::from_text("it broke")); });
        done.set_value(r.is_error() ? r.error().text() : "no error");
    };
    rt.spawn(body());
    EXPECT_EQ(done.get_future().get(), "it broke");
}

TEST(Runtime, WaitingOnAJobHoldsNoWorker) {
    // With a single worker, quick can only run if slow's wait on its job has let go of that
    // worker.
    shell::Runtime rt(shell::Runtime::Options{.workers = 1});
    std::latch release(1);
    std::promise<void> slow_done;
    std::promise<void> quick_done;
    auto slow = [&]() -> shell::Task<void> {
        // The job blocks until release is counted down, which the test does only after quick has
        // reported.
        auto waited = co_await rt.blocking([&] { release.wait(); });
        EXPECT_FALSE(waited.is_error());
        slow_done.set_value();
    };
    auto quick = [&]() -> shell::Task<void> {
        quick_done.set_value();
        co_return;
    };
    rt.spawn(slow());
    rt.spawn(quick());
    // The only worker must be free for `quick` while `slow` waits on its job.
    EXPECT_EQ(quick_done.get_future().wait_for(20s), std::future_status::ready);
    release.count_down();
    EXPECT_EQ(slow_done.get_future().wait_for(20s), std::future_status::ready);
}

// Each job sleeps 1 s. Finishing all 200 in under 20 s needs many blocking threads at once, so
// blocking_threads() must have grown to at least 2.
TEST(Runtime, TwoHundredBlockingJobsRunSideBySide) {
    shell::Runtime rt;
    constexpr int kJobs = 200;
    std::atomic<int> finished{0};
    std::promise<void> all;
    auto one = [&]() -> shell::Task<void> {
        auto slept = co_await rt.blocking([] { std::this_thread::sleep_for(1s); });
        EXPECT_FALSE(slept.is_error());
        if (++finished == kJobs) {
            all.set_value();
        }
    };
    auto start = Clock::now();
    for (int i = 0; i < kJobs; ++i) {
        rt.spawn(one());
    }
    // One after another they would take 200 s.
    ASSERT_EQ(all.get_future().wait_for(60s), std::future_status::ready);
    EXPECT_LT(Clock::now() - start, 20s);
    EXPECT_GE(rt.blocking_threads(), 2u);
}

TEST(Runtime, IdleBlockingThreadsRetire) {
    // A keep_alive of 50 ms lets an idle blocking thread retire quickly. The test then polls every
    // 10 ms, for up to 20 s, until the count reaches 0.
    shell::Runtime rt(shell::Runtime::Options{.keep_alive = 50ms});
    std::promise<void> done;
    auto body = [&]() -> shell::Task<void> {
        auto ran = co_await rt.blocking([] {});
        EXPECT_FALSE(ran.is_error());
        done.set_value();
    };
    rt.spawn(body());
    done.get_future().wait();
    auto deadline = Clock::now() + 20s;
    while (rt.blocking_threads() > 0 && Clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(rt.blocking_threads(), 0u);
}

TEST(Runtime, JobDroppedUnrunCompletesWithTheCancelText) {
    std::latch first_running(1);
    std::latch release_first(1);
    std::promise<std::string> second;
    std::atomic<bool> second_ran{false};
    // With max_blocking_threads at 1, the second job cannot start while the first holds the only
    // blocking thread.
    auto rt = std::make_unique<shell::Runtime>(shell::Runtime::Options{.max_blocking_threads = 1});
    auto first = [&]() -> shell::Task<void> {
        auto ran = co_await rt->blocking([&] {
            first_running.count_down();
            release_first.wait();
        });
        EXPECT_FALSE(ran.is_error()) << "a job that had started runs to its end";
    };
    auto queued = [&]() -> shell::Task<void> {
        auto r = co_await rt->blocking([&] { second_ran = true; });
        second.set_value(r.is_error() ? r.error().text() : "ran");
    };
    rt->spawn(first());
    // Waiting here makes sure the first job holds the thread before the second task is spawned.
    first_running.wait();
    rt->spawn(queued());
    // The pool's one thread is busy, so the second job waits in the queue until the runtime
    // stops. Give the task time to queue it.
    std::this_thread::sleep_for(300ms);
    // Destroying the runtime can wait on the first job, which is released only further down. So
    // the reset runs on another thread while this one reads the second job's answer.
    std::thread stopper([&] { rt.reset(); });
    auto text = second.get_future();
    ASSERT_EQ(text.wait_for(20s), std::future_status::ready);
    // The job that never started completes with kJobCancelledText instead of running.
    EXPECT_EQ(text.get(), shell::kJobCancelledText);
    EXPECT_FALSE(second_ran);
    release_first.count_down();
    stopper.join();
}

class RuntimeDeath : public testing::Test {
  protected:
    // The threadsafe style runs each death test in a freshly started copy of the test binary,
    // which suits code that starts threads.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(RuntimeDeath, ExceptionEscapingATaskIsFatal) {
    // The 20 s sleep keeps the child process alive until the fatal error ends it.
    EXPECT_DEATH(
        {
            shell::Runtime rt;
            auto body = []() -> shell::Task<void> {
                // The co_return after the throw is what makes the lambda a coroutine; the
                // exception leaves the task body itself.
                throw std::runtime_error("boom in task");
                co_return;
            };
            rt.spawn(body());
            std::this_thread::sleep_for(20s);
        },
        "fatal error: exception escaped a runtime task: boom in task");
}

TEST_F(RuntimeDeath, ExceptionEscapingAJobIsFatal) {
    EXPECT_DEATH(
        {
            shell::Runtime rt;
            auto body = [&]() -> shell::Task<void> {
                // The job throws on a blocking thread. The cast discards the awaited Result, since
                // the process is expected to die first.
                static_cast<void>(
                    co_await rt.blocking([]() -> int { throw std::runtime_error("boom in job"); }));
            };
            rt.spawn(body());
            std::this_thread::sleep_for(20s);
        },
        "fatal error: exception escaped a runtime blocking job: boom in job");
}

TEST_F(RuntimeDeath, MemoryExhaustedInATaskIsFatal) {
    EXPECT_DEATH(
        {
            shell::Runtime rt;
            auto body = []() -> shell::Task<void> {
                // std::bad_alloc has its own fatal message, apart from other exceptions.
                throw std::bad_alloc();
                co_return;
            };
            rt.spawn(body());
            std::this_thread::sleep_for(20s);
        },
        "fatal error: memory exhausted in a runtime task");
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// Address space for not one more thread stack: starting the workers must fail fast.
long virtual_size() {
    // VmSize is given in kB and returned in bytes; 0 is returned if the line is not found.
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmSize:") {
            long kib = 0;
            status >> kib;
            return kib * 1024;
        }
    }
    return 0;
}

// The address-space limit is set after the Runtime is constructed, at the current size plus 1 MiB.
// The expected death then comes from spawn, when a worker thread cannot start.
TEST_F(RuntimeDeath, ThreadThatCannotStartIsFatal) {
    EXPECT_DEATH(
        {
            shell::Runtime rt;
            rlimit lim;
            lim.rlim_cur = lim.rlim_max = static_cast<rlim_t>(virtual_size()) + (1 << 20);
            setrlimit(RLIMIT_AS, &lim);
            auto body = []() -> shell::Task<void> { co_return; };
            rt.spawn(body());
        },
        "fatal error: unable to start a runtime worker thread");
}
#endif

}  // namespace
