// A layer's script values are held for the collector through the layer's proxy.
#include "GcFixture.h"

#include "room/Layer.h"
#include "game/Room.h"
#include "room/Room_Layers.h"
#include "vm/RuntimeError.h"

#include <string>

TEST_F(GcTest, MethodAsALayerScriptLivesUntilItsLayerIsDestroyed)
{
    auto* room = new CRoom();
    CLayer* layer = CreateLayer(room, 0, "scripted");
    RValue method;
    RValue_NewMethodObject(&method);
    // The watch is set before the layer takes the method, so that the object's fate can be read
    // later without touching the object itself.
    CWeakRef* watch = Watch(method.pObj);
    layer->SetBeginScript(method);
    ASSERT_NE(layer->m_pProxy, nullptr);
    EXPECT_TRUE(layer->HasBeginScript());

    // Neither a refused value nor a number replaces the method's proxy.
    RValue text;
    RValue_SetUndefined(&text);
    RValue_SetString(&text, "not a script");
    std::string error;
    try {
        layer->SetBeginScript(text);
    } catch (const ZqTQLException& e) {
        error = e.what();
    }
    RValue_Free(&text);
    EXPECT_NE(error.find("layer_script_begin :: invalid script reference"), std::string::npos) << error;
    EXPECT_EQ(layer->m_beginScript.pObj, watch->m_target);
    // A real of -1 means no script, so it is accepted without an error and leaves the end script
    // unset.
    RValue none;
    RValue_SetReal(&none, -1.0);
    layer->SetEndScript(none);
    EXPECT_FALSE(layer->HasEndScript());

    for (int generation : {0, 1, 3}) {
        GC_Step(generation);
        SettleFreeing();
        EXPECT_FALSE(Freed(watch)) << generation;
    }
    DestroyLayer(room, layer->m_id);
    // The local variable method still names the object at this point. That it is freed all the
    // same shows that a plain RValue does not keep it alive and that the layer was its only
    // holder.
    GC_Step(3);
    SettleFreeing();
    EXPECT_TRUE(Freed(watch));
    delete room;
}
