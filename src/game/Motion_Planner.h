#pragma once
// The linear and potential-field planners: they walk the calling instance towards a goal one step
// at a time, or simulate the whole walk into a path and put the instance back where it was.
#include <cstdint>

class CInstance;
struct CPath;

// Kept for the whole process: games set them once and expect them across rooms and restarts.
struct PotentialSettings
{
    float maxRotation = 30.0f; // degrees a step may turn away from the current direction
    float rotationStep = 10.0f; // degrees between the directions tried on either side of the goal
    float ahead = 3.0f; // how many steps ahead a direction must be free
    bool rotateOnSpot = true; // turn by the maximum rotation when no direction is free
};
extern PotentialSettings g_PotentialSettings;

// Each real is kept at 1 or more.
void Planner_Settings(float maxRotation, float rotationStep, float ahead, bool rotateOnSpot);

// Degrees counter-clockwise from the positive x axis, y growing downwards, in single precision.
float PointDirection(float x1, float y1, float x2, float y2);

// Target -3 asks about solid instances (checkall false) or any instance (checkall true); any
// other target asks about that target only.
bool Planner_IsFree(CInstance* inst, float x, float y, int32_t target, bool checkAll);

// True once the goal is within one step, even when the goal itself is taken.
bool Planner_LinearStep(CInstance* inst, float xg, float yg, float step, int32_t target, bool checkAll);
bool Planner_LinearPath(CInstance* inst, CPath* path, float xg, float yg, float step, int32_t target, bool checkAll);
bool Planner_TryDirection(float angle, CInstance* inst, float step, int32_t target, bool checkAll);
bool Planner_PotentialStep(CInstance* inst, float xg, float yg, float step, int32_t target, bool checkAll);
bool Planner_PotentialPath(CInstance* inst, CPath* path, float xg, float yg, float step, float factor, int32_t target,
                           bool checkAll);
