/*
 * Keeps the one game record and delivers events through it: the parameter and id are stored first,
 * then the event runs on the instances, and both stay in place until the next event or a reset
 * replaces them.
 */
#include "rollback/Rollback_Game.h"

#include "game/Event_Dispatch.h"
#include "game/Object_Type.h"
#include "rollback/Rollback_Session.h"
#include "vm/GCObjectContainer.h"
#include "vm/GC_Object.h"
#include "vm/RValue.h"
#include "vm/ZqObjectBase.h"

RollbackGameState g_RollbackGame;

// Defined here, where RollbackSession is a complete type: the unique_ptr in the record cannot
// destroy the type that the header only declares.
RollbackGameState::RollbackGameState() = default;
RollbackGameState::~RollbackGameState() = default;

void Rollback_SetEventParam(ZqObjectBase* param)
{
    if (g_RollbackGame.eventParam == param)
        return;
    if (g_RollbackGame.eventParam != nullptr && g_GCEnabled)
        GCContainerRemove(g_RollbackGame.eventParam);
    g_RollbackGame.eventParam = param;
    if (param != nullptr && g_GCEnabled)
        GCContainerAdd(param);
}

void Rollback_RaiseEvent(int32_t subtype, int64_t eventId, ZqObjectBase* param)
{
    Rollback_SetEventParam(param);
    g_RollbackGame.eventId = eventId;
    PerformEventAll(EVENT_OTHER, subtype);
}

ZqObjectBase* CreateEmptyStruct()
{
    RValue value;
    value.pObj = AllocObject(0, int32_t(VALUE_UNSET), OBJECT_KIND_STRUCT, false);
    value.flags = 0;
    value.kind = VALUE_OBJECT;
    Struct_InitPrototype(&value);
    return value.pObj;
}
