#pragma once
// The commands behind the instance built-ins: create, change and destroy instances, find them by
// target, count them, and ask for a room change or the end of the game.

#include <cstdint>

class CInstance;
class ZqObjectBase;
struct InstanceListNode;

// Walks the instances that a target value names.
struct WithIterator
{
    WithIterator(int32_t target, CInstance* self, CInstance* other, bool includeDeactivated);
    CInstance* Current();
    void Advance();

    InstanceListNode* node = nullptr;
    CInstance* active = nullptr;
    CInstance* deactivated = nullptr;
    int32_t object = -1;
    CInstance* single = nullptr;
    int32_t target = 0;
    int32_t state = 4; // -2 all, -1 single, 0 object list, 1 object changes, 2 activations, 3 deactivated
    int32_t index = 0;
    bool includeDeactivated = false;
};

CInstance* Command_CreateInstance(int32_t objectIndex, float x, float y, float depth, ZqObjectBase* ownerTrack,
                                  ZqObjectBase* variables);
CInstance* Command_CreateInstanceLayer(int32_t objectIndex, float x, float y, int32_t layerId,
                                       ZqObjectBase* ownerTrack, ZqObjectBase* variables);
CInstance* Command_CreateInstanceLayerName(int32_t objectIndex, float x, float y, const char* layerName,
                                           ZqObjectBase* ownerTrack, ZqObjectBase* variables);
void ApplyCreateVariables(CInstance* inst, ZqObjectBase* variables);
void Command_ChangeInstance(CInstance* self, int32_t objectIndex, bool performEvents);
void Command_ChangeInstancesAtPosition(float x, float y, int32_t objectIndex, bool performEvents);
void Command_DestroyInstance(CInstance* inst);
void Command_DestroyInstancesAtPosition(float x, float y);
int32_t Command_InstanceNumber(int32_t target);
CInstance* Command_InstanceNearest(float x, float y, int32_t target);
CInstance* Command_InstanceFurthest(float x, float y, int32_t target);
void Command_SetSpriteChecked(CInstance* inst, int32_t sprite);

void Command_RoomGoto(int32_t room);
void Command_RoomGotoNext();
void Command_RoomGotoPrevious();
void Command_RoomRestart();
void Command_GameRestart();
void Command_EndGame();

// The text followed by the number in decimal, in one static buffer.
const char* BuildNumberedMessage(const char* text, int32_t number);
void ConsolePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Set while the game-end code runs; a restart asked by the remote debugger suppresses game end.
extern bool g_InGameEndCode;
extern bool g_DebuggerRestartPending;
// Behind transition_kind.
extern int32_t g_TransitionKind;
