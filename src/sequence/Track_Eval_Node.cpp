/*
 * Sets up an evaluation node, reports what it refers to, and builds its transform. The constructor
 * links the node to its parent and gives it its script class, and Mark queues the track, nested
 * sequence and neighbouring nodes. The composing function works on plain numbers, so evaluation
 * and script writes can share it.
 */
#include "sequence/Track_Eval_Node.h"

#include "core/Matrix.h"
#include "sequence/Sequence_Track.h"
#include "vm/GC_Object.h"

TrackEvalNode::TrackEvalNode(TrackEvalNode* parent) : m_pParent(parent)
{
    m_kind = OBJECT_KIND_TRACK_EVAL_NODE;
    TrackEvalNode_BuildScriptView(this);
    GCWriteBarrier(this, parent);
}

bool TrackEvalNode::Mark(uint32_t* bitset, int32_t bitCount)
{
    if (!ZqObjectBase::Mark(bitset, bitCount))
        return false;
    if (m_pTrack) {
        GC_QueueObject(m_pTrack, false);
        if (m_pTrack->m_trackType == TRACK_TYPE_SEQUENCE && m_pNestedSequence)
            GC_QueueObject(m_pNestedSequence, false);
    }
    if (m_pNext)
        GC_QueueObject(m_pNext, false);
    if (m_pParent)
        GC_QueueObject(m_pParent, false);
    if (m_pFirstChild)
        GC_QueueObject(m_pFirstChild, false);
    return true;
}

void TrackEvalNode_ComposeTransform(float transform[16], float posX, float posY, float scaleX, float scaleY,
                                    float rotation, float originX, float originY)
{
    Matrix given;
    std::memcpy(given.m, transform, sizeof given.m);
    Matrix step;
    Matrix local;
    // With origin (10, 0), scale 2, no rotation and position (100, 50), the point (15, 0) goes to
    // (5, 0), (10, 0), then (110, 50).
    MatrixTranslation(local, -originX, -originY, 0.0f);
    MatrixScaling(step, scaleX, scaleY, 1.0f);
    MatrixMultiply(local, local, step);
    MatrixRotationZ(step, rotation);
    MatrixMultiply(local, local, step);
    MatrixTranslation(step, posX, posY, 0.0f);
    MatrixMultiply(local, local, step);
    MatrixMultiply(given, given, local);
    std::memcpy(transform, given.m, sizeof given.m);
}
