#include "core/Memory_Manager.h"
#include "core/Worker_Pool.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Waits for a condition another thread makes true within microseconds; the deadline only keeps
// a broken pool from hanging the test.
template <typename Condition> bool WaitFor(Condition condition)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// Every (job, piece) a run of back-to-back jobs made, counted where a stale call would show: each
// job's piece is a temporary of its own, as the particle solver's are, and the counts outlive it.
struct PieceCounts
{
    static constexpr int kMaxPieces = 7;
    explicit PieceCounts(int jobs) : counts(size_t(jobs) * kMaxPieces) {}
    std::vector<std::atomic<int>> counts;
    std::atomic<int> strays{0}; // calls with an index outside the job's count
};

int PiecesOfJob(int job) { return 2 + (job * 7919) % (PieceCounts::kMaxPieces - 1); }

} // namespace

TEST(WorkerPool, EveryPieceOfEveryJobRunsExactlyOnce)
{
    constexpr int kJobs = 20000;
    for (int threads : {2, 4, 8}) {
        SCOPED_TRACE(threads);
        WorkerPool pool(threads);
        // On a busy machine with few cores the caller can take every piece of a round before a
        // thread of the pool is scheduled at all: rounds go on until the threads have taken some,
        // and the deadline only keeps a pool whose threads never run from hanging the test.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        do {
            auto record = std::make_unique<PieceCounts>(kJobs);
            for (int job = 0; job < kJobs; ++job) {
                const int count = PiecesOfJob(job); // grows and shrinks from one job to the next
                auto piece = std::make_unique<std::function<void(int)>>([&record, job, count](int i) {
                    if (i < 0 || i >= count)
                        record->strays.fetch_add(1);
                    else
                        record->counts[size_t(job) * PieceCounts::kMaxPieces + size_t(i)].fetch_add(1);
                });
                pool.Run(count, *piece);
                piece.reset(); // a late call into this job would now use freed memory
            }
            EXPECT_EQ(record->strays.load(), 0);
            int wrong = 0;
            for (int job = 0; job < kJobs; ++job)
                for (int i = 0; i < PieceCounts::kMaxPieces; ++i)
                    wrong += record->counts[size_t(job) * PieceCounts::kMaxPieces + size_t(i)].load() !=
                             (i < PiecesOfJob(job) ? 1 : 0);
            EXPECT_EQ(wrong, 0);
        } while (pool.PiecesTakenByThreads() == 0 && std::chrono::steady_clock::now() < until);
        EXPECT_GT(pool.PiecesTakenByThreads(), 0u);
    }
}

TEST(WorkerPool, APieceThatThrowsIsRaisedOnTheCallerOnceTheOthersHaveEnded)
{
    WorkerPool pool(4);
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> running{0};
    std::atomic<bool> thrownOnAThread{false};
    auto job = [&](int) {
        running.fetch_add(1);
        // The caller's own pieces wait until a thread of the pool has thrown, so that the
        // failure surely comes from another thread.
        if (std::this_thread::get_id() != caller && !thrownOnAThread.exchange(true)) {
            running.fetch_sub(1);
            throw std::runtime_error("piece failed");
        }
        WaitFor([&] { return thrownOnAThread.load(); });
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        running.fetch_sub(1);
    };
    try {
        pool.Run(64, job);
        ADD_FAILURE() << "the piece's exception was lost";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "piece failed");
        EXPECT_EQ(running.load(), 0) << "Run returned while pieces still ran";
    }
    // The pool goes on with the next job.
    std::atomic<int> ran{0};
    pool.Run(16, [&](int) { ran.fetch_add(1); });
    EXPECT_EQ(ran.load(), 16);
}

namespace {
std::vector<std::string> g_Reports;
std::thread::id g_ReportThread;
void RaiseOutOfMemory(const char* text)
{
    g_Reports.emplace_back(text);
    g_ReportThread = std::this_thread::get_id();
    throw std::runtime_error("out of memory raised");
}
} // namespace

TEST(WorkerPool, RunningOutOfMemoryOnAThreadIsReportedOnTheCaller)
{
    // Either way a piece meets it: new throws, or a null the piece copes with.
    for (bool throws : {true, false}) {
        SCOPED_TRACE(throws);
        g_Reports.clear();
        WorkerPool pool(2);
        const std::thread::id caller = std::this_thread::get_id();
        std::atomic<bool> failed{false};
        volatile size_t tooLarge = SIZE_MAX - 8; // not known to the compiler, which would warn
        MemoryManager::SetOutOfMemoryHandler(RaiseOutOfMemory);
        testing::internal::CaptureStderr(); // the report prints the memory in use
        EXPECT_THROW(pool.Run(32,
                              [&](int) {
                                  if (std::this_thread::get_id() == caller) {
                                      WaitFor([&] { return failed.load(); });
                                      return;
                                  }
                                  if (failed.exchange(true))
                                      return;
                                  if (throws)
                                      ::operator delete(::operator new(tooLarge));
                                  else
                                      EXPECT_EQ(MM_ALLOC(tooLarge, false), nullptr);
                              }),
                     std::runtime_error);
        testing::internal::GetCapturedStderr();
        MemoryManager::SetOutOfMemoryHandler(nullptr);
        ASSERT_EQ(g_Reports.size(), 1u);
        EXPECT_THAT(g_Reports[0], testing::StartsWith("Memory allocation failed: Attempting to allocate "));
        EXPECT_EQ(g_ReportThread, caller);
    }
}
