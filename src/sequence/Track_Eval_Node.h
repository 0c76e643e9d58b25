#pragma once
// The result of evaluating one track for one sequence instance: a transform, the parameters the
// tracks gave it and what the track type keeps per node; nodes form a tree like the tracks.
#include "sequence/Sequence_Base.h"

#include <cstdint>
#include <cstring>

class CSequenceBaseTrack;

class TrackEvalNode : public CSequenceBaseClass
{
public:
    explicit TrackEvalNode(TrackEvalNode* parent);
    bool Mark(uint32_t* bitset, int32_t bitCount) override;

    CSequenceBaseTrack* m_pTrack = nullptr;
    float m_transform[16] = {};
    float m_lastHeadPosition = -1.0f; // forces the first evaluation
    uint8_t m_scriptFlags = 0;        // origin x, origin y, image speed, image index written by script
    uint32_t m_creationMask = 0;
    uint32_t m_valueMask = 0;
    float m_posX = 0, m_posY = 0, m_rotation = 0;
    float m_scaleX = 1.0f, m_scaleY = 1.0f;
    float m_colourMultiply[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float m_colourAdd[4] = {0, 0, 0, 0};
    float m_originX = 0, m_originY = 0;
    float m_gain = 1.0f, m_pitch = 1.0f, m_falloff = 0, m_imageIndex = 0, m_imageSpeed = 1.0f;
    float m_imagePosition = 0;
    // By track type: graphic: sprite index; audio: emitter, voice; sequence: the nested sequence
    // (as m_pNestedSequence) and its index; instance: instance id; text: frame size x and y,
    // character, line and paragraph spacing (floats).
    int32_t m_typeWords[5] = {0, 0, 0, 0, 0};
    ZqObjectBase* m_pNestedSequence = nullptr;
    TrackEvalNode* m_pNext = nullptr;
    TrackEvalNode* m_pParent = nullptr;
    TrackEvalNode* m_pFirstChild = nullptr;
};

// Where each track type keeps its values among a node's five type words.
enum : int32_t {
    NODE_WORD_SPRITE_INDEX = 0,    // graphic
    NODE_WORD_EMITTER_INDEX = 0,   // audio
    NODE_WORD_VOICE = 1,           // audio
    NODE_WORD_SEQUENCE_INDEX = 1,  // sequence, beside m_pNestedSequence
    NODE_WORD_INSTANCE_ID = 0,     // instance
    NODE_WORD_FRAME_SIZE_X = 0,    // text, floats from here on
    NODE_WORD_FRAME_SIZE_Y = 1,
    NODE_WORD_CHARACTER_SPACING = 2,
    NODE_WORD_LINE_SPACING = 3,
    NODE_WORD_PARAGRAPH_SPACING = 4,
};

// A text track's type words hold floats bit for bit.
inline float TrackEvalNode_WordFloat(const TrackEvalNode* node, int32_t word)
{
    float value;
    std::memcpy(&value, &node->m_typeWords[word], sizeof value);
    return value;
}
inline void TrackEvalNode_SetWordFloat(TrackEvalNode* node, int32_t word, float value)
{
    std::memcpy(&node->m_typeWords[word], &value, sizeof value);
}

// transform = transform x (a move by -origin, a scale, a rotation about z in degrees, a move by
// the position): the given transform applies first, then the node's own.
void TrackEvalNode_ComposeTransform(float transform[16], float posX, float posY, float scaleX, float scaleY,
                                    float rotation, float originX, float originY);

// Gives a node its script class.
void TrackEvalNode_BuildScriptView(TrackEvalNode* node);
