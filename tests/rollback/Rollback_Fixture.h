#pragma once
// A toy game for the rollback library: its state is the frame it is on and a running hash of
// the inputs it has simulated, and it counts what the library asks of it.
#include "rollback/Rollback_Session.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

struct ToyState
{
    int32_t frame = 0;
    uint32_t hash = 0;
    // With a noisy game, a value from outside the simulation: loading a state does not bring it
    // back, so a re-simulated frame saves another one.
    uint32_t noise = 0;
};

struct ToyGame : SessionListener
{
    ToyState state;
    // How a frame is simulated; by default through the session (read, hash, finish).
    std::function<bool()> step;
    RollbackSession* session = nullptr;
    int players = 1;
    int inputSize = 1;
    bool noisy = false;
    uint32_t saves = 0;
    bool ready = true;

    int steps = 0;
    int loads = 0;
    int compares = 0;
    std::vector<std::string> logs;
    std::vector<RollbackEvent> events;
    // The inputs each frame was last simulated with.
    std::map<int, std::vector<uint8_t>> inputs;

    bool SaveState(uint8_t** buffer, int* length, uint8_t** aux, int* auxValue) override
    {
        if (noisy)
            state.noise = ++saves;
        *buffer = static_cast<uint8_t*>(std::malloc(sizeof state));
        std::memcpy(*buffer, &state, sizeof state);
        *length = sizeof state;
        *aux = nullptr;
        *auxValue = 0;
        return true;
    }
    bool LoadState(const uint8_t* buffer, int length, uint8_t*, int) override
    {
        ++loads;
        std::memcpy(&state, buffer, sizeof state);
        return true;
    }
    bool LogState(const char* fileName, const uint8_t*, int) override
    {
        logs.emplace_back(fileName);
        return true;
    }
    bool CompareStates(const uint8_t*, int, const uint8_t*, int) override
    {
        ++compares;
        return true;
    }
    void FreeState(void* buffer) override { std::free(buffer); }
    bool StepFrame() override
    {
        ++steps;
        return step ? step() : SimulateThroughSession();
    }
    void OnEvent(const RollbackEvent* event) override { events.push_back(*event); }
    bool PlayersReady() override { return ready; }

    // One frame of the game: the inputs of all players, hashed into the state.
    void Simulate(const uint8_t* frameInputs)
    {
        const size_t size = static_cast<size_t>(players * inputSize);
        inputs[state.frame].assign(frameInputs, frameInputs + size);
        for (size_t i = 0; i < size; ++i)
            state.hash = state.hash * 31 + frameInputs[i];
        ++state.frame;
    }
    bool SimulateThroughSession()
    {
        uint8_t frameInputs[32] = {};
        int flags = 0;
        if (session->ReadInputs(frameInputs, players * inputSize, flags) != 0)
            return false;
        Simulate(frameInputs);
        session->FinishFrame();
        return true;
    }
    bool Saw(int code) const
    {
        for (const RollbackEvent& event : events)
            if (event.code == code)
                return true;
        return false;
    }
};

// Collects what the code under test writes to one of the process's streams (1 or 2).
class CapturedStream
{
public:
    explicit CapturedStream(int fd) : m_fd(fd)
    {
        std::fflush(nullptr);
        m_saved = dup(fd);
        m_file = std::tmpfile();
        dup2(fileno(m_file), fd);
    }
    ~CapturedStream() { Stop(); }
    CapturedStream(const CapturedStream&) = delete;
    CapturedStream& operator=(const CapturedStream&) = delete;
    std::string Stop()
    {
        if (m_saved >= 0) {
            std::fflush(nullptr);
            dup2(m_saved, m_fd);
            close(m_saved);
            m_saved = -1;
            std::rewind(m_file);
            char buffer[4096];
            size_t got;
            while ((got = std::fread(buffer, 1, sizeof buffer, m_file)) > 0)
                m_text.append(buffer, got);
            std::fclose(m_file);
        }
        return m_text;
    }

private:
    int m_fd;
    int m_saved = -1;
    std::FILE* m_file = nullptr;
    std::string m_text;
};
