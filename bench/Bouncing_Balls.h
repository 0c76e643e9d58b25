#pragma once
// The moving-sprite scene the whole-process drawing benchmarks share: instances of object 0 that
// bounce inside the room in their Step event and move by their speeds, each started at its own
// place with its own speed, all drawn by the default draw.
#include "GameDataBuilder.h"
#include "ObjectsChunk.h"
#include "RoomsChunk.h"

#include <memory>
#include <string>
#include <vector>

namespace bench {

// The code entries ball_create and ball_step; the sprite's centre bounces between left and right,
// top and bottom. createPrefix runs first in the Create event.
inline std::string BouncingBallAssembly(int left, int top, int right, int bottom, const std::string& createPrefix = "")
{
    const auto bounce = [](const std::string& axis, const std::string& speed, int edge, const char* test, bool negate,
                           const std::string& label) {
        return "    push.v self." + axis + "\n    pushi.e " + std::to_string(edge) + "\n    set.i.v " + test + "\n    bf " +
               label + "\n    push.v self." + speed + "\n    call.i abs, 1\n" + (negate ? "    neg.v\n" : "") +
               "    pop.v.v self." + speed + "\n" + label + ":\n";
    };
    return ".code ball_create\n" + createPrefix +
           "    push.v self.x\n    pushi.e 5\n    mod.i.v\n    pushi.e 1\n    add.i.v\n    pop.v.v self.hspeed\n"
           "    push.v self.y\n    pushi.e 3\n    mod.i.v\n    pushi.e 1\n    add.i.v\n    pop.v.v self.vspeed\n"
           ".code ball_step\n" +
           bounce("x", "hspeed", left, "<", false, "notleft") + bounce("x", "hspeed", right, ">", true, "notright") +
           bounce("y", "vspeed", top, "<", false, "nottop") + bounce("y", "vspeed", bottom, ">", true, "notbottom");
}

// Object 0, "ball" (drawn with ballSprite, -1 for none), object 1, "control" with its events, and
// one room of width x height at speed 60 in a window of its size: the controller first, then count
// balls spread over the room.
inline void AddBouncingScene(tools::GameDataBuilder& game, int count, int ballSprite,
                             std::vector<tools::ObjectEventDef> controlEvents, int width, int height)
{
    tools::ObjectDef ball;
    ball.name = "ball";
    ball.sprite = ballSprite;
    ball.events = {{0, 0, "ball_create"}, {3, 0, "ball_step"}};
    tools::ObjectDef control;
    control.name = "control";
    control.events = std::move(controlEvents);
    game.AddChunk(std::make_unique<tools::ObjectsChunk>(std::vector<tools::ObjectDef>{ball, control}));
    tools::RoomDef room;
    room.name = "arena";
    room.width = width;
    room.height = height;
    room.speed = 60;
    room.instances.push_back({16, 16, 1, 100001});
    for (int i = 0; i < count; ++i)
        room.instances.push_back({16 + (i * 37) % (width - 32), 16 + (i * 53) % (height - 32), 0, 100002 + i});
    game.AddChunk(std::make_unique<tools::RoomsChunk>(std::vector<tools::RoomDef>{room}));
    game.Header().roomOrder = {0};
    game.Header().windowWidth = width;
    game.Header().windowHeight = height;
}

} // namespace bench
