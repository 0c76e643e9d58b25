#pragma once
// The fuzz entry over the skeleton layer's readers, shared by the libFuzzer harness and the corpus
// replay test (tests/sprite/Skeleton_Fuzz_Replay_test.cpp). The first byte picks the reader: even
// the atlas text, odd the skeleton JSON (over a small atlas of the fixtures' region names). Each
// reader gets exactly the remaining bytes in a block of their size, so a read past them is caught.
// Skeleton data that reads is then posed: every animation played forwards and backwards, with
// bounds and clipping over the result.
#include "sprite/Skeleton_Runtime.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

inline void SkeletonFuzz_Pose(const SkSkeletonData* data)
{
    SkSkeleton* skeleton = SkSkeleton_Create(data);
    SkAnimationStateData* stateData = SkAnimationStateData_Create(data);
    SkAnimationState* state = SkAnimationState_Create(stateData, nullptr, nullptr);
    SkBounds* bounds = SkBounds_Create();
    SkClipping* clipping = SkClipping_Create();
    float world[512];
    static const unsigned short kQuad[6] = {0, 1, 2, 2, 3, 0};
    for (const SkAnimation* animation : data->animations) {
        state->SetAnimation(0, animation, true);
        for (float step : {0.3f, -0.7f, 1.9f}) {
            state->Update(step);
            state->Apply(*skeleton);
            skeleton->UpdateWorldTransform();
            bounds->Update(*skeleton, true);
            bounds->ContainsPoint(0, 0);
            for (const SkSlot* slot : skeleton->drawOrder) {
                const SkAttachment* a = slot->attachment;
                if (!a)
                    continue;
                if (a->type == SkAttachmentType::Clipping) {
                    clipping->ClipStart(*slot, static_cast<const SkClippingAttachment*>(a));
                } else if (a->type == SkAttachmentType::Region) {
                    auto* region = static_cast<const SkRegionAttachment*>(a);
                    region->ComputeWorldVertices(*slot->bone, world, 0, 2);
                    if (clipping->IsClipping())
                        clipping->ClipTriangles(world, kQuad, 6, region->uvs, 2);
                } else if (a->type == SkAttachmentType::Mesh) {
                    auto* mesh = static_cast<const SkMeshAttachment*>(a);
                    if (mesh->worldVerticesLength <= 512) {
                        mesh->ComputeWorldVertices(*slot, 0, mesh->worldVerticesLength, world, 0, 2);
                        if (clipping->IsClipping())
                            clipping->ClipTriangles(world, mesh->triangles.data(),
                                                    static_cast<int>(mesh->triangles.size()), mesh->uvs.data(), 2);
                    }
                }
                clipping->ClipEnd(*slot);
            }
            clipping->ClipEnd();
        }
    }
    SkClipping_Dispose(clipping);
    SkBounds_Dispose(bounds);
    SkAnimationState_Dispose(state);
    SkAnimationStateData_Dispose(stateData);
    SkSkeleton_Dispose(skeleton);
}

inline int SkeletonFuzz_OneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t length = size - 1;
    char* text = static_cast<char*>(std::malloc(length ? length : 1));
    if (length)
        std::memcpy(text, data + 1, length);
    if ((data[0] & 1) == 0) {
        SkAtlas_Dispose(SkAtlas_Create(text, length, "dir"));
    } else {
        static const char kAtlas[] = "hero.png\nsize: 64, 64\narm\nbounds: 0, 0, 16, 8\nrotate: 90\ncape\n"
                                     "bounds: 16, 0, 16, 16\nglow\nbounds: 32, 0, 12, 12\noffsets: 2, 2, 16, 16\n";
        SkAtlas* atlas = SkAtlas_Create(kAtlas, sizeof(kAtlas) - 1, "");
        SkJsonReader* reader = SkJsonReader_Create(atlas);
        if (SkSkeletonData* skeletonData = SkJsonReader_ReadData(reader, text, length)) {
            SkeletonFuzz_Pose(skeletonData);
            SkSkeletonData_Dispose(skeletonData);
        }
        SkJsonReader_Dispose(reader);
        SkAtlas_Dispose(atlas);
    }
    std::free(text);
    return 0;
}
