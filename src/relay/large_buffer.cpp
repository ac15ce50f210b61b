#include "large_buffer.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <system_error>

namespace zorvel {

namespace {

constexpr std::uintptr_t kHugePage = 2u << 20;
constexpr std::size_t kWorthIt = 4u << 20;
// Smaller regions are brought in faster than a thread starts.
constexpr std::size_t kPrefaultFrom = 8u << 20;

}  // namespace

void advise_huge_pages(void* data, std::size_t size) {
    if (size < kWorthIt) {
        return;
    }
    auto begin = reinterpret_cast<std::uintptr_t>(data);
    std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
    std::uintptr_t last = (begin + size) & ~(kHugePage - 1);
    if (last > first) {
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    }
}

Prefault::Prefault(void* data, std::size_t size) {
    auto begin = (reinterpret_cast<std::uintptr_t>(data) + kHugePage - 1) & ~(kHugePage - 1);
    auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(kHugePage - 1);
    if (size < kPrefaultFrom || end <= begin) {
        return;
    }
    stopping_ = std::make_unique<std::atomic<bool>>(false);
    // Piece by piece, front first: the writer, coming after, finds the front ready soonest.
    auto populate = [begin, end, stopping = stopping_.get()] {
        for (std::uintptr_t at = begin; at < end && !stopping->load(); at += kHugePage) {
            if (madvise(reinterpret_cast<void*>(at), kHugePage, MADV_POPULATE_WRITE) != 0) {
                return;  // an older kernel: the writer brings the pages in itself
            }
        }
    };
    try {
        thread_ = std::thread(populate);
    } catch (const std::system_error&) {
        // No thread to spare: the writer brings the pages in itself.
    }
}

Prefault& Prefault::operator=(Prefault&& other) noexcept {
    stop();
    stopping_ = std::move(other.stopping_);
    thread_ = std::move(other.thread_);
    return *this;
}

Prefault::~Prefault() {
    stop();
}

void Prefault::stop() {
    if (thread_.joinable()) {
        stopping_->store(true);
        thread_.join();
    }
}

}  // namespace zorvel
