/*
 * Runs coroutine tasks on worker threads that are started on the first schedule and resume handles
 * from a shared ready queue. Blocking jobs go to a separate pool that adds threads on demand up to
 * max_blocking_threads. A pool thread left idle for keep_alive exits and moves its std::thread to
 * a retired list, which the next submit or the destructor joins. Destruction cancels queued jobs,
 * waits for every pool thread to retire, then stops and joins the workers. The instance from
 * runtime() is never destroyed.
 */
#include "shell/runtime.hpp"

#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <system_error>

#include "shell/fail_fast.hpp"

namespace shell {

namespace detail {

// Must run inside a catch handler, since the bare rethrow recovers the active exception so it can
// be described.
void fail_on_exception(const char* where) noexcept {
    // No allocation here: the exception may be the allocator giving up.
    char message[512];
    try {
        throw;
    } catch (const std::bad_alloc&) {
        std::snprintf(message, sizeof message, "memory exhausted in a runtime %s", where);
    } catch (const std::exception& e) {
        std::snprintf(message, sizeof message, "exception escaped a runtime %s: %s", where,
                      e.what());
    } catch (...) {
        std::snprintf(message, sizeof message, "unknown exception escaped a runtime %s", where);
    }
    fail_fast(message);
}

}  // namespace detail

namespace {

// Owns a spawned task's frame: started by the scheduler, it frees itself when the task is done.
struct Detached {
    // Starting suspended lets the scheduler take the first step; final_suspend never suspends, so
    // the frame frees itself when the task ends.
    struct promise_type {
        Detached get_return_object() {
            return {std::coroutine_handle<promise_type>::from_promise(*this)};
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void() {}
        // An exception leaving a spawned task ends the process, since no caller is left to receive
        // it.
        void unhandled_exception() noexcept { detail::fail_on_exception("task"); }
    };
    std::coroutine_handle<promise_type> handle;
};

Detached drive(Task<void> task) {
    co_await std::move(task);
}

template <typename Body>
std::thread start_thread(const char* kind, const char* name, Body body) {
    try {
        std::thread thread(std::move(body));
        // Linux limits a thread name to 15 characters, which both "shell-worker" and
        // "shell-blocking" fit.
        pthread_setname_np(thread.native_handle(), name);
        return thread;
    } catch (const std::system_error& e) {
        char message[512];
        std::snprintf(message, sizeof message, "unable to start a runtime %s thread: %s", kind,
                      e.what());
        fail_fast(message);
    }
}

// Holds a value whose destructor never runs.
template <typename T>
class NoDestructor {
  public:
    // The value is built in place inside a union, whose member destructor is never called
    // implicitly.
    NoDestructor() { new (&value_) T(); }
    ~NoDestructor() {}
    T& get() { return value_; }

  private:
    union {
        T value_;
    };
};

}  // namespace

Runtime::Runtime() : Runtime(Options{}) {}

Runtime::Runtime(Options options) : options_(options) {
    if (options_.workers == 0) {
        // Zero means automatic: the hardware thread count with at least 2, e.g. 8 on an 8-thread
        // machine; when hardware_concurrency reports 0, this gives 2.
        options_.workers = std::max(2u, std::thread::hardware_concurrency());
    }
    // A bound of 0 is raised to 1, so submitted jobs always have a thread to run on.
    options_.max_blocking_threads = std::max<std::size_t>(1, options_.max_blocking_threads);
}

Runtime::~Runtime() {
    std::deque<std::unique_ptr<Job>> never_started;
    std::vector<std::thread> finished;
    {
        std::unique_lock lock(pool_mutex_);
        pool_stopping_ = true;
        // Queued jobs are taken out under the lock and cancelled after it is released.
        never_started.swap(jobs_);
        pool_cv_.notify_all();
    }
    for (auto& job : never_started) {
        job->cancel();
    }
    never_started.clear();
    {
        std::unique_lock lock(pool_mutex_);
        // Each pool thread notifies as it retires, so this wait ends once the last thread has
        // moved itself to retired_.
        pool_cv_.wait(lock, [&] { return pool_threads_.empty(); });
        finished.swap(retired_);
    }
    for (auto& thread : finished) {
        thread.join();
    }

    std::vector<std::thread> workers;
    {
        std::unique_lock lock(sched_mutex_);
        // Workers exit only once ready_ is empty, so handles already queued are still resumed
        // before the join.
        sched_stopping_ = true;
        sched_cv_.notify_all();
        workers.swap(workers_);
    }
    for (auto& thread : workers) {
        thread.join();
    }
}

void Runtime::spawn(Task<void> task) {
    schedule(drive(std::move(task)).handle);
}

void Runtime::schedule(std::coroutine_handle<> handle) {
    std::unique_lock lock(sched_mutex_);
    // Workers are started lazily on the first schedule, while the lock is held, so they start only
    // once.
    if (workers_.empty()) {
        start_workers_locked();
    }
    ready_.push_back(handle);
    sched_cv_.notify_one();
}

void Runtime::start_workers_locked() {
    workers_.reserve(options_.workers);
    for (unsigned i = 0; i < options_.workers; ++i) {
        workers_.push_back(start_thread("worker", "shell-worker", [this] { worker_loop(); }));
    }
}

void Runtime::worker_loop() {
    for (;;) {
        std::coroutine_handle<> next;
        {
            std::unique_lock lock(sched_mutex_);
            sched_cv_.wait(lock, [&] { return !ready_.empty() || sched_stopping_; });
            // An empty queue at this point means stopping was requested.
            if (ready_.empty()) {
                return;
            }
            next = ready_.front();
            ready_.pop_front();
        }
        next.resume();
    }
}

void Runtime::submit(std::unique_ptr<Job> job) {
    // Retired threads are joined first, outside the pool lock.
    join_retired();
    {
        std::unique_lock lock(pool_mutex_);
        if (!pool_stopping_) {
            jobs_.push_back(std::move(job));
            // Every queued job beyond the idle threads gets a thread of its own, up to the bound.
            if (jobs_.size() > idle_ && pool_threads_.size() < options_.max_blocking_threads) {
                pool_threads_.push_back(
                    start_thread("blocking", "shell-blocking", [this] { blocking_loop(); }));
            }
            pool_cv_.notify_one();
            return;
        }
    }
    // Once stopping has begun, a job is cancelled instead of queued.
    job->cancel();
}

void Runtime::blocking_loop() {
    std::unique_lock lock(pool_mutex_);
    for (;;) {
        if (jobs_.empty() && !pool_stopping_) {
            ++idle_;
            // wait_for returns false when keep_alive passes with no job and no stop request, and
            // the thread then retires.
            bool woken = pool_cv_.wait_for(lock, options_.keep_alive,
                                           [&] { return !jobs_.empty() || pool_stopping_; });
            --idle_;
            if (!woken) {
                break;
            }
        }
        if (jobs_.empty()) {
            break;
        }
        std::unique_ptr<Job> job = std::move(jobs_.front());
        jobs_.pop_front();
        // The lock is released while the job runs, so submit and other pool threads can proceed.
        lock.unlock();
        job->run();
        // The job is destroyed before the lock is taken again.
        job.reset();
        lock.lock();
    }
    // Retire: hand our own std::thread to the list that the next submit (or the destructor) joins.
    auto self = std::find_if(pool_threads_.begin(), pool_threads_.end(), [](const std::thread& t) {
        return t.get_id() == std::this_thread::get_id();
    });
    if (self != pool_threads_.end()) {
        retired_.push_back(std::move(*self));
        pool_threads_.erase(self);
    }
    pool_cv_.notify_all();
}

void Runtime::join_retired() {
    std::vector<std::thread> finished;
    {
        std::unique_lock lock(pool_mutex_);
        finished.swap(retired_);
    }
    for (auto& thread : finished) {
        thread.join();
    }
}

std::size_t Runtime::blocking_threads() const {
    std::unique_lock lock(pool_mutex_);
    return pool_threads_.size();
}

Runtime& runtime() {
    // Built on first call; since its destructor never runs, its threads are not joined at process
    // exit.
    static NoDestructor<Runtime> instance;
    return instance.get();
}

}  // namespace shell
