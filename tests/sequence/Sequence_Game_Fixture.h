#pragma once
// A game with sequences read from its SEQN chunk, two object types, scripts for the sequences'
// event functions and a room, loaded as the runner loads it, for the sequence reader, the sequence
// manager and the sequence built-ins.
#include "game/Builtin_Calls.h"
#include "game/Instance_Fixture.h"

#include "AnimCurvesChunk.h"
#include "SequencesChunk.h"
#include "SpritesChunk.h"

#include "sequence/Sequence_Class.h"
#include "sequence/Sequence_Manager.h"
#include "sequence/Sequence_Table.h"
#include "sequence/Sequence_Track.h"

#include <memory>
#include <optional>
#include <vector>

class SequenceGame : public InstanceTest
{
protected:
    void TearDown() override
    {
        InstanceTest::TearDown();
        Sequence_FreeAll();
    }

    // Objects 0 "thing" and 1 "other", scripts on_create and on_moment, room 0 listing the given
    // sequence indices; the track ids the chunk's tracks get start at firstTrackId.
    std::string LoadGame(std::vector<tools::SequenceDef> sequences, std::vector<int32_t> roomSequences = {},
                         std::vector<std::optional<tools::SpriteSpec>> sprites = {})
    {
        tools::GameDataBuilder game;
        game.Header().roomOrder = {0};
        game.AddAssembly(".code on_create\n    exit.i\n.script on_create on_create\n"
                         ".code on_moment\n    exit.i\n.script on_moment on_moment\n");
        if (!sprites.empty())
            game.AddChunk(std::make_unique<tools::SpritesChunk>(std::move(sprites)));
        tools::ObjectDef thing, other;
        thing.name = "thing";
        other.name = "other";
        AddObjects(game, {thing, other});
        std::vector<tools::AnimCurveDef> curves = {{"ease", {{"x", 0, 16, {{0, 0}, {1, 1}}}}}};
        game.AddChunk(std::make_unique<tools::AnimCurvesChunk>(std::move(curves)));
        if (seqnOverride)
            game.AddChunk(std::move(seqnOverride));
        else
            game.AddChunk(std::make_unique<tools::SequencesChunk>(std::move(sequences)));
        tools::RoomDef room;
        room.name = "r";
        room.sequences = std::move(roomSequences);
        AddRooms(game, {room});
        firstTrackId = g_NextTrackId;
        return Load(game);
    }

public:
    // A track and a key of one channel (0) in one keyframe.
    static tools::SequenceTrackDef Track(const char* type, const char* name,
                                        std::vector<tools::SequenceKeyframeDef> keyframes = {})
    {
        tools::SequenceTrackDef t;
        t.type = type;
        t.name = name;
        t.keyframes = std::move(keyframes);
        return t;
    }
    static tools::SequenceKeyframeDef At(float frame, std::vector<tools::SequenceFieldDef> fields,
                                         float length = 1.0f)
    {
        tools::SequenceKeyframeDef k;
        k.frame = frame;
        k.length = length;
        k.keys.push_back({0, std::move(fields), std::nullopt});
        return k;
    }

protected:
    // An object argument for the built-in calls.
    static Arg Obj(ZqObjectBase* obj)
    {
        Arg a(0);
        a.value.pObj = obj;
        a.value.flags = 0;
        a.value.kind = VALUE_OBJECT;
        return a;
    }

    int32_t firstTrackId = 0;
    std::unique_ptr<tools::ChunkWriter> seqnOverride; // written as the SEQN chunk instead
};
