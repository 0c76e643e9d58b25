#include "game/Event_Dispatch.h"

// STAND-IN: timelines read TMLN and keep their moments; until then no timeline exists.
bool TimeLine_GetMoment(int32_t, int32_t, float*, uintptr_t*)
{
    return false;
}
