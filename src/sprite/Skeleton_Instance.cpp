// Skeleton instances: making and copying them, their animation tracks and skins, and posing by
// frames.
#include "sprite/Skeleton_Instance.h"

#include "core/Console.h"
#include "core/Frame_Timer.h"
#include "core/Game_Data_Reader.h"
#include "core/Memory_Manager.h"
#include "data/DS_Native.h"
#include "sprite/Skeleton_Runtime.h"
#include "sprite/Skeleton_Sprite.h"
#include "sprite/Sprite_Class.h"
#include "sprite/Sprite_Main.h"

#include <cmath>
#include <cstring>

// A CSkeletonInstance pairs a skeleton with its animation state and turns the frame numbers of
// drawing into steps of time. Pose is the centre: it advances the tracks by the distance from the
// last frame, applies them, places the root bone, lets the instance's event change bones, and only
// then computes world transforms and bounds. Changing an animation or a track frame mostly just
// marks the instance dirty, so the work happens at the next Pose. The game is reached through this
// table of hooks, which starts empty, so each hook is tested before use.
SkeletonInstanceHooks g_SkeletonInstanceHooks{};

namespace {

// Falls back to 30 frames per second while the hook is not set.
double RoomSpeed()
{
    return g_SkeletonInstanceHooks.roomSpeed != nullptr ? g_SkeletonInstanceHooks.roomSpeed() : 30.0;
}

void NoAnimation(const char* name)
{
    g_pDebugConsole->Printf("WARNING: Could not find animation \"%s\"\n", name != nullptr ? name : "");
}

} // namespace

// Frames per second by which a sprite's frame number is read. Older data uses the room speed for
// all sprites; in version 2 data a unit other than 1 gives the sprite's own speed, while unit 1 or
// no sprite uses the game's rate.
double Skeleton_SpriteRate(const CSprite* sprite)
{
    if (!g_IsVersion2Data)
        return RoomSpeed();
    if (sprite != nullptr && sprite->playbackSpeedUnit != 1)
        return sprite->playbackSpeed;
    return g_FrameTimer.GetFPS();
}

// The same value that Skeleton_SpriteRate gives for a null sprite, so frames computed from it fit
// a Pose call without a sprite.
double Skeleton_GameRate()
{
    return g_IsVersion2Data ? g_FrameTimer.GetFPS() : RoomSpeed();
}

// Cuts off the fraction, so a rate of 59.9 counts as 59.
int Skeleton_WholeGameRate()
{
    return int(Skeleton_GameRate());
}

// Brings x into the range from 0 up to but not including n. The second fmod handles negative
// values: -3 with n = 10 becomes 7, where a single fmod would leave -3. A length of zero or less
// returns x as it is, which avoids dividing by zero.
double Skeleton_Wrap(double x, double n)
{
    return n > 0 ? std::fmod(std::fmod(x, n) + n, n) : x;
}

// Without a sprite or its data the instance stays empty, ready for CopyFrom. Callers test
// Skeleton() for null to notice this.
CSkeletonInstance::CSkeletonInstance(CSkeletonSprite* sprite)
{
    if (sprite != nullptr && sprite->GetSkeletonData() != nullptr)
        SetSkeletonData(sprite->GetSkeletonData());
}

CSkeletonInstance::~CSkeletonInstance()
{
    // The state was created on top of the state data, so it is released first.
    if (m_state != nullptr) {
        SkAnimationState_Dispose(m_state);
        SkAnimationStateData_Dispose(m_stateData);
    }
    // The skeleton's slots may still hold created attachments, so the skeleton goes before they
    // are released below.
    if (m_skeleton != nullptr) {
        SkBounds_Dispose(m_bounds);
        SkSkeleton_Dispose(m_skeleton);
    }
    // The atlases of created attachments point at sprite textures, which stay.
    for (int i = 0; i < m_createdCount; ++i) {
        // The two arrays run in parallel: entry i of one belongs to entry i of the other.
        SkAtlas_Dispose(m_createdAtlases[i]);
        SkAttachment_Dispose(m_created[i]);
    }
    MM_FREE(m_created);
    MM_FREE(m_createdAtlases);
}

// Builds skeleton, animation state and bounds from data that the instance only refers to and does
// not free. It is meant for an empty instance, since it overwrites the pointers without releasing
// what they held.
void CSkeletonInstance::SetSkeletonData(SkSkeletonData* data)
{
    m_data = data;
    m_skeleton = SkSkeleton_Create(data);
    if (m_skeleton == nullptr)
        return;
    // The root's own scale is kept now because Pose later overwrites it. With a base of 2, a
    // drawing scale of 1.5 puts 3 on the root.
    if (SkBone* root = m_skeleton->GetRootBone()) {
        m_baseScaleX = root->scaleX;
        m_baseScaleY = root->scaleY;
    }
    m_stateData = SkAnimationStateData_Create(data);
    m_state = SkAnimationState_Create(m_stateData, SkeletonAnimationListener, this);
    // The first animation starts by default. This needs the state created just above, as
    // SetAnimation does nothing without it.
    if (!data->animations.empty())
        SetAnimation(nullptr, nullptr);
    SetSkin(nullptr);
    m_bounds = SkBounds_Create();
}

// Rebuilds the other instance's setup in this one, which must be empty. Both then share the same
// skeleton data, but each has its own bones, tracks and created attachments.
void CSkeletonInstance::CopyFrom(CSkeletonInstance* other)
{
    SetSkeletonData(other->m_data);
    if (m_skeleton == nullptr || other->m_skeleton == nullptr)
        return;
    if (const SkTrackEntry* entry = other->Track(0)) {
        for (size_t i = 0; i < other->m_state->tracks.size(); ++i)
            if (entry->animation != nullptr)
                m_state->SetAnimation(0, entry->animation, true);
    }
    const char* skin = nullptr;
    if (other->m_skeleton->skin == nullptr)
        skin = "";
    else if (!other->m_skeleton->skin->name.empty())
        skin = other->m_skeleton->skin->name.c_str();
    else if (m_data->defaultSkin != nullptr)
        skin = m_data->defaultSkin->name.c_str();
    // Setting up the data has already put on the default skin, so the skin is changed only if the
    // other instance wears a different one.
    if (skin != nullptr && std::strcmp(skin, GetSkinName()) != 0) {
        m_skeleton->SetSkinByName(skin);
        m_skeleton->SetSlotsToSetupPose();
    }
    // Created attachments are copied before the slots are filled, so that the slots below can find
    // them by name.
    for (int i = 0; i < other->m_createdCount; ++i)
        CopyCreated(other->m_created[i]);
    // Both skeletons come from the same data, so the slot index matches between them. Slots that
    // are empty in the other instance are left as they are here.
    for (size_t i = 0; i < m_data->slots.size() && i < other->m_skeleton->slots.size(); ++i) {
        const SkAttachment* attachment = other->m_skeleton->slots[i]->attachment;
        if (attachment != nullptr)
            SetAttachment(m_data->slots[i]->name.c_str(), attachment->name.c_str());
    }
    for (const SkAnimationStateData::Entry& mix : other->m_stateData->mixes)
        m_stateData->SetMixByName(mix.from->name.c_str(), mix.to->name.c_str(), mix.duration);
    m_drawCollision = other->m_drawCollision;
    const SkSkeleton& theirs = *other->m_skeleton;
    m_skeleton->x = -theirs.x;
    const SkBone* root = theirs.GetRootBone();
    Pose(other->m_lastFrame, theirs.x, theirs.y, root ? root->scaleX : 1.0f, root ? root->scaleY : 1.0f,
         root ? -root->rotation : 0.0f, nullptr, nullptr);
    // The copy has no earlier step of its own, so its first one must not be carried on across the
    // end of the animation.
    m_lastDirection = 0;
    m_dirty = false;
}

// Gives null for a number out of range and for a track with nothing on it, so callers can treat
// both alike.
SkTrackEntry* CSkeletonInstance::Track(int track) const
{
    if (m_state == nullptr || track < 0 || size_t(track) >= m_state->tracks.size())
        return nullptr;
    return m_state->tracks[size_t(track)];
}

// Returns 0 when nothing plays, which sends Pose down its path for animations without length.
float CSkeletonInstance::Track0Duration() const
{
    const SkTrackEntry* entry = Track(0);
    return entry != nullptr && entry->animation != nullptr ? entry->animation->duration : 0.0f;
}

// Plays the animation on a track. An animation that replaces another without a mix stops the
// old one at once instead of holding its pose.
static SkTrackEntry* StartTrack(SkAnimationState* state, const SkAnimationStateData* stateData, int track,
                                const SkAnimation* animation, CInstance* inst)
{
    const SkTrackEntry* current = state->GetCurrent(track);
    // Only a change without a mix clears the track first. With a mix time set, the old animation
    // has to stay so it can blend into the new one.
    if (current != nullptr && current->animation != nullptr && stateData->GetMix(current->animation, animation) == 0) {
        state->SetEmptyAnimation(track, 0);
        // For an instance whose image speed is 0, the state is moved on by a thousandth of a
        // second between clearing the track and starting the new animation.
        if (inst != nullptr && g_SkeletonInstanceHooks.imageSpeed != nullptr &&
            g_SkeletonInstanceHooks.imageSpeed(inst) == 0)
            state->Update(0.001f);
    }
    return state->SetAnimation(track, animation, true);
}

// Starts an animation on track 0, the first one in the data for a null name. True means only that
// it is being mixed in; false covers both a plain start and a failure, so it cannot be used as an
// error check.
bool CSkeletonInstance::SetAnimation(const char* name, CInstance* inst)
{
    if (m_data == nullptr || m_state == nullptr)
        return false;
    const SkAnimation* animation = name != nullptr ? m_data->FindAnimation(name)
                                   : m_data->animations.empty() ? nullptr
                                                                : m_data->animations[0];
    if (animation == nullptr)
        return false;
    const SkTrackEntry* entry = StartTrack(m_state, m_stateData, 0, animation, inst);
    m_current = animation;
    // During a mix the last frame is kept, so the next Pose goes on by the distance from there
    // instead of counting from the start.
    if (entry != nullptr && entry->mixDuration != 0)
        return true;
    // A plain start counts from frame 0, so the next Pose at frame 12 advances the new animation
    // by 12 frames. The mark makes it apply even if the frame is 0.
    m_lastFrame = 0;
    m_dirty = true;
    return false;
}

bool CSkeletonInstance::SetAnimationExt(const char* name, int track, CInstance* inst)
{
    // Track 0 drives the frame counting in Pose, so it has to go through SetAnimation, which also
    // resets the current animation and last frame. Other tracks only start playing.
    if (track == 0)
        return SetAnimation(name, inst);
    if (m_data == nullptr || m_state == nullptr || name == nullptr || track < 0)
        return false;
    if (const SkAnimation* animation = m_data->FindAnimation(name))
        StartTrack(m_state, m_stateData, track, animation, inst);
    return false;
}

// Returns empty text rather than null for a silent track, so the result can go straight into
// strcmp.
const char* CSkeletonInstance::GetAnimationName(int track) const
{
    const SkTrackEntry* entry = Track(track);
    return entry != nullptr && entry->animation != nullptr ? entry->animation->name.c_str() : "";
}

// The mix is looked up when an animation starts, so it affects later changes and not one already
// made.
void CSkeletonInstance::SetMix(const char* from, const char* to, float duration)
{
    if (m_stateData != nullptr && from != nullptr && to != nullptr)
        m_stateData->SetMixByName(from, to, duration);
}

void CSkeletonInstance::ClearTrack(int track)
{
    // The range test keeps a number beyond the existing tracks from reaching the state.
    if (Track(track) != nullptr || (m_state != nullptr && track >= 0 && size_t(track) < m_state->tracks.size()))
        m_state->ClearTrack(track);
}

void CSkeletonInstance::SetSkin(const char* name)
{
    if (m_skeleton == nullptr)
        return;
    if (name == nullptr) {
        if (m_data->defaultSkin == nullptr)
            return;
        name = m_data->defaultSkin->name.c_str();
    }
    // Wearing the same skin already, the slots keep their present attachments instead of going
    // back to the setup pose.
    if (m_skeleton->skin != nullptr && m_skeleton->skin->name == name)
        return;
    m_skeleton->SetSkinByName(name);
    m_skeleton->SetSlotsToSetupPose();
}

const char* CSkeletonInstance::GetSkinName() const
{
    // Empty text stands for no skin, so the comparisons in ApplySkin and CopyFrom need no null
    // test.
    return m_skeleton != nullptr && m_skeleton->skin != nullptr ? m_skeleton->skin->name.c_str() : "";
}

// The length of a track in frames at the sprite's rate, not rounded: 1.25 seconds at 30 gives
// 37.5. For track 0 and the same sprite this is the pass length used in Pose.
float CSkeletonInstance::GetFrameCount(const CSprite* sprite, int track) const
{
    const SkTrackEntry* entry = Track(track);
    if (entry == nullptr || entry->animation == nullptr)
        return 0.0f;
    return float(Skeleton_SpriteRate(sprite) * double(entry->animation->duration));
}

float CSkeletonInstance::GetTrackFrame(int track) const
{
    const SkTrackEntry* entry = Track(track);
    const int rate = Skeleton_WholeGameRate();
    if (entry == nullptr || entry->animation == nullptr || rate <= 0)
        return 0.0f;
    // The track time may have run past the end of a looping animation, so it is wrapped: 2.5
    // seconds into a 2 second animation at 60 is frame 150, reported as 30.
    return float(Skeleton_Wrap(double(rate) * entry->trackTime, double(rate) * entry->animation->duration));
}

void CSkeletonInstance::SetTrackFrame(int track, float frame)
{
    SkTrackEntry* entry = Track(track);
    const int rate = Skeleton_WholeGameRate();
    if (entry == nullptr || entry->animation == nullptr || rate <= 0)
        return;
    // Frame 130 of a 120 frame animation at 60 wraps to 10 and is stored as about 0.167 seconds.
    // The last drawn frame is not changed, so the next Pose still adds its own step from there,
    // and the mark makes sure it applies.
    entry->trackTime = float(Skeleton_Wrap(frame, double(rate) * entry->animation->duration) / rate);
    m_dirty = true;
}

float CSkeletonInstance::GetAnimationDuration(const char* name) const
{
    const SkAnimation* animation = m_data != nullptr && name != nullptr ? m_data->FindAnimation(name) : nullptr;
    if (animation == nullptr) {
        NoAnimation(name);
        return 0.0f;
    }
    return animation->duration;
}

int CSkeletonInstance::GetAnimationFrames(const char* name) const
{
    const SkAnimation* animation = m_data != nullptr && name != nullptr ? m_data->FindAnimation(name) : nullptr;
    if (animation == nullptr) {
        NoAnimation(name);
        return 0;
    }
    // Adding a half rounds to the nearest frame: 1.26 seconds at 30 is 37.8 and gives 38.
    return int(double(Skeleton_WholeGameRate()) * animation->duration + 0.5);
}

// Lists the frames at which the named event occurs, in timeline order. Each way of finding nothing
// prints its own warning and gives an empty list.
std::vector<float> CSkeletonInstance::GetEventFrames(const char* animationName, const char* eventName) const
{
    std::vector<float> frames;
    const SkAnimation* animation =
        m_data != nullptr && animationName != nullptr ? m_data->FindAnimation(animationName) : nullptr;
    if (animation == nullptr) {
        NoAnimation(animationName);
        return frames;
    }
    if (animation->timelines.empty()) {
        g_pDebugConsole->Printf("WARNING: Animation \"%s\" has no timelines\n", animationName);
        return frames;
    }
    const SkEventTimeline* events = animation->FindEventTimeline();
    if (events == nullptr) {
        g_pDebugConsole->Printf("WARNING: Could not find any events in animation \"%s\"\n", animationName);
        return frames;
    }
    const double rate = Skeleton_GameRate();
    for (size_t i = 0; i < events->events.size() && i < events->times.size(); ++i) {
        const SkEventData* data = events->events[i].data;
        // An event at 0.5 seconds at a rate of 60 is reported as frame 30. The frames are not
        // rounded and may have a fraction.
        if (data != nullptr && eventName != nullptr && data->name == eventName)
            frames.push_back(float(rate * events->times[i]));
    }
    if (frames.empty())
        g_pDebugConsole->Printf("WARNING: Could not find event with name \"%s\" in animation \"%s\"\n",
                                eventName != nullptr ? eventName : "", animationName);
    return frames;
}

// Moves the animation to a frame and places the skeleton. With an instance, the update event runs
// and the world transforms are computed even if nothing changed; without one, an unchanged call
// returns early.
void CSkeletonInstance::Pose(float frame, float x, float y, float xscale, float yscale, float angle, CInstance* inst,
                             const CSprite* sprite)
{
    if (m_skeleton == nullptr || m_state == nullptr)
        return;
    SkBone* root = m_skeleton->GetRootBone();
    const float sx = xscale * m_baseScaleX, sy = yscale * m_baseScaleY;
    // The sign of the scale goes to the skeleton and its size to the root bone. A drawing scale of
    // -2 with a base of 1.5 gives -3, stored as 3 on the root and -1 on the skeleton.
    const float sgnx = sx < 0 ? -1.0f : 1.0f, sgny = sy < 0 ? -1.0f : 1.0f;
    // Exact comparison works because these fields are stored below just as they are computed here.
    // A skeleton without a root is never taken as unchanged.
    const bool unchanged = !m_dirty && frame == m_lastFrame && x == m_skeleton->x && y == m_skeleton->y &&
                           root != nullptr && std::fabs(sx) == root->scaleX && std::fabs(sy) == root->scaleY &&
                           sgnx == m_skeleton->scaleX && sgny == m_skeleton->scaleY && angle == root->rotation;
    // The instance's event may move bones, so with an instance the transforms must be worked out
    // again.
    if (unchanged && inst == nullptr)
        return;
    if (!unchanged) {
        // A sprite passed by the caller takes precedence over the instance's own.
        if (sprite == nullptr && inst != nullptr && g_SkeletonInstanceHooks.spriteOf != nullptr)
            sprite = Sprite_Data(g_SkeletonInstanceHooks.spriteOf(inst));
        const double duration = Track0Duration();
        const double F = Skeleton_SpriteRate(sprite) * duration;
        // Without a length, frames cannot be turned into a part of the animation. A marked
        // skeleton then moves on by one second, and otherwise its time stands still.
        if (F <= 0) {
            if (m_dirty)
                m_state->Update(1.0f);
        } else {
            double now = Skeleton_Wrap(frame, F), old = Skeleton_Wrap(m_lastFrame, F);
            if (m_dirty || now != old) {
                int direction = 0;
                // A move of less than half the pass has a clear direction. A larger one could have
                // gone either way round, so it counts as 0.
                if (std::fabs(now - old) < F / 2)
                    direction = now > old ? 1 : now < old ? -1 : 0;
                // Continue the way the last step went across the end of the pass.
                if (m_lastDirection > 0 && old > now)
                    now += F;
                else if (m_lastDirection < 0 && now > old)
                    old += F;
                // Without a known direction, a jump from the very end to the start still counts as
                // forward: from 59.5 to 0 of 60 frames becomes a step of 0.5.
                if (old - now >= F - 1)
                    now += F;
                m_lastDirection = direction;
                // Turns the step in frames into seconds: 4 of 60 frames in a 2 second animation is
                // about 0.133. Going backwards, the step is negative.
                m_state->Update(float((now - old) / F * duration));
            }
        }
        m_state->Apply(*m_skeleton);
        // Stored without wrapping, so that the test for an unchanged pose compares the same number
        // the caller passes again.
        m_lastFrame = frame;
        m_skeleton->x = x;
        m_skeleton->y = y;
        m_skeleton->scaleX = sgnx;
        m_skeleton->scaleY = sgny;
        // Written after Apply, so the placement asked for wins over scale or rotation that the
        // animation sets on the root.
        if (root != nullptr) {
            root->scaleX = std::fabs(sx);
            root->scaleY = std::fabs(sy);
            root->rotation = angle;
        }
        m_dirty = false;
    }
    // The event comes after the animation is applied and before the world transforms, so bones
    // changed by it take effect in this same pose.
    if (inst != nullptr && g_SkeletonInstanceHooks.performOther != nullptr)
        g_SkeletonInstanceHooks.performOther(inst, SKELETON_EVENT_ANIMATION_UPDATE);
    m_skeleton->UpdateWorldTransform();
    if (m_bounds != nullptr)
        m_bounds->Update(*m_skeleton, true);
}

bool CSkeletonInstance::GetBounds(int box[4], const SkeletonPose& p)
{
    if (m_bounds == nullptr)
        return false;
    Pose(p.frame, p.x, p.y, p.xscale, p.yscale, p.angle, g_pSkeletonDrawInstance, nullptr);
    if (m_bounds->count == 0)
        return false;
    box[0] = int(m_bounds->minX + 0.5f);
    box[1] = int(m_bounds->minY + 0.5f);
    box[2] = int(m_bounds->maxX + 0.5f);
    box[3] = int(m_bounds->maxY + 0.5f);
    return true;
}

// Measures the bones as they stand, without advancing the animation. It has no null tests, so
// callers must first check skeleton and bounds.
void CSkeletonInstance::UpdateBounds()
{
    m_skeleton->UpdateWorldTransform();
    m_bounds->Update(*m_skeleton, true);
}

bool CSkeletonInstance::GetMinMax(float box[4])
{
    if (m_skeleton == nullptr || m_bounds == nullptr)
        return false;
    UpdateBounds();
    if (m_bounds->count == 0)
        return false;
    box[0] = m_bounds->minX;
    box[1] = m_bounds->minY;
    box[2] = m_bounds->maxX;
    box[3] = m_bounds->maxY;
    return true;
}

int CSkeletonInstance::GetBoundingBoxCount()
{
    if (m_skeleton == nullptr || m_bounds == nullptr)
        return 0;
    // Only the number of boxes is needed here, so the world transforms are not computed again.
    m_bounds->Update(*m_skeleton, true);
    return m_bounds->count;
}

// Gives one bounding polygon of the current pose. The points argument may be null, the other two
// outputs may not, and on failure none is written. The name points into the attachment and is not
// a copy.
bool CSkeletonInstance::GetBoundingBox(int n, const char** name, int* pointCount, std::vector<float>* points)
{
    if (m_skeleton == nullptr || m_bounds == nullptr)
        return false;
    UpdateBounds();
    if (n < 0 || n >= m_bounds->count)
        return false;
    // The count is in points and the vector in floats, so a polygon of 4 points fills 8 values
    // with x and y in turn.
    const SkPolygon& polygon = m_bounds->polygons[size_t(n)];
    *name = m_bounds->boundingBoxes[size_t(n)]->name.c_str();
    *pointCount = int(polygon.vertices.size() / 2);
    if (points != nullptr)
        points->assign(polygon.vertices.begin(), polygon.vertices.end());
    return true;
}

// Passes an animation's own events to the drawing instance. The event's values are put into a map
// whose number is published only while the instance's event runs.
void SkeletonAnimationListener(SkAnimationState*, int type, SkTrackEntry* entry, SkEvent* event)
{
    CInstance* inst = g_pSkeletonDrawInstance;
    int32_t* eventData = g_SkeletonInstanceHooks.eventDataMap;
    if (type != SK_EVENT_EVENT || event == nullptr || inst == nullptr || eventData == nullptr)
        return;
    const char* name = event->data != nullptr ? event->data->name.c_str() : "";
    // The event's own text comes first, then the default from its data, and at last an empty text,
    // so the map always gets a valid string.
    const char* text = event->hasString                                        ? event->stringValue.c_str()
                       : event->data != nullptr && !event->data->stringValue.empty() ? event->data->stringValue.c_str()
                                                                                    : "";
    *eventData = DsMap_CreateFromPairs(5, "name", 0.0, name, "track", double(entry != nullptr ? entry->trackIndex : 0),
                                       nullptr, "integer", double(event->intValue), nullptr, "float",
                                       double(event->floatValue), nullptr, "string", 0.0, text);
    if (g_SkeletonInstanceHooks.performOther != nullptr)
        g_SkeletonInstanceHooks.performOther(inst, SKELETON_EVENT_ANIMATION_EVENT);
    if (*eventData >= 0) {
        DsMutex_Lock();
        // The instance's event may already have destroyed the map, so it is looked up again first.
        // The lock covers both steps, so the map cannot vanish between them.
        if (DsMap_Find(*eventData) != nullptr)
            DsMap_Destroy(*eventData);
        DsMutex_Unlock();
    }
    *eventData = -1;
}

void Skeleton_Free(CSkeletonInstance* skeleton)
{
    // Deleting null does nothing, so callers need no test.
    delete skeleton;
}

// The caller owns the copy and releases it with Skeleton_Free. A null skeleton gives null.
CSkeletonInstance* Skeleton_Copy(CSkeletonInstance* skeleton)
{
    if (skeleton == nullptr)
        return nullptr;
    auto* copy = new CSkeletonInstance(nullptr);
    copy->CopyFrom(skeleton);
    return copy;
}
