// Big answer buffers. On this machine's kernel every 4 KiB page fault is dear (a fresh 90 MB
// buffer costs about a second to touch), so buffers of many MiB ask for transparent huge pages.
// Pure advice: where the kernel declines, nothing changes. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zorvel {

// Advises huge pages for the 2 MiB-aligned part of [data, data + size) when it is large.
void advise_huge_pages(void* data, std::size_t size);

// Told when a buffer's storage is replaced by a larger one: first the new capacity, before it is
// taken (the old storage still stands), then the old one, once it is gone. So the memory can be
// accounted for, and waited for, before it is used.
class GrowthWatch {
  public:
    virtual void growing(std::size_t new_capacity) = 0;
    virtual void grown(std::size_t old_capacity) = 0;

  protected:
    ~GrowthWatch() = default;
};

// Makes room for `more` bytes in `buffer`, growing by doubling but never beyond `cap`.
void reserve_for(std::vector<std::uint8_t>& buffer, std::size_t more, std::size_t cap,
                 GrowthWatch* watch = nullptr);

}  // namespace zorvel
