#pragma once
// A path: control points joined by straight segments or a smooth curve, open or closed, with the
// computed points (and their distances along the path) that every query reads. Every change
// recomputes the path, so the computed points always match the control points.
#include <cstdint>
#include <vector>

struct PathPoint
{
    float x, y, speed;
};

struct PathComputedPoint
{
    float x, y, speed;
    float l; // distance along the path from the first computed point
};

struct CPath
{
    std::vector<PathPoint> control;
    std::vector<PathComputedPoint> computed;
    int32_t kind = 0;     // 0 straight, 1 smooth; any other value is drawn straight
    bool closed = true;
    int32_t precision = 4; // subdivision depth of smooth paths
    float length = 0.0f;
};

constexpr int32_t PATH_STRAIGHT = 0;
constexpr int32_t PATH_SMOOTH = 1;

void PathCompute(CPath* path);
void PathClear(CPath* path);
int32_t PathAddPoint(CPath* path, float x, float y, float speed);
void PathInsertPoint(CPath* path, int32_t index, float x, float y, float speed);
void PathChangePoint(CPath* path, int32_t index, float x, float y, float speed);
void PathDeletePoint(CPath* path, int32_t index);
void PathAppend(CPath* path, const CPath* other);
void PathCopyFrom(CPath* path, const CPath* other);
// The transforms work about the centre of the control points' bounding box.
void PathShift(CPath* path, float dx, float dy);
void PathRescale(CPath* path, float sx, float sy);
void PathRotate(CPath* path, float angle);
void PathMirror(CPath* path);
void PathFlip(CPath* path);
void PathReverse(CPath* path);
void PathSetKind(CPath* path, int32_t kind);
void PathSetClosed(CPath* path, bool closed);
void PathSetPrecision(CPath* path, int32_t precision);

int32_t PathGetKind(const CPath* path);
bool PathGetClosed(const CPath* path);
int32_t PathGetPrecision(const CPath* path);
int32_t PathGetNumber(const CPath* path);
float PathGetLength(CPath* path);
// The control point at index; outside the points, (0, 0, 1).
PathPoint PathGetPoint(const CPath* path, int32_t index);

// The position and speed at a fraction (clamped to 0..1) of the path's length; an empty path
// answers (0, 0, 100).
void PathGetPosition(CPath* path, float fraction, float* x, float* y, float* speed);
float PathGetX(CPath* path, float fraction);
float PathGetY(CPath* path, float fraction);
float PathGetSpeed(CPath* path, float fraction);

// One line strip in the draw colour at the draw depth; unless absolute, moved so that the path
// starts at (x, y).
void PathDraw(CPath* path, float x, float y, bool absolute);
