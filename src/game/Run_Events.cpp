// The event passes of the update stages, and the animation of instances.
#include "game/Run_Loop.h"
#include "game/Time_Source.h"

#include "game/Event_Dispatch.h"
#include "game/Frame_Hooks.h"
#include "game/Instance.h"
#include "sprite/Sprite_Class.h"
#include "sprite/Sprite_Main.h"
#include "game/Object_Type.h"
#include "game/Room.h"
#include "game/View_Bounds.h"
#include "core/Frame_Timer.h"
#include "core/Game_Data_Reader.h"
#include "vm/RuntimeError.h"
#include "vm/Profiler.h"

namespace {

constexpr uint32_t INST_WAS_OUTSIDE_ROOM = 0x2000;

// Runs the event on every live instance of every object type that has it, skipping instances
// made during the pass.
template <typename Body> void StandardWalk(int32_t type, int32_t subtype, int64_t stamp, Body body)
{
    for (int32_t objectIndex : EventObjectList(type, subtype)) {
        CObjectType* objectType = GetObjectTypeFromIndex(objectIndex);
        if (objectType == nullptr)
            continue;
        for (InstanceListNode* node = objectType->m_instances.first; node;) {
            InstanceListNode* next = node->next;
            CInstance* inst = node->inst;
            if (!(inst->m_instFlags & INST_NOT_LIVE) && inst->m_creationStamp <= stamp)
                body(inst);
            node = next;
        }
    }
}

int64_t NewPassStamp()
{
    return g_EventPassCounter++;
}

bool IsPointInstance(CInstance* inst)
{
    return !Sprite_Exists(inst->i_spriteindex) && !Sprite_Exists(inst->i_maskindex);
}

// Outside Room tests whether the box left the room; Intersect Boundary whether it crosses an
// edge. An instance without sprite and mask is a point, for which both are the same test.
bool RoomEdgeTest(CInstance* inst, float width, float height, bool crossing)
{
    if (IsPointInstance(inst))
        return inst->i_x < 0.0f || inst->i_x > width || inst->i_y < 0.0f || inst->i_y > height;
    inst->RefreshBoundingBox();
    const float* box = inst->i_bbox; // left, top, right, bottom
    if (crossing)
        return box[0] < 0.0f || box[2] > width || box[1] < 0.0f || box[3] > height;
    return box[2] < 0.0f || box[0] > width || box[3] < 0.0f || box[1] > height;
}

} // namespace

void Run_PerformStepEvent(int32_t subtype)
{
    const ProfilerScope sample(PROFILE_SECTION, PROFILE_HANDLE_STEP);
    const int64_t stamp = NewPassStamp();
    StandardWalk(EVENT_STEP, subtype, stamp, [subtype](CInstance* inst) { PerformEvent(inst, inst, EVENT_STEP, subtype); });
}

void Run_PerformEventPass(int32_t type, int32_t subtype)
{
    const int64_t stamp = NewPassStamp();
    StandardWalk(type, subtype, stamp, [type, subtype](CInstance* inst) {
        try {
            PerformEventUnchecked(inst, inst, inst->i_objindex, type, subtype);
        } catch (const ZqTQLException& exception) {
            ReportUnhandledException(exception);
        }
    });
}

void Run_ProcessAlarms()
{
    const ProfilerScope sample(PROFILE_SECTION, PROFILE_HANDLE_ALARM);
    const int64_t stamp = NewPassStamp();
    for (int32_t alarm = 0; alarm < 12; ++alarm) {
        StandardWalk(EVENT_ALARM, alarm, stamp, [alarm](CInstance* inst) {
            const int32_t value = inst->GetAlarm(alarm);
            if (value < 0)
                return;
            inst->SetAlarm(alarm, value - 1);
            if (inst->GetAlarm(alarm) == 0)
                PerformEvent(inst, inst, EVENT_ALARM, alarm);
        });
    }
}

// All the time of a frame is handed down before any source fires, the real-time tree first.
void Run_UpdateTimeSources()
{
    CTimeSource& real = TimeSource_RealTimeRoot();
    CStatefulTimeSource& game = TimeSource_GameTimeRoot();
    real.DistributeTime();
    game.AddTime(g_DeltaTime);
    game.DistributeTime();
    real.ProcessTimeSources();
    game.ProcessTimeSources();
}

void Run_ProcessOtherEvents()
{
    const ProfilerScope sample(PROFILE_SECTION, PROFILE_HANDLE_OTHER);
    CRoom* room = g_pCurrentRoom;
    if (room == nullptr)
        return;
    const float width = float(room->m_width);
    const float height = float(room->m_height);
    // Outside Room runs once per leaving; Intersect Boundary in every step on an edge.
    int64_t stamp = NewPassStamp();
    StandardWalk(EVENT_OTHER, 0, stamp, [&](CInstance* inst) {
        const bool outside = RoomEdgeTest(inst, width, height, false);
        if (outside && !(inst->m_instFlags & INST_WAS_OUTSIDE_ROOM))
            PerformEvent(inst, inst, EVENT_OTHER, 0);
        if (outside)
            inst->m_instFlags |= INST_WAS_OUTSIDE_ROOM;
        else
            inst->m_instFlags &= ~INST_WAS_OUTSIDE_ROOM;
    });
    stamp = NewPassStamp();
    StandardWalk(EVENT_OTHER, 1, stamp, [&](CInstance* inst) {
        const bool crossing = RoomEdgeTest(inst, width, height, true);
        if (crossing)
            PerformEvent(inst, inst, EVENT_OTHER, 1);
    });
    if (!room->m_viewsEnabled)
        return;
    // Outside View runs in every step outside the view; Intersect View Boundary in every step a box
    // touches the view's edge (never for a point).
    stamp = NewPassStamp();
    for (int view = 0; view < 8; ++view) {
        if (!room->m_views[view].visible)
            continue;
        const ViewBounds bounds = View_GetBounds(room, view);
        StandardWalk(EVENT_OTHER, 40 + view, stamp, [&](CInstance* inst) {
            bool outside;
            if (IsPointInstance(inst)) {
                outside = View_PointOutside(bounds, inst->i_x, inst->i_y);
            } else {
                inst->RefreshBoundingBox();
                outside = View_BoxOutside(bounds, inst->i_bbox);
            }
            if (outside)
                PerformEvent(inst, inst, EVENT_OTHER, 40 + view);
        });
    }
    stamp = NewPassStamp();
    for (int view = 0; view < 8; ++view) {
        if (!room->m_views[view].visible)
            continue;
        const ViewBounds bounds = View_GetBounds(room, view);
        StandardWalk(EVENT_OTHER, 50 + view, stamp, [&](CInstance* inst) {
            if (IsPointInstance(inst))
                return;
            inst->RefreshBoundingBox();
            if (View_BoxOnBoundary(bounds, inst->i_bbox))
                PerformEvent(inst, inst, EVENT_OTHER, 50 + view);
        });
    }
}

namespace {

// How far the image index moves in one step: frames per game frame times the image speed, or
// frames per second shared out over the game's frames per second.
float SpriteFrameStep(const CSprite* sprite, float imageSpeed)
{
    if (sprite->playbackSpeedUnit == 1)
        return imageSpeed * sprite->playbackSpeed;
    const double rate = double(sprite->playbackSpeed) / g_FrameTimer.GetFPS();
    return rate == 0.0 ? 0.0f : float(rate * double(imageSpeed));
}

} // namespace

void Instance_AdvanceAnimation(CInstance* inst)
{
    const CSprite* sprite = g_IsVersion2Data ? Sprite_Data(inst->i_spriteindex) : nullptr;
    if (sprite && sprite->sequence && g_FrameSequenceHooks.advanceSequenceSprite(inst, sprite))
        return;
    inst->i_imageindex += sprite ? SpriteFrameStep(sprite, inst->i_imagespeed) : inst->i_imagespeed;
    const float frames = float(inst->GetImageNumber());
    if (inst->i_imageindex >= frames) {
        inst->i_imageindex -= frames;
        PerformEvent(inst, inst, EVENT_OTHER, 7);
    } else if (inst->i_imageindex < 0.0f) {
        inst->i_imageindex += frames;
        PerformEvent(inst, inst, EVENT_OTHER, 7);
    }
}
