#pragma once
// Layers and the eight kinds of layer element. Every room (template or runtime copy) keeps its
// layers in ascending depth; every layer keeps its elements in drawing order. Records come from
// pools and go back to them: once a pool has grown, making and destroying layers and elements
// costs no allocation.

#include "game/Room.h"
#include "vm/RValue.h"

#include <cstdint>

class CInstance;
class CRoom;
class Layer_GCProxy;
struct RoomTile;
struct RoomTileEntry;

enum LayerElementType : int32_t {
    eLayerElement_Background = 1,
    eLayerElement_Instance = 2,
    eLayerElement_TileBlock = 3,
    eLayerElement_Sprite = 4,
    eLayerElement_Tilemap = 5,
    eLayerElement_Particle = 6,
    eLayerElement_Tile = 7,
    eLayerElement_Sequence = 8,
};

// One parameter of a layer's effect: type code 1 (floats and colours, 4 bytes a value) or 4
// (owned texts); codes 2 and 3 are 4- and 1-byte values other owners may give.
struct LayerEffectParam
{
    char* name = nullptr;
    int32_t type = 0;
    int32_t count = 0;
    void* values = nullptr;
};

struct LayerEffectParams
{
    char* effectName = nullptr;
    int32_t count = 0;
    LayerEffectParam* params = nullptr;
    bool affectsSingleLayer = false;

    // A deep copy: names, values and texts are the copy's own.
    static LayerEffectParams* Copy(const LayerEffectParams* source);
    static void Free(LayerEffectParams* params);
};

struct CLayerElement;

struct CLayer
{
    int32_t m_id = -1;
    int32_t m_depth = 0;
    float m_xoffset = 0.0f;
    float m_yoffset = 0.0f;
    float m_hspeed = 0.0f;
    float m_vspeed = 0.0f;
    bool m_visible = true;
    bool m_beingDestroyed = false;
    bool m_dynamic = false;
    char* m_pName = nullptr; // in the game data image (never freed) or an owned copy
    RValue m_beginScript;
    RValue m_endScript;
    bool m_effectEnabled = true;
    bool m_effectRequested = true;
    RValue m_effect;
    LayerEffectParams* m_pEffectParams = nullptr;
    int32_t m_shaderID = -1;
    CLayerElement* m_elementsHead = nullptr;
    CLayerElement* m_elementsTail = nullptr;
    int32_t m_elementCount = 0;
    CLayer* m_pNext = nullptr;
    CLayer* m_pPrev = nullptr;
    Layer_GCProxy* m_pProxy = nullptr;

    CLayer();
    // Frees the owned name and effect parameters and detaches the proxy.
    void FreeContents();

    // The three script values; the scripts raise "<name> :: invalid script reference" for a value
    // that is neither a number nor a method.
    void SetBeginScript(const RValue& value);
    void SetEndScript(const RValue& value);
    void SetEffect(const RValue& value);
    bool HasBeginScript() const;
    bool HasEndScript() const;
};

struct CLayerElement
{
    int32_t m_type = 0;
    int32_t m_id = -1;
    bool m_bRuntimeDataInitialised = false;
    const char* m_pName = nullptr; // never freed by the element
    CLayer* m_pLayer = nullptr;
    CLayerElement* m_pNext = nullptr;
    CLayerElement* m_pPrev = nullptr;
};

struct LayerBackgroundData
{
    bool visible;
    bool foreground;
    int32_t spriteIndex;
    bool htiled;
    bool vtiled;
    float xscale;
    float yscale;
    bool stretch;
    int32_t blend;
    float alpha;
    float imageIndex;
    float imageSpeed;
    int32_t speedType;
};

struct CLayerBackgroundElement : CLayerElement
{
    LayerBackgroundData* m_pBackground = nullptr;
};

struct CLayerInstanceElement : CLayerElement
{
    int32_t m_instanceID = -1;
    CInstance* m_pInstance = nullptr;
};

// 32 legacy tiles of a tile-block element.
struct TileBlock
{
    RoomTile tiles[32];
    int32_t used = 0;
    TileBlock* m_pNext = nullptr;
    TileBlock* m_pPrev = nullptr;
};

struct CLayerTileBlockElement : CLayerElement
{
    // A count followed by that many pointers to 48-byte tile entries.
    uint8_t* m_pTiles = nullptr;
    int32_t m_tileCount = 0;
    TileBlock* m_blocksHead = nullptr;
    TileBlock* m_blocksTail = nullptr;
    int32_t m_blockCount = 0;
};

struct CLayerSpriteElement : CLayerElement
{
    int32_t m_spriteIndex = -1;
    float m_sequencePos = 0.0f;
    float m_sequenceDir = 1.0f;
    float m_imageIndex = 0.0f;
    float m_imageSpeed = 1.0f;
    int32_t m_speedType = 0;
    float m_imageScaleX = 1.0f;
    float m_imageScaleY = 1.0f;
    float m_imageAngle = 0.0f;
    int32_t m_imageBlend = -1;
    float m_imageAlpha = 1.0f;
    float m_x = 0.0f;
    float m_y = 0.0f;
};

constexpr uint32_t TILE_MASK_DEFAULT = 0x7FFFFFFF;
// ANDed with a tilemap's own mask onto a copy of each tile word before it is drawn or tested.
extern uint32_t g_TilemapGlobalMask;

struct CLayerTilemapElement : CLayerElement
{
    int32_t m_backgroundIndex = -1;
    float m_x = 0.0f;
    float m_y = 0.0f;
    int32_t m_mapWidth = 0;
    int32_t m_mapHeight = 0;
    float m_frame = 0.0f;
    uint32_t* m_pTiles = nullptr; // owned unless it lies in the game data image
    uint32_t m_tileMask = TILE_MASK_DEFAULT;
};

struct CLayerParticleElement : CLayerElement
{
    int32_t m_systemID = -1;
};

struct CLayerTileElement : CLayerElement
{
    bool m_visible = false;
    int32_t m_index = -1;
    float m_x = 0.0f;
    float m_y = 0.0f;
    int32_t m_w = 0;
    int32_t m_h = 0;
    float m_xscale = 1.0f;
    float m_yscale = 1.0f;
    float m_reserved = 0.0f;
    int32_t m_blend = -1;
    float m_alpha = 1.0f;
    int32_t m_xo = 0;
    int32_t m_yo = 0;
};

struct CLayerSequenceElement : CLayerElement
{
    int32_t m_sequenceIndex = -1;
    int32_t m_instanceIndex = -1;
    float m_speedScale = 1.0f;
    int32_t m_speedType = 0;
    float m_imageScaleX = 1.0f;
    float m_imageScaleY = 1.0f;
    float m_imageAngle = 0.0f;
    int32_t m_imageBlend = -1;
    float m_imageAlpha = 1.0f;
    float m_x = 0.0f;
    float m_y = 0.0f;
    float m_headPosition = 0.0f;
    uint32_t m_overrides = 0;
};

// ---- pools (Layer_Pools.cpp) ----

enum LayerPoolKind : int {
    eLayerPool_Layer,
    eLayerPool_Background,
    eLayerPool_Instance,
    eLayerPool_TileBlockElement,
    eLayerPool_Sprite,
    eLayerPool_Tilemap,
    eLayerPool_Particle,
    eLayerPool_Tile,
    eLayerPool_Sequence,
    eLayerPool_TileBlock,
    eLayerPool_Count,
};

// Fills all ten pools, sets the global tile mask to its default and drops the layer script
// instance. Runs once, on the first load of a room's layers.
void InitLayerPools();
extern bool g_LayerPoolsReady;

CLayer* NewLayer();
void ReleaseLayer(CLayer* layer);
// A fresh element of a kind (1 to 8), with its defaults; null for another code.
CLayerElement* NewLayerElement(int32_t type);
CLayerBackgroundElement* NewBackgroundElement();
CLayerInstanceElement* NewInstanceElement();
CLayerSpriteElement* NewSpriteElement();
CLayerTilemapElement* NewTilemapElement();
CLayerParticleElement* NewParticleSystemElement();
CLayerTileElement* NewTileElement();
CLayerSequenceElement* NewSequenceElement();
CLayerTileBlockElement* NewTileBlockElement();
TileBlock* NewTileBlock();
void ReleaseTileBlock(TileBlock* block);
void ReleaseInstanceElement(CLayerInstanceElement* element);
// Frees an element's owned contents, resets it and puts it back on its pool.
void ReleaseLayerElement(CLayerElement* element);

// Records made by a pool so far (free and taken), and its next batch size: how the pools grow.
int32_t LayerPool_Allocated(LayerPoolKind kind);
int32_t LayerPool_BatchSize(LayerPoolKind kind);

// ---- ids ----

extern int32_t g_LayerIdCounter;
extern int32_t g_MaxLayerIdInData;
extern int32_t g_ElementIdCounter;
// Lets a loader that makes a layer raise the highest data layer id.
void SetMaxLayerIdInData(int32_t id);
int32_t NewLayerId();

// The room index the layer built-ins address (-1: the current room).
extern int32_t g_LayerTargetRoom;
// The detached instance that layer scripts given as script indexes run on; null when none.
extern CInstance* g_LayerScriptInstance;
void LayerScriptInstance_Ensure();
void LayerScriptInstance_Drop();
