// The "animations" part of skeleton JSON: bone, slot, deform, draw-order and event timelines
// with their curves. IK, transform and path constraint timelines are accepted and not kept,
// since the pose does not apply constraints.
#include "sprite/Skeleton_Json_Reader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Turns one animation object of the skeleton JSON into an SkAnimation held by ctx.data.
// SkJson_ReadAnimation picks a reader by section name; each reader resolves names to bones, slots,
// skins or events that must already be in ctx.data, attaches a new timeline through Add, then
// fills it key by key. Within a key, ReadTime runs first and the timeline's arrays grow in step,
// so that an index means the same key in each. Errors are recorded in ctx and end the reading. One
// duration value is passed through the readers and ends up as the latest key time.
bool KeyList(SkJsonContext& ctx, json_object* value, const char* what, size_t* count)
{
    if (!value || !json_object_is_type(value, json_type_array))
        return ctx.Fail("Timeline \"%s\" is not a list", what);
    *count = json_object_array_length(value);
    return true;
}

// Reads key i's curve to the next key: absent is linear, "stepped", or 4 numbers per channel.
bool ReadCurve(SkJsonContext& ctx, json_object* key, SkTimeline* timeline, size_t i)
{
    // Sizes below are multiples of this, so it is held at 1 or more; with 0 a key would get no
    // curve entry at all.
    const int channels = std::max(timeline->channels, 1);
    json_object* curve = ctx.Get(key, "curve");
    SkCurveType type = SkCurveType::Linear;
    if (curve && json_object_is_type(curve, json_type_string)) {
        // "stepped" is the one curve name accepted; another string is an error and does not fall
        // back to linear.
        if (std::strcmp(json_object_get_string(curve), "stepped") != 0)
            return ctx.Fail("Unknown curve: %s", json_object_get_string(curve));
        type = SkCurveType::Stepped;
    } else if (curve) {
        SkVector<float> numbers;
        if (!ctx.Floats(key, "curve", &numbers))
            return false;
        // Numbers are taken in groups of four per channel, so a two-channel key needs 8. Extra
        // numbers are accepted, but only the first channels * 4 are copied.
        if (numbers.size() < static_cast<size_t>(channels) * 4)
            return ctx.Fail("Curve with too few values");
        type = SkCurveType::Bezier;
        // The array is indexed by key, not by count of Bezier keys, so linear and stepped keys
        // before this one leave a gap. With 2 channels, key 3 grows it to 32 floats and fills 24
        // to 31. Keys after the last Bezier one have no space here, so the type in curves has to
        // be looked at before bezier is read.
        timeline->bezier.resize((i + 1) * static_cast<size_t>(channels) * 4);
        std::copy(numbers.begin(), numbers.begin() + channels * 4, timeline->bezier.begin() + i * channels * 4);
    }
    // Holds one type per channel, and the channels of a key share it: with 2 channels, key 3 sets
    // entries 6 and 7. Keys must be read in ascending order, since the resize would cut off later
    // ones.
    timeline->curves.resize((i + 1) * static_cast<size_t>(channels), SkCurveType::Linear);
    for (int c = 0; c < channels; ++c)
        timeline->curves[i * channels + c] = type;
    return true;
}

// Appends one key's time and widens the animation's duration to include it. Readers call this
// before adding the key's other data, so times.back() is the current key.
bool ReadTime(SkJsonContext& ctx, json_object* key, SkTimeline* timeline, float* duration)
{
    const float time = ctx.Float(key, "time", 0);
    // Equal times are allowed, which lets two keys make a jump; only a step backwards is refused.
    // A key without a time counts as 0, so leaving the time out is valid for the first key but
    // fails after a key later than 0.
    if (!timeline->times.empty() && time < timeline->times.back())
        return ctx.Fail("Timeline keys out of order");
    timeline->times.push_back(time);
    *duration = std::max(*duration, time);
    // The typed getters on ctx return a value even when they fail and leave the failure in
    // ctx.failed, so it has to be tested here.
    return !ctx.failed;
}

// Curve timelines of numbers: the keys' named values (defaulting as given) per channel.
bool ReadValues(SkJsonContext& ctx, json_object* keys, SkTimeline* timeline, const char* const* names,
                float fallback, float scale, float* duration)
{
    // The caller's names array must hold at least timeline->channels entries, because the channel
    // number indexes it.
    size_t n;
    if (!KeyList(ctx, keys, "values", &n))
        return false;
    for (size_t i = 0; i < n; ++i) {
        json_object* key = json_object_array_get_idx(keys, i);
        if (!ReadTime(ctx, key, timeline, duration))
            return false;
        // Values are stored interleaved, key after key: for x and y, key 2 takes entries 4 and 5.
        // The fallback is scaled too, which changes nothing in the calls here, as the one non-zero
        // fallback goes with a scale of 1.
        for (int c = 0; c < timeline->channels; ++c)
            timeline->values.push_back(ctx.Float(key, names[c], fallback) * scale);
        if (!ReadCurve(ctx, key, timeline, i))
            return false;
    }
    // Catches a bad number in the last key; one in an earlier key is already caught by the next
    // ReadTime.
    return !ctx.failed;
}

// Reads colour keys into the same interleaved values array that ReadValues fills. The timeline's
// type decides which JSON names are read and whether alpha is among the channels.
bool ReadColors(SkJsonContext& ctx, json_object* keys, SkTimeline* timeline, float* duration)
{
    size_t n;
    if (!KeyList(ctx, keys, "colour", &n))
        return false;
    for (size_t i = 0; i < n; ++i) {
        json_object* key = json_object_array_get_idx(keys, i);
        if (!ReadTime(ctx, key, timeline, duration))
            return false;
        SkColor light, dark{0, 0, 0, 1};
        switch (timeline->type) {
        case SkTimelineType::Rgba: ctx.Color(key, "color", &light, true); break;
        case SkTimelineType::Rgb: ctx.Color(key, "color", &light, false); break;
        case SkTimelineType::Rgba2:
            ctx.Color(key, "light", &light, true);
            ctx.Color(key, "dark", &dark, false);
            break;
        // Rgb2 arrives here: two colours, neither with alpha. Alpha timelines must not be passed
        // in; ReadSlotTimelines sends them to ReadValues.
        default:
            ctx.Color(key, "light", &light, false);
            ctx.Color(key, "dark", &dark, false);
            break;
        }
        // The order is fixed: light r, g, b, a and then dark r, g, b. Rgba2 uses all seven
        // entries, Rgba the first four and Rgb the first three.
        const float all[7] = {light.r, light.g, light.b, light.a, dark.r, dark.g, dark.b};
        const bool hasAlpha = timeline->type == SkTimelineType::Rgba || timeline->type == SkTimelineType::Rgba2;
        for (int c = 0; c < timeline->channels; ++c) {
            int source = c;
            // Steps over light alpha at index 3. For Rgb2, channels 3, 4 and 5 read entries 4, 5
            // and 6, the dark colour. Rgb has three channels and never gets this far.
            if (!hasAlpha && c >= 3)
                source = c + 1;  // rgb2: light r, g, b then dark r, g, b
            timeline->values.push_back(all[source]);
        }
        if (!ReadCurve(ctx, key, timeline, i))
            return false;
    }
    return !ctx.failed;
}

// Attaches the timeline before its keys are read, so a reader that fails half way leaves it
// reachable from the animation and not leaked. Returning T* keeps the concrete type for the
// caller. The target is a bone or slot index, or -1 for timelines that concern the whole skeleton.
template <class T>
T* Add(SkAnimation* animation, T* timeline, int target)
{
    timeline->target = target;
    animation->timelines.push_back(timeline);
    return timeline;
}

bool ReadBoneTimelines(SkJsonContext& ctx, SkAnimation* animation, json_object* bones, float* duration)
{
    static const char* const kValue[] = {"value"};
    static const char* const kXY[] = {"x", "y"};
    const float scale = ctx.reader->scale;
    json_object_object_foreach(bones, boneName, boneMap)
    {
        // Bones are looked up by name once, here; the timeline keeps just the index, so the order
        // of the bones must not change after loading.
        SkBoneData* bone = ctx.data->FindBone(boneName);
        if (!bone)
            return ctx.Fail("Bone not found: %s", boneName);
        // json-c gives a JSON null as a null pointer, so that is tested before the type.
        if (!boneMap || !json_object_is_type(boneMap, json_type_object))
            return ctx.Fail("Bone timelines of \"%s\" are not an object", boneName);
        json_object_object_foreach(boneMap, name, keys)
        {
            struct Kind
            {
                const char* name;
                SkTimelineType type;
                int channels;
                float fallback;
                bool scaled;
            };
            // The fallback is the value that changes nothing: 0 for rotation, translation and
            // shear, 1 for scale. Only translations are lengths and take the reader's scale: at
            // scale 0.5 a translate x of 100 is stored as 50, while a scale x of 2 stays 2.
            static const Kind kKinds[] = {
                {"rotate", SkTimelineType::Rotate, 1, 0, false},
                {"translate", SkTimelineType::Translate, 2, 0, true},
                {"translatex", SkTimelineType::TranslateX, 1, 0, true},
                {"translatey", SkTimelineType::TranslateY, 1, 0, true},
                {"scale", SkTimelineType::Scale, 2, 1, false},
                {"scalex", SkTimelineType::ScaleX, 1, 1, false},
                {"scaley", SkTimelineType::ScaleY, 1, 1, false},
                {"shear", SkTimelineType::Shear, 2, 0, false},
                {"shearx", SkTimelineType::ShearX, 1, 0, false},
                {"sheary", SkTimelineType::ShearY, 1, 0, false},
            };
            const Kind* kind = nullptr;
            for (const Kind& k : kKinds)
                if (std::strcmp(k.name, name) == 0)
                    kind = &k;
            if (!kind)
                return ctx.Fail("Invalid timeline type for a bone: %s (%s)", name, boneName);
            SkTimeline* timeline = Add(animation, SkNew<SkTimeline>(kind->type, kind->channels), bone->index);
            // Two-channel kinds name their values "x" and "y"; one-channel kinds, even translatex,
            // use "value". The length of the name list therefore always matches the channel count.
            if (!ReadValues(ctx, keys, timeline, kind->channels == 2 ? kXY : kValue, kind->fallback,
                            kind->scaled ? scale : 1.0f, duration))
                return false;
        }
    }
    return true;
}

bool ReadSlotTimelines(SkJsonContext& ctx, SkAnimation* animation, json_object* slots, float* duration)
{
    static const char* const kValue[] = {"value"};
    json_object_object_foreach(slots, slotName, slotMap)
    {
        SkSlotData* slot = ctx.data->FindSlot(slotName);
        if (!slot)
            return ctx.Fail("Slot not found: %s", slotName);
        if (!slotMap || !json_object_is_type(slotMap, json_type_object))
            return ctx.Fail("Slot timelines of \"%s\" are not an object", slotName);
        json_object_object_foreach(slotMap, name, keys)
        {
            // Attachment keys hold names and no numbers, so they get their own timeline type and
            // read no curve.
            if (std::strcmp(name, "attachment") == 0) {
                auto* timeline = Add(animation, SkNew<SkAttachmentTimeline>(), slot->index);
                size_t n;
                if (!KeyList(ctx, keys, name, &n))
                    return false;
                for (size_t i = 0; i < n; ++i) {
                    json_object* key = json_object_array_get_idx(keys, i);
                    if (!ReadTime(ctx, key, timeline, duration))
                        return false;
                    const char* attachment = ctx.String(key, "name");
                    // Both arrays get an entry for every key to stay level with times. hasName
                    // records that the key gave no name, which the stored string alone could not
                    // tell from an empty one.
                    timeline->names.push_back(SkString(attachment ? attachment : ""));
                    timeline->hasName.push_back(attachment ? 1 : 0);
                }
                // The name read from the last key has no later ReadTime to notice its failure.
                if (ctx.failed)
                    return false;
                continue;
            }
            struct Kind
            {
                const char* name;
                SkTimelineType type;
                int channels;
            };
            static const Kind kKinds[] = {
                {"rgba", SkTimelineType::Rgba, 4}, {"rgb", SkTimelineType::Rgb, 3},
                {"alpha", SkTimelineType::Alpha, 1}, {"rgba2", SkTimelineType::Rgba2, 7},
                {"rgb2", SkTimelineType::Rgb2, 6},
            };
            const Kind* kind = nullptr;
            for (const Kind& k : kKinds)
                if (std::strcmp(k.name, name) == 0)
                    kind = &k;
            if (!kind)
                return ctx.Fail("Invalid timeline type for a slot: %s (%s)", name, slotName);
            SkTimeline* timeline = Add(animation, SkNew<SkTimeline>(kind->type, kind->channels), slot->index);
            // Alpha is a plain number under "value" with a fallback of 0, unlike the colour kinds,
            // whose channels are unpacked from colour entries.
            const bool ok = kind->type == SkTimelineType::Alpha
                                ? ReadValues(ctx, keys, timeline, kValue, 0, 1, duration)
                                : ReadColors(ctx, keys, timeline, duration);
            if (!ok)
                return false;
        }
    }
    return true;
}

// Deform keys are nested three deep: skin, slot, attachment. Each attachment gets its own
// timeline, and each key is expanded to a full vertex list, so the stored keys of one timeline
// have equal length.
bool ReadDeformTimelines(SkJsonContext& ctx, SkAnimation* animation, json_object* deform, float* duration)
{
    json_object_object_foreach(deform, skinName, skinMap)
    {
        SkSkin* skin = ctx.data->FindSkin(skinName);
        if (!skin)
            return ctx.Fail("Skin not found: %s", skinName);
        if (!skinMap || !json_object_is_type(skinMap, json_type_object))
            return ctx.Fail("Deform of skin \"%s\" is not an object", skinName);
        json_object_object_foreach(skinMap, slotName, slotMap)
        {
            SkSlotData* slot = ctx.data->FindSlot(slotName);
            if (!slot)
                return ctx.Fail("Slot not found: %s", slotName);
            if (!slotMap || !json_object_is_type(slotMap, json_type_object))
                return ctx.Fail("Deform of slot \"%s\" is not an object", slotName);
            json_object_object_foreach(slotMap, attachmentName, keys)
            {
                SkAttachment* attachment = skin->GetAttachment(slot->index, attachmentName);
                // Region and point attachments are refused before the cast below, which is valid
                // only for types derived from SkVertexAttachment.
                if (!attachment || attachment->type == SkAttachmentType::Region ||
                    attachment->type == SkAttachmentType::Point)
                    return ctx.Fail("Deform attachment not found: %s", attachmentName);
                auto* geometry = static_cast<SkVertexAttachment*>(attachment);
                const bool weighted = !geometry->bones.empty();
                // Weighted vertices are stored in threes and a deform moves two of them, so 9
                // stored floats give a deform length of 6. Unweighted geometry uses its own world
                // vertex length.
                const int deformLength = weighted ? static_cast<int>(geometry->vertices.size() / 3 * 2)
                                                  : geometry->worldVerticesLength;
                auto* timeline = Add(animation, SkNew<SkDeformTimeline>(), slot->index);
                timeline->channels = 1;
                timeline->attachment = geometry;
                size_t n;
                if (!KeyList(ctx, keys, attachmentName, &n))
                    return false;
                for (size_t i = 0; i < n; ++i) {
                    json_object* key = json_object_array_get_idx(keys, i);
                    if (!ReadTime(ctx, key, timeline, duration))
                        return false;
                    SkVector<float> given;
                    if (!ctx.Floats(key, "vertices", &given, ctx.reader->scale))
                        return false;
                    const int start = ctx.Int(key, "offset", 0);
                    // The negative test comes first because a negative start cast to size_t would
                    // turn into a huge number. A run that ends exactly at deformLength is allowed.
                    if (start < 0 || static_cast<size_t>(start) + given.size() > static_cast<size_t>(deformLength))
                        return ctx.Fail("Deform of \"%s\" runs past its vertices", attachmentName);
                    // A key may list only the run that moves. With length 8, offset 2 and four
                    // numbers, entries 2 to 5 are set and the rest stay 0.
                    SkVector<float> vertices(static_cast<size_t>(deformLength), 0.0f);
                    std::copy(given.begin(), given.end(), vertices.begin() + start);
                    // Unweighted keys are stored as final positions, setup plus offset, while
                    // weighted ones stay offsets. Code that uses these vertices has to make the
                    // same distinction.
                    if (!weighted)
                        for (int v = 0; v < deformLength; ++v)
                            vertices[v] += geometry->vertices[v];
                    timeline->vertices.push_back(std::move(vertices));
                    // A placeholder that keeps values at one entry per key, matching the single
                    // channel; the real data is in vertices.
                    timeline->values.push_back(0);
                    if (!ReadCurve(ctx, key, timeline, i))
                        return false;
                }
            }
        }
    }
    return true;
}

// Expands each key's sparse list of moved slots into a full order, where order[position] is a slot
// index. For 4 slots with slot 1 moved by +2, order[3] becomes 1 and the unmoved slots 0, 2, 3
// fill the free places, giving 0, 2, 3, 1.
bool ReadDrawOrder(SkJsonContext& ctx, SkAnimation* animation, json_object* keys, float* duration)
{
    size_t n;
    if (!KeyList(ctx, keys, "drawOrder", &n))
        return false;
    auto* timeline = Add(animation, SkNew<SkDrawOrderTimeline>(), -1);
    const int slotCount = static_cast<int>(ctx.data->slots.size());
    for (size_t i = 0; i < n; ++i) {
        json_object* key = json_object_array_get_idx(keys, i);
        if (!ReadTime(ctx, key, timeline, duration))
            return false;
        SkVector<int> order;
        json_object* offsets = ctx.Get(key, "offsets");
        if (offsets) {
            if (!json_object_is_type(offsets, json_type_array))
                return ctx.Fail("Draw order offsets are not a list");
            const int count = static_cast<int>(json_object_array_length(offsets));
            // Keeps slotCount - count from going negative before it is used as a size.
            if (count > slotCount)
                return ctx.Fail("Draw order lists more slots than there are");
            order.assign(static_cast<size_t>(slotCount), -1);
            SkVector<int> unchanged(static_cast<size_t>(slotCount - count), 0);
            int original = 0, kept = 0;
            for (int k = 0; k < count; ++k) {
                json_object* entry = json_object_array_get_idx(offsets, static_cast<size_t>(k));
                const char* slotName = ctx.String(entry, "slot");
                SkSlotData* slot = slotName ? ctx.data->FindSlot(slotName) : nullptr;
                if (!slot)
                    return ctx.Fail("Slot not found: %s", slotName ? slotName : "");
                // Entries must name slots in ascending index order. A slot listed twice fails here
                // as well, because original has already moved past it.
                if (slot->index < original)
                    return ctx.Fail("Draw order offsets out of slot order");
                while (original != slot->index)
                    unchanged[kept++] = original++;
                // At this point original equals slot->index, so the offset counts from the slot's
                // setup position.
                const int to = original + ctx.Int(entry, "offset", 0);
                // The -1 test refuses a second slot sent to a position already taken.
                if (ctx.failed || to < 0 || to >= slotCount || order[to] != -1)
                    return ctx.Fail("Draw order offset out of range for slot %s", slotName);
                order[to] = original++;
            }
            while (original < slotCount) {
                if (kept >= static_cast<int>(unchanged.size()))
                    return ctx.Fail("Draw order offsets out of range");
                unchanged[kept++] = original++;
            }
            // Filling from the back while taking unchanged from its end keeps the unmoved slots in
            // their original relative order.
            for (int s = slotCount - 1; s >= 0; --s)
                if (order[s] == -1)
                    order[s] = unchanged[--kept];
        }
        // A key without "offsets" still adds an entry, an empty one, so that drawOrders stays
        // level with times. An empty list, by contrast, gives the full order 0, 1, 2 and so on.
        timeline->drawOrders.push_back(std::move(order));
    }
    return true;
}

bool ReadEventKeys(SkJsonContext& ctx, SkAnimation* animation, json_object* keys, float* duration)
{
    size_t n;
    if (!KeyList(ctx, keys, "events", &n))
        return false;
    auto* timeline = Add(animation, SkNew<SkEventTimeline>(), -1);
    for (size_t i = 0; i < n; ++i) {
        json_object* key = json_object_array_get_idx(keys, i);
        if (!ReadTime(ctx, key, timeline, duration))
            return false;
        // A key must name an event that ctx.data already defines, because the key's missing fields
        // are filled from that definition.
        const char* name = ctx.String(key, "name");
        const SkEventData* data = name ? ctx.data->FindEvent(name) : nullptr;
        if (!data)
            return ctx.Fail("Event not found: %s", name ? name : "");
        SkEvent event;
        // The event refers to the shared definition through a pointer, so that definition has to
        // outlive the animation's events.
        event.data = data;
        event.time = timeline->times.back();
        event.intValue = ctx.Int(key, "int", data->intValue);
        event.floatValue = ctx.Float(key, "float", data->floatValue);
        if (const char* text = ctx.String(key, "string")) {
            // hasString separates a string given by the key from the default copied in the other
            // branch.
            event.stringValue = text;
            event.hasString = true;
        } else {
            event.stringValue = data->stringValue;
        }
        // Volume and balance are read only for events with an audio path; otherwise the event
        // keeps the values it was constructed with.
        if (!data->audioPath.empty()) {
            event.volume = ctx.Float(key, "volume", data->volume);
            event.balance = ctx.Float(key, "balance", data->balance);
        }
        timeline->events.push_back(std::move(event));
        timeline->values.push_back(0);
    }
    return !ctx.failed;
}

} // namespace

// Expects the bones, slots, skins with their attachments, and events to be loaded first, since the
// readers look them up by name. Sections are handled in the order the JSON gives them, which is
// also the order of the timelines.
bool SkJson_ReadAnimation(SkJsonContext& ctx, const char* name, json_object* map)
{
    SkAnimation* animation = SkNew<SkAnimation>();
    animation->name = name;
    // The animation joins ctx.data before anything is read, so after a failure it is still there,
    // partly filled; a caller must not use the data once this returns false.
    ctx.data->animations.push_back(animation);
    float duration = 0;
    json_object_object_foreach(map, section, value)
    {
        const bool isObject = value && json_object_is_type(value, json_type_object);
        bool ok = true;
        if (std::strcmp(section, "bones") == 0)
            ok = isObject ? ReadBoneTimelines(ctx, animation, value, &duration) : ctx.Fail("\"bones\" is not an object");
        else if (std::strcmp(section, "slots") == 0)
            ok = isObject ? ReadSlotTimelines(ctx, animation, value, &duration) : ctx.Fail("\"slots\" is not an object");
        else if (std::strcmp(section, "deform") == 0)
            ok = isObject ? ReadDeformTimelines(ctx, animation, value, &duration)
                          : ctx.Fail("\"deform\" is not an object");
        else if (std::strcmp(section, "drawOrder") == 0)
            ok = ReadDrawOrder(ctx, animation, value, &duration);
        else if (std::strcmp(section, "events") == 0)
            ok = ReadEventKeys(ctx, animation, value, &duration);
        // ctx.failed is tested as well as ok because ReadDeformTimelines, for one, returns true
        // even if the last value it read was bad.
        if (!ok || ctx.failed)
            return ctx.Fail("Animation \"%s\" could not be read", name);
    }
    animation->duration = duration;
    return true;
}
