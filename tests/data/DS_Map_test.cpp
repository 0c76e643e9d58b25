// ds_map: keys, iteration order and the lookup index.
#include "DsFixture.h"

#include <algorithm>
#include <map>
#include <random>

#include "core/Crc32.h"

namespace {
// Walks a map with its iterator and returns the keys as text, so that the tests can compare a
// whole walk with an expected list. The tests work out the expected order apart from the map: they
// take each key's hash, mask it to a bucket number and stable-sort by that number. Others check
// which keys count as one, what the setters report back, and that lookups agree with a plain
// reference map after many random adds and deletes. Nothing is shared between tests but the
// fixture, whose precision of 1e-08 matters for number keys.
std::vector<std::string> KeysInOrder(const CDS_Map& map)
{
    std::vector<std::string> keys;
    CDS_Map::Iterator it(&map);
    // Next() gives null at the end of the walk. A key without text appears as std::to_string of
    // its number, so the key 1 reads "1.000000".
    while (DsMapEntry* e = it.Next())
        keys.push_back(RValue_GetString(&e->m_key) ? RValue_GetString(&e->m_key) : std::to_string(e->m_key.val));
    return keys;
}
} // namespace

TEST_F(DsTest, MapIteratesBucketsUpwardsAndEachBucketInInsertionOrder)
{
    CDS_Map map;
    // Pairs of bucket number and key, filled in insertion order. The mask 255 stands for the 256
    // buckets of a map made without a count.
    std::vector<std::pair<uint32_t, std::string>> expected;
    int order = 0;
    for (const char* k : {"zeta", "alpha", "mid", "omega", "beta"}) {
        Owned key(Text(k));
        RValue v = Number(order++);
        EXPECT_TRUE(map.Add(&key, &v));
        expected.emplace_back(Crc32String(k) & 255, k);
    }
    // The sort has to be stable and compare the bucket alone: two keys that share a bucket must
    // stay in the order they were added.
    std::stable_sort(expected.begin(), expected.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> want;
    for (const auto& e : expected)
        want.push_back(e.second);
    EXPECT_EQ(KeysInOrder(map), want);
    EXPECT_EQ(StringOf(&map.FirstEntry()->m_key), want.front());
    EXPECT_EQ(StringOf(&map.LastEntry()->m_key), want.back());

    Owned second(Text(want[1].c_str())), first(Text(want[0].c_str())), last(Text(want.back().c_str()));
    EXPECT_EQ(StringOf(&map.NextEntry(&first)->m_key), want[1]);
    EXPECT_EQ(StringOf(&map.PrevEntry(&second)->m_key), want[0]);
    // Stepping past either end gives null, and so does a step from a key the map does not hold.
    EXPECT_EQ(map.NextEntry(&last), nullptr);
    EXPECT_EQ(map.PrevEntry(&first), nullptr);
    Owned missing(Text("missing"));
    EXPECT_EQ(map.NextEntry(&missing), nullptr);
}

TEST_F(DsTest, MapKeysAreOneWhenTheyHashAndCompareEqual)
{
    CDS_Map map;
    // The keys 1 and 1.0000000001 differ by 1e-10, well under the precision of 1e-08, so only
    // their hashes keep them apart.
    RValue one = Number(1), near = Number(1.0000000001), i32 = Int32(1), v1 = Number(10), v2 = Number(20);
    EXPECT_TRUE(map.Add(&one, &v1));
    EXPECT_TRUE(map.Add(&near, &v2)) << "equal within the precision, but another hash";
    EXPECT_FALSE(map.Add(&i32, &v2)) << "int32 1 hashes as 1.0";
    EXPECT_EQ(map.Size(), 2);
    // The refused Add left the first value alone, so int32 1 finds 10 and not 20.
    EXPECT_EQ(map.FindValue(&i32)->m_value.val, 10);

    // Set stores whether or not the key exists, and hands back a value through its last argument:
    // the replaced one for a known key, the new one for a new key. That argument may be null.
    RValue two = Number(2), old;
    RValue_SetUndefined(&old);
    map.Set(&two, &v1, &old);
    EXPECT_EQ(old.val, 10) << "a new key gives the new value";
    map.Set(&two, &v2, &old);
    EXPECT_EQ(old.val, 10);
    EXPECT_EQ(map.FindValue(&two)->m_value.val, 20);
    EXPECT_EQ(map.Size(), 3);

    RValue undefined = Undefined();
    map.Set(&undefined, &v1, nullptr);
    EXPECT_TRUE(map.Exists(&undefined));
    RValue vec3;
    vec3.ptr = nullptr;
    vec3.flags = 0;
    vec3.kind = VALUE_VEC3;
    // The error comes before anything is stored, which the count of 4 below confirms: 1,
    // 1.0000000001, 2 and undefined.
    EXPECT_EQ(RuntimeErrorOf([&] { map.Set(&vec3, &v1, nullptr); }), "Illegal key type for ds_map");

    RValue absent = Number(99);
    map.Delete(&absent);
    EXPECT_EQ(map.Size(), 4);
    // Replace changes only a key that is present and reports whether it was; it does not add the
    // missing 99.
    EXPECT_TRUE(map.Replace(&two, &v1));
    EXPECT_FALSE(map.Replace(&absent, &v1));
}

TEST_F(DsTest, MapCopyIteratesInTheTargetsOwnBuckets)
{
    // The two maps differ in bucket count, so entries copied in the source's order would break the
    // target's walk.
    CDS_Map source, target(16);
    for (int i = 0; i < 50; ++i) {
        RValue k = Number(i);
        source.Add(&k, &k);
    }
    target.Copy(&source);
    EXPECT_EQ(target.Size(), 50);
    uint32_t lastBucket = 0;
    CDS_Map::Iterator it(&target);
    while (DsMapEntry* e = it.Next()) {
        // Sixteen buckets mean a mask of 15. The bucket number may repeat or rise along the walk
        // but must not fall.
        uint32_t bucket = DsMap_HashKey(&e->m_key) & 15;
        EXPECT_GE(bucket, lastBucket);
        lastBucket = bucket;
        EXPECT_EQ(e->m_value.val, e->m_key.val);
    }
}

TEST_F(DsTest, MapIndexAgreesWithAPlainMapThroughManyAddsAndDeletes)
{
    // With a single bucket, up to 3000 keys share it, so finding a key cannot lean on the bucket
    // number.
    CDS_Map map(1);
    std::map<int, int> reference;
    // A fixed seed replays the same adds and deletes on every run.
    std::mt19937 random(7);
    for (int step = 0; step < 20000; ++step) {
        int k = int(random() % 3000);
        RValue key = Number(k), value = Number(step);
        if (random() % 3 == 0) {
            map.Delete(&key);
            reference.erase(k);
        } else if (map.Add(&key, &value)) {
            // The map took the key as new, so the reference must not have it either. When Add
            // refuses a key, both sides keep the older value.
            EXPECT_TRUE(reference.emplace(k, step).second);
        }
    }
    ASSERT_EQ(map.Size(), int32_t(reference.size()));
    for (int k = 0; k < 3000; ++k) {
        RValue key = Number(k);
        DsMapEntry* e = map.FindValue(&key);
        auto found = reference.find(k);
        // Presence is compared first, as neither side may be read for a key it lacks.
        ASSERT_EQ(e != nullptr, found != reference.end()) << k;
        if (e) {
            EXPECT_EQ(e->m_value.val, found->second);
        }
    }
}

TEST_F(DsTest, MapOfNoBucketCountGetsOneBucket)
{
    CDS_Map map(0);
    // A mask of 0 sends every hash to bucket 0, so the walk below is plain insertion order.
    EXPECT_EQ(map.m_pHash->m_mask, 0);
    RValue a = Number(1), b = Number(2);
    map.Add(&a, &a);
    map.Add(&b, &b);
    EXPECT_EQ(KeysInOrder(map), (std::vector<std::string>{std::to_string(1.0), std::to_string(2.0)}));
}

// Small bucket counts keep only the buckets in use and large ones one entry per bucket: both must
// walk in bucket order, each bucket in insertion order, through adds and deletes that empty and
// refill buckets.
TEST_F(DsTest, MapWalkKeepsBucketOrderForSmallAndLargeBucketCounts)
{
    // The count 3 is no power of two: the model's mask is then 2, which leaves only buckets 0 and
    // 2 in use.
    for (int32_t buckets : {1, 3, 256, 4096, 8192}) {
        CDS_Map map(buckets);
        std::vector<std::pair<uint32_t, int>> model; // (bucket, key) in insertion order
        std::mt19937 random{static_cast<uint32_t>(buckets)};
        for (int step = 0; step < 4000; ++step) {
            int k = int(random() % 600);
            RValue key = Number(k), value = Number(step);
            // Looked up before the map changes, so that a delete can drop the same key from the
            // model. A key added again later goes to the end of the model, as it must go to the
            // end of its bucket.
            auto at = std::find_if(model.begin(), model.end(), [&](const auto& e) { return e.second == k; });
            if (random() % 3 == 0) {
                map.Delete(&key);
                if (at != model.end())
                    model.erase(at);
            } else if (map.Add(&key, &value)) {
                model.emplace_back(DsMap_HashKey(&key) & uint32_t(buckets - 1), k);
            }
        }
        // Sorting once after all the steps turns insertion order into the expected walk.
        std::stable_sort(model.begin(), model.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<int> want, walked;
        for (const auto& e : model)
            want.push_back(e.second);
        CDS_Map::Iterator it(&map);
        while (DsMapEntry* e = it.Next())
            walked.push_back(int(e->m_key.val));
        EXPECT_EQ(walked, want) << buckets << " buckets";
        map.Clear();
        EXPECT_EQ(map.FirstEntry(), nullptr);
        RValue again = Number(5);
        map.Add(&again, &again);
        EXPECT_EQ(map.FirstEntry()->m_key.val, 5.0) << "a cleared map takes keys again";
    }
}
