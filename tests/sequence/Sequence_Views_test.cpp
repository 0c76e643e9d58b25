// What scripts see of sequences, instances, tracks, keyframes, keys and evaluation nodes: reads,
// writes, the refusals they raise and the lines they print.
#include "Sequence_Fixture.h"

#include "sequence/Track_Eval_Node.h"
#include "support/Recording_Console.h"
#include "vm/Error_Capture.h"
#include "vm/Function_Math.h"
#include "vm/RefDynamicArrayOfRValue.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

namespace {

// Reads and writes sequence objects by variable name, as scripts do, and compares the result with
// the C++ fields behind it, the lines printed and the errors raised. SetUp gives each test a
// sequence of 60 frames and an instance that names it. Read and Write do the access, Text turns
// the value into a short string for comparison, RuntimeErrorOf returns the message of a raised
// error and RecordingConsole collects printed lines. Many tests are tables whose rows run from top
// to bottom on shared objects, so a row may rely on what an earlier one left.
class SequenceViewTest : public SequenceTest
{
public:
    // The base fixture is set up first, since the manager calls below build on it. The instance
    // names its sequence by index, and that link gives headPosition its upper limit of 60.
    void SetUp() override
    {
        SequenceTest::SetUp();
        m_sequence = g_SequenceManager.NewSequence();
        m_sequence->m_length = 60.0f;
        m_instance = g_SequenceManager.NewInstance();
        m_instance->m_sequenceIndex = m_sequence->m_index;
    }

    // A value as a short text: numbers with %g, objects as "obj", arrays as "[a b ...]".
    static std::string Text(RValue v)
    {
        std::string out;
        if (RValue_Kind(&v) == VALUE_ARRAY) {
            out = "[";
            // Elements go through Text again, so nested arrays come out in nested brackets. The
            // separator is written before each element but the first.
            for (int32_t i = 0; i < v.pArray->m_length; ++i)
                out += (i ? " " : "") + Text(v.pArray->m_elements[i]);
            out += "]";
        } else if (RValue_Kind(&v) == VALUE_OBJECT) {
            out = "obj";
        } else if (RValue_Kind(&v) == VALUE_STRING) {
            out = RValue_GetString(&v);
        } else {
            char number[32];
            // An int32 keeps its number in v32, while the other kinds that reach this branch are
            // read as a double from val. Both print alike, so a test that cares about the kind has
            // to check it separately.
            std::snprintf(number, sizeof number, "%g", RValue_Kind(&v) == VALUE_INT32 ? double(v.v32) : v.val);
            out = number;
        }
        return out;
    }
    static std::string ReadText(ZqObjectBase* obj, const char* name, int32_t index = ARRAY_INDEX_NONE)
    {
        RValue v = Read(obj, name, index);
        // The text is a copy made before the value is freed, so it stays valid after the array or
        // string behind it is released.
        std::string text = Text(v);
        RValue_Free(&v);
        return text;
    }
    // A value of another kind gives nullptr, so a view that answers -1 for "none" fails a
    // comparison with an object instead of having its number taken for a pointer.
    static ZqObjectBase* ReadObject(ZqObjectBase* obj, const char* name, int32_t index = ARRAY_INDEX_NONE)
    {
        RValue v = Read(obj, name, index);
        return RValue_Kind(&v) == VALUE_OBJECT ? v.pObj : nullptr;
    }

    // The channel is set here because KeyframeOf files a key under its own m_channel.
    template <class Key>
    static Key* NewKey(int32_t channel)
    {
        auto* key = new Key();
        key->m_channel = channel;
        return key;
    }

    // Builds a keyframe typed for real keys, but fills its map through the base class, so keys of
    // other kinds can go in too. An empty list gives a keyframe with an empty map, not one without
    // a map.
    static CKeyframeBase* KeyframeOf(std::initializer_list<CTrackKeyBase*> keys)
    {
        auto* keyframe = new Keyframe<CRealTrackKey*>();
        auto* channels = new KeyChannelMap(8);
        for (CTrackKeyBase* key : keys)
            channels->Insert(key->m_channel, key);
        keyframe->SetChannels(channels);
        return keyframe;
    }

    CSequence* m_sequence = nullptr;
    CSequenceInstance* m_instance = nullptr;
};

TEST_F(SequenceViewTest, ViewsReadAndWriteAsScriptsSeeThem)
{
    auto* group = new CSequenceGroupTrack();
    auto* colourKey = NewKey<CColorTrackKey>(0);
    CKeyframeBase* keyframe =
        KeyframeOf({NewKey<CRealTrackKey>(3), NewKey<CRealTrackKey>(1), NewKey<CRealTrackKey>(2)});
    auto* node = new TrackEvalNode(nullptr);
    // Eight hex digits keep leading zeros visible. The word holds alpha, blue, green and red from
    // the top byte down, while script arrays run alpha, red, green, blue: [1, 0, 0, 1] becomes
    // ffff0000.
    auto colourWord = [&] {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%08x", colourKey->m_colour);
        return std::string(hex);
    };

    // The rows share colourKey, so their order matters: the row with three elements expects
    // 7fffffff, the word left by the row before it.
    const struct
    {
        const char* what;
        std::function<std::string()> act;
        std::string expected;
    } rows[] = {
        {"loopmode 3 prints and keeps the mode; 2.9 stores 2",
         [&] {
             RecordingConsole console;
             // Sets a mode other than the default first, so that the refused 3 can be seen to
             // leave 1 in place.
             Write(m_sequence, "loopmode", Num(1));
             Write(m_sequence, "loopmode", Num(3));
             std::string kept = ReadText(m_sequence, "loopmode");
             Write(m_sequence, "loopmode", Num(2.9));
             return console.text + kept + " " + ReadText(m_sequence, "loopmode");
         },
         "Trying to set loopmode property of sequence to out-of-bounds value "
         "3.000000\n1 2"},
        {"headPosition clamps to the length and to 0, in both head fields",
         [&] {
             Write(m_instance, "headPosition", Num(1000));
             // A write moves the current and the last head position together: 1000 becomes 60 in
             // both.
             std::string high = ReadText(m_instance, "headPosition") + " " + Text(Num(m_instance->m_lastHeadPosition));
             Write(m_instance, "headPosition", Num(-3));
             return high + " " + ReadText(m_instance, "headPosition");
         },
         "60 60 0"},
        {"colour [1, 0, 0, 1] is opaque blue",
         [&] {
             Write(colourKey, "colour", ArrayOf({Num(1), Num(0), Num(0), Num(1)}));
             // Written as "colour" and read as "color": both spellings lead to the same word.
             return colourWord() + " " + ReadText(colourKey, "color");
         },
         "ffff0000 [1 0 0 1]"},
        {"colour [0.5, 1, 1, 1] truncates alpha to 127",
         [&] {
             // Half of 255 is 127.5, and the fraction is cut off, not rounded, which gives the top
             // byte 7f.
             Write(colourKey, "color", ArrayOf({Num(0.5), Num(1), Num(1), Num(1)}));
             return colourWord();
         },
         "7fffffff"},
        {"colour of 3 elements raises and keeps the word",
         [&] {
             return RuntimeErrorOf([&] {
                        Write(colourKey, "colour", ArrayOf({Num(1), Num(1), Num(1)}));
                    }) +
                    " " + colourWord();
         },
         "Invalid array passed to color property 7fffffff"},
        {"channels 3, 1, 2 read sorted; an indexed read walks the map",
         [&] {
             // The keys were inserted as 3, 1, 2. The array a script gets is ordered by channel,
             // so the joined text is 123.
             std::string channels;
             RValue keys = Read(keyframe, "channels");
             for (int32_t i = 0; i < keys.pArray->m_length; ++i)
                 channels += ReadText(keys.pArray->m_elements[i].pObj, "channel");
             RValue_Free(&keys);
             return channels + " " + Text(Num(keyframe->m_pChannels->m_count));
         },
         "123 3"},
        {"a group track's keyframes read -1 and its write raises",
         [&] {
             // Without a store there is nothing to list, so the read answers -1 instead of an
             // empty array, while a write has nowhere to go and raises.
             return ReadText(group, "keyframes") + " " +
                    RuntimeErrorOf([&] { Write(group, "keyframes", ArrayOf({keyframe})); });
         },
         "-1 Track data is corrupted"},
        {"a node's posx write changes its matrix at once",
         [&] {
             // The write itself rebuilds the matrix, with no evaluation in between. Element 12 is
             // the x translation, and elements 0 and 1 show that the rotation and scale part is
             // still the identity.
             Write(node, "posx", Num(100));
             return ReadText(node, "matrix", 12) + " " + ReadText(node, "matrix", 0) + " " +
                    ReadText(node, "matrix", 1);
         },
         "100 1 0"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.act(), row.expected) << row.what;
}

TEST_F(SequenceViewTest, RefusedAccessRaisesItsMessageAndChangesNothing)
{
    auto* a = new CSequenceGroupTrack();
    auto* b = new CSequenceGroupTrack();
    m_sequence->AppendTrack(a);
    m_sequence->AppendTrack(b);
    auto* clipMask = new CSequenceClipMaskTrack();
    auto* mask = new CSequenceClipMask_MaskTrack();
    auto* messageKey = NewKey<CMessageEventKey>(0);
    // Gives the key two events through the view, which the refused writes below must leave alone.
    Write(messageKey, "events", ArrayOf({Str("jump"), Str("land")}));
    CKeyframeBase* keyframe = KeyframeOf({NewKey<CRealTrackKey>(0), NewKey<CRealTrackKey>(1)});
    auto* node = new TrackEvalNode(nullptr);
    // Makes an array of a chosen length with unimportant contents. The rows use 15 where 16 are
    // needed, and 3 and 5 where 4 are, one off the accepted length.
    auto arrayOf = [](int n) {
        RValue v;
        CreateRealArray(&v, 0);
        v.pArray->Resize(n);
        return v;
    };

    // All rows work on the same few objects, which is possible because a refused access changes
    // nothing. The counts in the messages, such as 2 elements, come from the two tracks, events or
    // keys set up above.
    const struct
    {
        std::function<void()> act;
        const char* message;
    } errors[] = {
        {[&] { Read(m_sequence, "tracks", 5); }, "trying to access index 5 from an array with 2 elements"},
        {[&] { Read(m_sequence, "messageEventKeyframes", 0); }, "trying to index a property which is not an array"},
        {[&] { Read(m_sequence, "loopmode", 0); }, "trying to index a property which is not an array"},
        {[&] { Write(m_sequence, "tracks", ArrayOf({a}), 0); },
         "Can't currently set an individual element of the tracks property"},
        {[&] {
             // The first entry is a valid track and only the second is bad. A write that linked
             // entries as it went would already have moved b to the front, so the array has to be
             // checked in full before the list is touched.
             Write(m_sequence, "tracks", ArrayOf({ObjectValue(b), Num(7)}));
         },
         "Entry 1 in array passed to tracks property is not a track"},
        {[&] { Write(m_sequence, "momentKeyframes", ArrayOf({keyframe}), 0); },
         "Can't currently set an individual element of the keyframes property"},
        {[&] {
             // Written straight to the store object, which scripts can reach as an object of its
             // own. Here too a good entry comes before the bad one.
             Write(m_sequence->m_pMomentStore, "keyframes", ArrayOf({ObjectValue(keyframe), Num(1)}));
         },
         "Invalid value found in keyframe array passed to keyframes property"},
        {[&] { Write(clipMask, "subject", ObjectValue(mask)); }, "Attempting to set subject track to an invalid value"},
        {[&] { Write(clipMask, "mask", Num(3)); }, "Attempting to set mask track to an invalid value"},
        {[&] { Write(keyframe, "channels", ArrayOf({a})); },
         "Entry 0 in array passed to channels property is not an keyframe "
         "channel"},
        {[&] { Read(keyframe, "channels", 2); }, "trying to access index 2 from an array with 2 elements"},
        {[&] { Read(messageKey, "events", 4); }, "Trying to access entry 4 in an array with 2 elements"},
        {[&] {
             // The valid "a" before the number must not replace the key's first event; the count
             // of 2 is checked after the loop.
             Write(messageKey, "events", ArrayOf({Str("a"), Num(1)}));
         },
         "Entry 1 in array passed to events property is not a string"},
        {[&] { Write(messageKey, "events", ArrayOf({Str("a")}), 0); },
         "Can't currently set an individual element of the events property"},
        {[&] { Write(NewKey<CRealTrackKey>(0), "curve", Num(3)); },
         "Invalid curve passed to curve property of keyframe channel"},
        {[&] { Write(NewKey<CSequenceTrackKey>(0), "sequence", Num(99)); },
         "Invalid sequence passed to sequence property of keyframe channel"},
        {[&] { Read(NewKey<CColorTrackKey>(0), "colour", 4); },
         "trying to access index 4 from an array with 4 elements"},
        {[&] { Write(node, "matrix", arrayOf(15)); }, "Invalid array passed to matrix property"},
        {[&] { Write(node, "matrix", Num(0), 16); }, "Trying to access index 16 from an array with 16 elements"},
        {[&] { Read(node, "matrix", 16); }, "trying to access index 16 from an array with 16 elements"},
        {[&] { Write(node, "colormultiply", arrayOf(3)); }, "Invalid array passed to colorMultiply property"},
        {[&] { Write(node, "colouradd", arrayOf(5)); }, "Invalid array passed to colorAdd property"},
        {[&] { Read(node, "coloradd", 4); }, "trying to access index 4 from an array with 4 elements"},
        {[&] { Write(node, "coloradd", Num(1), -1); }, "Trying to access index -1 from an array with 4 elements"},
        {[&] { Read(node, "activeTracks", 0); }, "trying to access index 0 from an array with 0 elements"},
    };
    // Runs the accesses and compares whole messages, so wording, index and count are all fixed by
    // the table.
    for (const auto& e : errors)
        EXPECT_EQ(RuntimeErrorOf(e.act), e.message);
    EXPECT_EQ(m_sequence->m_pFirstTrack, a) << "a refused tracks write keeps the list";
    EXPECT_EQ(m_sequence->m_pLastTrack, b);
    EXPECT_EQ(messageKey->m_messageCount, 2);
    EXPECT_EQ(keyframe->m_pChannels->m_count, 2);
    // A mask track is a track, but not the kind a subject has to be, so the refused write leaves
    // the pointer empty.
    EXPECT_EQ(clipMask->m_pSubjectTrack, nullptr);
}

TEST_F(SequenceViewTest, OutOfRangeWritesPrintAndAreIgnored)
{
    // Unlike the accesses in the test before, these writes raise nothing: they print one line and
    // the script goes on with the old value in place.
    auto* real = new CSequenceRealTrack();
    auto* notASequence = new CSequenceGroupTrack();
    // Collects what is printed from here to the end of the test, so the four writes are checked as
    // one text, in order.
    RecordingConsole console;
    Write(m_sequence, "playbackSpeedType", Num(2));
    Write(real, "interpolation", Num(-1));
    Write(m_instance, "sequence", ObjectValue(notASequence));
    Write(m_instance, "sequence", Num(99));
    EXPECT_EQ(console.text, "Trying to set playbackSpeedType property of sequence to "
                            "out-of-bounds value 2.000000\n"
                            "Trying to set interpolation property of track to out-of-bounds "
                            "value -1.000000\n"
                            "sequence property - specified object is not a sequence\n"
                            "sequence property - specified sequence does not exist\n");
    EXPECT_EQ(m_sequence->m_playbackSpeedType, 0);
    EXPECT_EQ(m_instance->m_sequenceIndex, m_sequence->m_index);

    // Emptied so that the next comparison sees only what the following write prints.
    console.text.clear();
    CSequence* other = g_SequenceManager.NewSequence();
    Write(m_instance, "sequence", ObjectValue(other));
    // A successful write prints too. The number is the new sequence's index, 1, because the one
    // from SetUp came first.
    EXPECT_EQ(console.text, "setting sequence ID 1!!!\n");
    EXPECT_EQ(ReadObject(m_instance, "sequence"), other);
    m_instance->m_sequenceIndex = 7;
    EXPECT_EQ(ReadText(m_instance, "sequence"), "7") << "an index naming no sequence reads as the number";
}

TEST_F(SequenceViewTest, NumbersFollowTheirFloorsAndDirectionsTheirSigns)
{
    // Negative numbers rise to the floor of 0. NAN compares false with everything, so a plain
    // "below 0" test would let it through, yet the volume has to become 0. For headDirection only
    // the sign counts, and 0 goes with the negative side: -4 and 0 both read -1.
    const struct
    {
        ZqObjectBase* obj;
        const char* name;
        double written;
        const char* read;
    } rows[] = {
        {m_sequence, "length", -5, "0"},        {m_sequence, "volume", NAN, "0"},
        {m_sequence, "volume", -1, "0"},        {m_sequence, "playbackSpeed", 0.1, "0.1"},
        {m_instance, "volume", 0, "0"},         {m_instance, "headDirection", -4, "-1"},
        {m_instance, "headDirection", 0, "-1"}, {m_instance, "speedScale", 2.5, "2.5"},
    };
    for (const auto& row : rows) {
        Write(row.obj, row.name, Num(row.written));
        EXPECT_EQ(ReadText(row.obj, row.name), row.read) << row.name << " " << row.written;
    }
    m_instance->m_sequenceIndex = -1;
    Write(m_instance, "headPosition", Num(1000));
    EXPECT_EQ(ReadText(m_instance, "headPosition"), "1000") << "no sequence, no upper clamp";
    EXPECT_EQ(ReadText(m_instance, "elementID"), "-1");
    EXPECT_EQ(ReadText(m_instance, "paused"), "0");
}

TEST_F(SequenceViewTest, TrackListsAreReplacedWholeAndATrackHasOneList)
{
    auto* a = new CSequenceGroupTrack();
    auto* b = new CSequenceGroupTrack();
    auto* c = new CSequenceGroupTrack();
    auto* d = new CSequenceGroupTrack();
    auto* owner = new CSequenceGroupTrack();
    Write(m_sequence, "tracks", ArrayOf({a, b}));
    Write(owner, "tracks", ArrayOf({c, d}));
    // Writing a track's list also sets the parent of the tracks in it, which writing a sequence's
    // list does not do.
    EXPECT_EQ(c->m_pParent, owner);

    // Read back and written again: the same order.
    RValue tracks = Read(m_sequence, "tracks");
    // The tracks written are already in this very list, so unlinking the old list must not lose
    // the entries about to be linked again.
    Write(m_sequence, "tracks", tracks);
    EXPECT_EQ(ReadObject(m_sequence, "tracks", 0), a);
    EXPECT_EQ(ReadObject(m_sequence, "tracks", 1), b);

    // c leaves the owner's list; the repeat is taken once; b is out and keeps no links.
    Write(m_sequence, "tracks", ArrayOf({c, a, c}));
    // The list was a, b and becomes c, a. The checks below follow the pointers on both sides,
    // since a stale m_pNext in a would still lead to b, which is no longer in the list.
    EXPECT_EQ(ReadText(m_sequence, "tracks"), "[obj obj]");
    EXPECT_EQ(m_sequence->m_pFirstTrack, c);
    EXPECT_EQ(m_sequence->m_pLastTrack, a);
    EXPECT_EQ(a->m_pNext, nullptr);
    EXPECT_EQ(b->m_pPrev, nullptr);
    EXPECT_EQ(b->m_pNext, nullptr);
    // With c gone, d is both first and last child, and its link back to c has to be cleared.
    EXPECT_EQ(owner->m_pFirstChild, d);
    EXPECT_EQ(owner->m_pLastChild, d);
    EXPECT_EQ(d->m_pPrev, nullptr);
    EXPECT_EQ(c->m_pParent, owner) << "a sequence leaves the parents as they are";

    // And back from the sequence's top level into a track's list, at its tail.
    Write(owner, "tracks", ArrayOf({d, a}));
    // Taking a for the owner also unlinks it from the sequence, leaving c alone there. If it
    // stayed in both, its single pair of m_pPrev and m_pNext would have to serve two lists.
    EXPECT_EQ(m_sequence->m_pFirstTrack, c);
    EXPECT_EQ(m_sequence->m_pLastTrack, c);
    EXPECT_EQ(c->m_pNext, nullptr);
    EXPECT_EQ(a->m_pParent, owner);
    // A track never goes below itself: the owner, or a track holding it, is refused.
    for (ZqObjectBase* cycle : {static_cast<ZqObjectBase*>(owner), static_cast<ZqObjectBase*>(c)}) {
        auto* below = new CSequenceGroupTrack();
        // This write and the next build a chain: owner holds c, and c holds below. Writing either
        // of the upper two into below would close a circle that a walk down the children could not
        // leave.
        Write(c, "tracks", ArrayOf({below}));
        Write(owner, "tracks", ArrayOf({c}));
        EXPECT_EQ(RuntimeErrorOf([&] { Write(below, "tracks", ArrayOf({ObjectValue(d), ObjectValue(cycle)})); }),
                  "Entry 1 in array passed to tracks property holds the track it is written to");
        // The valid d stood before the refused entry, so the empty list shows that nothing was
        // linked before the check had finished.
        EXPECT_EQ(below->m_pFirstChild, nullptr);
    }
    Write(m_sequence, "tracks", ArrayOf({c}));
    // A value that is no array is passed over without an error, while an array with a bad entry
    // raises.
    Write(m_sequence, "tracks", Num(7));
    EXPECT_EQ(m_sequence->m_pFirstTrack, c) << "a number is ignored";
}

TEST_F(SequenceViewTest, WithTheCollectorOffATrackLeftOutIsDestroyed)
{
    auto* kept = new CSequenceGroupTrack();
    auto* dropped = new CSequenceGroupTrack();
    // Kept as a number because the track is gone after the write, and the id map is the way left
    // to ask about it.
    const int32_t droppedId = dropped->m_trackId;
    m_sequence->AppendTrack(kept);
    m_sequence->AppendTrack(dropped);
    RValue keptOnly = ArrayOf({kept});
    // With the collector off nothing would free the track later, so the write itself has to
    // destroy what it leaves out. The switch is global and goes back on right after the write.
    g_GCEnabled = false;
    Write(m_sequence, "tracks", keptOnly);
    g_GCEnabled = true;
    EXPECT_EQ(Track_FindById(droppedId), nullptr);
    EXPECT_EQ(m_sequence->m_pLastTrack, kept);
}

// With the collector off a store deletes the keyframes it lets go of, but only once no store
// holds them: a keyframe written into two stores, or twice into one, is deleted once.
TEST_F(SequenceViewTest, WithTheCollectorOffAKeyframeInTwoStoresIsDeletedOnce)
{
    auto* first = new CSequenceRealTrack();
    auto* second = new CSequenceRealTrack();
    auto* firstStore = GiveStore(first);
    GiveStore(second);
    AddKey(firstStore, 1);
    AddKey(firstStore, 2);
    CKeyframeBase* shared = firstStore->KeyframeAt(0);
    CKeyframeBase* own = firstStore->KeyframeAt(1);
    // The slot number is kept because a deleted keyframe can no longer be asked for it. The table
    // then shows whether the object is still there without touching its memory.
    const int32_t sharedSlot = shared->m_slotIndex;
    RValue twice = ArrayOf({shared, shared}), ownOnly = ArrayOf({own}), both = ArrayOf({own, shared});
    g_GCEnabled = false;
    // The second store now holds the same keyframe in two entries, while the first still has it as
    // well.
    Write(second, "keyframes", twice);
    Write(first, "keyframes", ownOnly);
    EXPECT_EQ(ObjectSlotTable_Get(sharedSlot), shared) << "the second store still holds it";
    Write(first, "keyframes", both);
    // Deleting the track takes its store along. The keyframe own has no other holder and goes too,
    // but shared is still in the second store and has to stay.
    Sequence_DeleteObject(first);
    EXPECT_EQ(ObjectSlotTable_Get(sharedSlot), shared);
    EXPECT_EQ(second->KeyframeStore()->KeyframeAt(1), shared);
    // The last holder goes, and it lists the keyframe twice. Deleting once per entry would free
    // the same object a second time.
    Sequence_DeleteObject(second);
    EXPECT_NE(ObjectSlotTable_Get(sharedSlot), shared);
    g_GCEnabled = true;
}

TEST_F(SequenceViewTest, TracksShowTheirTagsLinksAndParameterNames)
{
    auto* track = new CSequenceRealTrack();
    auto* target = new CSequenceRealTrack();
    auto* targetStore = GiveStore(target);
    // Added as 5 then 1, but the store sorts by frame, so index 0 is the keyframe at 1 and index 1
    // the one at 5.
    AddKey(targetStore, 5);
    AddKey(targetStore, 1);

    Write(track, "visible", Num(0));
    // Hiding is kept as a tag on the track, not as a field. The second write must find the tag
    // already there instead of adding another, hence the count of 1.
    Write(track, "visible", Num(0));
    ASSERT_NE(track->m_pTags, nullptr);
    EXPECT_EQ(track->m_pTags->m_count, 1);
    EXPECT_EQ(ReadText(track, "visible"), "0");
    Write(track, "visible", Num(1));
    // Showing the track again removes the tag but keeps the map, which is left empty.
    EXPECT_EQ(track->m_pTags->m_count, 0);
    Write(track, "enabled", Num(0));
    EXPECT_NE(track->FindTag(TRACK_TAG_DISABLE), nullptr);

    // Writing the name also looks up the builtin id, so subType follows without a separate call.
    Write(track, "name", Str("image_angle"));
    EXPECT_EQ(ReadText(track, "subType"), "8");
    EXPECT_EQ(ReadText(track, "type"), "3");
    Write(track, "traits", Num(5.7));
    RValue traits = Read(track, "traits");
    // The fraction is cut off and the value kept as an int32. The kind is checked here because
    // Text would print a real 5 the same way.
    EXPECT_EQ(RValue_Kind(&traits), VALUE_INT32);
    EXPECT_EQ(traits.v32, 5);

    // A linked track shows and replaces its target's keyframes, which are not re-sorted.
    EXPECT_EQ(ReadText(track, "linked"), "0");
    track->SetTag(new TagLink(target->m_trackId));
    EXPECT_EQ(ReadText(track, "linked"), "1");
    EXPECT_EQ(ReadObject(track, "linkedTrack"), target);
    CKeyframeBase* first = targetStore->KeyframeAt(0);
    CKeyframeBase* second = targetStore->KeyframeAt(1);
    // The write goes through the link into the target's store. The order 5, 1, 5 and the repeat
    // are both kept, unlike a tracks write, which takes a repeated track once.
    Write(track, "keyframes", ArrayOf({second, first, second}));
    EXPECT_EQ(targetStore->m_count, 3);
    // Three entries take a capacity of 4, the next power of two, as when keyframes are added one
    // by one.
    EXPECT_EQ(targetStore->m_capacity, 4);
    EXPECT_EQ(ReadObject(targetStore, "keyframes", 0), second);
    EXPECT_EQ(ReadObject(track, "keyframes", 1), first);
    EXPECT_EQ(RuntimeErrorOf([&] { Read(targetStore, "keyframes", 3); }),
              "trying to access index 3 from an array with 3 elements");
    EXPECT_STREQ(targetStore->m_class, "SequenceKeyframeStore");

    auto* clipMask = new CSequenceClipMaskTrack();
    auto* subject = new CSequenceClipMask_SubjectTrack();
    EXPECT_EQ(ReadText(clipMask, "subject"), "-1");
    Write(clipMask, "subject", ObjectValue(subject));
    EXPECT_EQ(ReadObject(clipMask, "subject"), subject);
    EXPECT_EQ(ReadText(clipMask, "keyframes"), "-1");
}

TEST_F(SequenceViewTest, KeysShowTheirKindsData)
{
    auto* text = NewKey<CTextTrackKey>(0);
    // Both alignments are written before either is read, so a write of one that disturbed the
    // other would show.
    Write(text, "alignmentV", Num(2));
    Write(text, "alignmentH", Num(1));
    EXPECT_EQ(ReadText(text, "alignmentV") + " " + ReadText(text, "alignmentH"), "2 1");
    Write(text, "text", Str("hello"));
    EXPECT_EQ(ReadText(text, "text"), "hello");

    auto* colour = NewKey<CColorTrackKey>(0);
    colour->m_colour = 0xFF0000FFu; // opaque red
    EXPECT_EQ(ReadText(colour, "colour"), "[1 1 0 0]");
    EXPECT_EQ(ReadText(colour, "colour", 0), "1");
    // A plain number becomes the whole word, alpha included: 16711680 is 0xFF0000, so the alpha
    // byte is 0, where an array would have set it from its first element.
    Write(colour, "colour", Num(16711680));
    EXPECT_EQ(colour->m_colour, 16711680u);

    // A table curve is kept by index, another by the key itself; a value write drops either.
    auto* real = NewKey<CRealTrackKey>(0);
    CAnimCurve* tableCurve = AnimCurve_Create();
    Write(real, "curve", ObjectValue(tableCurve));
    EXPECT_EQ(real->m_curve.m_curveIndex, tableCurve->m_id);
    EXPECT_EQ(ReadObject(real, "curve"), tableCurve);
    // A number raises on a key that has no curve, as the refusal test shows. This key already
    // names a table curve, so the same kind of write passes and changes nothing.
    Write(real, "curve", Num(0));
    EXPECT_EQ(ReadObject(real, "curve"), tableCurve) << "any other value keeps the table curve";
    auto* ownCurve = new CAnimCurve();
    Write(real, "curve", ObjectValue(ownCurve));
    // This curve was made with new and not through AnimCurve_Create, so it has no place in the
    // table. The index goes to -1 and the key holds the curve itself.
    EXPECT_EQ(real->m_curve.m_curveIndex, -1);
    EXPECT_EQ(ReadObject(real, "curve"), ownCurve);
    // Value and curve exclude each other: setting a value removes the curve, which then reads -1.
    Write(real, "value", Num(0.25));
    EXPECT_EQ(ReadText(real, "curve"), "-1");
    EXPECT_EQ(ReadText(real, "value"), "0.25");

    auto* sequenceKey = NewKey<CSequenceTrackKey>(0);
    Write(sequenceKey, "sequence", ObjectValue(m_sequence));
    EXPECT_EQ(ReadObject(sequenceKey, "sequence"), m_sequence);

    // Two keys of one channel: the later stays.
    CKeyframeBase* keyframe = KeyframeOf({});
    auto* early = NewKey<CBoolTrackKey>(0);
    auto* late = NewKey<CBoolTrackKey>(0);
    Write(keyframe, "channels", ArrayOf({early, late}));
    EXPECT_EQ(keyframe->m_pChannels->m_count, 1);
    EXPECT_EQ(keyframe->ChannelKey(0), late);
    Write(keyframe, "frame", Num(12.5));
    EXPECT_EQ(keyframe->m_frame, 12.5f);

    auto* moment = NewKey<CMomentEventKey>(0);
    EXPECT_STREQ(moment->m_class, "SequenceKeyframeData");
    const int32_t value = Variable_Lookup("value");
    // A negative lookup means the name is not registered at all, which also satisfies the test;
    // FindOwnVar is asked only with a valid number.
    EXPECT_TRUE(value < 0 || moment->m_prototype->FindOwnVar(value) == nullptr) << "only \"channel\"";
    EXPECT_NE(moment->m_prototype->FindOwnVar(Variable_Lookup("channel")), nullptr);
}

TEST_F(SequenceViewTest, NodesShowTheirTracksValues)
{
    auto* audio = new CSequenceAudioTrack();
    auto* node = new TrackEvalNode(nullptr);
    // Set by hand, since no evaluation runs here. The node looks at this track to decide which of
    // its variables apply.
    node->m_pTrack = audio;
    EXPECT_EQ(ReadText(node, "spriteIndex") + " " + ReadText(node, "instanceID"), "-1 -4");
    // Line spacing applies to text tracks. On an audio track the write is dropped without an
    // error, the read gives -1, and the mask of written values stays 0.
    Write(node, "lineSpacing", Num(10));
    EXPECT_EQ(ReadText(node, "lineSpacing"), "-1");
    EXPECT_EQ(node->m_valueMask, 0u);

    Write(node, "colormultiply", ArrayOf({Num(0.5), Num(1), Num(0), Num(0)}));
    // An index does not count as the whole array does: after writing [0.5, 1, 0, 0], index 0
    // answers 1, the second element, and not 0.5.
    EXPECT_EQ(ReadText(node, "colormultiply", 0), "1");
    EXPECT_EQ(ReadText(node, "colourmultiply"), "[0.5 1 0 0]");
    // A number is split into colour bytes. 255 fills the lowest one, red, so the array reads [0 1
    // 0 0] with alpha 0.
    Write(node, "coloradd", Num(255));
    EXPECT_EQ(ReadText(node, "colouradd"), "[0 1 0 0]");
    // Exactly two bits are set, one for each colour written, which also shows that the dropped
    // lineSpacing write left no trace.
    EXPECT_EQ(node->m_valueMask, (1u << 9) | (1u << 10));

    Write(node, "xorigin", Num(4));
    Write(node, "rotation", Num(90));
    EXPECT_EQ(node->m_scriptFlags, 1u);
    // The origin moves first, then the rotation: (0, 0) lands at (0, -4) rotated.
    const float* m = node->m_transform;
    // Comparing the translation with -4 times the first row holds for either sense of rotation and
    // needs no sine or cosine. At 90 degrees m[0] is close to 0, so nearly the whole offset sits
    // in m[13].
    EXPECT_NEAR(m[12], -4.0f * m[0], 1e-5f);
    EXPECT_NEAR(m[13], -4.0f * m[1], 1e-5f);

    auto* text = new CSequenceTextTrack();
    node->m_pTrack = text;
    // The same node and the same write as before, but now over a text track, so the value is taken
    // and its bit is set.
    Write(node, "lineSpacing", Num(10));
    EXPECT_EQ(ReadText(node, "lineSpacing"), "10");
    EXPECT_NE(node->m_valueMask & (1u << 22), 0u);
    EXPECT_EQ(ReadObject(node, "track"), text);
    // The node was built with nullptr as its parent, which a script sees as -1.
    EXPECT_EQ(ReadText(node, "parent"), "-1");
}

TEST_F(SequenceViewTest, TrackFromArgTakesATrackOrItsId)
{
    auto* track = new CSequenceGroupTrack();
    RValue object = ObjectValue(track);
    RValue id = Num(track->m_trackId);
    RValue sequence = ObjectValue(m_sequence);
    RValue unknown = Num(-5);
    EXPECT_EQ(TrackFromArg(&object), track);
    EXPECT_EQ(TrackFromArg(&id), track);
    // An object that is no track and an id that no track has both give nullptr without raising, so
    // the caller decides how to report them.
    EXPECT_EQ(TrackFromArg(&sequence), nullptr);
    EXPECT_EQ(TrackFromArg(&unknown), nullptr);
}

} // namespace
