// Animations applied to a skeleton: keyed values with linear, stepped and bezier curves, the
// discrete attachment and draw-order keys, deforms, and the event keys a step passes over.
#include "sprite/Skeleton_Runtime.h"

#include <algorithm>
#include <cmath>

namespace {

// The last key at or before time (0 before the first).
int KeyBefore(const SkVector<float>& times, float time)
{
    // Times must be ascending. upper_bound finds the first key later than time, so with keys 0,
    // 0.5 and 1 a time of 0.5 gives key 1, and of several keys at one time the last wins.
    const auto it = std::upper_bound(times.begin(), times.end(), time);
    return it == times.begin() ? 0 : static_cast<int>(it - times.begin()) - 1;
}

// The Bernstein form of a cubic Bezier, used once for time and once for value.
float Cubic(float p0, float p1, float p2, float p3, float s)
{
    const float r = 1 - s;
    return r * r * r * p0 + 3 * r * r * s * p1 + 3 * r * s * s * p2 + s * s * s * p3;
}

// The curve of key i, channel c, between values v0 and v1 of the two keys around time.
float CurveAt(const SkTimeline& t, int i, int c, float time, float v0, float v1)
{
    const int channels = std::max(t.channels, 1);
    // Curves are stored key by key, one per channel. With 3 channels, key 2 and channel 1 give
    // entry 7, whose bezier numbers start at 28. Key i + 1 must exist, because its time is read
    // below.
    const size_t at = static_cast<size_t>(i) * channels + c;
    const SkCurveType type = at < t.curves.size() ? t.curves[at] : SkCurveType::Linear;
    const float t0 = t.times[i], t1 = t.times[i + 1];
    // Keys at equal times also return v0, which avoids dividing by zero below.
    if (type == SkCurveType::Stepped || t1 <= t0)
        return v0;
    // A bezier entry whose four numbers are not present is treated as linear.
    if (type == SkCurveType::Linear || at * 4 + 3 >= t.bezier.size())
        return v0 + (v1 - v0) * (time - t0) / (t1 - t0);
    // The four numbers are time and value of the first control point, then of the second. Values
    // use the same units as v0 and v1.
    const float* b = &t.bezier[at * 4];
    // Control times outside the keys would make time run backwards along the curve.
    const float cx1 = std::clamp(b[0], t0, t1), cx2 = std::clamp(b[2], t0, t1);
    // Time only rises along the clamped curve, so halving the interval finds the parameter for
    // this time. After 24 halvings the interval is 1 / 2^24, about the precision of a float. The
    // value curve is then read at that parameter.
    float lo = 0, hi = 1;
    for (int k = 0; k < 24; ++k) {
        const float mid = (lo + hi) / 2;
        if (Cubic(t0, cx1, cx2, t1, mid) < time)
            lo = mid;
        else
            hi = mid;
    }
    return Cubic(v0, b[1], b[3], v1, (lo + hi) / 2);
}

float Mix(float current, float target, float alpha, SkMixBlend blend)
{
    // Returning the target itself avoids the rounding of the blend formula at full strength.
    if (blend == SkMixBlend::Setup && alpha >= 1)
        return target;
    return current + (target - current) * alpha;
}

float MixRotation(float current, float target, float alpha, SkMixBlend blend)
{
    if (blend == SkMixBlend::Setup && alpha >= 1)
        return target;
    // Turns the shorter way round. From 350 to 10 the difference is -340, which becomes +20, so
    // alpha 0.5 gives 360. The result is not wrapped back into one turn.
    float delta = std::fmod(target - current, 360.0f);
    if (delta > 180)
        delta -= 360;
    else if (delta < -180)
        delta += 360;
    return current + delta * alpha;
}

// Bone keys are relative to the setup pose: rotation, position and shear are added to it, and
// scale multiplies it.
void ApplyBone(const SkTimeline& t, SkBone& bone, float time, float alpha, SkMixBlend blend)
{
    const SkBoneData& setup = *bone.data;
    const bool before = time < t.times[0];
    // Before the first key only a Setup blend has an effect, and it draws the bone back towards
    // its setup pose. Other blends leave the current pose alone.
    if (before && blend != SkMixBlend::Setup)
        return;
    float v[2] = {0, 0};
    const bool scales = t.type == SkTimelineType::Scale || t.type == SkTimelineType::ScaleX ||
                        t.type == SkTimelineType::ScaleY;
    if (before) {
        // Neutral values, 1 for a factor and 0 for an offset, make the setup pose itself the
        // target.
        v[0] = v[1] = scales ? 1.0f : 0.0f;
    } else {
        // Only two values fit in v, so a bone timeline may have at most two channels.
        for (int c = 0; c < t.channels; ++c)
            v[c] = t.ValueAt(time, c);
    }
    switch (t.type) {
    case SkTimelineType::Rotate:
        bone.rotation = MixRotation(bone.rotation, setup.rotation + v[0], alpha, blend);
        break;
    case SkTimelineType::Translate:
        bone.x = Mix(bone.x, setup.x + v[0], alpha, blend);
        bone.y = Mix(bone.y, setup.y + v[1], alpha, blend);
        break;
    case SkTimelineType::TranslateX: bone.x = Mix(bone.x, setup.x + v[0], alpha, blend); break;
    // Single-axis timelines keep their value in channel 0, even for the y axis.
    case SkTimelineType::TranslateY: bone.y = Mix(bone.y, setup.y + v[0], alpha, blend); break;
    case SkTimelineType::Scale:
        bone.scaleX = Mix(bone.scaleX, setup.scaleX * v[0], alpha, blend);
        bone.scaleY = Mix(bone.scaleY, setup.scaleY * v[1], alpha, blend);
        break;
    case SkTimelineType::ScaleX: bone.scaleX = Mix(bone.scaleX, setup.scaleX * v[0], alpha, blend); break;
    case SkTimelineType::ScaleY: bone.scaleY = Mix(bone.scaleY, setup.scaleY * v[0], alpha, blend); break;
    case SkTimelineType::Shear:
        bone.shearX = Mix(bone.shearX, setup.shearX + v[0], alpha, blend);
        bone.shearY = Mix(bone.shearY, setup.shearY + v[1], alpha, blend);
        break;
    case SkTimelineType::ShearX: bone.shearX = Mix(bone.shearX, setup.shearX + v[0], alpha, blend); break;
    case SkTimelineType::ShearY: bone.shearY = Mix(bone.shearY, setup.shearY + v[0], alpha, blend); break;
    default: break;
    }
}

// Unlike bone keys, colour keys hold the final colour and are not combined with the setup colour.
void ApplyColor(const SkTimeline& t, SkSlot& slot, float time, float alpha, SkMixBlend blend)
{
    const bool before = time < t.times[0];
    if (before && blend != SkMixBlend::Setup)
        return;
    const SkSlotData& setup = *slot.data;
    float v[7];
    if (before) {
        const float fromSetup[7] = {setup.color.r, setup.color.g, setup.color.b, setup.color.a,
                                    setup.darkColor.r, setup.darkColor.g, setup.darkColor.b};
        std::copy(fromSetup, fromSetup + 7, v);
    }
    // The first number is the channel in the timeline, the second the position in the setup list,
    // which has alpha at 3. They differ where a timeline has no light alpha: the dark red of Rgb2
    // is channel 3 but setup entry 4.
    auto channel = [&](int c, int setupIndex) { return before ? v[setupIndex] : t.ValueAt(time, c); };
    SkColor& light = slot.color;
    SkColor& dark = slot.darkColor;
    switch (t.type) {
    case SkTimelineType::Rgba:
    case SkTimelineType::Rgba2:
        light.r = Mix(light.r, channel(0, 0), alpha, blend);
        light.g = Mix(light.g, channel(1, 1), alpha, blend);
        light.b = Mix(light.b, channel(2, 2), alpha, blend);
        light.a = Mix(light.a, channel(3, 3), alpha, blend);
        if (t.type == SkTimelineType::Rgba2) {
            dark.r = Mix(dark.r, channel(4, 4), alpha, blend);
            dark.g = Mix(dark.g, channel(5, 5), alpha, blend);
            dark.b = Mix(dark.b, channel(6, 6), alpha, blend);
        }
        break;
    case SkTimelineType::Rgb:
    case SkTimelineType::Rgb2:
        light.r = Mix(light.r, channel(0, 0), alpha, blend);
        light.g = Mix(light.g, channel(1, 1), alpha, blend);
        light.b = Mix(light.b, channel(2, 2), alpha, blend);
        if (t.type == SkTimelineType::Rgb2) {
            dark.r = Mix(dark.r, channel(3, 4), alpha, blend);
            dark.g = Mix(dark.g, channel(4, 5), alpha, blend);
            dark.b = Mix(dark.b, channel(5, 6), alpha, blend);
        }
        break;
    case SkTimelineType::Alpha: light.a = Mix(light.a, channel(0, 3), alpha, blend); break;
    default: break;
    }
    // Bezier curves can pass beyond the values of their keys, so the colours are clamped after
    // mixing.
    light.Clamp();
    dark.Clamp();
}

void ApplyAttachment(const SkAttachmentTimeline& t, SkSkeleton& skeleton, float time)
{
    SkSlot& slot = *skeleton.slots[t.target];
    // Before the first key the slot returns to its setup attachment. In both cases a missing name
    // empties the slot.
    if (time < t.times[0]) {
        const SkSlotData& setup = *slot.data;
        slot.SetAttachment(setup.hasAttachmentName
                               ? skeleton.GetAttachment(setup.index, setup.attachmentName.c_str())
                               : nullptr);
        return;
    }
    const int key = KeyBefore(t.times, time);
    slot.SetAttachment(t.hasName[key] ? skeleton.GetAttachment(t.target, t.names[key].c_str()) : nullptr);
}

void ApplyDrawOrder(const SkDrawOrderTimeline& t, SkSkeleton& skeleton, float time)
{
    const SkVector<int>* order = time < t.times[0] ? nullptr : &t.drawOrders[KeyBefore(t.times, time)];
    // An empty order stands for the setup order, as does any time before the first key.
    if (!order || order->empty()) {
        skeleton.drawOrder = skeleton.slots;
        return;
    }
    // Entry i names the slot drawn at position i, so the order 2, 0, 1 draws slot 2 first. Indices
    // refer to the setup list, not to the current draw order.
    for (size_t i = 0; i < order->size() && i < skeleton.drawOrder.size(); ++i)
        skeleton.drawOrder[i] = skeleton.slots[(*order)[i]];
}

void ApplyDeform(const SkDeformTimeline& t, SkSkeleton& skeleton, float time, float alpha, SkMixBlend blend)
{
    SkSlot& slot = *skeleton.slots[t.target];
    const SkAttachment* attachment = slot.attachment;
    // Region and point attachments are ruled out before the cast to a vertex attachment below.
    if (!attachment || attachment->type == SkAttachmentType::Region || attachment->type == SkAttachmentType::Point)
        return;
    const auto* geometry = static_cast<const SkVertexAttachment*>(attachment);
    // The keys fit only the geometry they were made for, so another attachment in the slot is left
    // undeformed by this timeline.
    if (geometry->deformAttachment != t.attachment)
        return;
    if (time < t.times[0]) {
        // An empty deform means the undeformed shape. It is restored at once here, whatever alpha
        // is.
        if (blend == SkMixBlend::Setup)
            slot.deform.clear();
        return;
    }
    // The first key sets the vertex value count, and the other keys must hold at least as many.
    const size_t n = t.vertices[0].size();
    const bool weighted = !geometry->bones.empty();
    if (slot.deform.size() != n) {
        // Start from the undeformed shape: setup positions, or no offsets when weighted.
        slot.deform.assign(n, 0.0f);
        if (!weighted)
            for (size_t v = 0; v < n && v < geometry->vertices.size(); ++v)
                slot.deform[v] = geometry->vertices[v];
    }
    const int key = KeyBefore(t.times, time);
    const SkVector<float>& from = t.vertices[key];
    const bool last = key + 1 >= t.KeyCount();
    // All values of a key share one curve, so it is run from 0 to 1 and used as a fraction. The
    // last key has no successor and holds its shape.
    const float percent = last ? 0.0f : CurveAt(t, key, 0, time, 0, 1);
    const SkVector<float>& to = last ? from : t.vertices[key + 1];
    for (size_t v = 0; v < n; ++v) {
        const float target = from[v] + (to[v] - from[v]) * percent;
        slot.deform[v] = Mix(slot.deform[v], target, alpha, blend);
    }
}

float Wrap(float time, float duration)
{
    const float w = std::fmod(time, duration);
    // fmod keeps the sign of time, so -0.25 with duration 1 gives -0.25 and is moved up to 0.75.
    return w < 0 ? w + duration : w;
}

// Event keys passed going from lastTime to time, in the order passed. Times are track times:
// a looping animation repeats its keys every duration. lastTime below 0 on a forward step means
// the animation has just started, so keys at 0 count.
void CollectEvents(const SkEventTimeline& t, float duration, bool loop, float lastTime, float time,
                   SkVector<SkEvent*>* out)
{
    if (lastTime == time || t.events.empty())
        return;
    const bool forward = time > lastTime;
    const bool fromStart = forward && lastTime < 0;
    if (!loop || duration <= 0) {
        const int n = static_cast<int>(t.events.size());
        for (int k = 0; k < n; ++k) {
            const int i = forward ? k : n - 1 - k;
            const float at = t.times[i];
            // The end a step starts from is excluded and the end it reaches is included. A key at
            // 0.5 therefore fires on the step 0.25 to 0.5 and not again on 0.5 to 0.75.
            const bool passed = forward ? ((fromStart ? at >= lastTime : at > lastTime) && at <= time)
                                        : (at >= time && at < lastTime);
            if (passed)
                out->push_back(const_cast<SkEvent*>(&t.events[i]));
        }
        return;
    }
    // On a fresh start the range begins at 0, so a negative lastTime does not fire keys of a pass
    // before the first.
    const float lo = forward ? std::max(lastTime, fromStart ? 0.0f : lastTime) : time;
    const float hi = forward ? time : lastTime;
    // A step over many passes fires the keys of the last few only.
    constexpr double kMaxPasses = 64;
    // With duration 2, a step from 1.5 to 4.5 covers passes 0 to 2. A key at 1 then lies at 1, 3
    // and 5, and only 3 fires.
    double firstPass = std::floor(lo / duration), lastPass = std::floor(hi / duration);
    if (lastPass - firstPass > kMaxPasses) {
        // The passes kept are those nearest the time reached: the highest when going forward, the
        // lowest when going back.
        if (forward)
            firstPass = lastPass - kMaxPasses;
        else
            lastPass = firstPass + kMaxPasses;
    }
    const int n = static_cast<int>(t.events.size());
    const double passes = lastPass - firstPass;
    for (double p = 0; p <= passes; ++p) {
        // Backward steps visit both passes and keys in reverse, so events come out in the order
        // they were passed.
        const double pass = forward ? firstPass + p : lastPass - p;
        for (int k = 0; k < n; ++k) {
            const int i = forward ? k : n - 1 - k;
            const double at = pass * duration + t.times[i];
            const bool passed = forward ? ((fromStart ? at >= lo : at > lo) && at <= hi) : (at >= lo && at < hi);
            // The list receives pointers into the timeline's own events, so they stay valid only
            // while the timeline keeps them.
            if (passed)
                out->push_back(const_cast<SkEvent*>(&t.events[i]));
        }
    }
}

} // namespace

float SkTimeline::ValueAt(float time, int channel) const
{
    const int n = KeyCount();
    if (n == 0)
        return 0;
    const int key = KeyBefore(times, time);
    const float v0 = values[static_cast<size_t>(key) * channels + channel];
    // Covers three cases: before the first key its value is returned, after the last key that
    // value is held, and exactly on a key no curve is needed.
    if (key + 1 >= n || time <= times[key])
        return v0;
    const float v1 = values[static_cast<size_t>(key + 1) * channels + channel];
    return CurveAt(*this, key, channel, time, v0, v1);
}

void SkAnimation::Apply(SkSkeleton& skeleton, float lastTime, float time, bool loop, SkVector<SkEvent*>* events,
                        float alpha, SkMixBlend blend) const
{
    // The pose uses the wrapped or clamped time, while CollectEvents gets the raw times because it
    // counts passes itself. With duration 2 and looping, time 4.5 poses the skeleton at 0.5.
    float at = time;
    if (loop && duration > 0)
        at = Wrap(time, duration);
    else
        at = std::clamp(time, 0.0f, duration);
    for (const SkTimeline* timeline : timelines) {
        // The functions below read the first key's time without checking, so timelines with no
        // keys must be skipped here.
        if (timeline->KeyCount() == 0)
            continue;
        switch (timeline->type) {
        case SkTimelineType::Event:
            if (events)
                CollectEvents(*static_cast<const SkEventTimeline*>(timeline), duration, loop, lastTime, time, events);
            break;
        case SkTimelineType::Attachment:
            // Attachments and draw order switch outright and cannot be mixed by alpha, so they are
            // applied only with a Setup blend.
            if (blend == SkMixBlend::Setup)
                ApplyAttachment(*static_cast<const SkAttachmentTimeline*>(timeline), skeleton, at);
            break;
        case SkTimelineType::DrawOrder:
            if (blend == SkMixBlend::Setup)
                ApplyDrawOrder(*static_cast<const SkDrawOrderTimeline*>(timeline), skeleton, at);
            break;
        case SkTimelineType::Deform:
            ApplyDeform(*static_cast<const SkDeformTimeline*>(timeline), skeleton, at, alpha, blend);
            break;
        case SkTimelineType::Rgba:
        case SkTimelineType::Rgb:
        case SkTimelineType::Alpha:
        case SkTimelineType::Rgba2:
        case SkTimelineType::Rgb2:
            ApplyColor(*timeline, *skeleton.slots[timeline->target], at, alpha, blend);
            break;
        // Every type not listed above is taken as a bone timeline, so its target indexes bones. A
        // new slot timeline type needs its own case.
        default: ApplyBone(*timeline, *skeleton.bones[timeline->target], at, alpha, blend); break;
        }
    }
}
