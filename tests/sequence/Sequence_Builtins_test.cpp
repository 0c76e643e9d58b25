// The sequence and curve built-ins over a loaded game: sequences made, read and changed; tracks,
// keyframes and keys made by type; keyframes read back as ds maps; the game instances of an
// instance's instance tracks replaced.
#include "Sequence_Game_Fixture.h"

#include "data/DS_Native.h"
#include "game/Instance.h"
#include "sequence/Anim_Curve.h"
#include "sequence/Keyframe_Store.h"
#include "sequence/Track_Path.h"

namespace {

using tools::SeqInt;
using tools::SeqReal;
using tools::SeqText;

// The ds map's entries as "key=value" texts in key order.
std::string MapText(double handle)
{
    // Built-ins answer -1 instead of a map handle when there is nothing to read; a handle without
    // a map becomes a visible text, so a failed comparison shows the reason.
    CDS_Map* map = DsMap_Find(int32_t(handle));
    if (!map)
        return "(no map)";
    std::vector<std::string> entries;
    // The order of this list sets the order of the output, whatever order the map keeps. Keys
    // missing from the map are skipped, and a key missing from this list would go unnoticed, so a
    // new key field has to be added here too.
    for (const char* key : {"key", "length", "stretch", "disabled", "sprite_index", "value", "curve_index", "text",
                            "wrap", "alignmentV", "alignmentH", "font_index", "object_index"}) {
        RValue name;
        RValue_SetUndefined(&name);
        RValue_SetString(&name, key);
        if (const DsMapEntry* entry = map->FindValue(&name)) {
            const RValue* v = &entry->m_value;
            char text[64];
            // Only strings and numbers are told apart. %g drops trailing zeros, so 4.0 prints as
            // "4" and a flag as "1" or "0". Either form is cut at 63 characters.
            if (RValue_Kind(v) == VALUE_STRING)
                std::snprintf(text, sizeof text, "%s=%s", key, RValue_GetString(v));
            else
                std::snprintf(text, sizeof text, "%s=%g", key, v->val);
            entries.push_back(text);
        }
        RValue_Free(&name);
    }
    std::string out;
    for (const std::string& e : entries)
        out += (out.empty() ? "" : " ") + e;
    return out;
}

// The id lookup can still find an instance that is already marked dead, so both the pointer and
// the flag have to be looked at.
bool Alive(int32_t id)
{
    CInstance* inst = GetInstanceFromID(id);
    return inst && !(inst->m_instFlags & INST_DEAD);
}

TEST_F(SequenceGame, MadeSequencesAreReadAndChangedAndDestroyed)
{
    // LoadGame returns the error text, so an empty string means the game loaded.
    ASSERT_EQ(LoadGame({}), "");
    Result made;
    CallInto(made, "sequence_create", {});
    ASSERT_EQ(RValue_Kind(&made.value), VALUE_OBJECT);
    auto* s = static_cast<CSequence*>(made.value.pObj);
    EXPECT_EQ(s->m_index, 0);
    // The built-ins accept a sequence as an object, an index or a name; the test switches between
    // the three on purpose.
    EXPECT_EQ(Real("sequence_exists", {Obj(s)}), 1);
    EXPECT_EQ(Real("sequence_exists", {0}), 1);
    EXPECT_EQ(Real("sequence_exists", {1}), 0);

    Real("sequence_name", {0, "made"});
    EXPECT_EQ(Text("sequence_get_name", {"made"}), "made");
    // Lengths are cut to whole frames and kept from going below 0: 12.7 reads 12, while 0.5 and -4
    // read 0. The speed keeps its fraction, 12.5, but is also held at 0 or above. The loop mode 7
    // is stored as given. Values are set through the object and read through index 0, which shows
    // that both reach the same sequence.
    struct Case
    {
        const char* setter;
        double value;
        const char* getter;
        double read;
    } cases[] = {
        {"sequence_length", 12.7, "sequence_get_length", 12},
        {"sequence_length", -4, "sequence_get_length", 0},
        {"sequence_length", 0.5, "sequence_get_length", 0},
        {"sequence_fps", 12.5, "sequence_get_fps", 12.5},
        {"sequence_fps", -10, "sequence_get_fps", 0},
        {"sequence_loopmode", 7, "sequence_get_loopmode", 7},
    };
    for (const Case& c : cases) {
        Real(c.setter, {Obj(s), c.value});
        EXPECT_EQ(Real(c.getter, {0}), c.read) << c.setter << " " << c.value;
    }
    // An unresolved sequence is not an error; a wrong count is.
    EXPECT_EQ(Real("sequence_get_length", {"nothing"}), -1);
    // These expected texts are compared whole, so a change of wording in a built-in shows up here.
    EXPECT_EQ(ErrorOf("sequence_get_fps", {}), "sequence_get_fps() - wrong number of arguments");
    EXPECT_EQ(ErrorOf("sequence_get", {5}), "sequence_get() - specified sequence not valid");

    // With the collector off a destroyed sequence is deleted at once: only its slot is asked.
    Real("sequence_destroy", {"made"});
    EXPECT_EQ(Real("sequence_exists", {0}), 0);
    // The name goes with the sequence, so the second destroy finds nothing and raises an error,
    // unlike the getter above that answers -1.
    EXPECT_EQ(ErrorOf("sequence_destroy", {"made"}), "sequence_destroy() - specified sequence not valid");
}

TEST_F(SequenceGame, TracksKeyframesAndKeysAreMadeByType)
{
    ASSERT_EQ(LoadGame({}), "");
    Result track, keyframe, key;
    CallInto(track, "sequence_track_new", {TRACK_TYPE_TEXT});
    // The number 16 selects the keyframe's key kind, which the check below expects to be the
    // moment event.
    CallInto(keyframe, "sequence_keyframe_new", {16});
    CallInto(key, "sequence_keyframedata_new", {TRACK_TYPE_TEXT});
    auto* t = static_cast<CSequenceBaseTrack*>(track.value.pObj);
    ASSERT_EQ(t->m_trackType, TRACK_TYPE_TEXT);
    ASSERT_NE(t->KeyframeStore(), nullptr);
    EXPECT_EQ(static_cast<CKeyframeBase*>(keyframe.value.pObj)->m_keyKind, KEY_KIND_MOMENT_EVENT);
    // Key_As gives null for a key of another kind, so the assertion after it guards the field
    // writes that follow.
    auto* text = Key_As<CTextTrackKey>(key.value.pObj);
    ASSERT_NE(text, nullptr);

    // The key in a keyframe of the track reads back as a map of its fields.
    text->m_pText = Sequence_CopyText("hi");
    text->m_wrap = 1;
    // Two alignments share this word: the low byte 0x02 reads back as alignmentH=2 and the next
    // byte 0x01 as alignmentV=1.
    text->m_alignment = 0x0102;
    text->m_fontIndex = 3;
    auto* channels = new KeyChannelMap(1);
    channels->Insert(0, text);
    // The cast to a store of text keys relies on the track type asserted above. The arguments 4, 2
    // and true read back as key, length and stretch.
    ASSERT_TRUE(static_cast<CKeyFrameStore<CTextTrackKey*>*>(t->KeyframeStore())->AddKeyframe(4, 2, true, channels));
    const double map = Real("sequence_track_get_keyframe", {Obj(t), 0});
    EXPECT_EQ(MapText(map), "key=4 length=2 stretch=1 disabled=0 text=hi wrap=1 alignmentV=1 alignmentH=2 font_index=3");
    // The track holds one keyframe, at index 0, so index 1 is out of range and gives -1 instead of
    // an error.
    EXPECT_EQ(Real("sequence_track_get_keyframe", {Obj(t), 1}), -1);

    // A key of another kind in the keyframe reads as absent.
    auto* foreign = new CGraphicTrackKey();
    // The channel map takes keys of different kinds, so a graphic key can end up in a text track's
    // store. Reading it must leave out the text fields and keep the keyframe's own four.
    auto* other = new KeyChannelMap(1);
    other->Insert(0, foreign);
    ASSERT_TRUE(static_cast<CKeyFrameStore<CTextTrackKey*>*>(t->KeyframeStore())->AddKeyframe(9, 1, false, other));
    EXPECT_EQ(MapText(Real("sequence_track_get_keyframe", {Obj(t), 1})), "key=9 length=1 stretch=0 disabled=0");

    // The built-ins have separate sets of accepted types: 16 makes a keyframe above, while 8 does
    // not.
    struct Error
    {
        const char* builtin;
        double type;
        const char* message;
    } errors[] = {
        {"sequence_keyframedata_new", 12, "Unsupported keyframe type"},
        {"sequence_keyframe_new", 8, "Unsupported keyframe type"},
        {"sequence_track_new", 15, "Unsupported track type"},
    };
    for (const Error& e : errors)
        EXPECT_EQ(ErrorOf(e.builtin, {e.type}), e.message) << e.builtin;
    EXPECT_EQ(ErrorOf("sequence_track_new", {}), "sequencetrack_new() - requires a type parameter");
}

TEST_F(SequenceGame, CurvesAreMadeFoundAndRefusedWhenTheyCameWithTheGame)
{
    ASSERT_EQ(LoadGame({}), "");
    // Curve 0 is there although no sequence was passed to LoadGame, and it counts as made in the
    // editor, so destroying it is refused.
    EXPECT_EQ(ErrorOf("animcurve_destroy", {0}), "animcurve_destroy() - can't delete a curve created in the IDE");
    // An unknown channel name gives -1, while a channel index out of range is an error.
    EXPECT_EQ(Real("animcurve_get_channel", {0, "none"}), -1);
    EXPECT_EQ(ErrorOf("animcurve_get_channel", {0, 5}), "animcurve_get_channel() - specified channel index out of range");
    EXPECT_EQ(Real("animcurve_get_channel_index", {0, "x"}), 0);
    Result made;
    CallInto(made, "animcurve_create", {});
    auto* curve = AnimCurve_As(made.value.pObj);
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(Real("animcurve_exists", {Obj(curve)}), 1);
    // The id is kept because the curve pointer must not be used after the destroy below.
    const int32_t id = curve->m_id;
    Real("animcurve_destroy", {Obj(curve)});
    EXPECT_EQ(Real("animcurve_exists", {id}), 0);
}

// Sequence "acts": an instance track with a key of object 0 in two keyframes.
tools::SequenceDef Acts()
{
    tools::SequenceDef s;
    s.name = "acts";
    // Both keyframes name the same object, but their keys sit on different track paths and so
    // stand for two separate instances.
    s.tracks = {SequenceGame::Track("InstanceTrack", "actors",
                                    {SequenceGame::At(0, {SeqInt(0)}), SequenceGame::At(10, {SeqInt(0)})})};
    return s;
}

TEST_F(SequenceGame, OverridingObjectsRecordsInstancesUnownedAndObjectsOwned)
{
    ASSERT_EQ(LoadGame({Acts()}), "");
    // The room is started before the track walk, which creates game instances.
    StartRoom(0);
    CSequence* acts = Sequence_Data(0);
    CSequenceInstance* inst = g_SequenceManager.NewInstance();
    inst->m_sequenceIndex = 0;
    // Makes instances only for the paths that the map doesn't hold yet; the second call below adds
    // none. The sequence is pushed for the length of the walk and popped right after, to keep the
    // evaluation stack balanced.
    auto makeMissing = [&] {
        SequenceEvalStack_Push(acts);
        g_SequenceManager.CreateTrackInstances(inst, acts->m_pFirstTrack, -1, -1, -1);
        SequenceEvalStack_Pop();
    };
    // Returns copies of the entries, so the list taken before the override still holds the old
    // instance ids when the map has changed. Next moves the cursor, which must start at 0, and
    // returns null at the end.
    auto entries = [&] {
        std::vector<SequenceInstanceEntry> out;
        int32_t pos = 0;
        while (TrackInstanceMap::Element* e = inst->m_instanceMap.Next(&pos))
            out.push_back(*e->value);
        return out;
    };

    // Two keyframes' keys are two paths: two instances, made and driven by the sequence.
    makeMissing();
    std::vector<SequenceInstanceEntry> made = entries();
    ASSERT_EQ(made.size(), 2u);
    for (const SequenceInstanceEntry& e : made) {
        CInstance* game = GetInstanceFromID(e.m_instanceId);
        ASSERT_NE(game, nullptr);
        EXPECT_EQ(e.m_owned, 1);
        // Masking with both flags and comparing with both requires the two to be set together; one
        // alone fails.
        EXPECT_EQ(game->m_instFlags & (INST_SEQUENCE_OWNED | INST_IN_SEQUENCE), INST_SEQUENCE_OWNED | INST_IN_SEQUENCE);
        EXPECT_EQ(game->m_pSequenceInstance, inst);
    }
    makeMissing();
    EXPECT_EQ(entries().size(), 2u);

    // An instance id replaces them unowned: the made ones are destroyed.
    CInstance* given = Command_CreateInstance(1, 5, 5, 0, nullptr, nullptr);
    ASSERT_NE(given, nullptr);
    // The override tells an instance id from an object index by its number. This makes sure the
    // value passed below counts as an id; the object case is tested further down with 1.
    ASSERT_GE(given->i_id, 10000);
    // With -3 in place of an object index both entries are replaced, even though their keys name
    // object 0.
    Real("sequence_instance_override_object", {Obj(inst), -3, given->i_id});
    for (const SequenceInstanceEntry& e : made)
        EXPECT_FALSE(Alive(e.m_instanceId));
    for (const SequenceInstanceEntry& e : entries()) {
        EXPECT_EQ(e.m_instanceId, given->i_id);
        EXPECT_EQ(e.m_owned, 0);
    }
    // An unowned instance can still be driven: the link to the sequence instance is separate from
    // who destroys it.
    SequenceInstance_SetInstancesDriven(inst, true);
    EXPECT_EQ(given->m_pSequenceInstance, inst);
    // Pausing releases the driven instances; playing leaves them to the next update.
    SequenceInstance_Pause(inst);
    EXPECT_TRUE(inst->m_paused);
    EXPECT_EQ(given->m_pSequenceInstance, nullptr);
    SequenceInstance_Play(inst);
    EXPECT_FALSE(inst->m_paused);
    EXPECT_EQ(given->m_pSequenceInstance, nullptr);
    // Drives the instance again, because the pause cleared the link and the destroy below would
    // otherwise have nothing to release.
    SequenceInstance_SetInstancesDriven(inst, true);

    // Destroying the sequence instance releases the given instance and keeps it.
    const int32_t givenId = given->i_id;
    // Only the link and the flag are taken away from the given instance. It was recorded with
    // m_owned 0, so it outlives the sequence instance, unlike the owned replacement in a later
    // test.
    g_SequenceManager.DestroyInstance(inst);
    ASSERT_TRUE(Alive(givenId));
    EXPECT_EQ(given->m_pSequenceInstance, nullptr);
    EXPECT_EQ(given->m_instFlags & INST_IN_SEQUENCE, 0u);
}

TEST_F(SequenceGame, ANewInstanceTakesTheFirstFreeSlot)
{
    ASSERT_EQ(LoadGame({}), "");
    CSequenceInstance* made[3];
    for (int32_t i = 0; i < 3; ++i) {
        made[i] = g_SequenceManager.NewInstance();
        EXPECT_EQ(made[i]->m_id, i);
    }
    // Frees slot 1 of 0, 1 and 2. The next instance fills that gap and the one after it goes to 3,
    // so an id can be used again for a different instance.
    g_SequenceManager.DestroyInstance(made[1]);
    EXPECT_EQ(SequenceInstance_Data(1), nullptr);
    EXPECT_EQ(g_SequenceManager.NewInstance()->m_id, 1);
    EXPECT_EQ(g_SequenceManager.NewInstance()->m_id, 3);
}

TEST_F(SequenceGame, AnObjectReplacementIsMadeByTheNextWalkAndDestroyedWithTheInstance)
{
    ASSERT_EQ(LoadGame({Acts()}), "");
    StartRoom(0);
    CSequenceInstance* inst = g_SequenceManager.NewInstance();
    inst->m_sequenceIndex = 0;
    // No track walk has run yet, so the entry read below was made by the override itself: object 1
    // recorded, instance id still -1, owned by the sequence.
    Real("sequence_instance_override_object", {Obj(inst), 0, 1});
    int32_t pos = 0;
    // This points at the live entry and is not a copy, which is why the id filled in by the walk
    // can be read through it later.
    SequenceInstanceEntry* entry = inst->m_instanceMap.Next(&pos)->value;
    EXPECT_EQ(entry->m_objectIndex, 1);
    EXPECT_EQ(entry->m_instanceId, -1);
    EXPECT_EQ(entry->m_owned, 1);

    CSequence* acts = Sequence_Data(0);
    SequenceEvalStack_Push(acts);
    g_SequenceManager.CreateTrackInstances(inst, acts->m_pFirstTrack, -1, -1, -1);
    SequenceEvalStack_Pop();
    // The id is copied out before DestroyInstance, since the entry belongs to the instance's map
    // and must not be read afterwards.
    const int32_t id = entry->m_instanceId;
    ASSERT_TRUE(Alive(id));
    EXPECT_EQ(GetInstanceFromID(id)->i_objindex, 1);
    g_SequenceManager.DestroyInstance(inst);
    EXPECT_FALSE(Alive(id));
    EXPECT_EQ(ErrorOf("sequence_instance_override_object", {0, 0, 1}),
              "sequence_instance_override_object() - specified sequence instance is not valid");
}

TEST_F(SequenceGame, ASequenceThatNestsItselfIsWalkedOnce)
{
    tools::SequenceDef s = Acts();
    // The key holds index 0, which is this sequence's own index in the loaded game, so following
    // it leads straight back. The walk has to stop there, and object 0 is listed once although two
    // keyframes name it.
    s.tracks.push_back(Track("SequenceTrack", "self", {At(0, {SeqInt(0)})}));
    ASSERT_EQ(LoadGame({s}), "");
    EXPECT_EQ(ItemsOf("sequence_get_objects", {"acts"}), Items{"0"});
}

TEST_F(SequenceGame, SpriteInfoGivesTheSequencesSpeedMessagesAndFrames)
{
    tools::SpriteSpec walker;
    walker.name = "walker";
    walker.width = walker.height = 4;
    walker.frames = {-1, -1, -1};
    walker.sequence = true;
    tools::SequenceDef s;
    s.playbackSpeed = 12.0f;
    s.playbackSpeedType = 1;
    // The messages go in as frame 6 and then frame 2, while the expected rows below start with 2,
    // so the result has to be ordered by frame and not by insertion.
    for (auto [frame, text] : {std::pair{6.0f, "land"}, std::pair{2.0f, "step"}}) {
        tools::SequenceKeyframeDef k;
        k.frame = frame;
        k.keys.push_back(tools::MessageKey(0, {text}));
        s.messages.push_back(k);
    }
    // Three keyframes show images 0, 2 and 1 for 1, 2 and 1 frames. The second covers frames 1 and
    // 2, so the third starts at 3.
    s.tracks = {Track("SpriteFramesTrack", "frames", {At(0, {SeqInt(0)}), At(1, {SeqInt(2)}, 2), At(3, {SeqInt(1)})})};
    walker.sequenceEntry = s;
    ASSERT_EQ(LoadGame({}, {}, {walker}), "");

    CSprite* sprite = Sprite_Data(0);
    ASSERT_NE(sprite, nullptr);
    ASSERT_NE(sprite->sequence, nullptr);
    ASSERT_EQ(sprite->sequence->m_pMessageEventStore->m_count, 2);
    Result info;
    CallInto(info, "sprite_get_info", {0});
    ASSERT_EQ(RValue_Kind(&info.value), VALUE_OBJECT);
    ZqObjectBase* obj = info.value.pObj;
    EXPECT_EQ(Real("variable_struct_get", {Obj(obj), "frame_speed"}), 12);
    EXPECT_EQ(Real("variable_struct_get", {Obj(obj), "frame_type"}), 1);
    // Each element of an array member as "member,member,..." texts.
    auto rows = [&](const char* array, std::vector<const char*> names) {
        Result items;
        CallInto(items, "variable_struct_get", {Obj(obj), array});
        std::vector<std::string> out;
        // A missing or wrong member gives an empty list, so the comparison fails there and the
        // loop never reads an array that isn't one.
        if (RValue_Kind(&items.value) != VALUE_ARRAY)
            return out;
        for (int32_t i = 0; i < items.value.pArray->m_length; ++i) {
            std::string row;
            for (const char* name : names) {
                Result v;
                CallInto(v, "variable_struct_get", {Obj(items.value.pArray->m_elements[i].pObj), name});
                // Numbers are cut to whole ones to match the expected texts, so a fraction in a
                // frame or duration would not show.
                row += (row.empty() ? "" : ",") +
                       (RValue_Kind(&v.value) == VALUE_STRING ? v.Text() : std::to_string(int(v.Real())));
            }
            out.push_back(row);
        }
        return out;
    };
    EXPECT_EQ(rows("messages", {"frame", "message"}), (std::vector<std::string>{"2,step", "6,land"}));
    EXPECT_EQ(rows("frame_info", {"frame", "duration", "image_index"}),
              (std::vector<std::string>{"0,1,0", "1,2,2", "3,1,1"}));
}

} // namespace
