// ds_map: a chained hash table of a fixed bucket count whose bucket order is the iteration
// order, with a lookup index beside the chains.
#include "data/Support_Data_Structures.h"

#include <algorithm>
#include <cstring>

#include "core/Crc32.h"
#include "core/Memory_Manager.h"
#include "vm/GC_Object.h"
#include "vm/Number_Text.h"
#include "vm/RefString.h"
#include "vm/RuntimeError.h"
#include "vm/Value_Convert.h"

// Hashes keys with a CRC and keeps each map entry in two structures at once: bucket chains, which
// fix the iteration order, and an open-addressed index from hash to node, which answers lookups.
// Append and Delete must keep both in step with the count. Maps with few buckets store just the
// occupied ones beside a bitmap, larger ones a full array, and a null m_pOccupied tells the two
// apart. Nodes come from chunks that are freed when the table is emptied. Numbers that are not
// reals are hashed as doubles, so an int32 5 and a real 5.0 share a hash.
uint32_t DsMap_HashKey(const RValue* key)
{
    switch (key->kind & KIND_MASK) {
    case VALUE_STRING:
        // The string keeps its length: no need to measure the text again.
        if (key->pRefString && key->pRefString->m_pString)
            return Crc32Buffer(key->pRefString->m_pString, size_t(key->pRefString->m_length));
        return Crc32String(nullptr);
    case VALUE_REAL:
        return Crc32Buffer(&key->val, sizeof(double));
    case VALUE_ARRAY:
    case VALUE_PTR:
    case VALUE_VEC3:
    case VALUE_OBJECT:
    case VALUE_VEC4:
    case VALUE_VEC44:
    case VALUE_ACCESSOR: {
        uint32_t bits = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(key->ptr));
        return Crc32Buffer(&bits, sizeof(bits));
    }
    case VALUE_UNDEFINED:
    case VALUE_UNSET:
        return 0;
    default: {
        double d = RValue_ToReal(key);
        return Crc32Buffer(&d, sizeof(double));
    }
    }
}

namespace {
// Folds the high bits into the low ones before masking, so hashes that differ only high up can
// still part. The mask must be a power of two minus one.
uint32_t IndexSlot(uint32_t hash, uint32_t mask)
{
    uint32_t h = hash ^ (hash >> 16);
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    return h & mask;
}

// The index slot that holds the chain of hash, or the empty slot where it would go.
uint32_t IndexFind(const DsHash* hash, uint32_t h)
{
    // Linear probing that wraps at the end of the table. It needs an allocated index, and it ends
    // because IndexAdd keeps at least half of the slots empty.
    uint32_t i = IndexSlot(h, hash->m_indexMask);
    while (hash->m_pIndex[i].m_pNode && hash->m_pIndex[i].m_hash != h)
        i = (i + 1) & hash->m_indexMask;
    return i;
}

// Sizes run 16, 32, 64 and so on, so the mask stays all ones.
void IndexGrow(DsHash* hash)
{
    uint32_t oldSize = hash->m_pIndex ? hash->m_indexMask + 1 : 0;
    uint32_t size = oldSize ? oldSize * 2 : 16;
    DsMapIndexSlot* old = hash->m_pIndex;
    // The new table has to start cleared, since a null m_pNode is what marks an empty slot.
    hash->m_pIndex = static_cast<DsMapIndexSlot*>(MM_ALLOC(sizeof(DsMapIndexSlot) * size, true));
    hash->m_indexMask = size - 1;
    // A slot carries the head of its same-hash chain, so moving the slot moves the whole chain and
    // m_indexUsed stays the same.
    for (uint32_t i = 0; i < oldSize; ++i)
        if (old[i].m_pNode)
            hash->m_pIndex[IndexFind(hash, old[i].m_hash)] = old[i];
    MM_FREE(old);
}

// Nodes with equal hashes share one slot and hang from each other through m_pSameHash, so
// m_indexUsed counts distinct hashes, not entries.
void IndexAdd(DsHash* hash, DsMapNode* node)
{
    node->m_pSameHash = nullptr;
    // Grows before the table is more than half full: with 16 slots and 8 used, 9 * 2 = 18 exceeds
    // 16 and the table becomes 32. This must come before the slot is looked up, because growing
    // replaces the table.
    if (!hash->m_pIndex || uint32_t(hash->m_indexUsed + 1) * 2 > hash->m_indexMask + 1)
        IndexGrow(hash);
    DsMapIndexSlot& slot = hash->m_pIndex[IndexFind(hash, node->m_hash)];
    if (!slot.m_pNode) {
        slot.m_pNode = node;
        slot.m_hash = node->m_hash;
        ++hash->m_indexUsed;
        return;
    }
    // New nodes go to the tail, so a lookup tries the older keys of one hash first.
    DsMapNode* tail = slot.m_pNode;
    while (tail->m_pSameHash)
        tail = tail->m_pSameHash;
    tail->m_pSameHash = node;
}

// The node must be in the index: the chain walk below has no end test for a node that is not
// there.
void IndexRemove(DsHash* hash, DsMapNode* node)
{
    uint32_t i = IndexFind(hash, node->m_hash);
    DsMapNode* head = hash->m_pIndex[i].m_pNode;
    if (head != node) {
        while (head->m_pSameHash != node)
            head = head->m_pSameHash;
        head->m_pSameHash = node->m_pSameHash;
        return;
    }
    // Another key of the same hash takes over the slot, which therefore stays in use.
    if (node->m_pSameHash) {
        hash->m_pIndex[i].m_pNode = node->m_pSameHash;
        return;
    }
    // Backward-shift deletion keeps every probe run unbroken.
    uint32_t mask = hash->m_indexMask;
    uint32_t hole = i;
    for (uint32_t j = (i + 1) & mask; hash->m_pIndex[j].m_pNode; j = (j + 1) & mask) {
        uint32_t home = IndexSlot(hash->m_pIndex[j].m_hash, mask);
        // Moves an entry back when its home slot does not lie after the hole, measured with
        // wrap-around. With mask 15, hole 14 and j 1, home 13 gives 4 >= 3 and moves, while home
        // 15 gives 2 >= 3 and stays, since a probe from 15 never passes 14.
        if (((j - home) & mask) >= ((j - hole) & mask)) {
            hash->m_pIndex[hole] = hash->m_pIndex[j];
            hole = j;
        }
    }
    hash->m_pIndex[hole].m_pNode = nullptr;
    --hash->m_indexUsed;
}

} // namespace

// A header followed directly by its node array. m_used counts the nodes handed out so far and does
// not go down when a node is freed; such nodes go to the map's free list.
struct DsMapChunk {
    DsMapChunk* m_pNext;
    int32_t m_capacity;
    int32_t m_used;
    DsMapNode* Nodes() { return reinterpret_cast<DsMapNode*>(this + 1); }
};
static_assert(sizeof(DsMapChunk) % alignof(DsMapNode) == 0, "nodes follow the chunk header");

namespace {
// A chunk fills one of the memory manager's largest small cells: large blocks freed and taken
// again by maps that come and go would be handed back to the system and faulted in afresh.
constexpr int32_t kChunkNodes = int32_t((512 - sizeof(DsMapChunk)) / sizeof(DsMapNode));
static_assert(kChunkNodes >= 4, "a chunk holds several nodes");
// Caps how large a single chunk of a big map may get.
constexpr int32_t kLargestChunkNodes = 8192;
constexpr size_t kSmallChunkBytes = sizeof(DsMapChunk) + sizeof(DsMapNode) * size_t(kChunkNodes);

// Reuses a freed node first, then takes the next one from the newest chunk. The memory is not
// cleared, so Append has to initialise key and value before it stores into them.
DsMapNode* NewNode(DsHash* hash)
{
    if (DsMapNode* node = hash->m_pFreeNodes) {
        hash->m_pFreeNodes = node->m_pNext;
        return node;
    }
    DsMapChunk* chunk = hash->m_pChunks;
    // Older chunks were full when a newer one was added, so looking at the head of the list is
    // enough.
    if (!chunk || chunk->m_used == chunk->m_capacity) {
        // A large map's chunks grow with it, so that its nodes lie in a few long runs that a walk
        // can fetch ahead in memory order.
        int32_t capacity = kChunkNodes;
        // A map of 5000 entries gets a chunk of 5000 more nodes, one of 20000 gets 8192.
        if (hash->m_count >= kChunkNodes * 8)
            capacity = std::min(hash->m_count, kLargestChunkNodes);
        auto* grown = static_cast<DsMapChunk*>(MM_ALLOC(sizeof(DsMapChunk) + sizeof(DsMapNode) * size_t(capacity), false));
        grown->m_pNext = chunk;
        grown->m_capacity = capacity;
        grown->m_used = 0;
        hash->m_pChunks = chunk = grown;
    }
    return &chunk->Nodes()[chunk->m_used++];
}

// The free list runs through m_pNext, so the node must already be out of its bucket chain and its
// values released.
void FreeNode(DsHash* hash, DsMapNode* node)
{
    node->m_pNext = hash->m_pFreeNodes;
    hash->m_pFreeNodes = node;
}

void FreeChunks(DsHash* hash)
{
    for (DsMapChunk* chunk = hash->m_pChunks; chunk;) {
        // The link lives in the chunk itself and must be read before the chunk is freed.
        DsMapChunk* next = chunk->m_pNext;
        MM_FREE(chunk);
        chunk = next;
    }
    hash->m_pChunks = nullptr;
    // The free nodes lay inside the chunks, so the list has to go with them.
    hash->m_pFreeNodes = nullptr;
}

// Relies on the entry being the first member of its node.
DsMapNode* NodeOf(DsMapEntry* entry) { return reinterpret_cast<DsMapNode*>(entry); }

// Bucket counts up to this keep a sparse bucket list; the rank of a bucket costs a popcount per
// 64 buckets.
constexpr int32_t kSparseBucketLimit = 4096;

// Rounds up: 64 buckets need one word, 65 need two.
int32_t OccupiedWords(const DsHash* hash) { return (hash->m_mask + 1 + 63) / 64; }

// Bucket 70 is bit 6 of word 1. Valid for a sparse list alone, where the bitmap exists.
bool HasBucket(const DsHash* hash, uint32_t b) { return (hash->m_pOccupied[b >> 6] >> (b & 63)) & 1u; }

// Position of bucket b among the present buckets.
int32_t BucketRank(const DsHash* hash, uint32_t b)
{
    // Counts the present buckets before b, which is also b's position in the packed array. With 3,
    // 10 and 70 present, bucket 70 has rank 2: two bits in word 0 and none below bit 6 in word 1.
    int32_t rank = 0;
    for (uint32_t w = 0; w < (b >> 6); ++w)
        rank += __builtin_popcountll(hash->m_pOccupied[w]);
    const uint64_t below = (b & 63) ? hash->m_pOccupied[b >> 6] & ((uint64_t(1) << (b & 63)) - 1) : 0;
    return rank + __builtin_popcountll(below);
}

// The bucket a node of this hash joins, made present if it was not.
DsMapBucket* BucketForAppend(DsHash* hash, uint32_t h)
{
    const uint32_t b = h & uint32_t(hash->m_mask);
    // A full array has a slot for each bucket, so the number is the position.
    if (!hash->m_pOccupied)
        return &hash->m_pBuckets[b];
    const int32_t rank = BucketRank(hash, b);
    if (HasBucket(hash, b))
        return &hash->m_pBuckets[rank];
    if (hash->m_bucketsUsed == hash->m_bucketCapacity) {
        // Grows 4, 8, 16 and so on, but not beyond the total number of buckets.
        const int32_t capacity = std::min(hash->m_bucketCapacity ? hash->m_bucketCapacity * 2 : 4, hash->m_mask + 1);
        MM_REALLOC_INTO(&hash->m_pBuckets, sizeof(DsMapBucket) * size_t(capacity));
        hash->m_bucketCapacity = capacity;
    }
    // Taken after the reallocation, which may have moved the array.
    DsMapBucket* bucket = &hash->m_pBuckets[rank];
    // Opening a gap at the rank keeps the packed buckets in bucket order, which is the order of
    // iteration.
    std::memmove(bucket + 1, bucket, sizeof(DsMapBucket) * size_t(hash->m_bucketsUsed - rank));
    bucket->m_pFirst = bucket->m_pLast = nullptr;
    hash->m_pOccupied[b >> 6] |= uint64_t(1) << (b & 63);
    ++hash->m_bucketsUsed;
    return bucket;
}

// The bucket holding a node of this hash (present: the node is in it).
DsMapBucket* BucketOfNode(DsHash* hash, uint32_t h)
{
    // The rank of an absent bucket would point at some other bucket, so this must run while the
    // node is still linked.
    const uint32_t b = h & uint32_t(hash->m_mask);
    return hash->m_pOccupied ? &hash->m_pBuckets[BucketRank(hash, b)] : &hash->m_pBuckets[b];
}

// A sparse list drops a bucket that has become empty, so the walk never visits it.
void DropBucketIfEmpty(DsHash* hash, uint32_t h, DsMapBucket* bucket)
{
    // A full array keeps its empty buckets; the walk skips them there.
    if (!hash->m_pOccupied || bucket->m_pFirst)
        return;
    const uint32_t b = h & uint32_t(hash->m_mask);
    const int32_t rank = int32_t(bucket - hash->m_pBuckets);
    std::memmove(bucket, bucket + 1, sizeof(DsMapBucket) * size_t(hash->m_bucketsUsed - rank - 1));
    // Bit, packed array and m_bucketsUsed must change together, or later ranks would point at the
    // wrong bucket.
    hash->m_pOccupied[b >> 6] &= ~(uint64_t(1) << (b & 63));
    --hash->m_bucketsUsed;
}
} // namespace

CDS_Map::CDS_Map(int32_t bucketCount) : m_pHash(new DsHash), m_serial(DS_NewSerial())
{
    // A count below 1 would leave no bucket at all; a script's huge count is held to what a
    // map can sensibly use.
    if (bucketCount < 1)
        bucketCount = 1;
    if (bucketCount > DS_MAX_MAP_BUCKETS)
        bucketCount = DS_MAX_MAP_BUCKETS;
    m_pHash->m_mask = bucketCount - 1;
    // A sparse map starts with the bitmap alone, 512 bytes at the limit of 4096 buckets, and gets
    // its bucket array with the first entry.
    if (bucketCount <= kSparseBucketLimit)
        m_pHash->m_pOccupied = static_cast<uint64_t*>(MM_ALLOC(sizeof(uint64_t) * size_t(OccupiedWords(m_pHash)), true));
    else
        m_pHash->m_pBuckets = static_cast<DsMapBucket*>(MM_ALLOC(sizeof(DsMapBucket) * size_t(bucketCount), true));
}

CDS_Map::~CDS_Map() { Free(); }

namespace {
// Keys are short: eight bytes at a time beats a library call.
bool SameBytes(const char* a, const char* b, size_t n)
{
    // Copying through memcpy allows text at any alignment. A length of 20 takes two steps of eight
    // and then four single bytes.
    for (; n >= 8; n -= 8, a += 8, b += 8) {
        uint64_t x, y;
        std::memcpy(&x, a, 8);
        std::memcpy(&y, b, 8);
        if (x != y)
            return false;
    }
    for (; n > 0; --n, ++a, ++b)
        if (*a != *b)
            return false;
    return true;
}

// The comparison of two keys of one hash, with the common pairs of kinds decided inline.
bool KeysEqual(const RValue* stored, const RValue* key)
{
    uint32_t a = stored->kind & KIND_MASK, b = key->kind & KIND_MASK;
    // Unequal reals are not settled here: they fall through to the comparison with g_DSPrecision
    // at the end.
    if (a == VALUE_REAL && b == VALUE_REAL && stored->val == key->val)
        return true;
    if (a == VALUE_STRING && b == VALUE_STRING) {
        const RefString* x = stored->pRefString;
        const RefString* y = key->pRefString;
        if (x == y)
            return true;
        // The lengths must match first, so the byte comparison does not run past the shorter text.
        if (x && y && x->m_pString && y->m_pString)
            return x->m_length == y->m_length && SameBytes(x->m_pString, y->m_pString, size_t(x->m_length));
    }
    return DS_CompareValues(stored, key, g_DSPrecision, false) == 0;
}
} // namespace

// Sees just the nodes whose full hash equals the given one, so the hash must come from
// DsMap_HashKey on the same key. A map that has no entries yet has no index and finds nothing.
DsMapNode* CDS_Map::Lookup(const RValue* key, uint32_t hash) const
{
    if (!m_pHash || !m_pHash->m_pIndex)
        return nullptr;
    for (DsMapNode* n = m_pHash->m_pIndex[IndexFind(m_pHash, hash)].m_pNode; n; n = n->m_pSameHash)
        if (KeysEqual(&n->m_entry.m_key, key))
            return n;
    return nullptr;
}

// The entry stays at its address while others are added, because chunks do not move; it ends when
// the entry is deleted or the map is emptied.
DsMapEntry* CDS_Map::FindValue(const RValue* key) const
{
    DsMapNode* n = Lookup(key, DsMap_HashKey(key));
    return n ? &n->m_entry : nullptr;
}

// Does not look for an existing key: the caller has done so and has attached the proxy as well.
// The hash is passed in to avoid computing it twice.
void CDS_Map::Append(const RValue* key, const RValue* value, uint32_t hash)
{
    DsMapNode* node = NewNode(m_pHash);
    // The node's memory may be fresh or left from a freed entry, so both records must be valid
    // before DS_StoreValue replaces them.
    RValue_SetUndefined(&node->m_entry.m_key);
    RValue_SetUndefined(&node->m_entry.m_value);
    if (DS_NeedsProxy(key) || DS_NeedsProxy(value)) {
        ContextStackScope scope(m_pProxy);
        DS_StoreValue(&node->m_entry.m_key, key);
        DS_StoreValue(&node->m_entry.m_value, value);
    } else {
        // Numbers and strings take no owner: nothing to push for the collector.
        DS_StoreValue(&node->m_entry.m_key, key);
        DS_StoreValue(&node->m_entry.m_value, value);
    }
    node->m_hash = hash;
    DsMapBucket* bucket = BucketForAppend(m_pHash, hash);
    // Joining at the tail keeps the entries of one bucket in the order they were added.
    node->m_pPrev = bucket->m_pLast;
    node->m_pNext = nullptr;
    if (bucket->m_pLast)
        bucket->m_pLast->m_pNext = node;
    else
        bucket->m_pFirst = node;
    bucket->m_pLast = node;
    IndexAdd(m_pHash, node);
    ++m_pHash->m_count;
}

// An existing key keeps its value, and the result is false.
bool CDS_Map::Add(const RValue* key, const RValue* value)
{
    uint32_t hash = DsMap_HashKey(key);
    if (Lookup(key, hash))
        return false;
    DS_AttachProxy(&m_pProxy, DS_KIND_MAP, this, key);
    DS_AttachProxy(&m_pProxy, DS_KIND_MAP, this, value);
    Append(key, value, hash);
    return true;
}

// A text wins over the number; with a null text the number is stored.
bool CDS_Map::AddValue(const char* key, double value, const char* text)
{
    RValue k, v;
    k.flags = 0;
    RValue_InitString(&k, key);
    if (text) {
        v.flags = 0;
        RValue_InitString(&v, text);
    } else {
        RValue_SetReal(&v, value);
    }
    bool added = Add(&k, &v);
    // These records belong to this function, so they are freed whether or not the entry was added.
    RValue_Free(&k);
    RValue_Free(&v);
    return added;
}

// Adds the key or overwrites its value. An existing entry keeps its place in the iteration order.
void CDS_Map::Set(const RValue* key, const RValue* value, RValue* oldValue)
{
    switch (key->kind & KIND_MASK) {
    case VALUE_REAL:
    case VALUE_STRING:
    case VALUE_ARRAY:
    case VALUE_PTR:
    case VALUE_UNDEFINED:
    case VALUE_OBJECT:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
    case VALUE_REF:
        break;
    default:
        // The kind is checked before anything changes, so a refused key leaves the map as it was.
        RuntimeError("Illegal key type for ds_map");
        return;
    }
    DS_AttachProxy(&m_pProxy, DS_KIND_MAP, this, key);
    DS_AttachProxy(&m_pProxy, DS_KIND_MAP, this, value);
    uint32_t hash = DsMap_HashKey(key);
    DsMapNode* n = Lookup(key, hash);
    if (!n) {
        // A new key has no earlier value, so the caller gets the new one back.
        if (oldValue)
            RValue_Assign(oldValue, value);
        Append(key, value, hash);
        return;
    }
    if (oldValue)
        RValue_Assign(oldValue, &n->m_entry.m_value);
    ContextStackScope scope(m_pProxy);
    // The key is stored again because an equal key may still be a different record, for example of
    // another number kind.
    DS_StoreValue(&n->m_entry.m_key, key);
    DS_StoreValue(&n->m_entry.m_value, value);
}

// Adds a missing key too; the result tells whether the key was there before. Unlike Set, it leaves
// the stored key alone.
bool CDS_Map::Replace(const RValue* key, const RValue* value)
{
    uint32_t hash = DsMap_HashKey(key);
    DsMapNode* n = Lookup(key, hash);
    if (!n) {
        DS_AttachProxy(&m_pProxy, DS_KIND_MAP, this, key);
        DS_AttachProxy(&m_pProxy, DS_KIND_MAP, this, value);
        Append(key, value, hash);
        return false;
    }
    DS_AttachProxy(&m_pProxy, DS_KIND_MAP, this, value);
    ContextStackScope scope(m_pProxy);
    DS_StoreValue(&n->m_entry.m_value, value);
    return true;
}

void CDS_Map::Delete(const RValue* key)
{
    DsMapNode* n = Lookup(key, DsMap_HashKey(key));
    if (!n)
        return;
    // Found before the node is unlinked, while its bucket is certain to be present.
    DsMapBucket* bucket = BucketOfNode(m_pHash, n->m_hash);
    if (n->m_pPrev)
        n->m_pPrev->m_pNext = n->m_pNext;
    else
        bucket->m_pFirst = n->m_pNext;
    if (n->m_pNext)
        n->m_pNext->m_pPrev = n->m_pPrev;
    else
        bucket->m_pLast = n->m_pPrev;
    // Must follow the unlinking, as it looks at whether the chain is now empty.
    DropBucketIfEmpty(m_pHash, n->m_hash, bucket);
    IndexRemove(m_pHash, n);
    RValue_Free(&n->m_entry.m_key);
    RValue_Free(&n->m_entry.m_value);
    // Comes last because it overwrites m_pNext and lets the next Append reuse the node.
    FreeNode(m_pHash, n);
    --m_pHash->m_count;
}

// Continues along the current chain, then moves to the next bucket. It reads the link of the entry
// it returned last, so that entry must not be deleted before the next call. At the end m_bucket
// becomes -1, and further calls keep returning null.
DsMapEntry* CDS_Map::Iterator::Next()
{
    if (m_pNode && m_pNode->m_pNext) {
        m_pNode = m_pNode->m_pNext;
        return &m_pNode->m_entry;
    }
    if (m_pNode)
        ++m_bucket;
    m_pNode = nullptr;
    if (!m_pHash || m_bucket < 0)
        return nullptr;
    if (m_pHash->m_pOccupied) {
        // The present buckets lie in bucket order: the walk counts through them.
        if (m_bucket >= m_pHash->m_bucketsUsed) {
            m_bucket = -1;
            return nullptr;
        }
        // Present buckets are not empty, since DropBucketIfEmpty removes those that become so;
        // m_pFirst can be used without a test.
        m_pNode = m_pHash->m_pBuckets[m_bucket].m_pFirst;
        return &m_pNode->m_entry;
    }
    for (; m_bucket <= m_pHash->m_mask; ++m_bucket) {
        if (m_pHash->m_pBuckets[m_bucket].m_pFirst) {
            m_pNode = m_pHash->m_pBuckets[m_bucket].m_pFirst;
            return &m_pNode->m_entry;
        }
    }
    m_bucket = -1;
    return nullptr;
}

DsMapEntry* CDS_Map::FirstEntry() const
{
    Iterator it(this);
    return it.Next();
}

// Hints at the used part of each chunk in memory order, so a following walk finds its nodes
// nearer. It changes nothing in the map.
void CDS_Map::PrefetchNodes() const
{
    if (!m_pHash)
        return;
    for (const DsMapChunk* chunk = m_pHash->m_pChunks; chunk; chunk = chunk->m_pNext) {
        const char* p = reinterpret_cast<const char*>(chunk);
        const size_t bytes = sizeof(DsMapChunk) + sizeof(DsMapNode) * size_t(chunk->m_used);
        for (size_t offset = 0; offset < bytes; offset += 64)
            __builtin_prefetch(p + offset);
    }
}

namespace {
// Containers up to this many entries are fetched through; larger ones are walked on their own.
constexpr int32_t kPrefetchEntries = 64;

// Reads the handle of a nested structure from its number. For other kinds the result is false and
// the output is left alone.
bool MarkedHandle(const RValue* v, int32_t* handle)
{
    switch (v->kind & KIND_MASK) {
    case VALUE_REAL:
    case VALUE_BOOL: *handle = TruncToInt32(v->val); return true;
    case VALUE_INT32:
    case VALUE_INT64: *handle = v->v32; return true;
    default: return false;
    }
}

// Each level reads only what the level before it has asked for: 0 fetches the map object, 1 its
// table, 2 the buckets and newest chunk, and from 3 on the entries' own values.
void PrefetchMap(const CDS_Map* map, int level)
{
    if (level == 0) {
        __builtin_prefetch(map);
        return;
    }
    const DsHash* hash = map->m_pHash;
    if (!hash)
        return;
    if (level == 1) {
        __builtin_prefetch(hash);
        return;
    }
    if (hash->m_count > kPrefetchEntries)
        return;
    if (level == 2) {
        // The newest chunk whole, without reading its header, which is not here yet.
        __builtin_prefetch(hash->m_pBuckets);
        const char* chunk = reinterpret_cast<const char*>(hash->m_pChunks);
        if (chunk)
            for (size_t offset = 0; offset < kSmallChunkBytes; offset += 64)
                __builtin_prefetch(chunk + offset);
        return;
    }
    // Freed nodes in a chunk hold undefined values or stale pointers that are only hinted at,
    // never read through.
    for (const DsMapChunk* chunk = hash->m_pChunks; chunk; chunk = chunk->m_pNext) {
        const DsMapNode* nodes = reinterpret_cast<const DsMapNode*>(chunk + 1);
        for (int32_t i = 0; i < chunk->m_used; ++i) {
            // Taking off the three levels used here starts a nested value at its own level 0.
            DS_PrefetchValue(&nodes[i].m_entry.m_key, level - 3);
            DS_PrefetchValue(&nodes[i].m_entry.m_value, level - 3);
        }
    }
}

// Like PrefetchMap with one step less: the list object, then its elements, then what the elements
// refer to.
void PrefetchList(const CDS_List* list, int level)
{
    if (level == 0) {
        __builtin_prefetch(list);
        return;
    }
    if (list->m_count > kPrefetchEntries || !list->m_pElements)
        return;
    if (level == 1) {
        const char* p = reinterpret_cast<const char*>(list->m_pElements);
        for (size_t offset = 0; offset < sizeof(RValue) * size_t(list->m_count); offset += 64)
            __builtin_prefetch(p + offset);
        return;
    }
    for (int32_t i = 0; i < list->m_count; ++i)
        DS_PrefetchValue(&list->m_pElements[i], level - 2);
}
} // namespace

// Calls itself through PrefetchMap and PrefetchList for nested structures. Each nesting lowers the
// level by two or three, so the recursion ends even when containers refer to each other in a
// circle.
void DS_PrefetchValue(const RValue* v, int level)
{
    const uint32_t marks = v->kind & DS_MARKS;
    int32_t handle = 0;
    if (marks == 0) {
        // The text shares the record's block.
        if (level == 0 && (v->kind & KIND_MASK) == VALUE_STRING)
            __builtin_prefetch(v->pRefString);
        return;
    }
    if (!MarkedHandle(v, &handle))
        return;
    if (marks & DS_MARK_MAP) {
        // A handle that no longer names a map gives null and is passed over. A marked value
        // without the map mark is looked up among the lists.
        if (const CDS_Map* map = g_DSMaps.Get(handle))
            PrefetchMap(map, level);
    } else if (const CDS_List* list = g_DSLists.Get(handle)) {
        PrefetchList(list, level);
    }
}

// Walks the whole map, so the cost grows with the number of entries.
DsMapEntry* CDS_Map::LastEntry() const
{
    Iterator it(this);
    DsMapEntry* last = nullptr;
    while (DsMapEntry* e = it.Next())
        last = e;
    return last;
}

// Searches by walking and comparing rather than by hash. Null means the key is last or not
// present.
DsMapEntry* CDS_Map::NextEntry(const RValue* key) const
{
    Iterator it(this);
    while (DsMapEntry* e = it.Next())
        if (DS_CompareValues(key, &e->m_key, g_DSPrecision, false) == 0)
            return it.Next();
    return nullptr;
}

// Null stands both for the first key, which has none before it, and for a key that is not found.
DsMapEntry* CDS_Map::PrevEntry(const RValue* key) const
{
    Iterator it(this);
    DsMapEntry* previous = nullptr;
    while (DsMapEntry* e = it.Next()) {
        if (DS_CompareValues(key, &e->m_key, g_DSPrecision, false) == 0)
            return previous;
        previous = e;
    }
    return nullptr;
}

// Releases the entries, chunks and index but keeps the buckets and bitmap memory for reuse. Nested
// structures are not destroyed here; Clear does that beforehand.
void CDS_Map::EmptyTable()
{
    if (!m_pHash)
        return;
    const int32_t buckets = m_pHash->m_pOccupied ? m_pHash->m_bucketsUsed : m_pHash->m_mask + 1;
    for (int32_t b = 0; b < buckets; ++b) {
        DsMapNode* n = m_pHash->m_pBuckets[b].m_pFirst;
        m_pHash->m_pBuckets[b].m_pFirst = m_pHash->m_pBuckets[b].m_pLast = nullptr;
        // Freeing the values does not touch the links: the nodes stay readable until FreeChunks.
        for (; n; n = n->m_pNext) {
            RValue_Free(&n->m_entry.m_key);
            RValue_Free(&n->m_entry.m_value);
        }
    }
    if (m_pHash->m_pOccupied) {
        std::memset(m_pHash->m_pOccupied, 0, sizeof(uint64_t) * size_t(OccupiedWords(m_pHash)));
        m_pHash->m_bucketsUsed = 0;
    }
    FreeChunks(m_pHash);
    MM_FREE(m_pHash->m_pIndex);
    // Lookup takes a null index as an empty map, and the next add starts again at 16 slots.
    m_pHash->m_pIndex = nullptr;
    m_pHash->m_indexMask = 0;
    m_pHash->m_indexUsed = 0;
    m_pHash->m_count = 0;
}

// A null source changes nothing. This map keeps its own bucket count, so its iteration order can
// differ from the source's.
void CDS_Map::Copy(const CDS_Map* source)
{
    if (source == this || !source)
        return;
    EmptyTable();
    if (source->m_pProxy)
        DS_AttachProxy(&m_pProxy, DS_KIND_MAP, this, nullptr);
    Iterator it(source);
    // The source's keys are already distinct and their hashes stored, so the entries go in without
    // a lookup or a new hash.
    while (DsMapEntry* e = it.Next())
        Append(&e->m_key, &e->m_value, NodeOf(e)->m_hash);
}

void CDS_Map::Clear()
{
    DsMutexScope lock;
    // Destroying a nested structure can lead back to this map; the flag turns that call into a
    // no-op while the walk is under way.
    if (m_clearing || !m_pHash)
        return;
    m_clearing = true;
    // Nested structures go in a pass of their own, while the table is still whole; EmptyTable then
    // releases the values.
    Iterator it(this);
    while (DsMapEntry* e = it.Next())
        if (e->m_value.kind & DS_MARKS)
            DS_DestroyNested(&e->m_value);
    EmptyTable();
    m_clearing = false;
    DS_ReleaseProxy(&m_pProxy);
}

void CDS_Map::Free()
{
    if (!m_pHash)
        return;
    // Clear needs the buckets and bitmap, so they are freed after it.
    Clear();
    MM_FREE(m_pHash->m_pBuckets);
    MM_FREE(m_pHash->m_pOccupied);
    delete m_pHash;
    // The null marks the map as freed: a second Free, lookups and clears return at once.
    m_pHash = nullptr;
    DS_ReleaseProxy(&m_pProxy);
}
