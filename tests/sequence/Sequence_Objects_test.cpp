// The sequence object family: change stamps, track ids, keyframe stores and linked tracks.
#include "Sequence_Fixture.h"

#include "vm/RuntimeError.h"

namespace {

// Checks the sequence objects through their C++ members: the global counter that stamps changes,
// the map that finds tracks by id, the keyframe stores, and the links that lead one track to
// another's store. Tests build objects with new, give tracks a store through GiveStore and fill it
// through AddKey, then compare fields and answers. Stamps and track ids come from global counters,
// so they are compared with a value read just before the objects are built. Where a test needs an
// object held, it puts the object on the global object and drops it at the end.
TEST_F(SequenceTest, StampsFollowTheCounterAndShowChangesOfWhatAContainerHolds)
{
    // A new object takes the counter's value before it was built; BumpStamp answers the value after.
    const int32_t before = g_SequenceChangeCounter;
    auto* point = new CCurvePoint();
    EXPECT_EQ(point->m_changeStamp, before);
    EXPECT_EQ(point->m_rebuildStamp, before);
    EXPECT_EQ(g_SequenceChangeCounter, before + 1);
    // The comparison is strict: an object stamped 40 has changed since 39, but not since 40 or 45.
    // A caller that keeps an object's current stamp therefore sees no change until the next bump.
    EXPECT_TRUE(point->ChangedSinceStamp(before - 1));
    EXPECT_FALSE(point->ChangedSinceStamp(before));
    EXPECT_FALSE(point->ChangedSinceStamp(before + 5));
    // With the counter at 41, the point takes 41, the counter moves to 42 and 42 is returned, so
    // the object's own stamp is one below the answer.
    const int32_t after = point->BumpStamp();
    EXPECT_EQ(after, g_SequenceChangeCounter);
    EXPECT_EQ(point->m_changeStamp, after - 1);

    // A key bumped after the store's stamp shows as a change of the store, which nobody bumped.
    auto* track = new CSequenceBoolTrack();
    auto* store = GiveStore(track);
    CBoolTrackKey* key = AddKey(store, 0);
    // Read after AddKey has finished, when nothing inside the store is newer than the store
    // itself. An earlier reading would already count as changed.
    const int32_t storeStamp = store->m_changeStamp;
    EXPECT_FALSE(store->ChangedSinceStamp(storeStamp));
    key->BumpStamp();
    // A bump is not passed upward. The store learns of it when asked: ChangedSinceStamp looks down
    // to the key and copies the newer stamp into the store, which is why the field equals the
    // key's stamp only after that call.
    EXPECT_EQ(store->m_changeStamp, storeStamp);
    EXPECT_TRUE(store->ChangedSinceStamp(storeStamp));
    EXPECT_EQ(store->m_changeStamp, key->m_changeStamp);

    // A keyframe of real keys follows the table curve a key names, not the key.
    auto* realTrack = new CSequenceRealTrack();
    auto* realStore = GiveStore(realTrack);
    CRealTrackKey* realKey = AddKey(realStore, 0);
    CAnimCurve* curve = AnimCurve_Create();
    realKey->m_curve.m_curveIndex = curve->m_id;
    realTrack->StoreChangedSinceStamp(0); // takes in the curve, made after the keyframe
    // The call above has already pulled the curve's stamp into the store, so this reading includes
    // it. Without that step the curve alone would make the next check report a change.
    const int32_t realStamp = realTrack->StoreStamp();
    EXPECT_FALSE(realTrack->StoreChangedSinceStamp(realStamp));
    realKey->BumpStamp();
    EXPECT_FALSE(realTrack->StoreChangedSinceStamp(realStamp)) << "the key's own stamp is not read";
    curve->BumpStamp();
    EXPECT_TRUE(realTrack->StoreChangedSinceStamp(realStamp));
    EXPECT_EQ(realTrack->StoreStamp(), curve->m_changeStamp);
    // A group track has no store of its own, so code that walks mixed tracks has to expect nullptr
    // here.
    EXPECT_EQ((new CSequenceGroupTrack())->KeyframeStore(), nullptr);
}

TEST_F(SequenceTest, TheCounterWrapsAroundInsteadOfOverflowing)
{
    // The counter is global and outlives this test, so its value is kept here and put back at the
    // end instead of being left at INT32_MIN.
    const int32_t saved = g_SequenceChangeCounter;
    g_SequenceChangeCounter = INT32_MAX;
    auto* point = new CCurvePoint();
    EXPECT_EQ(point->m_changeStamp, INT32_MAX);
    // Adding 1 to INT32_MAX in a signed int is undefined in C++, so the step has to be taken in a
    // way that wraps. After it, newer stamps are numerically smaller than older ones.
    EXPECT_EQ(g_SequenceChangeCounter, INT32_MIN);
    g_SequenceChangeCounter = saved;
}

TEST_F(SequenceTest, TracksTakeTheNextIdAndLeaveTheMapWhenFreed)
{
    auto* first = new CSequence();
    auto* second = new CSequence();
    // Read before the tracks are built. A braced list is evaluated from left to right, so the
    // graphic, audio and group tracks take base, base + 1 and base + 2.
    const int32_t base = g_NextTrackId;
    CSequenceBaseTrack* tracks[] = {new CSequenceGraphicTrack(), new CSequenceAudioTrack(), new CSequenceGroupTrack()};
    first->AppendTrack(tracks[0]);
    second->AppendTrack(tracks[1]);
    // One track becomes a child and the other two stay at the top level of different sequences;
    // the id map finds them alike, whatever list they are in.
    tracks[0]->AppendChild(tracks[2]);
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(tracks[i]->m_trackId, base + i);
        EXPECT_EQ(Track_FindById(base + i), tracks[i]);
    }
    EXPECT_EQ(tracks[0]->m_trackType, TRACK_TYPE_GRAPHIC);
    EXPECT_EQ(tracks[2]->m_pParent, tracks[0]);
    // Nothing holds them: a collection frees them and their ids leave the map.
    GC_Collect();
    SettleFreeing();
    // Goes by id alone, because the pointers in tracks no longer lead to live objects.
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(Track_FindById(base + i), nullptr);
    EXPECT_EQ(g_NextTrackId, base + 3) << "ids are never reused";
}

TEST_F(SequenceTest, NewSequencesAndInstancesHoldTheirDefaults)
{
    auto* sequence = new CSequence();
    EXPECT_EQ(sequence->m_kind, OBJECT_KIND_SEQUENCE);
    EXPECT_STREQ(sequence->m_class, "Sequence");
    EXPECT_EQ(sequence->m_playbackSpeed, 30.0f);
    EXPECT_EQ(sequence->m_volume, 1.0f);
    // These are script variables looked up by name, not C++ fields. They exist from the start and
    // hold the real -1, so a lookup finds a number before any function is assigned.
    for (const char* member : {"event_create", "event_destroy", "event_clean_up", "event_step", "event_step_begin",
                               "event_step_end", "event_async_system", "event_broadcast_message"}) {
        RValue* value = sequence->FindVarByName(member);
        ASSERT_NE(value, nullptr) << member;
        EXPECT_EQ(RValue_Kind(value), VALUE_REAL);
        EXPECT_EQ(value->val, -1.0) << member;
    }
    ASSERT_NE(sequence->m_pMessageEventStore, nullptr);
    EXPECT_STREQ(sequence->m_pMessageEventStore->m_class, "SequenceKeyframeStore");
    EXPECT_EQ(sequence->m_pMomentStore->m_kind, OBJECT_KIND_KEYFRAME_STORE);
    EXPECT_EQ(sequence->m_eventFunctionMap.m_capacity, 128);

    auto* instance = new CSequenceInstance();
    EXPECT_EQ(instance->m_kind, OBJECT_KIND_SEQUENCE_INSTANCE);
    // A plain new ties the instance to no sequence: the index stays -1 until someone sets it, as
    // SetUp of the view tests does.
    EXPECT_EQ(instance->m_id, -1);
    EXPECT_EQ(instance->m_sequenceIndex, -1);
    EXPECT_EQ(instance->m_headPosition, 0.0f);
    EXPECT_EQ(instance->m_headDirection, 1.0f);
    EXPECT_EQ(instance->m_speedScale, 1.0f);
    EXPECT_FALSE(instance->m_paused || instance->m_finished);
    EXPECT_EQ(instance->m_instanceMap.m_capacity, 8);
}

TEST_F(SequenceTest, BuiltinNamesGiveTheirParameterIdsIgnoringCase)
{
    auto* track = new CSequenceRealTrack();
    // Several spellings share an id, such as image_angle and ROTATION with 8. The whole name has
    // to match: "posit" is only the beginning of "Position" and gives 0, as a missing name does.
    const struct
    {
        const char* name;
        int32_t id;
    } cases[] = {{nullptr, 0},        {"Position", 14},  {"image_angle", 8}, {"ROTATION", 8}, {"frame_size", 20},
                 {"frameSize", 20},   {"image_blend", 10}, {"subject", 13},  {"posit", 0},    {"", 0}};
    for (const auto& c : cases) {
        // The track owns its name text, so the old copy is freed before the pointer is replaced.
        Sequence_FreeText(track->m_pName);
        track->m_pName = Sequence_CopyText(c.name);
        // No case expects -7, so an unknown name passes only if ResolveBuiltinName really writes 0
        // instead of leaving the field alone.
        track->m_builtinName = -7;
        track->ResolveBuiltinName();
        EXPECT_EQ(track->m_builtinName, c.id) << (c.name ? c.name : "(none)");
    }
}

TEST_F(SequenceTest, KeysOfAnotherKindReadAsAbsent)
{
    auto* frames = new Keyframe<CRealTrackKey*>();
    auto* text = new CTextTrackKey();
    auto* real = new CRealTrackKey();
    auto* channels = new KeyChannelMap(1);
    channels->Insert(0, text);
    channels->Insert(1, real);
    frames->SetChannels(channels);
    // Channel 0 does hold a key, but a text key in a keyframe of real keys. The typed read gives
    // nullptr for it just as for the empty channel 2, so the answer does not tell the two apart.
    EXPECT_EQ(frames->GetKey(0), nullptr);
    EXPECT_EQ(frames->GetKey(1), real);
    EXPECT_EQ(frames->GetKey(2), nullptr);
    EXPECT_EQ(Key_As<CTextTrackKey>(text), text);
    // Key_As checks what the object is before converting it, so even a keyframe, which is no key
    // at all, gives nullptr instead of a wrong pointer.
    EXPECT_EQ(Key_As<CTextTrackKey>(frames), nullptr);
    EXPECT_STREQ(text->m_class, "SequenceTextKeyframeData");
}

// ---- stores ----

TEST_F(SequenceTest, KeyframesEnterInFrameOrderAndTheCapacityDoubles)
{
    auto& store = *new CKeyFrameStore<CBoolTrackKey*>();
    // Frames arrive out of order. The capacity goes 1, 2, 4, holds at 4 for the fourth keyframe
    // and becomes 8 when the fifth finds the array full.
    const struct
    {
        float frame;
        int32_t capacity;
    } adds[] = {{10, 1}, {0, 2}, {5, 4}, {7, 4}, {12, 8}};
    for (const auto& add : adds) {
        AddKey(&store, add.frame);
        EXPECT_EQ(store.m_capacity, add.capacity) << add.frame;
    }
    const float order[] = {0, 5, 7, 10, 12};
    ASSERT_EQ(store.KeyCount(), 5);
    for (int32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(store.KeyframeAt(i)->m_frame, order[i]);
        EXPECT_EQ(store.KeyframeAt(i)->m_disabled, 0);
    }

    auto* channels = new KeyChannelMap(1);
    const int32_t stamp = store.m_changeStamp;
    // Frame 5 is already taken, so the add is refused: it answers false and leaves both count and
    // stamp alone. Ownership of the channel map passes to the store only when the add succeeds.
    EXPECT_FALSE(store.AddKeyframe(5, 3, true, channels));
    EXPECT_EQ(store.KeyCount(), 5);
    EXPECT_EQ(store.m_changeStamp, stamp);
    delete channels; // refused: still the caller's
}

TEST_F(SequenceTest, KeyAtTimeFindsThePassedKeyframesInTheOrderTheyWerePassed)
{
    auto* track = new CSequenceBoolTrack();
    SetGlobal("track", track);
    auto* store = GiveStore(track);
    AddKey(store, 0, 2);
    AddKey(store, 5, 1);
    AddKey(store, 10, 1);
    // s0 to e0 and s1 to e1 are inclusive index ranges in the order passed, so backward play gives
    // 2 to 0, and -1 marks an unused range. A wrap or bounce splits the move in two. In ping-pong,
    // inverseStep shows the bounce: from 2 to 1 is a distance of 1, but a step of 3 frames means 2
    // down to 0 and 1 up again. At the far end the first range is empty while the second holds
    // index 2, so both must be looked at.
    const struct
    {
        const char* what;
        int32_t mode;
        float inverseStep, length, previous, current, direction;
        bool includeEnd, wrapped, found;
        int32_t s0, e0, s1, e1;
    } cases[] = {
        {"once forward, the end excluded", 0, 1, 10, 0, 10, 1, false, false, true, 0, 1, -1, -1},
        {"once forward to the length with the end", 0, 1, 10, 0, 10, 1, true, false, true, 0, 2, -1, -1},
        {"once backward", 0, 1, 10, 10, 0, -1, false, false, true, 2, 0, -1, -1},
        {"once between keyframes", 0, 1, 20, 3, 4, 1, false, false, false, -1, -1, -1, -1},
        {"an end exactly at the start counts forward", 0, 1, 20, 2, 4, 1, false, false, true, 0, 0, -1, -1},
        {"past the last keyframe", 0, 1, 20, 12, 14, 1, false, false, false, -1, -1, -1, -1},
        {"loop forward over the end", 1, 1, 10, 9, 1, 1, true, false, true, 2, 2, 0, 0},
        {"loop backward over the start", 1, 1, 10, 1, 9, -1, false, true, true, 0, 0, 2, 2},
        {"loop forward without wrapping", 1, 1, 10, 4, 6, 1, false, false, true, 1, 1, -1, -1},
        {"ping-pong bounced at 0", 2, 1.0f / 3, 10, 2, 1, 1, false, false, true, 0, 0, 0, 0},
        {"ping-pong bounced at the end", 2, 1.0f / 3, 10, 9, 8, -1, false, false, true, -1, -1, 2, 2},
        {"ping-pong moving straight", 2, 0.5f, 10, 4, 6, 1, false, false, true, 1, 1, -1, -1},
        {"an unknown loop mode", 3, 1, 10, 0, 10, 1, false, false, false, -1, -1, -1, -1},
    };
    for (const auto& c : cases) {
        // The 7s are no expected answer, so they show that KeyAtTime writes all four entries,
        // putting -1 in the ranges it does not use.
        int32_t starts[2] = {7, 7}, ends[2] = {7, 7};
        const bool found = store->KeyAtTime(c.mode, c.inverseStep, c.length, c.previous, c.current, c.direction,
                                            starts, ends, c.includeEnd, c.wrapped);
        EXPECT_EQ(found, c.found) << c.what;
        EXPECT_EQ(starts[0], c.s0) << c.what;
        EXPECT_EQ(ends[0], c.e0) << c.what;
        EXPECT_EQ(starts[1], c.s1) << c.what;
        EXPECT_EQ(ends[1], c.e1) << c.what;
    }
    int32_t starts[2], ends[2];
    // An empty store still fills the arrays with -1, which matters here because they start
    // uninitialised.
    auto* empty = new CKeyFrameStore<CBoolTrackKey*>();
    EXPECT_FALSE(empty->KeyAtTime(0, 1, 10, 0, 10, 1, starts, ends, true, false));
    EXPECT_EQ(starts[0], -1);
    EXPECT_EQ(ends[1], -1);
    Drop(g_pGlobalObject, "track");
}

// ---- links ----

TEST_F(SequenceTest, LinksLeadToTheStoreAtTheEndOfTheChainAndStopWhereTheyComeBack)
{
    auto* sequence = new CSequence();
    // The tracks and their stores hang from this one sequence, so holding it is what keeps them
    // through the collection at the end.
    SetGlobal("sequence", sequence);
    CSequenceBoolTrack* tracks[3];
    for (auto*& track : tracks) {
        track = new CSequenceBoolTrack();
        sequence->AppendTrack(track);
        GiveStore(track);
    }
    auto* third = static_cast<CKeyFrameStore<CBoolTrackKey*>*>(tracks[2]->KeyframeStore());
    AddKey(third, 0);
    AddKey(third, 4);
    tracks[0]->SetTag(new TagLink(tracks[1]->m_trackId));
    tracks[1]->SetTag(new TagLink(tracks[2]->m_trackId));
    // The walk goes from the first track to the second and on to the third, which has no link.
    // KeyframeStore gives a track's own store; GetKeyframeStore gives the one at the end of the
    // chain.
    EXPECT_EQ(tracks[0]->GetKeyframeStore(), third);
    EXPECT_EQ(tracks[0]->GetNumKeyframes(), 2);

    // A link to a track not made yet plays the own store, and resolves once the track exists.
    auto* waiting = new CSequenceBoolTrack();
    sequence->AppendTrack(waiting);
    IKeyframeStore* own = GiveStore(waiting);
    // g_NextTrackId is the id the next track built will take. No other track may be built before
    // later, or the link would name that one instead.
    waiting->SetTag(new TagLink(g_NextTrackId));
    EXPECT_EQ(waiting->GetKeyframeStore(), own);
    EXPECT_EQ(waiting->GetLinkedTrack(), nullptr);
    auto* later = new CSequenceBoolTrack();
    sequence->AppendTrack(later);
    IKeyframeStore* laterStore = GiveStore(later);
    // The tag was not touched in between, so the id is looked up again on the call and not settled
    // when the link is set.
    EXPECT_EQ(waiting->GetLinkedTrack(), later);
    EXPECT_EQ(waiting->GetKeyframeStore(), laterStore);

    // Two tracks linked to each other: the walk stops at the first track seen again.
    tracks[2]->SetTag(new TagLink(tracks[1]->m_trackId));
    // From the second track the walk reaches the third, then meets the second again and stops, so
    // the third's store is the answer. Starting at the third, it ends at the second.
    EXPECT_EQ(tracks[1]->GetKeyframeStore(), third);
    EXPECT_EQ(tracks[2]->GetKeyframeStore(), tracks[1]->KeyframeStore());
    EXPECT_EQ(tracks[0]->GetNumKeyframes(), 2);
    // The collector walks the same links.
    GC_Collect();
    SettleFreeing();
    // The two tracks still link to each other here, so the collection also has to end despite the
    // circle while keeping the store.
    EXPECT_TRUE(Alive(third));
    Drop(g_pGlobalObject, "sequence");
}

} // namespace
