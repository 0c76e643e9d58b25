#pragma once
// Plays a program as a whole process, as the benchmarks against other engines run both sides:
// what it printed, and its processor time (user plus system, from wait4).
#include "GameDataBuilder.h"
#include "ObjectsChunk.h"
#include "RoomsChunk.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace bench {

struct Played
{
    std::vector<double> numbers; // the last line made only of numbers, each number in order
    double cpuSeconds = 0;
    double peakResidentMb = 0;   // the process's largest resident size (from wait4)
};

inline double Seconds(const timeval& t)
{
    return double(t.tv_sec) + double(t.tv_usec) * 1e-6;
}

// The numbers of a line made only of numbers separated by blanks; empty for any other line.
inline std::vector<double> NumbersOf(const std::string& line)
{
    std::vector<double> numbers;
    const char* at = line.c_str();
    for (;;) {
        while (*at == ' ' || *at == '\t' || *at == '\r')
            ++at;
        if (*at == '\0')
            return numbers;
        char* stop = nullptr;
        const double value = std::strtod(at, &stop);
        if (stop == at)
            return {};
        numbers.push_back(value);
        at = stop;
    }
}

// Runs argv in folder, its output and errors read into one stream. False when it could not start,
// was still running after timeoutSeconds (and was killed: a program that stops at an error
// screen would wait for ever) or printed no line of numbers.
inline bool Play(const std::filesystem::path& folder, const std::vector<std::string>& args, Played& played,
                 int timeoutSeconds = 300)
{
    int channel[2];
    if (pipe(channel) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_adddup2(&actions, channel[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, channel[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, channel[0]);
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(channel[1]);
    std::string out;
    bool killed = false;
    if (spawned == 0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
        char buffer[4096];
        for (;;) {
            pollfd ready{channel[0], POLLIN, 0};
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || poll(&ready, 1, int(left.count())) == 0) {
                kill(child, SIGKILL);
                killed = true;
                break;
            }
            const ssize_t got = read(channel[0], buffer, sizeof buffer);
            if (got <= 0)
                break;
            out.append(buffer, size_t(got));
        }
    }
    close(channel[0]);
    if (spawned != 0)
        return false;
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    played.cpuSeconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
    played.peakResidentMb = double(usage.ru_maxrss) / 1024.0;
    played.numbers.clear();
    size_t start = 0;
    while (start < out.size()) {
        const size_t end = std::min(out.find('\n', start), out.size());
        std::vector<double> numbers = NumbersOf(out.substr(start, end - start));
        if (!numbers.empty())
            played.numbers = std::move(numbers);
        start = end + 1;
    }
    return !killed && !played.numbers.empty();
}

// Gives game one object type whose one event (eventType, subtype 0) runs the code entry code, and
// one room, the first, holding an instance of it; then writes the game to path.
inline void WriteOneInstanceGame(tools::GameDataBuilder& game, int eventType, const char* code,
                                 const std::filesystem::path& path)
{
    tools::ObjectDef object;
    object.name = "program";
    object.events = {{eventType, 0, code}};
    game.AddChunk(std::make_unique<tools::ObjectsChunk>(std::vector<tools::ObjectDef>{object}));
    tools::RoomDef room;
    room.name = "room";
    room.instances.push_back({0, 0, 0, 100001});
    game.AddChunk(std::make_unique<tools::RoomsChunk>(std::vector<tools::RoomDef>{room}));
    game.Header().roomOrder = {0};
    game.WriteFile(path);
}

// The middle of the values (the upper one of an even count).
inline double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace bench
