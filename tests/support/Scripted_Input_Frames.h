#pragma once
// Runs a test's actions between the frames of a game the runner plays in this process: each runs
// right after the input step of its frame (counted from 1). SDL's queue is pumped after the frame,
// so the game sees what an action feeds from the next frame on.
#include "game/Frame_Hooks.h"
#include "shell/Runner_Entry.h"

#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

class ScriptedInputFrames
{
public:
    explicit ScriptedInputFrames(std::map<int, std::function<void()>> script)
    {
        Script() = std::move(script);
        Frame() = 0;
        Real() = g_FrameWindowHooks.startInputFrame;
        g_FrameWindowHooks.startInputFrame = Step;
    }
    ~ScriptedInputFrames() { g_FrameWindowHooks.startInputFrame = Real(); }
    ScriptedInputFrames(const ScriptedInputFrames&) = delete;
    ScriptedInputFrames& operator=(const ScriptedInputFrames&) = delete;

private:
    static std::map<int, std::function<void()>>& Script()
    {
        static std::map<int, std::function<void()>> script;
        return script;
    }
    static int& Frame()
    {
        static int frame = 0;
        return frame;
    }
    static void (*&Real())()
    {
        static void (*real)() = nullptr;
        return real;
    }
    static void Step()
    {
        Real()();
        if (auto it = Script().find(++Frame()); it != Script().end())
            it->second();
    }
};

// Plays the game file with the runner in this process, running the script between its frames;
// extraArgs follow "-game FILE". Answers the runner's exit code. The graphics device does not come
// up a second time in one process, so each such test needs a process of its own (ctest runs every
// test on its own).
inline int PlayInThisProcess(std::string gameFile, std::map<int, std::function<void()>> script,
                             std::vector<std::string> extraArgs = {})
{
    std::vector<std::string> args = {"runner", "-game", std::move(gameFile)};
    args.insert(args.end(), std::make_move_iterator(extraArgs.begin()), std::make_move_iterator(extraArgs.end()));
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    ScriptedInputFrames frames(std::move(script));
    return Runner_Main(static_cast<int>(args.size()), argv.data());
}
