// Big answer buffers. On this machine's kernel every 4 KiB page fault is dear (a fresh 90 MB
// buffer costs about a second to touch), so buffers of many MiB ask for transparent huge pages,
// and a buffer that is filled while the network is read has its pages brought in beside it.
// Advice only: where the kernel declines, nothing changes but the speed. Any thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <thread>

namespace zorvel {

// Advises huge pages for the 2 MiB-aligned part of [data, data + size) when it is large.
void advise_huge_pages(void* data, std::size_t size);

// Brings in the pages of a large buffer's region on a thread of its own, while the owner is
// still busy elsewhere (reading the network): writing then finds them present. Their contents
// stay as they are. The buffer must stay put until the Prefault is gone, which stops the thread
// and waits for it.
class Prefault {
  public:
    Prefault() = default;
    Prefault(void* data, std::size_t size);
    Prefault(Prefault&& other) noexcept = default;
    Prefault& operator=(Prefault&& other) noexcept;
    Prefault(const Prefault&) = delete;
    Prefault& operator=(const Prefault&) = delete;
    ~Prefault();

  private:
    void stop();
    std::unique_ptr<std::atomic<bool>> stopping_;
    std::thread thread_;
};

}  // namespace zorvel
