// How the collector sees the sequence objects: what a held sequence keeps alive, what a linked
// clip-mask track does not, and, with the collector off, what each owner deletes itself.
#include "Sequence_Fixture.h"

#include <vector>

namespace {

// A sequence with a message keyframe, a graphic track holding a group child, and a real track whose
// key embeds a curve and which owns a table curve.
struct SampleSequence
{
    CSequence* sequence;
    // Everything expected to live and die with the sequence. The owned curve is kept out of it,
    // since the tests also follow that one through the curve table.
    std::vector<ZqObjectBase*> parts;
    // Ids copied while the tracks live, so a test can look them up after the tracks are freed
    // without touching a dead pointer.
    std::vector<int32_t> trackIds;
    CAnimCurve* ownedCurve;

    // Nothing here roots the sequence; a test that wants it to survive a collection has to make it
    // reachable first.
    SampleSequence()
    {
        sequence = new CSequence();
        parts.push_back(sequence);
        parts.push_back(sequence->m_pMessageEventStore);
        parts.push_back(sequence->m_pMomentStore);
        parts.push_back(SequenceTest::AddKey(sequence->m_pMessageEventStore, 3));
        parts.push_back(sequence->m_pMessageEventStore->KeyframeAt(0));

        auto* graphic = new CSequenceGraphicTrack();
        sequence->AppendTrack(graphic);
        auto* graphicStore = SequenceTest::GiveStore(graphic);
        parts.push_back(SequenceTest::AddKey(graphicStore, 0));
        parts.push_back(graphicStore->KeyframeAt(0));
        parts.push_back(graphicStore);
        auto* group = new CSequenceGroupTrack();
        graphic->AppendChild(group);

        auto* real = new CSequenceRealTrack();
        sequence->AppendTrack(real);
        auto* realStore = SequenceTest::GiveStore(real);
        CRealTrackKey* key = SequenceTest::AddKey(realStore, 0);
        key->m_curve.m_embedded = 1;
        key->m_curve.m_pEmbeddedCurve = new CAnimCurve();
        // The curve is stored straight into the key's field, so the collector has to be told of
        // the new reference by hand.
        GCWriteBarrier(key, key->m_curve.m_pEmbeddedCurve);
        ownedCurve = AnimCurve_Create();
        real->AddOwnedCurve(ownedCurve);
        parts.insert(parts.end(), {key, realStore->KeyframeAt(0), realStore, key->m_curve.m_pEmbeddedCurve});
        // The casts give the three pointers one type for the initializer list. The group is listed
        // too, though it hangs under the graphic track and not directly under the sequence.
        for (CSequenceBaseTrack* track : {static_cast<CSequenceBaseTrack*>(graphic), static_cast<CSequenceBaseTrack*>(group),
                                          static_cast<CSequenceBaseTrack*>(real)}) {
            parts.push_back(track);
            trackIds.push_back(track->m_trackId);
        }
    }
};

std::vector<CWeakRef*> WatchAll(const std::vector<ZqObjectBase*>& objects)
{
    // Keeps the order of the input, so index i in a failure message is also the index into parts.
    std::vector<CWeakRef*> refs;
    for (ZqObjectBase* obj : objects)
        refs.push_back(Watch(obj));
    return refs;
}

void Collect()
{
    // The second round starts only after the first one's freeing has settled, so objects let go by
    // that freeing can be collected as well.
    for (int i = 0; i < 2; ++i) {
        GC_Collect();
        GcTest::SettleFreeing();
    }
}

TEST_F(SequenceTest, AHeldSequenceKeepsEverythingUnderItAndADroppedOneFreesIt)
{
    SampleSequence sample;
    // The global is what holds the sequence. The raw pointers in sample don't count: the parts are
    // expected to be freed below while sample still lists them.
    SetGlobal("sequence", sample.sequence);
    std::vector<CWeakRef*> refs = WatchAll(sample.parts);
    CWeakRef* curveRef = Watch(sample.ownedCurve);
    Collect();
    for (size_t i = 0; i < refs.size(); ++i)
        EXPECT_FALSE(Freed(refs[i])) << "part " << i;
    EXPECT_EQ(AnimCurve_Data(sample.ownedCurve->m_id), sample.ownedCurve);

    Drop(g_pGlobalObject, "sequence");
    Collect();
    for (size_t i = 0; i < refs.size(); ++i)
        EXPECT_TRUE(Freed(refs[i])) << "part " << i;
    // From here on only weak references and ids are used, because the pointers in sample now
    // dangle.
    for (int32_t id : sample.trackIds)
        EXPECT_EQ(Track_FindById(id), nullptr);
    EXPECT_TRUE(Freed(curveRef)) << "the owned curve left the curve table with its track";
    EXPECT_EQ(g_AnimCurveTable.m_used, 0);
}

TEST_F(SequenceTest, ALinkedClipMaskTrackDoesNotKeepItsMaskAndSubject)
{
    auto* sequence = new CSequence();
    SetGlobal("sequence", sequence);
    // The link's target sits in the same sequence, so it stays alive and its id stays valid during
    // the collection. It gets no mask or subject of its own.
    auto* target = new CSequenceClipMaskTrack();
    sequence->AppendTrack(target);
    CWeakRef* refs[2][2];
    CSequenceClipMaskTrack* clips[2];
    // Pass 0 builds a plain clip-mask track, pass 1 the same with a link tag. In refs the first
    // index is the pass, the second 0 for the mask and 1 for the subject.
    for (int linked = 0; linked < 2; ++linked) {
        auto* clip = clips[linked] = new CSequenceClipMaskTrack();
        sequence->AppendTrack(clip);
        clip->m_pMaskTrack = new CSequenceClipMask_MaskTrack();
        clip->m_pSubjectTrack = new CSequenceClipMask_SubjectTrack();
        GCWriteBarrier(clip, clip->m_pMaskTrack);
        GCWriteBarrier(clip, clip->m_pSubjectTrack);
        refs[linked][0] = Watch(clip->m_pMaskTrack);
        refs[linked][1] = Watch(clip->m_pSubjectTrack);
        if (linked)
            clip->SetTag(new TagLink(target->m_trackId));
    }
    Collect();
    // The two conditions are not mirror images by accident: this one fails if either object is
    // gone, the next if either is still there.
    EXPECT_FALSE(Freed(refs[0][0]) || Freed(refs[0][1])) << "an unlinked clip-mask track keeps them";
    EXPECT_TRUE(Freed(refs[1][0]) && Freed(refs[1][1])) << "a linked one plays its link's";
    // The track outlived its mask and subject and still points at them, so both fields are cleared
    // before the sequence is let go and the track is torn down.
    clips[1]->m_pMaskTrack = nullptr;
    clips[1]->m_pSubjectTrack = nullptr;
    Drop(g_pGlobalObject, "sequence");
}

// Whether obj, whose slot was noted while it lived, is gone (the slot no longer names it).
struct Noted
{
    ZqObjectBase* obj;
    int32_t slot;
    // Compares addresses without dereferencing obj, so it can be asked after the object is
    // deleted. A different object that has taken over the slot also counts as gone.
    bool Gone() const { return ObjectSlotTable_Get(slot) != obj; }
};

std::vector<Noted> Note(std::initializer_list<ZqObjectBase*> objects)
{
    std::vector<Noted> noted;
    // The slot index is read from the object itself, so this must run before anything is deleted.
    for (ZqObjectBase* obj : objects)
        noted.push_back({obj, obj->m_slotIndex});
    return noted;
}

TEST_F(SequenceTest, WithTheCollectorOffOwnersDeleteWhatTheyOwn)
{
    SampleSequence{}; // the views' prototypes are made while the collector runs
    g_GCEnabled = false;
    SampleSequence sample;
    // The constructor appends the graphic track first and the real one second, hence first track
    // and its next. Both pointers are fetched now because the links go away with the deletions
    // below.
    auto* graphic = static_cast<CSequenceGraphicTrack*>(sample.sequence->m_pFirstTrack);
    auto* real = static_cast<CSequenceRealTrack*>(graphic->m_pNext);
    IKeyframeStore* messages = sample.sequence->m_pMessageEventStore;
    CTrackKeyBase* keys[] = {messages->KeyframeAt(0)->ChannelKey(0),
                             graphic->KeyframeStore()->KeyframeAt(0)->ChannelKey(0),
                             real->KeyframeStore()->KeyframeAt(0)->ChannelKey(0)};
    CAnimCurve* embedded = Key_As<CRealTrackKey>(keys[2])->m_curve.m_pEmbeddedCurve;
    const std::vector<Noted> sequenceParts =
        Note({sample.sequence, messages, sample.sequence->m_pMomentStore, messages->KeyframeAt(0)});
    const std::vector<Noted> graphicParts =
        Note({graphic, graphic->m_pFirstChild, graphic->KeyframeStore(), graphic->KeyframeStore()->KeyframeAt(0)});
    const std::vector<Noted> realParts =
        Note({real, real->KeyframeStore(), real->KeyframeStore()->KeyframeAt(0), sample.ownedCurve});
    // The embedded curve comes last, after the key that holds it; the final loop relies on this
    // order.
    const std::vector<Noted> unowned = Note({keys[0], keys[1], keys[2], embedded});

    // A sequence deletes its two stores, and they their keyframes; keys and tracks are not its.
    sample.sequence->m_pFirstTrack = nullptr;
    // With the track list detached, the tracks are reached only through the local pointers, which
    // the later deletions use.
    Sequence_DeleteObject(sample.sequence);
    for (const Noted& n : sequenceParts)
        EXPECT_TRUE(n.Gone());
    for (const Noted& n : unowned)
        EXPECT_FALSE(n.Gone());
    EXPECT_FALSE(graphicParts[0].Gone());

    // A track deletes its children, its owned curves (out of the table) and its store.
    const int32_t graphicId = graphic->m_trackId;
    Sequence_DeleteObject(graphic);
    for (const Noted& n : graphicParts)
        EXPECT_TRUE(n.Gone());
    EXPECT_EQ(Track_FindById(graphicId), nullptr);
    // Taken as a count and not expected to be 0, since the curve of the first, discarded sample
    // may still be in the table.
    const int32_t curvesInTable = g_AnimCurveTable.m_used;
    Sequence_DeleteObject(real);
    for (const Noted& n : realParts)
        EXPECT_TRUE(n.Gone());
    EXPECT_EQ(g_AnimCurveTable.m_used, curvesInTable - 1);
    // Each object is checked just before it is deleted by hand. By the time the embedded curve is
    // checked, its key is already deleted, which shows that a key does not delete its curve
    // either.
    for (const Noted& n : unowned) {
        EXPECT_FALSE(n.Gone());
        Sequence_DeleteObject(n.obj);
    }
    g_GCEnabled = true;
}

} // namespace
