// Game speeds past the 32-bit integer range, set by game_set_speed or by the header, played by the
// real runner: the frames run, game_get_speed answers what was set, and a physics body that is at
// rest when the speed is set falls (at such a rate a frame is a nanosecond of world time, so only
// its velocity shows it).
#include "GameDataBuilder.h"
#include "GameDataJson.h"

#include "support/Output_Lines.h"
#include "support/RunProcess.h"
#include "support/Run_Built_Game.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

// The ball's Create event runs `setSpeed`, then gives the ball a body, before the world's first
// step. Frame 10 keeps the
// ball's vertical velocity; frame 11 prints it and the velocity then, both in units of 10^-15 pixels
// a second (the language compares reals to within an epsilon far above them), prints the speed
// game_get_speed gives in frames a second, and ends the game.
std::string SpeedGame(const std::string& setSpeed)
{
    return R"(
.code init
    pushi.e 0
    pop.v.i global.frames
    pushi.e 0
    pop.v.i global.v10
.globalinit init

.code create
)" + setSpeed + R"(
    call.i physics_fixture_create, 0
    pop.v.v global.fixture
    pushi.e 8
    conv.i.v
    pushi.e 8
    conv.i.v
    push.v global.fixture
    call.i physics_fixture_set_box_shape, 3
    popz.v
    pushi.e 1
    conv.i.v
    push.v global.fixture
    call.i physics_fixture_set_density, 2
    popz.v
    push.i 100001
    conv.i.v
    push.v global.fixture
    call.i physics_fixture_bind, 2
    popz.v
    push.v global.fixture
    call.i physics_fixture_delete, 1
    popz.v

.code step
    push.v global.frames
    pushi.e 1
    add.i.v
    pop.v.v global.frames
    push.v global.frames
    pushi.e 10
    set.i.v ==
    bf check
    push.v self.phy_linear_velocity_y
    pop.v.v global.v10
check:
    push.v global.frames
    pushi.e 11
    set.i.v ==
    bf out
    push.s "velocity "
    conv.s.v
    push.v global.v10
    push.d 1e15
    mul.d.v
    call.i string, 1
    add.v.v
    push.s " "
    conv.s.v
    add.v.v
    push.v self.phy_linear_velocity_y
    push.d 1e15
    mul.d.v
    call.i string, 1
    add.v.v
    call.i show_debug_message, 1
    popz.v
    push.s "speed "
    conv.s.v
    pushi.e 0
    conv.i.v
    call.i game_get_speed, 1
    call.i string, 1
    add.v.v
    call.i show_debug_message, 1
    popz.v
    pushi.e 0
    conv.i.v
    call.i game_end, 1
    popz.v
out:
)";
}

const char* const kSpeedGameRoom = R"({
    "header": {"room_order": [0], "game_speed": 60},
    "objects": [{"name": "ball", "events": [{"type": 0, "subtype": 0, "code": "create"}, {"type": 3, "subtype": 0, "code": "step"}]}],
    "rooms": [{"name": "r", "speed": 60, "physics": true, "gravity_x": 0, "gravity_y": 10,
               "pixels_to_metres": 0.1, "instances": [{"x": 100, "y": 100, "object": 0, "id": 100001}]}]
})";

std::string SetSpeed(const char* value, int type)
{
    return "    pushi.e " + std::to_string(type) + "\n    conv.i.v\n    push.d " + std::string(value) +
           "\n    conv.d.v\n    call.i game_set_speed, 2\n    popz.v\n";
}

// The number that follows `label` in the game's output; NaN if there is none.
double Printed(const std::string& err, const std::string& label, size_t skip = 0)
{
    size_t at = err.find(label);
    if (at == std::string::npos)
        return std::numeric_limits<double>::quiet_NaN();
    const char* text = err.c_str() + at + label.size();
    char* end = nullptr;
    double value = std::strtod(text, &end);
    for (size_t i = 0; i < skip; ++i)
        value = std::strtod(end, &end);
    return value;
}

void ExpectPlayedAtSpeed(const ProcessResult& result, double speed)
{
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const double atFrame10 = Printed(result.err, "velocity ");
    const double atFrame11 = Printed(result.err, "velocity ", 1);
    EXPECT_GT(atFrame10, 0.0) << result.err;
    EXPECT_GT(atFrame11, atFrame10) << result.err;
    const double printed = Printed(result.err, "speed ");
    if (std::isinf(speed))
        EXPECT_TRUE(std::isinf(printed) && printed > 0) << result.err;
    else
        EXPECT_NEAR(printed, speed, speed * 1e-6) << result.err;
}

} // namespace

TEST(GameSpeedRun, SpeedsPastTheIntegerRangeSetByTheGameStillStepTheWorld)
{
    struct Row
    {
        const char* value;
        int type; // gamespeed_fps or gamespeed_microseconds
        double speed;
    };
    const Row rows[] = {
        {"3e9", 0, 3e9},
        {"1e300", 0, 1e300},
        {"inf", 0, std::numeric_limits<double>::infinity()},
        {"0.0001", 1, 1e10},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.value) + (row.type == 0 ? " fps" : " microseconds"));
        TempDir dir;
        ExpectPlayedAtSpeed(RunBuiltGame(SpeedGame(SetSpeed(row.value, row.type)), kSpeedGameRoom, dir.Path().string()),
                            row.speed);
    }
}

TEST(GameSpeedRun, SpeedsPastTheIntegerRangeInTheHeaderStillStepTheWorld)
{
    for (const float speed : {3e9f, std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(speed);
        tools::GameDataBuilder builder;
        builder.AddAssembly(SpeedGame(""));
        tools::LoadGameDescription(builder, kSpeedGameRoom);
        builder.Header().gameSpeed = speed;
        TempDir dir;
        ExpectPlayedAtSpeed(RunBuiltGame(builder, dir.Path().string()), speed);
    }
}
