#include "core/Worker_Pool.h"

#include <chrono>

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

void WorkerPool::TakePieces()
{
    const std::function<void(int)>& piece = *m_piece;
    for (int i = m_next.fetch_add(1); i < m_count; i = m_next.fetch_add(1)) {
        piece(i);
        m_done.fetch_add(1, std::memory_order_release);
    }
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
    // No thread may still be reading the last job's fields.
    uint32_t turns = 0;
    while (m_busy.load(std::memory_order_acquire) != 0)
        Relax(turns);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_piece = &piece;
        m_count = count;
        m_next.store(0);
        m_done.store(0);
        m_generation.fetch_add(1, std::memory_order_release);
    }
    m_wake.notify_all();
    TakePieces();
    while (m_done.load(std::memory_order_acquire) != count)
        Relax(turns);
}

void WorkerPool::Work()
{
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
        m_busy.fetch_add(1, std::memory_order_acq_rel);
        lock.unlock();
        TakePieces();
        m_busy.fetch_sub(1, std::memory_order_acq_rel);
    }
}
