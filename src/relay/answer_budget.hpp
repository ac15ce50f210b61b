// Room in memory for relay answers, shared by every exchange of the process: the RelayResponse
// texts (the decoded body in Base64) while they are written and while the bridge still holds
// them for the page. An exchange asks for room before it takes it and waits until it is
// granted; none fails for lack of it. Any thread.
//
// Exchanges grow bit by bit, so waiting must not deadlock. No exchange holds more than `claim`
// bytes at a time, and room is granted only when what stays free afterwards still lets the
// exchange that holds the most grow to its whole claim: that one never waits, ends, and gives
// its room back, and then the next. While a holder waits, newcomers wait behind it. A claim
// larger than the whole room is served alone: such an exchange holds room only while nobody
// else does, and may then go past the capacity.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <set>

namespace zorvel {

class AnswerBudget {
  public:
    AnswerBudget(std::size_t capacity, std::size_t claim);
    AnswerBudget(const AnswerBudget&) = delete;
    AnswerBudget& operator=(const AnswerBudget&) = delete;

    // One exchange's share. Gives back whatever it holds when it goes.
    class Room {
      public:
        Room(Room&& other) noexcept;
        Room& operator=(Room&& other) noexcept;
        Room(const Room&) = delete;
        Room& operator=(const Room&) = delete;
        ~Room();

        // Returns once `bytes` more are granted.
        void grow(std::size_t bytes);
        void shrink(std::size_t bytes);
        std::size_t held() const { return held_; }

      private:
        friend class AnswerBudget;
        explicit Room(AnswerBudget& budget) : budget_(&budget) {}
        AnswerBudget* budget_;
        std::size_t held_ = 0;
    };

    // A share that holds nothing yet.
    Room room() { return Room(*this); }

    std::size_t capacity() const;
    // What all shares hold together right now, and the most they ever held at once.
    std::size_t held() const;
    std::size_t peak() const;

    // For tests: another capacity, while no share holds anything; the peak counts anew.
    void set_capacity(std::size_t capacity);

  private:
    bool grantable(std::size_t held, std::size_t more) const;
    void change(std::size_t from, std::size_t to);

    mutable std::mutex mutex_;
    std::condition_variable freed_;
    std::size_t capacity_;
    std::size_t claim_;
    std::size_t total_ = 0;
    std::size_t peak_ = 0;
    std::multiset<std::size_t> holdings_;  // of the shares that hold anything
    std::size_t waiting_holders_ = 0;
};

// The process's budget: 512 MiB, each exchange claiming what the text of a capped body may take.
AnswerBudget& answer_budget();

}  // namespace zorvel
