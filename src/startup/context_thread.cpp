/*
 * Runs create_application_context on a new thread with an 8 MiB stack and joins it. The assets go
 * in and the built context comes out through one Handover on the caller's stack, which outlives
 * the thread because the caller waits for it to end.
 */
#include "context_thread.hpp"

#include <pthread.h>

#include <optional>

#include "shell/fail_fast.hpp"
#include "shell/result.hpp"
#include "startup.hpp"

namespace zorvel {

namespace {

// What crosses between the two threads: the table in, the package out. Nothing else is shared.
struct Handover {
    std::unique_ptr<shell::Assets> assets;
    std::optional<shell::Context> package;
};

void* context_thread_main(void* data) {
    pthread_setname_np(pthread_self(), "zorvel-context");
    auto& handover = *static_cast<Handover*>(data);
    // Written only by this thread and read only after pthread_join, which orders the write before
    // the read.
    handover.package = create_application_context(std::move(handover.assets));
    return nullptr;
}

}  // namespace

shell::Context build_context_on_own_thread(std::unique_ptr<shell::Assets> assets) {
    Handover handover{std::move(assets), std::nullopt};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    int rc = pthread_attr_setstacksize(&attr, kContextThreadStack);
    pthread_t thread{};
    if (rc == 0) {
        rc = pthread_create(&thread, &attr, context_thread_main, &handover);
    }
    pthread_attr_destroy(&attr);
    // Failure to set the stack size or to create the thread ends the process; rc holds the error
    // number of whichever step failed.
    if (rc != 0) {
        shell::fail_fast("unable to create thread with 8MiB stack: " +
                         shell::Error::from_errno("the thread could not be created", rc).debug());
    }
    pthread_join(thread, nullptr);
    // The joined thread set the package before it returned.
    return std::move(*handover.package);
}

}  // namespace zorvel
