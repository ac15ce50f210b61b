#include "answer_budget.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <random>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using zorvel::AnswerBudget;

// Grows `room` by `bytes` on another thread; the future is ready once the room is granted.
std::future<void> grow_later(AnswerBudget::Room& room, std::size_t bytes) {
    return std::async(std::launch::async, [&room, bytes] { room.grow(bytes); });
}

bool waits(std::future<void>& granted) {
    return granted.wait_for(300ms) == std::future_status::timeout;
}

TEST(AnswerBudget, TheLargestHolderNeverWaitsAndTheRestWaitForIt) {
    AnswerBudget budget(100, 60);
    auto a = budget.room();
    auto b = budget.room();
    auto c = budget.room();
    a.grow(50);
    b.grow(10);
    // 35 more would leave 5 free, too little for the largest holder to reach its claim.
    auto c_granted = grow_later(c, 35);
    EXPECT_TRUE(waits(c_granted));
    a.grow(10);  // up to its claim, at once
    EXPECT_EQ(budget.held(), 70u);
    EXPECT_TRUE(waits(c_granted));
    a.shrink(60);
    ASSERT_EQ(c_granted.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(budget.held(), 45u);
    EXPECT_LE(budget.peak(), 100u);
}

TEST(AnswerBudget, NewcomersWaitWhileAHolderWaits) {
    AnswerBudget budget(100, 60);
    auto a = budget.room();
    auto b = budget.room();
    a.grow(50);
    b.grow(10);
    auto b_more = grow_later(b, 35);  // would leave 5 free: a could not reach its claim
    EXPECT_TRUE(waits(b_more));
    auto newcomer = budget.room();
    auto newcomer_granted = grow_later(newcomer, 1);  // would do no harm, but b was first
    EXPECT_TRUE(waits(newcomer_granted));
    a.shrink(50);
    ASSERT_EQ(b_more.wait_for(5s), std::future_status::ready);
    ASSERT_EQ(newcomer_granted.wait_for(5s), std::future_status::ready);
}

TEST(AnswerBudget, AClaimBeyondTheCapacityIsServedAlone) {
    AnswerBudget budget(100, 300);
    auto a = budget.room();
    auto b = budget.room();
    a.grow(50);
    auto b_granted = grow_later(b, 1);
    EXPECT_TRUE(waits(b_granted));
    a.grow(200);  // past the capacity, since nobody else holds room
    EXPECT_EQ(budget.held(), 250u);
    EXPECT_TRUE(waits(b_granted));
    {
        auto gone = std::move(a);  // a room that goes gives everything back
    }
    ASSERT_EQ(b_granted.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(budget.held(), 1u);
}

// Many exchanges growing step by step at once, in several shapes: all of them finish, and the
// room is never overdrawn, except by one served alone.
TEST(AnswerBudget, ManyGrowingSharesAllFinishWithinTheRoom) {
    struct Case {
        std::size_t capacity, claim;
        int shares;
        std::size_t step_max;
    };
    const Case cases[] = {
        {1000, 300, 24, 40},   // claims well within the room
        {1000, 1000, 8, 150},  // one claim is the whole room
        {1000, 2500, 6, 400},  // claims beyond the room
        {1000, 150, 64, 5},    // many small steps
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.capacity) + " / " + std::to_string(c.claim));
        AnswerBudget budget(c.capacity, c.claim);
        std::atomic<bool> overdrawn{false};
        std::vector<std::future<void>> done;
        for (int i = 0; i < c.shares; ++i) {
            done.push_back(std::async(std::launch::async, [&, i] {
                std::mt19937 random(static_cast<unsigned>(i));
                auto room = budget.room();
                while (room.held() < c.claim) {
                    std::size_t step =
                        std::min<std::size_t>(c.claim - room.held(), 1 + random() % c.step_max);
                    room.grow(step);
                    std::size_t all = budget.held();
                    if (all > c.capacity && all != room.held()) {
                        overdrawn = true;
                    }
                    if (random() % 4 == 0) {
                        std::this_thread::yield();
                    }
                }
                std::this_thread::sleep_for(1ms);
                room.shrink(room.held() / 2);  // as the body goes once its text is written
            }));
        }
        for (auto& finished : done) {
            ASSERT_EQ(finished.wait_for(60s), std::future_status::ready)
                << "a share never got room";
        }
        EXPECT_FALSE(overdrawn);
        EXPECT_EQ(budget.held(), 0u);
        if (c.claim <= c.capacity) {
            EXPECT_LE(budget.peak(), c.capacity);
        }
    }
}

}  // namespace
