#pragma once
// A few threads that share the pieces of one job at a time with the thread that hands it over.
// A job is a count of pieces and what to do with one; the caller works on pieces too and returns
// once every piece is done. Between the jobs of a burst (the parts of one simulation step) the
// threads spin a little before they sleep, so that a job starts without a wake-up's delay.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class WorkerPool
{
public:
    // threads counts the caller: 1 makes no thread, and every job runs on the caller alone.
    explicit WorkerPool(int threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    int Threads() const { return int(m_threads.size()) + 1; }
    // Runs piece(i) for every i in [0, count), on any thread and in any order; returns when all
    // have run. Jobs are not nested and come from one thread at a time.
    void Run(int count, const std::function<void(int)>& piece);

    // The processors this process may run on, at least 1.
    static int AvailableCores();

private:
    void Work();
    void TakePieces();

    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::atomic<uint64_t> m_generation{0};
    std::atomic<int> m_next{0};
    std::atomic<int> m_done{0};
    std::atomic<int> m_busy{0}; // threads inside the current job
    int m_count = 0;
    const std::function<void(int)>* m_piece = nullptr;
    bool m_quit = false;
};
