#pragma once
// The animated skeleton of one game instance: its own pose, its animation tracks and their mix
// durations, its bounding boxes and the attachments made from sprites at run time. The skeleton
// is driven by frames like any sprite: each pose turns the change of frame since the last one into
// a time step of the animation.
#include <cstdint>
#include <vector>

class CInstance;
class CSkeletonInstance;
class CSprite;
class CSkeletonSprite;
struct SkAnimation;
struct SkAnimationState;
struct SkAnimationStateData;
struct SkAtlas;
struct SkBounds;
struct SkEvent;
struct SkRegionAttachment;
struct SkSkeleton;
struct SkSkeletonData;
struct SkTrackEntry;

// What the skeleton of an instance needs of the instance; the game folder fills the table.
struct SkeletonInstanceHooks
{
    // The instance's skeleton, made on first use (null for other sprites).
    CSkeletonInstance* (*skeletonOf)(CInstance* inst);
    int32_t (*spriteOf)(CInstance* inst);
    float (*imageSpeed)(CInstance* inst);
    // Runs one Other event of the instance with itself as self and other.
    void (*performOther)(CInstance* inst, int subtype);
    // The running room's speed, 30 without a room.
    double (*roomSpeed)();
    // The map id event code reads as event_data.
    int32_t* eventDataMap;
};
extern SkeletonInstanceHooks g_SkeletonInstanceHooks;

// The Other events a skeleton raises on its instance.
constexpr int SKELETON_EVENT_ANIMATION_UPDATE = 58;
constexpr int SKELETON_EVENT_ANIMATION_EVENT = 59;

// Where and how a skeleton stands: frame position, position, scales and angle in degrees.
struct SkeletonPose
{
    float frame, x, y, xscale, yscale, angle;
};

// Frame rates that turn seconds into frames: the sprite's playback rate (its own speed when it
// counts per second in version-2 data), the game's rate, and that rate cut to a whole number.
double Skeleton_SpriteRate(const CSprite* sprite);
double Skeleton_GameRate();
int Skeleton_WholeGameRate();
// x wrapped into [0, n) for n above 0, x otherwise, in double precision.
double Skeleton_Wrap(double x, double n);

class CSkeletonInstance
{
public:
    explicit CSkeletonInstance(CSkeletonSprite* sprite);
    ~CSkeletonInstance();
    CSkeletonInstance(const CSkeletonInstance&) = delete;
    CSkeletonInstance& operator=(const CSkeletonInstance&) = delete;

    void SetSkeletonData(SkSkeletonData* data);
    void CopyFrom(CSkeletonInstance* other);

    // Animation tracks and skins.
    bool SetAnimation(const char* name, CInstance* inst);
    bool SetAnimationExt(const char* name, int track, CInstance* inst);
    const char* GetAnimationName(int track) const;
    void SetMix(const char* from, const char* to, float duration);
    void ClearTrack(int track);
    void SetSkin(const char* name);
    const char* GetSkinName() const;
    float GetFrameCount(const CSprite* sprite, int track) const;
    float GetTrackFrame(int track) const;
    void SetTrackFrame(int track, float frame);
    float GetAnimationDuration(const char* name) const;
    int GetAnimationFrames(const char* name) const;
    // The frames of the named event's keys in the animation; empty (after a warning) when none match.
    std::vector<float> GetEventFrames(const char* animation, const char* event) const;

    // Posing and measuring.
    void Pose(float frame, float x, float y, float xscale, float yscale, float angle, CInstance* inst,
              const CSprite* sprite);
    void Pose(const SkeletonPose& p) { Pose(p.frame, p.x, p.y, p.xscale, p.yscale, p.angle, nullptr, nullptr); }
    // left, top, right, bottom rounded to whole pixels; false without a bounding box.
    bool GetBounds(int box[4], const SkeletonPose& pose);
    bool GetMinMax(float box[4]);
    int GetBoundingBoxCount();
    // Polygon n's attachment name, point count and (when points is not null) its coordinates.
    bool GetBoundingBox(int n, const char** name, int* pointCount, std::vector<float>* points);

    // Attachments, bones and slots.
    void CreateAttachment(const char* name, CSprite* sprite, int frame, float xOrigin, float yOrigin, float xscale,
                          float yscale, float rotation, uint32_t colour, float alpha);
    bool HasAttachment(const char* slot, const char* name) const;
    void SetAttachment(const char* slot, const char* name, bool createdOnly = false);
    const char* GetAttachmentName(const char* slot) const;
    bool GetBoneData(const char* bone, int32_t map) const;
    bool SetBoneData(const char* bone, int32_t map);
    bool GetBoneState(const char* bone, int32_t map) const;
    bool SetBoneState(const char* bone, int32_t map);
    uint32_t GetSlotColour(const char* slot) const;
    float GetSlotAlpha(const char* slot) const;
    void SetSlotColour(const char* slot, uint32_t colour);
    void SetSlotAlpha(const char* slot, float alpha);

    // Collisions of the bounding boxes, each at a pose made without an instance.
    bool CollidePoint(const SkeletonPose& pose, float px, float py);
    bool CollideLine(const SkeletonPose& pose, float x1, float y1, float x2, float y2);
    bool CollideRectangle(const SkeletonPose& pose, float x1, float y1, float x2, float y2);
    bool CollideEllipse(const SkeletonPose& pose, float left, float top, float right, float bottom);
    bool CollideSkeleton(const SkeletonPose& pose, CSkeletonInstance* other, const SkeletonPose& otherPose);
    bool CollideMask(const SkeletonPose& pose, CSprite* other, const float otherBox[4], int otherFrame,
                     const SkeletonPose& otherPose);

    SkSkeleton* Skeleton() const { return m_skeleton; }
    SkSkeletonData* Data() const { return m_data; }
    SkBounds* Bounds() const { return m_bounds; }
    SkAnimationState* State() const { return m_state; }
    float GetLastFrame() const { return m_lastFrame; }
    void SetLastFrame(float frame) { m_lastFrame = frame; }
    bool GetDrawCollision() const { return m_drawCollision; }
    void SetDrawCollision(bool on) { m_drawCollision = on; }
    void SetDirty() { m_dirty = true; }
    const SkAnimation* CurrentAnimation() const { return m_current; }
    // The created attachment of that name, or null.
    SkRegionAttachment* FindCreated(const char* name) const;

private:
    // The duration of track 0's current animation, 0 without one.
    float Track0Duration() const;
    SkTrackEntry* Track(int track) const;
    void UpdateBounds();
    // A created attachment rebuilt from another instance's, with its own one-page atlas.
    void CopyCreated(const SkRegionAttachment* source);
    void AddCreated(SkRegionAttachment* attachment, SkAtlas* atlas);

    float m_lastFrame = 0.0f;
    int m_lastDirection = 0;
    bool m_drawCollision = false;
    bool m_dirty = false;
    float m_baseScaleX = 1.0f;
    float m_baseScaleY = 1.0f;
    int m_createdCount = 0;
    SkRegionAttachment** m_created = nullptr;
    SkAtlas** m_createdAtlases = nullptr;
    SkSkeleton* m_skeleton = nullptr;
    SkBounds* m_bounds = nullptr;
    const SkAnimation* m_current = nullptr;
    SkAnimationState* m_state = nullptr;
    SkAnimationStateData* m_stateData = nullptr;
    SkSkeletonData* m_data = nullptr;
};

// Called by the animation state for each of its events; acts on fired event keys.
void SkeletonAnimationListener(SkAnimationState* state, int type, SkTrackEntry* entry, SkEvent* event);

// The skeleton instance an instance of a skeleton sprite carries: freed with the instance, and
// copied into a new one when the instance is copied.
void Skeleton_Free(CSkeletonInstance* skeleton);
CSkeletonInstance* Skeleton_Copy(CSkeletonInstance* skeleton);
