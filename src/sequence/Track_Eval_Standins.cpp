// The parameter tracks' evaluation and curve sampling, until track evaluation is built.
#include "sequence/Sequence_Track.h"

// STAND-IN: parameter tracks evaluate and sample nothing yet.
void CSequenceRealTrack::EvaluateAtTime(float, TrackEvalNode*) {}
void CSequenceRealTrack::BuildCurveData() {}
void CSequenceColorTrack::EvaluateAtTime(float, TrackEvalNode*) {}
void CSequenceColorTrack::BuildCurveData() {}
