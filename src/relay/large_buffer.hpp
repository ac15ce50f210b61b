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

// Makes room for `more` bytes in `buffer`, growing by doubling but never beyond `cap`.
void reserve_for(std::vector<std::uint8_t>& buffer, std::size_t more, std::size_t cap);

}  // namespace zorvel
