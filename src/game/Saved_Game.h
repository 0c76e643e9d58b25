#pragma once
// Saved games: the whole running game written to a buffer at once, inside the calling event, and
// read back at the start of a later frame, when no event runs. The stream is the run state, then
// the global variables, the cameras, the rooms and the input state, each section written by its
// owner.

#include <cstdint>

class CRoom;
class IBuffer;

constexpr int32_t SAVED_GAME_VERSION = 852;

// game_save: writes the game to a file of the save area.
void Game_Save(const char* name);
// game_save_buffer: writes the game at the buffer's cursor; false when there is no such buffer.
bool Game_SaveBuffer(int32_t index);
// game_load: queues the load of a file (from the save area, else the game's folder).
void Game_Load(const char* name);
// game_load_buffer: queues the load of a buffer, which stays the caller's but cannot be deleted
// until the load is applied or replaced; false when nothing was queued.
bool Game_LoadBuffer(int32_t index);
// At the start of every frame: applies a queued load; true when every section was read.
bool Run_ApplyQueuedLoad();
// Drops a queued load unapplied (the game ends or starts again).
void Game_ForgetQueuedLoad();

// The run state at the head of the stream; the reader refuses another version, and a pending
// room request that no room change could act on, before it changes anything.
void Game_WriteRunState(IBuffer* buffer);
bool Game_ReadRunState(IBuffer* buffer);
// The room slots: their count, the last instance and tile ids, and each slot's room. Reading
// builds every room before the running game is touched; a refused stream changes no room.
void Game_WriteRooms(IBuffer* buffer);
bool Game_ReadRooms(IBuffer* buffer);

// What the saved game reaches in the folders above it. The room code fills the cameras and
// rooms, the input code the input state; an empty entry leaves its section out of the stream.
struct SavedGameHooks
{
    void (*writeCameras)(IBuffer* buffer);
    bool (*readCameras)(IBuffer* buffer);
    // CRoom::Serialise; raises for a room that cannot be saved.
    void (*writeRoom)(CRoom* room, IBuffer* buffer);
    // Fills a fresh room from its record; false for a refused record.
    bool (*readRoom)(CRoom* room, IBuffer* buffer, bool registerInstances);
    // A loaded room becomes the running one: its instances enter the instance id map, their
    // object types' lists and their layers, its layer elements are set up and the application
    // surface takes its size.
    void (*enterLoadedRoom)(CRoom* room);
    void (*saveInput)(IBuffer* buffer);
    bool (*loadInput)(IBuffer* buffer);
};
extern SavedGameHooks g_SavedGameHooks;
