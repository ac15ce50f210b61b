#include "large_buffer.hpp"

#include <sys/mman.h>

#include <algorithm>

namespace zorvel {

namespace {

constexpr std::uintptr_t kHugePage = 2u << 20;
constexpr std::size_t kWorthIt = 4u << 20;
constexpr std::size_t kFirstGrowth = 64u << 10;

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

void reserve_for(std::vector<std::uint8_t>& buffer, std::size_t more, std::size_t cap) {
    std::size_t needed = buffer.size() + more;
    std::size_t old_capacity = buffer.capacity();
    if (needed <= old_capacity) {
        return;
    }
    std::size_t doubled = std::max({needed, old_capacity * 2, kFirstGrowth});
    std::size_t capacity = std::max(needed, std::min(doubled, cap));
    buffer.reserve(capacity);
    advise_huge_pages(buffer.data(), buffer.capacity());
}

}  // namespace zorvel
