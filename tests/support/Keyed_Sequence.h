#pragma once
// A sequence whose parts hold more objects: a message key, and one track of the given type whose one
// keyframe holds key. Seeds of the fuzz harnesses use it to show that every part is let go of.
#include "SequencesChunk.h"

#include <string>
#include <utility>

inline tools::SequenceDef KeyedSequence(const std::string& name, const std::string& trackType, tools::SequenceKeyDef key)
{
    tools::SequenceDef sequence;
    sequence.name = name;
    tools::SequenceKeyframeDef message;
    message.keys = {tools::MessageKey(0, {"go"})};
    sequence.messages = {message};
    tools::SequenceTrackDef track;
    track.type = trackType;
    track.name = "track";
    tools::SequenceKeyframeDef keyframe;
    keyframe.length = 2.0f;
    keyframe.keys = {std::move(key)};
    track.keyframes = {keyframe};
    sequence.tracks = {track};
    return sequence;
}
