#pragma once
// Rollback inputs: which keys, buttons, axes and mouse values a game uses under which labels, the
// bit block that carries one player's input of a frame through the session, the per-player
// buffers, and the struct that rollback_get_input makes of a block.
#include <cstdint>
#include <string>
#include <vector>

class ZqObjectBase;

// What the input layer tells about this machine's devices; the shell fills it. Gamepad reads are
// of gamepad 0, by the script constant of the button or axis.
struct RollbackInputSources
{
    bool (*keyHeld)(int32_t key);
    bool (*keyPressed)(int32_t key);
    bool (*keyReleased)(int32_t key);
    bool (*mouseHeld)(int32_t button);
    bool (*mousePressed)(int32_t button);
    bool (*mouseReleased)(int32_t button);
    // At least one gamepad is connected.
    bool (*gamepadConnected)();
    bool (*gamepadHeld)(int32_t code);
    bool (*gamepadPressed)(int32_t code);
    bool (*gamepadReleased)(int32_t code);
    // An analog button's value (0 to 1) or an axis's (-1 to 1).
    float (*gamepadValue)(int32_t code);
    void (*mouseWindow)(int32_t* x, int32_t* y);
    void (*mouseRoom)(int32_t* x, int32_t* y);
};
extern RollbackInputSources g_RollbackInputSources;

struct RollbackInputEntry
{
    std::string label;
    int32_t key;
};

// Bits a key code takes in the block.
int32_t InputKeyWidth(int32_t key);

// rollback_define_input: replaces the definition with the struct's members.
void DefineInput(ZqObjectBase* definition);
// rollback_define_mock_input: the keys of this machine that stand for player's input.
void DefineMockInput(int32_t player, ZqObjectBase* definition);
void InstallDefaultInput();
bool InputDefinitionEmpty();
const std::vector<RollbackInputEntry>& InputDefinition();
// Bytes per player.
int32_t BlockSize();
void SizeInputBuffers(int32_t players);
// The local player's block, sampled from this machine's devices.
const uint8_t* SampleLocalInput();
// All players' blocks as the session delivers them, and as the last completed frame had them.
uint8_t* IncomingInputs();
uint8_t* SynchronisedInputs();
// The size of both, in bytes: players × block size.
int32_t AllInputsSize();
// previous = synchronised, current = incoming, per player; then synchronised = incoming.
void ShiftInputs();
// The struct of rollback_get_input for the player (an empty struct, after the error, for a
// player out of range).
ZqObjectBase* DecodeInput(int32_t player, bool useMocks);
// Empties the definition and the mock inputs and releases the per-player buffers.
void ClearInputs();

// Fields of a block: the most significant bit of a field first.
void WriteField(uint8_t* block, uint32_t value, int32_t width, int32_t offset);
uint32_t ReadField(const uint8_t* block, int32_t key, int32_t& offset);
