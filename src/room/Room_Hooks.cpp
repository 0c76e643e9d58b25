// The room model below reaches the layers, views, cameras and backgrounds of this folder, and the
// game data reader hands over the backgrounds and filter effects, through the hooks filled here.
#include "game/Chunk_Readers.h"
#include "game/Function_Resource.h"
#include "game/Room.h"
#include "game/Room_Hooks.h"

#include "core/Game_Data.h"
#include "gfx/Graphics_Hooks.h"
#include "room/Background.h"
#include "room/Camera.h"
#include "room/Effect_Descriptions.h"
#include "room/Layer_Effects.h"
#include "room/Room_Draw.h"
#include "room/Room_Layers.h"
#include "room/Room_Views.h"
#include "vm/GC_Roots.h"

namespace {

// Layer elements are set up for every room; the camera manager's script instance is ensured only
// for version-2 data.
void EnterRoom(CRoom* room)
{
    SetUpRoomLayerElements(room);
    if (g_IsVersion2Data)
        g_CameraManager.EnsureScriptInstance();
}

// Undoes EnterRoom. The layer elements are torn down for every room, while cameras are touched
// only with version-2 data.
void LeaveRoom(CRoom* room)
{
    TearDownRoomLayerElements(room);
    if (g_IsVersion2Data) {
        // Each camera that a view names takes the room's persistence as its m_keep. This has to
        // happen before ReleaseRoomCameras runs below, while the views can still find their
        // cameras. A view whose id finds no camera is skipped, and two views sharing one camera
        // write the same value twice.
        for (const RoomView& view : room->m_views)
            if (CCamera* camera = g_CameraManager.GetCamera(view.camera))
                camera->m_keep = room->m_persistent;
        g_CameraManager.ReleaseRoomCameras();
    }
}

// Puts the global view and GUI drawing values back to their starting state, so that nothing set
// while drawing earlier carries over.
void ResetDrawState()
{
    g_ViewScaleX = g_ViewScaleY = 1.0f;
    // Width and height return to -1, which no real size can be; the offsets below use
    // GUI_OFFSET_UNSET for the same purpose.
    g_GUIWidth = g_GUIHeight = -1;
    g_GUIMaximise = false;
    g_GUIOffsetX = g_GUIOffsetY = GUI_OFFSET_UNSET;
    g_GUIScaleX = g_GUIScaleY = 1.0f;
    g_DrawingGUI = false;
    g_CursorFrame = 0;
    g_LayerDrawDepthForced = false;
    g_LayerForcedDepth = 0;
    g_RenderTargetTime = 0;
    // The cached view cameras are dropped along with the values above, so a camera looked up
    // before the reset is not reused after it.
    ViewCameraCache_Clear();
}

// Callers get an id rather than a pointer, as RoomView::camera holds one. The result is used
// directly, so this relies on the manager making a camera for the view.
int32_t CameraFromView(RoomView* view)
{
    return g_CameraManager.CreateCameraFromRoomView(view)->GetID();
}

int32_t CloneCamera(int32_t cameraId)
{
    // Cloning may yield no camera; the caller then gets -1 in place of an id.
    CCamera* clone = g_CameraManager.CloneCamera(cameraId);
    return clone ? clone->GetID() : -1;
}

int32_t CreateCamera()
{
    return g_CameraManager.CreateCamera()->GetID();
}

// Moves the start of the manager's free search to the position it last found, so the next search
// begins there and not where earlier ones did.
void KeepTemplateCameras()
{
    g_CameraManager.m_freeSearchStart = g_CameraManager.m_lastFound;
}

// Clears the mark that ties a camera to the room it was made for. An id without a camera is
// ignored.
void DisownCamera(int32_t cameraId)
{
    if (CCamera* camera = g_CameraManager.GetCamera(cameraId))
        camera->m_madeForRoom = false;
}

// Returns the camera's own matrix, not a copy, so the pointer must not outlive the camera and its
// numbers can change at the next Update. An unknown id gives null.
const float* CameraInverseViewProjection(int32_t cameraId)
{
    CCamera* camera = g_CameraManager.GetCamera(cameraId);
    if (!camera)
        return nullptr;
    // A changed camera is recalculated only when asked; without this step the caller would get the
    // matrix from before the change.
    if (camera->IsDirty())
        camera->Update();
    return camera->m_invViewProj;
}

// On false the two outputs are left unwritten, so the caller must check the result before using
// them.
bool BackgroundSize(int32_t index, int32_t* width, int32_t* height)
{
    // The existence test has to come first, because the image below is dereferenced without a null
    // check.
    if (!BackgroundExists(index))
        return false;
    const CBackground* image = GetBackground(index);
    *width = image->GetWidth();
    *height = image->GetHeight();
    return true;
}

// True when the active camera is anything but an axis-aligned orthographic one; with no active
// camera it is false.
bool ActiveCameraTransforms()
{
    const CCamera* camera = GetActiveCamera();
    return camera != nullptr && !CameraIsAxisAlignedOrtho(camera);
}

const char* BackgroundName(int32_t index)
{
    // An index without a background gives null rather than an empty name.
    return BackgroundExists(index) ? Background_GetName(index) : nullptr;
}

// The flag's value is of no interest: its initialiser is a comma expression that fills the tables
// during static initialisation and ends in true. g_RoomHooks is replaced as a whole, so a hook not
// named here is reset, while the other tables get single fields and keep the rest. The order of
// static initialisation between source files is not fixed, so other static initialisers must not
// rely on these hooks being filled already.
const bool s_RoomHooksFilled = (g_RoomHooks = RoomHooks{
                                    .addInstanceToLayer = AddInstanceToLayer,
                                    .removeInstanceFromLayer = RemoveInstanceFromLayer,
                                    .addInstanceToLayerId = Layer_AddInstanceToLayerId,
                                    .updateInstanceLayerDepth = UpdateInstanceLayerDepth,
                                    .layerExists = Layer_Exists,
                                    .layerFindByName = Layer_FindByName,
                                    .layerName = Layer_Name,
                                    .layerDepth = Layer_Depth,
                                    .clearLayers = ClearRoomLayers,
                                    .loadLayers = LoadRoomLayers,
                                    .buildLayers = BuildRoomLayers,
                                    .updateLayers = UpdateLayerElements,
                                    .enterRoom = EnterRoom,
                                    .leaveRoom = LeaveRoom,
                                    .drawFrame = Room_DrawFrame,
                                    .updateScreenSize = RoomUpdateScreenSize,
                                    .resetDrawState = ResetDrawState,
                                    .cameraFromView = CameraFromView,
                                    .cloneCamera = CloneCamera,
                                    .createCamera = CreateCamera,
                                    .keepTemplateCameras = KeepTemplateCameras,
                                    .disownCamera = DisownCamera,
                                    .cameraInverseViewProjection = CameraInverseViewProjection,
                                    .initLayerEffects = Effects_InitLayerEffects,
                                    .resetLayerEffects = Effects_Reset,
                                    .stepLayerEffects = [] { Effects_Step(nullptr); },
                                    .callLayerEffectMethod =
                                        [](const char* name) { Layers_CallEffectMethod(name, nullptr, false); },
                                    .backgroundSize = BackgroundSize,
                                },
                                g_BackgroundAssets = AssetTableHooks{Background_FindByName, BackgroundName},
                                g_GraphicsHooks.activeCameraTransforms = ActiveCameraTransforms,
                                g_GCRootHooks.roomIsCurrent = GC_RoomIsCurrent,
                                g_GCRootHooks.layerScriptInstance = GC_LayerScriptInstance,
                                g_GCRootHooks.scriptMethodSelf = GC_ScriptMethodSelf,
                                g_ChunkReaderHooks.backgrounds = Background_Load,
                                g_ChunkReaderHooks.filterEffects = FilterEffect_Load,
                                g_ChunkReaderHooks.resetBackgrounds = Background_Init,
                                g_ChunkReaderHooks.resetCameras = CameraManager_Init,
                                g_ChunkReaderHooks.resetLayers = Layer_Init,
                                g_ChunkReaderHooks.forgetLayerEffects = Effects_Forget,
                                g_ChunkReaderHooks.initBackgroundTextures = Background_InitTextures, true);

} // namespace
