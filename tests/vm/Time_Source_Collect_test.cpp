// A time source holds its method callback for the collector through its proxy.
#include "GcFixture.h"

#include "game/Time_Source.h"

namespace {

void Callback(RValue&, CInstance*, CInstance*, int, RValue*) {}

} // namespace

TEST_F(GcTest, AMethodCallbackLivesUntilItsTimeSourceIsDestroyed)
{
    // A method bound to a struct that nothing but the method holds.
    ZqObjectBase* bound = NewStruct();
    RValue method;
    CreateNativeFunction(&method, Callback, "callback", 0);
    static_cast<CScriptRef*>(method.pObj)->m_boundSelf = Object(bound);
    CWeakRef* watchMethod = Watch(method.pObj);
    CWeakRef* watchBound = Watch(bound);
    const int32_t id = CreateTimeSource(1, 1.0, TIME_SOURCE_FRAMES, &method, nullptr, 1, 1);
    ASSERT_GE(id, 2);

    for (int generation : {0, 1, 3}) {
        GC_Step(generation);
        SettleFreeing();
        EXPECT_FALSE(Freed(watchMethod)) << generation;
        EXPECT_FALSE(Freed(watchBound)) << generation;
    }
    DestroyTimeSource(id);
    GC_Step(3);
    SettleFreeing();
    EXPECT_TRUE(Freed(watchMethod));
    EXPECT_TRUE(Freed(watchBound));
}
