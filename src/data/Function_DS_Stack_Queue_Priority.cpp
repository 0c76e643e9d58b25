// ds_stack, ds_queue and ds_priority built-ins. None of them takes "DsMutex".
#include "data/Function_DS_Routines.h"

namespace {
template <class T> void CreateIn(DsTable<T>& table, RValue& result)
{
    int32_t handle = table.FindFreeSlot();
    table.m_pSlots[handle] = new T();
    DS_ResultReal(result, handle);
}

template <class T> void DestroyIn(DsTable<T>& table, const RValue* args)
{
    int32_t handle = ZqGI32(args, 0);
    if (!table.Valid(handle)) {
        DS_MissingError();
        return;
    }
    T* container = table.m_pSlots[handle];
    table.m_pSlots[handle] = nullptr;
    delete container;
}
} // namespace

DS_ROUTINE(F_DsStackCreate) { CreateIn(g_DSStacks, result); }
DS_ROUTINE(F_DsStackDestroy)
{
    DsArgs a(argc, args, 1);
    DestroyIn(g_DSStacks, a());
}
DS_ROUTINE(F_DsStackClear)
{
    DsArgs a(argc, args, 1);
    if (CDS_Stack* s = DsArg(g_DSStacks, a(), 0))
        s->Clear();
}
DS_ROUTINE(F_DsStackCopy)
{
    DsArgs a(argc, args, 2);
    CDS_Stack* target = DsArg(g_DSStacks, a(), 0);
    CDS_Stack* source = target ? DsArg(g_DSStacks, a(), 1) : nullptr;
    if (source)
        target->Copy(source);
}
DS_ROUTINE(F_DsStackSize)
{
    DsArgs a(argc, args, 1);
    if (CDS_Stack* s = DsArg(g_DSStacks, a(), 0))
        DS_ResultReal(result, s->Size());
}
DS_ROUTINE(F_DsStackEmpty)
{
    DsArgs a(argc, args, 1);
    if (CDS_Stack* s = DsArg(g_DSStacks, a(), 0))
        DS_ResultReal(result, s->Size() == 0 ? 1 : 0);
}
DS_ROUTINE(F_DsStackPush)
{
    if (argc < 2) {
        DS_MissingError();
        return;
    }
    if (CDS_Stack* s = DsArg(g_DSStacks, args, 0))
        for (int i = 1; i < argc; ++i)
            s->Push(&args[i]);
}
DS_ROUTINE(F_DsStackPop)
{
    DsArgs a(argc, args, 1);
    if (CDS_Stack* s = DsArg(g_DSStacks, a(), 0))
        if (RValue* v = s->Pop())
            DS_ResultCopy(result, v);
}
DS_ROUTINE(F_DsStackTop)
{
    DsArgs a(argc, args, 1);
    if (CDS_Stack* s = DsArg(g_DSStacks, a(), 0))
        if (RValue* v = s->Top())
            DS_ResultCopy(result, v);
}
DS_ROUTINE(F_DsStackWrite)
{
    DsArgs a(argc, args, 1);
    if (CDS_Stack* s = DsArg(g_DSStacks, a(), 0))
        DS_ResultText(result, s->WriteText());
}
DS_ROUTINE(F_DsStackRead)
{
    DsArgs a(argc, args, 2);
    if (CDS_Stack* s = DsArg(g_DSStacks, a(), 0))
        s->ReadText(DS_TextArg(a(), 1), DS_LegacyArg(argc, a()));
}

DS_ROUTINE(F_DsQueueCreate) { CreateIn(g_DSQueues, result); }
DS_ROUTINE(F_DsQueueDestroy)
{
    DsArgs a(argc, args, 1);
    DestroyIn(g_DSQueues, a());
}
DS_ROUTINE(F_DsQueueClear)
{
    DsArgs a(argc, args, 1);
    if (CDS_Queue* q = DsArg(g_DSQueues, a(), 0))
        q->Clear();
}
DS_ROUTINE(F_DsQueueCopy)
{
    DsArgs a(argc, args, 2);
    CDS_Queue* target = DsArg(g_DSQueues, a(), 0);
    CDS_Queue* source = target ? DsArg(g_DSQueues, a(), 1) : nullptr;
    if (source)
        target->Copy(source);
}
DS_ROUTINE(F_DsQueueSize)
{
    DsArgs a(argc, args, 1);
    if (CDS_Queue* q = DsArg(g_DSQueues, a(), 0))
        DS_ResultReal(result, q->Size());
}
DS_ROUTINE(F_DsQueueEmpty)
{
    DsArgs a(argc, args, 1);
    if (CDS_Queue* q = DsArg(g_DSQueues, a(), 0))
        DS_ResultReal(result, q->Size() == 0 ? 1 : 0);
}
DS_ROUTINE(F_DsQueueEnqueue)
{
    DsArgs a(argc, args, 1);
    if (CDS_Queue* q = DsArg(g_DSQueues, a(), 0))
        for (int i = 1; i < argc; ++i)
            q->Enqueue(&args[i]);
}
DS_ROUTINE(F_DsQueueDequeue)
{
    DsArgs a(argc, args, 1);
    if (CDS_Queue* q = DsArg(g_DSQueues, a(), 0))
        if (RValue* v = q->Dequeue())
            DS_ResultCopy(result, v);
}
DS_ROUTINE(F_DsQueueHead)
{
    DsArgs a(argc, args, 1);
    if (CDS_Queue* q = DsArg(g_DSQueues, a(), 0))
        if (RValue* v = q->Head())
            DS_ResultCopy(result, v);
}
DS_ROUTINE(F_DsQueueTail)
{
    DsArgs a(argc, args, 1);
    if (CDS_Queue* q = DsArg(g_DSQueues, a(), 0))
        if (RValue* v = q->Tail())
            DS_ResultCopy(result, v);
}
DS_ROUTINE(F_DsQueueWrite)
{
    DsArgs a(argc, args, 1);
    if (CDS_Queue* q = DsArg(g_DSQueues, a(), 0))
        DS_ResultText(result, q->WriteText());
}
DS_ROUTINE(F_DsQueueRead)
{
    DsArgs a(argc, args, 2);
    if (CDS_Queue* q = DsArg(g_DSQueues, a(), 0))
        q->ReadText(DS_TextArg(a(), 1), DS_LegacyArg(argc, a()));
}

DS_ROUTINE(F_DsPriorityCreate) { CreateIn(g_DSPriorities, result); }
DS_ROUTINE(F_DsPriorityDestroy)
{
    DsArgs a(argc, args, 1);
    DestroyIn(g_DSPriorities, a());
}
DS_ROUTINE(F_DsPriorityClear)
{
    DsArgs a(argc, args, 1);
    if (CDS_Priority* p = DsArg(g_DSPriorities, a(), 0))
        p->Clear();
}
DS_ROUTINE(F_DsPriorityCopy)
{
    DsArgs a(argc, args, 2);
    CDS_Priority* target = DsArg(g_DSPriorities, a(), 0);
    CDS_Priority* source = target ? DsArg(g_DSPriorities, a(), 1) : nullptr;
    if (source)
        target->Copy(source);
}
DS_ROUTINE(F_DsPrioritySize)
{
    DsArgs a(argc, args, 1);
    if (CDS_Priority* p = DsArg(g_DSPriorities, a(), 0))
        DS_ResultReal(result, p->Size());
}
DS_ROUTINE(F_DsPriorityEmpty)
{
    DsArgs a(argc, args, 1);
    if (CDS_Priority* p = DsArg(g_DSPriorities, a(), 0))
        DS_ResultReal(result, p->Size() == 0 ? 1 : 0);
}
DS_ROUTINE(F_DsPriorityAdd)
{
    DsArgs a(argc, args, 3);
    if (CDS_Priority* p = DsArg(g_DSPriorities, a(), 0))
        p->Add(&a[1], &a[2]);
}
DS_ROUTINE(F_DsPriorityChangePriority)
{
    DsArgs a(argc, args, 3);
    if (CDS_Priority* p = DsArg(g_DSPriorities, a(), 0))
        p->ChangePriority(&a[1], &a[2]);
}
DS_ROUTINE(F_DsPriorityFindPriority)
{
    DsArgs a(argc, args, 2);
    if (CDS_Priority* p = DsArg(g_DSPriorities, a(), 0))
        if (RValue* v = p->FindPriority(&a[1]))
            DS_ResultCopy(result, v);
}
DS_ROUTINE(F_DsPriorityDeleteValue)
{
    DsArgs a(argc, args, 2);
    if (CDS_Priority* p = DsArg(g_DSPriorities, a(), 0))
        p->DeleteValue(&a[1]);
}
DS_ROUTINE(F_DsPriorityDeleteMin)
{
    DsArgs a(argc, args, 1);
    if (CDS_Priority* p = DsArg(g_DSPriorities, a(), 0))
        p->DeleteMin(&result);
}
DS_ROUTINE(F_DsPriorityFindMin)
{
    DsArgs a(argc, args, 1);
    if (CDS_Priority* p = DsArg(g_DSPriorities, a(), 0))
        if (RValue* v = p->FindMin())
            DS_ResultCopy(result, v);
}
DS_ROUTINE(F_DsPriorityDeleteMax)
{
    DsArgs a(argc, args, 1);
    if (CDS_Priority* p = DsArg(g_DSPriorities, a(), 0))
        p->DeleteMax(&result);
}
DS_ROUTINE(F_DsPriorityFindMax)
{
    DsArgs a(argc, args, 1);
    if (CDS_Priority* p = DsArg(g_DSPriorities, a(), 0))
        if (RValue* v = p->FindMax())
            DS_ResultCopy(result, v);
}
DS_ROUTINE(F_DsPriorityWrite)
{
    DsArgs a(argc, args, 1);
    if (CDS_Priority* p = DsArg(g_DSPriorities, a(), 0))
        DS_ResultText(result, p->WriteText());
}
DS_ROUTINE(F_DsPriorityRead)
{
    DsArgs a(argc, args, 2);
    if (CDS_Priority* p = DsArg(g_DSPriorities, a(), 0))
        p->ReadText(DS_TextArg(a(), 1), argc == 3 && ZqGB(a(), 2));
}
