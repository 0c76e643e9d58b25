// The profiler's record in the debugger's status reply: a frame with no samples sends the root
// alone, a built-in under two code entries is two tree nodes, the record resets after it is sent,
// and a frame after an unprofiled one adds no wall time.
#include "vm/Debug_Reply.h"
#include "vm/Profiler.h"

#include "core/Game_Data_Reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

struct ProfiledRecord
{
    int32_t frames = 0;
    float wallMs = -1.0f;
    int32_t nodeCount = 0;
    std::vector<uint32_t> nodeWords; // five words per node
    size_t size = 0;
};

template <class T> T At(const DebugReply& reply, size_t offset)
{
    T v{};
    std::memcpy(&v, reply.Data() + offset, sizeof(T));
    return v;
}

ProfiledRecord Read(const DebugReply& reply)
{
    ProfiledRecord record;
    record.size = reply.Size();
    record.frames = At<int32_t>(reply, 0);
    if (record.frames == 0)
        return record;
    record.wallMs = At<float>(reply, 12);
    record.nodeCount = At<int32_t>(reply, 16);
    if (record.nodeCount > 1)
        for (size_t i = 0; i < size_t(record.nodeCount) * 5; ++i)
            record.nodeWords.push_back(At<uint32_t>(reply, 20 + 4 * i));
    return record;
}

class ProfilerReply : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Game data before major version 2 keeps per-frame records, which the sizes below count.
        m_savedVersion2 = g_IsVersion2Data;
        g_IsVersion2Data = false;
        Profiler_Init(nullptr, 0);
        Profiler_SetEnabled(true);
    }
    void TearDown() override
    {
        Profiler_Free();
        g_IsVersion2Data = m_savedVersion2;
    }

    bool m_savedVersion2 = false;

    static ProfiledRecord Send()
    {
        DebugReply reply;
        ProfilerSendToDebugger(reply);
        return Read(reply);
    }
};

TEST_F(ProfilerReply, OnlyTheRootSendsANodeCountOfOneAndNoNodeEntries)
{
    Profiler_FrameBegin();
    Profiler_FrameEnd();
    const ProfiledRecord record = Send();
    EXPECT_EQ(record.frames, 1);
    EXPECT_EQ(record.nodeCount, 1);
    EXPECT_TRUE(record.nodeWords.empty());
    // The frame values follow the flag 1: frame time, step time and the node count of 1 alone.
    EXPECT_EQ(record.size, 20u + 4u + 3u * 4u);
    EXPECT_EQ(Send().frames, 0) << "the record resets once sent";
}

TEST_F(ProfilerReply, ABuiltinUnderTwoCodeEntriesIsTwoNodes)
{
    Profiler_FrameBegin();
    for (uint32_t code : {2u, 3u}) {
        ProfilerBeginSample(PROFILE_CODE, code);
        ProfilerBeginSample(PROFILE_BUILTIN, 5);
        ProfilerEndSample();
        ProfilerEndSample();
    }
    ProfilerEndSample(); // an end with no open sample does nothing
    Profiler_FrameEnd();
    const ProfiledRecord record = Send();
    ASSERT_EQ(record.nodeCount, 5);
    // (key, calls, first child, next sibling) for root, code 2, built-in 5, code 3, built-in 5.
    const uint32_t none = 0xFFFFFFFFu;
    const uint32_t expected[5][4] = {
        {0, 0, 1, none}, {100002, 1, 2, 3}, {5, 1, none, none}, {100003, 1, 4, none}, {5, 1, none, none}};
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(record.nodeWords[5 * i], expected[i][0]);
        EXPECT_EQ(record.nodeWords[5 * i + 1], expected[i][1]);
        EXPECT_EQ(record.nodeWords[5 * i + 3], expected[i][2]);
        EXPECT_EQ(record.nodeWords[5 * i + 4], expected[i][3]);
    }
}

TEST_F(ProfilerReply, AFrameAfterAnUnprofiledOneAddsNoWallTime)
{
    Profiler_FrameBegin();
    Profiler_FrameEnd();
    Profiler_SetEnabled(false);
    Profiler_FrameBegin();
    Profiler_FrameEnd();
    Profiler_SetEnabled(true);
    Profiler_FrameBegin();
    Profiler_FrameEnd();
    const ProfiledRecord record = Send();
    EXPECT_EQ(record.frames, 2);
    EXPECT_EQ(record.wallMs, 0.0f);
}

TEST_F(ProfilerReply, NothingIsSentWhileAFrameIsInProgress)
{
    Profiler_FrameBegin();
    Profiler_FrameEnd();
    Profiler_FrameBegin();
    EXPECT_EQ(Send().size, 4u);
    Profiler_FrameEnd();
    EXPECT_EQ(Send().frames, 2);
}

} // namespace
