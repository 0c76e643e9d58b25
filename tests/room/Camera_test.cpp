// Cameras: their matrices against values computed outside the runner, the follow rule, the table
// and its saved record, and the view rectangles of the view events.
#include "Camera_Expected.h"

#include "data/Buffer_Class.h"
#include "core/Game_Data.h"
#include "game/Instance.h"
#include "gfx/Graphics_FrontEnd.h"
#include "room/Camera.h"
#include "game/Room.h"
#include "game/View_Bounds.h"
#include "vm/CScriptRef.h"
#include "vm/GC_Object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Within a tolerance (1e-6 unless given) of the largest element.
void ExpectMatrix(const float* actual, const double* expected, const char* what, double tolerance = 1e-6)
{
    // Starting at 1 keeps the tolerance absolute for small matrices; with a largest element of 500
    // it grows to 5e-4.
    double scale = 1.0;
    for (int i = 0; i < 16; ++i)
        scale = std::max(scale, std::fabs(expected[i]));
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance * scale) << what << "[" << i << "]";
}

// Gives each test an empty camera table, version 2 data and a current room of 1000 x 800, whose
// size limits the follow rule and is the area reported for perspective cameras. The globals it
// switches are saved in SetUp and put back in TearDown.
class CameraTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_gcWasEnabled = g_GCEnabled;
        // The collector stays off because the tests delete their instances and method objects by
        // hand.
        g_GCEnabled = false;
        m_wasVersion2 = g_IsVersion2Data;
        g_IsVersion2Data = true;
        g_CameraManager.Clear();
        // Set apart from Clear, so that new cameras take their ids from slot 0 upwards.
        g_CameraManager.m_freeSearchStart = 0;
        room.m_width = 1000;
        room.m_height = 800;
        g_pCurrentRoom = &room;
    }
    void TearDown() override
    {
        g_CameraManager.Clear();
        g_pCurrentRoom = nullptr;
        for (CInstance* inst : m_instances) {
            // The instance leaves the id map before it is deleted, or the map would keep a pointer
            // to freed memory.
            InstanceIdMap_Remove(inst);
            delete inst;
        }
        g_IsVersion2Data = m_wasVersion2;
        g_GCEnabled = m_gcWasEnabled;
    }

    CInstance* InstanceAt(float x, float y)
    {
        // The id grows with the number of instances made, so each one in a test can be found as a
        // separate camera target.
        CInstance* inst = NewInstanceObject(x, y, 100100 + int32_t(m_instances.size()), 0, false);
        inst->m_instFlags &= ~INST_BBOX_DIRTY;
        InstanceIdMap_Add(inst);
        m_instances.push_back(inst);
        return inst;
    }

    CRoom room;
    std::vector<CInstance*> m_instances;
    bool m_gcWasEnabled = false;
    bool m_wasVersion2 = false;
};

TEST_F(CameraTest, BuiltMatricesAndWhatApplyReportsMatchIndependentValues)
{
    for (const CameraExpected& e : kCameraExpected) {
        SCOPED_TRACE(e.name);
        CCamera camera;
        camera.m_viewX = e.x;
        camera.m_viewY = e.y;
        camera.m_viewWidth = e.width;
        camera.m_viewHeight = e.height;
        camera.m_angle = e.angle;
        camera.m_dirty = true;
        // The builders take the centre of the view, while the camera stores its top left corner.
        const float cx = e.x + e.width * 0.5f, cy = e.y + e.height * 0.5f;
        if (e.perspective)
            camera.BuildPerspective(cx, cy);
        else
            camera.BuildOrtho(cx, cy);
        EXPECT_FALSE(camera.IsDirty());
        ExpectMatrix(camera.m_view, e.view, "view");
        ExpectMatrix(camera.m_proj, e.proj, "projection");
        ExpectMatrix(camera.m_viewProj, e.viewProj, "view-projection");
        ExpectMatrix(camera.m_invView, e.invView, "inverse view");
        // A perspective projection stored in single precision holds f / (f - n) = 1 + 1/31999 to
        // only three digits past the 1; its inverse carries that error.
        ExpectMatrix(camera.m_invViewProj, e.invViewProj, "inverse view-projection", e.perspective ? 1e-4 : 1e-6);
        EXPECT_EQ(camera.IsAxisAlignedOrtho(), !e.perspective);
        camera.Apply();
        if (e.perspective) {
            // The renderer then sees the whole room, upright.
            EXPECT_EQ(g_ViewArea.width, 1000.0f);
            EXPECT_EQ(g_ViewArea.angle, 0.0f);
            continue;
        }
        // Must keep the order of the expected values: x, y, width, height, angle.
        const float reported[5] = {g_ViewArea.x, g_ViewArea.y, g_ViewArea.width, g_ViewArea.height, g_ViewArea.angle};
        const double scale = std::max({1.0, std::fabs(e.applied[0]), std::fabs(e.applied[2]), std::fabs(e.applied[4])});
        for (int i = 0; i < 5; ++i)
            EXPECT_NEAR(reported[i], e.applied[i], 1e-6 * scale) << i;
    }
    // A new camera: identity matrices give a 2 x 2 view centred on the origin.
    CCamera fresh;
    EXPECT_TRUE(fresh.IsAxisAlignedOrtho());
    EXPECT_EQ(fresh.m_target, -1);
    fresh.Apply();
    EXPECT_EQ(g_ViewArea.x, -1.0f);
    EXPECT_EQ(g_ViewArea.y, -1.0f);
    EXPECT_EQ(g_ViewArea.width, 2.0f);
    EXPECT_EQ(g_ViewArea.height, 2.0f);
    EXPECT_EQ(g_ViewArea.angle, 0.0f);
}

TEST_F(CameraTest, FollowingKeepsTheInstanceInsideTheBorder)
{
    struct Case
    {
        const char* what;
        float viewX, width, border, speed, instanceX;
        float expected;
    };
    // The view moves just enough to keep the border between instance and edge: 10 - 32 = -22 on
    // the left, 990 + 32 - 300 = 722 on the right, then clamped to 0 and 1000 - 300 = 700. For the
    // 1200 wide view the right limit, 1000 - 1200 = -200, wins over 0. A speed of -1 means no
    // limit; a speed of 5 stops the move from 100 at 95.
    const Case cases[] = {
        {"a border of half the view centres the instance", 0, 100, 60, -1, 500, 450},
        {"inside the border the view stays", 100, 300, 20, -1, 250, 100},
        {"near the left edge, clamped from -22", 100, 300, 32, -1, 10, 0},
        {"near the right edge, clamped from 722", 100, 300, 32, -1, 990, 700},
        {"a view wider than the room ends at a negative position", 100, 1200, 32, -1, 500, -200},
        {"speed limits each step's move", 100, 300, 32, 5, 10, 95},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CCamera* camera = g_CameraManager.CreateCamera();
        camera->m_viewX = c.viewX;
        // Vertically the instance at 50 lies well inside a view from 0 to 100 with no border, so x
        // alone is under test.
        camera->m_viewY = 0.0f;
        camera->m_viewWidth = c.width;
        camera->m_viewHeight = 100.0f;
        camera->m_borderX = c.border;
        camera->m_borderY = 0.0f;
        camera->m_speedX = c.speed;
        camera->m_speedY = -1.0f;
        camera->m_target = InstanceAt(c.instanceX, 50.0f)->i_id;
        camera->Update();
        EXPECT_EQ(camera->m_viewX, c.expected);
        // Update rebuilds the matrices even in the case where the view stays where it was.
        EXPECT_FALSE(camera->IsDirty());
    }
    // An update script (a script index other than -1) replaces following.
    CCamera* scripted = g_CameraManager.CreateCamera();
    scripted->m_viewWidth = 100.0f;
    scripted->m_speedX = scripted->m_speedY = -1.0f;
    scripted->m_target = InstanceAt(900.0f, 0.0f)->i_id;
    RValue index;
    RValue_SetReal(&index, 0.0);
    scripted->SetUpdateScript(index);
    scripted->Update();
    // The instance at 900 is outside the view from 0 to 100, so following would have moved it.
    EXPECT_EQ(scripted->m_viewX, 0.0f);
    RValue_SetReal(&index, -1.0);
    scripted->SetUpdateScript(index);
    scripted->Update();
    // With the script gone the right edge is brought to the instance: 900 - 100 = 800.
    EXPECT_EQ(scripted->m_viewX, 800.0f);
}

TEST_F(CameraTest, TableSlotsDoubleAndReuseOnlyFromTheSearchStart)
{
    const int32_t capacity = g_CameraManager.Capacity();
    std::vector<int32_t> ids;
    // One camera more than the table holds: the last gets the old capacity as its id and makes the
    // table double. The capacity has to be read before this loop.
    for (int32_t i = 0; i <= capacity; ++i)
        ids.push_back(g_CameraManager.CreateCamera()->GetID());
    EXPECT_EQ(ids.back(), capacity);
    EXPECT_EQ(g_CameraManager.Capacity(), 2 * capacity);

    g_CameraManager.SetActiveCamera(ids[0]);
    g_CameraManager.DestroyCamera(ids[0]);
    // Destroying the active camera also clears the active one, so no pointer to it is left behind.
    EXPECT_EQ(g_CameraManager.GetActiveCamera(), nullptr);
    EXPECT_EQ(g_CameraManager.GetCamera(ids[0]), nullptr);
    // Slot 0 is free but lies before the search start, so the next camera must go elsewhere;
    // moving the start back to 0 makes the slot available again.
    g_CameraManager.m_freeSearchStart = 1;
    EXPECT_NE(g_CameraManager.CreateCamera()->GetID(), ids[0]);
    g_CameraManager.m_freeSearchStart = 0;
    EXPECT_EQ(g_CameraManager.CreateCamera()->GetID(), ids[0]);
    EXPECT_EQ(g_CameraManager.GetCamera(-1), nullptr);
    EXPECT_FALSE(g_CameraManager.AddCameraAt(nullptr, -2));
}

// A saved table: capacity, then per slot a present flag and the camera record.
struct SavedTable
{
    IBuffer buffer;
    void S32(int32_t v) { Put(eBuffer_S32, v); }
    // Each number is wrapped as a real, and the buffer type decides the width it is stored in.
    void Put(int type, double d)
    {
        RValue v;
        RValue_SetReal(&v, d);
        buffer.Write(type, &v);
    }
    // Writes one filled slot: the present flag, the id, 105 floats and six integers. Order and
    // widths must match what Deserialise reads, since one value too many or too few would shift
    // every later slot.
    void Camera(int32_t id)
    {
        S32(1);
        S32(id);
        for (int i = 0; i < 96 + 9; ++i)
            Put(eBuffer_F32, 0.0);
        for (int i = 0; i < 4; ++i)
            S32(-1);
        S32(1);
        S32(0);
    }
};

TEST_F(CameraTest, SavedTableRoundTripsAndLyingRecordsAreRefused)
{
    CCamera* kept = g_CameraManager.CreateCamera();
    kept->m_viewX = 12.5f;
    kept->m_target = 3;
    RValue method;
    RValue_NewMethodObject(&method);
    // A method object does not survive saving: it comes back as the real -1, no script, whereas
    // the script index 4 is kept.
    kept->SetBeginScript(method);
    RValue index;
    RValue_SetReal(&index, 4.0);
    kept->SetEndScript(index);
    IBuffer saved;
    g_CameraManager.Serialise(&saved);
    g_CameraManager.Clear();
    // Deleted only after Clear has removed the camera that referred to it.
    delete method.pObj;

    // Writing left the cursor at the end, so it goes back to the start before reading.
    saved.Seek(0, 0);
    ASSERT_TRUE(g_CameraManager.Deserialise(&saved));
    CCamera* back = g_CameraManager.GetCamera(0);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->m_viewX, 12.5f);
    EXPECT_EQ(back->m_target, 3);
    EXPECT_EQ(RValue_Kind(&back->m_beginScript), uint32_t(VALUE_REAL));
    EXPECT_EQ(back->m_beginScript.val, -1.0);
    EXPECT_EQ(back->m_endScript.val, 4.0);

    // An id within the saved capacity but beyond the table grows it to id + 16.
    SavedTable wide;
    wide.S32(40);
    // Slot 35 alone is filled and every other slot is just a zero flag, so position and id agree.
    for (int32_t i = 0; i < 40; ++i) {
        if (i == 35)
            wide.Camera(35);
        else
            wide.S32(0);
    }
    wide.buffer.Seek(0, 0);
    const int32_t before = g_CameraManager.Capacity();
    ASSERT_TRUE(g_CameraManager.Deserialise(&wide.buffer));
    // Doubling is enough when it reaches past 35; otherwise the table becomes 35 + 16 = 51.
    EXPECT_EQ(g_CameraManager.Capacity(), 35 < 2 * before ? 2 * before : 51);
    EXPECT_NE(g_CameraManager.GetCamera(35), nullptr);
    // Loading replaces the table: the camera restored into slot 0 above is gone, as this record
    // marks that slot empty.
    EXPECT_EQ(g_CameraManager.GetCamera(0), nullptr);

    // Four ways to be refused: an id below 0, an id of 2 where a capacity of 2 allows 0 and 1, a
    // capacity far larger than the slots that follow, and a record whose last integer is missing.
    SavedTable negative, beyond, past, cut;
    negative.S32(2);
    negative.Camera(-5);
    negative.S32(0);
    beyond.S32(2);
    beyond.Camera(2);
    beyond.S32(0);
    past.S32(0x10000000);
    past.Camera(0);
    cut.S32(1);
    cut.Camera(0);
    cut.buffer.m_UsedSize -= 4;
    for (SavedTable* t : {&negative, &beyond, &past, &cut}) {
        t->buffer.Seek(0, 0);
        EXPECT_FALSE(g_CameraManager.Deserialise(&t->buffer));
        // A refused read also puts the cursor back where it started.
        EXPECT_EQ(t->buffer.m_Cursor, 0);
        EXPECT_NE(g_CameraManager.GetCamera(35), nullptr) << "the table is left as it was";
    }
}

TEST_F(CameraTest, ViewEventsSeeUprightAndTurnedViews)
{
    room.m_views[0].x = 100;
    room.m_views[0].y = 100;
    room.m_views[0].width = 200;
    room.m_views[0].height = 100;
    // With older data the bounds come from the room's own view rectangle, here 100 to 300 by 100
    // to 200.
    g_IsVersion2Data = false;
    const ViewBounds upright = View_GetBounds(&room, 0);
    EXPECT_FALSE(upright.turned);
    // Boxes are left, top, right, bottom. The crossing one spans the left edge at 100.
    const float inside[4] = {150, 150, 160, 160}, crossing[4] = {90, 150, 110, 160}, away[4] = {0, 0, 10, 10};
    EXPECT_FALSE(View_PointOutside(upright, 100, 100));
    EXPECT_TRUE(View_PointOutside(upright, 99, 150));
    EXPECT_FALSE(View_BoxOutside(upright, crossing));
    EXPECT_TRUE(View_BoxOutside(upright, away));
    EXPECT_TRUE(View_BoxOnBoundary(upright, crossing));
    EXPECT_FALSE(View_BoxOnBoundary(upright, inside));
    // A box wholly outside is not on the boundary; that takes a part on either side.
    EXPECT_FALSE(View_BoxOnBoundary(upright, away));

    // A camera turned by 45 degrees over a 100 x 100 square centred on (200, 200).
    g_IsVersion2Data = true;
    CCamera* camera = g_CameraManager.CreateCamera();
    camera->m_viewX = 150;
    camera->m_viewY = 150;
    camera->m_viewWidth = 100;
    camera->m_viewHeight = 100;
    camera->m_angle = 45;
    camera->m_dirty = true;
    room.m_views[0].camera = camera->GetID();
    const ViewBounds turned = View_GetBounds(&room, 0);
    EXPECT_TRUE(turned.turned);
    // The camera was marked dirty and never built here, so asking for the bounds must have built
    // its matrices.
    EXPECT_FALSE(camera->IsDirty());
    // A square of side 100 turned by 45 degrees is as wide as its diagonal, about 141.4, so the
    // bounds run from about 129.3 to 270.7.
    EXPECT_NEAR(turned.right - turned.left, 100 * std::sqrt(2.0f), 1e-3);
    EXPECT_FALSE(View_PointOutside(turned, 200, 200));
    // Inside the bounding rectangle but beyond the turned edge.
    EXPECT_TRUE(View_PointOutside(turned, 140, 140));
    // A point is inside the turned square when its x and y distances from (200, 200) add up to at
    // most about 70.7. The nearest point of corner gives 60 + 60, so it is outside. The corners of
    // edge give 40 + 40 and 20 + 20, one outside and one inside, so it crosses.
    const float corner[4] = {135, 135, 140, 140}, centre[4] = {195, 195, 205, 205}, edge[4] = {160, 160, 180, 180};
    EXPECT_TRUE(View_BoxOutside(turned, corner));
    EXPECT_FALSE(View_BoxOnBoundary(turned, centre));
    EXPECT_TRUE(View_BoxOnBoundary(turned, edge));
    room.m_views[0].camera = -1;
    // In version 2 data a view without a camera has empty bounds, even though the room's rectangle
    // is still set.
    EXPECT_EQ(View_GetBounds(&room, 0).right, 0.0f);
}

} // namespace
