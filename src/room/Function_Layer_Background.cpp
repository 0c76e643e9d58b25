// The background element built-ins: making, finding and destroying background elements, and
// every field of their data.
#include "room/Function_Layer_Args.h"

#include "core/Memory_Manager.h"
#include "game/Room.h"
#include "sprite/Sprite_Class.h"
#include "vm/RuntimeError.h"

#include <cmath>
#include <strings.h>

namespace {

// The data of the background element of argument 0 in the target room; null when there is none.
LayerBackgroundData* BackgroundArg(const RValue* args)
{
    // LayerElementArg compares m_type before LayerElementOf casts, so the id of a sprite or tile
    // element gives null here and is never read as background data.
    auto* e = LayerElementOf<CLayerBackgroundElement>(GetLayerTargetRoom(), args, 0, eLayerElement_Background);
    return e ? e->m_pBackground : nullptr;
}

// The result stays -1 whether or not the element was found, and a miss is silent. The value in
// argument 1 is read by store alone, so with an unknown element its kind is never tested.
template <typename Store> void BackgroundSetter(RValue& result, int argc, RValue* args, const char* name, Store store)
{
    LayerResult(result, -1);
    if (!LayerArgCount(argc, 2, name))
        return;
    if (LayerBackgroundData* d = BackgroundArg(args))
        store(*d, args);
}

// Two different fallbacks apply: a wrong count leaves -1, while a missing element leaves the
// preset of that property. layer_background_get_xscale gives 1 for an unknown id, but -1 when
// called with two arguments.
template <typename Read> void BackgroundGetter(RValue& result, int argc, RValue* args, const char* name, double preset, Read read)
{
    LayerResult(result, -1);
    if (!LayerArgCount(argc, 1, name))
        return;
    LayerResult(result, preset);
    if (LayerBackgroundData* d = BackgroundArg(args))
        LayerResult(result, read(*d));
}

// The body is pasted into the lambda and must use its names: d for the element's data, a for the
// whole argument array. A comma in the body has to sit inside parentheses, as in the WrapFloat
// call below, or the preprocessor would split the body into extra macro arguments.
#define BACKGROUND_SET(fn, name, body)                                                                  \
    void fn(RValue& r, CInstance*, CInstance*, int argc, RValue* args)                                  \
    {                                                                                                   \
        BackgroundSetter(r, argc, args, name, [](LayerBackgroundData& d, const RValue* a) { body; });   \
    }
// Here d is const, so a getter expression cannot change the element by accident. The cast to
// double gives the int, float and flag fields one return type, the one LayerResult takes.
#define BACKGROUND_GET(fn, name, preset, expr)                                                          \
    void fn(RValue& r, CInstance*, CInstance*, int argc, RValue* args)                                  \
    {                                                                                                   \
        BackgroundGetter(r, argc, args, name, preset, [](const LayerBackgroundData& d) { return double(expr); }); \
    }

// The new value is at index 1 in all these setters, because argument 0 is the element id that
// BackgroundArg has already used.
BACKGROUND_SET(F_Visible, "layer_background_visible", d.visible = ZqGB(a, 1))
BACKGROUND_SET(F_Sprite, "layer_background_sprite", d.spriteIndex = ZqGI32(a, 1))
BACKGROUND_SET(F_HTiled, "layer_background_htiled", d.htiled = ZqGB(a, 1))
BACKGROUND_SET(F_VTiled, "layer_background_vtiled", d.vtiled = ZqGB(a, 1))
BACKGROUND_SET(F_XScale, "layer_background_xscale", d.xscale = ZqGF(a, 1))
BACKGROUND_SET(F_YScale, "layer_background_yscale", d.yscale = ZqGF(a, 1))
BACKGROUND_SET(F_Stretch, "layer_background_stretch", d.stretch = ZqGB(a, 1))
BACKGROUND_SET(F_Blend, "layer_background_blend", d.blend = ZqGI32(a, 1))
BACKGROUND_SET(F_Alpha, "layer_background_alpha", d.alpha = ZqGF(a, 1))
BACKGROUND_SET(F_Speed, "layer_background_speed", d.imageSpeed = ZqGF(a, 1))
// The index is truncated, then wrapped into the sprite's frames.
BACKGROUND_SET(F_Index, "layer_background_index",
               d.imageIndex = WrapFloat(std::trunc(ZqGF(a, 1)), float(LayerSprite_FrameCount(d.spriteIndex))))

BACKGROUND_GET(F_GetVisible, "layer_background_get_visible", 1, d.visible ? 1 : 0)
BACKGROUND_GET(F_GetSprite, "layer_background_get_sprite", -1, d.spriteIndex)
BACKGROUND_GET(F_GetHTiled, "layer_background_get_htiled", 0, d.htiled ? 1 : 0)
BACKGROUND_GET(F_GetVTiled, "layer_background_get_vtiled", 0, d.vtiled ? 1 : 0)
BACKGROUND_GET(F_GetXScale, "layer_background_get_xscale", 1, d.xscale)
BACKGROUND_GET(F_GetYScale, "layer_background_get_yscale", 1, d.yscale)
BACKGROUND_GET(F_GetStretch, "layer_background_get_stretch", 0, d.stretch ? 1 : 0)
BACKGROUND_GET(F_GetBlend, "layer_background_get_blend", 0, d.blend)
BACKGROUND_GET(F_GetAlpha, "layer_background_get_alpha", 0, d.alpha)
BACKGROUND_GET(F_GetIndex, "layer_background_get_index", -1, d.imageIndex)
BACKGROUND_GET(F_GetSpeed, "layer_background_get_speed", 0, d.imageSpeed)

#undef BACKGROUND_SET
#undef BACKGROUND_GET

void F_Create(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    LayerResult(result, -1);
    if (!LayerArgCount(argc, 2, "layer_background_create"))
        return;
    // A null room needs no test of its own: LayerFromArg returns null for it, and the call ends in
    // the same error as an unknown layer.
    CRoom* room = GetLayerTargetRoom();
    CLayer* layer = LayerFromArg(room, args, 0);
    if (!layer) {
        RuntimeError("layer_background_create() - could not find specified layer in current room");
        return;
    }
    CLayerBackgroundElement* e = NewBackgroundElement();
    // Fields not assigned below, such as htiled, vtiled, stretch and imageIndex, start as MM_ALLOC
    // leaves them when its second argument is true. Their defaults therefore hang on that
    // argument.
    auto* d = static_cast<LayerBackgroundData*>(MM_ALLOC(sizeof(LayerBackgroundData), true));
    d->visible = true;
    d->spriteIndex = ZqGI32(args, 1);
    d->xscale = d->yscale = 1.0f;
    d->blend = -1;
    d->alpha = 1.0f;
    d->imageSpeed = 1.0f;
    // The data is complete and attached before the element is handed to the layer, so nothing can
    // meet a background element on a layer with a null or half-filled m_pBackground.
    e->m_pBackground = d;
    // What AddElementToLayer returns becomes the script's result. Its last argument is true just
    // when the target room is the one now running, and false when another room is being edited.
    LayerResult(result, AddElementToLayer(room, layer, e, room == g_pCurrentRoom));
}

void F_Destroy(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    LayerResult(result, -1);
    // The element is not looked up here; its id goes straight to DestroyLayerElement. The script
    // gets -1 whether or not something was destroyed.
    if (LayerArgCount(argc, 1, "layer_background_destroy"))
        DestroyLayerElement(GetLayerTargetRoom(), ZqGI32(args, 0), true, false);
}

void F_Exists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // With 0 as the preset, a wrong count, an unknown layer, an unknown element and an element of
    // another kind all read as false.
    LayerResult(result, 0);
    if (!LayerArgCount(argc, 2, "layer_background_exists"))
        return;
    CLayer* layer = LayerFromArg(GetLayerTargetRoom(), args, 0);
    if (!layer)
        return;
    // The search covers just the given layer, so a background that sits on another layer of the
    // same room counts as absent. The kind is tested afterwards, since LayerElementOnLayer matches
    // by id alone.
    CLayerElement* e = LayerElementOnLayer(layer, args, 1);
    if (e && e->m_type == eLayerElement_Background)
        LayerResult(result, 1);
}

// The background element the room loader made for a background layer carries the layer's name.
void F_GetId(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    LayerResult(result, -1);
    if (!LayerArgCount(argc, 1, "layer_background_get_id"))
        return;
    CLayer* layer = LayerFromArg(GetLayerTargetRoom(), args, 0);
    // An unnamed layer has nothing to match, and strcasecmp must not be given a null pointer; the
    // loop tests each element's name for the same reason.
    if (!layer || !layer->m_pName)
        return;
    for (CLayerElement* e = layer->m_elementsHead; e; e = e->m_pNext) {
        if (e->m_pName && strcasecmp(e->m_pName, layer->m_pName) == 0) {
            if (e->m_type == eLayerElement_Background)
                LayerResult(result, e->m_id);
            // The first element with the layer's name decides. If it is not a background, the
            // search ends with -1 even when a background of that name follows.
            return;
        }
    }
}

// Built-in ids follow the order of registration, so inserting, removing or swapping entries shifts
// the ids of routines registered after that point.
constexpr BuiltinRoutine kBackgroundRoutines[] = {
    {"layer_background_get_id", F_GetId}, {"layer_background_exists", F_Exists},
    {"layer_background_create", F_Create}, {"layer_background_destroy", F_Destroy},
    {"layer_background_visible", F_Visible}, {"layer_background_htiled", F_HTiled},
    {"layer_background_vtiled", F_VTiled}, {"layer_background_xscale", F_XScale},
    {"layer_background_yscale", F_YScale}, {"layer_background_stretch", F_Stretch},
    {"layer_background_blend", F_Blend}, {"layer_background_alpha", F_Alpha},
    {"layer_background_index", F_Index}, {"layer_background_speed", F_Speed},
    // One routine under two names: its count message names layer_background_sprite.
    {"layer_background_sprite", F_Sprite}, {"layer_background_change", F_Sprite},
    {"layer_background_get_visible", F_GetVisible}, {"layer_background_get_sprite", F_GetSprite},
    {"layer_background_get_htiled", F_GetHTiled}, {"layer_background_get_vtiled", F_GetVTiled},
    {"layer_background_get_xscale", F_GetXScale}, {"layer_background_get_yscale", F_GetYScale},
    {"layer_background_get_stretch", F_GetStretch}, {"layer_background_get_blend", F_GetBlend},
    {"layer_background_get_alpha", F_GetAlpha}, {"layer_background_get_index", F_GetIndex},
    {"layer_background_get_speed", F_GetSpeed},
};

} // namespace

BuiltinRoutines LayerBackground_Routines() { return kBackgroundRoutines; }
