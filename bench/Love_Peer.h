#pragma once
// What the benchmarks against LÖVE 11.4 share: where LÖVE is, its configuration, and the pieces
// of the runner's controller that pace and time the game as LÖVE's side paces and times itself.
#include <string>

namespace bench {

constexpr const char* kLove = "/usr/bin/love";

// A window of the given size without vsync and without the modules the scenes do not use.
inline std::string LoveConf(int width, int height)
{
    return "function love.conf(t)\n  t.window.width = " + std::to_string(width) + "\n  t.window.height = " +
           std::to_string(height) + R"(
  t.window.vsync = 0
  t.modules.audio = false
  t.modules.sound = false
  t.modules.joystick = false
  t.modules.physics = false
end
)";
}

// For the controller's Create: the game at 1000 frames per second (as fast as it can go, as LÖVE
// without vsync) and global.frames at 0.
inline std::string RunFlatOut()
{
    return "    pushi.e 0\n    conv.i.v\n    pushi.e 1000\n    conv.i.v\n    call.i game_set_speed, 2\n    popz.v\n"
           "    pushi.e 0\n    pop.v.i global.frames\n";
}

// For the event that ends each frame's work: global.frames counts the frame, and at frame first
// global.t0 takes the timer.
inline std::string CountFrame(int first)
{
    return "    push.v global.frames\n    pushi.e 1\n    add.i.v\n    pop.v.v global.frames\n    push.v global.frames\n"
           "    pushi.e " + std::to_string(first) + "\n    set.i.v ==\n    bf notstart\n    call.i get_timer, 0\n"
           "    pop.v.v global.t0\nnotstart:\n";
}

} // namespace bench
