/*
 * Maps numeric type ids to concrete classes and builds objects of them. Track_TypeFromName turns a
 * type name into the id that Track_New takes. Tracks with keys come with an empty store already
 * attached, while clip mask and group tracks are made bare. Key_New and Keyframe_New go through
 * one shared switch, WithKeyClass, so both accept exactly the same ids. A number without a case
 * creates nothing and yields null.
 */
#include "sequence/Sequence_Factory.h"

#include "vm/GC_Object.h"

#include <cstring>
#include <type_traits>

namespace {

// The store hangs off the track by a plain pointer, so the write barrier tells the collector about
// the new link as soon as it is set.
template <class Track>
CSequenceBaseTrack* WithStore()
{
    auto* track = new Track();
    auto* store = new typename Track::StoreType();
    track->m_pStore = store;
    GCWriteBarrier(track, store);
    return track;
}

// Calls f with a null pointer of the key class a type id names; false for another number.
template <class F>
bool WithKeyClass(int32_t type, F&& f)
{
    // The null pointer only carries a type: f reads the class from its parameter type and must not
    // dereference it. A case added here serves keys and keyframes at once.
    switch (type) {
    case TRACK_TYPE_GRAPHIC: f(static_cast<CGraphicTrackKey*>(nullptr)); return true;
    case TRACK_TYPE_AUDIO: f(static_cast<CAudioTrackKey*>(nullptr)); return true;
    case TRACK_TYPE_REAL: f(static_cast<CRealTrackKey*>(nullptr)); return true;
    case TRACK_TYPE_COLOR: f(static_cast<CColorTrackKey*>(nullptr)); return true;
    case TRACK_TYPE_BOOL: f(static_cast<CBoolTrackKey*>(nullptr)); return true;
    case TRACK_TYPE_STRING: f(static_cast<CStringTrackKey*>(nullptr)); return true;
    case TRACK_TYPE_SEQUENCE: f(static_cast<CSequenceTrackKey*>(nullptr)); return true;
    case TRACK_TYPE_SPRITE_FRAMES: f(static_cast<CSpriteFramesTrackKey*>(nullptr)); return true;
    case TRACK_TYPE_INSTANCE: f(static_cast<CInstanceTrackKey*>(nullptr)); return true;
    // Message and moment keys have no track class of their own, so no case of Track_New builds a
    // track for them.
    case 15: f(static_cast<CMessageEventKey*>(nullptr)); return true;
    case 16: f(static_cast<CMomentEventKey*>(nullptr)); return true;
    case TRACK_TYPE_TEXT: f(static_cast<CTextTrackKey*>(nullptr)); return true;
    default: return false;
    }
}

} // namespace

CSequenceBaseTrack* Track_New(int32_t type)
{
    switch (type) {
    case TRACK_TYPE_GRAPHIC: return WithStore<CSequenceGraphicTrack>();
    case TRACK_TYPE_AUDIO: return WithStore<CSequenceAudioTrack>();
    case TRACK_TYPE_REAL: return WithStore<CSequenceRealTrack>();
    case TRACK_TYPE_COLOR: return WithStore<CSequenceColorTrack>();
    case TRACK_TYPE_BOOL: return WithStore<CSequenceBoolTrack>();
    case TRACK_TYPE_STRING: return WithStore<CSequenceStringTrack>();
    case TRACK_TYPE_SEQUENCE: return WithStore<CSequenceSequenceTrack>();
    case TRACK_TYPE_SPRITE_FRAMES: return WithStore<CSequenceSpriteFramesTrack>();
    case TRACK_TYPE_INSTANCE: return WithStore<CSequenceInstanceTrack>();
    case TRACK_TYPE_TEXT: return WithStore<CSequenceTextTrack>();
    // These four types get no store, so m_pStore stays as their constructors leave it.
    case TRACK_TYPE_CLIPMASK: return new CSequenceClipMaskTrack();
    case TRACK_TYPE_CLIPMASK_MASK: return new CSequenceClipMask_MaskTrack();
    case TRACK_TYPE_CLIPMASK_SUBJECT: return new CSequenceClipMask_SubjectTrack();
    case TRACK_TYPE_GROUP: return new CSequenceGroupTrack();
    default: return nullptr;
    }
}

int32_t Track_TypeFromName(const char* name)
{
    static const struct
    {
        const char* name;
        int32_t type;
    } kTypes[] = {
        {"RealTrack", TRACK_TYPE_REAL},
        {"GraphicTrack", TRACK_TYPE_GRAPHIC},
        {"InstanceTrack", TRACK_TYPE_INSTANCE},
        {"ColourTrack", TRACK_TYPE_COLOR},
        {"SpriteFramesTrack", TRACK_TYPE_SPRITE_FRAMES},
        {"SequenceTrack", TRACK_TYPE_SEQUENCE},
        {"AudioTrack", TRACK_TYPE_AUDIO},
        {"TextTrack", TRACK_TYPE_TEXT},
        {"GroupTrack", TRACK_TYPE_GROUP},
        {"ClipMaskTrack", TRACK_TYPE_CLIPMASK},
        {"ClipMask_Mask", TRACK_TYPE_CLIPMASK_MASK},
        {"ClipMask_Subject", TRACK_TYPE_CLIPMASK_SUBJECT},
        {"StringTrack", TRACK_TYPE_STRING},
        {"BoolTrack", TRACK_TYPE_BOOL},
    };
    // Null and an unknown name both give 0, so the caller cannot tell them apart. The comparison
    // is case-sensitive: "RealTrack" is found, "realtrack" is not.
    if (!name)
        return 0;
    for (const auto& entry : kTypes)
        if (std::strcmp(name, entry.name) == 0)
            return entry.type;
    return 0;
}

CTrackKeyBase* Key_New(int32_t type)
{
    CTrackKeyBase* key = nullptr;
    // The parameter's type is a pointer such as CRealTrackKey*, so the pointer is stripped before
    // new. For an unknown id the lambda never runs and key stays null.
    WithKeyClass(type, [&](auto* kind) { key = new std::remove_pointer_t<decltype(kind)>(); });
    return key;
}

CKeyframeBase* Keyframe_New(int32_t type)
{
    CKeyframeBase* keyframe = nullptr;
    // Keyframe takes the pointer type itself, for example Keyframe<CRealTrackKey*>, so nothing is
    // stripped here as it is in Key_New.
    WithKeyClass(type, [&](auto* kind) { keyframe = new Keyframe<decltype(kind)>(); });
    return keyframe;
}
