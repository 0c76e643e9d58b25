#pragma once
// Keys: the data of one channel of one keyframe, in twelve kinds. Scripts may put a key of any
// kind into any keyframe, so code reaches a key only through Key_As, which answers null for an
// object that is not a key of the asked kind.
#include "sequence/Sequence_Base.h"

#include <cstdint>

class CAnimCurve;

// The key kinds; each key class names its own as kKeyKind.
enum : int32_t {
    KEY_KIND_AUDIO = 0,
    KEY_KIND_BOOL,
    KEY_KIND_COLOR,
    KEY_KIND_GRAPHIC,
    KEY_KIND_INSTANCE,
    KEY_KIND_MESSAGE_EVENT,
    KEY_KIND_MOMENT_EVENT,
    KEY_KIND_REAL,
    KEY_KIND_SEQUENCE,
    KEY_KIND_SPRITE_FRAMES,
    KEY_KIND_STRING,
    KEY_KIND_TEXT,
    KEY_KIND_COUNT,
};

class CTrackKeyBase : public CSequenceBaseClass
{
public:
    explicit CTrackKeyBase(int32_t keyKind);
    // Gives the key its script class and properties.
    virtual void BuildScriptView();

    int32_t m_channel = -1;
    const int32_t m_keyKind; // which of the twelve classes this key is
};

// The key as K, or null when obj is not a key of K's kind.
template <class K>
K* Key_As(ZqObjectBase* obj)
{
    if (!obj || obj->m_kind != OBJECT_KIND_SEQUENCE_KEY)
        return nullptr;
    auto* key = static_cast<CTrackKeyBase*>(obj);
    return key->m_keyKind == K::kKeyKind ? static_cast<K*>(key) : nullptr;
}

class CAudioTrackKey : public CTrackKeyBase
{
public:
    static constexpr int32_t kKeyKind = KEY_KIND_AUDIO;
    CAudioTrackKey();
    void BuildScriptView() override;
    int32_t m_soundIndex = -1;
    int32_t m_emitterIndex = -1;
    int32_t m_playbackMode = 0;
};

class CBoolTrackKey : public CTrackKeyBase
{
public:
    static constexpr int32_t kKeyKind = KEY_KIND_BOOL;
    CBoolTrackKey();
    void BuildScriptView() override;
    uint8_t m_value = 0;
};

// The curve of a real or colour key: one of the global table's (flag 0, by index) or one of its
// own (flag 1, index -1).
struct KeyCurveRef
{
    int32_t m_embedded = 0;
    int32_t m_curveIndex = -1;
    CAnimCurve* m_pEmbeddedCurve = nullptr;
};

class CColorTrackKey : public CTrackKeyBase
{
public:
    static constexpr int32_t kKeyKind = KEY_KIND_COLOR;
    CColorTrackKey();
    bool Mark(uint32_t* bitset, int32_t bitCount) override;
    void BuildScriptView() override;
    uint32_t m_colour = 0xFFFFFFFFu; // alpha in the top byte, red in the low one
    KeyCurveRef m_curve;
};

class CGraphicTrackKey : public CTrackKeyBase
{
public:
    static constexpr int32_t kKeyKind = KEY_KIND_GRAPHIC;
    CGraphicTrackKey();
    void BuildScriptView() override;
    int32_t m_spriteIndex = -1;
};

class CInstanceTrackKey : public CTrackKeyBase
{
public:
    static constexpr int32_t kKeyKind = KEY_KIND_INSTANCE;
    CInstanceTrackKey();
    void BuildScriptView() override;
    int32_t m_objectIndex = -1;
};

class CMessageEventKey : public CTrackKeyBase
{
public:
    static constexpr int32_t kKeyKind = KEY_KIND_MESSAGE_EVENT;
    CMessageEventKey();
    ~CMessageEventKey() override;
    void BuildScriptView() override;
    int32_t m_messageCount = 0;
    char** m_pMessages = nullptr; // owned texts
};

class CMomentEventKey : public CTrackKeyBase
{
public:
    static constexpr int32_t kKeyKind = KEY_KIND_MOMENT_EVENT;
    CMomentEventKey();
    ~CMomentEventKey() override;
    char* m_pEventName = nullptr; // the script function's name until it is resolved
};

class CRealTrackKey : public CTrackKeyBase
{
public:
    static constexpr int32_t kKeyKind = KEY_KIND_REAL;
    CRealTrackKey();
    bool Mark(uint32_t* bitset, int32_t bitCount) override;
    void BuildScriptView() override;
    float m_value = 0.0f;
    KeyCurveRef m_curve;
};

class CSequenceTrackKey : public CTrackKeyBase
{
public:
    static constexpr int32_t kKeyKind = KEY_KIND_SEQUENCE;
    CSequenceTrackKey();
    bool Mark(uint32_t* bitset, int32_t bitCount) override;
    void BuildScriptView() override;
    int32_t m_sequenceIndex = -1;
};

class CSpriteFramesTrackKey : public CTrackKeyBase
{
public:
    static constexpr int32_t kKeyKind = KEY_KIND_SPRITE_FRAMES;
    CSpriteFramesTrackKey();
    void BuildScriptView() override;
    int32_t m_imageIndex = 0;
};

class CStringTrackKey : public CTrackKeyBase
{
public:
    static constexpr int32_t kKeyKind = KEY_KIND_STRING;
    CStringTrackKey();
    ~CStringTrackKey() override;
    void BuildScriptView() override;
    char* m_pValue = nullptr;
};

class CTextTrackKey : public CTrackKeyBase
{
public:
    static constexpr int32_t kKeyKind = KEY_KIND_TEXT;
    CTextTrackKey();
    ~CTextTrackKey() override;
    void BuildScriptView() override;
    char* m_pText = nullptr;
    uint8_t m_wrap = 0;
    int32_t m_alignment = 0; // horizontal in the low byte, vertical in the next
    int32_t m_fontIndex = -1;
};
