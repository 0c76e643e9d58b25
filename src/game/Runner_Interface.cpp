// The runner-interface table a native library receives. Entries whose runner routine has the
// shape a library calls are the routine itself; the others are small adapters here.
#include "game/Run_Loop.h"
#include "game/Runner_Interface.h"

#include "core/Base64.h"
#include "core/Console.h"
#include "core/Folders.h"
#include "core/Memory_Manager.h"
#include "core/Message_Box.h"
#include "core/Mutex.h"
#include "core/Path_List.h"
#include "core/Timing.h"
#include "data/Buffer_Table.h"
#include "data/DS_Native.h"
#include "data/Function_DS_Routines.h"
#include "data/Save_Area.h"
#include "sprite/Sprite_Runtime.h"
#include "vm/Builtin_Args.h"
#include "vm/Code_Function.h"
#include "vm/Code_Main.h"
#include "vm/Code_Variable.h"
#include "vm/RValue.h"
#include "vm/RefDynamicArrayOfRValue.h"
#include "vm/RuntimeError.h"
#include "vm/Script_Main.h"
#include "vm/Value_Convert.h"
#include "vm/ZqObjectBase.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Text beyond 1023 characters is cut off, since vsnprintf keeps the last of the 1024 bytes for the
// terminator.
void DebugPrint(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // The finished text goes through "%s", so a percent sign in it is not taken for a format a
    // second time.
    g_pDebugConsole->Printf("%s", text);
}

// Unlike DebugPrint this keeps the whole text: a first pass over the arguments only measures the
// length, and a second one formats into a string of that size.
void ErrorPrint(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // The measuring pass uses up args, so the second pass needs its own copy, taken before it.
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    // A negative length means the format could not be processed; nothing is printed then.
    if (length >= 0) {
        std::string text(size_t(length) + 1, '\0');
        std::vsnprintf(text.data(), text.size(), format, again);
        g_pErrorConsole->Printf("%s", text.c_str());
    }
    // Stands outside the branch because the copy must be ended even when measuring failed.
    va_end(again);
}

// These three share the runner's memory manager, so a block obtained from Allocate has to go back
// through Reallocate or Release and not through the library's own heap.
void* Allocate(size_t size) { return MemoryManager::Alloc(size, __FILE__, __LINE__, true); }
void* Reallocate(void* block, size_t size) { return MemoryManager::Realloc(block, size, __FILE__, __LINE__); }
void Release(void* block) { MemoryManager::Free(block); }

// A ptr argument or value reaches a library as an address only when it names a live buffer.
void* PointerOf(const RValue* value)
{
    if (RValue_Kind(value) == VALUE_PTR)
        return Buffer_AddressOfHandle(reinterpret_cast<uintptr_t>(value->ptr));
    return nullptr;
}
void* ArgPointer(const RValue* args, int index) { return PointerOf(&args[index]); }
intptr_t ArgPointerOrNumber(const RValue* args, int index)
{
    // A ptr value has to take the buffer lookup here; passing it on to ArgAsPointerOrNumber would
    // bypass that check. Other kinds are converted there.
    if (RValue_Kind(&args[index]) == VALUE_PTR)
        return reinterpret_cast<intptr_t>(PointerOf(&args[index]));
    return ArgAsPointerOrNumber(args, index);
}
void* ValuePointer(const RValue* value) { return PointerOf(value); }

double ValueReal(const RValue* value)
{
    return RValue_Kind(value) == VALUE_REAL ? value->val : RValue_ToReal(value);
}

uint32_t ValueKind(const RValue* value) { return RValue_Kind(value); }

void ValueRelease(RValue* value) { RValue_Empty(value); }

// Replaces what the value held with a new array and appends the numbers one by one as reals. A
// count of 0 or less gives an empty array, and numbers is then not read.
void ValueNumberArray(RValue* value, int count, const double* numbers)
{
    RValue_Empty(value);
    RefDynamicArrayOfRValue* array = CreateArrayRef();
    // The fields are written directly, which releases nothing, so the old content has to be
    // emptied before this point.
    value->pArray = array;
    value->flags = 0;
    value->kind = VALUE_ARRAY;
    for (int i = 0; i < count; ++i) {
        RValue n;
        RValue_SetReal(&n, numbers[i]);
        ArrayAppendValue(array, &n);
    }
}

void ValueNewStruct(RValue* value)
{
    RValue_Empty(value);
    RValue_NewStruct(value);
}

int FindFunction(const char* name)
{
    // The answer is read from id and not from the call's result; -1 stands unless Function_Find
    // writes another value.
    int32_t id = -1;
    Function_Find(name, &id);
    return id;
}

void SleepPrecise(int64_t microseconds) { Timing_SleepPrecise(microseconds, true); }

// The library owns the mutex and gives it back through MutexDestroy. Lock and unlock cast the
// handle without a check, so they need one that came from here and is still alive.
void* MutexCreate(const char* name) { return new Mutex(name != nullptr ? name : "extension"); }
void MutexDestroy(void* mutex) { delete static_cast<Mutex*>(mutex); }
void MutexLock(void* mutex) { static_cast<Mutex*>(mutex)->Enter(); }
void MutexUnlock(void* mutex) { static_cast<Mutex*>(mutex)->Leave(); }

void PostEvent(int32_t map, int32_t subtype)
{
    // With no handler installed the event is dropped and the map is left alone.
    if (g_pPostAsyncEvent != nullptr)
        g_pPostAsyncEvent(map, subtype);
}

bool MapAddInt64(int32_t map, const char* key, int64_t value) { return DsMapAddInt64(map, key, value); }

bool MapAddBool(int32_t map, const char* key, bool value)
{
    DsMutexScope lock;
    return DsMap_AddBool(map, key, value);
}

bool MapAddValue(int32_t map, const char* key, const RValue* value)
{
    // Held until the function returns, so that the map found below cannot be destroyed through
    // MapDestroy on another thread while the pair is added.
    DsMutexScope lock;
    CDS_Map* found = DsMap_Find(map);
    if (found == nullptr || key == nullptr || value == nullptr)
        return false;
    RValue k;
    RValue_SetUndefined(&k);
    RValue_SetString(&k, key);
    const bool added = found->Add(&k, value);
    // The temporary key is released whether or not the map took the pair.
    RValue_Free(&k);
    return added;
}

void MapDestroy(int32_t map)
{
    DsMutexScope lock;
    DsMap_Destroy(map);
}

void ListAddMap(int32_t list, int32_t map) { DsListAddMap(list, map); }

void ListAddInt64(int32_t list, int64_t value)
{
    if (DsList_Get(list) == nullptr) {
        RuntimeError("Data structure with index does not exist.");
        // Keeps a list that does not exist away from DsListAddInt64, should RuntimeError come
        // back.
        return;
    }
    DsListAddInt64(list, value);
}

// Holds the buffer frame lock for a scope, so the early returns below release it too. It cannot be
// copied, as a second destructor would leave the lock twice.
struct BufferLock
{
    BufferLock() { Buffer_FrameLock().Enter(); }
    ~BufferLock() { Buffer_FrameLock().Leave(); }
    BufferLock(const BufferLock&) = delete;
    BufferLock& operator=(const BufferLock&) = delete;
};

bool BufferCopyOut(int32_t index, uint8_t** block, int32_t* length)
{
    BufferLock lock;
    IBuffer* buffer = Buffer_Get(index);
    if (buffer == nullptr)
        return false;
    // Copies from offset 0 up to the used size, not the whole allocation. When the buffer is
    // missing, block and length are left as the caller set them.
    buffer->CopyOut(block, length, 0, buffer->m_UsedSize);
    return true;
}

// Answers -1 when there is no such buffer, otherwise whatever Buffer_CopyInto returns. Only a
// buffer of the wrap type is written with wrapping on.
int32_t BufferWriteAt(int32_t index, const uint8_t* bytes, int32_t length, int32_t offset)
{
    BufferLock lock;
    IBuffer* buffer = Buffer_Get(index);
    if (buffer == nullptr)
        return -1;
    return Buffer_CopyInto(buffer, bytes, length, 0, length, offset, true, buffer->m_Type == eBuffer_Wrap, false);
}

int32_t BufferCreate(int32_t size, int32_t type, int32_t alignment) { return Buffer_Create(size, type, alignment); }
IBuffer* BufferOf(int32_t index) { return Buffer_Get(index); }
// A missing buffer answers 0, the same as a cursor at the start; a caller that must tell them
// apart asks BufferOf first.
int32_t BufferPosition(int32_t index)
{
    IBuffer* buffer = Buffer_Get(index);
    return buffer != nullptr ? buffer->m_Cursor : 0;
}
// This is the address of the buffer's own storage, not a copy, and the frame lock is not held once
// it is handed out.
void* BufferData(int32_t index)
{
    IBuffer* buffer = Buffer_Get(index);
    return buffer != nullptr ? buffer->m_pData : nullptr;
}

// Nothing in the runner reads it; libraries that write here change nothing.
int32_t s_unusedVariable = 0;

int32_t ListCreate() { return DsListCreate(); }
void MapAddList(int32_t map, const char* key, int32_t list) { DsMapAddList(map, key, list); }
void MapClear(int32_t map) { DsMapClear(map); }
void ListClear(int32_t list) { DsListClear(list); }

bool ReadExists(const char* name) { return ReadFileExists(name); }
bool SaveExists(const char* name) { return SaveFileExists(name); }

// Copies the whole path or nothing. The size includes the terminator, so a path of 9 characters
// needs 10 bytes; on failure out is left untouched.
bool CopyPath(const std::string& path, char* out, int32_t size)
{
    if (path.empty() || out == nullptr || size <= 0 || path.size() >= size_t(size))
        return false;
    std::memcpy(out, path.c_str(), path.size() + 1);
    return true;
}
// A library may open the path as a file or as a folder: it gets the entry the game spelt.
bool ResolveRead(const char* name, char* out, int32_t size)
{
    return CopyPath(ResolveReadPath(name, EntryKind::Either), out, size);
}
bool ResolveSave(const char* name, char* out, int32_t size)
{
    return CopyPath(ResolveSavePath(name, EntryKind::Either), out, size);
}

bool Base64Encode(const void* source, int32_t length, char* out, int32_t size)
{
    // Every 3 source bytes, or part of them, become 4 characters, and one further group of 4 is
    // demanded, which leaves space for a terminator. For 5 bytes that is 2 groups, so size must be
    // at least 12: 12 / 4 - 1 is 2, while 11 gives 1 and is refused.
    if (size <= 3 || length < 0 || size / 4 - 1 < (length + 2) / 3)
        return false;
    Base64_Encode(source, length, out);
    return true;
}

// A prefix of 1 adds an entry for what begins with the path, 0 one for the exact path. A path the
// list already matches is not pushed again, so repeated calls do not make the list grow.
void AddListEntry(PathListNode** list, const char* path, int prefix)
{
    if (path == nullptr || PathList_Matches(*list, path))
        return;
    PathList_Push(list, path, prefix);
}
void ReadPrefixAdd(const char* path) { AddListEntry(&g_AllowedReadPaths, path, 1); }
void ReadExactAdd(const char* path) { AddListEntry(&g_AllowedReadPaths, path, 0); }
void WritePrefixAdd(const char* path) { AddListEntry(&g_AllowedWritePaths, path, 1); }
void WriteExactAdd(const char* path) { AddListEntry(&g_AllowedWritePaths, path, 0); }
bool ReadPrefixMatches(const char* path) { return path != nullptr && PathList_MatchesPrefix(g_AllowedReadPaths, path); }
bool WriteMatches(const char* path) { return path != nullptr && PathList_Matches(g_AllowedWritePaths, path); }
void ReadListAdd(const char* path, bool prefix) { PathList_Push(&g_AllowedReadPaths, path, prefix ? 1 : 0); }
bool FolderExists(const char* path) { return path != nullptr && DirectoryExists(path); }
const char* SaveDirectory() { return GetSaveDirectory().c_str(); }

// The struct a value holds, or null.
ZqObjectBase* StructOf(RValue* value)
{
    return value != nullptr && RValue_Kind(value) == VALUE_OBJECT ? value->pObj : nullptr;
}

// The setter is a template argument, so each use in MakeTable is a plain function with its own
// address, which a table slot needs. A value that is not a struct, or a null name, makes the call
// do nothing.
template <typename T, void (*Set)(ZqObjectBase*, const char*, T, uint32_t)>
void SetMember(RValue* structValue, const char* name, T value)
{
    if (ZqObjectBase* obj = StructOf(structValue); obj != nullptr && name != nullptr)
        Set(obj, name, value, RVF_DEFAULT_MEMBER);
}

// Null covers a value that is not a struct, a null name and a failed lookup alike.
RValue* FindMember(RValue* structValue, const char* name)
{
    ZqObjectBase* obj = StructOf(structValue);
    return obj != nullptr && name != nullptr ? obj->FindVarByName(name) : nullptr;
}

// On entry count holds the space in names, on return the number filled in; the result is the total
// number of members. With 5 members and space for 3, three names are written, count becomes 3 and
// 5 is returned. Passing null for names writes nothing but still returns the total, so a first
// call can size the array.
int32_t MemberNames(RValue* structValue, const char** names, int32_t* count)
{
    ZqObjectBase* obj = StructOf(structValue);
    const int32_t room = count != nullptr ? *count : 0;
    int32_t filled = 0, members = 0;
    if (obj != nullptr && obj->m_properties != nullptr) {
        int32_t pos = 0, key = 0;
        while (PropertyMap_Next(obj->m_properties, &pos, &key) != nullptr) {
            if (filled < room && names != nullptr)
                names[filled++] = Variable_GetName(key);
            // Counted outside the check, so the walk goes on to the full total after names has
            // filled up.
            ++members;
        }
    }
    if (count != nullptr)
        *count = filled;
    return members;
}

// The index counts from 0, but the message shows it from 1. An object kind with a null pointer is
// refused like any other wrong type, and the caller gets null.
RValue* ArgStruct(RValue* args, int index)
{
    if (RValue_Kind(&args[index]) == VALUE_OBJECT && args[index].pObj != nullptr)
        return &args[index];
    RuntimeError("%s argument %d incorrect type (%s) expecting a struct (object)",
                 g_CurrentBuiltinName != nullptr ? g_CurrentBuiltinName : "", index + 1, RValue_KindName(&args[index]));
    return nullptr;
}

// The signature is lost in the cast, so a library must call each slot with exactly the parameters
// and result of the function stored there. Changing an adapter's signature changes the interface.
template <typename F>
void* Entry(F f)
{
    return reinterpret_cast<void*>(f);
}

// The slot numbers are the contract with the libraries: an entry must not move, and a new one
// needs a free slot.
ZqRunnerInterface MakeTable()
{
    // Value-initialised, so a slot that nothing below assigns is null and not a stray address.
    ZqRunnerInterface t{};
    void** e = t.entries;
    e[0] = Entry(DebugPrint);
    e[1] = Entry(ErrorPrint);
    e[2] = Entry(ShowMessage);
    e[3] = Entry(RuntimeError);
    e[4] = Entry(Allocate);
    e[5] = Entry(Reallocate);
    e[6] = Entry(Release);
    e[7] = Entry(StringDup);
    e[8] = Entry(ZqGB);
    e[9] = Entry(ZqGF);
    e[10] = Entry(ZqGR);
    e[11] = Entry(ZqGI32);
    e[12] = Entry(ZqGU32);
    e[13] = Entry(ArgAsInt64);
    e[14] = Entry(ArgPointer);
    e[15] = Entry(ArgPointerOrNumber);
    e[16] = Entry(ZqGS);
    e[17] = Entry(RValue_ToBool);
    e[18] = Entry(ValueReal);
    e[19] = Entry(ValuePointer);
    e[20] = Entry(RValue_ToInt64);
    e[21] = Entry(RValue_ToInt32);
    e[22] = Entry(RValue_Hash);
    e[23] = Entry(RValue_SetIndexed);
    e[24] = Entry(RValue_GetIndexed);
    e[25] = Entry(RValue_Assign);
    e[26] = Entry(ValueKind);
    e[27] = Entry(ValueRelease);
    e[28] = Entry(RValue_SetString);
    e[29] = Entry(ValueNumberArray);
    e[30] = Entry(Script_Find);
    e[31] = nullptr;
    e[32] = Entry(FindFunction);
    e[38] = Entry(Sprite_AddAsyncRequest);
    e[39] = Entry(Timing_Time);
    e[40] = Entry(SleepPrecise);
    e[41] = Entry(MutexCreate);
    e[42] = Entry(MutexDestroy);
    e[43] = Entry(MutexLock);
    e[44] = Entry(MutexUnlock);
    e[RUNNER_INTERFACE_POST_EVENT] = Entry(PostEvent);
    e[47] = Entry(DsMap_CreateFromPairs);
    e[48] = Entry(DsMapAddDouble);
    e[49] = Entry(DsMapAddString);
    e[50] = Entry(MapAddInt64);
    e[51] = Entry(BufferCopyOut);
    e[52] = Entry(BufferWriteAt);
    e[53] = Entry(BufferCreate);
    // This slot holds the address of a variable, not a function.
    e[54] = &s_unusedVariable;
    e[56] = Entry(ListCreate);
    e[57] = Entry(MapAddList);
    e[58] = Entry(ListAddMap);
    e[59] = Entry(MapClear);
    e[60] = Entry(ListClear);
    e[61] = Entry(ReadExists);
    e[62] = Entry(ResolveRead);
    e[63] = Entry(SaveExists);
    e[64] = Entry(ResolveSave);
    e[65] = Entry(Base64Encode);
    e[66] = Entry(ListAddInt64);
    e[67] = Entry(ReadPrefixAdd);
    e[68] = Entry(ReadExactAdd);
    e[69] = Entry(WritePrefixAdd);
    e[70] = Entry(WriteExactAdd);
    e[71] = Entry(RValue_KindName);
    e[72] = Entry(MapAddBool);
    e[73] = Entry(MapAddValue);
    e[74] = Entry(MapDestroy);
    e[75] = Entry(ValueNewStruct);
    e[76] = Entry(SetMember<bool, SetVarBool>);
    e[77] = Entry(SetMember<double, SetVarReal>);
    e[78] = Entry(SetMember<int32_t, SetVarInt>);
    e[79] = Entry(SetMember<const RValue*, SetVarRValue>);
    e[80] = Entry(SetMember<const char*, SetVarString>);
    e[81] = Entry(ReadPrefixMatches);
    e[82] = Entry(WriteMatches);
    e[83] = Entry(ReadListAdd);
    e[84] = Entry(FolderExists);
    e[85] = Entry(BufferOf);
    e[86] = Entry(BufferPosition);
    e[87] = Entry(BufferData);
    e[88] = Entry(SaveDirectory);
    // Shares the 32-bit integer setter of slot 78, so it has to come after that assignment.
    e[89] = e[78];
    e[90] = Entry(SetMember<int64_t, SetVarInt64>);
    e[91] = Entry(FindMember);
    e[92] = Entry(MemberNames);
    e[93] = Entry(ArgStruct);
    // Runs last, so the hook sees the finished entries and what it writes stands.
    if (g_pFillNetInterfaceEntries != nullptr)
        g_pFillNetInterfaceEntries(t);
    return t;
}

} // namespace

// The table is built on the first call and the same address is returned from then on. The network
// hook must therefore be installed before that call; one set later is not asked for its entries.
const ZqRunnerInterface* RunnerInterface_Get()
{
    static const ZqRunnerInterface s_table = MakeTable();
    return &s_table;
}
