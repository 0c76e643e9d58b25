// Gesture events: queued with their maps during recognition, delivered to the instances each
// gesture found under its point and to every instance of the objects with the global form, and
// kept until the next frame's recognition deletes them.
#include "shell/Gesture.h"

#include "data/DS_Native.h"
#include "game/Event_Dispatch.h"
#include "game/Instance.h"
#include "game/Object_Type.h"
#include "game/Run_State.h"
#include "shell/Graphics_Window.h"
#include "shell/Input_Events.h"

#include <algorithm>
#include <cmath>

namespace {

struct GestureEvent
{
    int type;
    int32_t map;
    uint32_t serial; // of the map the handle named when queued
    std::vector<int32_t> instances;
};

std::vector<GestureEvent> s_queue;

bool TakesPart(const CInstance* inst, int64_t pass)
{
    return inst != nullptr && (inst->m_instFlags & INST_NOT_LIVE) == 0 && inst->m_creationStamp <= pass;
}

} // namespace

void Gesture_Queue(int type, int32_t map, const std::vector<int32_t>& instances)
{
    const CDS_Map* object = DsMap_Find(map);
    s_queue.push_back(GestureEvent{type, map, object != nullptr ? object->m_serial : 0, instances});
}

void Gesture_DeleteQueued()
{
    // An event's code may have destroyed its map and a new map taken the handle since.
    for (const GestureEvent& event : s_queue)
        if (const CDS_Map* object = DsMap_Find(event.map); object != nullptr && object->m_serial == event.serial)
            DsMap_Destroy(event.map);
    s_queue.clear();
}

void Gesture_DispatchEvents()
{
    // An event's code may queue nothing, but it may end the game: walk a copy.
    const std::vector<GestureEvent> events = s_queue;
    for (const GestureEvent& event : events) {
        const int64_t pass = g_EventPassCounter++;
        g_EventDataMap = event.map;
        for (int32_t id : event.instances) {
            CInstance* inst = GetInstanceFromID(id);
            if (TakesPart(inst, pass))
                PerformEvent(inst, inst, EVENT_GESTURE, event.type);
        }
        Input_DispatchToAllInPass(EVENT_GESTURE, GESTURE_GLOBAL + event.type, pass);
        g_EventDataMap = -1;
    }
}

void Gesture_AddInstancesAt(std::vector<int32_t>& instances, float rawX, float rawY, std::initializer_list<int> subtypes)
{
    int roomX = 0, roomY = 0;
    WindowMouseToRoom(int(rawX), int(rawY), &roomX, &roomY);
    const int64_t pass = g_EventPassCounter;
    for (int subtype : subtypes)
        for (int32_t objectIndex : EventObjectList(EVENT_GESTURE, subtype)) {
            CObjectType* type = GetObjectTypeFromIndex(objectIndex);
            if (type == nullptr)
                continue;
            for (InstanceListNode* node = type->m_instances.first; node != nullptr; node = node->next) {
                CInstance* inst = node->inst;
                if (!TakesPart(inst, pass) || !inst->CollisionPoint(float(roomX), float(roomY), true))
                    continue;
                if (std::find(instances.begin(), instances.end(), inst->i_id) == instances.end())
                    instances.push_back(inst->i_id);
            }
        }
}

void Gesture_WindowToRoom(int view, float rawX, float rawY, float* roomX, float* roomY)
{
    int x = 0, y = 0;
    if (view >= 0)
        WindowToRoomThroughView(view, int(rawX), int(rawY), &x, &y);
    else
        WindowMouseToRoom(int(rawX), int(rawY), &x, &y);
    *roomX = float(x);
    *roomY = float(y);
}
