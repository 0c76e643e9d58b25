#pragma once
// The chunks whose assets belong to the folders above the game (sounds, backgrounds, fonts,
// timelines, animation curves, sequences, filter effects) are read by those folders, which put
// their readers and table resets in this table when they are linked in. Until then such a chunk
// is skipped and its reset does nothing. A reader answers false when its chunk is damaged, and
// reports it through its ChunkReader.

struct ChunkReader;

using ChunkRead = bool (*)(const ChunkReader& chunk);

struct ChunkReaderHooks
{
    ChunkRead sounds;        // SOND
    ChunkRead audioGroups;   // AGRP, read only while audio is on
    bool (*audioWaves)(const ChunkReader& chunk, int audioGroup); // AUDO, the main group (0)
    ChunkRead backgrounds;   // BGND
    ChunkRead fonts;         // FONT
    ChunkRead timeLines;     // TMLN
    ChunkRead animCurves;    // ACRV
    ChunkRead sequences;     // SEQN
    ChunkRead filterEffects; // FEDS

    // Before a game's chunks are read: the tables above start empty.
    void (*resetSounds)();
    void (*resetBackgrounds)();
    void (*resetFonts)();
    void (*resetTimeLines)();
    // What the layer effects still hold of an earlier game (a run shut down without the game's
    // end frees that game's heap under them) is forgotten, never touched.
    void (*forgetLayerEffects)();
    // Version-2 data, before the rooms' default camera is made: cameras and layer pools.
    void (*resetCameras)();
    void (*resetLayers)();
    // Once the renderer runs: the backgrounds make their textures.
    void (*initBackgroundTextures)();
};
extern ChunkReaderHooks g_ChunkReaderHooks;
