// Skeleton JSON (the 4.0 export form): bones, slots, constraints, skins with their attachments,
// events; animations are read by Skeleton_Animation_Json. The text is read within its length
// only: the tokener is handed the byte count, so text that runs on into other data (as payloads
// do) is never read past.
#include "sprite/Skeleton_Json_Reader.h"

#include "core/Saturating_Convert.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

// Builds skeleton data from JSON text. SkJsonReader_ReadData parses the text and passes the root
// to ReadSkeleton, which runs one reader per section in dependency order, because later sections
// look up earlier ones by name. They share a context holding the data being filled, the linked
// meshes still to be resolved and a failure flag. The typed getters set that flag and return a
// fallback, so callers can read several fields before checking it. Any failure releases the data
// built so far, and the caller gets null.
bool SkJsonContext::Fail(const char* format, ...)
{
    // Only the first message is kept, because later ones tend to follow from it. Callers can
    // therefore add a general message after a precise one without losing the cause. False is
    // returned either way, so a reader can fail and leave in one statement.
    if (!failed) {
        char text[512];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof(text), format, args);
        va_end(args);
        reader->error = text;
        failed = true;
    }
    return false;
}

json_object* SkJsonContext::Get(json_object* object, const char* key) const
{
    json_object* value = nullptr;
    // json-c stores a JSON null as a null pointer, so a key set to null looks the same as a
    // missing key. The returned value is borrowed from the tree and must not be released by the
    // caller.
    if (!object || !json_object_is_type(object, json_type_object) || !json_object_object_get_ex(object, key, &value))
        return nullptr;
    return value;
}

namespace {
bool IsNumber(json_object* value)
{
    return json_object_is_type(value, json_type_double) || json_object_is_type(value, json_type_int);
}
} // namespace

// A missing key quietly gives the fallback. A wrong type or a value out of range gives it too, but
// also marks the context as failed.
float SkJsonContext::Float(json_object* object, const char* key, float fallback)
{
    json_object* value = Get(object, key);
    if (!value)
        return fallback;
    if (!IsNumber(value)) {
        Fail("\"%s\" is not a number", key);
        return fallback;
    }
    const double d = json_object_get_double(value);
    // The limit lies just below the largest float, about 3.4e38, so the cast cannot overflow.
    // Infinities and NaN are refused here too.
    if (!std::isfinite(d) || std::fabs(d) > 3.0e38) {
        Fail("\"%s\" is out of range", key);
        return fallback;
    }
    return static_cast<float>(d);
}

int SkJsonContext::Int(json_object* object, const char* key, int fallback)
{
    json_object* value = Get(object, key);
    if (!value)
        return fallback;
    if (!IsNumber(value)) {
        Fail("\"%s\" is not a number", key);
        return fallback;
    }
    // Read as a double so that a number beyond the int range is refused rather than clamped. A
    // fraction is cut off: 3.7 becomes 3.
    const double d = json_object_get_double(value);
    // Written as a negated range so that NaN, which fails both comparisons, is refused before the
    // cast.
    if (!(d >= -2147483648.0 && d <= 2147483647.0)) {
        Fail("\"%s\" is out of range", key);
        return fallback;
    }
    return static_cast<int>(d);
}

bool SkJsonContext::Bool(json_object* object, const char* key, bool fallback)
{
    json_object* value = Get(object, key);
    if (!value)
        return fallback;
    if (!json_object_is_type(value, json_type_boolean)) {
        Fail("\"%s\" is not true or false", key);
        return fallback;
    }
    return json_object_get_boolean(value) != 0;
}

// The text belongs to the JSON tree and is valid only until the root is released in
// SkJsonReader_ReadData. Null means either a missing key or a wrong type; only the second sets
// failed.
const char* SkJsonContext::String(json_object* object, const char* key)
{
    json_object* value = Get(object, key);
    if (!value)
        return nullptr;
    if (!json_object_is_type(value, json_type_string)) {
        Fail("\"%s\" is not a string", key);
        return nullptr;
    }
    return json_object_get_string(value);
}

// Reads two hex digits per channel, eight in all with alpha and six without. "ff8000cc" gives 1,
// 128 / 255 = 0.502, 0 and 204 / 255 = 0.8. A missing key leaves the colour as it was and counts
// as success.
bool SkJsonContext::Color(json_object* object, const char* key, SkColor* color, bool withAlpha)
{
    const char* text = String(object, key);
    if (!text)
        return !failed;
    const size_t n = std::strlen(text);
    if (n != (withAlpha ? 8u : 6u))
        return Fail("\"%s\" is not a colour: %s", key, text);
    // Starts from the present channels, so a six-digit colour keeps its alpha. The result is
    // stored only after the last digit, so bad text changes nothing.
    float channel[4] = {color->r, color->g, color->b, color->a};
    for (size_t i = 0; i < n / 2; ++i) {
        unsigned value = 0;
        for (size_t k = 0; k < 2; ++k) {
            const char ch = text[i * 2 + k];
            unsigned digit;
            if (ch >= '0' && ch <= '9')
                digit = static_cast<unsigned>(ch - '0');
            else if (ch >= 'a' && ch <= 'f')
                digit = static_cast<unsigned>(ch - 'a' + 10);
            else if (ch >= 'A' && ch <= 'F')
                digit = static_cast<unsigned>(ch - 'A' + 10);
            else
                return Fail("\"%s\" is not a colour: %s", key, text);
            value = value * 16 + digit;
        }
        channel[i] = static_cast<float>(value) / 255.0f;
    }
    color->Set(channel[0], channel[1], channel[2], channel[3]);
    return true;
}

// The output is cleared first, so a missing key gives an empty list and true; callers that need
// values must check the size. After a failure the list may be partly filled.
bool SkJsonContext::Floats(json_object* object, const char* key, SkVector<float>* out, float scale)
{
    out->clear();
    json_object* array = Get(object, key);
    if (!array)
        return true;
    if (!json_object_is_type(array, json_type_array))
        return Fail("\"%s\" is not a list", key);
    const size_t n = json_object_array_length(array);
    out->reserve(n);
    for (size_t i = 0; i < n; ++i) {
        json_object* value = json_object_array_get_idx(array, i);
        if (!value || !IsNumber(value))
            return Fail("\"%s\" holds a value that is not a number", key);
        const double d = json_object_get_double(value);
        if (!std::isfinite(d) || std::fabs(d) > 3.0e38)
            return Fail("\"%s\" holds a value out of range", key);
        out->push_back(static_cast<float>(d) * scale);
    }
    return true;
}

// Reads either plain x, y pairs or weighted vertices; verticesLength counts coordinates, two per
// vertex. A weighted vertex is a bone count followed by bone, x, y and weight for each bone. At
// scale 1, the single vertex 2, 0, 5, 1, 0.6, 3, -2, 4, 0.4 gives bones 2, 0, 3 and vertices 5, 1,
// 0.6, -2, 4, 0.4.
bool SkJson_ReadVertices(SkJsonContext& ctx, json_object* map, SkVertexAttachment* attachment, int verticesLength)
{
    SkVector<float> raw;
    // Read without a scale, because a weighted list mixes coordinates with counts, bone indices
    // and weights, which must stay as they are.
    if (!ctx.Floats(map, "vertices", &raw))
        return false;
    const float scale = ctx.reader->scale;
    attachment->worldVerticesLength = verticesLength;
    attachment->bones.clear();
    attachment->vertices.clear();
    // The length alone tells the two forms apart. A weighted vertex takes at least five values and
    // a plain one exactly two, so a valid weighted list cannot have this size unless it is empty.
    if (static_cast<int>(raw.size()) == verticesLength) {
        for (float v : raw)
            attachment->vertices.push_back(v * scale);
        return true;
    }
    const int boneCount = static_cast<int>(ctx.data->bones.size());
    size_t i = 0;
    for (int v = 0; v < verticesLength / 2; ++v) {
        if (i >= raw.size())
            return ctx.Fail("Attachment \"%s\": too few weighted vertices", attachment->name.c_str());
        // Counts and bones are whole numbers stored as floats: one past the int range is taken
        // as the range's end, and refused below like any other count or bone out of range.
        const float countValue = raw[i++];
        const int count = SaturatingTruncate<int>(countValue);
        // The comparison with the truncated value refuses fractions such as 1.5. Requiring four
        // values for each bone here lets the inner loop read without further length checks.
        if (countValue != static_cast<float>(count) || count < 1 || count > boneCount ||
            raw.size() - i < static_cast<size_t>(count) * 4)
            return ctx.Fail("Attachment \"%s\": bad vertex weights", attachment->name.c_str());
        attachment->bones.push_back(count);
        for (int k = 0; k < count; ++k) {
            const float boneValue = raw[i];
            const int bone = SaturatingTruncate<int>(boneValue);
            if (boneValue != static_cast<float>(bone) || bone < 0 || bone >= boneCount)
                return ctx.Fail("Attachment \"%s\": vertex bone out of range", attachment->name.c_str());
            attachment->bones.push_back(bone);
            attachment->vertices.push_back(raw[i + 1] * scale);
            attachment->vertices.push_back(raw[i + 2] * scale);
            attachment->vertices.push_back(raw[i + 3]);
            i += 4;
        }
    }
    // Values left over mean that the list and the vertex count disagree, so the attachment is
    // refused rather than cut short.
    if (i != raw.size())
        return ctx.Fail("Attachment \"%s\": vertex list does not match its vertex count", attachment->name.c_str());
    return true;
}

namespace {

bool ReadTransformMode(SkJsonContext& ctx, const char* text, SkTransformMode* mode)
{
    // The position in this list is cast to the enum, so the order must match SkTransformMode. A
    // missing text leaves the mode unchanged and succeeds.
    static const char* const kNames[] = {"normal", "onlyTranslation", "noRotationOrReflection", "noScale",
                                         "noScaleOrReflection"};
    if (!text)
        return true;
    for (int i = 0; i < 5; ++i) {
        if (std::strcmp(text, kNames[i]) == 0) {
            *mode = static_cast<SkTransformMode>(i);
            return true;
        }
    }
    return ctx.Fail("Unknown transform mode: %s", text);
}

bool ReadBlendMode(SkJsonContext& ctx, const char* text, SkBlendMode* mode)
{
    // As with the transform modes, the position is the enum value and must follow SkBlendMode.
    static const char* const kNames[] = {"normal", "additive", "multiply", "screen"};
    if (!text)
        return true;
    for (int i = 0; i < 4; ++i) {
        if (std::strcmp(text, kNames[i]) == 0) {
            *mode = static_cast<SkBlendMode>(i);
            return true;
        }
    }
    return ctx.Fail("Unknown blend mode: %s", text);
}

// Null stands for both a missing list and a value of another type, but only the latter sets
// failed. Callers treat null as zero items and return the flag at the end.
json_object* ArrayOf(SkJsonContext& ctx, json_object* root, const char* key)
{
    json_object* array = ctx.Get(root, key);
    if (array && !json_object_is_type(array, json_type_array)) {
        ctx.Fail("\"%s\" is not a list", key);
        return nullptr;
    }
    return array;
}

json_object* ObjectOf(SkJsonContext& ctx, json_object* root, const char* key)
{
    json_object* object = ctx.Get(root, key);
    if (object && !json_object_is_type(object, json_type_object)) {
        ctx.Fail("\"%s\" is not an object", key);
        return nullptr;
    }
    return object;
}

bool ReadBones(SkJsonContext& ctx, json_object* root)
{
    json_object* bones = ArrayOf(ctx, root, "bones");
    const size_t n = bones ? json_object_array_length(bones) : 0;
    for (size_t i = 0; i < n && !ctx.failed; ++i) {
        json_object* map = json_object_array_get_idx(bones, i);
        const char* name = ctx.String(map, "name");
        if (!name)
            return ctx.Fail("Bone %d has no name", static_cast<int>(i));
        SkBoneData* parent = nullptr;
        // The lookup sees only the bones read so far, so a parent must come before its children.
        // This also rules out cycles and a bone that is its own parent.
        if (const char* parentName = ctx.String(map, "parent")) {
            parent = ctx.data->FindBone(parentName);
            if (!parent)
                return ctx.Fail("Parent bone not found: %s", parentName);
        } else if (i > 0) {
            return ctx.Fail("Bone \"%s\" has no parent; only the first bone may be the root", name);
        }
        SkBoneData* bone = SkNew<SkBoneData>();
        // Added to the data before its fields are read, so that a failure further on releases it
        // with everything else. Slots, skins, constraints and events are handled the same way.
        ctx.data->bones.push_back(bone);
        bone->index = static_cast<int>(i);
        bone->name = name;
        bone->parent = parent;
        const float scale = ctx.reader->scale;
        // The reader's scale applies to distances only; angles, shear and scale factors are kept
        // as written.
        bone->length = ctx.Float(map, "length", 0) * scale;
        bone->x = ctx.Float(map, "x", 0) * scale;
        bone->y = ctx.Float(map, "y", 0) * scale;
        bone->rotation = ctx.Float(map, "rotation", 0);
        bone->scaleX = ctx.Float(map, "scaleX", 1);
        bone->scaleY = ctx.Float(map, "scaleY", 1);
        bone->shearX = ctx.Float(map, "shearX", 0);
        bone->shearY = ctx.Float(map, "shearY", 0);
        bone->skinRequired = ctx.Bool(map, "skin", false);
        // The result can be ignored, since a failure sets the flag that ends the loop and decides
        // the return value.
        ReadTransformMode(ctx, ctx.String(map, "transform"), &bone->transformMode);
    }
    return !ctx.failed;
}

bool ReadSlots(SkJsonContext& ctx, json_object* root)
{
    json_object* slots = ArrayOf(ctx, root, "slots");
    const size_t n = slots ? json_object_array_length(slots) : 0;
    for (size_t i = 0; i < n && !ctx.failed; ++i) {
        json_object* map = json_object_array_get_idx(slots, i);
        const char* name = ctx.String(map, "name");
        if (!name)
            return ctx.Fail("Slot %d has no name", static_cast<int>(i));
        const char* boneName = ctx.String(map, "bone");
        SkBoneData* bone = boneName ? ctx.data->FindBone(boneName) : nullptr;
        if (!bone)
            return ctx.Fail("Slot bone not found: %s", boneName ? boneName : "");
        SkSlotData* slot = SkNew<SkSlotData>();
        ctx.data->slots.push_back(slot);
        slot->index = static_cast<int>(i);
        slot->name = name;
        slot->boneData = bone;
        ctx.Color(map, "color", &slot->color, true);
        // The presence of the key alone turns on the dark colour. It is written without alpha, so
        // six digits are expected.
        if (ctx.Get(map, "dark")) {
            slot->hasDarkColor = true;
            ctx.Color(map, "dark", &slot->darkColor, false);
        }
        if (const char* attachment = ctx.String(map, "attachment")) {
            slot->attachmentName = attachment;
            slot->hasAttachmentName = true;
        }
        ReadBlendMode(ctx, ctx.String(map, "blend"), &slot->blendMode);
    }
    return !ctx.failed;
}

// Used for constraints and skins alike. The bones are appended as pointers still owned by the
// skeleton data, and a missing list leaves the output empty and succeeds.
bool ReadBoneList(SkJsonContext& ctx, json_object* map, SkVector<SkBoneData*>* out)
{
    json_object* list = ArrayOf(ctx, map, "bones");
    const size_t n = list ? json_object_array_length(list) : 0;
    for (size_t i = 0; i < n; ++i) {
        json_object* item = json_object_array_get_idx(list, i);
        const char* name = item && json_object_is_type(item, json_type_string) ? json_object_get_string(item) : nullptr;
        SkBoneData* bone = name ? ctx.data->FindBone(name) : nullptr;
        if (!bone)
            return ctx.Fail("Constraint bone not found: %s", name ? name : "");
        out->push_back(bone);
    }
    return !ctx.failed;
}

// IK, transform and path constraints: kept with their bones and targets for the sprite
// information built-ins; the pose does not apply them.
bool ReadConstraints(SkJsonContext& ctx, json_object* root, const char* key, SkConstraintData::Kind kind)
{
    json_object* list = ArrayOf(ctx, root, key);
    const size_t n = list ? json_object_array_length(list) : 0;
    for (size_t i = 0; i < n && !ctx.failed; ++i) {
        json_object* map = json_object_array_get_idx(list, i);
        const char* name = ctx.String(map, "name");
        if (!name)
            return ctx.Fail("Constraint %d of \"%s\" has no name", static_cast<int>(i), key);
        SkConstraintData* constraint = SkNew<SkConstraintData>();
        ctx.data->constraints.push_back(constraint);
        constraint->kind = kind;
        constraint->name = name;
        constraint->order = ctx.Int(map, "order", 0);
        if (!ReadBoneList(ctx, map, &constraint->bones))
            return false;
        const char* target = ctx.String(map, "target");
        // A path constraint targets a slot, the other kinds a bone, so just one of the two target
        // fields is set here. A target that is absent or unknown fails the load.
        if (kind == SkConstraintData::Path) {
            constraint->targetSlot = target ? ctx.data->FindSlot(target) : nullptr;
            if (!constraint->targetSlot)
                return ctx.Fail("Path target slot not found: %s", target ? target : "");
        } else {
            constraint->target = target ? ctx.data->FindBone(target) : nullptr;
            if (!constraint->target)
                return ctx.Fail("Target bone not found: %s", target ? target : "");
        }
    }
    return !ctx.failed;
}

// Creates one attachment, which the caller must store in a skin. Null comes only with a failure,
// but the reverse does not hold: an attachment may be returned with the context already failed, so
// that the skin can take it over and release it.
SkAttachment* ReadAttachment(SkJsonContext& ctx, json_object* map, SkSkin* skin, int slotIndex, const char* key)
{
    if (!map || !json_object_is_type(map, json_type_object)) {
        ctx.Fail("Attachment \"%s\" is not an object", key);
        return nullptr;
    }
    const float scale = ctx.reader->scale;
    const char* nameValue = ctx.String(map, "name");
    // The name falls back to the key in the skin, and the path to the name. With key "head", name
    // "head-big" and no path, the atlas loader is asked for "head-big", while the skin entry stays
    // under "head".
    const char* name = nameValue ? nameValue : key;
    const char* typeName = ctx.String(map, "type");
    if (!typeName)
        typeName = "region";
    const char* pathValue = ctx.String(map, "path");
    const char* path = pathValue ? pathValue : name;
    // Checked before the type is used: a type that is not a string also comes back as null and
    // would otherwise pass for a region.
    if (ctx.failed)
        return nullptr;

    if (std::strcmp(typeName, "region") == 0) {
        SkRegionAttachment* region = SkAtlasAttachmentLoader_NewRegion(&ctx.reader->loader, name, path);
        if (!region) {
            ctx.Fail("%s", ctx.reader->loader.error.c_str());
            return nullptr;
        }
        region->x = ctx.Float(map, "x", 0) * scale;
        region->y = ctx.Float(map, "y", 0) * scale;
        region->scaleX = ctx.Float(map, "scaleX", 1);
        region->scaleY = ctx.Float(map, "scaleY", 1);
        region->rotation = ctx.Float(map, "rotation", 0);
        region->width = ctx.Float(map, "width", 32) * scale;
        region->height = ctx.Float(map, "height", 32) * scale;
        ctx.Color(map, "color", &region->color, true);
        region->UpdateOffset();
        return region;
    }
    if (std::strcmp(typeName, "mesh") == 0 || std::strcmp(typeName, "linkedmesh") == 0) {
        SkMeshAttachment* mesh = SkAtlasAttachmentLoader_NewMesh(&ctx.reader->loader, name, path);
        if (!mesh) {
            ctx.Fail("%s", ctx.reader->loader.error.c_str());
            return nullptr;
        }
        ctx.Color(map, "color", &mesh->color, true);
        mesh->width = ctx.Float(map, "width", 0) * scale;
        mesh->height = ctx.Float(map, "height", 0) * scale;
        // A linked mesh has no geometry of its own, and its parent may sit in a skin not read yet.
        // It is noted here for ResolveLinks and returned, so the skin holds it in the meantime.
        if (const char* parent = ctx.String(map, "parent")) {
            const char* skinName = ctx.String(map, "skin");
            ctx.links.push_back({mesh, SkString(skinName ? skinName : ""), slotIndex, SkString(parent),
                                 ctx.Bool(map, "deform", true)});
            return mesh;
        }
        // The values are u, v pairs, so an odd count is refused. If Floats has already failed, its
        // more exact message stands.
        if (!ctx.Floats(map, "uvs", &mesh->regionUVs) || mesh->regionUVs.size() % 2 != 0) {
            ctx.Fail("Mesh \"%s\": bad uvs", name);
            // No skin holds the mesh yet, so each early exit from here on has to release it.
            SkAttachment_Dispose(mesh);
            return nullptr;
        }
        // Each vertex has one uv pair, so the number of uv values is also the number of
        // coordinates the vertex list must describe.
        const int verticesLength = static_cast<int>(mesh->regionUVs.size());
        SkVector<float> triangles;
        if (!SkJson_ReadVertices(ctx, map, mesh, verticesLength) || !ctx.Floats(map, "triangles", &triangles) ||
            triangles.size() % 3 != 0) {
            ctx.Fail("Mesh \"%s\": bad triangles", name);
            SkAttachment_Dispose(mesh);
            return nullptr;
        }
        for (float t : triangles) {
            // Checked while still a float, because the cast below would hide a fraction or a
            // negative value. With 8 uv values there are 4 vertices, so only 0 to 3 pass.
            if (t < 0 || t >= static_cast<float>(verticesLength / 2) || t != std::floor(t)) {
                ctx.Fail("Mesh \"%s\": triangle index out of range", name);
                SkAttachment_Dispose(mesh);
                return nullptr;
            }
            mesh->triangles.push_back(static_cast<unsigned short>(t));
        }
        // The JSON counts hull vertices and the field counts coordinates, so 4 becomes 8.
        mesh->hullLength = ctx.Int(map, "hull", 0) * 2;
        SkVector<float> edges;
        // Edges are optional, and a missing list leaves them empty. A malformed one sets failed,
        // which ReadSkins checks after storing the mesh.
        ctx.Floats(map, "edges", &edges);
        for (float e : edges)
            mesh->edges.push_back(SaturatingTruncate<int>(e));
        mesh->UpdateUVs();
        return mesh;
    }
    // The types below that carry vertices differ only in a few fields and share the name and
    // vertex reading at the end. A point has no vertices and returns on its own.
    SkVertexAttachment* geometry = nullptr;
    if (std::strcmp(typeName, "boundingbox") == 0) {
        auto* box = SkNew<SkBoundingBoxAttachment>();
        ctx.Color(map, "color", &box->color, true);
        geometry = box;
    } else if (std::strcmp(typeName, "clipping") == 0) {
        auto* clip = SkNew<SkClippingAttachment>();
        if (const char* end = ctx.String(map, "end")) {
            clip->endSlot = ctx.data->FindSlot(end);
            // Does not return here: the attachment is still passed back so that the skin owns it,
            // and the failure flag stops the load afterwards.
            if (!clip->endSlot)
                ctx.Fail("Clipping end slot not found: %s", end);
        }
        ctx.Color(map, "color", &clip->color, true);
        geometry = clip;
    } else if (std::strcmp(typeName, "path") == 0) {
        auto* pathAttachment = SkNew<SkPathAttachment>();
        pathAttachment->closed = ctx.Bool(map, "closed", false);
        pathAttachment->constantSpeed = ctx.Bool(map, "constantSpeed", true);
        // Lengths are distances, so the scale is applied while they are read.
        ctx.Floats(map, "lengths", &pathAttachment->lengths, scale);
        ctx.Color(map, "color", &pathAttachment->color, true);
        geometry = pathAttachment;
    } else if (std::strcmp(typeName, "point") == 0) {
        auto* point = SkNew<SkPointAttachment>();
        point->name = name;
        point->x = ctx.Float(map, "x", 0) * scale;
        point->y = ctx.Float(map, "y", 0) * scale;
        point->rotation = ctx.Float(map, "rotation", 0);
        ctx.Color(map, "color", &point->color, true);
        return point;
    } else {
        ctx.Fail("Unknown attachment type: %s", typeName);
        return nullptr;
    }
    geometry->name = name;
    const int vertexCount = ctx.Int(map, "vertexCount", 0);
    if (vertexCount < 0 || vertexCount > 65535)
        ctx.Fail("Attachment \"%s\": bad vertex count", name);
    // Vertices are skipped once something has failed, but the attachment is still returned for the
    // caller to own.
    if (!ctx.failed)
        SkJson_ReadVertices(ctx, map, geometry, vertexCount * 2);
    (void)skin;
    return geometry;
}

bool ReadSkins(SkJsonContext& ctx, json_object* root)
{
    json_object* skins = ArrayOf(ctx, root, "skins");
    const size_t n = skins ? json_object_array_length(skins) : 0;
    for (size_t i = 0; i < n && !ctx.failed; ++i) {
        json_object* map = json_object_array_get_idx(skins, i);
        const char* name = ctx.String(map, "name");
        if (!name)
            return ctx.Fail("Skin %d has no name", static_cast<int>(i));
        SkSkin* skin = SkNew<SkSkin>();
        ctx.data->skins.push_back(skin);
        skin->name = name;
        // The default skin is recognised by its name; ResolveLinks falls back to it for links that
        // name no skin.
        if (std::strcmp(name, "default") == 0)
            ctx.data->defaultSkin = skin;
        if (!ReadBoneList(ctx, map, &skin->bones))
            return false;
        json_object* attachments = ObjectOf(ctx, map, "attachments");
        if (!attachments)
            continue;
        json_object_object_foreach(attachments, slotName, slotMap)
        {
            SkSlotData* slot = ctx.data->FindSlot(slotName);
            if (!slot)
                return ctx.Fail("Skin \"%s\": slot not found: %s", name, slotName);
            if (!slotMap || !json_object_is_type(slotMap, json_type_object))
                return ctx.Fail("Skin \"%s\": slot \"%s\" is not an object", name, slotName);
            json_object_object_foreach(slotMap, attachmentName, attachmentMap)
            {
                SkAttachment* attachment = ReadAttachment(ctx, attachmentMap, skin, slot->index, attachmentName);
                if (!attachment) {
                    if (!ctx.failed)
                        ctx.Fail("Attachment \"%s\" could not be read", attachmentName);
                    return false;
                }
                // Stored before the failure check, so an attachment that was only partly read is
                // released with its skin. The key is the JSON key, not the attachment's own name.
                skin->SetAttachment(slot->index, attachmentName, attachment);
                if (ctx.failed)
                    return false;
            }
        }
    }
    return !ctx.failed;
}

// Linked meshes take their parent's geometry once every skin is read.
bool ResolveLinks(SkJsonContext& ctx)
{
    for (SkJsonContext::PendingLink& link : ctx.links) {
        // An empty skin name means the default skin. If the file has none, the pointer is null and
        // the load fails just below.
        SkSkin* skin = link.skin.empty() ? ctx.data->defaultSkin : ctx.data->FindSkin(link.skin.c_str());
        if (!skin)
            return ctx.Fail("Skin not found: %s", link.skin.c_str());
        // The parent is sought under the linked mesh's own slot, so both must belong to the same
        // slot.
        SkAttachment* parent = skin->GetAttachment(link.slotIndex, link.parent.c_str());
        if (!parent || parent->type != SkAttachmentType::Mesh)
            return ctx.Fail("Parent mesh not found: %s", link.parent.c_str());
        auto* source = static_cast<SkMeshAttachment*>(parent);
        // A parent that is itself linked is resolved later in the list; meshes link to meshes
        // that hold geometry.
        if (source->parentMesh)
            source = const_cast<SkMeshAttachment*>(source->parentMesh);
        SkMeshAttachment* mesh = link.mesh;
        // Geometry comes from the source, while the colour, width and height read for the linked
        // mesh itself are kept.
        mesh->parentMesh = source;
        mesh->bones = source->bones;
        mesh->vertices = source->vertices;
        mesh->worldVerticesLength = source->worldVerticesLength;
        mesh->regionUVs = source->regionUVs;
        mesh->triangles = source->triangles;
        mesh->hullLength = source->hullLength;
        mesh->edges = source->edges;
        // With inherited deform the mesh refers to the source for its deformation, otherwise to
        // itself.
        mesh->deformAttachment = link.inheritDeform ? source : mesh;
        // Must follow the copy of regionUVs. ReadAttachment returned before this call for linked
        // meshes, because they had no uvs then.
        mesh->UpdateUVs();
    }
    // From here on the skins alone account for these meshes, so a later failure has no pending
    // links to sort out.
    ctx.links.clear();
    return true;
}

bool ReadEvents(SkJsonContext& ctx, json_object* root)
{
    json_object* events = ObjectOf(ctx, root, "events");
    if (!events)
        return !ctx.failed;
    json_object_object_foreach(events, name, map)
    {
        SkEventData* event = SkNew<SkEventData>();
        ctx.data->events.push_back(event);
        event->name = name;
        event->intValue = ctx.Int(map, "int", 0);
        event->floatValue = ctx.Float(map, "float", 0);
        if (const char* text = ctx.String(map, "string"))
            event->stringValue = text;
        // Volume and balance are read only for an event with an audio path; otherwise the fields
        // keep their initial values.
        if (const char* audio = ctx.String(map, "audio")) {
            event->audioPath = audio;
            event->volume = ctx.Float(map, "volume", 1);
            event->balance = ctx.Float(map, "balance", 0);
        }
        if (ctx.failed)
            return false;
    }
    return true;
}

bool ReadAnimations(SkJsonContext& ctx, json_object* root)
{
    json_object* animations = ObjectOf(ctx, root, "animations");
    if (!animations)
        return !ctx.failed;
    json_object_object_foreach(animations, name, map)
    {
        if (!map || !json_object_is_type(map, json_type_object))
            return ctx.Fail("Animation \"%s\" is not an object", name);
        if (!SkJson_ReadAnimation(ctx, name, map))
            return false;
    }
    return true;
}

bool ReadSkeleton(SkJsonContext& ctx, json_object* root)
{
    if (!json_object_is_type(root, json_type_object))
        return ctx.Fail("Skeleton JSON is not an object");
    if (json_object* skeleton = ObjectOf(ctx, root, "skeleton")) {
        if (const char* hash = ctx.String(skeleton, "hash"))
            ctx.data->hash = hash;
        if (const char* version = ctx.String(skeleton, "spine"))
            ctx.data->version = version;
        ctx.data->x = ctx.Float(skeleton, "x", 0);
        ctx.data->y = ctx.Float(skeleton, "y", 0);
        ctx.data->width = ctx.Float(skeleton, "width", 0);
        ctx.data->height = ctx.Float(skeleton, "height", 0);
    }
    // The chain stops at the first failure, and its order matters: slots name bones, path
    // constraints name slots, and skins name both. Links are resolved only once all skins exist.
    return !ctx.failed && ReadBones(ctx, root) && ReadSlots(ctx, root) &&
           ReadConstraints(ctx, root, "ik", SkConstraintData::Ik) &&
           ReadConstraints(ctx, root, "transform", SkConstraintData::Transform) &&
           ReadConstraints(ctx, root, "path", SkConstraintData::Path) && ReadSkins(ctx, root) && ResolveLinks(ctx) &&
           ReadEvents(ctx, root) && ReadAnimations(ctx, root);
}

} // namespace

SkJsonReader* SkJsonReader_Create(SkAtlas* atlas)
{
    SkJsonReader* reader = SkNew<SkJsonReader>();
    reader->loader.atlas = atlas;
    return reader;
}

void SkJsonReader_Dispose(SkJsonReader* reader) { SkDelete(reader); }

// On success the caller owns the result and releases it with SkSkeletonData_Dispose. On failure it
// gets null, and the message stays in reader->error until the next read clears it.
SkSkeletonData* SkJsonReader_ReadData(SkJsonReader* reader, const char* json, size_t length)
{
    if (!reader)
        return nullptr;
    reader->error.clear();
    // The tokener takes its length as an int, so longer text is refused before the cast.
    if (!json || length == 0 || length > 0x7fffffff) {
        reader->error = "Invalid skeleton JSON: no text";
        Skeleton_ReportError(reader->error.c_str());
        return nullptr;
    }
    json_tokener* tokener = json_tokener_new();
    json_object* root = json_tokener_parse_ex(tokener, json, static_cast<int>(length));
    const json_tokener_error status = json_tokener_get_error(tokener);
    if (!root || status != json_tokener_success) {
        char text[256];
        // Built before the tokener is freed, since the offset is read from it. The continue status
        // means the text ran out inside a value, which gets a plainer wording than json-c's own.
        std::snprintf(text, sizeof(text), "Invalid skeleton JSON: %s at offset %d",
                      status == json_tokener_continue ? "text ends early" : json_tokener_error_desc(status),
                      static_cast<int>(json_tokener_get_parse_end(tokener)));
        reader->error = text;
        if (root)
            json_object_put(root);
        json_tokener_free(tokener);
        Skeleton_ReportError(reader->error.c_str());
        return nullptr;
    }
    json_tokener_free(tokener);

    SkJsonContext ctx;
    ctx.reader = reader;
    ctx.data = SkNew<SkSkeletonData>();
    const bool ok = ReadSkeleton(ctx, root);
    // The tree is no longer needed once ReadSkeleton returns. Any text borrowed through String
    // becomes invalid here.
    json_object_put(root);
    if (!ok) {
        // Linked meshes still waiting belong to no skin yet.
        for (SkJsonContext::PendingLink& link : ctx.links) {
            // A mesh already stored in a skin is released with the data, and disposing it here as
            // well would free it twice. The search reads the skins, so it has to come before the
            // data is disposed.
            bool held = false;
            for (SkSkin* skin : ctx.data->skins)
                for (SkSkinEntry& entry : skin->entries)
                    held = held || entry.attachment == link.mesh;
            if (!held)
                SkAttachment_Dispose(link.mesh);
        }
        SkSkeletonData_Dispose(ctx.data);
        if (reader->error.empty())
            reader->error = "Invalid skeleton JSON";
        Skeleton_ReportError(reader->error.c_str());
        return nullptr;
    }
    return ctx.data;
}
