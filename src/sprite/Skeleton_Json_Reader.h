#pragma once
// What the skeleton JSON reader's two halves (Skeleton_Data_Json, Skeleton_Animation_Json)
// share: the reading context with its first error, and typed field access that records a wrong
// type as that error rather than guessing.
#include "sprite/Skeleton_Runtime.h"

#include <json-c/json.h>

struct SkJsonContext
{
    SkJsonReader* reader = nullptr;
    SkSkeletonData* data = nullptr;
    bool failed = false;

    struct PendingLink
    {
        SkMeshAttachment* mesh;
        SkString skin;  // empty: the default skin
        int slotIndex;
        SkString parent;
        bool inheritDeform;
    };
    SkVector<PendingLink> links;

    // Keeps the first error text; always false, so callers can return it.
    bool Fail(const char* format, ...) __attribute__((format(printf, 2, 3)));

    json_object* Get(json_object* object, const char* key) const;
    float Float(json_object* object, const char* key, float fallback);
    int Int(json_object* object, const char* key, int fallback);
    bool Bool(json_object* object, const char* key, bool fallback);
    // Null when absent (or JSON null); a value of another type fails.
    const char* String(json_object* object, const char* key);
    // "rrggbb" or "rrggbbaa"; absent keeps the colour. False (failed) on malformed text.
    bool Color(json_object* object, const char* key, SkColor* color, bool withAlpha);
    // An array's numbers as floats (scaled); a missing key gives an empty list.
    bool Floats(json_object* object, const char* key, SkVector<float>* out, float scale = 1);
};

// Reads one animation of the "animations" object into the skeleton data.
bool SkJson_ReadAnimation(SkJsonContext& ctx, const char* name, json_object* map);
// Reads vertices of vertexCount points, weighted or not, into the attachment.
bool SkJson_ReadVertices(SkJsonContext& ctx, json_object* map, SkVertexAttachment* attachment, int verticesLength);
