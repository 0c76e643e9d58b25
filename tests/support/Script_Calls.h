#pragma once
// Assembly for calling built-ins from a test game: arguments pushed in reverse, results printed
// or kept in globals.
#include <string>
#include <utility>
#include <vector>

// One argument: a number, a text ("s:...") or a global variable ("g:...").
inline std::string PushArg(const std::string& arg)
{
    if (arg.rfind("s:", 0) == 0)
        return "    push.s \"" + arg.substr(2) + "\"\n    conv.s.v\n";
    if (arg.rfind("g:", 0) == 0)
        return "    push.v global." + arg.substr(2) + "\n";
    return "    push.d " + arg + "\n    conv.d.v\n";
}

// Calls a built-in (or script) and leaves its result on the stack.
inline std::string CallWith(const std::string& name, const std::vector<std::string>& args)
{
    std::string code;
    for (auto it = args.rbegin(); it != args.rend(); ++it)
        code += PushArg(*it);
    return code + "    call.i " + name + ", " + std::to_string(args.size()) + "\n";
}

// Calls and drops the result.
inline std::string CallDrop(const std::string& name, const std::vector<std::string>& args)
{
    return CallWith(name, args) + "    popz.v\n";
}

// Calls and prints the result.
inline std::string CallShow(const std::string& name, const std::vector<std::string>& args)
{
    return CallWith(name, args) + "    call.i show_debug_message, 1\n    popz.v\n";
}

// Calls and keeps the result in a global.
inline std::string CallKeep(const std::string& name, const std::vector<std::string>& args, const std::string& global)
{
    return CallWith(name, args) + "    pop.v.v global." + global + "\n";
}

// Adds 1 to a global.
inline std::string CountUp(const std::string& global)
{
    return "    push.v global." + global + "\n    pushi.e 1\n    add.i.v\n    pop.v.v global." + global + "\n";
}

// Prints "name=value" of a global.
inline std::string ShowGlobal(const std::string& global)
{
    return "    push.s \"" + global + "=\"\n    conv.s.v\n    push.v global." + global +
           "\n    call.i string, 1\n    add.v.v\n    call.i show_debug_message, 1\n    popz.v\n";
}

// Pushes the entry of async_load under the key.
inline std::string PushAsyncEntry(const std::string& key)
{
    return "    push.s \"" + key + "\"\n    conv.s.v\n    pushb.v builtin.async_load\n    call.i ds_map_find_value, 2\n";
}

// Prints the entry of async_load under the key.
inline std::string ShowAsyncEntry(const std::string& key)
{
    return PushAsyncEntry(key) + "    call.i show_debug_message, 1\n    popz.v\n";
}

// A Step event (code entry "step") that counts frames in global.frames and runs each block at its
// frame; global.frames must start at 0.
inline std::string StepAtFrames(const std::vector<std::pair<int, std::string>>& blocks)
{
    std::string code = ".code step\n    push.v global.frames\n    pushi.e 1\n    add.i.v\n    pop.v.v global.frames\n";
    int label = 0;
    for (const auto& [frame, body] : blocks) {
        const std::string skip = "skip" + std::to_string(label++);
        code += "    push.v global.frames\n    pushi.e " + std::to_string(frame) + "\n    set.i.v ==\n    bf " + skip +
                "\n" + body + skip + ":\n";
    }
    return code;
}
