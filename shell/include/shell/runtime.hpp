// Any thread may spawn tasks and start blocking jobs; tasks run on the runtime's worker threads,
// blocking jobs on its pool. A Runtime must outlive every task it runs (the global one never dies).
//
// Tasks are C++20 coroutines (`Task<T>`). A task that awaits `Runtime::blocking(job)` gives its
// worker back while the job runs and is resumed on a worker with the job's result. A job that is
// dropped without having run (the runtime stopping) completes with `kJobCancelledText`. A thread
// that cannot be started, and an exception escaping a task or a job, end the process through
// shell::fail_fast.
#pragma once

#include <chrono>
#include <condition_variable>
#include <coroutine>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "shell/result.hpp"

namespace shell {

inline constexpr const char* kJobCancelledText = "blocking job cancelled: the runtime stopped";

namespace detail {

// Ends the process with a description of the exception in flight. Called from catch blocks only.
[[noreturn]] void fail_on_exception(const char* where) noexcept;

template <typename T>
struct TaskValue {
    std::optional<T> value;
    template <typename U>
    void return_value(U&& v) {
        value.emplace(std::forward<U>(v));
    }
    T take() { return std::move(*value); }
};

template <>
struct TaskValue<void> {
    void return_void() {}
    void take() {}
};

}  // namespace detail

// A lazily started coroutine. Await it from another task, or hand a Task<void> to
// Runtime::spawn. Destroying a Task that never ran destroys its frame.
template <typename T = void>
class [[nodiscard]] Task {
  public:
    struct promise_type : detail::TaskValue<T> {
        std::coroutine_handle<> continuation = std::noop_coroutine();

        Task get_return_object() {
            return Task(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        auto final_suspend() noexcept {
            struct Resume {
                bool await_ready() noexcept { return false; }
                std::coroutine_handle<> await_suspend(
                    std::coroutine_handle<promise_type> h) noexcept {
                    return h.promise().continuation;
                }
                void await_resume() noexcept {}
            };
            return Resume{};
        }
        void unhandled_exception() noexcept { detail::fail_on_exception("task"); }
    };

    Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            reset();
            handle_ = std::exchange(other.handle_, nullptr);
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { reset(); }

    auto operator co_await() && noexcept {
        struct Awaiter {
            std::coroutine_handle<promise_type> handle;
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<> awaiting) noexcept {
                handle.promise().continuation = awaiting;
                return handle;
            }
            T await_resume() { return handle.promise().take(); }
        };
        return Awaiter{handle_};
    }

  private:
    explicit Task(std::coroutine_handle<promise_type> handle) : handle_(handle) {}
    void reset() {
        if (handle_) {
            handle_.destroy();
            handle_ = nullptr;
        }
    }

    std::coroutine_handle<promise_type> handle_;
};

// What awaiting a blocking job yields: the job's own Result unchanged, or its value wrapped in
// one; either way an error when the job was cancelled.
template <typename R>
struct JobResult {
    using type = Result<R>;
};
template <typename R>
struct JobResult<Result<R>> {
    using type = Result<R>;
};
template <>
struct JobResult<void> {
    using type = Result<void>;
};

class Runtime {
  public:
    struct Options {
        unsigned workers = 0;  // 0: one per hardware thread, at least two
        std::size_t max_blocking_threads = 512;
        std::chrono::milliseconds keep_alive{10'000};  // an idle blocking thread retires after this
    };

    Runtime();
    explicit Runtime(Options options);
    // Stops the pool (jobs not yet started are cancelled, running ones finish), then runs every
    // task that is still ready, then joins the workers.
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // Starts `task` on a worker; nobody waits for it, and its frame goes when it ends.
    void spawn(Task<void> task);

    // `co_await runtime.blocking(job)` runs `job()` on the blocking pool and resumes the awaiting
    // task on a worker with its result (see JobResult). When `job` owns state (a closure with
    // init-captures), build the awaitable in a statement of its own and then co_await it: GCC 12
    // miscompiles such a closure temporary inside the co_await expression (its members are
    // relocated bytewise and freed twice).
    template <typename F>
    auto blocking(F&& job);

    // Threads of the pool right now, busy or idle (for tests and diagnostics).
    std::size_t blocking_threads() const;

    // Internal: a job in the pool's queue.
    class Job {
      public:
        virtual ~Job() = default;
        virtual void run() = 0;
        // The job is dropped without running.
        virtual void cancel() = 0;
    };
    // Internal: queues a ready coroutine on the workers / a job on the pool.
    void schedule(std::coroutine_handle<> handle);
    void submit(std::unique_ptr<Job> job);

  private:
    template <typename F, typename Out>
    class BlockingAwaiter;

    void worker_loop();
    void blocking_loop();
    void start_workers_locked();
    void join_retired();

    Options options_;

    mutable std::mutex sched_mutex_;
    std::condition_variable sched_cv_;
    std::deque<std::coroutine_handle<>> ready_;
    std::vector<std::thread> workers_;
    bool sched_stopping_ = false;

    mutable std::mutex pool_mutex_;
    std::condition_variable pool_cv_;
    std::deque<std::unique_ptr<Job>> jobs_;
    std::vector<std::thread> pool_threads_;
    std::vector<std::thread> retired_;
    std::size_t idle_ = 0;
    bool pool_stopping_ = false;
};

template <typename F, typename Out>
class Runtime::BlockingAwaiter {
  public:
    BlockingAwaiter(Runtime& runtime, F job) : runtime_(runtime), job_(std::move(job)) {}

    bool await_ready() noexcept { return false; }
    void await_suspend(std::coroutine_handle<> awaiting) {
        // After submit the job may finish and resume `awaiting` on another thread at once, so
        // nothing of this awaiter is touched here afterwards.
        runtime_.submit(std::make_unique<Slot>(runtime_, std::move(job_), &out_, awaiting));
    }
    Out await_resume() { return std::move(*out_); }

  private:
    class Slot final : public Job {
      public:
        Slot(Runtime& runtime, F job, std::optional<Out>* out, std::coroutine_handle<> awaiting)
            : runtime_(runtime), job_(std::move(job)), out_(out), awaiting_(awaiting) {}
        void run() override {
            try {
                if constexpr (std::is_void_v<std::invoke_result_t<F&>>) {
                    job_();
                    out_->emplace();
                } else {
                    out_->emplace(job_());
                }
            } catch (...) {
                detail::fail_on_exception("blocking job");
            }
            runtime_.schedule(awaiting_);
        }
        void cancel() override {
            out_->emplace(Error::from_text(kJobCancelledText));
            runtime_.schedule(awaiting_);
        }

      private:
        Runtime& runtime_;
        F job_;
        std::optional<Out>* out_;
        std::coroutine_handle<> awaiting_;
    };

    Runtime& runtime_;
    F job_;
    std::optional<Out> out_;
};

template <typename F>
auto Runtime::blocking(F&& job) {
    using Job = std::decay_t<F>;
    using Out = typename JobResult<std::invoke_result_t<Job&>>::type;
    return BlockingAwaiter<Job, Out>(*this, std::forward<F>(job));
}

// The process's runtime, made on first use and never destroyed: the process ends without
// waiting for its threads.
Runtime& runtime();

}  // namespace shell
