/*
 * These tests run real threads through the Thread record: starting, asking to quit, joining,
 * restarting and deleting. A Probe is passed as the argument; the thread function writes what it
 * saw there, and the test reads it after Join or Stop. The name, priority and thread-local tests
 * share one function that records all three. The platform calls used are those of Linux.
 */
#include "core/Thread.h"

#include <pthread.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// Only rounds is atomic, because it is read while the thread still runs; the other fields are read
// once the thread has ended. threadKind starts at a non-null value so that a null found later must
// have come from the thread.
struct Probe
{
    std::atomic<int> rounds{0};
    Thread* pSeen = nullptr;
    std::string name;
    int nice = 0;
    void* threadKind = reinterpret_cast<void*>(7);
};

uint32_t PollUntilQuit(Thread* pThread)
{
    Probe* pProbe = static_cast<Probe*>(pThread->argument);
    pProbe->pSeen = pThread;
    // The function ends only when the quit flag is seen, so a test using it must stop or delete
    // the record before its Probe goes out of scope.
    while (!pThread->ShouldQuit())
    {
        ++pProbe->rounds;
        Thread::Sleep(1);
    }
    return 0;
}

uint32_t RecordAndReturn(Thread* pThread)
{
    Probe* pProbe = static_cast<Probe*>(pThread->argument);
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    pProbe->name = name;
    // On Linux the nice value belongs to each thread, so the thread's own id is passed to read it.
    pProbe->nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    pProbe->threadKind = Tls_Get(g_ThreadKindSlot);
    return 0;
}

int OwnNice()
{
    return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
}

} // namespace

TEST(Thread, RunsUntilTheOwnerSetsTheQuitFlag)
{
    Probe probe;
    Thread* pThread = new Thread();
    ASSERT_TRUE(pThread->Start(PollUntilQuit, &probe, "Poller", 1));
    // Waiting for three rounds proves that the thread is really running before it is told to stop.
    while (probe.rounds < 3)
        Thread::Sleep(1);
    EXPECT_EQ(pThread->running.load(), 1);
    pThread->Stop();
    EXPECT_EQ(pThread->running.load(), 0);
    EXPECT_EQ(pThread->quit, 1);
    EXPECT_EQ(probe.pSeen, pThread) << "the thread function receives its own record";
    delete pThread;
}

TEST(Thread, FunctionThatReturnsAtOnceCanBeJoinedAndRestarted)
{
    Probe probe;
    Thread thread;
    ASSERT_TRUE(thread.Start(RecordAndReturn, &probe, "Quick", 3));
    thread.Join();
    EXPECT_EQ(thread.running.load(), 0);
    thread.Join();  // a second join is harmless
    ASSERT_TRUE(thread.Start(RecordAndReturn, &probe, "Again", 1));
    thread.Join();
    EXPECT_EQ(probe.name, "Again");
}

TEST(Thread, TakesItsNameCutToWhatTheSystemKeeps)
{
    // Linux keeps 15 bytes of a name. "Audio" with five two-byte letters is exactly 15 and stays
    // whole; "Audio1" with the same letters is 16, and a cut at 15 would split the last letter, so
    // the whole letter goes and 14 bytes remain.
    const struct { const char* given; const char* kept; } cases[] = {
        {"GC Thread", "GC Thread"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "ABCDEFGHIJKLMNO"},
        {"Audio\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", "Audio\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"},
        {"Audio1\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", "Audio1\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"},
    };
    for (const auto& c : cases)
    {
        Probe probe;
        Thread thread;
        ASSERT_TRUE(thread.Start(RecordAndReturn, &probe, c.given, 1));
        thread.Join();
        EXPECT_EQ(probe.name, c.kept) << c.given;
    }
}

TEST(Thread, PriorityLevelsMapToNiceValues)
{
    // getpriority can rightly return -1, so errno is cleared first and tells a failure from a real
    // value.
    errno = 0;
    int base = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
    ASSERT_EQ(errno, 0);
    // Lowering a priority is always allowed; raising it may not be, and must not fail the start.
    const struct { int level; int nice; } cases[] = {
        {0, std::min(base + 5, 19)},
        {1, base},
        {3, OwnNice()},
        {-1, OwnNice()},
    };
    for (const auto& c : cases)
    {
        Probe probe;
        Thread thread;
        ASSERT_TRUE(thread.Start(RecordAndReturn, &probe, "Prio", c.level)) << "level " << c.level;
        thread.Join();
        EXPECT_EQ(probe.nice, c.nice) << "level " << c.level;
    }
    Probe probe;
    Thread critical;
    EXPECT_TRUE(critical.Start(RecordAndReturn, &probe, "Critical", 2));
    critical.Join();
    // The system may refuse the higher priority, so the value may equal the base but must not be
    // weaker.
    EXPECT_LE(probe.nice, base);
}

TEST(Thread, StartedThreadsClearTheThreadKindSlot)
{
    TlsIndex slot = Tls_Alloc();
    ASSERT_NE(slot, TLS_INVALID_INDEX);
    // The slot must be published before Start, because the thread function reads it through this
    // global.
    g_ThreadKindSlot = slot;
    ASSERT_TRUE(Tls_Set(slot, reinterpret_cast<void*>(1)));

    Probe probe;
    Thread thread;
    ASSERT_TRUE(thread.Start(RecordAndReturn, &probe, "Kind", 1));
    thread.Join();
    EXPECT_EQ(probe.threadKind, nullptr);
    EXPECT_EQ(Tls_Get(slot), reinterpret_cast<void*>(1)) << "the main thread keeps its own value";

    // The global is reset before the slot is freed, so that threads started by later tests do not
    // use a freed slot.
    g_ThreadKindSlot = TLS_INVALID_INDEX;
    EXPECT_TRUE(Tls_Free(slot));
}

TEST(Thread, InvalidTlsSlotIsRefused)
{
    EXPECT_EQ(Tls_Get(TLS_INVALID_INDEX), nullptr);
    EXPECT_FALSE(Tls_Set(TLS_INVALID_INDEX, reinterpret_cast<void*>(1)));
    EXPECT_FALSE(Tls_Free(TLS_INVALID_INDEX));
}

TEST(Thread, RecordsWithoutARunningThreadAreSafeToJoinAndDelete)
{
    Thread never;
    never.Join();
    never.Stop();

    Thread refused;
    EXPECT_FALSE(refused.Start(nullptr, nullptr, "None", 1));
    EXPECT_NE(refused.lastError, 0u);
    EXPECT_EQ(refused.running.load(), 0);
}

TEST(Thread, DeletingARecordStopsItsThreadFirst)
{
    Probe probe;
    Thread* pThread = new Thread();
    ASSERT_TRUE(pThread->Start(PollUntilQuit, &probe, "Orphan", 1));
    delete pThread;  // must not leave the thread polling a freed record
    SUCCEED();
}

TEST(Thread, SecondStartWhileRunningIsRefused)
{
    Probe probe;
    Thread thread;
    ASSERT_TRUE(thread.Start(PollUntilQuit, &probe, "Busy", 1));
    // The refused call must leave the first thread in the record, so that Stop below can still end
    // it.
    EXPECT_FALSE(thread.Start(PollUntilQuit, &probe, "Busy", 1));
    thread.Stop();
}
