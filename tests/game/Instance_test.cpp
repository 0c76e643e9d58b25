// The instance object on its own: defaults, motion, alarms, bounding box and its built-in
// variables, with no game loaded (no object types: an instance of a missing object).
#include "game/Event_Dispatch.h"
#include "game/Instance.h"
#include "game/Object_Type.h"
#include "sprite/Sprite_Class.h"
#include "sprite/Sprite_Main.h"
#include "game/Option_Main.h"
#include "game/Run_Pending.h"
#include "vm/RValue.h"
#include "vm/RuntimeError.h"
#include "vm/Variable_Builtin.h"
#include "vm/Value_Convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// The instance is built with the fixture object, before SetUp fills the built-in table, so
// constructing it must not depend on that table. Each test gets a new one.
class InstanceObjectTest : public ::testing::Test {
protected:
    void SetUp() override { InitBuiltinVariables(); }
    void TearDown() override
    {
        delete m_inst;
        ObjectChangeList_Clear();
        Sprite_Shutdown();
        g_PixelAlignedCollisions = false;
    }

    // Goes through the registered getter instead of the field, so a value worked out on demand,
    // such as a bounding box edge, is brought up to date by the read. The conversion comes before
    // RValue_Free because the value must not be read after it.
    double Get(const char* name, int index = ARRAY_INDEX_NONE)
    {
        const int id = FindBuiltinVariable(name);
        EXPECT_GE(id, 0) << name;
        RValue v;
        v.kind = VALUE_UNSET;
        v.flags = 0;
        v.v64 = 0;
        EXPECT_TRUE(g_BuiltinVariables[id].getter(m_inst, index, &v)) << name;
        const double d = RValue_ToReal(&v);
        RValue_Free(&v);
        return d;
    }

    // A read-only variable has a null setter, and the assertion leaves this helper before calling
    // through it. Leaving out the index still works for an array: "alarm" then means alarm 0.
    void Set(const char* name, double value, int index = ARRAY_INDEX_NONE)
    {
        const int id = FindBuiltinVariable(name);
        ASSERT_NE(g_BuiltinVariables[id].setter, nullptr) << name;
        RValue v;
        RValue_SetReal(&v, value);
        EXPECT_TRUE(g_BuiltinVariables[id].setter(m_inst, index, &v)) << name;
    }

    CInstance* m_inst = new CInstance(100, 50, 100005, 3, false);
};

TEST_F(InstanceObjectTest, NewInstanceHasItsDefaults)
{
    EXPECT_EQ(m_inst->m_kind, OBJECT_KIND_INSTANCE);
    EXPECT_EQ(m_inst->i_gravitydir, 270.0f);
    EXPECT_EQ(m_inst->i_imageblend, 0xFFFFFF);
    EXPECT_EQ(m_inst->i_imagespeed, 1.0f);
    EXPECT_EQ(m_inst->i_imagescalex, 1.0f);
    EXPECT_EQ(m_inst->i_imagealpha, 1.0f);
    EXPECT_EQ(m_inst->i_xstart, 100.0f);
    EXPECT_EQ(m_inst->i_yprevious, 50.0f);
    // The flag starts clear although scale and alpha are neutral. It appears once a setter has
    // looked at the values again, as the image_alpha steps further down show.
    EXPECT_EQ(m_inst->m_instFlags & INST_UNTRANSFORMED, 0u);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(m_inst->GetAlarm(i), -1);
    // Valid alarms are 0 to 11. Outside that range a read gives -1 and a write is dropped, unlike
    // the "alarm" variable, which redirects a bad index to alarm 0.
    EXPECT_EQ(m_inst->GetAlarm(12), -1);
    m_inst->SetAlarm(12, 5);
    EXPECT_EQ(m_inst->GetAlarm(12), -1);
    EXPECT_EQ(m_inst->GetAlarm(-1), -1);
}

TEST_F(InstanceObjectTest, MotionKeepsBothFormsInStep)
{
    // The y axis points down, so a vertical speed of +3 with no horizontal part is direction 270
    // and speed 3.
    m_inst->SetHSpeed(0);
    m_inst->SetVSpeed(3);
    EXPECT_EQ(m_inst->i_direction, 270.0f);
    EXPECT_EQ(m_inst->i_speed, 3.0f);
    // The vertical part is cleared first; otherwise the vector would be (-1, 3) and not point
    // straight to 180.
    m_inst->SetVSpeed(0);
    m_inst->SetHSpeed(-1);
    EXPECT_EQ(m_inst->i_direction, 180.0f);

    // Directions are brought into 0 up to but not including 360: -90 + 360 = 270, 725 - 720 = 5,
    // and a full turn becomes 0.
    const struct { float in, out; } directions[] = {{-90, 270}, {725, 5}, {360, 0}};
    for (const auto& d : directions) {
        m_inst->SetDirection(d.in);
        EXPECT_EQ(m_inst->i_direction, d.out) << d.in;
    }
    m_inst->SetSpeed(2.99995f);
    m_inst->SetDirection(0);
    EXPECT_EQ(m_inst->i_hspeed, 3.0f); // within 0.0001 of an integer
    EXPECT_EQ(m_inst->i_vspeed, 0.0f);

    m_inst->SetSpeed(1);
    m_inst->i_friction = 2;
    m_inst->ApplyFriction();
    EXPECT_EQ(m_inst->i_speed, 0.0f); // stops rather than reverses
    // Gravity is applied by the same call as friction. Friction is zeroed so that it cannot eat
    // the one unit gained, and from standstill the motion takes the default gravity direction,
    // 270.
    m_inst->i_friction = 0;
    m_inst->i_gravity = 1;
    m_inst->ApplyFriction();
    EXPECT_EQ(m_inst->i_direction, 270.0f);
    EXPECT_EQ(m_inst->i_speed, 1.0f);
}

TEST_F(InstanceObjectTest, BoundingBoxFollowsTheMaskSprite)
{
    m_inst->RefreshBoundingBox();
    EXPECT_EQ(m_inst->i_bbox[0], 100.0f); // no sprite: the point box
    EXPECT_EQ(m_inst->i_bbox[3], 50.0f);

    // With the origin at 8 the left edge is 100 - 8 = 92. The right edge is 92 + 15 + 1 = 108, one
    // past the last mask pixel; pixel-aligned mode leaves out that extra one and gives 107.
    const int32_t s = Sprite_AddEmpty();
    CSprite* sprite = Sprite_Data(s);
    sprite->width = sprite->height = 16;
    sprite->xOrigin = sprite->yOrigin = 8;
    sprite->bbox[2] = sprite->bbox[3] = 15;
    sprite->frameCount = 4;
    m_inst->SetSpriteIndex(s);
    EXPECT_EQ(Get("bbox_left"), 92);
    EXPECT_EQ(Get("bbox_top"), 42);
    EXPECT_EQ(Get("bbox_right"), 108);
    EXPECT_EQ(Get("bbox_bottom"), 58);
    g_PixelAlignedCollisions = true;
    // The mode is a plain global, so the box is marked dirty by hand to have the next read compute
    // it under the new mode.
    m_inst->m_instFlags |= INST_BBOX_DIRTY;
    EXPECT_EQ(Get("bbox_right"), 107);
    g_PixelAlignedCollisions = false;

    Set("x", 110);
    EXPECT_EQ(Get("bbox_right"), 118); // read right after the move
    // Mirroring swaps the two sides, and the box must still come out with left not greater than
    // right.
    Set("image_xscale", -1);
    EXPECT_LE(Get("bbox_left"), Get("bbox_right"));
    Set("image_xscale", 2);
    EXPECT_EQ(Get("sprite_width"), 32);
    // At scale 2 by 1 the box is 32 wide and 16 high, so a quarter turn makes it 32 high. The
    // float comparison allows for rounding in the rotation.
    Set("image_angle", 90);
    EXPECT_FLOAT_EQ(float(Get("bbox_bottom") - Get("bbox_top")), 32.0f);

    // Frame 3 is valid among the first sprite's four frames but not among the two of the next.
    m_inst->i_imageindex = 3;
    const int32_t fewer = Sprite_AddEmpty();
    Sprite_Data(fewer)->frameCount = 2;
    Set("sprite_index", fewer);
    EXPECT_EQ(Get("image_index"), 0); // the old frame does not exist in the new sprite
}

TEST_F(InstanceObjectTest, BuiltInVariablesFollowTheirConversions)
{
    // Alarms truncate toward zero: 2.9 becomes 2 and -1.5 becomes -1, not -2.
    Set("alarm", 2.9, 0);
    EXPECT_EQ(Get("alarm", 0), 2);
    Set("alarm", 7, 12); // out of range: alarm 0
    EXPECT_EQ(Get("alarm", 0), 7);
    Set("alarm", -1.5);
    EXPECT_EQ(Get("alarm", 0), -1);

    // Truth is not a plain "at least 0.5" test: -1 counts as true, while 0.4 counts as false.
    Set("visible", -1);
    EXPECT_EQ(Get("visible"), 1);
    Set("visible", 0.4);
    EXPECT_EQ(Get("visible"), 0);

    // A frame number of 0 or more pins the image by setting its speed to 0. A negative one sets
    // the speed back to 1 and leaves the frame where it was.
    Set("image_single", 2);
    EXPECT_EQ(Get("image_single"), 2);
    EXPECT_EQ(Get("image_speed"), 0);
    Set("image_single", -1);
    EXPECT_EQ(Get("image_speed"), 1);
    EXPECT_EQ(Get("image_index"), 2);

    Set("image_alpha", 0.5);
    EXPECT_EQ(m_inst->m_instFlags & INST_UNTRANSFORMED, 0u);
    Set("image_alpha", 1);
    EXPECT_NE(m_inst->m_instFlags & INST_UNTRANSFORMED, 0u);

    // Comparing the whole flag word also catches a needless INST_BBOX_DIRTY.
    const uint32_t before = m_inst->m_instFlags;
    Set("mask_index", -1); // unchanged: the box stays as it was
    EXPECT_EQ(m_inst->m_instFlags, before);

    // Writing the current depth queues nothing, and two real changes in a row share one entry for
    // the instance.
    Set("depth", m_inst->i_depth);
    EXPECT_TRUE(g_DepthChangeList.empty());
    Set("depth", 10);
    Set("depth", 20);
    EXPECT_EQ(g_DepthChangeList.size(), 1u);

    EXPECT_EQ(Get("path_index"), -1);
    EXPECT_EQ(Get("timeline_speed"), -1);
    // Choosing a timeline also moves its speed from -1 to 1. Unlike alarms, path_endaction rounds:
    // 1.6 becomes 2.
    Set("timeline_index", 3);
    EXPECT_EQ(Get("timeline_speed"), 1);
    Set("path_endaction", 1.6);
    EXPECT_EQ(Get("path_endaction"), 2);
    Set("timeline_running", 0.4);
    EXPECT_EQ(Get("timeline_running"), 0);
    Set("timeline_running", 1);
    EXPECT_EQ(Get("timeline_running"), 1);

    Set("layer", 42);
    EXPECT_EQ(Get("layer"), -1); // no layer of that id
    EXPECT_EQ(Get("id"), 100005);
    EXPECT_EQ(Get("object_index"), 3);
    const int pathIndex = FindBuiltinVariable("path_index");
    EXPECT_EQ(g_BuiltinVariables[pathIndex].setter, nullptr);
}

TEST(EventNames, NameEventsForErrorReports)
{
    // The subtype's meaning depends on the type: an alarm number, a key code (65 is A, 112 is F1)
    // or an event number. User events start at 10, so 12 is "User Defined 2". The leading space in
    // " Step Event" is part of the expected text.
    const struct { int type, subtype; const char* name; } cases[] = {
        {0, 0, "Create Event"},
        {2, 3, "Alarm Event for alarm 3"},
        {3, 1, " Step Event1"},
        {4, 99, " Step Event<undefined>"},
        {5, 65, "Keyboard Event for A-key Key"},
        {9, 112, "Key Press Event for F1 Key"},
        {6, 10, "Mouse Event for Mouse Enter"},
        {7, 12, "Other Event: User Defined 2"},
        {7, 62, "Async Event: HTTP"},
        {7, 64, "Async Event: <unknown>"},
        {12, 0, "<Unknown Event>"},
        {14, 0, "PreCreate Event"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::string(EventName(c.type, c.subtype)), c.name) << c.type << "," << c.subtype;
}

// An instance may outlive its type (destroyed and awaiting the sweep, deactivated, or its type deleted
// under it):
// releasing it afterwards must not reach the freed type.
TEST(InstanceTypeLifetime, InstancesOutlivingTheirTypeReleaseSafely)
{
    // Types can go one at a time or all together, and the two ways leave different pointers
    // behind.
    for (const bool freeAll : {false, true}) {
        const int32_t parent = CreateInternalObject(), child = CreateInternalObject(), other = CreateInternalObject();
        // The parent is linked before any instance exists, so that listing one under the child
        // also reaches the parent's inclusive list, whose count must return to 0 when the child is
        // deleted.
        GetObjectTypeFromIndex(child)->m_pParent = GetObjectTypeFromIndex(parent);
        auto* plain = new CInstance(0, 0, 1, child, true);
        auto* changing = new CInstance(0, 0, 2, child, true);
        changing->ChangeObject(other); // still listed under its previous type until the change lands
        auto* unlisted = new CInstance(0, 0, 3, child, true);
        // The instance keeps its m_pObject but is no longer in the type's lists, so the type
        // cannot find it there when it goes. Its check is the delete below.
        ObjectRemoveInstance(unlisted->m_pObject, unlisted); // as a destroyed or deactivated one is
        if (freeAll) {
            FreeObjectTypes();
            EXPECT_EQ(changing->m_pObject, nullptr);
        } else {
            Object_Delete(child);
            EXPECT_EQ(GetObjectTypeFromIndex(parent)->m_inclusiveInstances.count, 0);
            // Deleting the child clears just the previous type here, because the new type, other,
            // is still alive. Freeing all types takes other as well, hence the null above.
            EXPECT_EQ(changing->m_pObject, GetObjectTypeFromIndex(other));
        }
        EXPECT_EQ(plain->m_pObject, nullptr) << freeAll;
        EXPECT_EQ(changing->m_pPreviousObject, nullptr) << freeAll;
        // These deletes are the point of the test: they run after the type is gone. The last
        // FreeObjectTypes then removes what a single deletion left, the parent and other.
        delete plain;
        delete changing;
        delete unlisted;
        ObjectChangeList_Clear();
        FreeObjectTypes();
    }
}

} // namespace
