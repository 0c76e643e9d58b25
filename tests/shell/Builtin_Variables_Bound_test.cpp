// With every subsystem linked, no built-in variable is left with the routines that only raise
// "<name> is not available in this build": each owner binds its getter and setter.
#include "game/Instance.h"
#include "game/Instance_Fixture.h"
#include "vm/Variable_Builtin.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

class BuiltinVariablesBoundTest : public InstanceTest {};

TEST_F(BuiltinVariablesBoundTest, EveryVariableHasItsOwnersRoutines)
{
    tools::GameDataBuilder game;
    tools::LoadGameDescription(game, R"({
        "objects": [{"name": "thing"}],
        "rooms": [{"name": "r", "width": 64, "height": 64, "instances": [
            {"x": 1, "y": 1, "object": 0, "id": 100001}]}],
        "header": {"room_order": [0], "last_instance_id": 100001}
    })");
    ASSERT_EQ(Load(game), "");
    StartRoom(0);
    CInstance* self = GetInstanceFromID(100001);
    ASSERT_NE(self, nullptr);
    std::vector<std::string> unbound;
    for (int id = 0; id < g_BuiltinVariableCount; ++id) {
        RValue out;
        RValue_SetUndefined(&out);
        try {
            g_BuiltinVariables[id].getter(self, 0, &out);
        } catch (const std::exception& error) {
            if (std::strstr(error.what(), "not available") != nullptr)
                unbound.push_back(g_BuiltinVariables[id].name);
        }
        RValue_Free(&out);
    }
    std::string names;
    for (const std::string& name : unbound)
        names += " " + name;
    EXPECT_TRUE(unbound.empty()) << "unbound:" << names;
    EXPECT_GT(g_BuiltinVariableCount, 200);
}

} // namespace
