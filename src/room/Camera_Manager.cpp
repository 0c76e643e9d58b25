// The camera table: slots, lookups by id, the room's view cameras and the saved-game record.
#include "room/Camera.h"

#include "core/Memory_Manager.h"
#include "data/Buffer_Class.h"
#include "game/Instance.h"
#include "game/Object_Type.h"
#include "core/Game_Data_Reader.h"
#include "core/Message_Box.h"
#include "core/Timing.h"
#include "vm/RuntimeError.h"
#include "game/Room.h"
#include "room/Room_Views.h"
#include "vm/GC_Object.h"

#include <memory>
#include <vector>

// The table is a growable array of camera pointers it owns, and a camera added to it takes its
// slot's index as its id. Lookups by id try a one-entry cache, m_lastFound, before they scan, and
// DestroyCamera clears the active and view pointers to a camera before it deletes it. Entry 0 of
// m_viewCameras mirrors the default camera and entries 1 to 8 the current room's views;
// RefreshViewCameras fills them from ids. A saved record is read in full before the present
// cameras are destroyed and the read ones put in their place.
CCameraManager g_CameraManager;

CCameraManager::CCameraManager()
{
    // One slot rather than none, because AddCameraAt grows the table by doubling and twice zero
    // would stay zero.
    Grow(1);
}

CCameraManager::~CCameraManager()
{
    for (int32_t i = 0; i < m_capacity; ++i)
        delete m_slots[i];
    MM_FREE(m_slots);
}

void CCameraManager::Grow(int32_t capacity)
{
    // The reallocated tail holds no usable pointers, so the loop nulls it from the old capacity
    // up; m_capacity has to change after that loop, which starts from it.
    m_slots = static_cast<CCamera**>(MM_REALLOC(m_slots, sizeof(CCamera*) * size_t(capacity)));
    for (int32_t i = m_capacity; i < capacity; ++i)
        m_slots[i] = nullptr;
    m_capacity = capacity;
}

CCamera* CCameraManager::CreateCamera()
{
    auto* camera = new CCamera();
    AddCameraAt(camera, -1);
    return camera;
}

bool CCameraManager::AddCameraAt(CCamera* camera, int32_t slot)
{
    if (slot < -1)
        return false;
    // The search begins at m_freeSearchStart and passes over empty slots below it. With nothing
    // free, slot keeps the old capacity, which is the first new slot once the table doubles: a
    // full table of 4 gives slot 4 and capacity 8.
    if (slot == -1) {
        slot = m_capacity;
        for (int32_t i = m_freeSearchStart < 0 ? 0 : m_freeSearchStart; i < m_capacity; ++i)
            if (!m_slots[i]) {
                slot = i;
                break;
            }
        if (slot == m_capacity)
            Grow(m_capacity * 2);
    } else if (slot >= m_capacity) {
        // A slot below twice the capacity doubles the table; a farther one sets the size itself.
        // With capacity 4, slot 6 gives 8 slots and slot 20 gives 36.
        Grow(slot < 2 * m_capacity ? 2 * m_capacity : slot + 16);
    } else if (m_slots[slot]) {
        // Goes through DestroyCamera rather than a plain delete so that the active and view
        // pointers to the old camera are cleared too.
        DestroyCamera(m_slots[slot]->m_id);
        // A camera whose id does not match its slot is not found by id; the slot still goes.
        delete m_slots[slot];
        m_slots[slot] = nullptr;
    }
    m_slots[slot] = camera;
    // The id the camera had before is overwritten, which keeps id and slot equal. Priming
    // m_lastFound lets the next lookup of this id skip the scan.
    camera->m_id = slot;
    m_lastFound = slot;
    return true;
}

CCamera* CCameraManager::CreateCameraFromRoomView(const RoomView* view)
{
    if (!view)
        return nullptr;
    CCamera* camera = CreateCamera();
    camera->m_viewX = view->x;
    camera->m_viewY = view->y;
    camera->m_viewWidth = view->width;
    camera->m_viewHeight = view->height;
    camera->m_borderX = float(view->borderX);
    camera->m_borderY = float(view->borderY);
    camera->m_speedX = float(view->hspeed);
    camera->m_speedY = float(view->vspeed);
    camera->m_target = view->object;
    camera->m_angle = 0.0f;
    // The projection is centred on the view's middle: x 100 with width 640 gives 420.
    camera->BuildOrtho(view->x + view->width * 0.5f, view->y + view->height * 0.5f);
    return camera;
}

CCamera* CCameraManager::CloneCamera(int32_t id)
{
    CCamera* source = GetCamera(id);
    if (!source)
        return nullptr;
    // May move the slot array, but the array holds pointers, so source stays valid.
    CCamera* camera = CreateCamera();
    camera->m_viewX = source->m_viewX;
    camera->m_viewY = source->m_viewY;
    camera->m_viewWidth = source->m_viewWidth;
    camera->m_viewHeight = source->m_viewHeight;
    camera->m_speedX = source->m_speedX;
    camera->m_speedY = source->m_speedY;
    camera->m_borderX = source->m_borderX;
    camera->m_borderY = source->m_borderY;
    camera->m_angle = source->m_angle;
    camera->m_target = source->m_target;
    camera->SetBeginScript(source->m_beginScript);
    camera->SetEndScript(source->m_endScript);
    camera->SetUpdateScript(source->m_updateScript);
    // The matrices come from the source instead of being rebuilt from the rectangle, so ones that
    // do not follow from it carry over.
    camera->SetViewMat(source->m_view);
    camera->SetProjMat(source->m_proj);
    // Set whatever the source has, so ReleaseRoomCameras destroys the clone unless m_keep was
    // copied as true.
    camera->m_madeForRoom = true;
    camera->m_keep = source->m_keep;
    return camera;
}

int32_t CCameraManager::FindCameraIndex(int32_t id)
{
    if (id == -1)
        return -1;
    // The cached slot is checked again for range, occupancy and id, so a stale m_lastFound costs a
    // scan and cannot return the wrong camera.
    if (m_lastFound >= 0 && m_lastFound < m_capacity && m_slots[m_lastFound] && m_slots[m_lastFound]->m_id == id)
        return m_lastFound;
    for (int32_t i = 0; i < m_capacity; ++i)
        if (m_slots[i] && m_slots[i]->m_id == id) {
            m_lastFound = i;
            return i;
        }
    return -1;
}

CCamera* CCameraManager::GetCamera(int32_t id)
{
    if (m_lastFound >= 0 && m_lastFound < m_capacity && m_slots[m_lastFound] && m_slots[m_lastFound]->m_id == id)
        return m_slots[m_lastFound];
    // A hit here saves the table scan and leaves m_lastFound as it was.
    for (CCamera* camera : m_viewCameras)
        if (camera && camera->m_id == id)
            return camera;
    if (id == -1)
        return nullptr;
    const int32_t slot = FindCameraIndex(id);
    return slot >= 0 ? m_slots[slot] : nullptr;
}

void CCameraManager::DestroyCamera(int32_t id)
{
    const int32_t slot = FindCameraIndex(id);
    if (slot < 0)
        return;
    CCamera* camera = m_slots[slot];
    if (m_activeCamera == camera)
        m_activeCamera = nullptr;
    for (CCamera*& view : m_viewCameras)
        if (view == camera)
            view = nullptr;
    delete camera;
    m_slots[slot] = nullptr;
    if (m_lastFound == slot)
        m_lastFound = -1;
    // Has to follow the emptying of the slot: the lookups read m_id through every occupied slot,
    // and ids that named this camera now resolve to null.
    RefreshViewCameras();
}

CCamera* CCameraManager::SetActiveCamera(int32_t id)
{
    // An id that no camera has also clears the active camera.
    m_activeCamera = id == -1 ? nullptr : GetCamera(id);
    return m_activeCamera;
}

void CCameraManager::RefreshViewCameras()
{
    // With no current room the entries keep what they hold.
    if (!g_pCurrentRoom)
        return;
    const int32_t slot = FindCameraIndex(g_DefaultCameraId);
    m_viewCameras[0] = slot >= 0 ? m_slots[slot] : nullptr;
    for (int k = 0; k < 8; ++k) {
        const int32_t s = FindCameraIndex(g_pCurrentRoom->m_views[k].camera);
        m_viewCameras[k + 1] = s >= 0 ? m_slots[s] : nullptr;
    }
}

void CCameraManager::EnsureScriptInstance()
{
    if (!m_scriptInstance)
        m_scriptInstance = NewInstanceObject(0.0f, 0.0f, 0, g_InternalObjectIndex, false);
    RefreshViewCameras();
}

void CCameraManager::DropScriptInstance()
{
    CInstance* inst = m_scriptInstance;
    // Cleared in both cases: with the collector on, dropping the pointer is all that is done, and
    // GC_ScriptMethodSelf then reports no root.
    m_scriptInstance = nullptr;
    if (inst && !g_GCEnabled)
        delete inst;
}

void CCameraManager::ReleaseRoomCameras()
{
    DropScriptInstance();
    // DestroyCamera empties slots without moving others, so the index stays good while the loop
    // destroys.
    for (int32_t i = m_freeSearchStart < 0 ? 0 : m_freeSearchStart; i < m_capacity; ++i)
        if (m_slots[i] && m_slots[i]->m_madeForRoom && !m_slots[i]->m_keep)
            DestroyCamera(m_slots[i]->m_id);
    for (CCamera*& view : m_viewCameras)
        view = nullptr;
}

void CCameraManager::Clear()
{
    // The slots are emptied but the capacity stays, so later cameras reuse the array.
    for (int32_t i = 0; i < m_capacity; ++i) {
        delete m_slots[i];
        m_slots[i] = nullptr;
    }
    for (CCamera*& view : m_viewCameras)
        view = nullptr;
    m_activeCamera = nullptr;
    m_scriptInstance = nullptr;
    m_lastFound = -1;
}

void CCameraManager::Serialise(IBuffer* buffer) const
{
    RValue v;
    // The record is the capacity, then one word per slot, 1 or 0, with the camera's own record
    // after each 1. Two slots with only the second used give 2, 0, 1, record.
    RValue_SetReal(&v, m_capacity);
    buffer->Write(eBuffer_S32, &v);
    for (int32_t i = 0; i < m_capacity; ++i) {
        RValue_SetReal(&v, m_slots[i] ? 1 : 0);
        buffer->Write(eBuffer_S32, &v);
        if (m_slots[i])
            m_slots[i]->Serialise(buffer);
    }
}

bool CCameraManager::Deserialise(IBuffer* buffer)
{
    const int32_t start = buffer->m_Cursor;
    auto left = [&] { return int64_t(buffer->m_UsedSize) - int64_t(buffer->m_Cursor); };
    auto readS32 = [&](int32_t& out) {
        if (left() < 4)
            return false;
        RValue v;
        RValue_SetUndefined(&v);
        if (buffer->Read(eBuffer_S32, &v) != 0)
            return false;
        out = v.v32;
        return true;
    };
    // Every record is read before the table changes, so a refused one leaves the table whole.
    std::vector<std::unique_ptr<CCamera>> read;
    int32_t capacity = 0;
    // Each slot needs at least its 4-byte presence word, so a capacity of 1000 with fewer than
    // 4000 bytes left is refused before the loop.
    bool ok = readS32(capacity) && capacity >= 0 && int64_t(capacity) * 4 <= left();
    for (int32_t i = 0; ok && i < capacity; ++i) {
        int32_t present = 0;
        ok = readS32(present);
        if (!ok || present <= 0)
            continue;
        auto camera = std::make_unique<CCamera>();
        // The id range is checked here so that AddCameraAt cannot refuse the camera later, after
        // its owner has released it.
        ok = camera->Deserialise(buffer) && camera->m_id >= -1 && camera->m_id < capacity;
        read.push_back(std::move(camera));
    }
    if (!ok) {
        buffer->m_Cursor = start;
        return false;
    }
    for (int32_t i = 0; i < m_capacity; ++i)
        if (m_slots[i]) {
            const int32_t id = m_slots[i]->m_id;
            DestroyCamera(id);
            // A camera whose id does not match its slot is not found by id.
            delete m_slots[i];
            m_slots[i] = nullptr;
        }
    for (std::unique_ptr<CCamera>& camera : read) {
        // Read before release() empties the pointer. An id of -1 takes a free slot, and of two
        // records with one id the later replaces the earlier.
        const int32_t id = camera->m_id;
        AddCameraAt(camera.release(), id);
    }
    return true;
}

// ---- what the room code and the renderer ask of the table ----

void CameraManager_Init()
{
    g_CameraManager.Clear();
}

CCamera* GetActiveCamera()
{
    return g_CameraManager.GetActiveCamera();
}

bool CameraIsAxisAlignedOrtho(const CCamera* camera)
{
    return camera == nullptr || camera->IsAxisAlignedOrtho();
}

bool Camera_GetInvViewProjMat(int cameraId, float* matrix)
{
    CCamera* camera = g_CameraManager.GetCamera(cameraId);
    if (!camera)
        return false;
    // A dirty camera is rebuilt first so that the copied matrix matches its present state; on
    // false the caller's matrix is untouched.
    if (camera->IsDirty())
        camera->BuildMatrices();
    camera->GetInvViewProjMat(matrix);
    return true;
}

bool Camera_GetViewProjMat(int cameraId, float* matrix)
{
    CCamera* camera = g_CameraManager.GetCamera(cameraId);
    if (!camera)
        return false;
    if (camera->IsDirty())
        camera->BuildMatrices();
    camera->GetViewProjMat(matrix);
    return true;
}

ZqObjectBase* GC_ScriptMethodSelf()
{
    CInstance* inst = g_CameraManager.ScriptInstance();
    return inst ? AsObject(inst) : nullptr;
}
