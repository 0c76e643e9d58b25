#include "core/Worker_Pool.h"

#include "core/Memory_Manager.h"

#include <chrono>
#include <new>

#include <pthread.h>
#include <sched.h>

namespace {

// How long a thread looks for the next job before it sleeps.
constexpr auto kSpin = std::chrono::microseconds(200);

// One turn of a wait that expects its answer within microseconds: a pause for the processor, and
// now and then the rest of the time slice for another thread (a system call, too slow to make at
// every turn).
void Relax(uint32_t& turns)
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
    if ((++turns & 255) == 0)
        std::this_thread::yield();
}

} // namespace

int WorkerPool::AvailableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return std::max(1, int(std::thread::hardware_concurrency()));
}

WorkerPool::WorkerPool(int threads)
{
    for (int i = 1; i < threads; ++i) {
        m_threads.emplace_back([this] { Work(); });
        pthread_setname_np(m_threads.back().native_handle(), "Workers");
    }
}

WorkerPool::~WorkerPool()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
        m_generation.fetch_add(1);
    }
    m_wake.notify_all();
    for (std::thread& t : m_threads)
        t.join();
}

void WorkerPool::RunPiece(Job& job, int index)
{
    if (job.failed.load(std::memory_order_relaxed))
        return;
    std::exception_ptr error;
    try {
        (*job.piece)(index);
    } catch (...) {
        error = std::current_exception();
    }
    // A request that failed without a throw (a null the piece coped with) fails the piece all the
    // same: on the caller's own thread the report would have raised an error there.
    const size_t outOfMemory = MemoryManager::TakeDeferredOutOfMemory();
    if (!error && outOfMemory != 0)
        error = std::make_exception_ptr(std::bad_alloc());
    if (error && !job.failed.exchange(true, std::memory_order_acq_rel)) {
        job.error = error;
        job.outOfMemory = outOfMemory;
    }
}

int WorkerPool::TakePieces(Job& job)
{
    int ran = 0;
    for (int i = job.next.fetch_add(1, std::memory_order_relaxed); i < job.count;
         i = job.next.fetch_add(1, std::memory_order_relaxed)) {
        RunPiece(job, i);
        ++ran;
        // Publishes the piece's writes (and a failure's record) to the caller.
        job.done.fetch_add(1, std::memory_order_release);
    }
    return ran;
}

void WorkerPool::Run(int count, const std::function<void(int)>& piece)
{
    if (count <= 0)
        return;
    if (m_threads.empty() || count == 1) {
        for (int i = 0; i < count; ++i)
            piece(i);
        return;
    }
    Job job;
    job.piece = &piece;
    job.count = count;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_job = &job;
        m_generation.fetch_add(1, std::memory_order_release);
    }
    m_wake.notify_all();
    const bool deferred = MemoryManager::DeferOutOfMemory(true);
    TakePieces(job);
    MemoryManager::DeferOutOfMemory(deferred);
    uint32_t turns = 0;
    while (job.done.load(std::memory_order_acquire) != count)
        Relax(turns);
    // From here no thread can join; those that did leave at once, finding no piece left.
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_job = nullptr;
    }
    while (job.inside.load(std::memory_order_acquire) != 0)
        Relax(turns);
    if (job.error) {
        if (job.outOfMemory != 0)
            MemoryManager::ReportOutOfMemory(job.outOfMemory);
        std::rethrow_exception(job.error);
    }
}

void WorkerPool::Work()
{
    MemoryManager::DeferOutOfMemory(true);
    uint64_t seen = 0;
    for (;;) {
        // Look for a new job for a while, then sleep until one comes.
        const auto until = std::chrono::steady_clock::now() + kSpin;
        uint32_t turns = 0;
        while (m_generation.load(std::memory_order_acquire) == seen && std::chrono::steady_clock::now() < until)
            Relax(turns);
        std::unique_lock<std::mutex> lock(m_mutex);
        m_wake.wait(lock, [&] { return m_generation.load() != seen; });
        seen = m_generation.load();
        if (m_quit)
            return;
        Job* job = m_job;
        if (job == nullptr)
            continue; // the job this thread woke for has ended
        job->inside.fetch_add(1, std::memory_order_relaxed);
        lock.unlock();
        const int ran = TakePieces(*job);
        m_piecesTakenByThreads.fetch_add(uint64_t(ran), std::memory_order_relaxed);
        // The last touch of the job: its caller may return as soon as it sees this.
        job->inside.fetch_sub(1, std::memory_order_release);
    }
}
