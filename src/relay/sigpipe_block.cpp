/*
 * Blocks SIGPIPE on the calling thread for a scope, then takes any pending ones and restores the
 * earlier mask.
 */
#include "sigpipe_block.hpp"

#include <pthread.h>

#include <ctime>

namespace zorvel {

namespace {

sigset_t only_sigpipe() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    return set;
}

}  // namespace

SigpipeBlock::SigpipeBlock() {
    sigset_t pipe_only = only_sigpipe();
    pthread_sigmask(SIG_BLOCK, &pipe_only, &previous_);
}

SigpipeBlock::~SigpipeBlock() {
    if (sigismember(&previous_, SIGPIPE)) {
        return;  // blocked before: whoever blocked it deals with it
    }
    sigset_t pipe_only = only_sigpipe();
    timespec no_wait{};
    // A zero timeout only polls: each pending SIGPIPE is consumed, so restoring the mask cannot
    // deliver one.
    while (sigtimedwait(&pipe_only, nullptr, &no_wait) > 0) {
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace zorvel
