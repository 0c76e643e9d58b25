#include "Game_Fixture.h"

TEST_F(GameTest, GlobalInitialisationCallsAScriptAndLoops)
{
    Load(R"(
.code ident args=1
    push.v args.argument0
    ret.v
.script ident ident
.code main
    pushi.e 40
    pop.v.i local.start
    pushi.e 0
    pop.v.i local.count
loop:
    push.v local.count
    pushi.e 1
    add.i.v
    pop.v.v local.count
    push.v local.count
    pushi.e 3
    set.i.v <
    bt loop
    push.v local.start
    call.i ident, 1
    pushi.e 2
    add.i.v
    pop.v.v global.result
    push.v local.count
    pop.v.v global.counter
.globalinit main
)");
    Prepare();
    EXPECT_EQ(Number("result"), 42.0);
    EXPECT_EQ(Number("counter"), 3.0);
    EXPECT_EQ(g_pCurrentVMFrame, nullptr);
    EXPECT_EQ(StackString_LiveCount(), 0);
}
