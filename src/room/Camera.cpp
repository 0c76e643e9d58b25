// One camera: its matrices, its follow rule, its scripts and its saved-game record.
#include "room/Camera.h"

#include "core/Matrix.h"
#include "data/Buffer_Class.h"
#include "game/Event_Dispatch.h"
#include "game/Instance.h"
#include "game/Object_Type.h"
#include "gfx/Graphics_FrontEnd.h"
#include "gfx/Graphics_Functions.h"
#include "game/Room.h"
#include "room/Value_Proxy.h"
#include "vm/Builtin_Args.h"
#include "vm/GC_Object.h"
#include "vm/Method_Call.h"
#include "vm/Script_Main.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Turns a camera's position, size and angle into view and projection matrices, keeps their product
// and inverses in step, and hands them to the renderer. Update runs the camera's script or, if
// none is set, moves the view after its target; Apply then publishes the view area and sets the
// matrices. Changes flagged in m_dirty are built by whichever of the two runs next. Script values
// that are objects are reported to the garbage collector through a proxy, and a fixed-order record
// saves and restores the whole camera.
class Camera_GCProxy : public Room_ValueProxy {
public:
    explicit Camera_GCProxy(CCamera* camera) : m_pCamera(camera) {}

protected:
    void QueueOwnerValues() override
    {
        GC_QueueValue(&m_pCamera->m_beginScript);
        GC_QueueValue(&m_pCamera->m_endScript);
        GC_QueueValue(&m_pCamera->m_updateScript);
    }

private:
    CCamera* m_pCamera;
};

void Identity(float* m)
{
    for (int i = 0; i < 16; ++i)
        m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

void Multiply(float* out, const float* a, const float* b)
{
    // Works on copies, so out may be the same array as a or b.
    Matrix ma, mb, r;
    std::memcpy(ma.m, a, sizeof ma.m);
    std::memcpy(mb.m, b, sizeof mb.m);
    MatrixMultiply(r, ma, mb);
    std::memcpy(out, r.m, sizeof r.m);
}

bool ExactlyZero(float f) { return f == 0.0f; }

// Inverts in place, in double precision so that the stored inverse is exact to float rounding (a
// single-precision inverse of a projection loses several digits); a singular matrix is left as
// it is.
void Invert(float* m)
{
    // Gauss-Jordan elimination on the matrix with an identity beside it: once the left half has
    // become the identity, the right half is the inverse.
    double a[4][8];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 8; ++c)
            a[r][c] = c < 4 ? double(m[4 * r + c]) : (c - 4 == r ? 1.0 : 0.0);
    for (int col = 0; col < 4; ++col) {
        // Taking the largest remaining value in the column as pivot avoids dividing by zero or by
        // a tiny number, which would magnify rounding errors.
        int pivot = col;
        for (int r = col + 1; r < 4; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col]))
                pivot = r;
        // Nothing has been written to m yet, so returning here keeps the input whole.
        if (!(a[pivot][col] != 0.0))
            return;
        if (pivot != col)
            for (int c = 0; c < 8; ++c)
                std::swap(a[col][c], a[pivot][c]);
        const double p = a[col][col];
        for (int c = 0; c < 8; ++c)
            a[col][c] /= p;
        for (int r = 0; r < 4; ++r) {
            if (r == col || a[r][col] == 0.0)
                continue;
            const double f = a[r][col];
            for (int c = 0; c < 8; ++c)
                a[r][c] -= f * a[col][c];
        }
    }
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m[4 * r + c] = float(a[r][c + 4]);
}

// The follow rule along one axis: the view moves only when the instance comes within the border
// of an edge; a border of half the view or more centres the instance.
float Follow(float position, float border, float view, float size)
{
    // With a view of 320 at 0 and a border of 32, an instance at 100 leaves the view alone, while
    // one at 300 reaches 332 and moves the view to 332 - 320 = 12.
    if (2.0f * border < size) {
        if (position - border < view)
            return position - border;
        if (position + border > view + size)
            return position + border - size;
        return view;
    }
    return position - size * 0.5f;
}

float Clamp(float n, float size, bool haveRoom, int32_t roomSize)
{
    n = n > 0.0f ? n : 0.0f; // a NaN becomes 0
    // The far edge is applied last and so wins over the zero limit: a view of 400 in a room of 300
    // ends at -100, not 0.
    if (haveRoom && n + size > float(roomSize))
        n = float(roomSize) - size;
    return n;
}

float Limit(float n, float current, float speed)
{
    // A negative speed means no limit, and 0 holds the view still. With speed 4, a move from 0
    // towards 12 stops at 4.
    if (speed >= 0.0f && std::fabs(n - current) > speed)
        return n < current ? current - speed : current + speed;
    return n;
}

} // namespace

// The instance a target names: an object index's first live instance, or an instance id.
CInstance* Camera_FollowedInstance(int32_t target)
{
    constexpr uint32_t gone = INST_DEAD | INST_DEACTIVATED | INST_DESTROY_DEFERRED;
    if (target < 0)
        return nullptr;
    // Targets below 100000 are object indices and the rest instance ids. Both paths skip instances
    // that are dead, deactivated or waiting to be destroyed.
    if (target < 100000) {
        CObjectType* type = GetObjectTypeFromIndex(target);
        if (!type)
            return nullptr;
        for (InstanceListNode* n = type->m_inclusiveInstances.first; n; n = n->next) {
            if (!n->inst)
                return nullptr;
            if (!(n->inst->m_instFlags & gone))
                return n->inst;
        }
        return nullptr;
    }
    CInstance* inst = GetInstanceFromID(target);
    return inst && !(inst->m_instFlags & gone) ? inst : nullptr;
}

CCamera::CCamera()
{
    for (float* m : {m_proj, m_view, m_viewProj, m_invProj, m_invView, m_invViewProj})
        Identity(m);
    // A script index of -1 stands for no script; RunScript returns false for it, which leaves the
    // follow rule in charge.
    RValue_SetReal(&m_beginScript, -1.0);
    RValue_SetReal(&m_endScript, -1.0);
    RValue_SetReal(&m_updateScript, -1.0);
}

CCamera::~CCamera()
{
    // The proxy holds a plain pointer to this camera and reads its script slots, so it is detached
    // before those slots are released.
    if (m_pProxy)
        static_cast<Room_ValueProxy*>(m_pProxy)->Detach();
    m_pProxy = nullptr;
    for (RValue* v : {&m_beginScript, &m_endScript, &m_updateScript}) {
        RValue_Free(v);
        RValue_SetUndefined(v);
    }
}

void CCamera::MatricesChanged()
{
    // View comes before projection, as vectors are rows here. Both setters end in this method, so
    // the product, its inverse and the flag below follow either matrix.
    Multiply(m_viewProj, m_view, m_proj);
    std::memcpy(m_invViewProj, m_viewProj, sizeof m_invViewProj);
    Invert(m_invViewProj);
    // The flag holds only while the projection has no perspective, skew or offset terms and x and
    // y do not affect view depth. Turning the view about z leaves it set, since the view elements
    // that change then are not tested.
    m_axisAlignedOrtho = ExactlyZero(m_proj[11]) && ExactlyZero(m_proj[4]) && ExactlyZero(m_proj[8]) &&
                         ExactlyZero(m_proj[1]) && ExactlyZero(m_proj[9]) && ExactlyZero(m_proj[2]) &&
                         ExactlyZero(m_proj[6]) && ExactlyZero(m_view[2]) && ExactlyZero(m_view[6]);
}

void CCamera::SetViewMat(const float* m)
{
    std::memcpy(m_view, m, sizeof m_view);
    // The inverse starts as a copy because Invert works in place; for a singular matrix that copy
    // is what remains.
    std::memcpy(m_invView, m, sizeof m_invView);
    Invert(m_invView);
    MatricesChanged();
}

void CCamera::SetProjMat(const float* m)
{
    std::memcpy(m_proj, m, sizeof m_proj);
    std::memcpy(m_invProj, m, sizeof m_invProj);
    Invert(m_invProj);
    MatricesChanged();
}

void CCamera::BuildOrtho(float cx, float cy)
{
    // Degrees become radians with the sign reversed, and the result tilts the up vector: angle 0
    // gives (0, 1), angle 90 gives (-1, 0).
    const float r = -m_angle * 0.017453292f;
    Matrix view, proj;
    // The eye stands 16000 in front of depth 0 and the range is 32000 deep, so depths from -16000
    // to 16000 are covered.
    MatrixLookAt(view, Vec3{cx, cy, -16000.0f}, Vec3{cx, cy, 0.0f}, Vec3{std::sin(r), std::cos(r), 0.0f});
    MatrixOrtho(proj, m_viewWidth, m_viewHeight, 0.0f, 32000.0f);
    SetViewMat(view.m);
    SetProjMat(proj.m);
    m_dirty = false;
}

void CCamera::BuildPerspective(float cx, float cy)
{
    const float r = -m_angle * 0.017453292f;
    Matrix view, proj;
    // The eye stands back by the width of the view, so a view 320 wide is seen from depth -320.
    MatrixLookAt(view, Vec3{cx, cy, -m_viewWidth}, Vec3{cx, cy, 0.0f}, Vec3{std::sin(r), std::cos(r), 0.0f});
    // The height is given relative to a width of 1 and negated: 1920 by 1080 gives -0.5625.
    MatrixPerspective(proj, 1.0f, -m_viewHeight / m_viewWidth, 1.0f, 32000.0f);
    SetViewMat(view.m);
    SetProjMat(proj.m);
    m_dirty = false;
}

void CCamera::BuildMatrices()
{
    // The build functions take the centre, while the camera stores the top left corner. The
    // projection in place decides the kind, so a camera once given a perspective matrix keeps
    // perspective when rebuilt.
    const float cx = m_viewX + m_viewWidth * 0.5f, cy = m_viewY + m_viewHeight * 0.5f;
    // A NaN in element 11 counts as perspective.
    if (!(m_proj[11] == 0.0f))
        BuildPerspective(cx, cy);
    else
        BuildOrtho(cx, cy);
}

void CCamera::Apply()
{
    // Pending changes have to be built first, because everything below is read back from the
    // matrices.
    if (m_dirty)
        BuildMatrices();
    float x, y, width, height, angle;
    if (!(m_proj[11] == 0.0f)) {
        // A perspective view has no single rectangle in the room, so the whole room is reported,
        // or a unit square when there is no room.
        x = y = 0.0f;
        width = g_pCurrentRoom ? float(g_pCurrentRoom->m_width) : 1.0f;
        height = g_pCurrentRoom ? float(g_pCurrentRoom->m_height) : 1.0f;
        angle = 0.0f;
    } else {
        const float* m = m_invViewProj;
        // The area is measured from the matrices and not from the stored size, so matrices set
        // directly are honoured. Clip space runs from -1 to 1, so a row length of 320 in the
        // inverse means a width of 640.
        const float xs = m[0] * m[0] + m[1] * m[1] + m[2] * m[2];
        const float ys = m[4] * m[4] + m[5] * m[5] + m[6] * m[6];
        width = xs > 0.0f ? 2.0f * std::sqrt(xs) : 0.0f;
        height = ys > 0.0f ? 2.0f * std::sqrt(ys) : 0.0f;
        // The last row of the inverse view is the eye position, which is the centre of an
        // orthographic view.
        x = m_invView[12] - width * 0.5f;
        y = m_invView[13] - height * 0.5f;
        const float len = std::sqrt(ys);
        // The clamp keeps rounding from pushing the cosine just past 1, where acos gives NaN.
        float a = std::acos(std::clamp(m[5] / len, -1.0f, 1.0f));
        // acos covers only half a turn, and the sign of element 4 selects the other half: a cosine
        // of 0 means 90 degrees, or 270 when that element is negative.
        if (m[4] / len < 0.0f)
            a = 6.2831855f - a;
        angle = a / 6.2831855f * 360.0f;
    }
    g_ViewArea = GR_ViewArea{x, y, width, height, angle};
    SetViewBounds(x, y, width, height, angle);
    // The flip is made on a copy, so the stored projection and its inverses stay unflipped.
    float flipped[16];
    std::memcpy(flipped, m_proj, sizeof flipped);
    // Clip-space y negated: room y grows downwards on the screen.
    for (int r = 0; r < 4; ++r)
        flipped[4 * r + 1] = -flipped[4 * r + 1];
    SetMatrices(nullptr, m_view, flipped);
}

void CCamera::Update()
{
    // A script that is set replaces the follow rule altogether.
    if (!RunScript(m_updateScript)) {
        if (CInstance* inst = Camera_FollowedInstance(m_target)) {
            if (inst->m_instFlags & INST_BBOX_DIRTY)
                inst->ComputeBoundingBox(true);
            // Whole positions keep the followed view from jittering by fractions of a pixel.
            const float ix = std::floor(inst->i_x), iy = std::floor(inst->i_y);
            const bool haveRoom = g_pCurrentRoom != nullptr;
            float nx = Follow(ix, m_borderX, m_viewX, m_viewWidth);
            float ny = Follow(iy, m_borderY, m_viewY, m_viewHeight);
            nx = Clamp(nx, m_viewWidth, haveRoom, haveRoom ? g_pCurrentRoom->m_width : 0);
            ny = Clamp(ny, m_viewHeight, haveRoom, haveRoom ? g_pCurrentRoom->m_height : 0);
            // The speed limit comes after the room limits, so a view lying outside the room glides
            // back at its own speed instead of jumping.
            nx = Limit(nx, m_viewX, m_speedX);
            ny = Limit(ny, m_viewY, m_speedY);
            m_viewX = nx;
            m_viewY = ny;
            const float cx = nx + m_viewWidth * 0.5f, cy = ny + m_viewHeight * 0.5f;
            if (!(m_proj[11] == 0.0f))
                BuildPerspective(cx, cy);
            else
                BuildOrtho(cx, cy);
        }
    }
    // Catches changes left by a script or made while there is no target; the follow path has
    // already cleared the flag.
    if (m_dirty)
        BuildMatrices();
}

// The result tells whether a script is set, not whether it did anything: a valid index without an
// instance to run on still returns true, and so still turns the follow rule off.
bool CCamera::RunScript(const RValue& script)
{
    const uint32_t kind = RValue_Kind(&script);
    if (kind == VALUE_UNDEFINED || kind == VALUE_UNSET)
        return false;
    CInstance* self = g_CameraManager.ScriptInstance();
    const int32_t savedObject = g_CurrentEventObject;
    // While the script runs, the current event object holds this camera's id. The old value is put
    // back on both the normal and the throwing path, or later events would see the camera's id.
    g_CurrentEventObject = m_id;
    bool ran = true;
    try {
        if (kind == VALUE_OBJECT) {
            RValue result;
            RValue_SetUndefined(&result);
            CallMethodObject(self ? AsObject(self) : nullptr, self ? AsObject(self) : nullptr, &result, &script, 0, nullptr);
            RValue_Free(&result);
        } else {
            const int32_t index = ZqGI32(&script, 0);
            if (index == -1) {
                ran = false;
            } else if (self) {
                RValue result;
                RValue_SetUndefined(&result);
                Script_Perform(index, self, self, 0, &result, nullptr);
                RValue_Free(&result);
            }
        }
    } catch (...) {
        g_CurrentEventObject = savedObject;
        throw;
    }
    g_CurrentEventObject = savedObject;
    return ran;
}

void CCamera::Store(RValue* slot, const RValue& value, const char* name)
{
    // The value is checked before the slot is touched.
    ValidateScriptRef(value, name);
    // One proxy serves all three slots and is made only when the first object value arrives; plain
    // script indices need none.
    if (RValue_Kind(&value) == VALUE_OBJECT && !m_pProxy)
        m_pProxy = new Camera_GCProxy(this);
    StoreOwnedValue(slot, value, m_pProxy);
}

void CCamera::SetBeginScript(const RValue& value) { Store(&m_beginScript, value, "camera_set_begin_script"); }
void CCamera::SetEndScript(const RValue& value) { Store(&m_endScript, value, "camera_set_end_script"); }
void CCamera::SetUpdateScript(const RValue& value) { Store(&m_updateScript, value, "camera_set_update_script"); }

// Takes over what the other camera shows. This camera's id, target, borders, speeds and scripts
// stay its own.
void CCamera::CopyViewState(const CCamera& other)
{
    std::memcpy(m_proj, other.m_proj, sizeof m_proj);
    std::memcpy(m_view, other.m_view, sizeof m_view);
    std::memcpy(m_viewProj, other.m_viewProj, sizeof m_viewProj);
    std::memcpy(m_invProj, other.m_invProj, sizeof m_invProj);
    std::memcpy(m_invView, other.m_invView, sizeof m_invView);
    std::memcpy(m_invViewProj, other.m_invViewProj, sizeof m_invViewProj);
    m_viewX = other.m_viewX;
    m_viewY = other.m_viewY;
    m_viewWidth = other.m_viewWidth;
    m_viewHeight = other.m_viewHeight;
    m_angle = other.m_angle;
}

// The getters copy the full matrix, so out needs room for 16 floats.
void CCamera::GetProjMat(float* out) const { std::memcpy(out, m_proj, sizeof m_proj); }
void CCamera::GetViewMat(float* out) const { std::memcpy(out, m_view, sizeof m_view); }
void CCamera::GetViewProjMat(float* out) const { std::memcpy(out, m_viewProj, sizeof m_viewProj); }
void CCamera::GetInvViewProjMat(float* out) const { std::memcpy(out, m_invViewProj, sizeof m_invViewProj); }

// ---- the saved-game record ----

namespace {

void PutS32(IBuffer* b, int32_t v)
{
    RValue r;
    // Going through a double loses nothing, as it holds every 32-bit integer exactly.
    RValue_SetReal(&r, double(v));
    b->Write(eBuffer_S32, &r);
}

void PutF32(IBuffer* b, float v)
{
    RValue r;
    RValue_SetReal(&r, double(v));
    b->Write(eBuffer_F32, &r);
}

double Get(IBuffer* b, int type)
{
    RValue r;
    RValue_SetUndefined(&r);
    b->Read(type, &r);
    // The kind the buffer returned decides which field is read; taking an integer's bits as a
    // double would give nonsense.
    switch (RValue_Kind(&r)) {
    case VALUE_INT32: return double(r.v32);
    case VALUE_INT64: return double(r.v64);
    default: return r.val;
    }
}

int32_t SavedScript(const RValue& v)
{
    // A method object has no index to write, so it is saved as -1 and the loaded camera has no
    // script there.
    if (RValue_Kind(&v) == VALUE_OBJECT)
        return -1;
    return ZqGI32(&v, 0);
}

} // namespace

// Writes 112 values of 4 bytes, 448 in all: the id, 96 matrix elements, 9 floats, the target, 3
// scripts and 2 flags. Deserialise reads them in this same order, so the two have to change
// together.
void CCamera::Serialise(IBuffer* buffer) const
{
    PutS32(buffer, m_id);
    for (const float* m : {m_proj, m_view, m_viewProj, m_invProj, m_invView, m_invViewProj})
        for (int i = 0; i < 16; ++i)
            PutF32(buffer, m[i]);
    for (float f : {m_viewX, m_viewY, m_viewWidth, m_viewHeight, m_speedX, m_speedY, m_borderX, m_borderY, m_angle})
        PutF32(buffer, f);
    PutS32(buffer, m_target);
    for (const RValue* v : {&m_beginScript, &m_endScript, &m_updateScript})
        PutS32(buffer, SavedScript(*v));
    PutS32(buffer, m_axisAlignedOrtho ? 1 : 0);
    PutS32(buffer, m_dirty ? 1 : 0);
}

bool CCamera::Deserialise(IBuffer* buffer)
{
    // Checked before any field is written, so a record that is too short leaves the camera as it
    // was. The 64-bit subtraction goes negative if the cursor is past the end.
    if (int64_t(buffer->m_UsedSize) - buffer->m_Cursor < SAVED_SIZE)
        return false;
    m_id = int32_t(Get(buffer, eBuffer_S32));
    // The product and inverses are restored as saved, not recomputed, so they match the saved
    // camera exactly.
    for (float* m : {m_proj, m_view, m_viewProj, m_invProj, m_invView, m_invViewProj})
        for (int i = 0; i < 16; ++i)
            m[i] = float(Get(buffer, eBuffer_F32));
    for (float* f : {&m_viewX, &m_viewY, &m_viewWidth, &m_viewHeight, &m_speedX, &m_speedY, &m_borderX, &m_borderY, &m_angle})
        *f = float(Get(buffer, eBuffer_F32));
    m_target = int32_t(Get(buffer, eBuffer_S32));
    for (RValue* v : {&m_beginScript, &m_endScript, &m_updateScript}) {
        // The old value is released first, since it may be an object; the slot then holds a plain
        // script index.
        RValue_Free(v);
        RValue_SetReal(v, Get(buffer, eBuffer_S32));
    }
    m_axisAlignedOrtho = Get(buffer, eBuffer_S32) > 0.5;
    m_dirty = Get(buffer, eBuffer_S32) > 0.5;
    return true;
}
