/*
 * Queues buffer saves and loads and turns each queue into one request on the asynchronous list. A
 * save copies its bytes out of the buffer when it is queued; a load pins the buffer through its
 * reference count until the request is finished. Outside a group a call makes its request at once
 * under the folder "default"; inside one the files wait for the end of the group, whose name is
 * the folder. The request's tick, Process, does the file work and marks the record done, then
 * Complete unpins the buffers and builds the event's map. The queues and the group name are plain
 * globals used without a lock.
 */
#include "net/Buffer_Async.h"

#include "core/Console.h"
#include "core/Memory_Manager.h"
#include "data/Buffer_Table.h"
#include "data/DS_Native.h"
#include "core/Path_List.h"
#include "data/Save_Area.h"
#include "vm/RValue.h"
#include "vm/RuntimeError.h"
#include "vm/Builtin_Args.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

constexpr int32_t ASYNC_SAVE_LOAD = 72;

// The open group (null when none) and the files queued for the next request, newest first.
char* g_GroupName = nullptr;
AsyncFileRecord* g_QueuedSaves = nullptr;
AsyncFileRecord* g_QueuedLoads = nullptr;

// Kept options; none changes how files are saved or loaded here.
std::string g_Subtitle, g_SlotTitle;
bool g_ShowDialog = false;
int32_t g_SavePadIndex = 0, g_SaveSlotSize = 0, g_OutOfSpaceMessage = 0, g_AccountIndex = -1, g_CreateBackup = 0;

// Frees a whole chain with the names and data copies it owns. The next pointer is read before its
// record is deleted, and a null chain does nothing.
void FreeRecords(AsyncFileRecord* record)
{
    while (record != nullptr) {
        AsyncFileRecord* next = record->pNext;
        std::free(record->pName);
        std::free(record->pData);
        delete record;
        record = next;
    }
}

// Gives back the reference BufferAsync_Load took. The buffer may have gone since then, so a bad
// handle or an empty slot costs only a log line. The count goes down here but the buffer is not
// deleted.
void UnpinBuffer(int32_t handle)
{
    int32_t capacity = 0;
    Buffer_CountInUse(&capacity);
    if (handle < 0 || handle >= capacity) {
        g_pDebugConsole->Printf("Attempting to dec buffer ref count on buffer with invalid index %d\n", handle);
        return;
    }
    IBuffer* buffer = Buffer_Get(handle);
    if (buffer == nullptr) {
        g_pDebugConsole->Printf("Attempting to dec buffer ref count on buffer that doesn't exist index: %d\n", handle);
        return;
    }
    if (--buffer->m_RefCount < 0)
        g_pDebugConsole->Printf("Decrementing buffer ref count to less than zero\n");
}

// A name that is used as given: a long-path name, or any name when there is no folder.
std::string FolderPath(const std::string& folder, const char* name)
{
    if (std::strncmp(name, "\\\\?\\", 4) == 0 || folder.empty())
        return name;
    // The folder "default" and the name "a.sav" give "default/a.sav".
    return folder + "/" + name;
}

// Handles all the files of the request in one call and then marks it done. A file that fails sets
// m_status to 0, which nothing sets back to 1, and the files after it are still handled, so the
// status means that every file went well.
void Process(HTTP_REQ_CONTEXT* base)
{
    auto* request = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(base);
    // A second tick of a finished request must not write or load its files again.
    if (request->m_state.load(std::memory_order_relaxed) == HTTP_STATE_DONE)
        return;
    for (AsyncFileRecord* record = request->m_pRecords; record != nullptr; record = record->pNext) {
        const std::string path = FolderPath(request->m_pFolder, record->pName);
        if (request->m_bSave) {
            if (!WriteFileUtf8(path.c_str(), record->pData, size_t(record->size)))
                request->m_status = 0;
            continue;
        }
        // Four places are tried in turn: the save area and the read area with the folder, then
        // both again with the bare name. A load of "a.sav" therefore prefers "default/a.sav" and
        // still finds a file that was stored without a folder.
        size_t length = 0;
        uint8_t* bytes = LoadFileFromSavePath(path.c_str(), &length);
        if (bytes == nullptr)
            bytes = LoadFileFromReadPath(path.c_str(), &length);
        if (bytes == nullptr)
            bytes = LoadFileFromSavePath(record->pName, &length);
        if (bytes == nullptr)
            bytes = LoadFileFromReadPath(record->pName, &length);
        // Buffer_CopyInto is given the length as an int32_t, so a longer file counts as failed,
        // just like one that was not found.
        if (bytes == nullptr || length > size_t(INT32_MAX)) {
            MM_FREE(bytes);
            request->m_status = 0;
            continue;
        }
        // The buffer is looked up again by its handle, as time has passed since the load was
        // queued. With no buffer there the bytes are dropped and the status stays as it was.
        if (IBuffer* buffer = Buffer_Get(record->buffer))
            Buffer_CopyInto(buffer, bytes, int32_t(length), 0, record->size, record->offset, true, false, false);
        MM_FREE(bytes);
    }
    request->m_state.store(HTTP_STATE_DONE, std::memory_order_relaxed);
}

// Loads give back one pin for each record, so a buffer queued twice in a group is unpinned twice.
// Saves took none, since they work on a copy. The map goes to the caller through asyncLoad, and
// the records stay until the request's destructor frees them.
int32_t Complete(HTTP_REQ_CONTEXT* base, void*, int32_t* asyncLoad)
{
    auto* request = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(base);
    if (!request->m_bSave)
        for (AsyncFileRecord* record = request->m_pRecords; record != nullptr; record = record->pNext)
            UnpinBuffer(record->buffer);
    *asyncLoad = DsMap_CreateFromPairs(3, "id", double(request->m_id), nullptr, "status", double(request->m_status),
                                       nullptr, "error", double(request->m_error), nullptr);
    return ASYNC_SAVE_LOAD;
}

int32_t Count(const AsyncFileRecord* record)
{
    int32_t count = 0;
    for (; record != nullptr; record = record->pNext)
        ++count;
    return count;
}

// Takes over the queued files and hands them to a new request, whose id it returns. Both queues
// can be emptied at once because QueueableBuffer lets only one of them hold files. The request
// links itself into the list while it is built, so no pointer to it is kept here.
int32_t MakeRequest(bool save, const char* folder, int32_t group)
{
    AsyncFileRecord* records = save ? g_QueuedSaves : g_QueuedLoads;
    g_QueuedSaves = g_QueuedLoads = nullptr;
    if (!save) {
        const int32_t count = Count(records);
        if (count > 1) {
            // Only a group of two or more loads gets this check. The first name ReadFileExists
            // accepts ends the whole group: the pins are released and the chain freed before the
            // error is raised, because no request will exist to do either.
            for (AsyncFileRecord* record = records; record != nullptr; record = record->pNext) {
                g_pDebugConsole->Printf("LOAD: checking file %s\n", record->pName);
                if (!ReadFileExists(record->pName))
                    continue;
                g_pDebugConsole->Printf("LOAD: numFiles %d, numBundleFiles %d\n", count, 1);
                for (AsyncFileRecord* pinned = records; pinned != nullptr; pinned = pinned->pNext)
                    UnpinBuffer(pinned->buffer);
                FreeRecords(records);
                RuntimeError("Do not mix buffer loads from bundle and savedata in one group.");
                return -1;
            }
        }
        g_pDebugConsole->Printf("LOAD: numFiles %d, numBundleFiles %d\n", count, 0);
    }
    auto* request = new ASYNC_SAVE_LOAD_REQ_CONTEXT(records, folder, save, group);
    return request->m_id;
}

// The name is copied, a null one as an empty text, but data is taken over as it is. Both belong to
// the record from here on and go in FreeRecords.
AsyncFileRecord* NewRecord(int32_t buffer, const char* name, uint8_t* data, int32_t size, int32_t offset)
{
    return new AsyncFileRecord{nullptr, buffer, StringDup(name != nullptr ? name : ""), data, size, offset};
}

// Copies the range of the buffer that lies inside it: a negative size is the whole buffer, the
// offset is clamped into the block and the range cut at its end (a wrap buffer's goes round).
uint8_t* CopyRange(const IBuffer& buffer, int32_t offset, int32_t size, int32_t* count)
{
    // The sums are done in 64 bits, so no offset and size from a script can overflow them.
    int64_t total = buffer.m_Size, left = size < 0 ? total : size, at = offset;
    *count = 0;
    // An empty buffer or a size of zero gives null with a count of 0; BufferAsync_Save still
    // queues the file.
    if (total <= 0 || buffer.m_pData == nullptr || left <= 0)
        return nullptr;
    if (buffer.m_Type == eBuffer_Wrap) {
        // The remainder keeps the sign of the offset, hence the correction: in a buffer of 10
        // bytes an offset of -3 stays -3 and then becomes 7.
        at %= total;
        if (at < 0)
            at += total;
        if (left > INT32_MAX)
            left = INT32_MAX;
    } else {
        // In a buffer of 10 bytes an offset of 15 becomes 9, and a size of 4 is then cut to 1; an
        // offset of -2 becomes 0.
        at = at < 0 ? 0 : (at > total - 1 ? total - 1 : at);
        if (left > total - at)
            left = total - at;
    }
    auto* bytes = static_cast<uint8_t*>(std::malloc(size_t(left)));
    // A wrap buffer of 10 bytes read from offset 7 for 15 bytes is copied in pieces of 3, 10 and
    // 2, restarting at 0 after the first. Other types need one piece, as their range was cut
    // above.
    for (int64_t written = 0; written < left;) {
        const int64_t piece = std::min(total - at, left - written);
        std::memcpy(bytes + written, buffer.m_pData + at, size_t(piece));
        written += piece;
        at = 0;
    }
    *count = int32_t(left);
    return bytes;
}

// A temporary location is admitted only inside the system's temporary folder, both resolved.
void AdmitTemporaryLocation(const char* text)
{
    // The error_code form reports a failure without throwing. No temporary folder then means that
    // no location is admitted.
    std::error_code error;
    const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
    char* resolvedTemporary = error ? nullptr : realpath(temporary.c_str(), nullptr);
    // realpath follows links and removes ".." parts, so the comparison sees where the location
    // really lies. It answers null for a path that does not exist, which is refused too.
    char* resolved = text != nullptr ? realpath(text, nullptr) : nullptr;
    bool inside = false;
    if (resolved != nullptr && resolvedTemporary != nullptr) {
        const size_t length = std::strlen(resolvedTemporary);
        // A matching prefix is not enough, it must end where a path part ends: with "/tmp" as the
        // folder, "/tmp" and "/tmp/game" pass but "/tmpgame" does not. The last test is for a
        // folder that itself ends in a slash.
        inside = std::strncmp(resolved, resolvedTemporary, length) == 0 &&
                 (resolved[length] == '\0' || resolved[length] == '/' || resolvedTemporary[length - 1] == '/');
    }
    if (inside)
        PathList_Push(&g_AllowedWritePaths, resolved, 1);
    else
        g_pDebugConsole->Printf("buffer_async_group_option: temprloc \"%s\" is not inside the temporary folder; ignored\n",
                                text != nullptr ? text : "");
    std::free(resolved);
    std::free(resolvedTemporary);
}

// A group holds saves or loads, never both; the buffer must exist.
IBuffer* QueueableBuffer(const AsyncFileRecord* otherKind, int32_t handle)
{
    // The caller passes the queue of the opposite kind, which is non-null as soon as it holds a
    // file.
    if (otherKind != nullptr) {
        RuntimeError("mixing async save and loads in the same group");
        return nullptr;
    }
    IBuffer* buffer = Buffer_Get(handle);
    if (buffer == nullptr)
        RuntimeError("Illegal Buffer Index %d", handle);
    return buffer;
}

} // namespace

// The base constructor puts the request at the head of the list. The folder is copied because
// BufferAsync_GroupEnd frees the group name right after the request is made, while the records are
// taken over.
ASYNC_SAVE_LOAD_REQ_CONTEXT::ASYNC_SAVE_LOAD_REQ_CONTEXT(AsyncFileRecord* records, const char* folder, bool save,
                                                         int32_t group)
    : HTTP_REQ_CONTEXT(nullptr, 0, Complete, nullptr, nullptr, false), m_pRecords(records),
      m_pFolder(StringDup(folder)), m_bSave(save), m_group(group)
{
    // The base constructor has no parameter for the tick, so it is set here; without it nothing
    // would call Process.
    m_pfnTick = Process;
}

ASYNC_SAVE_LOAD_REQ_CONTEXT::~ASYNC_SAVE_LOAD_REQ_CONTEXT()
{
    FreeRecords(m_pRecords);
    std::free(m_pFolder);
}

int32_t BufferAsync_Save(int32_t handle, const char* name, int32_t offset, int32_t size)
{
    IBuffer* buffer = QueueableBuffer(g_QueuedLoads, handle);
    if (buffer == nullptr)
        return -1;
    int32_t count = 0;
    // The bytes are taken now, so later changes to the buffer do not reach the file. That is also
    // why the record needs no handle and gets -1.
    uint8_t* bytes = CopyRange(*buffer, offset, size, &count);
    AsyncFileRecord* record = NewRecord(-1, name, bytes, count, offset);
    // Adding at the front means that Process meets a group's files in the reverse of the order
    // they were queued.
    record->pNext = g_QueuedSaves;
    g_QueuedSaves = record;
    return g_GroupName != nullptr ? -1 : MakeRequest(true, "default", 0);
}

int32_t BufferAsync_Load(int32_t handle, const char* name, int32_t offset, int32_t size)
{
    IBuffer* buffer = QueueableBuffer(g_QueuedSaves, handle);
    if (buffer == nullptr)
        return -1;
    ++buffer->m_RefCount; // held until the event has run
    AsyncFileRecord* record = NewRecord(handle, name, nullptr, size, offset);
    record->pNext = g_QueuedLoads;
    g_QueuedLoads = record;
    return g_GroupName != nullptr ? -1 : MakeRequest(false, "default", 0);
}

void BufferAsync_GroupBegin(const char* name)
{
    if (g_GroupName != nullptr) {
        RuntimeError("only one buffer group at a time");
        return;
    }
    // The name becomes a folder in front of each file name, so a slash in it would lead to another
    // place. An empty name passes, and the file names are then used without a folder.
    if (name == nullptr || std::strpbrk(name, " \t\r\n\\/") != nullptr) {
        RuntimeError("Group name should not contain whitespace or slash characters.");
        return;
    }
    g_GroupName = StringDup(name);
}

int32_t BufferAsync_GroupEnd()
{
    if (g_GroupName == nullptr) {
        RuntimeError("no matching buffer_group_begin");
        return -1;
    }
    if (g_QueuedLoads == nullptr && g_QueuedSaves == nullptr) {
        RuntimeError("no content in group to save");
        return -1;
    }
    // One queue is known to hold files here, so an empty load queue means the group holds saves.
    // The name is freed only after the request has copied it.
    const int32_t id = MakeRequest(g_QueuedLoads == nullptr, g_GroupName, 1);
    g_AccountIndex = -1;
    std::free(g_GroupName);
    g_GroupName = nullptr;
    return id;
}

// Answers 1 for the two titles and showdialog, and 0 for every other option, known or not. The
// value arrives untyped because some options take text and others a number.
int32_t BufferAsync_GroupOption(const char* option, const RValue* value)
{
    const std::string name = option != nullptr ? option : "";
    const char* text = RValue_StringPtr(value);
    if (name == "subtitle") {
        g_Subtitle = text != nullptr ? text : "";
        return 1;
    }
    if (name == "slottitle") {
        g_SlotTitle = text != nullptr ? text : "";
        return 1;
    }
    if (name == "showdialog") {
        g_ShowDialog = ZqGB(value, 0);
        return 1;
    }
    if (name == "temprloc")
        AdmitTemporaryLocation(text);
    else if (name == "savepadindex")
        g_SavePadIndex = ZqGI32(value, 0);
    else if (name == "saveslotsize")
        g_SaveSlotSize = ZqGI32(value, 0);
    else if (name == "vita_outofspace_msg")
        g_OutOfSpaceMessage = ZqGI32(value, 0);
    else if (name == "accountindex")
        g_AccountIndex = ZqGI32(value, 0);
    else if (name == "ps_create_backup")
        g_CreateBackup = ZqGI32(value, 0);
    else
        g_pDebugConsole->Printf("unknown option %s passed to F_BUFFER_Async_Group_Option\n", name.c_str());
    return 0;
}
