/*
 * Carries out the script-level operations on instances of the current room and takes requests to
 * change room or end the game. Creation checks the object, makes the instance, joins it to the
 * room and hands it to Finish, which fires its events; changing and destroying fire their events
 * around a swap of object or a set of flags. WithIterator, Command_InstanceNumber and Extreme each
 * resolve a target value, but they do not accept the same targets or search the same lists. The
 * room commands leave a number in g_PendingRoom and do not switch rooms themselves.
 */
#include "game/Instance_Commands.h"

#include "game/Event_Dispatch.h"
#include "core/Game_Data.h"
#include "game/Game_Header.h"
#include "game/Instance.h"
#include "game/Physics_World.h"
#include "sprite/Sprite_Class.h"
#include "sprite/Sprite_Main.h"
#include "game/Object_Type.h"
#include "game/Run_Pending.h"
#include "game/Rollback_State.h"
#include "game/Room.h"
#include "game/Room_Hooks.h"
#include "core/Console.h"
#include "vm/CScriptRef.h"
#include "vm/Code_Entry.h"
#include "vm/GC_Object.h"
#include "vm/Remote_Debugger.h"
#include "vm/RuntimeError.h"
#include "vm/Variable_Scope.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

// Holds the room asked for or a negative request: Command_GameRestart writes -200 and
// Command_EndGame -100. While it is -400 or -100, Command_RoomGoto refuses a new room.
extern int32_t g_PendingRoom;
bool g_InGameEndCode = false;
bool g_DebuggerRestartPending = false;
int32_t g_TransitionKind = 0;

namespace {

// INST_NOT_LIVE works as a mask: one set bit of it is enough to drop the instance from counts and
// distance searches.
bool Live(const CInstance* inst)
{
    return !(inst->m_instFlags & INST_NOT_LIVE);
}

// Asks the instance's present type, not the list it was found in, so an entry of a change list is
// matched by what it is now, through its ancestors too.
bool Qualifies(CInstance* inst, int32_t object)
{
    return ObjectIsOrDescends(inst->m_pObject, object);
}

// Steps 2 to 6 of an object change, on one instance.
void ChangeOne(CInstance* self, int32_t objectIndex, bool performEvents)
{
    // Changing to the object it already has does nothing, and fires no events even when they were
    // asked for.
    if (self->i_objindex == objectIndex)
        return;
    if (!IsInstance(AsObject(self))) {
        RuntimeError("not an instance");
        return;
    }
    // Command_DestroyInstance sets INST_DESTROYING before its events, so a change made from inside
    // the destroy event does not fire destroy and cleanup a second time.
    if (performEvents && !(self->m_instFlags & INST_DESTROYING)) {
        PerformEvent(self, self, EVENT_DESTROY, 0);
        PerformEvent(self, self, EVENT_CLEANUP, 0);
    }
    // The order matters: destroy and cleanup run while the instance still has its old object,
    // pre-create and create once it has the new one.
    self->ChangeObject(objectIndex);
    if (performEvents) {
        PerformEvent(self, self, EVENT_PRECREATE, 0);
        PerformEvent(self, self, EVENT_CREATE, 0);
    }
}

bool ContainsPoint(CInstance* inst, float x, float y)
{
    return inst->CollisionPoint(x, y, true);
}

CInstance* Finish(CInstance* inst, ZqObjectBase* ownerTrack, ZqObjectBase* variables)
{
    if (!inst)
        return nullptr;
    // The owner is set before any event runs, so the pre-create and create code can already see
    // it.
    if (ownerTrack) {
        inst->m_instFlags |= INST_SEQUENCE_OWNED | INST_IN_SEQUENCE;
        inst->m_pOwnerTrack = ownerTrack;
        // The sequence instance that made it also drives it.
        if (ownerTrack->m_kind == OBJECT_KIND_SEQUENCE_INSTANCE)
            inst->m_pSequenceInstance = ownerTrack;
        // The instance now refers to the owner, and the garbage collector has to be told of the
        // new reference.
        GCWriteBarrier(AsObject(inst), ownerTrack);
    }
    // The caller's variables go in between the two events: they override what pre-create set, and
    // create can read them. With pre-create setting hp to 10 and the caller passing hp 50, create
    // sees 50.
    PerformEvent(inst, inst, EVENT_PRECREATE, 0);
    if (variables)
        ApplyCreateVariables(inst, variables);
    PerformEvent(inst, inst, EVENT_CREATE, 0);
    inst->m_instFlags |= INST_CREATED;
    return inst;
}

bool CheckObject(int32_t objectIndex)
{
    // Without a current room the creation fails quietly, with no error. The creation commands rely
    // on this check when they use g_pCurrentRoom afterwards.
    if (!g_pCurrentRoom)
        return false;
    if (!ObjectExists(objectIndex)) {
        RuntimeError("%s", BuildNumberedMessage("Creating instance for non-existing object: ", objectIndex));
        return false;
    }
    const CObjectType* type = GetObjectTypeFromIndex(objectIndex);
    if (g_RollbackActive > 0 && type != nullptr && (type->m_flags & OBJT_MANAGED)) {
        RuntimeError("Unable to create managed object during draw or destroy event and before the rollback start "
                     "event.");
        return false;
    }
    return true;
}

// Finds the live instance whose squared distance from (x, y) wins under better. Squares order the
// same way as distances, so no root is needed: from (0, 0), instances at (3, 4) and (6, 0) measure
// 25 and 36, so nearest picks the first and furthest the second.
template <class Better> CInstance* Extreme(float x, float y, int32_t target, Better better)
{
    // Only -3 and object targets are searched; an instance id, 100000 or above, yields null.
    if (!g_pCurrentRoom || target >= 100000)
        return nullptr;
    CInstance* best = nullptr;
    float bestMeasure = 0.0f;
    auto consider = [&](CInstance* inst) {
        if (!Live(inst))
            return;
        const float dx = x - inst->i_x, dy = y - inst->i_y;
        const float m = dx * dx + dy * dy;
        // The first live instance is taken without a comparison, so the starting 0 of bestMeasure
        // never competes with a real measure.
        if (!best || better(m, bestMeasure)) {
            best = inst;
            bestMeasure = m;
        }
    };
    if (target == -3) {
        for (CInstance* inst = g_pCurrentRoom->m_active.head; inst; inst = inst->m_pNextDepth)
            consider(inst);
    } else if (CObjectType* type = GetObjectTypeFromIndex(target)) {
        for (InstanceListNode* n = type->m_inclusiveInstances.first; n; n = n->next)
            consider(n->inst);
    }
    return best;
}

} // namespace

// ---- with-iteration ----

WithIterator::WithIterator(int32_t t, CInstance* self, CInstance* other, bool withDeactivated)
    : target(t), includeDeactivated(withDeactivated)
{
    // A self, other or global target is a walk of one: Advance clears single and the next Current
    // returns null. A null self or other therefore gives an empty walk.
    if (t == -1 || t == -2 || t == -5) {
        single = t == -1 ? self : t == -2 ? other : AsInstance(g_pGlobalObject);
        state = -1;
    } else if (t == -3) {
        active = g_pCurrentRoom ? g_pCurrentRoom->m_active.head : nullptr;
        state = -2;
    } else if (t >= 100000) {
        single = GetInstanceFromID(t);
        // An index with no object type leaves state at 4, where Current returns null. An object
        // with an empty instance list starts at state 1, since its instances may still be found in
        // the change lists.
        state = -1;
    } else if (CObjectType* type = GetObjectTypeFromIndex(t)) {
        object = t;
        node = type->m_inclusiveInstances.first;
        state = node ? 0 : 1;
        index = 0;
    }
}

// Returns the instance the walk stands on, or null at the end. It moves past entries that do not
// qualify and on to the next list, but never past a match, so Advance must be called to get beyond
// it. It does not test whether the instance is live.
CInstance* WithIterator::Current()
{
    for (;;) {
        switch (state) {
        case -2:
            return active;
        case -1:
            return single;
        case 0:
            return node ? node->inst : nullptr;
        case 1:
            // The size is read again on each call and the place is kept as an index, so the list
            // may grow or reallocate between calls without breaking the walk.
            for (; index < int32_t(g_ObjectChangeList.size()); ++index)
                if (Qualifies(g_ObjectChangeList[size_t(index)], object))
                    return g_ObjectChangeList[size_t(index)];
            state = 2;
            index = 0;
            break;
        case 2:
            for (; index < int32_t(g_ActivationChangeList.size()); ++index) {
                CInstance* inst = g_ActivationChangeList[size_t(index)];
                if (Qualifies(inst, object) && (inst->m_instFlags & INST_IN_DEACTIVATED_LIST))
                    return inst;
            }
            state = 3;
            // Deactivated instances are reached only through an object target that asked for them;
            // with the flag off the head is null and the walk ends here.
            deactivated = includeDeactivated && g_pCurrentRoom ? g_pCurrentRoom->m_deactivated.head : nullptr;
            break;
        case 3:
            for (; deactivated; deactivated = deactivated->m_pNextDepth)
                if (Qualifies(deactivated, object))
                    return deactivated;
            return nullptr;
        default:
            return nullptr;
        }
    }
}

void WithIterator::Advance()
{
    switch (state) {
    case -2:
        active = active ? active->m_pNextDepth : nullptr;
        break;
    case -1:
        single = nullptr;
        break;
    case 0:
        node = node ? node->next : nullptr;
        // The end of the object's own list is not the end of the walk: the next Current goes on
        // with g_ObjectChangeList from index 0.
        if (!node || !node->inst) {
            state = 1;
            index = 0;
        }
        break;
    case 1:
    case 2:
        ++index;
        break;
    case 3:
        deactivated = deactivated ? deactivated->m_pNextDepth : nullptr;
        break;
    default:
        break;
    }
}

// ---- creation, change, destruction ----

CInstance* Command_CreateInstance(int32_t objectIndex, float x, float y, float depth, ZqObjectBase* ownerTrack,
                                  ZqObjectBase* variables)
{
    if (!CheckObject(objectIndex))
        return nullptr;
    // The id is drawn only after CheckObject has passed, so a refused creation uses none up.
    CInstance* inst = NewInstanceObject(x, y, ++g_LastInstanceId, objectIndex, true);
    inst->i_depth = depth;
    if (inst->m_pObject && inst->m_pObject->m_usesPhysics)
        BuildPhysicsShape(inst, g_pCurrentRoom);
    g_pCurrentRoom->AddExistingInstance(inst);
    g_RoomHooks.addInstanceToLayer(g_pCurrentRoom, inst);
    return Finish(inst, ownerTrack, variables);
}

CInstance* Command_CreateInstanceLayer(int32_t objectIndex, float x, float y, int32_t layerId,
                                       ZqObjectBase* ownerTrack, ZqObjectBase* variables)
{
    if (!CheckObject(objectIndex))
        return nullptr;
    // A missing layer id only prints to the console and returns null, while the by-name form
    // raises a runtime error.
    if (!g_RoomHooks.layerExists(g_pCurrentRoom, layerId, nullptr)) {
        g_pDebugConsole->Printf("Specified layer does not exist\n");
        return nullptr;
    }
    CInstance* inst = NewInstanceObject(x, y, ++g_LastInstanceId, objectIndex, true);
    inst->i_depth = g_RoomHooks.layerDepth(g_pCurrentRoom, layerId);
    // Joining the room puts the instance on the layer its layer id names; without one it would
    // go to a layer of its depth.
    inst->m_layerId = layerId;
    g_pCurrentRoom->AddExistingInstance(inst);
    return Finish(inst, ownerTrack, variables);
}

CInstance* Command_CreateInstanceLayerName(int32_t objectIndex, float x, float y, const char* layerName,
                                           ZqObjectBase* ownerTrack, ZqObjectBase* variables)
{
    if (!CheckObject(objectIndex))
        return nullptr;
    const int32_t layerId = g_RoomHooks.layerFindByName(g_pCurrentRoom, layerName);
    // A negative id means that the name was not found. Otherwise the id form does the rest,
    // including a second CheckObject.
    if (layerId < 0) {
        RuntimeError("instance_create_layer :: specified layer \"%s\" does not exist", layerName ? layerName : "");
        return nullptr;
    }
    return Command_CreateInstanceLayer(objectIndex, x, y, layerId, ownerTrack, variables);
}

// Copies each entry of the struct onto the instance as a variable. Methods bound to the struct are
// rebound to the instance, so that self inside them means the new instance; methods bound to
// something else keep their binding.
void ApplyCreateVariables(CInstance* inst, ZqObjectBase* variables)
{
    PropertyMap* map = variables->m_properties;
    if (!map)
        return;
    for (int32_t i = 0; i < map->m_capacity; ++i) {
        const auto& e = map->m_elements[i];
        // A hash of 0 marks an empty slot; the loop goes over the map's whole capacity, not only
        // its filled entries.
        if (e.hash == 0)
            continue;
        if (!WriteObjectVariable(AsObject(inst), e.key, ARRAY_INDEX_NONE, e.value))
            continue;
        // The value is read back from the instance because the rebinding below must apply to what
        // was actually stored there.
        RValue* stored = AsObject(inst)->FindOwnVar(e.key);
        if (!stored || RValue_Kind(stored) != VALUE_OBJECT || !stored->pObj ||
            stored->pObj->m_kind != OBJECT_KIND_METHOD)
            continue;
        auto* method = static_cast<CScriptRef*>(stored->pObj);
        if (RValue_Kind(&method->m_boundSelf) == VALUE_OBJECT && method->m_boundSelf.pObj == variables) {
            // The method now answers for the instance: both the struct and the instance hold it.
            method->m_boundSelf.pObj = AsObject(inst);
            GCWriteBarrier(method, AsObject(inst));
        }
    }
}

void Command_ChangeInstance(CInstance* self, int32_t objectIndex, bool performEvents)
{
    if (!ObjectExists(objectIndex)) {
        RuntimeError("%s", BuildNumberedMessage("Asking to change into non-existing object: ", objectIndex));
        return;
    }
    ChangeOne(self, objectIndex, performEvents);
}

void Command_ChangeInstancesAtPosition(float x, float y, int32_t objectIndex, bool performEvents)
{
    if (!ObjectExists(objectIndex)) {
        RuntimeError("%s", BuildNumberedMessage("Asking to change into non-existing object: ", objectIndex));
        return;
    }
    if (!g_pCurrentRoom)
        return;
    for (CInstance* inst = g_pCurrentRoom->m_active.head; inst;) {
        // The link is read before the events run, because they may change the instance's place in
        // the list.
        CInstance* next = inst->m_pNextDepth;
        if (ContainsPoint(inst, x, y))
            ChangeOne(inst, objectIndex, performEvents);
        inst = next;
    }
}

void Command_DestroyInstance(CInstance* inst)
{
    if (!IsInstance(AsObject(inst))) {
        RuntimeError("not an instance");
        return;
    }
    // A repeated call, such as one made from the instance's own destroy event, ends here, so the
    // events and the dead count are not run twice.
    if (inst->m_instFlags & INST_DESTROYING)
        return;
    inst->m_instFlags |= INST_DESTROYING;
    PerformEvent(inst, inst, EVENT_DESTROY, 0);
    PerformEvent(inst, inst, EVENT_CLEANUP, 0);
    // The instance is only marked and counted here, and its list flagged as stale; it is neither
    // unlinked nor freed, so list walks in progress can go on.
    inst->m_instFlags |= INST_DEAD;
    ++g_DeadInstanceCount;
    if (inst->m_instFlags & INST_DEACTIVATED)
        g_DeactivatedInstancesStale = true;
    else
        g_ActiveInstancesStale = true;
}

void Command_DestroyInstancesAtPosition(float x, float y)
{
    if (!g_pCurrentRoom)
        return;
    for (CInstance* inst = g_pCurrentRoom->m_active.head; inst;) {
        CInstance* next = inst->m_pNextDepth;
        if (ContainsPoint(inst, x, y)) {
            // An exception thrown by one instance's events is reported here, and the walk goes on
            // to the other instances under the point.
            try {
                Command_DestroyInstance(inst);
            } catch (const ZqTQLException& exception) {
                ReportUnhandledException(exception);
            }
        }
        inst = next;
    }
}

int32_t Command_InstanceNumber(int32_t target)
{
    if (!g_pCurrentRoom)
        return 0;
    int32_t n = 0;
    if (target == -3) {
        for (CInstance* inst = g_pCurrentRoom->m_active.head; inst; inst = inst->m_pNextDepth)
            n += Live(inst);
        return n;
    }
    if (target >= 100000) {
        CInstance* inst = GetInstanceFromID(target);
        return inst && Live(inst) ? 1 : 0;
    }
    CObjectType* type = GetObjectTypeFromIndex(target);
    if (!type)
        return 0;
    // Instances flagged INST_OBJECT_CHANGE are left to the g_ObjectChangeList pass, which judges
    // them by their present object. With three live nodes, one of them flagged and still
    // qualifying, this pass gives 2 and the next adds 1.
    for (InstanceListNode* node = type->m_inclusiveInstances.first; node; node = node->next)
        n += Live(node->inst) && !(node->inst->m_instFlags & INST_OBJECT_CHANGE);
    for (CInstance* inst : g_ObjectChangeList)
        n += Live(inst) && Qualifies(inst, target);
    for (CInstance* inst : g_ActivationChangeList)
        n += Live(inst) && (inst->m_instFlags & INST_IN_DEACTIVATED_LIST) && Qualifies(inst, target);
    return n;
}

CInstance* Command_InstanceNearest(float x, float y, int32_t target)
{
    // The strict comparison keeps the earlier instance in list order on a tie;
    // Command_InstanceFurthest does the same.
    return Extreme(x, y, target, [](float m, float best) { return m < best; });
}

CInstance* Command_InstanceFurthest(float x, float y, int32_t target)
{
    return Extreme(x, y, target, [](float m, float best) { return m > best; });
}

void Command_SetSpriteChecked(CInstance* inst, int32_t sprite)
{
    if (Sprite_Exists(sprite))
        inst->SetSpriteIndex(sprite);
    else
        RuntimeError("%s", BuildNumberedMessage("Setting instance to non-existing sprite: ", sprite));
}

// ---- room requests ----

void Command_RoomGoto(int32_t room)
{
    if (g_PendingRoom == -400 || g_PendingRoom == -100) {
        g_pErrorConsole->Printf("Unable to change room when exiting the game\n");
        return;
    }
    // A room that does not exist fails before anything changes, so a caught error leaves no
    // pending request behind.
    if (!Room_Exists(room)) {
        RuntimeError("%s", BuildNumberedMessage("Unexisting room number: ", room));
        g_PendingRoom = -400;
        return;
    }
    g_PendingRoom = room;
    g_TransitionKind = 0;
}

void Command_RoomGotoNext()
{
    // The ends of the room order are caught before a neighbour is looked up.
    if (g_CurrentRoomIndex == Room_Last()) {
        RuntimeError("Moving to next room after the last room.");
        g_PendingRoom = -400;
        return;
    }
    Command_RoomGoto(Room_Next(g_CurrentRoomIndex));
}

void Command_RoomGotoPrevious()
{
    if (g_CurrentRoomIndex == Room_First()) {
        RuntimeError("Moving to previous room before the first room.");
        g_PendingRoom = -400;
        return;
    }
    Command_RoomGoto(Room_Previous(g_CurrentRoomIndex));
}

void Command_RoomRestart()
{
    Command_RoomGoto(g_CurrentRoomIndex);
}

void Command_GameRestart()
{
    g_PendingRoom = -200;
    if (Header_DebuggerNotesOn())
        Debug_LogEvent(2, "Game restarted");
}

void Command_EndGame()
{
    // Returns before the game-end code runs, so a pending debugger restart leaves both the codes
    // and g_PendingRoom untouched.
    if (g_DebuggerRestartPending)
        return;
    g_InGameEndCode = true;
    // A count of uint32_t(-1) means that the codes have already been run, so a second call skips
    // them and only sets the request.
    if (g_GameEndCodes.count != uint32_t(-1)) {
        const uint32_t count = g_GameEndCodes.count;
        for (uint32_t i = 0; i < count && g_GameEndCodes.words; ++i) {
            CCode code(int32_t(GameDataWord(g_GameEndCodes, i)), 0);
            RValue scratch;
            RValue_SetUndefined(&scratch);
            try {
                Code_Execute(AsInstance(g_pGlobalObject), AsInstance(g_pGlobalObject), &code, &scratch);
            } catch (...) {
                // On an exception the value is freed, the codes are marked as run and the flag is
                // cleared before rethrowing. The remaining codes are dropped and g_PendingRoom is
                // not set by this call.
                RValue_Free(&scratch);
                g_GameEndCodes.count = uint32_t(-1);
                g_InGameEndCode = false;
                throw;
            }
            RValue_Free(&scratch);
        }
        g_GameEndCodes.count = uint32_t(-1);
    }
    g_InGameEndCode = false;
    g_PendingRoom = -100;
}

const char* BuildNumberedMessage(const char* text, int32_t number)
{
    // The next call overwrites the text, so use or copy it before building another. Output is cut
    // at 1023 characters. Callers pass it through "%s" so that a percent sign in it is not read as
    // a format.
    static char buffer[1024];
    std::snprintf(buffer, sizeof buffer, "%s%d", text, number);
    return buffer;
}

void ConsolePrintf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    // Flushing on each call makes the text appear at once even when stdout is a pipe or a file,
    // where it would otherwise be buffered.
    std::fflush(stdout);
}
