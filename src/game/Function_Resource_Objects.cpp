// The object-type built-ins: flags, sprites and masks, parents, types made and deleted at run
// time, and events cleared.
#include "game/Function_Resource_Routines.h"

#include "core/Console.h"
#include "game/Object_Type.h"
#include "vm/Builtin_Args.h"
#include "vm/RuntimeError.h"

namespace {

// Lets scripts query and alter object types while the game runs. Most routines find the type
// through this helper and test for null, so with an unknown index the getters answer -1 or 0 and
// the setters do nothing. Plain index fields and flag bits share templates, while changing a
// parent or deleting a type has further steps that keep inherited events and event lists in line
// with the change.
CObjectType* TypeArg(RValue* args)
{
    return GetObjectTypeFromIndex(ZqGI32(args, 0));
}

RESOURCE_ROUTINE(F_ObjectExists)
{
    RValue_SetReal(&result, ObjectExists(ZqGI32(args, 0)) ? 1.0 : 0.0);
}

RESOURCE_ROUTINE(F_ObjectGetName)
{
    RValue_SetString(&result, ObjectGetName(ZqGI32(args, 0)));
}

// The field is a template argument, so one body serves the sprite, mask and parent getters.
template <int32_t CObjectType::*Field> RESOURCE_ROUTINE(F_ObjectGetIndex)
{
    const CObjectType* type = TypeArg(args);
    RValue_SetReal(&result, type ? double(type->*Field) : -1.0);
}

template <uint32_t Flag> RESOURCE_ROUTINE(F_ObjectGetFlag)
{
    const CObjectType* type = TypeArg(args);
    RValue_SetReal(&result, type && (type->m_flags & Flag) ? 1.0 : 0.0);
}

template <int32_t CObjectType::*Field> RESOURCE_ROUTINE(F_ObjectSetIndex)
{
    // Stores the number without checking it. The parent has a routine of its own because it needs
    // a cycle check and renewed inheritance.
    if (CObjectType* type = TypeArg(args))
        type->*Field = ZqGI32(args, 1);
}

template <uint32_t Flag> RESOURCE_ROUTINE(F_ObjectSetFlag)
{
    CObjectType* type = TypeArg(args);
    if (!type)
        return;
    if (ZqGB(args, 1))
        type->m_flags |= Flag;
    else
        type->m_flags &= ~Flag;
}

RESOURCE_ROUTINE(F_ObjectGetPhysics)
{
    const CObjectType* type = TypeArg(args);
    RValue_SetReal(&result, type && type->m_usesPhysics ? 1.0 : 0.0);
}

RESOURCE_ROUTINE(F_ObjectIsAncestor)
{
    CObjectType* type = TypeArg(args);
    RValue_SetReal(&result, ObjectIsAncestor(type, ZqGI32(args, 1)) ? 1.0 : 0.0);
}

RESOURCE_ROUTINE(F_ObjectSetParent)
{
    const int32_t index = ZqGI32(args, 0);
    int32_t parent = ZqGI32(args, 1);
    CObjectType* type = GetObjectTypeFromIndex(index);
    // Naming an object as its own parent is ignored without an error; longer loops are caught
    // below.
    if (index == parent || !type)
        return;
    if (parent < 0) {
        // Any negative number means no parent and is stored as -1, so -4 becomes -1.
        parent = -1;
    } else {
        CObjectType* parentType = GetObjectTypeFromIndex(parent);
        if (!parentType)
            RuntimeError("Setting a non-existing parent.");
        // If B already descends from A, making B the parent of A is refused, since A is an
        // ancestor of B.
        if (ObjectIsAncestor(parentType, index))
            RuntimeError("Creating a cycle in the parent relation.");
    }
    // The new link has to be in place before inheritance is redone, which follows it.
    ObjectType_SetParent(type, parent);
    // Descendants inherit through the object too, so their maps are entered again with it.
    ObjectType_Reinherit(type);
}

RESOURCE_ROUTINE(F_ObjectAdd)
{
    RValue_SetReal(&result, double(CreateInternalObject()));
}

RESOURCE_ROUTINE(F_ObjectDelete)
{
    RValue_SetReal(&result, 0.0);
    const int32_t index = ZqGI32(args, 0);
    if (!ObjectExists(index))
        RuntimeError("Trying to delete non-existing object.");
    Object_Delete(index);
    // Rebuilt after the deletion so that the event lists reflect the types that remain.
    BuildEventObjectLists();
    RValue_SetReal(&result, 1.0);
}

RESOURCE_ROUTINE(F_ObjectEventClear)
{
    if (CObjectType* type = TypeArg(args))
        ObjectType_ClearOwnEvent(type, ZqGI32(args, 1), ZqGI32(args, 2));
}

RESOURCE_ROUTINE(F_ObjectEventAdd)
{
    // Ignores its arguments and only logs; the name stays registered, so scripts that call it
    // still find it.
    g_pDebugConsole->Printf("object_event_add :: deprecated function\n");
}

constexpr BuiltinRoutine kRoutines[] = {
    {"object_exists", F_ObjectExists},
    {"object_get_name", F_ObjectGetName},
    {"object_get_sprite", F_ObjectGetIndex<&CObjectType::m_spriteIndex>},
    {"object_get_solid", F_ObjectGetFlag<OBJT_SOLID>},
    {"object_get_visible", F_ObjectGetFlag<OBJT_VISIBLE>},
    {"object_get_persistent", F_ObjectGetFlag<OBJT_PERSISTENT>},
    {"object_get_mask", F_ObjectGetIndex<&CObjectType::m_maskIndex>},
    {"object_get_parent", F_ObjectGetIndex<&CObjectType::m_parentIndex>},
    {"object_get_physics", F_ObjectGetPhysics},
    {"object_is_ancestor", F_ObjectIsAncestor},
    {"object_set_sprite", F_ObjectSetIndex<&CObjectType::m_spriteIndex>},
    {"object_set_solid", F_ObjectSetFlag<OBJT_SOLID>},
    {"object_set_visible", F_ObjectSetFlag<OBJT_VISIBLE>},
    {"object_set_persistent", F_ObjectSetFlag<OBJT_PERSISTENT>},
    {"object_set_mask", F_ObjectSetIndex<&CObjectType::m_maskIndex>},
    {"object_set_parent", F_ObjectSetParent},
    {"object_add", F_ObjectAdd},
    {"object_delete", F_ObjectDelete},
    {"object_event_clear", F_ObjectEventClear},
    {"object_event_add", F_ObjectEventAdd},
};

} // namespace

BuiltinRoutines ResourceObject_Routines()
{
    return kRoutines;
}
