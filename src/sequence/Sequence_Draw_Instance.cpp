// Instance tracks draw the game instances their key at the head made, in place: the instance's
// own position already holds the track's placement.
#include "sequence/Sequence_Draw.h"

#include "sequence/Sequence_Class.h"
#include "sequence/Sequence_Manager.h"
#include "sequence/Sequence_Play_Head.h"
#include "sequence/Sequence_Track.h"
#include "sequence/Track_Path.h"

#include "core/Matrix.h"
#include "game/Instance.h"
#include "gfx/Graphics_Functions.h"
#include "room/Layer.h"
#include "room/Room_Draw.h"

void DrawInstanceTrack(const GR_Bounds&, CLayer*, CLayerElement* any, TrackEvalNode*, CSequenceBaseTrack* track,
                       float head, float, float, CSequence* sequence)
{
    IKeyframeStore* store = track->GetKeyframeStore();
    const int32_t k = store ? Store_FindCoveringKey(store, head, sequence->m_length) : -1;
    CSequenceInstance* instance =
        SequenceInstance_Data(static_cast<CLayerSequenceElement*>(any)->m_instanceIndex);
    if (k < 0 || !instance)
        return;
    CKeyframeBase* keyframe = store->m_pKeyframes[k];
    // The keyframe stays on the stack for the whole loop, and each key joins it for one round
    // only.
    const SequenceEvalStackEntry keyframeEntry(keyframe);
    Matrix saved, identity;
    GetMatrix(MATRIX_WORLD, saved.m);
    MatrixIdentity(identity);
    // With the track's matrix still set, the placement would be applied twice. The early return
    // lies above this, so it has nothing to restore.
    SetMatrix(MATRIX_WORLD, identity.m);
    int32_t pos = 0;
    // The cursor pos carries the walk through the channel map. A keyframe without a map ends the
    // loop at once.
    while (KeyChannelMap::Element* e = keyframe->m_pChannels ? keyframe->m_pChannels->Next(&pos) : nullptr) {
        const SequenceEvalStackEntry keyEntry(e->value);
        // Taken after the key is pushed, so the path ends in this key and tells apart the entries
        // of different channels.
        const TrackPath path = SequenceEvalStack_View();
        SequenceInstanceEntry* const* found = instance->m_instanceMap.Find(TrackPathKey{&path});
        if (found) {
            SequenceInstanceEntry* entry = *found;
            // Marked even when the instance is gone or cannot be drawn just now.
            entry->m_active = 1;
            CInstance* inst = entry->m_instanceId >= 0 ? GetInstanceFromID(entry->m_instanceId) : nullptr;
            if (inst && InstanceDrawable(inst))
                DrawInstanceDefault(inst);
        }
    }
    SetMatrix(MATRIX_WORLD, saved.m);
}
