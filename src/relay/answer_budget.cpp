/*
 * Implements the shared answer budget. Every Room locks the budget's one mutex to grow or shrink,
 * and grantable decides under that lock whether a request may be met. change keeps the multiset of
 * nonzero holdings, the total and the peak in step. Waiters block on the single condition variable
 * freed_, which every shrink, grant and set_capacity wakes, so each waiter checks grantable again.
 */
#include "answer_budget.hpp"

#include <algorithm>
#include <utility>

#include "relay_text_sink.hpp"

namespace zorvel {

namespace {

constexpr std::size_t kCapacity = std::size_t{512} << 20;

}  // namespace

AnswerBudget::AnswerBudget(std::size_t capacity, std::size_t claim)
    : capacity_(capacity), claim_(claim) {}

AnswerBudget::Room::Room(Room&& other) noexcept
    : budget_(std::exchange(other.budget_, nullptr)), held_(std::exchange(other.held_, 0)) {}

// This room's own holding is given back before it takes the other's, so nothing it held stays
// counted in the budget.
AnswerBudget::Room& AnswerBudget::Room::operator=(Room&& other) noexcept {
    if (this != &other) {
        shrink(held_);
        budget_ = std::exchange(other.budget_, nullptr);
        held_ = std::exchange(other.held_, 0);
    }
    return *this;
}

AnswerBudget::Room::~Room() {
    shrink(held_);
}

void AnswerBudget::Room::grow(std::size_t bytes) {
    if (bytes == 0 || budget_ == nullptr) {
        return;
    }
    AnswerBudget& b = *budget_;
    std::unique_lock lock(b.mutex_);
    // A room that already holds something counts as a waiting holder, and grantable then refuses
    // every room that holds nothing until the waiting holders are served.
    if (!b.grantable(held_, bytes)) {
        bool holder = held_ > 0;
        b.waiting_holders_ += holder ? 1 : 0;
        b.freed_.wait(lock, [&] { return b.grantable(held_, bytes); });
        b.waiting_holders_ -= holder ? 1 : 0;
    }
    b.change(held_, held_ + bytes);
    held_ += bytes;
    // A holder that stopped waiting may let newcomers in.
    b.freed_.notify_all();
}

void AnswerBudget::Room::shrink(std::size_t bytes) {
    bytes = std::min(bytes, held_);
    if (bytes == 0 || budget_ == nullptr) {
        return;
    }
    {
        std::lock_guard lock(budget_->mutex_);
        budget_->change(held_, held_ - bytes);
        held_ -= bytes;
    }
    budget_->freed_.notify_all();
}

bool AnswerBudget::grantable(std::size_t held, std::size_t more) const {
    if (held == 0 && waiting_holders_ > 0) {
        return false;  // those who hold room finish first
    }
    std::size_t claim = std::min(claim_, capacity_);
    std::size_t after = held + more;
    if (after > claim) {
        // Example: capacity 100 and claim 150 cut the claim to 100, so growing to 120 is granted
        // only while this room holds the whole total.
        return total_ == held;  // alone
    }
    std::size_t total_after = total_ + more;
    if (total_after > capacity_) {
        return false;
    }
    std::size_t largest = std::max(holdings_.empty() ? 0 : *holdings_.rbegin(), after);
    // Afterwards the largest holder can still grow to its whole claim.
    return capacity_ - total_after + largest >= claim;
}

void AnswerBudget::change(std::size_t from, std::size_t to) {
    if (from > 0) {
        holdings_.erase(holdings_.find(from));
    }
    if (to > 0) {
        holdings_.insert(to);
    }
    total_ = total_ - from + to;
    peak_ = std::max(peak_, total_);
}

std::size_t AnswerBudget::capacity() const {
    std::lock_guard lock(mutex_);
    return capacity_;
}

std::size_t AnswerBudget::held() const {
    std::lock_guard lock(mutex_);
    return total_;
}

std::size_t AnswerBudget::peak() const {
    std::lock_guard lock(mutex_);
    return peak_;
}

void AnswerBudget::set_capacity(std::size_t capacity) {
    {
        std::lock_guard lock(mutex_);
        capacity_ = capacity;
        peak_ = total_;
    }
    freed_.notify_all();
}

AnswerBudget& answer_budget() {
    static AnswerBudget budget(kCapacity, RelayTextSink::most_room());
    return budget;
}

}  // namespace zorvel
