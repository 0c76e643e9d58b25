// The SEQN chunk of a builder-made game: sequences with their message and moment keyframes,
// tracks in reverse file order, linked tracks, curves, event functions and a room's sequence
// layer; damaged chunks fail the load by chunk and offset.
#include "Sequence_Game_Fixture.h"

#include "game/Function_Resource.h"
#include "room/Layer.h"
#include "room/Room_Layers.h"
#include "sequence/Anim_Curve.h"
#include "vm/Code_Function.h"

namespace {

using tools::SeqInt;
using tools::SeqReal;
using tools::SeqText;

tools::SequenceDef Intro()
{
    tools::SequenceDef s;
    s.name = "intro";
    s.length = 60.0f;
    s.playbackSpeed = 24.0f;
    s.xOrigin = 3;
    s.yOrigin = -4;
    for (float frame : {59.9999f, 59.9997f, 10.0f}) {
        tools::SequenceKeyframeDef k;
        k.frame = frame;
        k.length = 5.0f; // event keyframes have no length
        k.keys.push_back(tools::MessageKey(0, {"m" + std::to_string(int(frame * 10000) % 10)}));
        s.messages.push_back(k);
    }
    // A moment record of count 3 holds one name, so the keyframe after it reads right.
    tools::SequenceKeyframeDef moment;
    moment.frame = 5.0f;
    moment.keys.push_back({0, {SeqInt(3), SeqText("on_moment")}, std::nullopt});
    tools::SequenceKeyframeDef nameless;
    nameless.frame = 20.0f;
    nameless.keys.push_back(tools::MomentKey(2, std::nullopt));
    s.moments = {moment, nameless};

    tools::SequenceTrackDef a = SequenceGame::Track("InstanceTrack", "A", {SequenceGame::At(0, {SeqInt(0)})});
    tools::SequenceTrackDef b = SequenceGame::Track("RealTrack", "B");
    b.resources.emplace_back(std::string("TQAnimCurve"), tools::AnimCurveDef{std::nullopt, {{"y", 0, 4, {{0, 1}, {1, 2}}}}});
    b.resources.emplace_back(std::string("TQSomethingElse"), tools::AnimCurveDef{});
    tools::SequenceKeyframeDef curved = SequenceGame::At(0, {SeqReal(2.5f), SeqInt(1), SeqInt(-1)});
    curved.keys[0].curve = tools::AnimCurveDef{std::nullopt, {{"k", 0, 2, {{0, 0}, {1, 4}}}}};
    b.keyframes = {curved, SequenceGame::At(8, {SeqReal(1.0f), SeqInt(0), SeqInt(0)})};
    b.interpolation = 1;
    s.tracks = {a, b};
    s.eventFunctions = {{0, "on_create"}, {3, "not_a_function"}, {9, "on_create"}, {5, std::nullopt}};
    return s;
}

TEST_F(SequenceGame, TheChunkReadsSequencesTracksKeysAndTheRoomList)
{
    tools::SequenceDef intro = Intro();
    // C, third in the file, links to A (read earlier): its keys join A's store.
    tools::SequenceTrackDef c = Track("InstanceTrack", "C", {At(30, {SeqInt(1)})});
    // Track ids run on through the whole run: A, the chunk's first track, takes the next one.
    c.tags = {{1, 0}, {0, g_NextTrackId}};
    intro.tracks.push_back(c);
    tools::SequenceDef second;
    second.name = "second";
    ASSERT_EQ(LoadGame({intro, second}, {1, 7}), "");
    const int32_t idA = firstTrackId, idB = firstTrackId + 1, idC = firstTrackId + 2;

    CSequence* s = Sequence_Data(0);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->m_pName, "intro");
    EXPECT_EQ(s->m_isEditorAsset, 1);
    EXPECT_EQ(g_SequenceManager.m_sequencesFromFile, 2);
    EXPECT_EQ(s->m_playbackSpeed, 24.0f);
    EXPECT_EQ(s->m_xOrigin, 3.0f);
    EXPECT_EQ(s->m_yOrigin, -4.0f);

    // Tracks in reverse file order; the names and types through the built-ins.
    EXPECT_EQ(ItemsOf("sequence_get_tracks", {"intro"}),
              (Items{std::to_string(idC), std::to_string(idB), std::to_string(idA)}));
    EXPECT_EQ(Text("sequence_track_get_name", {idB}), "B");
    EXPECT_EQ(Real("sequence_track_get_type", {idB}), TRACK_TYPE_REAL);

    // Message keyframes: just short of the end is the end, further off stays; no length.
    IKeyframeStore* messages = s->m_pMessageEventStore;
    ASSERT_EQ(messages->m_count, 3);
    EXPECT_EQ(messages->KeyframeAt(0)->m_frame, 10.0f);
    EXPECT_EQ(messages->KeyframeAt(1)->m_frame, 59.9997f);
    EXPECT_EQ(messages->KeyframeAt(2)->m_frame, 60.0f);
    EXPECT_EQ(messages->KeyframeAt(2)->m_length, 0.0f);

    // Moments: one name whatever the count, and a key without a name.
    IKeyframeStore* moments = s->m_pMomentStore;
    ASSERT_EQ(moments->m_count, 2);
    auto* named = Key_As<CMomentEventKey>(moments->KeyframeAt(0)->ChannelKey(0));
    ASSERT_NE(named, nullptr);
    EXPECT_STREQ(named->m_pEventName, "on_moment");
    auto* bare = Key_As<CMomentEventKey>(moments->KeyframeAt(1)->ChannelKey(2));
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->m_pEventName, nullptr);

    // The linked track's keys sit in its target's store.
    CSequenceBaseTrack* a = Track_FindById(idA);
    CSequenceBaseTrack* cTrack = Track_FindById(idC);
    ASSERT_TRUE(a && cTrack);
    EXPECT_EQ(a->KeyframeStore()->KeyCount(), 2);
    EXPECT_EQ(cTrack->KeyframeStore()->KeyCount(), 0);
    EXPECT_NE(cTrack->FindTag(TRACK_TAG_INVISIBLE), nullptr);
    EXPECT_EQ(Real("sequence_track_get_numkeyframes", {idC}), 2);

    // The track's curve enters the curve table; the key's own curve does not.
    auto* b = static_cast<CSequenceRealTrack*>(Track_FindById(idB));
    EXPECT_EQ(g_AnimCurveTable.m_used, 2);
    ASSERT_EQ(b->m_ownedCurveCount, 1);
    EXPECT_EQ(b->m_pOwnedCurves[0], AnimCurve_Data(1));
    EXPECT_EQ(ItemsOf("sequence_track_get_animcurves", {idB}), Items{"1"});
    EXPECT_EQ(b->m_interpolation, 1);
    auto* key = Key_As<CRealTrackKey>(b->KeyframeStore()->KeyframeAt(0)->ChannelKey(0));
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->m_value, 2.5f);
    ASSERT_NE(key->m_curve.m_pEmbeddedCurve, nullptr);
    EXPECT_EQ(key->m_curve.m_pEmbeddedCurve->m_channelCount, 1);
    EXPECT_EQ(key->m_curve.m_pEmbeddedCurve->m_id, -1);

    // Event functions: found names map their event; every named entry counts.
    int32_t onCreate = -1;
    ASSERT_TRUE(Function_Find("on_create", &onCreate));
    ASSERT_NE(s->m_eventFunctionMap.Find(0), nullptr);
    EXPECT_EQ(*s->m_eventFunctionMap.Find(0), onCreate);
    EXPECT_EQ(s->m_eventFunctionMap.Find(3), nullptr);
    EXPECT_EQ(s->m_eventFunctionMap.Find(9), nullptr);
    EXPECT_EQ(s->m_namedEventFunctionCount, 3);

    // Sequences are assets by name; those of the file cannot be destroyed.
    int32_t type = -1;
    EXPECT_EQ(Asset_FindByName("second", &type), 1);
    EXPECT_EQ(type, ASSET_SEQUENCE);
    EXPECT_STREQ(Asset_GetName(0, ASSET_SEQUENCE), "intro");
    EXPECT_EQ(ErrorOf("sequence_destroy", {"intro"}), "sequence_destroy() - can't delete a sequence created in the IDE");

    // The room's list makes a "Sequence" layer with an element for each sequence that exists.
    CLayer* layer = GetLayerFromName(Room_Data(0), "Sequence");
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->m_depth, 0);
    ASSERT_NE(layer->m_elementsHead, nullptr);
    EXPECT_EQ(layer->m_elementsHead, layer->m_elementsTail);
    auto* element = static_cast<CLayerSequenceElement*>(layer->m_elementsHead);
    EXPECT_EQ(element->m_sequenceIndex, 1);
    EXPECT_EQ(element->m_instanceIndex, -1);
}

TEST_F(SequenceGame, ARoomWithoutSequencesHasNoSequenceLayer)
{
    ASSERT_EQ(LoadGame({Intro()}), "");
    EXPECT_EQ(GetLayerFromName(Room_Data(0), "Sequence"), nullptr);
}

TEST_F(SequenceGame, ALinkToATrackReadLaterLeavesTheKeysWithTheTrack)
{
    tools::SequenceDef s;
    s.name = "s";
    tools::SequenceTrackDef early = Track("GraphicTrack", "early", {At(1, {SeqInt(4)})});
    early.tags = {{0, 0}};
    tools::SequenceTrackDef late = Track("GraphicTrack", "late", {At(2, {SeqInt(5)})});
    s.tracks = {early, late};
    // The link names the second track's id, known only once the first track id is.
    s.tracks[0].tags[0].second = g_NextTrackId + 1;
    ASSERT_EQ(LoadGame({s}), "");
    EXPECT_EQ(Track_FindById(firstTrackId)->KeyframeStore()->KeyCount(), 1);
    EXPECT_EQ(Track_FindById(firstTrackId + 1)->KeyframeStore()->KeyCount(), 1);
}

TEST_F(SequenceGame, ALinkToATrackWithoutKeysLeavesTheKeysWithTheTrack)
{
    tools::SequenceDef s;
    s.name = "s";
    tools::SequenceTrackDef linked = Track("GraphicTrack", "linked", {At(1, {SeqInt(4)})});
    linked.tags = {{0, g_NextTrackId}};
    s.tracks = {Track("GroupTrack", "group"), linked};
    ASSERT_EQ(LoadGame({s}), "");
    EXPECT_EQ(Track_FindById(firstTrackId + 1)->KeyframeStore()->KeyCount(), 1);
}

TEST_F(SequenceGame, DamagedEntriesFailTheLoadNamingTheChunkAndOffset)
{
    struct Case
    {
        const char* what;
        void (*damage)(tools::SequenceDef&);
    } cases[] = {
        {"unknown track type", [](tools::SequenceDef& s) { s.tracks = {Track("NoSuchTrack", "t")}; }},
        {"track without type", [](tools::SequenceDef& s) {
             s.tracks = {Track("GraphicTrack", "t")};
             s.tracks[0].type = std::nullopt;
         }},
        {"message count past the end", [](tools::SequenceDef& s) {
             tools::SequenceKeyframeDef k;
             k.keys.push_back({0, {SeqInt(1 << 28)}, std::nullopt});
             s.messages = {k};
         }},
        {"tracks nested past any editor's depth", [](tools::SequenceDef& s) {
             tools::SequenceTrackDef deep = Track("GroupTrack", "g");
             for (int depth = 0; depth < 200; ++depth) {
                 tools::SequenceTrackDef outer = Track("GroupTrack", "g");
                 outer.children = {deep};
                 deep = outer;
             }
             s.tracks = {deep};
         }},
        {"embedded curve too large", [](tools::SequenceDef& s) {
             s.tracks = {Track("RealTrack", "r", {At(0, {SeqReal(1), SeqInt(1), SeqInt(-1), SeqInt(0), SeqInt(1 << 30)})})};
         }},
    };
    for (const Case& c : cases) {
        tools::SequenceDef s;
        s.name = "bad";
        c.damage(s);
        const std::string error = LoadGame({s});
        EXPECT_NE(error.find("chunk SEQN at offset"), std::string::npos) << c.what << ": " << error;
        InstanceTest::TearDown();
        Sequence_FreeAll();
        InstanceTest::SetUp();
    }
}

TEST_F(SequenceGame, ASequenceOffsetOfZeroFailsTheLoad)
{
    const std::vector<uint8_t> table = {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    seqnOverride = std::make_unique<tools::RawChunk>("SEQN", table);
    const std::string error = LoadGame({});
    EXPECT_NE(error.find("chunk SEQN at offset"), std::string::npos) << error;
}

} // namespace
