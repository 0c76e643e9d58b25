// The real runner animates instances by their sprite's own playback speed: frames per second
// shared out over the game's 60 frames a second, or frames per game frame.
#include "support/Run_Built_Game.h"
#include "support/Script_Calls.h"
#include "support/TempDir.h"

#include "GameDataBuilder.h"
#include "ObjectsChunk.h"
#include "RoomsChunk.h"
#include "SpritesChunk.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct AnimatedSprite
{
    const char* label;
    float speed;
    int32_t unit; // 0 frames per second, 1 frames per game frame
    int frameOneStep, endStep;
};

// An 8-frame sprite; image index 1 and the wrap past frame 7 land exactly on a step.
const AnimatedSprite kSprites[] = {
    {"per second", 15.0f, 0, 4, 32},
    {"per game frame", 0.5f, 1, 2, 16},
};

// When each label first printed image index 1 and ran Animation End, counted in its own steps.
struct Seen
{
    int steps = 0, frameOne = 0, end = 0;
};

} // namespace

TEST(AnimationRun, SpritesAdvanceByTheirOwnSpeedAndEndTheirAnimationOnTime)
{
    // Each animated object prints its label and image index in Step, and "<label> end" at
    // Animation End; the clock object ends the game at frame 40.
    std::string code;
    std::vector<tools::ObjectDef> objects;
    std::vector<std::optional<tools::SpriteSpec>> sprites;
    std::vector<tools::RoomInstanceDef> placed;
    for (size_t k = 0; k < std::size(kSprites); ++k) {
        const AnimatedSprite& a = kSprites[k];
        const std::string n = std::to_string(k);
        code += ".code step" + n + "\n" + CallDrop("show_debug_message", {std::string("s:") + a.label}) +
                "    push.v self.image_index\n    call.i show_debug_message, 1\n    popz.v\n" +
                ".code end" + n + "\n" + CallDrop("show_debug_message", {std::string("s:") + a.label + " end"});
        tools::SpriteSpec sprite;
        sprite.name = "s" + n;
        sprite.width = sprite.height = 4;
        sprite.frames = std::vector<int32_t>(8, -1);
        sprite.playbackSpeed = a.speed;
        sprite.playbackSpeedUnit = a.unit;
        sprites.push_back(sprite);
        tools::ObjectDef object;
        object.name = "o" + n;
        object.sprite = int(k);
        object.visible = false;
        object.events = {{3, 0, "step" + n}, {7, 7, "end" + n}};
        objects.push_back(object);
        placed.push_back({0, 0, int(k), 100001 + int(k)});
    }
    code += ".code init\n    pushi.e 0\n    pop.v.i global.frames\n.globalinit init\n"
            ".code clock\n    push.v global.frames\n    pushi.e 1\n    add.i.v\n    pop.v.v global.frames\n"
            "    push.v global.frames\n    pushi.e 40\n    set.i.v ==\n    bf out\n" +
            CallDrop("game_end", {"0"}) + "out:\n";
    tools::ObjectDef clock;
    clock.name = "clock";
    clock.events = {{3, 0, "clock"}};
    objects.push_back(clock);
    placed.push_back({0, 0, int(objects.size()) - 1, 100001 + int(objects.size()) - 1});

    tools::GameDataBuilder game;
    game.Header().roomOrder = {0};
    game.Header().gameSpeed = 60.0f;
    game.AddAssembly(code);
    game.AddChunk(std::make_unique<tools::SpritesChunk>(sprites));
    game.AddChunk(std::make_unique<tools::ObjectsChunk>(objects));
    tools::RoomDef room;
    room.name = "r";
    room.instances = placed;
    game.AddChunk(std::make_unique<tools::RoomsChunk>(std::vector<tools::RoomDef>{room}));
    TempDir dir;
    const ProcessResult result = RunBuiltGame(game, dir.Path().string());
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // Animation runs before Step: an end seen after n steps happened in step n + 1.
    std::map<std::string, Seen> seen;
    std::istringstream lines(result.err);
    for (std::string line; std::getline(lines, line);) {
        for (const AnimatedSprite& a : kSprites) {
            Seen& s = seen[a.label];
            if (line == std::string(a.label) + " end" && s.end == 0)
                s.end = s.steps + 1;
            if (line != a.label)
                continue;
            std::string index;
            std::getline(lines, index);
            ++s.steps;
            if (index == "1" && s.frameOne == 0)
                s.frameOne = s.steps;
        }
    }
    for (const AnimatedSprite& a : kSprites) {
        EXPECT_EQ(seen[a.label].frameOne, a.frameOneStep) << a.label << "\n" << result.err;
        EXPECT_EQ(seen[a.label].end, a.endStep) << a.label << "\n" << result.err;
    }
}
