#pragma once
// A physics game that the builder writes, started in process: a sprite for the bodies, frames run
// one by one, built-ins called with an instance as self, and the Collision events seen with the
// frame they ran in.
#include "Builtin_Calls.h"
#include "Instance_Fixture.h"

#include "game/Collision_Tree.h"
#include "game/Physics_World.h"
#include "game/Run_Loop.h"
#include "shell/Runner.h"
#include "sprite/Sprite_Main.h"
#include "vm/Value_Convert.h"

#include <cmath>
#include <string>
#include <vector>

// A Collision event: self, other, the frame it ran in and the contact points it saw.
struct PhysicsHit
{
    int32_t self, other, frame, points;
    bool operator==(const PhysicsHit&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const PhysicsHit& h)
{
    return os << "{" << h.self << "," << h.other << ",frame " << h.frame << "," << h.points << " points}";
}

class PhysicsTest : public InstanceTest {
protected:
    // Every code entry the games below run: Collision events report themselves.
    static constexpr const char* kCode = R"(
.code collided
    call.i test_hit, 0
    popz.v
)";

    void LoadGame(const std::string& json, const std::string& code = "")
    {
        tools::GameDataBuilder game;
        game.AddAssembly(std::string(kCode) + code);
        tools::LoadGameDescription(game, json);
        ASSERT_EQ(Load(game), "");
        Hits().clear();
        s_onHit = nullptr;
        g_FrameNumber = 0;
        g_FramePacingOn = 0;
        // Sprite 0: a 32 x 32 square from its top left.
        CSprite* sprite = Sprite_Data(Sprite_AddEmpty());
        sprite->width = 32;
        sprite->height = 32;
        sprite->bbox[2] = 31.0f;
        sprite->bbox[3] = 31.0f;
        sprite->frameCount = 1;
        sprite->precise = false;
    }

    void AddTestBuiltins() override { Function_Add("test_hit", Hit, 0); }

    void TearDown() override
    {
        Run_FreeCarryList();
        g_MainLoopRunning = 0;
        g_FramePacingOn = 1;
        InstanceTest::TearDown();
        Collision_ResetTree();
        g_CollisionAllQueried = false;
    }

    static std::vector<PhysicsHit>& Hits()
    {
        static std::vector<PhysicsHit> hits;
        return hits;
    }

    static void Hit(RValue&, CInstance* self, CInstance* other, int, RValue*)
    {
        CPhysicsWorld* world = Physics_CurrentWorld();
        Hits().push_back({self->i_id, other->i_id, g_FrameNumber, world ? world->GetContactCount(self) : -1});
        if (s_onHit)
            s_onHit(self, other);
    }

    // What a Collision event does besides reporting itself; cleared by each test.
    static inline void (*s_onHit)(CInstance* self, CInstance* other) = nullptr;

    static void RunFrames(int count)
    {
        for (int i = 0; i < count; ++i) {
            Run_Frame();
            Run_HandleRoomRequest();
        }
    }

    // Calls a built-in with the instance as self (and other, unless another is given).
    static double Call(CInstance* self, const char* name, std::vector<Arg> args, CInstance* other = nullptr)
    {
        Result r;
        CallWith(r, self, name, std::move(args), other);
        return RValue_Kind(&r.value) == VALUE_REAL ? r.value.val : -12345.0;
    }

    static std::string ErrorOf(CInstance* self, const char* name, std::vector<Arg> args)
    {
        return RuntimeErrorOf([&] {
            Result r;
            CallWith(r, self, name, std::move(args));
        });
    }

    static void CallWith(Result& out, CInstance* self, const char* name, std::vector<Arg> args,
                         CInstance* other = nullptr)
    {
        TRoutine routine = Function_Implemented(name);
        ASSERT_NE(routine, nullptr) << name;
        std::vector<RValue> values;
        for (Arg& a : args)
            values.push_back(a.value);
        routine(out.value, self, other ? other : self, int(values.size()), values.data());
        for (RValue& v : values)
            RValue_Free(&v);
    }

    // A built-in variable of an instance: its value (a number, or NAN when it is not one).
    static double Get(CInstance* self, const char* name, int index = ARRAY_INDEX_NONE)
    {
        RValue out;
        RValue_SetUndefined(&out);
        g_BuiltinVariables[FindBuiltinVariable(name)].getter(self, index, &out);
        const double value = RValue_Kind(&out) == VALUE_REAL ? out.val : NAN;
        RValue_Free(&out);
        return value;
    }

    static bool Set(CInstance* self, const char* name, double value)
    {
        RValue in;
        RValue_SetReal(&in, value);
        return g_BuiltinVariables[FindBuiltinVariable(name)].setter(self, ARRAY_INDEX_NONE, &in);
    }

    static CInstance* Inst(int32_t id) { return GetInstanceFromID(id); }
    static b2Body* Body(int32_t id)
    {
        CInstance* inst = Inst(id);
        return inst && inst->m_pPhysicsObject ? inst->m_pPhysicsObject->m_pBody : nullptr;
    }
};

// A box object (sprite 0, a 32 x 32 polygon) with the given density, its Collision events with the
// listed objects running "collided", as JSON.
inline std::string PhysicsBox(const std::string& name, double density, std::vector<int> collidesWith = {},
                              const std::string& extra = "")
{
    std::string events;
    for (int other : collidesWith)
        events += std::string(events.empty() ? "" : ", ") + R"({"type": 4, "subtype": )" + std::to_string(other) +
                  R"(, "code": "collided"})";
    return R"({"name": ")" + name + R"(", "sprite": 0, "visible": false, "events": [)" + events +
           R"(], "physics": {"shape": 1, "density": )" + std::to_string(density) +
           R"(, "restitution": 0, "linear_damping": 0, "angular_damping": 0, "points": [[0, 0], [32, 0], [32, 32], [0, 32]])" + extra +
           "}}";
}

// A room with a physics world (scale 0.1, gravity 10, speed 60) holding a dynamic box (100001,
// object 0, colliding with the ground), a static ground (100002, object 1) and two instances of an
// object without physics (100003 and 100004, object 2), for the built-ins to bind fixtures to.
inline std::string PhysicsPlayground(const std::string& header = R"({"room_order": [0], "game_speed": 60})")
{
    return R"({"header": )" + header + R"(, "objects": [)" + PhysicsBox("box", 1.0, {1}) + ", " +
           PhysicsBox("ground", 0.0) +
           R"(, {"name": "plain", "sprite": 0, "visible": false}],
        "rooms": [{"name": "r", "speed": 60, "physics": true, "gravity_x": 0, "gravity_y": 10,
            "pixels_to_metres": 0.1, "instances": [
            {"x": 100, "y": 200, "object": 0, "id": 100001}, {"x": 0, "y": 300, "object": 1, "id": 100002},
            {"x": 300, "y": 100, "object": 2, "id": 100003}, {"x": 400, "y": 100, "object": 2, "id": 100004}]}]})";
}
