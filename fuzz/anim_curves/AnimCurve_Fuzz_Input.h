#pragma once
// The fuzz entry over the ACRV chunk reader, shared by the libFuzzer harness and the corpus replay
// test (tests/sequence/Anim_Curve_Fuzz_Replay_test.cpp). The input is an image whose ACRV chunk
// is read (Fuzz_Chunk.h), and every curve read is evaluated. Damaged input must fail, never crash
// or read outside it. The collector stays off, so the harness deletes what each input made.
#include "../Fuzz_Chunk.h"
#include "../Fuzz_Objects.h"
#include "../Fuzz_Sequence_Parts.h"
#include "sequence/Anim_Curve.h"
#include "sequence/Sequence_Table.h"
#include "vm/GC_Object.h"
#include "vm/RuntimeError.h"

#include <cstdint>
#include <vector>

// Lets go of every curve with its channels and points (the curve table's own release leaves them
// to their owners while the collector is off).
inline void AnimCurveFuzz_FreeAll()
{
    std::vector<ZqObjectBase*> parts;
    for (int32_t i = 0; i < g_AnimCurveTable.m_slotCount; ++i)
        if (CAnimCurve* curve = AnimCurve_Data(i))
            FuzzCurveParts(curve, parts);
    AnimCurve_Clear();
    FuzzDeleteParts(parts);
}

inline int AnimCurveFuzz_OneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> image(data, data + size);
    if (image.size() < 8)
        return 0;
    const ChunkReader chunk = FuzzChunk(image, "ACRV");
    const bool collector = g_GCEnabled;
    g_GCEnabled = false;
    const std::vector<ZqObjectBase*> before = FuzzLiveObjects();
    try {
        if (AnimCurve_Load(chunk))
            for (int32_t i = 0; i < g_AnimCurveTable.m_slotCount; ++i)
                if (CAnimCurve* curve = AnimCurve_Data(i))
                    for (int32_t c = 0; c < curve->m_channelCount; ++c)
                        for (float x : {0.0f, 0.3f, 1.0f})
                            AnimCurveChannel_Evaluate(curve->m_pChannels[c], x);
    } catch (const ZqTQLException&) {
    }
    g_GameDataLoadFailed = false;
    AnimCurveFuzz_FreeAll();
    // What a refused input made besides curves: its error value, and the parts of a curve it
    // refused before the curve reached the table.
    FuzzFreeObjectsMadeSince(before);
    g_GCEnabled = collector;
    return 0;
}
