#pragma once
// The profiler: the call tree of timed samples, its record for the remote debugger, and the
// text report of "-profiledump".
#include <cstdint>
#include <cstdio>
#include <string>

class DebugReply;

// What a sample measures; the id is a built-in index, a code index or a section below.
enum ProfileCategory : uint32_t {
    PROFILE_BUILTIN = 0,
    PROFILE_CODE = 1,
    PROFILE_SECTION = 6,
};

// Engine sections by id; the report writes their names in square brackets.
enum ProfileSection : uint32_t {
    PROFILE_HANDLE_COLLISION = 0,
    PROFILE_COLLISION_INSTANCE = 1,
    PROFILE_COMPUTE_BOUNDING_BOX = 2,
    PROFILE_PRECISE_COLLISION = 3,
    PROFILE_HANDLE_STEP = 4,
    PROFILE_HANDLE_INSTANCE_MOVEMENT = 5,
    PROFILE_PHYSICS_WORLD_UPDATE = 6,
    PROFILE_UPDATE_ACTIVE_LISTS = 7,
    PROFILE_HANDLE_ALARM = 8,
    PROFILE_HANDLE_MOUSE = 9,
    PROFILE_HANDLE_OTHER = 10,
    PROFILE_PARTICLE_UPDATE_ALL = 11,
    PROFILE_DRAW_ROOM = 12,
    PROFILE_DRAW_THE_ROOM = 13,
    PROFILE_SPRITE_DRAW = 15,
    PROFILE_SPRITE_DRAW_SIMPLE = 16,
    PROFILE_ROOM_SPEED_SYNC = 20,
    PROFILE_DO_A_STEP = 21,
    PROFILE_START_FRAME = 25,
    PROFILE_END_FRAME = 26,
    PROFILE_SECTION_COUNT = 27,
};

// 1 while the current frame is profiled; every begin and end site tests it first.
extern uint8_t g_ProfilerEnabled;

void Profiler_Init(const char* dumpFile, int32_t dumpSeconds);
void Profiler_FrameBegin();
void Profiler_FrameEnd();
void Profiler_StepBegin();
void Profiler_StepEnd();
void ProfilerBeginSample(uint32_t category, uint32_t id);
void ProfilerEndSample();
void Profiler_SetEnabled(bool enabled);
void Profiler_SetPaused(bool paused);
void ProfilerSendToDebugger(DebugReply& reply);
void ProfilerDump();
void Profiler_Finish();
void Profiler_Free();
// The profiler's own time in the last profiled frame: the frame wait gives it back.
int64_t Profiler_LastFrameOverhead();

// A sample that ends on every way out of its scope; it ends only what it began, so turning the
// profiler off mid-sample leaves the stack balanced.
class ProfilerScope
{
public:
    ProfilerScope(uint32_t category, uint32_t id) : m_on(g_ProfilerEnabled != 0)
    {
        if (m_on)
            ProfilerBeginSample(category, id);
    }
    ~ProfilerScope()
    {
        if (m_on)
            ProfilerEndSample();
    }
    ProfilerScope(const ProfilerScope&) = delete;
    ProfilerScope& operator=(const ProfilerScope&) = delete;

private:
    bool m_on;
};

// What the report needs of higher folders: the save area and its files, and the system's name.
struct ProfilerDumpHooks
{
    std::string (*resolveSavePath)(const char* name) = nullptr;
    FILE* (*openFile)(const char* path, const char* mode) = nullptr;
    int (*osType)() = nullptr;
};
extern ProfilerDumpHooks g_ProfilerDumpHooks;
