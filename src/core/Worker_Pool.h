#pragma once
// A few threads that share the pieces of one job at a time with the thread that hands it over.
// A job is a count of pieces and what to do with one; the caller works on pieces too and returns
// once every piece is done and no thread is inside the job any more. Between the jobs of a burst
// (the parts of one simulation step) the threads spin a little before they sleep, so that a job
// starts without a wake-up's delay.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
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
    // A piece that throws stops the pieces not yet started; once the others have ended, the
    // first exception is thrown again here, on the caller's thread. A piece that runs out of
    // memory is reported here too, as the memory manager reports it on the caller's thread.
    void Run(int count, const std::function<void(int)>& piece);

    // How many pieces the pool's own threads (not the callers) have run so far.
    uint64_t PiecesTakenByThreads() const { return m_piecesTakenByThreads.load(std::memory_order_relaxed); }

    // The processors this process may run on, at least 1.
    static int AvailableCores();

private:
    // One job, on its caller's stack. A thread joins it only while it is the pool's current job,
    // under the mutex, and counts itself inside until it leaves; the caller withdraws it under
    // the mutex and waits for those inside before the job's record and piece go.
    struct Job
    {
        const std::function<void(int)>* piece = nullptr;
        int count = 0;
        std::atomic<int> next{0};
        std::atomic<int> done{0};
        std::atomic<int> inside{0};
        std::atomic<bool> failed{false};
        std::exception_ptr error;   // of the first piece that failed
        size_t outOfMemory = 0;     // that piece's failed request, when it ran out of memory
    };

    void Work();
    // Takes pieces until none is left; returns how many it ran.
    static int TakePieces(Job& job);
    static void RunPiece(Job& job, int index);

    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::atomic<uint64_t> m_generation{0};
    Job* m_job = nullptr; // under m_mutex
    bool m_quit = false;  // under m_mutex
    std::atomic<uint64_t> m_piecesTakenByThreads{0};
};
