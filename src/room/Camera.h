#pragma once
// Cameras: a rectangle of the room (position, size, angle) turned into view and projection
// matrices, following an instance or an object, with three optional scripts. Every camera that
// scripts can name lives in the one camera table; its id is its slot there.

#include "vm/RValue.h"

#include <cstdint>

class CInstance;
class CCamera;
class IBuffer;
struct RoomView;

class CCamera
{
public:
    CCamera();
    CCamera(const CCamera&) = delete;
    CCamera& operator=(const CCamera&) = delete;
    // Leaves the proxy to the collector and releases the script values.
    ~CCamera();

    void SetViewMat(const float* m);
    void SetProjMat(const float* m);
    void BuildOrtho(float cx, float cy);
    void BuildPerspective(float cx, float cy);
    void BuildMatrices();
    // Hands the camera to the renderer: view bounds and matrices.
    void Apply();
    void Update();
    bool RunScript(const RValue& script);
    bool RunBeginScript() { return RunScript(m_beginScript); }
    bool RunEndScript() { return RunScript(m_endScript); }
    void SetBeginScript(const RValue& value);
    void SetEndScript(const RValue& value);
    void SetUpdateScript(const RValue& value);
    void CopyViewState(const CCamera& other);

    int32_t GetID() const { return m_id; }
    float GetViewX() const { return m_viewX; }
    float GetViewY() const { return m_viewY; }
    float GetViewWidth() const { return m_viewWidth; }
    float GetViewHeight() const { return m_viewHeight; }
    float GetViewAngle() const { return m_angle; }
    bool IsAxisAlignedOrtho() const { return m_axisAlignedOrtho; }
    bool IsDirty() const { return m_dirty; }
    void SetViewX(float v) { m_viewX = v; }
    void SetViewY(float v) { m_viewY = v; }
    void SetViewWidth(float v) { m_viewWidth = v; }
    void SetViewHeight(float v) { m_viewHeight = v; }
    void SetViewAngle(float v) { m_angle = v; }
    // Copy a matrix out (16 floats).
    void GetProjMat(float* out) const;
    void GetViewMat(float* out) const;
    void GetViewProjMat(float* out) const;
    void GetInvViewProjMat(float* out) const;

    void Serialise(IBuffer* buffer) const;
    // False, with the cursor where it started, when the bytes left cannot hold the record.
    bool Deserialise(IBuffer* buffer);

    ZqObjectBase* m_pProxy = nullptr;
    float m_proj[16];
    float m_view[16];
    float m_viewProj[16];
    float m_invProj[16];
    float m_invView[16];
    float m_invViewProj[16];
    float m_viewX = 0.0f, m_viewY = 0.0f, m_viewWidth = 0.0f, m_viewHeight = 0.0f;
    float m_speedX = 0.0f, m_speedY = 0.0f, m_borderX = 0.0f, m_borderY = 0.0f;
    float m_angle = 0.0f;
    int32_t m_target = -1;
    int32_t m_id = -1;
    RValue m_beginScript;
    RValue m_endScript;
    RValue m_updateScript;
    bool m_axisAlignedOrtho = true;
    bool m_dirty = false;
    bool m_madeForRoom = false;
    bool m_keep = false;

    // Bytes of one saved camera record.
    static constexpr int32_t SAVED_SIZE = 4 + 96 * 4 + 9 * 4 + 4 + 3 * 4 + 2 * 4;

private:
    void Store(RValue* slot, const RValue& value, const char* name);
    void MatricesChanged();
};

class CCameraManager
{
public:
    CCameraManager();
    CCameraManager(const CCameraManager&) = delete;
    CCameraManager& operator=(const CCameraManager&) = delete;
    ~CCameraManager();

    CCamera* CreateCamera();
    // Places a camera at a slot (-1: a free slot); false, leaving the camera to the caller, for a
    // slot below -1.
    bool AddCameraAt(CCamera* camera, int32_t slot);
    // A camera from a ROOM view entry's values; version-2 data only.
    CCamera* CreateCameraFromRoomView(const RoomView* view);
    CCamera* CloneCamera(int32_t id);
    CCamera* GetCamera(int32_t id);
    int32_t FindCameraIndex(int32_t id);
    void DestroyCamera(int32_t id);
    CCamera* GetActiveCamera() const { return m_activeCamera; }
    CCamera* SetActiveCamera(int32_t id);
    void RefreshViewCameras();
    void EnsureScriptInstance();
    void ReleaseRoomCameras();
    void Clear();
    void Serialise(IBuffer* buffer) const;
    // False, with the table and the cursor unchanged, for a record refused: a camera id below -1
    // or at or beyond the saved capacity, a capacity or a record the bytes left cannot hold.
    bool Deserialise(IBuffer* buffer);

    int32_t Capacity() const { return m_capacity; }
    CInstance* ScriptInstance() const { return m_scriptInstance; }

    int32_t m_freeSearchStart = 0;
    int32_t m_lastFound = -1;

private:
    void Grow(int32_t capacity);
    void DropScriptInstance();

    CCamera* m_activeCamera = nullptr;
    CInstance* m_scriptInstance = nullptr;
    CCamera** m_slots = nullptr;
    CCamera* m_viewCameras[9] = {};
    int32_t m_capacity = 0;
};

extern CCameraManager g_CameraManager;

// The instance a follow target names: an object index's first live instance (its descendants'
// included), or a live instance of an id (100000 and above); null when none.
CInstance* Camera_FollowedInstance(int32_t target);

// Version-2 data: the camera table starts empty before a game is read.
void CameraManager_Init();

// The active camera (null when none) and whether its view is axis-aligned orthographic.
CCamera* GetActiveCamera();
bool CameraIsAxisAlignedOrtho(const CCamera* camera);

// The self of camera script methods, a collector root while a room is current (null when none).
ZqObjectBase* GC_ScriptMethodSelf();
