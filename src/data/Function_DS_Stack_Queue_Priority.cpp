// ds_stack, ds_queue and ds_priority built-ins. None of them takes "DsMutex".
#include "data/Function_DS_Routines.h"

namespace {
// Serves three kinds of script containers from three separate tables, with a container's handle
// being its slot number in its own table. Creation stores a new object in a free slot and returns
// that number. The routines for existing containers pass the table, the arguments and usually a
// small lambda to shared helpers, and the lambda receives the container that the handle in args[0]
// names. Because the tables are separate, a stack and a queue can both have handle 0 without
// clashing, so a handle means nothing without its kind.
template <class T> void CreateIn(DsTable<T>& table, RValue& result)
{
    int32_t handle = table.FindFreeSlot();
    table.m_pSlots[handle] = new T();
    DS_ResultReal(result, handle);
}

// Unlike lists and maps, these kinds report an empty slot too.
template <class T> void DestroyIn(DsTable<T>& table, int argc, const RValue* args)
{
    DsWith(table, argc, args, 1, [&](T* c, const RValue* a) {
        // The slot is released before the object is deleted, so the table does not keep a pointer
        // to freed memory. The object stays reachable through c, which the lambda received
        // beforehand.
        table.Release(ZqGI32(a, 0));
        delete c;
    });
}

// Takes the place of DS_LegacyArg in the priority read. The count is tested first so that args[2]
// is read only when a third argument was passed.
bool PriorityLegacy(int argc, const RValue* args) { return argc == 3 && ZqGB(args, 2); }

} // namespace

DS_ROUTINE(F_DsStackCreate) { CreateIn(g_DSStacks, result); }
DS_ROUTINE(F_DsStackDestroy) { DestroyIn(g_DSStacks, argc, args); }
DS_ROUTINE(F_DsStackClear) { DsClearOf(g_DSStacks, argc, args); }
DS_ROUTINE(F_DsStackCopy) { DsCopyOf(g_DSStacks, argc, args); }
DS_ROUTINE(F_DsStackSize) { DsSizeOf(result, g_DSStacks, argc, args); }
DS_ROUTINE(F_DsStackEmpty) { DsEmptyOf(result, g_DSStacks, argc, args); }
DS_ROUTINE(F_DsStackPush)
{
    // A push with only the handle is reported as a missing argument. The queue's enqueue has no
    // such test: there the same call runs its loop zero times and adds nothing.
    if (argc < 2) {
        DS_MissingError();
        return;
    }
    DsWith(g_DSStacks, argc, args, 1, [&](CDS_Stack* s, const RValue*) {
        // Values go in from left to right. With argc 3, args[1] is pushed first and args[2] last,
        // so args[2] ends up on top.
        for (int i = 1; i < argc; ++i)
            s->Push(&args[i]);
    });
}
DS_ROUTINE(F_DsStackPop)
{
    DsAnswerOf(result, g_DSStacks, argc, args, 1, [](CDS_Stack* s, const RValue*) { return s->Pop(); });
}
DS_ROUTINE(F_DsStackTop)
{
    DsAnswerOf(result, g_DSStacks, argc, args, 1, [](CDS_Stack* s, const RValue*) { return s->Top(); });
}
DS_ROUTINE(F_DsStackWrite) { DsWriteOf(result, g_DSStacks, argc, args); }
DS_ROUTINE(F_DsStackRead) { DsReadOf(g_DSStacks, argc, args, DS_LegacyArg); }

DS_ROUTINE(F_DsQueueCreate) { CreateIn(g_DSQueues, result); }
DS_ROUTINE(F_DsQueueDestroy) { DestroyIn(g_DSQueues, argc, args); }
DS_ROUTINE(F_DsQueueClear) { DsClearOf(g_DSQueues, argc, args); }
DS_ROUTINE(F_DsQueueCopy) { DsCopyOf(g_DSQueues, argc, args); }
DS_ROUTINE(F_DsQueueSize) { DsSizeOf(result, g_DSQueues, argc, args); }
DS_ROUTINE(F_DsQueueEmpty) { DsEmptyOf(result, g_DSQueues, argc, args); }
DS_ROUTINE(F_DsQueueEnqueue)
{
    DsWith(g_DSQueues, argc, args, 1, [&](CDS_Queue* q, const RValue*) {
        // Starts at 1 because args[0] is the handle. The first value given is also the first one
        // queued.
        for (int i = 1; i < argc; ++i)
            q->Enqueue(&args[i]);
    });
}
DS_ROUTINE(F_DsQueueDequeue)
{
    DsAnswerOf(result, g_DSQueues, argc, args, 1, [](CDS_Queue* q, const RValue*) { return q->Dequeue(); });
}
DS_ROUTINE(F_DsQueueHead)
{
    DsAnswerOf(result, g_DSQueues, argc, args, 1, [](CDS_Queue* q, const RValue*) { return q->Head(); });
}
DS_ROUTINE(F_DsQueueTail)
{
    DsAnswerOf(result, g_DSQueues, argc, args, 1, [](CDS_Queue* q, const RValue*) { return q->Tail(); });
}
DS_ROUTINE(F_DsQueueWrite) { DsWriteOf(result, g_DSQueues, argc, args); }
DS_ROUTINE(F_DsQueueRead) { DsReadOf(g_DSQueues, argc, args, DS_LegacyArg); }

DS_ROUTINE(F_DsPriorityCreate) { CreateIn(g_DSPriorities, result); }
DS_ROUTINE(F_DsPriorityDestroy) { DestroyIn(g_DSPriorities, argc, args); }
DS_ROUTINE(F_DsPriorityClear) { DsClearOf(g_DSPriorities, argc, args); }
DS_ROUTINE(F_DsPriorityCopy) { DsCopyOf(g_DSPriorities, argc, args); }
DS_ROUTINE(F_DsPrioritySize) { DsSizeOf(result, g_DSPriorities, argc, args); }
DS_ROUTINE(F_DsPriorityEmpty) { DsEmptyOf(result, g_DSPriorities, argc, args); }
DS_ROUTINE(F_DsPriorityAdd)
{
    // The 3 covers the handle, the value in a[1] and its priority in a[2], both of which the
    // lambda reads.
    DsWith(g_DSPriorities, argc, args, 3, [](CDS_Priority* p, const RValue* a) { p->Add(&a[1], &a[2]); });
}
DS_ROUTINE(F_DsPriorityChangePriority)
{
    DsWith(g_DSPriorities, argc, args, 3, [](CDS_Priority* p, const RValue* a) { p->ChangePriority(&a[1], &a[2]); });
}
DS_ROUTINE(F_DsPriorityFindPriority)
{
    DsAnswerOf(result, g_DSPriorities, argc, args, 2,
               [](CDS_Priority* p, const RValue* a) { return p->FindPriority(&a[1]); });
}
DS_ROUTINE(F_DsPriorityDeleteValue)
{
    DsWith(g_DSPriorities, argc, args, 2, [](CDS_Priority* p, const RValue* a) { p->DeleteValue(&a[1]); });
}
DS_ROUTINE(F_DsPriorityDeleteMin)
{
    // DeleteMin writes the removed value straight into result, so this goes through DsWith with a
    // capturing lambda, whereas FindMin returns its value through DsAnswerOf.
    DsWith(g_DSPriorities, argc, args, 1, [&](CDS_Priority* p, const RValue*) { p->DeleteMin(&result); });
}
DS_ROUTINE(F_DsPriorityFindMin)
{
    DsAnswerOf(result, g_DSPriorities, argc, args, 1, [](CDS_Priority* p, const RValue*) { return p->FindMin(); });
}
DS_ROUTINE(F_DsPriorityDeleteMax)
{
    DsWith(g_DSPriorities, argc, args, 1, [&](CDS_Priority* p, const RValue*) { p->DeleteMax(&result); });
}
DS_ROUTINE(F_DsPriorityFindMax)
{
    DsAnswerOf(result, g_DSPriorities, argc, args, 1, [](CDS_Priority* p, const RValue*) { return p->FindMax(); });
}
DS_ROUTINE(F_DsPriorityWrite) { DsWriteOf(result, g_DSPriorities, argc, args); }
DS_ROUTINE(F_DsPriorityRead) { DsReadOf(g_DSPriorities, argc, args, PriorityLegacy); }
