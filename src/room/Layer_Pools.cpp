// The ten pools of layer records, the two id sequences and the effect-parameter records.
#include "room/Layer.h"

#include "core/Memory_Manager.h"
#include "room/Room_Layers.h"
#include "core/Game_Data.h"

#include <cstring>
#include <new>
#include <vector>

// Hands out and takes back the records that make up room layers, numbers new layers, and
// deep-copies or frees effect parameters. Each record type has its own pool, a linked list of free
// records that grows in batches. A taken record leaves the list with cleared links. On release,
// whatever the record owns is freed first, then the record is rebuilt in place and pushed back, so
// the next taker finds it freshly constructed. The element type set on taking decides which pool
// gets the record back.
int32_t g_LayerIdCounter = 0;
int32_t g_MaxLayerIdInData = 0;
int32_t g_ElementIdCounter = 0;
int32_t g_LayerTargetRoom = -1;
uint32_t g_TilemapGlobalMask = TILE_MASK_DEFAULT;
bool g_LayerPoolsReady = false;

namespace {

// A free list threaded through the records' own links. Batches are kept for the whole run:
// records are never handed back to the memory manager.
template <typename T> struct Pool
{
    T* head = nullptr;
    // Must equal the length of the list at head, since Take tests this count and not the pointer.
    int32_t freeCount = 0;
    // Size of the next refill, not of the last one made.
    int32_t batch;
    int32_t allocated = 0;
    std::vector<T*> batches;

    explicit Pool(int32_t initial) : batch(initial) {}

    // Runs the destructor and constructs anew in the same memory, so nothing from the previous use
    // survives. Any buffer the record owns through a raw pointer must be freed before this,
    // because the pointer is lost here.
    void Reset(T* record)
    {
        record->~T();
        new (record) T();
    }

    // Overwrites both links, so a caller walking a list of records has to read the next link
    // before releasing one.
    void Push(T* record)
    {
        record->m_pPrev = nullptr;
        record->m_pNext = head;
        if (head)
            head->m_pPrev = record;
        head = record;
        ++freeCount;
    }

    void Fill(int32_t n)
    {
        T* block = static_cast<T*>(::operator new(sizeof(T) * size_t(n)));
        batches.push_back(block);
        allocated += n;
        // Runs backwards because Push adds at the head: block[0] is pushed last, and records are
        // then taken in ascending address order.
        for (int32_t i = n - 1; i >= 0; --i) {
            new (&block[i]) T();
            Push(&block[i]);
        }
    }

    T* Take()
    {
        // The batch doubles only here, after the fill. The layer pool starts with 32 records; the
        // 33rd taken at once adds 32 more (64 in all), the 65th adds 64 (128 in all).
        if (freeCount == 0) {
            Fill(batch);
            batch *= 2;
        }
        T* record = head;
        head = static_cast<T*>(record->m_pNext);
        if (head)
            head->m_pPrev = nullptr;
        --freeCount;
        // Cuts the record off from the free list, so that it can be linked into a layer's list
        // without dragging free records along.
        record->m_pNext = record->m_pPrev = nullptr;
        return record;
    }
};

// Constructing a pool allocates no records; the number is just its first batch size. Memory is
// taken by InitLayerPools or by the first Take, whichever comes first.
Pool<CLayer> s_layers(32);
Pool<CLayerBackgroundElement> s_backgrounds(32);
Pool<CLayerInstanceElement> s_instances(256);
Pool<CLayerTileBlockElement> s_tileBlockElements(32);
Pool<CLayerSpriteElement> s_sprites(64);
Pool<CLayerTilemapElement> s_tilemaps(32);
Pool<CLayerParticleElement> s_particles(32);
Pool<CLayerTileElement> s_tiles(1024);
Pool<CLayerSequenceElement> s_sequences(32);
Pool<TileBlock> s_tileBlocks(32);

template <typename T> T* TakeElement(Pool<T>& pool, int32_t type)
{
    T* e = pool.Take();
    e->m_type = type;
    return e;
}

// The element must really be of the pool's type: the downcast is unchecked, and a wrong pool would
// rebuild the memory as another type.
template <typename T> void PutBack(Pool<T>& pool, CLayerElement* e)
{
    T* record = static_cast<T*>(e);
    pool.Reset(record);
    pool.Push(record);
}

// The first fill makes a pool's first batch without doubling: a pool made with n records is
// refilled with n, then 2n, then 4n.
template <typename T> void FillOnce(Pool<T>& pool)
{
    if (pool.allocated == 0)
        pool.Fill(pool.batch);
}

void FreeTileBlocks(CLayerTileBlockElement* e)
{
    for (TileBlock* b = e->m_blocksHead; b;) {
        // Read before the release, which relinks the block into the free list; following b
        // afterwards would walk free blocks.
        TileBlock* next = b->m_pNext;
        ReleaseTileBlock(b);
        b = next;
    }
    e->m_blocksHead = e->m_blocksTail = nullptr;
    e->m_blockCount = 0;
}

} // namespace

// May run again: filled pools are left as they are, while the tile mask is set back to its default
// and the detached script instance is dropped each time.
void InitLayerPools()
{
    FillOnce(s_layers);
    FillOnce(s_backgrounds);
    FillOnce(s_instances);
    FillOnce(s_tileBlockElements);
    FillOnce(s_sprites);
    FillOnce(s_tilemaps);
    FillOnce(s_particles);
    FillOnce(s_tiles);
    FillOnce(s_sequences);
    FillOnce(s_tileBlocks);
    g_TilemapGlobalMask = TILE_MASK_DEFAULT;
    LayerScriptInstance_Drop();
    g_LayerPoolsReady = true;
}

CLayer* NewLayer() { return s_layers.Take(); }

void ReleaseLayer(CLayer* layer)
{
    if (!layer)
        return;
    // Has to come before Reset, while the layer still holds its name, effect parameters and script
    // values. It does not release the layer's elements; that is a separate step through
    // ReleaseLayerElement.
    layer->FreeContents();
    s_layers.Reset(layer);
    s_layers.Push(layer);
}

CLayerBackgroundElement* NewBackgroundElement() { return TakeElement(s_backgrounds, eLayerElement_Background); }
CLayerInstanceElement* NewInstanceElement() { return TakeElement(s_instances, eLayerElement_Instance); }
CLayerTileBlockElement* NewTileBlockElement() { return TakeElement(s_tileBlockElements, eLayerElement_TileBlock); }
CLayerSpriteElement* NewSpriteElement() { return TakeElement(s_sprites, eLayerElement_Sprite); }
CLayerTilemapElement* NewTilemapElement() { return TakeElement(s_tilemaps, eLayerElement_Tilemap); }
CLayerParticleElement* NewParticleSystemElement() { return TakeElement(s_particles, eLayerElement_Particle); }
CLayerTileElement* NewTileElement() { return TakeElement(s_tiles, eLayerElement_Tile); }
CLayerSequenceElement* NewSequenceElement() { return TakeElement(s_sequences, eLayerElement_Sequence); }
TileBlock* NewTileBlock() { return s_tileBlocks.Take(); }

// Takes no null, unlike ReleaseLayer and ReleaseLayerElement.
void ReleaseTileBlock(TileBlock* block)
{
    s_tileBlocks.Reset(block);
    s_tileBlocks.Push(block);
}

// Gives null for a type without a pool, so callers passing a type from outside need to check the
// result.
CLayerElement* NewLayerElement(int32_t type)
{
    switch (type) {
    case eLayerElement_Background: return NewBackgroundElement();
    case eLayerElement_Instance: return NewInstanceElement();
    case eLayerElement_TileBlock: return NewTileBlockElement();
    case eLayerElement_Sprite: return NewSpriteElement();
    case eLayerElement_Tilemap: return NewTilemapElement();
    case eLayerElement_Particle: return NewParticleSystemElement();
    case eLayerElement_Tile: return NewTileElement();
    case eLayerElement_Sequence: return NewSequenceElement();
    default: return nullptr;
    }
}

// Direct way back for instance elements, skipping the type switch; the element must not be null.
// The instance it refers to is left alone.
void ReleaseInstanceElement(CLayerInstanceElement* element)
{
    PutBack(s_instances, element);
}

void ReleaseLayerElement(CLayerElement* e)
{
    if (!e)
        return;
    // The type has to be read before PutBack, since Reset rebuilds the record.
    switch (e->m_type) {
    case eLayerElement_Background: {
        auto* b = static_cast<CLayerBackgroundElement*>(e);
        MM_FREE(b->m_pBackground);
        PutBack(s_backgrounds, e);
        break;
    }
    case eLayerElement_Instance: PutBack(s_instances, e); break;
    case eLayerElement_TileBlock: {
        auto* t = static_cast<CLayerTileBlockElement*>(e);
        MM_FREE(t->m_pTiles);
        FreeTileBlocks(t);
        PutBack(s_tileBlockElements, e);
        break;
    }
    case eLayerElement_Sprite: PutBack(s_sprites, e); break;
    case eLayerElement_Tilemap: {
        auto* t = static_cast<CLayerTilemapElement*>(e);
        // Tile data may lie inside the loaded game data, which is not a separate allocation and
        // must not be freed here.
        if (t->m_pTiles && !IsInGameData(t->m_pTiles))
            MM_FREE(t->m_pTiles);
        PutBack(s_tilemaps, e);
        break;
    }
    case eLayerElement_Particle: PutBack(s_particles, e); break;
    case eLayerElement_Tile: PutBack(s_tiles, e); break;
    case eLayerElement_Sequence: PutBack(s_sequences, e); break;
    default: break;
    }
}

// Counts records in use as well as free ones, so the number never falls when records are released.
int32_t LayerPool_Allocated(LayerPoolKind kind)
{
    switch (kind) {
    case eLayerPool_Layer: return s_layers.allocated;
    case eLayerPool_Background: return s_backgrounds.allocated;
    case eLayerPool_Instance: return s_instances.allocated;
    case eLayerPool_TileBlockElement: return s_tileBlockElements.allocated;
    case eLayerPool_Sprite: return s_sprites.allocated;
    case eLayerPool_Tilemap: return s_tilemaps.allocated;
    case eLayerPool_Particle: return s_particles.allocated;
    case eLayerPool_Tile: return s_tiles.allocated;
    case eLayerPool_Sequence: return s_sequences.allocated;
    case eLayerPool_TileBlock: return s_tileBlocks.allocated;
    default: return 0;
    }
}

// Reports the next refill size for four of the pools and 0 for the other kinds.
int32_t LayerPool_BatchSize(LayerPoolKind kind)
{
    switch (kind) {
    case eLayerPool_Layer: return s_layers.batch;
    case eLayerPool_Instance: return s_instances.batch;
    case eLayerPool_Sprite: return s_sprites.batch;
    case eLayerPool_Tile: return s_tiles.batch;
    default: return 0;
    }
}

void Layer_Init()
{
    // A new reading of the game data numbers its layers and elements afresh.
    g_LayerIdCounter = 0;
    g_MaxLayerIdInData = 0;
    g_ElementIdCounter = 0;
    g_LayerTargetRoom = -1;
}

void SetMaxLayerIdInData(int32_t id)
{
    // Keeps the highest id seen, so the ids can be reported in any order.
    if (id > g_MaxLayerIdInData)
        g_MaxLayerIdInData = id;
}

int32_t NewLayerId()
{
    // Continues above both sequences, so a new id cannot match one from the data. With 40 as the
    // highest data id and the counter at 0, the first call gives 41 and the next 42.
    g_LayerIdCounter = (g_LayerIdCounter > g_MaxLayerIdInData ? g_LayerIdCounter : g_MaxLayerIdInData) + 1;
    return g_LayerIdCounter;
}

// ---- effect parameters ----

LayerEffectParams* LayerEffectParams::Copy(const LayerEffectParams* source)
{
    if (!source)
        return nullptr;
    auto* copy = static_cast<LayerEffectParams*>(MM_ALLOC(sizeof(LayerEffectParams), true));
    copy->effectName = MM_CopyText(source->effectName);
    copy->affectsSingleLayer = source->affectsSingleLayer;
    copy->count = source->count;
    if (source->count > 0)
        copy->params = static_cast<LayerEffectParam*>(MM_ALLOC(sizeof(LayerEffectParam) * size_t(source->count), true));
    for (int32_t i = 0; i < source->count; ++i) {
        const LayerEffectParam& from = source->params[i];
        LayerEffectParam& to = copy->params[i];
        to.name = MM_CopyText(from.name);
        to.type = from.type;
        to.count = from.count;
        if (from.count <= 0 || !from.values)
            continue;
        switch (from.type) {
        case 1:
        case 2:
        case 3: {
            // Type 3 values take one byte each, types 1 and 2 four: five values make 5 bytes or
            // 20.
            const size_t bytes = size_t(from.count) * (from.type == 3 ? 1 : 4);
            to.values = MM_ALLOC(bytes, false);
            std::memcpy(to.values, from.values, bytes);
            break;
        }
        case 4: {
            // Type 4 values are an array of text pointers. Each text is duplicated too, as copying
            // just the pointers would make Free release the same texts twice.
            auto** texts = static_cast<char**>(MM_ALLOC(sizeof(char*) * size_t(from.count), true));
            for (int32_t k = 0; k < from.count; ++k)
                texts[k] = MM_CopyText(static_cast<char**>(from.values)[k]);
            to.values = texts;
            break;
        }
        default:
            to.count = from.count;
            break;
        }
    }
    return copy;
}

void LayerEffectParams::Free(LayerEffectParams* params)
{
    if (!params)
        return;
    for (int32_t i = 0; i < params->count; ++i) {
        LayerEffectParam& p = params->params[i];
        MM_FREE(p.name);
        // The texts go before the array that holds their pointers. The check on values matters
        // because a parameter can carry a count above 0 without any values.
        if (p.type == 4 && p.values)
            for (int32_t k = 0; k < p.count; ++k)
                MM_FREE(static_cast<char**>(p.values)[k]);
        MM_FREE(p.values);
    }
    MM_FREE(params->params);
    MM_FREE(params->effectName);
    MM_FREE(params);
}
