#pragma once
// Animation curves, channels and points as a saved rollback state holds them (without markers).
#include "rollback/Rollback_Bytes.h"

class CAnimCurve;
class CAnimCurveChannel;
class CCurvePoint;

// Each false when the bytes end; what was made so far is released.
bool ReadCurvePoint(RollbackReadBuffer& in, CCurvePoint* point);
bool ReadCurveChannel(RollbackReadBuffer& in, CAnimCurveChannel* channel);
bool ReadAnimCurve(RollbackReadBuffer& in, CAnimCurve* curve);
