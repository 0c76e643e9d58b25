// Animation tracks: what each track plays, how far it has played (either way: a negative step
// plays backwards), crossfades from the entry a new one replaces, and the event keys each apply
// passes, handed to the listener in order.
#include "sprite/Skeleton_Runtime.h"

#include <algorithm>
#include <cmath>

namespace {

// Plays animations on numbered tracks and poses a skeleton from them. SetAnimation puts an entry
// on a track and may keep the replaced one as its mixingFrom; Update moves the clocks only; Apply
// then writes the pose, ends finished fades and calls the listener last. The state owns its
// entries and frees them, with whatever they are fading from, through DisposeEntry, so an entry
// pointer held outside goes stale when its track is replaced or cleared. Mix times come from
// SkAnimationStateData, which the state only points to.
void DisposeEntry(SkTrackEntry* entry)
{
    while (entry) {
        SkTrackEntry* from = entry->mixingFrom;
        SkDelete(entry);
        entry = from;
    }
}

// Relies on the bone types coming first in SkTimelineType with ShearY as the last; a type added
// before it would be handled as a bone timeline.
bool IsBoneTimeline(SkTimelineType type) { return type <= SkTimelineType::ShearY; }

bool IsColorTimeline(SkTimelineType type) { return type >= SkTimelineType::Rgba && type <= SkTimelineType::Rgb2; }

// Puts back the setup values of what the faded-out animation keys, so that what the new one does
// not key fades to the setup pose rather than keeping the old animation's value.
void ResetKeyedToSetup(const SkAnimation& animation, SkSkeleton& skeleton)
{
    for (const SkTimeline* timeline : animation.timelines) {
        if (IsBoneTimeline(timeline->type)) {
            SkBone& bone = *skeleton.bones[timeline->target];
            const SkBoneData& setup = *bone.data;
            switch (timeline->type) {
            case SkTimelineType::Rotate: bone.rotation = setup.rotation; break;
            case SkTimelineType::Translate:
                bone.x = setup.x;
                bone.y = setup.y;
                break;
            case SkTimelineType::TranslateX: bone.x = setup.x; break;
            case SkTimelineType::TranslateY: bone.y = setup.y; break;
            case SkTimelineType::Scale:
                bone.scaleX = setup.scaleX;
                bone.scaleY = setup.scaleY;
                break;
            case SkTimelineType::ScaleX: bone.scaleX = setup.scaleX; break;
            case SkTimelineType::ScaleY: bone.scaleY = setup.scaleY; break;
            case SkTimelineType::Shear:
                bone.shearX = setup.shearX;
                bone.shearY = setup.shearY;
                break;
            case SkTimelineType::ShearX: bone.shearX = setup.shearX; break;
            // Only ShearY is left at this point, as the range test let in bone types alone.
            default: bone.shearY = setup.shearY; break;
            }
        } else if (IsColorTimeline(timeline->type)) {
            SkSlot& slot = *skeleton.slots[timeline->target];
            // Both colours are restored whichever channels were keyed.
            slot.color = slot.data->color;
            slot.darkColor = slot.data->darkColor;
        } else if (timeline->type == SkTimelineType::Deform) {
            skeleton.slots[timeline->target]->deform.clear();
        } else if (timeline->type == SkTimelineType::Attachment) {
            SkSlot& slot = *skeleton.slots[timeline->target];
            const SkSlotData& setup = *slot.data;
            // A slot without a setup attachment name is emptied.
            slot.SetAttachment(setup.hasAttachmentName
                                   ? skeleton.GetAttachment(setup.index, setup.attachmentName.c_str())
                                   : nullptr);
        } else if (timeline->type == SkTimelineType::DrawOrder) {
            // The setup draw order is simply the order of the slot array.
            skeleton.drawOrder = skeleton.slots;
        }
    }
}

// Nothing here gives it timelines, so playing it keys nothing. SetEmptyAnimation uses it to let a
// track fade out.
SkAnimation s_Empty;

} // namespace

const SkAnimation* SkAnimation_Empty() { return &s_Empty; }

// Maps the unbounded track time into the animation. With duration 1, a looping 2.5 gives 0.5 and
// -0.25 gives 0.75, because fmod keeps the sign of its input and the duration is added back.
// Without looping, the time is held between 0 and the duration.
float SkTrackEntry::GetAnimationTime() const
{
    const float duration = animation ? animation->duration : 0;
    // A zero duration has to skip the fmod, which would give NaN; the clamp below then returns 0.
    if (loop && duration > 0) {
        const float w = std::fmod(trackTime, duration);
        return w < 0 ? w + duration : w;
    }
    return std::clamp(trackTime, 0.0f, duration);
}

SkAnimationStateData* SkAnimationStateData_Create(const SkSkeletonData* data)
{
    SkAnimationStateData* stateData = SkNew<SkAnimationStateData>();
    stateData->skeletonData = data;
    return stateData;
}

void SkAnimationStateData_Dispose(SkAnimationStateData* data) { SkDelete(data); }

// Pairs have a direction: a mix from walk to run says nothing about run to walk. Setting a pair
// again overwrites its duration, so the list holds one entry per pair.
void SkAnimationStateData::SetMix(const SkAnimation* from, const SkAnimation* to, float duration)
{
    for (Entry& entry : mixes) {
        if (entry.from == from && entry.to == to) {
            entry.duration = duration;
            return;
        }
    }
    mixes.push_back({from, to, duration});
}

bool SkAnimationStateData::SetMixByName(const char* from, const char* to, float duration)
{
    const SkAnimation* a = skeletonData ? skeletonData->FindAnimation(from) : nullptr;
    const SkAnimation* b = skeletonData ? skeletonData->FindAnimation(to) : nullptr;
    // If either name is unknown, the mixes are left as they were.
    if (!a || !b)
        return false;
    SetMix(a, b, duration);
    return true;
}

float SkAnimationStateData::GetMix(const SkAnimation* from, const SkAnimation* to) const
{
    for (const Entry& entry : mixes)
        if (entry.from == from && entry.to == to)
            return entry.duration;
    return defaultMix;
}

SkAnimationState* SkAnimationState_Create(const SkAnimationStateData* data, SkAnimationStateListener listener,
                                          void* rendererObject)
{
    SkAnimationState* state = SkNew<SkAnimationState>();
    state->data = data;
    state->listener = listener;
    state->rendererObject = rendererObject;
    return state;
}

void SkAnimationState_Dispose(SkAnimationState* state)
{
    if (!state)
        return;
    // Disposal may come from a listener inside Apply. Each Apply still running has a frame on its
    // stack, and clearing the flag on all of them, nested calls included, makes each one return
    // without touching the deleted state.
    for (SkAnimationState::ApplyFrame* frame = state->applying; frame; frame = frame->outer)
        frame->alive = false;
    state->ClearTracks();
    SkDelete(state);
}

SkTrackEntry* SkAnimationState::GetCurrent(int trackIndex) const
{
    if (trackIndex < 0 || trackIndex >= static_cast<int>(tracks.size()))
        return nullptr;
    return tracks[trackIndex];
}

SkTrackEntry* SkAnimationState::SetAnimation(int trackIndex, const SkAnimation* animation, bool loop)
{
    if (trackIndex < 0 || !animation)
        return nullptr;
    // Using a high index creates the tracks below it as null, which is why the loops over tracks
    // skip null entries.
    if (trackIndex >= static_cast<int>(tracks.size()))
        tracks.resize(static_cast<size_t>(trackIndex) + 1, nullptr);
    SkTrackEntry* current = tracks[trackIndex];
    SkTrackEntry* entry = SkNew<SkTrackEntry>();
    entry->animation = animation;
    entry->trackIndex = trackIndex;
    entry->loop = loop;
    entry->rendererObject = rendererObject;
    if (current && current->trackLast < 0 && current->mixingFrom) {
        // An entry never applied showed nothing: the pose on screen is still the one it replaced.
        SkTrackEntry* shown = current->mixingFrom;
        // Unlinked first, because DisposeEntry follows mixingFrom and would delete the shown entry
        // too.
        current->mixingFrom = nullptr;
        DisposeEntry(current);
        current = shown;
    }
    if (current) {
        // This runs after the swap above, so the mix is looked up from the animation on screen and
        // not from the one that was just dropped.
        entry->mixDuration = data ? data->GetMix(current->animation, animation) : 0;
        // Fade out only a pose that was shown; an entry never applied is simply replaced. Without a
        // mix the fade ends at the first apply, which still puts back the setup values of what only
        // the old animation keyed, so its pose is not held.
        if (current->trackLast >= 0) {
            // Keeps the chain to one link. If C is set while A still fades into B, A is dropped
            // and C fades from B alone.
            DisposeEntry(current->mixingFrom);
            current->mixingFrom = nullptr;
            entry->mixingFrom = current;
        } else {
            DisposeEntry(current);
        }
    }
    tracks[trackIndex] = entry;
    return entry;
}

SkTrackEntry* SkAnimationState::SetAnimationByName(int trackIndex, const char* name, bool loop)
{
    const SkAnimation* animation = data && data->skeletonData ? data->skeletonData->FindAnimation(name) : nullptr;
    return animation ? SetAnimation(trackIndex, animation, loop) : nullptr;
}

SkTrackEntry* SkAnimationState::SetEmptyAnimation(int trackIndex, float mixDuration)
{
    SkTrackEntry* entry = SetAnimation(trackIndex, &s_Empty, false);
    if (!entry)
        return nullptr;
    // Set after SetAnimation, which has already filled in the duration looked up for the pair.
    entry->mixDuration = mixDuration;
    return entry;
}

// Frees the entry and what it is fading from, but does not touch the skeleton, which keeps its
// last pose. The place in tracks stays, so other track numbers do not shift.
void SkAnimationState::ClearTrack(int trackIndex)
{
    if (trackIndex < 0 || trackIndex >= static_cast<int>(tracks.size()))
        return;
    DisposeEntry(tracks[trackIndex]);
    tracks[trackIndex] = nullptr;
}

void SkAnimationState::ClearTracks()
{
    for (SkTrackEntry*& entry : tracks) {
        DisposeEntry(entry);
        entry = nullptr;
    }
    tracks.clear();
}

// Advances time without posing anything; the pose and the events wait for Apply. The fading entry
// keeps playing at its own speed.
void SkAnimationState::Update(float delta)
{
    delta *= timeScale;
    for (SkTrackEntry* entry : tracks) {
        if (!entry)
            continue;
        entry->trackTime += delta * entry->timeScale;
        if (SkTrackEntry* from = entry->mixingFrom) {
            from->trackTime += delta * from->timeScale;
            // The absolute value lets a fade move forward while the entry plays backwards: a step
            // of 0.1 at time scale -1 moves trackTime by -0.1 and mixTime by +0.1. A time scale of
            // 0 also halts the fade.
            entry->mixTime += std::fabs(delta * entry->timeScale);
        }
    }
}

bool SkAnimationState::Apply(SkSkeleton& skeleton)
{
    struct Fired
    {
        int track;
        SkTrackEntry* entry;
        SkEvent* event;
    };
    // Events are collected over all tracks and sent after the loop, so a handler cannot change
    // tracks while they are being walked.
    SkVector<Fired> fired;
    SkVector<SkEvent*> events;
    bool applied = false;
    for (size_t i = 0; i < tracks.size(); ++i) {
        SkTrackEntry* entry = tracks[i];
        if (!entry)
            continue;
        applied = true;
        const SkMixBlend blend = i == 0 ? SkMixBlend::Setup : SkMixBlend::Mix;
        SkTrackEntry* from = entry->mixingFrom;
        // Must come before the new entry is applied, or it would erase that entry's values. It is
        // limited to track 0, since on a higher track it would wipe out what the lower tracks have
        // just posed.
        if (from && blend == SkMixBlend::Setup)
            ResetKeyedToSetup(*from->animation, skeleton);
        events.clear();
        entry->animation->Apply(skeleton, entry->trackLast, entry->trackTime, entry->loop, &events, entry->alpha,
                                blend);
        // Moved up only after the apply, which needs the old value to know the span of time
        // passed.
        entry->trackLast = entry->trackTime;
        if (from) {
            // With a mix of 0.2 and 0.05 elapsed, mix is 0.25: the new entry has been applied
            // first and the old one is laid over it at 0.75 of its alpha. A duration of 0 gives 1
            // at once and avoids dividing by zero.
            const float mix = entry->mixDuration > 0 ? std::min(1.0f, entry->mixTime / entry->mixDuration) : 1.0f;
            // The null event list means a fading entry no longer reports events.
            from->animation->Apply(skeleton, from->trackLast, from->trackTime, from->loop, nullptr,
                                   (1 - mix) * from->alpha, SkMixBlend::Mix);
            from->trackLast = from->trackTime;
            // The fade is over once it has been shown complete: what only the old entry keyed is
            // back at its setup values.
            if (mix >= 1) {
                DisposeEntry(from);
                entry->mixingFrom = nullptr;
            }
        }
        for (SkEvent* event : events)
            fired.push_back({static_cast<int>(i), entry, event});
    }
    if (!listener || fired.empty())
        return applied;
    // Handlers may replace tracks or dispose of this state: each call checks both first.
    ApplyFrame frame{true, applying};
    applying = &frame;
    for (const Fired& f : fired) {
        // If a handler puts a new animation on track 0, the remaining events of the old entry are
        // dropped, while those of track 1 are still sent.
        if (GetCurrent(f.track) != f.entry)
            continue;
        listener(this, SK_EVENT_EVENT, f.entry, f.event);
        // The state is gone here, so even restoring applying below would write to freed memory;
        // only locals may be used.
        if (!frame.alive)
            return applied;
    }
    applying = frame.outer;
    return applied;
}
