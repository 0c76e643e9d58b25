#pragma once
// The run state that each start-up pass sets to its defaults and that every run of the game
// leaves behind to be reset.

#include <cstdint>

struct RefString;

extern int32_t g_Score;
extern int32_t g_Lives;
extern double g_Health;
extern bool g_ShowScore;
extern bool g_ShowLives;
extern bool g_ShowHealth;
extern bool g_ScoreDisplayChosen;      // show_score was set by the game
extern RefString* g_pCaptionScore;
extern RefString* g_pCaptionLives;
extern RefString* g_pCaptionHealth;
extern int32_t g_CursorSprite;
extern int32_t g_ViewCurrent;
extern int32_t g_GameIdValue;
extern bool g_DrawEventsEnabled;
extern int32_t g_FontTexturePageSize;
// The ds map id that event code reads as event_data; -1 outside the events that carry data.
extern int32_t g_EventDataMap;

// Application surface state (the renderer draws through it).
extern int32_t g_ApplicationSurface;
extern int32_t g_ApplicationSurfaceWidth;
extern int32_t g_ApplicationSurfaceHeight;
extern int32_t g_ApplicationSurfacePendingWidth;
extern int32_t g_ApplicationSurfacePendingHeight;
extern bool g_AppSurfaceDrawEnabled;

constexpr int32_t APPLICATION_SURFACE_NONE = int32_t(0xFEEEDEADu);

// Game data, instances and the frame loop.
void Runner_InitRunState();
void Runner_ResetRunState();
void Instances_FreeAll();
void EventLists_Free();
void ObjectTypes_Free();
