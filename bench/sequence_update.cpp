// One frame's update of a room's sequence elements: 200 elements playing a looping sequence of 20
// tracks, each track with a position and a rotation track whose values move every frame. Target:
// under 2 ms per frame (median).
#include "core/Frame_Timer.h"
#include "game/Room.h"
#include "room/Layer.h"
#include "room/Room_Layers.h"
#include "sequence/Sequence_Class.h"
#include "sequence/Sequence_Manager.h"
#include "sequence/Sequence_Track.h"

#include "Bench_Support.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kElements = 200;
constexpr int kTracks = 20;

// A real track of the parameter id whose value runs from 0 to 60 over the sequence.
CSequenceRealTrack* MovingTrack(int32_t parameter)
{
    auto* track = new CSequenceRealTrack();
    track->m_builtinName = parameter;
    track->m_interpolation = 1;
    auto* store = new CKeyFrameStore<CRealTrackKey*>();
    track->m_pStore = store;
    for (float frame : {0.0f, 60.0f}) {
        auto* key = new CRealTrackKey();
        key->m_channel = 0;
        key->m_value = frame;
        auto* channels = new KeyChannelMap(1);
        channels->Insert(0, key);
        store->AddKeyframe(frame, 1.0f, false, channels);
    }
    return track;
}

CSequence* MakeSequence()
{
    CSequence* sequence = g_SequenceManager.NewSequence();
    sequence->m_length = 60.0f;
    sequence->m_loopMode = 1;
    sequence->m_playbackSpeed = 1.0f;
    sequence->m_playbackSpeedType = 1;
    for (int t = 0; t < kTracks; ++t) {
        auto* group = new CSequenceGroupTrack();
        group->AppendChild(MovingTrack(14));
        group->AppendChild(MovingTrack(8));
        sequence->AppendTrack(group);
    }
    return sequence;
}

void BM_SequenceUpdateElements(benchmark::State& state)
{
    Bench_MakeGlobalObject();
    g_FrameTimer.SetFPS(60);
    CSequence* sequence = MakeSequence();
    auto* room = new CRoom();
    CLayer* layer = CreateLayer(room, 0, "sequences");
    for (int i = 0; i < kElements; ++i) {
        CLayerSequenceElement* element = NewSequenceElement();
        element->m_sequenceIndex = sequence->m_index;
        element->m_x = float(i);
        AddElementToLayer(room, layer, element, true);
    }
    if (room->m_sequenceElements.count != kElements) {
        state.SkipWithError("the elements got no sequence instances");
        return;
    }
    for (auto _ : state)
        g_SequenceManager.UpdateElements(room);
    state.counters["elements"] = kElements;
}
BENCHMARK(BM_SequenceUpdateElements)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
