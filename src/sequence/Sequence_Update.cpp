// The per-frame update of a room's sequence elements: each playing instance's head moves by the
// sequence's speed and loop mode, the tracks are evaluated under the element's placement, and the
// message and moment keys the head passed are delivered at the end.
#include "sequence/Sequence_Class.h"
#include "sequence/Sequence_Events.h"
#include "sequence/Sequence_Manager.h"
#include "sequence/Sequence_Play_Head.h"
#include "sequence/Track_Eval.h"
#include "sequence/Track_Path.h"

#include "audio/Audio_Voices.h"
#include "core/Frame_Timer.h"
#include "game/Room.h"
#include "room/Layer.h"
#include "room/Room_Layers.h"

namespace {

// Where the element puts the sequence: its origin to (0, 0), then the element's scale, angle
// and place on its layer.
Matrix ElementTransform(const CLayerSequenceElement* element, const CLayer* layer, const CSequence* sequence)
{
    Matrix world;
    MatrixIdentity(world);
    const float layerX = layer ? layer->m_xoffset : 0.0f, layerY = layer ? layer->m_yoffset : 0.0f;
    // With nothing to move, turn or scale, the identity is returned and the matrix products are
    // saved.
    if (sequence->m_xOrigin == 0.0f && sequence->m_yOrigin == 0.0f && element->m_x == 0.0f && element->m_y == 0.0f &&
        element->m_imageAngle == 0.0f && element->m_imageScaleX == 1.0f && element->m_imageScaleY == 1.0f &&
        layerX == 0.0f && layerY == 0.0f)
        return world;
    Matrix step;
    // The order matters: the origin goes to (0, 0) first so that scale and angle act around it,
    // and the place is added last. With origin (16, 16), scale 2, no angle and place (100, 50),
    // the point (20, 16) becomes (4, 0), then (8, 0), then (108, 50).
    MatrixTranslation(world, -sequence->m_xOrigin, -sequence->m_yOrigin, 0.0f);
    MatrixScaling(step, element->m_imageScaleX, element->m_imageScaleY, 1.0f);
    MatrixMultiply(world, world, step);
    MatrixRotationZ(step, element->m_imageAngle);
    MatrixMultiply(world, world, step);
    MatrixTranslation(step, element->m_x + layerX, element->m_y + layerY, 0.0f);
    MatrixMultiply(world, world, step);
    return world;
}

void StopVoices(CSequenceInstance* instance)
{
    int32_t pos = 0;
    while (TrackAudioMap::Element* e = instance->m_audioMap.Next(&pos)) {
        if (e->value->m_voice != -1)
            Audio_StopSound(e->value->m_voice);
        // The entry and its emitter stay; only the voice is forgotten, so it is not stopped a
        // second time.
        e->value->m_voice = -1;
    }
}

void UpdateElement(CLayerSequenceElement* element, CLayer* layer, CSequenceInstance* instance, double gameSpeed)
{
    if (!instance->m_started) {
        if (CSequence* sequence = Sequence_Data(instance->m_sequenceIndex)) {
            // The sequence must be on the evaluation stack here, since the entries made below are
            // filed under paths copied from that stack.
            const SequenceEvalStackEntry sequenceEntry(sequence);
            g_SequenceManager.CreateTrackInstances(instance, sequence->m_pFirstTrack, -1, -1, layer ? layer->m_id : -1);
            SequenceInstance_CreateEmitters(instance, sequence->m_pFirstTrack);
        }
        instance->m_started = true;
    }
    CSequence* sequence = Sequence_Data(instance->m_sequenceIndex);
    if (!sequence)
        return;
    const SequenceEvalStackEntry sequenceEntry(sequence);
    // Saved before the head moves, so that evaluation gets both ends of this update's step. On a
    // paused instance both are equal unless the wrap below changes the head.
    instance->m_lastHeadPosition = instance->m_headPosition;
    const bool playing = !instance->m_paused && !instance->m_finished;
    if (playing) {
        float step = sequence->m_playbackSpeed;
        // Speed type 0 is divided by the game speed: 30 at a game speed of 60 gives 0.5 per
        // update. Any other type is used as the step directly. A speed scale of 2 and a direction
        // of -1 then turn 0.5 into -1.
        if (sequence->m_playbackSpeedType == 0)
            step = float(double(step) / gameSpeed);
        instance->m_headPosition += instance->m_speedScale * instance->m_headDirection * step;
    }
    bool finished = false, wrapped = false;
    // This also runs while the instance is paused or finished, so the finished flag stored at the
    // end always comes from the head's present position.
    Sequence_WrapHead(sequence, &instance->m_headPosition, &instance->m_headDirection, &finished, &wrapped);
    instance->m_wrapped = wrapped;
    Matrix world = ElementTransform(element, layer, sequence);
    g_SequenceManager.EvaluateTracks(element, sequence, instance, &instance->m_pActiveNodes, instance, world, nullptr,
                                     sequence->m_pFirstTrack, instance->m_headPosition, instance->m_lastHeadPosition,
                                     instance->m_headDirection, false);
    // Events are only collected here; UpdateElements delivers them once every element has been
    // updated.
    if (playing) {
        SequenceInstance_CollectMessageEvents(instance, sequence, element->m_id, gameSpeed);
        SequenceInstance_CollectMoments(instance, sequence, element->m_id, gameSpeed);
    }
    // At the end the game instances are no longer driven by the sequence and its sounds stop, but
    // the entries for both remain.
    if (finished) {
        SequenceInstance_SetInstancesDriven(instance, false);
        StopVoices(instance);
    }
    instance->m_finished = finished;
    // Clearing this lets UpdateElements skip a paused or finished element again on the next
    // update.
    element->m_overrides = 0;
}

} // namespace

void CSequenceManager::UpdateElements(CRoom* room)
{
    if (!room)
        return;
    // Anything still pending is dropped before this update starts collecting its own events.
    Sequence_ClearPending();
    const double gameSpeed = g_FrameTimer.GetFPS();
    // Event code run later may change the list; the update walks it as it stands.
    const RoomIdList& ids = room->m_sequenceElements;
    for (int32_t i = 0; i < ids.count; ++i) {
        CLayer* layer = nullptr;
        CLayerElement* found = GetLayerElementFromID(room, ids.items[i], &layer);
        if (!found || found->m_type != eLayerElement_Sequence)
            continue;
        auto* element = static_cast<CLayerSequenceElement*>(found);
        CSequenceInstance* instance = SequenceInstance_Data(element->m_instanceIndex);
        if (!instance)
            continue;
        // A finished or paused instance is skipped unless the element has overrides, which win it
        // one more update. An instance paused before it ever started still gets its first update,
        // so its instances and emitters are made and its tracks evaluated once.
        if (element->m_overrides == 0 && (instance->m_finished || (instance->m_paused && instance->m_started)))
            continue;
        instance->m_wrapped = false;
        UpdateElement(element, layer, instance, gameSpeed);
    }
    // Delivery waits until the loop is over, so the events of one element run after all elements
    // have moved, messages before moments.
    Sequence_BroadcastMessages();
    Sequence_RunMoments();
}
