// The run state at the head of a saved game, and the room slots after the cameras.
#include "game/Saved_Game.h"

#include "core/Game_Data_Reader.h"
#include "data/Buffer_Class.h"
#include "data/Saved_Values.h"
#include "game/Collision_Tree.h"
#include "game/Game_Header.h"
#include "game/Instance.h"
#include "game/Instance_Commands.h"
#include "game/Object_Type.h"
#include "game/Run_Loop.h"
#include "game/Run_State.h"
#include "game/Room.h"
#include "vm/RefString.h"

#include <string>
#include <vector>

namespace {

// A missing string object or a missing text is written as an empty text, so the stream has no
// separate mark for "no caption".
const char* HeldText(const RefString* s)
{
    return s && s->m_pString ? s->m_pString : "";
}

// The old reference is given up before the new string is made. The text comes from a separate
// std::string, so releasing the old one cannot pull it away. A caption that was null when saved
// comes back as an empty one.
void ReplaceHeldText(RefString*& held, const std::string& text)
{
    if (held)
        RefString_Release(held);
    held = RefString_New(text.c_str());
}

// The requests a room change can act on: none, end, restart, quit, or a room that exists.
bool ActionableRequest(int32_t request)
{
    return request == ROOM_REQUEST_NONE || request == ROOM_REQUEST_END || request == ROOM_REQUEST_RESTART ||
           request == ROOM_REQUEST_QUIT || Room_Exists(request);
}

// A room leaves without running any event: its instances go first, quietly, then the room.
void DiscardRoom(CRoom* room)
{
    if (!room)
        return;
    // The cameras section is read before the rooms, so a camera id in an old room's views may by
    // now name a loaded camera. Setting -1 detaches the views before the room is freed.
    if (g_IsVersion2Data)
        for (RoomView& view : room->m_views)
            view.camera = -1;
    room->DeleteAllInstances();
    room->DeleteDeactivatedInstances();
    if (g_pCurrentRoom == room)
        g_pCurrentRoom = nullptr;
    // The current room is put back after Free, so whatever Free does to g_pCurrentRoom, discarding
    // one room does not change which other room is running.
    CRoom* current = g_pCurrentRoom;
    room->Free();
    g_pCurrentRoom = current;
    delete room;
}

// A refused rooms section leaves the running room: its index stays the one it runs under.
bool KeepRunningRoom()
{
    // Game_ReadRunState has already replaced g_CurrentRoomIndex with the saved index. If the game
    // runs in slot 2 and the stream said 5, the scan finds the running room in slot 2 and puts 2
    // back. The result is false so that callers can return it directly as their refusal.
    const std::vector<CRoom*>& slots = Room_RuntimeCopies();
    for (size_t i = 0; i < slots.size(); ++i)
        if (slots[i] && slots[i] == g_pCurrentRoom)
            g_CurrentRoomIndex = int32_t(i);
    return false;
}

} // namespace

// The stream has no field names, so order and types must match Game_ReadRunState one for one. The
// version comes first so that the reader can refuse before it interprets anything else.
void Game_WriteRunState(IBuffer* buffer)
{
    SavedPutS32(buffer, SAVED_GAME_VERSION);
    SavedPutS32(buffer, g_GameHeader.gameId);
    SavedPutS32(buffer, g_CurrentRoomIndex);
    SavedPutS32(buffer, g_PendingRoom);
    SavedPutS32(buffer, g_TransitionKind);
    SavedPutS32(buffer, g_Score);
    SavedPutFlag(buffer, g_ShowScore);
    SavedPutFlag(buffer, g_ScoreDisplayChosen);
    SavedPutText(buffer, HeldText(g_pCaptionScore));
    SavedPutS32(buffer, g_Lives);
    SavedPutFlag(buffer, g_ShowLives);
    SavedPutText(buffer, HeldText(g_pCaptionLives));
    SavedPutF64(buffer, g_Health);
    SavedPutFlag(buffer, g_ShowHealth);
    SavedPutText(buffer, HeldText(g_pCaptionHealth));
    SavedPutS32(buffer, g_CursorSprite);
    SavedPutS32(buffer, g_FrameNumber);
    SavedPutFlag(buffer, g_DrawEventsEnabled);
}

bool Game_ReadRunState(IBuffer* buffer)
{
    SavedReader in{buffer};
    if (in.S32() != SAVED_GAME_VERSION || !in.ok)
        return false;
    // Everything is read into locals and checked once after the last field, so a short or refused
    // stream leaves the globals as they were.
    const int32_t gameId = in.S32(), room = in.S32(), pending = in.S32(), transition = in.S32();
    const int32_t score = in.S32();
    const bool showScore = in.Flag(), scoreChosen = in.Flag();
    const std::string captionScore = in.Text();
    const int32_t lives = in.S32();
    const bool showLives = in.Flag();
    const std::string captionLives = in.Text();
    const double health = in.F64();
    const bool showHealth = in.Flag();
    const std::string captionHealth = in.Text();
    const int32_t cursor = in.S32(), frame = in.S32();
    const bool drawEvents = in.Flag();
    // A request that names no room would make the room change fail at the end of the frame.
    if (!in.ok || !ActionableRequest(pending))
        return false;
    g_GameHeader.gameId = gameId;
    // This index is also the slot that Game_ReadRooms later enters, so the run state has to be
    // read before the rooms.
    g_CurrentRoomIndex = room;
    g_PendingRoom = pending;
    g_TransitionKind = transition;
    g_Score = score;
    g_ShowScore = showScore;
    g_ScoreDisplayChosen = scoreChosen;
    ReplaceHeldText(g_pCaptionScore, captionScore);
    g_Lives = lives;
    g_ShowLives = showLives;
    ReplaceHeldText(g_pCaptionLives, captionLives);
    g_Health = health;
    g_ShowHealth = showHealth;
    ReplaceHeldText(g_pCaptionHealth, captionHealth);
    g_CursorSprite = cursor;
    g_FrameNumber = frame;
    g_DrawEventsEnabled = drawEvents;
    return true;
}

void Game_WriteRooms(IBuffer* buffer)
{
    std::vector<CRoom*>& slots = Room_RuntimeCopies();
    SavedPutS32(buffer, int32_t(slots.size()));
    SavedPutS32(buffer, g_LastInstanceId);
    SavedPutS32(buffer, Room_LastTileId());
    for (CRoom* room : slots) {
        // Each slot gets a flag, even an empty one, so slot numbers survive the round trip.
        // Without a room writer each flag is 0.
        const bool kept = room && g_SavedGameHooks.writeRoom;
        SavedPutS32(buffer, kept ? 1 : 0);
        if (kept)
            g_SavedGameHooks.writeRoom(room, buffer);
    }
}

bool Game_ReadRooms(IBuffer* buffer)
{
    if (!g_SavedGameHooks.readRoom)
        return KeepRunningRoom();
    SavedReader in{buffer};
    const int32_t count = in.Count(4);
    const int32_t lastInstanceId = in.S32(), lastTileId = in.S32();
    const int32_t current = g_CurrentRoomIndex;
    // The index from the run state must name one of the saved slots. A count of 0 is refused here
    // too, because no index is below it.
    if (!in.ok || current < 0 || current >= count)
        return KeepRunningRoom();

    // Every saved room is read before anything of the running game changes.
    std::vector<CRoom*> loaded(size_t(count), nullptr);
    bool ok = true;
    for (int32_t i = 0; ok && i < count; ++i) {
        const int32_t kept = in.S32();
        if (!in.ok) {
            ok = false;
        } else if (kept != 0) {
            // The room enters the list before it is read, so a refused record is discarded with
            // the others. Its instances are not registered yet, because the id map still belongs
            // to the running game.
            loaded[size_t(i)] = new CRoom();
            ok = g_SavedGameHooks.readRoom(loaded[size_t(i)], buffer, false);
        }
    }
    // The slot to enter must hold a room: with flags 1, 0, 1 and current index 1 the section is
    // refused.
    if (!ok || !loaded[size_t(current)]) {
        for (CRoom* room : loaded)
            DiscardRoom(room);
        return KeepRunningRoom();
    }

    // Nothing is refused from here on. The old instances go while their lists and the id map still
    // exist; only then are both cleared and the id counters set to the saved values.
    if (CRoom* running = g_pCurrentRoom) {
        running->DeleteAllInstances();
        running->DeleteDeactivatedInstances();
    }
    ObjectClearInstanceLists();
    ClearInstanceIdMap();
    g_LastInstanceId = lastInstanceId;
    Room_SetLastTileId(lastTileId);

    std::vector<CRoom*>& slots = Room_RuntimeCopies();
    // A running room outside the table needs its own discard. One inside is freed by the loop
    // below, and doing both would free it twice. The test comes first because DiscardRoom clears
    // g_pCurrentRoom.
    bool runningInTable = false;
    for (CRoom* room : slots)
        runningInTable = runningInTable || (room && room == g_pCurrentRoom);
    if (!runningInTable)
        DiscardRoom(g_pCurrentRoom);
    for (CRoom*& room : slots) {
        DiscardRoom(room);
        room = nullptr;
    }
    slots = std::move(loaded);

    CRoom* room = slots[size_t(current)];
    g_pCurrentRoom = room;
    if (g_SavedGameHooks.enterLoadedRoom)
        g_SavedGameHooks.enterLoadedRoom(room);
    // Only active instances are entered. The flag is cleared before each is added, so none counts
    // as already being in a tree.
    for (CInstance* inst = room->m_active.head; inst; inst = inst->m_pNextDepth) {
        inst->m_instFlags &= ~INST_IN_COLLISION_TREE;
        Collision_AddInstance(inst);
    }
    Collision_RebuildTree(true);
    return true;
}
