#pragma once
// The fuzz entry over the SEQN chunk reader, shared by the libFuzzer harness and the corpus replay
// test (tests/sequence/Sequence_Fuzz_Replay_test.cpp). The input is an image whose SEQN chunk is
// read (Fuzz_Chunk.h), and every track read is asked for its keyframes. Damaged input must fail,
// never crash or read outside it. The collector stays off, so the harness deletes what it made.
#include "../Fuzz_Chunk.h"
#include "../Fuzz_Objects.h"
#include "../Fuzz_Sequence_Parts.h"
#include "sequence/Anim_Curve.h"
#include "sequence/Sequence_Class.h"
#include "sequence/Sequence_Manager.h"
#include "sequence/Sequence_Table.h"
#include "vm/GC_Object.h"
#include "vm/RuntimeError.h"

#include <cstdint>
#include <vector>

// Lets go of every sequence with its tracks and keys, and of every curve with its channels.
inline void SequenceFuzz_FreeAll()
{
    std::vector<ZqObjectBase*> parts;
    for (int32_t i = 0; i < g_AnimCurveTable.m_slotCount; ++i)
        if (CAnimCurve* curve = AnimCurve_Data(i))
            FuzzCurveParts(curve, parts);
    for (int32_t i = 0; CSequence* sequence = Sequence_Data(i); ++i)
        FuzzTakeSequenceApart(sequence, parts);
    Sequence_FreeAll();
    FuzzDeleteParts(parts);
}

inline int SequenceFuzz_OneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> image(data, data + size);
    if (image.size() < 8)
        return 0;
    const ChunkReader chunk = FuzzChunk(image, "SEQN");
    const bool collector = g_GCEnabled;
    g_GCEnabled = false;
    const std::vector<ZqObjectBase*> before = FuzzLiveObjects();
    try {
        Sequence_Load(chunk);
    } catch (const ZqTQLException&) {
    }
    g_GameDataLoadFailed = false;
    SequenceFuzz_FreeAll();
    FuzzFreeObjectsMadeSince(before);
    g_GCEnabled = collector;
    return 0;
}
