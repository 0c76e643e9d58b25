#pragma once
// Evaluating a sequence's track tree at a head position: each track's parameter children give its
// node values, the node's transform follows from them and its parent's, and the tracks that act
// on the world (sprites, sounds, nested sequences, game instances) act with the composed
// transform.
#include "core/Matrix.h"

#include <cstdint>

class CSequence;
class CSequenceBaseTrack;
class CSequenceInstance;
class TrackEvalNode;
struct CLayerSequenceElement;

// Parameter ids: which node values a parameter track drives (the track's name gives its id).
enum : int32_t {
    PARAM_GAIN = 5,
    PARAM_PITCH = 6,
    PARAM_FALLOFF = 7,
    PARAM_ROTATION = 8,
    PARAM_BLEND_ADD = 9,
    PARAM_BLEND_MULTIPLY = 10,
    PARAM_MASK = 12,
    PARAM_SUBJECT = 13,
    PARAM_POSITION = 14,
    PARAM_SCALE = 15,
    PARAM_ORIGIN = 16,
    PARAM_IMAGE_SPEED = 17,
    PARAM_IMAGE_INDEX = 18,
    PARAM_FRAME_SIZE = 20,
    PARAM_CHARACTER_SPACING = 21,
    PARAM_LINE_SPACING = 22,
    PARAM_PARAGRAPH_SPACING = 23,
};

// A node's script flags: values that scripts, or the tracks standing for them, took over.
enum : uint8_t {
    NODE_SCRIPT_ORIGIN_X = 0x1,
    NODE_SCRIPT_ORIGIN_Y = 0x2,
    NODE_SCRIPT_IMAGE_SPEED = 0x4,
    NODE_SCRIPT_IMAGE_INDEX = 0x8,
};

// Evaluates the parameter children of a track into its node. mask holds the ids the node may
// take from tracks with the creation flag.
void EvaluateParameterTracks(float head, float sequenceLength, TrackEvalNode* node, uint32_t mask,
                             CSequenceBaseTrack* owner);

// Where an instance track puts its instance: the world transform's place, angle (degrees) and
// scales. A mirroring transform flips the y scale when the angle is the node's own rotation, else
// turns the angle by 180 and flips the x scale.
struct Placement
{
    float x, y, angle, scaleX, scaleY;
};
Placement TrackEval_Decompose(const Matrix& world, float nodeRotation);

// One track's pass of the walk, as the world tracks see it.
struct TrackPass
{
    CLayerSequenceElement* element; // may be null (no element change word, colour or offset)
    CSequence* sequence;            // the sequence playing the track
    CSequenceInstance* instance;
    TrackEvalNode* node;
    CSequenceBaseTrack* track;
    float head, previousHead, direction;
    bool reevaluated; // the node's parameters were evaluated in this pass
};

// The world tracks. The graphic step and phase 0 of the sequence step run before the node's
// transform is built; audio, instance and phase 1 of the sequence step run with the composed
// world transform.
void GraphicTrack_Evaluate(const TrackPass& pass);
void SequenceTrack_Evaluate(const TrackPass& pass, const Matrix& world, int phase);
void AudioTrack_Evaluate(const TrackPass& pass, const Matrix& world);
void InstanceTrack_Evaluate(const TrackPass& pass, const Matrix& world);
