#pragma once
// The kit aborts the process where one of its own checks fails, so every value a script can reach
// is checked before the kit sees it: a failing check skips the call, and in debug mode ("-debug"
// or the options file's Debug) raises the check's text.

#include <box2d/box2d.h>

#include <cstdint>

// True when ok; otherwise reports the text in debug mode and gives false.
bool Physics_Check(bool ok, const wchar_t* text);

// A polygon the kit accepts: after welding near points its hull has 3 to 8 points and an area
// above FLT_EPSILON.
bool Physics_CheckPolygon(const b2Vec2* points, int32_t count);
// A chain of 2 or more points (3 for a loop) whose neighbours lie more than the kit's linear
// slop apart.
bool Physics_CheckChain(const b2Vec2* points, int32_t count, bool closed);
bool Physics_CheckFinite(float value);
bool Physics_CheckVector(float x, float y);
