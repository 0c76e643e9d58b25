// Room requests, room changes, game start and game end.
#include "core/Runner_State.h"
#include "game/Run_Loop.h"

#include "core/Memory_Manager.h"
#include "game/Collision_Tree.h"
#include "game/Event_Dispatch.h"
#include "game/Extensions.h"
#include "core/Game_Data.h"
#include "game/Game_Header.h"
#include "game/Instance.h"
#include "game/Physics_World.h"
#include "sprite/Sprite_Class.h"
#include "game/Object_Type.h"
#include "game/Option_Main.h"
#include "game/Run_Pending.h"
#include "game/Saved_Game.h"
#include "gfx/Graphics_Primitive.h"
#include "gfx/State_Block.h"
#include "game/Room.h"
#include "game/Room_Hooks.h"
#include "game/Frame_Hooks.h"
#include "vm/Remote_Debugger.h"
#include "core/Console.h"
#include "vm/GC_Main.h"
#include "vm/Remote_Debugger.h"
#include "vm/Code_Entry.h"
#include "vm/GCObjectContainer.h"
#include "vm/GC_Object.h"
#include "vm/RValue.h"
#include "vm/RuntimeError.h"
#include "vm/VM_Exec.h"

#include <string>
#include <vector>

namespace {

// A persistent instance between the end of one room and the start of the next, with the name of
// the layer it was on.
struct CarriedInstance
{
    CInstance* inst;
    bool hasLayerName;
    std::string layerName;
};

std::vector<CarriedInstance> s_carried;
// One runtime copy per room index: made on the first visit, kept while the room is persistent.
std::vector<CRoom*> s_runtimeRooms;

void ProcessPendingAndDead(bool endingRoom)
{
    Run_ProcessPending();
    if (g_pCurrentRoom)
        g_pCurrentRoom->RemoveDeadInstances(endingRoom);
}

// Takes an instance out of the room's active list without releasing it.
void DetachFromRoom(CRoom* room, CInstance* inst)
{
    InstanceChain_Unlink(room->m_active, inst);
    g_RoomHooks.removeInstanceFromLayer(room, inst);
}

// A carried instance leaves every process-wide record and is released; nothing else frees it.
void DiscardCarried(CInstance* inst)
{
    InstanceIdMap_Remove(inst);
    ObjectRemoveInstance(inst->m_pObject, inst);
    Run_ForgetInstance(inst);
    if (g_GCEnabled) {
        inst->Detach();
        GCContainerRemove(AsObject(inst));
    } else {
        delete inst;
    }
}

// The layer the carried instance was on, found again by name in the entered room.
int32_t CarriedLayerId(CRoom* room, const CarriedInstance& carried)
{
    return carried.hasLayerName ? g_RoomHooks.layerFindByName(room, carried.layerName.c_str()) : -1;
}

void PutOnLayer(CRoom* room, CInstance* inst, int32_t layerId)
{
    inst->m_instFlags &= ~INST_ON_LAYER;
    inst->m_layerId = layerId;
    if (layerId < 0 || !g_RoomHooks.addInstanceToLayerId(room, inst, layerId))
        g_RoomHooks.addInstanceToLayer(room, inst);
}

// The room's own instance with the carried one's id: a persistent instance placed in a room that
// was parked while another instance of that id went persistent elsewhere.
CInstance* FindSameId(CRoom* room, const CInstance* carried)
{
    for (CInstance* inst = room->m_active.head; inst; inst = inst->m_pNextDepth)
        if (inst != carried && inst->i_id == carried->i_id)
            return inst;
    return nullptr;
}

// The room's instance of the same id takes over the carried state; two live instances must never
// share an id, so the carried one is released.
void TakeOverCarried(CRoom* room, CInstance* placed, CInstance* carried, int32_t layerId)
{
    if (g_IsVersion2Data) {
        placed->i_depth = carried->i_depth;
        g_RoomHooks.removeInstanceFromLayer(room, placed);
    }
    const uint32_t memberships = placed->m_instFlags & INST_MEMBERSHIP_FLAGS;
    placed->CopyFrom(carried, true);
    // The copy describes the carried instance's list memberships, not this one's.
    placed->m_instFlags = (placed->m_instFlags & ~INST_MEMBERSHIP_FLAGS) | memberships | INST_CARRIED_IN;
    placed->m_instFlags |= INST_BBOX_DIRTY;
    Collision_MarkMoved(placed);
    // The copied depth may put it elsewhere in the depth-ordered list.
    if (placed->m_sortedDepth != placed->i_depth) {
        InstanceChain_Unlink(room->m_active, placed);
        RoomAddActive(room->m_active, placed);
    }
    PutOnLayer(room, placed, layerId);
    DiscardCarried(carried);
}

void JoinRoom(CRoom* room, const CarriedInstance& carried)
{
    CInstance* inst = carried.inst;
    const int32_t layerId = CarriedLayerId(room, carried);
    if (CInstance* placed = FindSameId(room, inst)) {
        TakeOverCarried(room, placed, inst, layerId);
        return;
    }
    inst->m_instFlags |= INST_BBOX_DIRTY;
    Collision_MarkMoved(inst);
    RoomAddActive(room->m_active, inst);
    if (GetInstanceFromID(inst->i_id) != inst)
        InstanceIdMap_Add(inst);
    PutOnLayer(room, inst, layerId);
    inst->m_instFlags &= ~INST_IN_COLLISION_TREE;
    Collision_AddInstance(inst);
    inst->m_instFlags |= INST_CARRIED_IN;
    // Collision queries against an ancestor type must keep seeing this type's instances.
    for (CObjectType* type = inst->m_pObject; type; type = type->m_pParent) {
        if (type->m_flags & (OBJT_COLLISION_EVENTS | OBJT_COLLISION_QUERIED)) {
            inst->m_pObject->m_flags |= OBJT_COLLISION_QUERIED;
            break;
        }
    }
}

void RunCreationEvents(CRoom* room)
{
    const std::vector<int32_t> ids = room->m_createdIds;
    room->m_createdIds.clear();
    for (int32_t id : ids) {
        CInstance* inst = GetInstanceFromID(id);
        if (inst == nullptr)
            continue;
        if (inst->m_instFlags & INST_CARRIED_IN) {
            inst->m_instFlags &= ~INST_CARRIED_IN;
            continue;
        }
        if (inst->m_instFlags & (INST_DEAD | INST_DESTROY_DEFERRED))
            continue;
        PerformEventObject(inst, inst, inst->i_objindex, EVENT_PRECREATE, 0);
        if (inst->m_pPreCreateCode)
            Run_ExecuteCode(inst, inst->m_pPreCreateCode);
        PerformEvent(inst, inst, EVENT_CREATE, 0);
        if (inst->m_pCreationCode && !(inst->m_instFlags & INST_DEAD))
            Run_ExecuteCode(inst, inst->m_pCreationCode);
        inst->m_instFlags |= INST_CREATED;
    }
}

void RunRoomCreationCode(CRoom* room)
{
    if (room->m_pCreationCode == nullptr)
        return;
    const int32_t type = g_CurrentEventType, subtype = g_CurrentEventSubtype, object = g_CurrentEventObject;
    g_CurrentEventType = EVENT_TYPE_ROOM_CREATION;
    g_CurrentEventSubtype = -1;
    g_CurrentEventObject = -1;
    CInstance* temp = NewInstanceObject(0.0f, 0.0f, 0, g_InternalObjectIndex, false);
    try {
        Run_ExecuteCode(temp, room->m_pCreationCode);
    } catch (...) {
        delete temp;
        g_CurrentEventType = type;
        g_CurrentEventSubtype = subtype;
        g_CurrentEventObject = object;
        throw;
    }
    delete temp;
    g_CurrentEventType = type;
    g_CurrentEventSubtype = subtype;
    g_CurrentEventObject = object;
}

} // namespace

void Run_ExecuteCode(CInstance* inst, CCode* code)
{
    RValue scratch;
    RValue_SetUndefined(&scratch);
    try {
        Code_Execute(inst, inst, code, &scratch);
    } catch (const ZqTQLException& exception) {
        RValue_Free(&scratch);
        ReportUnhandledException(exception);
    }
    RValue_Free(&scratch);
}

bool Run_HandleRoomRequest()
{
    switch (g_PendingRoom) {
    case ROOM_REQUEST_NONE:
        return false;
    case ROOM_REQUEST_END:
    case ROOM_REQUEST_QUIT:
        g_MainLoopRunning = 0;
        return true;
    case ROOM_REQUEST_RESTART:
        Run_EndGame();
        g_FrameWindowHooks.queueGamepadDiscovered();
        Run_StartGame();
        g_RemoteDebuggerHooks.onRoomRequest();
        return false;
    default:
        if (g_PendingRoom < 0) {
            // An unknown request code cannot name a room; it ends nothing and is dropped.
            g_PendingRoom = ROOM_REQUEST_NONE;
            return false;
        }
        SwitchRoom(g_PendingRoom);
        return false;
    }
}

void SwitchRoom(int32_t index)
{
    if (Header_DebuggerNotesOn())
        Debug_LogEvent(2, "Room switch from %s to %s", Room_Name(g_CurrentRoomIndex), Room_Name(index));
    MemoryManager::LogEvent("SwitchRoom to %s", Room_Name(index));
    Run_EndRoom(false);
    Run_StartRoom(index, false);
}

void Run_EndRoom(bool gameEnding)
{
    CRoom* room = g_pCurrentRoom;
    if (room == nullptr)
        return;
    ProcessPendingAndDead(true);
    const int32_t pending = g_PendingRoom;
    g_PendingRoom = ROOM_REQUEST_NONE;
    g_RoomHooks.callLayerEffectMethod("room_end");
    PerformEventAll(EVENT_OTHER, 5);
    ProcessPendingAndDead(true);
    if (gameEnding) {
        PerformEventAll(EVENT_OTHER, 3);
        room->CleanUpPersistent();
        ProcessPendingAndDead(true);
    }
    g_PendingRoom = pending;
    g_FrameDrawHooks.particlesRoomEnd();
    g_FrameWindowHooks.clearVirtualKeys();
    Run_ApplyActivationChanges();

    Run_FreeCarryList();
    for (CInstance* inst = room->m_active.head; inst; inst = inst->m_pNextDepth) {
        if (inst->m_pPhysicsObject)
            Physics_DestroyInstanceBody(inst);
        if ((inst->m_instFlags & INST_PERSISTENT) && !(inst->m_instFlags & INST_NOT_LIVE)) {
            const char* layerName = (inst->m_instFlags & INST_ON_LAYER) ? g_RoomHooks.layerName(room, inst->m_layerId) : nullptr;
            s_carried.push_back(CarriedInstance{inst, layerName != nullptr, layerName ? layerName : ""});
        }
    }
    g_CarriedInstances.clear();
    for (CarriedInstance& carried : s_carried) {
        DetachFromRoom(room, carried.inst);
        g_CarriedInstances.push_back(carried.inst->i_id);
    }
    ProcessPendingAndDead(true);
    g_ActiveInstancesStale = true;
    g_DeactivatedInstancesStale = true;
    g_RoomHooks.leaveRoom(room);

    if (room->m_persistent) {
        // The room keeps its own instances; they leave the process-wide records until it returns.
        for (CInstance* inst = room->m_active.head; inst; inst = inst->m_pNextDepth) {
            if (inst->m_instFlags & INST_NOT_LIVE)
                continue;
            ObjectRemoveInstance(inst->m_pObject, inst);
            g_RoomHooks.removeInstanceFromLayer(room, inst);
            InstanceIdMap_Remove(inst);
            Collision_RemoveInstance(inst);
        }
    } else {
        for (size_t i = 0; i < s_runtimeRooms.size(); ++i)
            if (s_runtimeRooms[i] == room)
                s_runtimeRooms[i] = nullptr;
        room->Free();
        delete room;
        g_pCurrentRoom = nullptr;
    }
    Collision_ResetTree();
    g_ActivationChangeList.clear();
}

void Run_StartRoom(int32_t index, bool gameStarting)
{
    g_PendingRoom = ROOM_REQUEST_NONE;
    if (gameStarting)
        g_FrameWindowHooks.clearInput();
    g_FrameDrawHooks.clearEffects();
    if (index >= 0 && size_t(index) >= s_runtimeRooms.size())
        s_runtimeRooms.resize(size_t(index) + 1, nullptr);
    g_CurrentRoomIndex = index;
    CRoom* room = index >= 0 ? s_runtimeRooms[size_t(index)] : nullptr;
    const bool madeNow = room == nullptr;
    if (madeNow) {
        room = new CRoom();
        if (index >= 0)
            s_runtimeRooms[size_t(index)] = room;
        g_pCurrentRoom = room;
        room->CopyFrom(Room_Data(index), false, true);
    } else {
        g_pCurrentRoom = room;
        for (CInstance* inst = room->m_active.head; inst; inst = inst->m_pNextDepth) {
            if (inst->m_instFlags & INST_NOT_LIVE)
                continue;
            ObjectAddInstance(inst->m_pObject, inst);
            InstanceIdMap_Add(inst);
            g_RoomHooks.addInstanceToLayer(room, inst);
            inst->m_instFlags &= ~INST_IN_COLLISION_TREE;
            Collision_AddInstance(inst);
        }
        Collision_RebuildTree(false);
    }
    if (g_CollisionTree == nullptr)
        Collision_RebuildTree(true);

    g_RoomHooks.enterRoom(room);
    g_FrameDrawHooks.particlesRoomStart();
    g_RoomHooks.updateScreenSize();
    for (const CarriedInstance& carried : s_carried)
        JoinRoom(room, carried);
    s_carried.clear();
    g_CarriedInstances.clear();
    // Bodies never survive a room end: resumed and carried instances get theirs again.
    for (CInstance* inst = room->m_active.head; inst; inst = inst->m_pNextDepth)
        RebuildPhysicsBody(inst, room);

    if (madeNow)
        RunCreationEvents(room);
    ProcessPendingAndDead(false);
    if (gameStarting) {
        PerformEventAll(EVENT_OTHER, 2);
        ProcessPendingAndDead(false);
    }
    if (madeNow)
        RunRoomCreationCode(room);
    PerformEventAll(EVENT_OTHER, 4);
    g_RoomHooks.callLayerEffectMethod("room_start");
    ProcessPendingAndDead(false);
}

void Run_StartGame()
{
    g_RoomHooks.initLayerEffects();
    Extension_CallInitFunctions();
    PopGPUState();
    PushGPUState();
    BuildEventObjectLists();
    Room_FreeRuntimeCopies();
    s_runtimeRooms.assign(size_t(Room_Number() > 0 ? Room_Number() : 0), nullptr);
    Run_FreeCarryList();
    if (g_DebuggerWaiting)
        return;
    if (g_PendingRoom == ROOM_REQUEST_NONE || g_PendingRoom == ROOM_REQUEST_RESTART)
        g_PendingRoom = Room_First();
    // The global-initialisation code may already have ended the game: there is no room to start
    // then, and the first frame acts on the request.
    if (g_PendingRoom == ROOM_REQUEST_END || g_PendingRoom == ROOM_REQUEST_QUIT)
        return;
    Run_StartRoom(g_PendingRoom, true);
    if (g_PendingRoom >= 0)
        SwitchRoom(g_PendingRoom);
}

void Run_EndGame()
{
    // A load still queued belongs to the game that ends.
    Game_ForgetQueuedLoad();
    try {
        Run_EndRoom(true);
    } catch (const ZqTQLException& exception) {
        ReportUnhandledException(exception);
    }
    Room_FreeRuntimeCopies();
    Extension_CallFinalFunctions();
    g_FrameAudioHooks.stopAll();
    g_FrameWindowHooks.setCursor(0);
    g_FrameDrawHooks.resetTextState();
    StateBlockSetDefaults();
    Collision_ResetTree();
    g_RoomHooks.resetLayerEffects();
    GC_Step(4);
}

void Run_FreeCarryList()
{
    // A carried instance still on the list belongs to no room.
    for (CarriedInstance& carried : s_carried)
        DiscardCarried(carried.inst);
    s_carried.clear();
    g_CarriedInstances.clear();
}

std::vector<CRoom*>& Room_RuntimeCopies()
{
    return s_runtimeRooms;
}

void Room_FreeRuntimeCopies()
{
    for (CRoom*& room : s_runtimeRooms) {
        if (room == nullptr)
            continue;
        if (room == g_pCurrentRoom)
            g_pCurrentRoom = nullptr;
        room->Free();
        delete room;
        room = nullptr;
    }
    s_runtimeRooms.clear();
    Run_FreeCarryList();
}
