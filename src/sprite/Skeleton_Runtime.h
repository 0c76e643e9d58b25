#pragma once
// The skeleton-animation layer under skeleton sprites: atlases, skeleton data read from JSON,
// posed skeletons, animation tracks with crossfades, attachments, bounding boxes and clipping.
// Everything it holds is allocated through the allocator hook below (the memory manager by
// default), so sprite resets and leak checks see it. Coordinates follow the exported data: y up
// in attachment space, turned into room space (y down) by the process-wide switch
// SkBone_SetYDown.
//
// Bad text never crashes a reader: it returns null, keeps its error text, and hands the text to
// the error reporter (Skeleton_ReportError).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

// ---------------------------------------------------------------------------------------------
// Allocation

struct SkAllocatorHooks
{
    void* (*alloc)(size_t size);
    void (*free)(void* p);
    void* (*realloc)(void* p, size_t size);
};
// The hooks every allocation of the layer goes through; set by Skeleton_UseMemoryManager
// (declared with the skeleton sprite) and by tests.
void SkAllocator_Set(const SkAllocatorHooks& hooks);
void* SkAlloc(size_t size);
void SkFree(void* p);

template <class T>
struct SkStdAllocator
{
    using value_type = T;
    SkStdAllocator() = default;
    template <class U>
    SkStdAllocator(const SkStdAllocator<U>&) noexcept
    {
    }
    T* allocate(size_t n)
    {
        void* p = SkAlloc(n * sizeof(T));
        if (!p)
            throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t) noexcept { SkFree(p); }
    template <class U>
    bool operator==(const SkStdAllocator<U>&) const noexcept
    {
        return true;
    }
};
template <class T>
using SkVector = std::vector<T, SkStdAllocator<T>>;
using SkString = std::basic_string<char, std::char_traits<char>, SkStdAllocator<char>>;

template <class T, class... Args>
T* SkNew(Args&&... args)
{
    void* p = SkAlloc(sizeof(T));
    return p ? new (p) T(std::forward<Args>(args)...) : nullptr;
}
template <class T>
void SkDelete(T* p)
{
    if (p) {
        p->~T();
        SkFree(p);
    }
}

// ---------------------------------------------------------------------------------------------
// Errors

// Writes "Spine Error:%s\n" to the diagnostics console, keeps the text as the last error and
// counts it.
void Skeleton_ReportError(const char* text);
// The last error text (1024 bytes with its terminator); the sprite reader rewrites it.
char* Skeleton_LastError();
constexpr size_t SKELETON_ERROR_SIZE = 1024;
int Skeleton_ErrorCount();

// ---------------------------------------------------------------------------------------------
// Atlas

struct SkAtlasPage
{
    SkString name;
    int width = 0, height = 0;       // pixels; the create-texture callback sets them
    int texture = 0;                 // texture index of the page (renderer object)
    bool pma = false;
    SkString format, minFilter, magFilter, repeat;
    SkAtlasPage* next = nullptr;
};

struct SkAtlasRegion
{
    SkString name;
    SkAtlasPage* page = nullptr;
    int x = 0, y = 0;                       // top left on the page
    int width = 0, height = 0;              // trimmed size, unrotated
    int offsetX = 0, offsetY = 0;           // trim from the left and from the bottom
    int originalWidth = 0, originalHeight = 0;
    int degrees = 0;                        // 0, 90, 180 or 270: how the picture lies on the page
    int index = -1;
    float u = 0, v = 0, u2 = 0, v2 = 0;     // the rectangle it covers on the page
    SkAtlasRegion* next = nullptr;
};

// What an atlas asks of its host. createPageTexture is called once per page, in the order the
// text lists them, and must set the page's texture, width and height; disposePageTexture once
// per page when an atlas is disposed. readFile returns a new SkAlloc buffer or null.
struct SkAtlasHost
{
    void (*createPageTexture)(SkAtlasPage* page, const char* path) = nullptr;
    void (*disposePageTexture)(SkAtlasPage* page) = nullptr;
    char* (*readFile)(const char* path, int* length) = nullptr;
};
extern SkAtlasHost g_SkAtlasHost;

struct SkAtlas
{
    SkAtlasPage* pages = nullptr;
    SkAtlasRegion* regions = nullptr;
};

// Reads atlas text of exactly length bytes; dir is the folder page names are joined to ("" for
// none). Null on bad text (reported).
SkAtlas* SkAtlas_Create(const char* text, size_t length, const char* dir);
// An atlas built by hand (the attachments made from sprite frames): no callback is called.
SkAtlas* SkAtlas_CreateEmpty();
SkAtlasPage* SkAtlas_AddPage(SkAtlas* atlas, const char* name);
SkAtlasRegion* SkAtlas_AddRegion(SkAtlas* atlas, SkAtlasPage* page, const char* name);
// Calls disposePageTexture for every page, then frees everything.
void SkAtlas_Dispose(SkAtlas* atlas);
SkAtlasRegion* SkAtlas_FindRegion(const SkAtlas* atlas, const char* name);
int SkAtlas_PageCount(const SkAtlas* atlas);

// ---------------------------------------------------------------------------------------------
// Colours, bone and slot setup data, events

struct SkColor
{
    float r = 1, g = 1, b = 1, a = 1;
    void Set(float red, float green, float blue, float alpha);
    void Clamp();
};

enum class SkTransformMode : int
{
    Normal = 0,
    OnlyTranslation = 1,
    NoRotationOrReflection = 2,
    NoScale = 3,
    NoScaleOrReflection = 4,
};

enum class SkBlendMode : int
{
    Normal = 0,
    Additive = 1,
    Multiply = 2,
    Screen = 3,
};

struct SkBoneData
{
    int index = 0;
    SkString name;
    SkBoneData* parent = nullptr;
    float length = 0, x = 0, y = 0, rotation = 0;
    float scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;
    SkTransformMode transformMode = SkTransformMode::Normal;
    bool skinRequired = false;
};

struct SkSlotData
{
    int index = 0;
    SkString name;
    SkBoneData* boneData = nullptr;
    SkColor color;
    bool hasDarkColor = false;
    SkColor darkColor{0, 0, 0, 1};
    SkString attachmentName;  // setup attachment, empty for none
    bool hasAttachmentName = false;
    SkBlendMode blendMode = SkBlendMode::Normal;
};

struct SkEventData
{
    SkString name;
    int intValue = 0;
    float floatValue = 0;
    SkString stringValue;
    SkString audioPath;
    float volume = 1, balance = 0;
};

// A fired event key.
struct SkEvent
{
    const SkEventData* data = nullptr;
    float time = 0;
    int intValue = 0;
    float floatValue = 0;
    SkString stringValue;
    bool hasString = false;  // the key gave its own string
    float volume = 1, balance = 0;
};

// IK, transform and path constraints are read and kept, not applied.
struct SkConstraintData
{
    enum Kind : int { Ik = 0, Transform = 1, Path = 2 } kind = Ik;
    SkString name;
    int order = 0;
    SkVector<SkBoneData*> bones;
    SkBoneData* target = nullptr;  // ik and transform
    SkSlotData* targetSlot = nullptr;  // path
};

// ---------------------------------------------------------------------------------------------
// Attachments

enum class SkAttachmentType : int
{
    Region = 0,
    BoundingBox = 1,
    Mesh = 2,
    LinkedMesh = 3,  // read as a mesh sharing its parent's geometry; never stored with this type
    Path = 4,
    Point = 5,
    Clipping = 6,
};

struct SkBone;
struct SkSlot;

struct SkAttachment
{
    SkAttachmentType type;
    SkString name;
    explicit SkAttachment(SkAttachmentType t) : type(t) {}
    virtual ~SkAttachment() = default;
};
void SkAttachment_Dispose(SkAttachment* attachment);

struct SkRegionAttachment : SkAttachment
{
    SkString path;
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, width = 0, height = 0;
    SkColor color;
    SkAtlasRegion* region = nullptr;  // the renderer object: its page carries the texture
    float offset[8] = {};             // corners BL, UL, UR, BR in bone space
    float uvs[8] = {};                // texture coordinates in the same corner order
    SkRegionAttachment() : SkAttachment(SkAttachmentType::Region) {}
    // Takes the region's texture coordinates.
    void SetRegion(SkAtlasRegion* atlasRegion);
    // Recomputes the corners from position, size, scale, rotation and the region's trim.
    void UpdateOffset();
    // 4 corners (8 floats) written at out + offset, stride floats apart.
    void ComputeWorldVertices(const SkBone& bone, float* out, int offset, int stride) const;
};

// Geometry shared by meshes, bounding boxes, clipping polygons and paths. Unweighted vertices
// are x, y pairs in the slot's bone space. Weighted ones keep, per vertex, a bone count followed
// by that many skeleton bone indices in `bones`, and one (x, y, weight) triple per bone entry in
// `vertices`.
struct SkVertexAttachment : SkAttachment
{
    SkVector<int> bones;      // empty when unweighted
    SkVector<float> vertices;
    int worldVerticesLength = 0;  // 2 per vertex
    const SkVertexAttachment* deformAttachment = this;  // whose deform keys apply
    explicit SkVertexAttachment(SkAttachmentType t);
    // Writes count floats of world vertices for [start, start + count) to out + offset, each
    // vertex stride floats apart; the slot's deform applies when it has one.
    void ComputeWorldVertices(const SkSlot& slot, int start, int count, float* out, int offset,
                              int stride) const;
};

struct SkMeshAttachment : SkVertexAttachment
{
    SkString path;
    SkColor color;
    SkAtlasRegion* region = nullptr;
    SkVector<float> regionUVs;  // 0..1 over the untrimmed picture, y down
    SkVector<float> uvs;        // on the page, from UpdateUVs
    SkVector<unsigned short> triangles;
    int hullLength = 0;
    SkVector<int> edges;
    float width = 0, height = 0;
    const SkMeshAttachment* parentMesh = nullptr;  // linked meshes share its geometry
    SkMeshAttachment() : SkVertexAttachment(SkAttachmentType::Mesh) {}
    void SetRegion(SkAtlasRegion* atlasRegion);
    void UpdateUVs();
};

struct SkBoundingBoxAttachment : SkVertexAttachment
{
    SkColor color{0.38f, 0.94f, 0, 1};
    SkBoundingBoxAttachment() : SkVertexAttachment(SkAttachmentType::BoundingBox) {}
};

struct SkClippingAttachment : SkVertexAttachment
{
    SkSlotData* endSlot = nullptr;  // clipping stops after this slot; null runs to the end
    SkColor color{0.8f, 0.8f, 0.8f, 1};
    SkClippingAttachment() : SkVertexAttachment(SkAttachmentType::Clipping) {}
};

struct SkPathAttachment : SkVertexAttachment
{
    SkVector<float> lengths;
    bool closed = false, constantSpeed = true;
    SkColor color{1, 0.5f, 0, 1};
    SkPathAttachment() : SkVertexAttachment(SkAttachmentType::Path) {}
};

struct SkPointAttachment : SkAttachment
{
    float x = 0, y = 0, rotation = 0;
    SkColor color{0.38f, 0.94f, 0, 1};
    SkPointAttachment() : SkAttachment(SkAttachmentType::Point) {}
};

// Makes region and mesh attachments over an atlas (the page texture comes through the region).
// Null, with an error text, when the atlas has no region of that path.
struct SkAtlasAttachmentLoader
{
    SkAtlas* atlas = nullptr;
    SkString error;
};
SkRegionAttachment* SkAtlasAttachmentLoader_NewRegion(SkAtlasAttachmentLoader* loader, const char* name,
                                                      const char* path);
SkMeshAttachment* SkAtlasAttachmentLoader_NewMesh(SkAtlasAttachmentLoader* loader, const char* name,
                                                  const char* path);

// ---------------------------------------------------------------------------------------------
// Skins

struct SkSkinEntry
{
    int slotIndex;
    SkString name;
    SkAttachment* attachment;  // owned by the skin
};

struct SkSkin
{
    SkString name;
    SkVector<SkSkinEntry> entries;
    SkVector<SkBoneData*> bones;
    SkVector<SkConstraintData*> constraints;
    ~SkSkin();
    // Replaces (and releases) an attachment already held under the same slot and name.
    void SetAttachment(int slotIndex, const char* name, SkAttachment* attachment);
    SkAttachment* GetAttachment(int slotIndex, const char* name) const;
};

// ---------------------------------------------------------------------------------------------
// Animations

enum class SkCurveType : uint8_t
{
    Linear = 0,
    Stepped = 1,
    Bezier = 2,
};

enum class SkTimelineType : int
{
    Rotate, Translate, TranslateX, TranslateY, Scale, ScaleX, ScaleY, Shear, ShearX, ShearY,
    Rgba, Rgb, Alpha, Rgba2, Rgb2, Attachment, Deform, DrawOrder, Event,
};

struct SkSkeleton;
struct SkAnimationState;

// How a timeline meets the pose it changes: Setup replaces it from the setup values (the first
// track, fully in), Mix moves the current pose towards the keyed value by alpha.
enum class SkMixBlend : int
{
    Setup = 0,
    Mix = 1,
};

struct SkTimeline
{
    SkTimelineType type;
    int channels;                 // values per key (rotate 1, translate 2, rgba 4, rgba2 7 ...)
    int target = -1;              // bone or slot index
    SkVector<float> times;
    SkVector<float> values;       // channels per key
    SkVector<SkCurveType> curves; // channels per key: how to go from this key to the next
    SkVector<float> bezier;       // 4 per key and channel (cx1, cy1, cx2, cy2) for bezier curves
    SkTimeline(SkTimelineType t, int ch) : type(t), channels(ch) {}
    virtual ~SkTimeline() = default;
    // Value of one channel at time (after the first key, before or at the last).
    float ValueAt(float time, int channel) const;
    int KeyCount() const { return static_cast<int>(times.size()); }
};

struct SkAttachmentTimeline : SkTimeline
{
    SkVector<SkString> names;
    SkVector<uint8_t> hasName;
    SkAttachmentTimeline() : SkTimeline(SkTimelineType::Attachment, 0) {}
};

struct SkDeformTimeline : SkTimeline  // values: 1 channel of 0..1 progress; vertices per key
{
    const SkVertexAttachment* attachment = nullptr;
    SkVector<SkVector<float>> vertices;  // per key: for unweighted meshes absolute positions,
                                         // for weighted ones deltas per weight entry
    SkDeformTimeline() : SkTimeline(SkTimelineType::Deform, 0) {}
};

struct SkDrawOrderTimeline : SkTimeline
{
    SkVector<SkVector<int>> drawOrders;  // per key: slot index for each draw position, or empty
                                         // for the setup order
    SkDrawOrderTimeline() : SkTimeline(SkTimelineType::DrawOrder, 0) {}
};

struct SkEventTimeline : SkTimeline
{
    SkVector<SkEvent> events;  // one per key, in key order
    SkEventTimeline() : SkTimeline(SkTimelineType::Event, 0) {}
};

struct SkAnimation
{
    SkString name;
    float duration = 0;
    SkVector<SkTimeline*> timelines;  // owned
    ~SkAnimation();
    // Poses skeleton at time; with loop the time wraps into the duration. Event keys passed
    // between lastTime and time (either direction) are appended to events when given.
    void Apply(SkSkeleton& skeleton, float lastTime, float time, bool loop, SkVector<SkEvent*>* events,
               float alpha, SkMixBlend blend) const;
    // The first event timeline, or null.
    const SkEventTimeline* FindEventTimeline() const;
};

// ---------------------------------------------------------------------------------------------
// Skeleton data and its JSON reader

struct SkSkeletonData
{
    SkString version, hash;
    float x = 0, y = 0, width = 0, height = 0;
    SkVector<SkBoneData*> bones;  // parents before children
    SkVector<SkSlotData*> slots;
    SkVector<SkSkin*> skins;
    SkSkin* defaultSkin = nullptr;  // also in skins
    SkVector<SkEventData*> events;
    SkVector<SkAnimation*> animations;
    SkVector<SkConstraintData*> constraints;  // ik, transform and path, read not applied
    ~SkSkeletonData();
    SkBoneData* FindBone(const char* name) const;
    SkSlotData* FindSlot(const char* name) const;
    SkSkin* FindSkin(const char* name) const;
    SkEventData* FindEvent(const char* name) const;
    SkAnimation* FindAnimation(const char* name) const;
};
void SkSkeletonData_Dispose(SkSkeletonData* data);

struct SkJsonReader
{
    SkAtlasAttachmentLoader loader;
    float scale = 1;
    SkString error;  // empty after a good read
};
SkJsonReader* SkJsonReader_Create(SkAtlas* atlas);
void SkJsonReader_Dispose(SkJsonReader* reader);
// Reads exactly length bytes of skeleton JSON (the text need not be terminated). Null on error:
// the reader's error text says why and it is reported.
SkSkeletonData* SkJsonReader_ReadData(SkJsonReader* reader, const char* json, size_t length);

// ---------------------------------------------------------------------------------------------
// Skeleton, bones and slots

struct SkBone
{
    const SkBoneData* data = nullptr;
    SkSkeleton* skeleton = nullptr;
    SkBone* parent = nullptr;
    SkVector<SkBone*> children;
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;  // local
    float ax = 0, ay = 0, arotation = 0, ascaleX = 1, ascaleY = 1, ashearX = 0, ashearY = 0;  // applied
    float a = 1, b = 0, worldX = 0;
    float c = 0, d = 1, worldY = 0;
    bool active = true;

    void SetToSetupPose();
    void UpdateWorldTransform();
    void UpdateWorldTransformWith(float x, float y, float rotation, float scaleX, float scaleY, float shearX,
                                  float shearY);
    float GetWorldRotationX() const;  // degrees
    float GetWorldRotationY() const;
    float GetWorldScaleX() const;
    float GetWorldScaleY() const;
    void WorldToLocal(float worldX, float worldY, float* localX, float* localY) const;
    void LocalToWorld(float localX, float localY, float* worldX, float* worldY) const;
};
// Room space grows y downwards; once on, world transforms flip y.
void SkBone_SetYDown(bool yDown);
bool SkBone_IsYDown();

struct SkSlot
{
    const SkSlotData* data = nullptr;
    SkBone* bone = nullptr;
    SkColor color;
    SkColor darkColor{0, 0, 0, 1};
    bool hasDarkColor = false;
    SkAttachment* attachment = nullptr;  // not owned
    SkVector<float> deform;              // empty when not deformed
    void SetAttachment(SkAttachment* attachment);  // clears the deform of another geometry
    void SetToSetupPose();
};

struct SkSkeleton
{
    const SkSkeletonData* data = nullptr;
    SkVector<SkBone*> bones;
    SkVector<SkSlot*> slots;
    SkVector<SkSlot*> drawOrder;
    SkSkin* skin = nullptr;
    SkColor color;
    float x = 0, y = 0, scaleX = 1, scaleY = 1;
    float time = 0;

    SkBone* GetRootBone() const { return bones.empty() ? nullptr : bones[0]; }
    SkBone* FindBone(const char* name) const;
    SkSlot* FindSlot(const char* name) const;
    int FindSlotIndex(const char* name) const;
    // False, with the skin unchanged, when no skin has that name; null name clears the skin.
    bool SetSkinByName(const char* name);
    void SetSkin(SkSkin* newSkin);
    // The slot's attachment of that name in the current skin, then in the default skin.
    SkAttachment* GetAttachment(int slotIndex, const char* name) const;
    void SetBonesToSetupPose();
    void SetSlotsToSetupPose();
    void SetToSetupPose();
    void UpdateWorldTransform();
};
SkSkeleton* SkSkeleton_Create(const SkSkeletonData* data);
void SkSkeleton_Dispose(SkSkeleton* skeleton);

// ---------------------------------------------------------------------------------------------
// Animation state

struct SkAnimationStateData
{
    const SkSkeletonData* skeletonData = nullptr;
    float defaultMix = 0;
    struct Entry
    {
        const SkAnimation* from;
        const SkAnimation* to;
        float duration;
    };
    SkVector<Entry> mixes;
    void SetMix(const SkAnimation* from, const SkAnimation* to, float duration);
    // False, changing nothing, when either animation is missing.
    bool SetMixByName(const char* from, const char* to, float duration);
    float GetMix(const SkAnimation* from, const SkAnimation* to) const;
};
SkAnimationStateData* SkAnimationStateData_Create(const SkSkeletonData* data);
void SkAnimationStateData_Dispose(SkAnimationStateData* data);

// Listener event types, in this order.
enum SkEventType : int
{
    SK_EVENT_START = 0,
    SK_EVENT_INTERRUPT = 1,
    SK_EVENT_END = 2,
    SK_EVENT_COMPLETE = 3,
    SK_EVENT_DISPOSE = 4,
    SK_EVENT_EVENT = 5,
};

struct SkTrackEntry
{
    const SkAnimation* animation = nullptr;
    int trackIndex = 0;
    bool loop = false;
    float trackTime = 0;        // seconds played; negative steps run it backwards
    float trackLast = -1;       // track time at the last apply (-1 before the first)
    float timeScale = 1;
    float alpha = 1;
    float mixTime = 0, mixDuration = 0;
    SkTrackEntry* mixingFrom = nullptr;  // the entry being faded out, owned
    void* rendererObject = nullptr;
    // The animation time the track time stands for (wrapped when looping, held at the end
    // otherwise).
    float GetAnimationTime() const;
};

typedef void (*SkAnimationStateListener)(SkAnimationState* state, int type, SkTrackEntry* entry, SkEvent* event);

struct SkAnimationState
{
    const SkAnimationStateData* data = nullptr;
    SkVector<SkTrackEntry*> tracks;  // null for an empty track
    SkAnimationStateListener listener = nullptr;
    void* rendererObject = nullptr;
    float timeScale = 1;
    // The Apply calls under way, innermost first: a listener may apply again, or dispose of the
    // state, which marks every one of them.
    struct ApplyFrame
    {
        bool alive;
        ApplyFrame* outer;
    };
    ApplyFrame* applying = nullptr;

    SkTrackEntry* GetCurrent(int trackIndex) const;
    // Plays the animation on the track, crossfading from the current entry over the mix
    // duration the state data gives.
    SkTrackEntry* SetAnimation(int trackIndex, const SkAnimation* animation, bool loop);
    SkTrackEntry* SetAnimationByName(int trackIndex, const char* name, bool loop);
    // Fades the track out to the setup pose over mixDuration.
    SkTrackEntry* SetEmptyAnimation(int trackIndex, float mixDuration);
    void ClearTrack(int trackIndex);
    void ClearTracks();
    // Advances every track by delta seconds (negative plays backwards).
    void Update(float delta);
    // Poses the skeleton from the tracks; event keys passed since the last apply reach the
    // listener, in order, with SK_EVENT_EVENT. False when no track applied.
    bool Apply(SkSkeleton& skeleton);
};
// The empty animation SetEmptyAnimation plays: no timelines, no duration.
const SkAnimation* SkAnimation_Empty();
SkAnimationState* SkAnimationState_Create(const SkAnimationStateData* data, SkAnimationStateListener listener,
                                          void* rendererObject);
void SkAnimationState_Dispose(SkAnimationState* state);

// ---------------------------------------------------------------------------------------------
// Bounding boxes

struct SkPolygon
{
    SkVector<float> vertices;  // x, y pairs
    bool ContainsPoint(float x, float y) const;
    bool IntersectsSegment(float x1, float y1, float x2, float y2) const;
};

struct SkBounds
{
    SkVector<SkBoundingBoxAttachment*> boundingBoxes;
    SkVector<SkPolygon> polygons;  // one per bounding box, world coordinates
    int count = 0;                 // polygons in use (the vectors keep their storage)
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    // Takes the bounding boxes of the skeleton's slots as it stands (world transform already
    // updated); with updateAabb the extent too.
    void Update(const SkSkeleton& skeleton, bool updateAabb);
    bool AabbContainsPoint(float x, float y) const;
    // The first bounding box whose polygon holds the point / crosses the segment, or null.
    SkBoundingBoxAttachment* ContainsPoint(float x, float y) const;
    SkBoundingBoxAttachment* IntersectsSegment(float x1, float y1, float x2, float y2) const;
};
SkBounds* SkBounds_Create();
void SkBounds_Dispose(SkBounds* bounds);

// ---------------------------------------------------------------------------------------------
// Clipping

struct SkClipping
{
    const SkClippingAttachment* clipAttachment = nullptr;
    SkVector<SkVector<float>> convexPieces;  // the clip polygon cut into convex pieces, world space
    SkVector<float> clippedVertices;         // x, y pairs
    SkVector<float> clippedUVs;
    SkVector<unsigned short> clippedTriangles;
    SkVector<float> scratch, scratch2, clipWorld;

    // Starts clipping by the attachment's polygon (world vertices for the slot). Returns the
    // number of convex pieces; 0 when already clipping or the polygon is degenerate.
    int ClipStart(const SkSlot& slot, const SkClippingAttachment* clip);
    // Ends the clip when slot is the one the clipping attachment names as its end.
    void ClipEnd(const SkSlot& slot);
    void ClipEnd();
    bool IsClipping() const { return clipAttachment != nullptr; }
    // Clips indexCount indices of triangles over vertices (x, y, stride floats apart) and uvs (pairs)
    // into the clipped lists, which then replace the attachment's.
    void ClipTriangles(const float* vertices, const unsigned short* triangles, int indexCount, const float* uvs,
                       int stride);
};
SkClipping* SkClipping_Create();
void SkClipping_Dispose(SkClipping* clipping);
