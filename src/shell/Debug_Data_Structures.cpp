// The data structures as the editor reads and changes them: the table sizes, one page of a
// container's contents, and the change of one element.
#include "shell/Debug_Data_Structures.h"

#include "core/Console.h"
#include "data/Support_Data_Structures.h"
#include "shell/Debug_Values.h"
#include "vm/Debug_Reply.h"
#include "vm/RValue.h"

namespace {

// Takes the place of the page when the index names no container. It follows the kind, index and
// start that Debug_WriteDsContents has already written.
constexpr uint32_t kMissing = 0xFFFFFFFFu;

// One page of a container's values; element(i) is the value at position i.
template <class Element> void WritePage(DebugReply& reply, int32_t total, int32_t start, Element element)
{
    // Debug_WriteRange writes the page's range and returns how many elements are to follow, so the
    // loop has to write that many.
    const uint32_t count = Debug_WriteRange(reply, total, start);
    for (uint32_t i = 0; i < count; ++i)
        Debug_WriteValue(element(start + int32_t(i)), reply);
}

void Debug_WriteDsList(DebugReply& reply, int32_t index, int32_t start)
{
    const CDS_List* list = g_DSLists.Get(index);
    if (list == nullptr)
        return reply.U32(kMissing);
    // The return type is spelled out because a lambda would otherwise deduce a plain RValue and
    // copy the element.
    WritePage(reply, list->Size(), start, [&](int32_t i) -> const RValue& { return *list->GetPtr(i); });
}

void Debug_WriteDsMap(DebugReply& reply, int32_t index, int32_t start)
{
    // Held until the function returns, so the lookup and the whole walk happen under one lock.
    DsMutexScope lock;
    const CDS_Map* map = g_DSMaps.Get(index);
    if (map == nullptr)
        return reply.U32(kMissing);
    const uint32_t count = Debug_WriteRange(reply, map->Size(), start);
    CDS_Map::Iterator entries(map);
    const DsMapEntry* entry = entries.Next();
    // Entries have no index, so the page's start is reached by stepping: with start 3, three
    // entries are passed over and the fourth is written first. A late page of a large map
    // therefore costs a walk over everything before it.
    for (int32_t i = 0; i < start && entry != nullptr; ++i)
        entry = entries.Next();
    // Once Next has returned null it is not called again; the remaining rounds report the
    // shortfall on the debug console instead of reading an entry.
    for (uint32_t i = 0; i < count; ++i, entry = entry != nullptr ? entries.Next() : nullptr) {
        if (entry == nullptr) {
            g_pDebugConsole->Printf("GetDSMap ERROR: mapSize=%d startIndex=%d count=%d\n", map->Size(), start, int(count));
            continue;
        }
        Debug_WriteValue(entry->m_key, reply);
        Debug_WriteValue(entry->m_value, reply);
    }
}

void Debug_WriteDsStack(DebugReply& reply, int32_t index, int32_t start)
{
    const CDS_Stack* stack = g_DSStacks.Get(index);
    if (stack == nullptr)
        return reply.U32(kMissing);
    // Positions count from the top, which is the last used slot: with m_count 5, position 0 reads
    // slot 4 and position 4 reads slot 0.
    WritePage(reply, stack->Size(), start,
              [&](int32_t i) -> const RValue& { return stack->m_pElements[stack->m_count - 1 - i]; });
}

void Debug_WriteDsQueue(DebugReply& reply, int32_t index, int32_t start)
{
    const CDS_Queue* queue = g_DSQueues.Get(index);
    if (queue == nullptr)
        return reply.U32(kMissing);
    // The live elements start at m_head and are read without wrapping: with m_head 3, position 2
    // is slot 5.
    WritePage(reply, queue->Size(), start, [&](int32_t i) -> const RValue& { return queue->m_pElements[queue->m_head + i]; });
}

void Debug_WriteDsPriority(DebugReply& reply, int32_t index, int32_t start)
{
    const CDS_Priority* priority = g_DSPriorities.Get(index);
    if (priority == nullptr)
        return reply.U32(kMissing);
    const uint32_t count = Debug_WriteRange(reply, priority->Size(), start);
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t at = start + int32_t(i);
        // Values and priorities lie in two parallel arrays under the same index, and go out in
        // array order without sorting.
        Debug_WriteValue(priority->m_pValues[at], reply);
        RValue number = priority->m_pPriorities[at];
        // A priority that is not a real is sent as 0.0, so each value is still followed by a
        // number.
        reply.F64(RValue_Kind(&number) == VALUE_REAL ? number.val : 0.0);
    }
}

void Debug_WriteDsGrid(DebugReply& reply, int32_t index, int32_t start)
{
    const CDS_Grid* grid = g_DSGrids.Get(index);
    if (grid == nullptr)
        return reply.U32(kMissing);
    reply.U32(uint32_t(grid->m_Width));
    reply.U32(uint32_t(grid->m_Height));
    // A start of 0 or more asks for that single column. A negative one asks for the whole grid,
    // which is granted up to 400 cells: 20 by 20 is sent whole, while 21 by 20 makes 420 and sends
    // the dimensions with 0 columns.
    int32_t columns = 1;
    if (start < 0) {
        start = 0;
        // Widened before multiplying, as the product of two large dimensions can overflow 32 bits;
        // 65536 by 65536 would.
        columns = int64_t(grid->m_Width) * grid->m_Height <= 400 ? grid->m_Width : 0;
    }
    // Also catches a grid of width 0, where even column 0 does not exist.
    if (start >= grid->m_Width)
        columns = 0;
    reply.U32(uint32_t(columns));
    // Cells go out column by column, with y rising inside each; the column count written above and
    // the height tell the reader how many follow.
    for (int32_t x = start; x < start + columns; ++x)
        for (int32_t y = 0; y < grid->m_Height; ++y)
            Debug_WriteValue(*grid->Cell(x, y), reply);
}

// Stores a copy of value in the element, with the container's collector proxy made when the
// value needs one.
bool Store(DS_GCProxy** proxy, int32_t kind, void* container, RValue* element, const RValue& value)
{
    DS_AttachProxy(proxy, kind, container, &value);
    DS_StoreValue(element, &value);
    return true;
}

} // namespace

void Debug_WriteDsCounts(DebugReply& reply)
{
    // Clamped because a negative length cast to unsigned would be sent as a count of about four
    // billion.
    reply.U32(uint32_t(std::max(g_DSLists.m_length, 0)));
    reply.U32(uint32_t(std::max(g_DSStacks.m_length, 0)));
    reply.U32(uint32_t(std::max(g_DSMaps.m_length, 0)));
    reply.U32(uint32_t(std::max(g_DSQueues.m_length, 0)));
    reply.U32(uint32_t(std::max(g_DSPriorities.m_length, 0)));
    reply.U32(uint32_t(std::max(g_DSGrids.m_length, 0)));
}

void Debug_WriteDsContents(DebugReply& reply, DebugRequest& request)
{
    const uint32_t count = request.U32();
    reply.U32(count);
    for (uint32_t i = 0; i < count && !request.Failed(); ++i) {
        const uint32_t kind = request.U32();
        const int32_t index = request.I32();
        const int32_t start = request.I32();
        // The three fields are checked before any is written. A request cut short here goes
        // unanswered, as DebugReplyPacket tests Failed() before it sends.
        if (request.Failed())
            return;
        reply.U32(kind);
        reply.U32(uint32_t(index));
        // The echoed start is clamped to 0, but the writers below get the raw one, since a
        // negative start has its own meaning for a grid.
        reply.U32(uint32_t(start < 0 ? 0 : start));
        switch (kind) {
        case 0: Debug_WriteDsList(reply, index, start); break;
        case 1: Debug_WriteDsMap(reply, index, start); break;
        case 2: Debug_WriteDsStack(reply, index, start); break;
        case 3: Debug_WriteDsQueue(reply, index, start); break;
        case 4: Debug_WriteDsPriority(reply, index, start); break;
        case 5: Debug_WriteDsGrid(reply, index, start); break;
        // An unknown kind adds nothing after its three echoed words, and the loop goes on with the
        // next container.
        default: break;
        }
    }
}

bool Debug_SetDsList(int32_t index, int32_t position, const RValue& value)
{
    CDS_List* list = g_DSLists.Get(index);
    if (list == nullptr || position < 0 || position >= list->Size())
        return false;
    return Store(&list->m_pProxy, DS_KIND_LIST, list, list->GetPtr(position), value);
}

bool Debug_SetDsMap(int32_t index, int32_t position, const RValue& value)
{
    DsMutexScope lock;
    CDS_Map* map = g_DSMaps.Get(index);
    if (map == nullptr || position < 0)
        return false;
    // Counts entries in the same walk as Debug_WriteDsMap, so position 2 is the third entry of a
    // page that starts at 0. The position is good for as long as the map keeps its order between
    // the two requests.
    CDS_Map::Iterator entries(map);
    DsMapEntry* entry = entries.Next();
    for (int32_t i = 0; i < position && entry != nullptr; ++i)
        entry = entries.Next();
    // Walking off the end leaves entry null, which gives false. The entry's value is replaced and
    // its key stays.
    return entry != nullptr && Store(&map->m_pProxy, DS_KIND_MAP, map, &entry->m_value, value);
}

bool Debug_SetDsGrid(int32_t index, int32_t column, int32_t row, const RValue& value)
{
    CDS_Grid* grid = g_DSGrids.Get(index);
    if (grid == nullptr || !grid->InGrid(column, row))
        return false;
    return Store(&grid->m_pProxy, DS_KIND_GRID, grid, grid->Cell(column, row), value);
}

bool Debug_SetDsQueue(int32_t index, int32_t position, const RValue& value)
{
    CDS_Queue* queue = g_DSQueues.Get(index);
    if (queue == nullptr || position < 0 || position >= queue->Size())
        return false;
    // Offset by m_head just as in Debug_WriteDsQueue, so a position read from a page names the
    // same element here.
    return Store(&queue->m_pProxy, DS_KIND_QUEUE, queue, &queue->m_pElements[queue->m_head + position], value);
}

bool Debug_SetDsStack(int32_t index, int32_t position, const RValue& value)
{
    CDS_Stack* stack = g_DSStacks.Get(index);
    if (stack == nullptr || position < 0 || position >= stack->Size())
        return false;
    // The same top-first count as Debug_WriteDsStack; position 0 changes the top element.
    return Store(&stack->m_pProxy, DS_KIND_STACK, stack, &stack->m_pElements[stack->m_count - 1 - position], value);
}

bool Debug_SetDsPriority(int32_t index, int32_t position, const RValue& value)
{
    CDS_Priority* priority = g_DSPriorities.Get(index);
    if (priority == nullptr || position < 0 || position >= priority->Size())
        return false;
    // Replaces the value and leaves its priority as it was, so the element's rank does not change.
    return Store(&priority->m_pProxy, DS_KIND_PRIORITY, priority, &priority->m_pValues[position], value);
}

void Debug_SetDsValue(DebugReply& reply, DebugRequest& request)
{
    const uint32_t kind = request.U32();
    // The row is read for every kind, though just the grid uses it, so that the type and value
    // behind it are found at the same place.
    const int32_t index = request.I32(), position = request.I32(), row = request.I32();
    const uint32_t type = request.U32();
    RValue value;
    RValue_SetUndefined(&value);
    // Type 1 carries text; any other type is read as a real.
    if (type == 1) {
        // The text comes with its zero; one without it is cut at its last byte.
        RValue_SetString(&value, request.Text().c_str());
    } else {
        RValue_SetReal(&value, request.F64());
    }
    // Tested once after all the fields, before any container is touched, so a request cut short
    // changes nothing.
    if (request.Failed()) {
        RValue_Free(&value);
        return;
    }
    bool done = false;
    switch (kind) {
    case 0: done = Debug_SetDsList(index, position, value); break;
    case 1: done = Debug_SetDsMap(index, position, value); break;
    case 2: done = Debug_SetDsStack(index, position, value); break;
    case 3: done = Debug_SetDsQueue(index, position, value); break;
    case 4: done = Debug_SetDsPriority(index, position, value); break;
    case 5: done = Debug_SetDsGrid(index, position, row, value); break;
    default: break;
    }
    // The container holds its own copy by now, so the local value is released whether or not the
    // store was done.
    RValue_Free(&value);
    // An unknown kind answers 0 as well, like a missing container or position.
    reply.U32(done ? 1 : 0);
}
