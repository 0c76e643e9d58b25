#pragma once
// Frame counting, the ring of saved frames, and rollback: when a late input differs from its
// prediction, the frame before it is loaded and the game simulated forward again.
#include "rollback/Rollback_Backend.h"
#include "rollback/Rollback_Input_Queue.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Fletcher-style checksum of a saved state, read as signed 16-bit little-endian words.
uint32_t Fletcher32Checksum(const uint8_t* data, size_t length);

// A connect-status word: bit 0 disconnected, bits 1-31 the last frame received (signed). A fresh
// word is -2: connected, last frame -1.
constexpr uint32_t CONNECT_STATUS_FRESH = 0xFFFFFFFEu;
inline bool ConnectStatus_Disconnected(uint32_t word) { return (word & 1u) != 0; }
inline int ConnectStatus_LastFrame(uint32_t word) { return static_cast<int32_t>(word) >> 1; }
inline uint32_t ConnectStatus_Make(bool disconnected, int lastFrame)
{
    return (static_cast<uint32_t>(lastFrame) << 1) | (disconnected ? 1u : 0u);
}

constexpr int SAVED_FRAME_COUNT = 10;
constexpr int ROLLBACK_MAX_PLAYERS = 4;

class Sync
{
public:
    struct Config
    {
        SessionListener* listener = nullptr;
        int num_prediction_frames = 8;
        int num_players = 0;
        int input_size = 0;
    };
    struct SavedState
    {
        uint8_t* state = nullptr;
        int state_size = 0;
        uint8_t* aux = nullptr;
        int auxValue = 0;
        int frame = -1;
        uint32_t checksum = 0;
    };

    explicit Sync(uint32_t* connectStatus = nullptr) : _local_connect_status(connectStatus) {}
    Sync(const Sync&) = delete;
    Sync& operator=(const Sync&) = delete;
    ~Sync();

    void Configure(const Config& config);
    void SetDelay(int queue, int frames);
    int Delay(int queue) const;
    // False at the prediction barrier; otherwise the input comes back with its delayed frame.
    bool PushLocalInput(int queue, GameInput& input);
    void PushRemoteInput(int queue, GameInput& input);
    int ReadConfirmedInputs(uint8_t* out, int size, int frame);
    int ReadAllInputs(uint8_t* out, int size);
    void SetConfirmedFrame(int frame) { _last_confirmed_frame = frame; }
    int ConfirmedFrame() const { return _last_confirmed_frame; }
    void NextFrame();
    void SaveFrame();
    void RestoreFrame(int frame);
    const SavedState& LatestSavedFrame() const;
    void AdjustSimulation(int seekTo);
    void CheckSimulation();
    bool SyncOnFrame(const std::vector<bool>& playerIsActive);
    bool ReadConfirmedOf(int queue, int frame, GameInput& out);

    int Generation() const { return _generation; }
    int FrameCount() const { return _framecount; }
    bool InRollback() const { return _rollingback; }
    int FramesResimulated() const { return _frames_resimulated; }
    int NumPlayers() const { return _config.num_players; }
    int InputSize() const { return _config.input_size; }

private:
    int ReadInputs(uint8_t* out, int size, int frame, bool confirmedOnly);
    bool Disconnected(int player, int frame) const;

    SessionListener* _callbacks = nullptr;
    SavedState _frames[SAVED_FRAME_COUNT];
    int _head = 0;
    Config _config;
    bool _rollingback = false;
    int _last_confirmed_frame = -1;
    int _generation = 0;
    int _reset_on_frame = -1;
    int _framecount = 0;
    int _max_prediction_frames = 0;
    int _frames_resimulated = 0;
    std::unique_ptr<InputQueue[]> _input_queues;
    uint32_t* _local_connect_status;
};
