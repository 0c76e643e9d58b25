// Saving the game into a buffer or a file at once, and the one queued load applied at the start
// of the next frame.
#include "game/Saved_Game.h"

#include "core/Console.h"
#include "core/Memory_Manager.h"
#include "data/Buffer_Class.h"
#include "data/Buffer_Table.h"
#include "data/Global_Variables_Save.h"
#include "data/Save_Area.h"
#include "game/Game_Header.h"
#include "vm/Remote_Debugger.h"

#include <cstdio>
#include <string>

SavedGameHooks g_SavedGameHooks;

namespace {

// The buffer of the queued load, pinned while queued so that buffer_delete refuses it, and the
// index of a buffer made for the load, deleted once the load is done (-1 none).
IBuffer* s_queuedLoad = nullptr;
int32_t s_queuedIndex = -1;
int32_t s_loadBufferToDelete = -1;

// The size of the buffer a saved file is first written into; it grows as needed.
constexpr int32_t SAVE_FILE_BUFFER_SIZE = 0x20000;

// Queues the buffer of a slot (-1: none). The buffer let go is touched only while it is still
// in its slot: at the end of a run the table may have freed it already.
void Queue(int32_t index)
{
    if (s_queuedLoad && Buffer_Get(s_queuedIndex) == s_queuedLoad)
        --s_queuedLoad->m_RefCount;
    s_queuedIndex = index;
    s_queuedLoad = index >= 0 ? Buffer_Get(index) : nullptr;
    if (s_queuedLoad)
        ++s_queuedLoad->m_RefCount;
}

void NoteLoad()
{
    if (Header_DebuggerNotesOn())
        Debug_LogEvent(2, "Load game");
}

void WriteGame(IBuffer* buffer)
{
    Game_WriteRunState(buffer);
    SaveGlobalVariables(buffer);
    if (g_SavedGameHooks.writeCameras)
        g_SavedGameHooks.writeCameras(buffer);
    Game_WriteRooms(buffer);
    if (g_SavedGameHooks.saveInput)
        g_SavedGameHooks.saveInput(buffer);
    if (Header_DebuggerNotesOn())
        Debug_LogEvent(2, "Save game");
}

// A load made by game_load is still waiting: a later load is not taken.
bool FileLoadQueued()
{
    if (s_loadBufferToDelete < 0)
        return false;
    g_pDebugConsole->Printf("WARNING: Load game being ignored due to load game already queued\n");
    return true;
}

} // namespace

bool Game_SaveBuffer(int32_t index)
{
    IBuffer* buffer = Buffer_Get(index);
    if (!buffer)
        return false;
    WriteGame(buffer);
    return true;
}

void Game_Save(const char* name)
{
    const int32_t index = Buffer_Create(SAVE_FILE_BUFFER_SIZE, eBuffer_Grow, 1);
    IBuffer* buffer = Buffer_Get(index);
    if (!buffer)
        return;
    // A section that raises (a room that cannot be saved) leaves without a file, and without
    // the buffer.
    try {
        WriteGame(buffer);
    } catch (...) {
        Buffer_Delete(index);
        throw;
    }
    if (name)
        WriteFileUtf8(name, buffer->m_pData, size_t(buffer->m_UsedSize));
    Buffer_Delete(index);
}

void Game_Load(const char* name)
{
    if (!name) {
        g_pDebugConsole->Printf("WARNING: Game load failed, null filename passed\n");
        return;
    }
    std::string path;
    if (SaveFileExists(name))
        path = ResolveSavePath(name);
    else if (ReadFileExists(name))
        path = ResolveReadPath(name);
    FILE* file = path.empty() ? nullptr : FOpenUtf8(path.c_str(), "rb");
    if (!file) {
        g_pDebugConsole->Printf("WARNING: Game load failed, %s not found\n", path.c_str());
        return;
    }
    long size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0)
        size = std::ftell(file);
    std::rewind(file);
    if (size < 0 || size > INT32_MAX - 16) {
        std::fclose(file);
        g_pDebugConsole->Printf("WARNING: Game load failed, %s not found\n", path.c_str());
        return;
    }
    auto* bytes = static_cast<uint8_t*>(MM_ALLOC(size_t(size) + 1, false));
    const size_t got = std::fread(bytes, 1, size_t(size), file);
    std::fclose(file);
    const int32_t index = Buffer_CreateFromData(bytes, int32_t(got), true, eBuffer_Grow, 1);
    if (FileLoadQueued()) {
        Buffer_Delete(index);
        return;
    }
    Queue(index);
    s_loadBufferToDelete = index;
    NoteLoad();
}

bool Game_LoadBuffer(int32_t index)
{
    if (FileLoadQueued())
        return false;
    IBuffer* buffer = Buffer_Get(index);
    if (!buffer) {
        g_pDebugConsole->Printf("WARNING: No buffer available for %d\n", index);
        return false;
    }
    Queue(index);
    NoteLoad();
    return true;
}

bool Run_ApplyQueuedLoad()
{
    IBuffer* buffer = s_queuedLoad;
    if (!buffer)
        return false;
    Queue(-1);
    // The buffer made for the load goes once the load is over, also when a section raises.
    struct DeleteAfterwards
    {
        ~DeleteAfterwards()
        {
            if (s_loadBufferToDelete >= 0)
                Buffer_Delete(s_loadBufferToDelete);
            s_loadBufferToDelete = -1;
        }
    } deleteAfterwards;
    if (buffer->m_Cursor != 0)
        buffer->Seek(0, 0);
    return Game_ReadRunState(buffer) && LoadGlobalVariables(buffer) &&
           (!g_SavedGameHooks.readCameras || g_SavedGameHooks.readCameras(buffer)) && Game_ReadRooms(buffer) &&
           (!g_SavedGameHooks.loadInput || g_SavedGameHooks.loadInput(buffer));
}

void Game_ForgetQueuedLoad()
{
    const bool madeForTheLoad = s_loadBufferToDelete >= 0 && Buffer_Get(s_loadBufferToDelete) == s_queuedLoad;
    Queue(-1);
    if (madeForTheLoad)
        Buffer_Delete(s_loadBufferToDelete);
    s_loadBufferToDelete = -1;
}
