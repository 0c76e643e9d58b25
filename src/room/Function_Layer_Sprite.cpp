// The sprite element built-ins: sprites placed on layers with their own frame, speed, place,
// scale, angle, colour and alpha.
#include "room/Function_Layer_Args.h"

#include "room/Layer_Sequence_Hooks.h"
#include "game/Room.h"
#include "sprite/Sprite_Main.h"
#include "vm/RuntimeError.h"

#include <strings.h>

namespace {

// Lets scripts create, find, read, change and destroy sprite elements on the layers of the room
// that GetLayerTargetRoom returns. Each routine first writes a fallback result, then checks its
// argument count and looks up the layer or element, so an early return still leaves a defined
// result. The one-field calls are stamped out by two macros that wrap a small lambda in
// SpriteSetter or SpriteGetter; the calls with more to do are written by hand. kSpriteRoutines
// pairs script names with these routines, and LayerSprite_Routines hands the table out of the
// unnamed namespace.
CLayerSpriteElement* SpriteArg(const RValue* args)
{
    return LayerElementOf<CLayerSpriteElement>(GetLayerTargetRoom(), args, 0, eLayerElement_Sprite);
}

// The result is -1 for a wrong count and preset once the count is right, whether or not an element
// was found. The macro setters pass -1, so their result never varies; layer_sprite_index passes 0,
// which tells a correct count from a wrong one.
template <typename Store> void SpriteSetter(RValue& result, int argc, RValue* args, const char* name, double preset, Store store)
{
    LayerResult(result, -1);
    if (!LayerArgCount(argc, 2, name))
        return;
    LayerResult(result, preset);
    if (CLayerSpriteElement* e = SpriteArg(args))
        store(*e, args);
}

// Three outcomes: -1 for a wrong count, preset when no sprite element matches, else the value
// read. layer_sprite_get_xscale with an unknown id therefore gives 1, not -1.
template <typename Read> void SpriteGetter(RValue& result, int argc, RValue* args, const char* name, double preset, Read read)
{
    LayerResult(result, -1);
    if (!LayerArgCount(argc, 1, name))
        return;
    LayerResult(result, preset);
    if (CLayerSpriteElement* e = SpriteArg(args))
        LayerResult(result, read(*e));
}

// The body is pasted into a lambda without captures, so it can use just e and a. a[0] names the
// element, which puts the new value at index 1. A comma in the body must sit inside parentheses,
// as in ZqGF(a, 1), or the preprocessor splits the argument.
#define SPRITE_SET(fn, name, body)                                                                         \
    void fn(RValue& r, CInstance*, CInstance*, int argc, RValue* args)                                     \
    {                                                                                                      \
        SpriteSetter(r, argc, args, name, -1, [](CLayerSpriteElement& e, const RValue* a) { body; });      \
    }
// Script results are reals, hence the double. The blend getter goes through uint32_t first, so the
// default m_imageBlend of -1 reads as 4294967295.
#define SPRITE_GET(fn, name, preset, expr)                                                                 \
    void fn(RValue& r, CInstance*, CInstance*, int argc, RValue* args)                                     \
    {                                                                                                      \
        SpriteGetter(r, argc, args, name, preset, [](const CLayerSpriteElement& e) { return double(expr); }); \
    }

// Swaps the sprite index alone: frame, speed, scale, angle and place keep their values.
SPRITE_SET(F_Change, "layer_sprite_change", e.m_spriteIndex = ZqGI32(a, 1))
SPRITE_SET(F_Speed, "layer_sprite_speed", e.m_imageSpeed = ZqGF(a, 1))
SPRITE_SET(F_XScale, "layer_sprite_xscale", e.m_imageScaleX = ZqGF(a, 1))
SPRITE_SET(F_YScale, "layer_sprite_yscale", e.m_imageScaleY = ZqGF(a, 1))
SPRITE_SET(F_Angle, "layer_sprite_angle", e.m_imageAngle = ZqGF(a, 1))
SPRITE_SET(F_Blend, "layer_sprite_blend", e.m_imageBlend = ZqGI32(a, 1))
SPRITE_SET(F_Alpha, "layer_sprite_alpha", e.m_imageAlpha = ZqGF(a, 1))
SPRITE_SET(F_X, "layer_sprite_x", e.m_x = ZqGF(a, 1))
SPRITE_SET(F_Y, "layer_sprite_y", e.m_y = ZqGF(a, 1))

SPRITE_GET(F_GetSprite, "layer_sprite_get_sprite", -1, e.m_spriteIndex)
SPRITE_GET(F_GetIndex, "layer_sprite_get_index", -1, e.m_imageIndex)
SPRITE_GET(F_GetSpeed, "layer_sprite_get_speed", 0, e.m_imageSpeed)
SPRITE_GET(F_GetXScale, "layer_sprite_get_xscale", 1, e.m_imageScaleX)
SPRITE_GET(F_GetYScale, "layer_sprite_get_yscale", 1, e.m_imageScaleY)
SPRITE_GET(F_GetAngle, "layer_sprite_get_angle", 0, e.m_imageAngle)
SPRITE_GET(F_GetBlend, "layer_sprite_get_blend", 0, uint32_t(e.m_imageBlend))
SPRITE_GET(F_GetAlpha, "layer_sprite_get_alpha", 0, e.m_imageAlpha)
SPRITE_GET(F_GetX, "layer_sprite_get_x", 0, e.m_x)
SPRITE_GET(F_GetY, "layer_sprite_get_y", 0, e.m_y)

#undef SPRITE_SET
#undef SPRITE_GET

// A sprite timed by a frames track shows the frame its head lies in: the head moves there too.
void F_Index(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SpriteSetter(result, argc, args, "layer_sprite_index", 0, [](CLayerSpriteElement& e, const RValue* a) {
        const float image = ZqGF(a, 1);
        const CSprite* sprite = Sprite_Data(e.m_spriteIndex);
        // The tests run left to right, so the hook is called only with a sprite and when one is
        // installed. If it returns true it has dealt with the frame and m_imageIndex is left
        // alone; otherwise the frame is stored as given, fraction included.
        if (!sprite || !g_LayerSequenceHooks.spriteFrameToHead || !g_LayerSequenceHooks.spriteFrameToHead(&e, sprite, image))
            e.m_imageIndex = image;
    });
}

void F_Create(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    LayerResult(result, -1);
    if (!LayerArgCount(argc, 4, "layer_sprite_create"))
        return;
    CRoom* room = GetLayerTargetRoom();
    CLayer* layer = LayerFromArg(room, args, 0);
    // Checked before NewSpriteElement, so a missing layer takes no record from the pool.
    if (!layer) {
        RuntimeError("layer_sprite_create() - could not find specified layer in current room\n");
        return;
    }
    // Arguments run layer, x, y, sprite. The fields not set here keep the element's defaults, such
    // as scale 1, speed 1 and alpha 1.
    CLayerSpriteElement* e = NewSpriteElement();
    e->m_spriteIndex = ZqGI32(args, 3);
    e->m_x = ZqGF(args, 1);
    e->m_y = ZqGF(args, 2);
    // The element is filled in before it is handed over. The last argument is true only when the
    // target room is also the current one.
    LayerResult(result, AddElementToLayer(room, layer, e, room == g_pCurrentRoom));
}

void F_Destroy(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Stays -1 after a successful destroy as well.
    LayerResult(result, -1);
    if (LayerArgCount(argc, 1, "layer_sprite_destroy"))
        DestroyLayerElement(GetLayerTargetRoom(), ZqGI32(args, 0), true, false);
}

void F_Exists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    LayerResult(result, 0);
    if (!LayerArgCount(argc, 2, "layer_sprite_exists"))
        return;
    CLayerElement* e = LayerElementOnLayer(LayerFromArg(GetLayerTargetRoom(), args, 0), args, 1);
    // Being on the layer is not enough: the id of a tile on the same layer still gives 0.
    if (e && e->m_type == eLayerElement_Sprite)
        LayerResult(result, 1);
}

// Only elements built from room data have names.
void F_GetId(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    LayerResult(result, -1);
    if (!LayerArgCount(argc, 2, "layer_sprite_get_id"))
        return;
    CLayer* layer = LayerFromArg(GetLayerTargetRoom(), args, 0);
    if (!layer)
        return;
    const char* name = ZqGS(args, 1);
    for (CLayerElement* e = layer->m_elementsHead; e; e = e->m_pNext) {
        // Both names are tested because strcasecmp needs two valid strings. Case is ignored, so
        // "Door" matches "door".
        if (e->m_pName && name && strcasecmp(e->m_pName, name) == 0) {
            if (e->m_type == eLayerElement_Sprite)
                LayerResult(result, e->m_id);
            // The first element with the name ends the search whatever its kind. If a tile called
            // "door" comes before a sprite called "door", the result stays -1.
            return;
        }
    }
}

// The names here are separate from those given to the macros and LayerArgCount for error messages,
// so a rename has to be made in both places.
constexpr BuiltinRoutine kSpriteRoutines[] = {
    {"layer_sprite_get_id", F_GetId}, {"layer_sprite_exists", F_Exists}, {"layer_sprite_create", F_Create},
    {"layer_sprite_destroy", F_Destroy}, {"layer_sprite_change", F_Change}, {"layer_sprite_index", F_Index},
    {"layer_sprite_speed", F_Speed}, {"layer_sprite_xscale", F_XScale}, {"layer_sprite_yscale", F_YScale},
    {"layer_sprite_angle", F_Angle}, {"layer_sprite_blend", F_Blend}, {"layer_sprite_alpha", F_Alpha},
    {"layer_sprite_x", F_X}, {"layer_sprite_y", F_Y}, {"layer_sprite_get_sprite", F_GetSprite},
    {"layer_sprite_get_index", F_GetIndex}, {"layer_sprite_get_speed", F_GetSpeed},
    {"layer_sprite_get_xscale", F_GetXScale}, {"layer_sprite_get_yscale", F_GetYScale},
    {"layer_sprite_get_angle", F_GetAngle}, {"layer_sprite_get_blend", F_GetBlend},
    {"layer_sprite_get_alpha", F_GetAlpha}, {"layer_sprite_get_x", F_GetX}, {"layer_sprite_get_y", F_GetY},
};

} // namespace

BuiltinRoutines LayerSprite_Routines() { return kSpriteRoutines; }
