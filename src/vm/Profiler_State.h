#pragma once
// The profiler's state, shared by the call tree and the report writer.
#include <cstdint>
#include <string>
#include <vector>

struct ProfileNode
{
    uint32_t key = 0; // category in the top 4 bits, id in the low 28
    uint64_t calls = 0;
    uint64_t totalTime = 0; // microseconds
    int32_t firstChild = -1;
    int32_t nextSibling = -1;
    int32_t frameTime = 0; // microseconds in the current frame

    uint32_t Category() const { return key >> 28; }
    uint32_t Id() const { return key & 0x0FFFFFFFu; }
};

struct ProfileSample
{
    uint32_t category;
    uint32_t id;
    int32_t node;
    uint64_t start; // on the clock with the profiler's own time taken out
};

struct Profiler
{
    uint64_t overhead = 0;
    std::vector<ProfileSample> stack;
    std::vector<ProfileNode> nodes;
    bool initialised = false;
    bool enabledRequest = false;
    bool paused = false;
    bool inFrame = false;
    bool frameRecordsOn = false;
    bool dumpMode = false;
    std::string dumpFile;
    uint64_t lastDump = 0;
    std::vector<std::string> codeNames;
    bool codeNamesMade = false;
    int32_t dumpInterval = 0;
    int32_t frameCount = 0;
    int32_t builtinCount = 0;
    int32_t codeCount = 0;
    uint64_t frameStart = 0;
    uint64_t frameTotal = 0;
    uint64_t wallTotal = 0;
    uint64_t stepStart = 0;
    uint64_t stepTotal = 0;
    uint64_t stepTime = 0;
    int32_t currentNode = 0;
    std::vector<int32_t> frameRecords;
};

extern Profiler g_Profiler;
