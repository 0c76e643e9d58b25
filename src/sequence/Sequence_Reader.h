#pragma once
// Reading a sequence record of the game data: a position that moves on word by word, every word
// checked against the chunk that holds the record and every text against the file. Nothing in a
// record says how long it is, so a count read wrong would make every later field wrong: each
// count is honoured exactly, and a word outside the chunk fails the load there.
#include "core/Game_Data_Reader.h"

#include <cstddef>
#include <cstdint>

class CSequence;
class CSequenceBaseTrack;

struct SequenceCursor
{
    const ChunkReader& chunk;
    size_t pos;

    bool Int(int32_t& out, const char* what);
    bool Real(float& out, const char* what);
    // A text by its file offset; null for offset 0.
    bool Text(const char*& out, const char* what);
    // Rounds the position up to a multiple of 4 from the start of the file.
    void Align() { pos = (pos + 3) & ~size_t(3); }
};

// Reads one track record with its tags, owned curves, children and keyframes. The track is put at
// the front of its parent's child list, or of the sequence's track list without a parent, as soon
// as it is made, so that what a failed read leaves is owned. Null when the record is bad.
CSequenceBaseTrack* Track_Load(SequenceCursor& at, CSequence* sequence, CSequenceBaseTrack* parent, int32_t depth);
// The keyframe list of a keyed track, into its own store or into the store of a linked track read
// earlier.
bool Track_LoadKeyframes(CSequenceBaseTrack* track, SequenceCursor& at);
