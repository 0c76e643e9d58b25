// The run-state defaults of each start-up pass, the reset after each run of the game, and the
// release of the instance and object tables at shutdown.
#include "game/Run_State.h"
#include "game/Run_Loop.h"
#include "game/Saved_Game.h"

#include "game/Instance.h"
#include "game/Instance_Commands.h"
#include "sprite/Sprite_Class.h"
#include "game/Object_Type.h"
#include "vm/GC_Main.h"
#include "core/Runner_State.h"
#include "vm/GC_Object.h"
#include "vm/RefString.h"

// Runner_InitRunState assigns these same defaults again for a relaunch, so a changed value must be
// changed there too. The exception is g_pCaptionHealth, null until that function creates its text.
int32_t g_Score = 0;
int32_t g_Lives = -1;
double g_Health = 100.0;
bool g_ShowScore = true;
bool g_ShowLives = false;
bool g_ShowHealth = false;
bool g_ScoreDisplayChosen = false;
RefString* g_pCaptionScore = nullptr;
RefString* g_pCaptionLives = nullptr;
RefString* g_pCaptionHealth = nullptr;
int32_t g_CursorSprite = -1;
int32_t g_ViewCurrent = 0;
int32_t g_GameIdValue = 0;
bool g_DrawEventsEnabled = true;
int32_t g_FontTexturePageSize = 1024;
int32_t g_EventDataMap = -1;
int32_t g_ApplicationSurface = APPLICATION_SURFACE_NONE;
int32_t g_ApplicationSurfaceWidth = -1;
int32_t g_ApplicationSurfaceHeight = -1;
int32_t g_ApplicationSurfacePendingWidth = -1;
int32_t g_ApplicationSurfacePendingHeight = -1;
bool g_AppSurfaceDrawEnabled = true;

namespace {

void ReleaseCaption(RefString*& caption)
{
    // A null caption is skipped and a released one becomes null, so both functions below may
    // release the same caption in turn without dropping its reference twice.
    if (caption)
        RefString_Release(caption);
    caption = nullptr;
}

void ResetApplicationSurface()
{
    g_ApplicationSurface = APPLICATION_SURFACE_NONE;
    g_ApplicationSurfaceWidth = g_ApplicationSurfaceHeight = -1;
    g_ApplicationSurfacePendingWidth = g_ApplicationSurfacePendingHeight = -1;
    g_AppSurfaceDrawEnabled = true;
}

} // namespace

void Runner_InitRunState()
{
    g_Score = 0;
    g_Lives = -1;
    g_Health = 100.0;
    g_ShowScore = true;
    g_ShowLives = false;
    g_ShowHealth = false;
    g_ScoreDisplayChosen = false;
    // The old references go before the new health text is stored; otherwise a second start would
    // overwrite the pointer and leak the earlier string. The score and lives captions stay null
    // here.
    ReleaseCaption(g_pCaptionScore);
    ReleaseCaption(g_pCaptionLives);
    ReleaseCaption(g_pCaptionHealth);
    g_pCaptionHealth = RefString_New("Health: ");
    g_CursorSprite = -1;
    g_ViewCurrent = 0;
    g_TransitionKind = 0;
    g_GameIdValue = 0;
    g_DrawEventsEnabled = true;
    g_FontTexturePageSize = 1024;
    g_EventDataMap = -1;
    g_MainLoopRunning = 0;
    // The request that ended the last run (game_end) must not end a relaunched one at its first frame.
    g_PendingRoom = ROOM_REQUEST_NONE;
    ResetApplicationSurface();
}

// Score, lives, health and the pending room keep their last values here; the next
// Runner_InitRunState restores them.
void Runner_ResetRunState()
{
    // Run_EndGame makes the same call, but a load queued after it would otherwise carry over into
    // the next run.
    Game_ForgetQueuedLoad();
    ReleaseCaption(g_pCaptionScore);
    ReleaseCaption(g_pCaptionLives);
    ReleaseCaption(g_pCaptionHealth);
    ReplaceStateText(g_pGameFileName, nullptr);
    ClearGameDirectoryCache();
    ResetApplicationSurface();
    // Cleared before the collection, so this pointer neither names the old global object while
    // GC_Collect runs nor dangles afterwards.
    g_pGlobalObject = nullptr;
    GC_Collect();
}

void Instances_FreeAll()
{
    ClearInstanceIdMap();
}

void EventLists_Free()
{
    FreeEventObjectLists();
}

void ObjectTypes_Free()
{
    FreeObjectTypes();
}
