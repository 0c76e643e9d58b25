/*
 * These tests check that a Mutex can be entered again by the thread that holds it, keeps other
 * threads out until each Enter has its Leave, and does not block a lock made with another label.
 * Threads started inside each test supply the contention.
 */
#include "core/Mutex.h"

#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(Mutex, OwnerMayEnterAgainAndOthersWaitUntilEveryEnterIsLeft)
{
    Mutex lock("TestMutex");
    EXPECT_TRUE(lock.Enter());
    EXPECT_TRUE(lock.Enter());
    lock.Leave();

    std::atomic<bool> entered{false};
    std::thread other([&] {
        lock.Enter();
        entered = true;
        lock.Leave();
    });
    // The pause gives the other thread time to reach Enter, so a lock freed too early would show
    // as entered being set.
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(entered) << "a lock entered twice must stay held after one Leave";
    lock.Leave();
    other.join();
    EXPECT_TRUE(entered);
}

TEST(Mutex, LocksWithDifferentLabelsAreIndependent)
{
    Mutex first("FirstMutex");
    Mutex second("SecondMutex");
    first.Enter();
    auto done = std::async(std::launch::async, [&] {
        second.Enter();
        second.Leave();
    });
    // If the two labels shared one lock, this wait would time out instead of hanging. Leaving
    // first afterwards would then let the task finish, which the future's destructor waits for.
    EXPECT_EQ(done.wait_for(10s), std::future_status::ready);
    first.Leave();
}

TEST(Mutex, KeepsCountersExactUnderContention)
{
    Mutex lock("CounterMutex");
    int counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i)
            {
                lock.Enter();
                ++counter;
                lock.Leave();
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(counter, 80000);
}
