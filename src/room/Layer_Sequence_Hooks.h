#pragma once
// What layers ask of the sequence code, which sits above this folder, about sprites that play a
// sequence. The sequence code fills the table; until it does, such a sprite's head only moves.

class CSprite;
struct CLayerSpriteElement;

struct LayerSequenceHooks
{
    // After the step moved the element's head from oldHead: wraps head and direction by the
    // sequence's loop mode, takes the image index from the frames track and collects the message
    // events passed. framesPerUnit is 1 for per-frame playback, else the game's frames per second.
    void (*spriteHeadMoved)(CLayerSpriteElement* element, const CSprite* sprite, float oldHead, double framesPerUnit);
    // layer_sprite_index on a sprite timed by a frames track: sets the head and the index from the
    // image; false when the sprite has no such track (the index is then stored as it comes).
    bool (*spriteFrameToHead)(CLayerSpriteElement* element, const CSprite* sprite, float image);
};
extern LayerSequenceHooks g_LayerSequenceHooks;
