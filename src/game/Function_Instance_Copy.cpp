// instance_copy: a new instance in the current room holding self's whole state under its own id.
#include "game/Function_Game_Routines.h"

#include "game/Event_Dispatch.h"
#include "game/Instance.h"
#include "game/Object_Type.h"
#include "game/Room.h"
#include "vm/Builtin_Args.h"
#include "vm/RValue.h"

void F_InstanceCopy(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    CInstance* source = InstanceOf(self);
    if (g_pCurrentRoom == nullptr || source == nullptr) {
        RValue_SetReal(&result, -1);
        return;
    }
    const bool runEvents = ZqGB(args, 0);
    const int32_t id = ++g_LastInstanceId;
    CInstance* copy = NewInstanceObject(source->i_x, source->i_y, id, source->i_objindex, false);
    copy->CopyFrom(source, true);
    // The copy is in none of self's lists yet, and has not run its own Create event.
    copy->m_instFlags &= ~(INST_MEMBERSHIP_FLAGS | INST_CREATED);
    copy->i_id = id;
    g_pCurrentRoom->AddExistingInstance(copy);
    if (runEvents) {
        PerformEvent(copy, copy, EVENT_PRECREATE, 0);
        PerformEvent(copy, copy, EVENT_CREATE, 0);
        copy->m_instFlags |= INST_CREATED;
    }
    RValue_SetReal(&result, id);
}
