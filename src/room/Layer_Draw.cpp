// Drawing a room's layers, deepest first, element by element, and the walks that run the other
// draw events (Pre-Draw, Draw Begin and End, Post-Draw, the GUI events) over the layers' instances.
#include "room/Room_Draw.h"

#include "game/Event_Dispatch.h"
#include "game/Instance.h"
#include "game/Object_Type.h"
#include "core/Game_Data_Reader.h"
#include "core/Matrix.h"
#include "core/Saturating_Convert.h"
#include "core/Timing.h"
#include "vm/RuntimeError.h"
#include "gfx/Game_Shaders.h"
#include "gfx/Graphics_FrontEnd.h"
#include "gfx/Graphics_Functions.h"
#include "gfx/Graphics_Vertex.h"
#include "gfx/State_Block.h"
#include "gfx/Vertex_Builder.h"
#include "game/Room.h"
#include "room/Layer.h"
#include "room/Room_Layers.h"
#include "room/Sequence_Element_Hooks.h"
#include "gfx/Texture_Table.h"
#include "room/Camera.h"
#include "room/Effect_Instance.h"
#include "sprite/Skeleton_Sprite.h"
#include "sprite/Sprite_Class.h"
#include "sprite/Sprite_Main.h"
#include "vm/Builtin_Args.h"
#include "vm/Method_Call.h"
#include "vm/Script_Main.h"

#include <algorithm>
#include <cmath>

// While this is set, LayerDrawDepth gives g_LayerForcedDepth for every layer; the layers' own
// m_depth and the drawing order stay as they are.
bool g_LayerDrawDepthForced = false;
int32_t g_LayerForcedDepth = 0;
// All hooks start null. DrawRoomLayers tests drawSystem before it calls it, so particle elements
// draw nothing until a hook is put in.
RoomParticleHooks g_RoomParticleHooks = {nullptr, nullptr, nullptr, nullptr};

namespace {

bool Drawable(const CInstance* inst)
{
    return InstanceDrawable(inst);
}

float LayerDrawDepth(const CLayer* layer)
{
    return float(g_LayerDrawDepthForced ? g_LayerForcedDepth : layer->m_depth);
}

// The instance-being-drawn record holds the instance while its drawing runs.
struct BeingDrawn
{
    CInstance* saved;
    // Saving the earlier record lets drawing nest: when one instance's draw causes another to be
    // drawn, the outer instance is back in place afterwards. The destructor also runs when an
    // event throws.
    explicit BeingDrawn(CInstance* inst) : saved(g_pSkeletonDrawInstance) { g_pSkeletonDrawInstance = inst; }
    ~BeingDrawn() { g_pSkeletonDrawInstance = saved; }
};

// A filter host renders around the layer; a script-made host runs its methods there.
bool HasFilterHost(const CLayer* layer)
{
    return EffectInstance_GetHost(&layer->m_effect) != nullptr;
}

// The order is effect hook, shader, script, so the begin script already runs with the layer's
// shader selected. LayerEnd undoes this in mirror order, and each call here needs its matching
// LayerEnd.
void LayerBegin(CLayer* layer, int32_t type, int32_t subtype)
{
    if (layer->m_effectEnabled && HasFilterHost(layer))
        CallLayerEffectHook(layer, "layer_begin", type, subtype);
    SetLayerShader(layer->m_shaderID);
    RunLayerScript(layer->m_id, layer->m_beginScript, type, subtype);
}

void LayerEnd(CLayer* layer, int32_t type, int32_t subtype)
{
    // The end script comes first, while the layer's shader is still selected; the effect hook
    // comes last and so encloses everything else done for the layer.
    RunLayerScript(layer->m_id, layer->m_endScript, type, subtype);
    ResetLayerShader(layer->m_shaderID);
    if (layer->m_effectEnabled && HasFilterHost(layer))
        CallLayerEffectHook(layer, "layer_end", type, subtype);
}

void DrawTileBlock(const GR_Bounds& rect, const CLayer* layer, const CLayerTileBlockElement* block)
{
    // Tiles sit in a chain of blocks of up to 32 each. The loop stops at b->used, and the bound of
    // 32 keeps it inside the array whatever that count says.
    for (const TileBlock* b = block->m_blocksHead; b; b = b->m_pNext)
        for (int32_t i = 0; i < b->used && i < 32; ++i) {
            const RoomTile& t = b->tiles[i];
            if (!t.visible || !Sprite_Exists(t.background))
                continue;
            // The extent is signed: a tile 32 wide with xscale -1 passes -32, which TileInView
            // puts in order itself.
            if (!TileInView(rect, t.x, t.y, float(t.width) * t.xscale, float(t.height) * t.yscale))
                continue;
            Sprite_Data(t.background)
                ->DrawPart(0, float(t.sourceX), float(t.sourceY), float(t.width), float(t.height), layer->m_xoffset + t.x,
                           layer->m_yoffset + t.y, t.xscale, t.yscale, uint32_t(t.blend), t.alpha);
        }
}

void DrawTileElement(const GR_Bounds& rect, const CLayer* layer, const CLayerTileElement* t)
{
    if (!t->m_visible || !Sprite_Exists(t->m_index))
        return;
    if (!TileInView(rect, t->m_x, t->m_y, float(t->m_w) * t->m_xscale, float(t->m_h) * t->m_yscale))
        return;
    Sprite_Data(t->m_index)
        ->DrawPart(0, float(t->m_xo), float(t->m_yo), float(t->m_w), float(t->m_h), layer->m_xoffset + t->m_x,
                   layer->m_yoffset + t->m_y, t->m_xscale, t->m_yscale, uint32_t(t->m_blend), t->m_alpha);
}

// Unlike tiles, a sprite element gets no view test here; it is handed to the sprite wherever it
// stands. Its position is relative to the layer's offset.
void DrawSpriteElement(const CLayer* layer, const CLayerSpriteElement* s)
{
    if (!Sprite_Exists(s->m_spriteIndex))
        return;
    Sprite_Data(s->m_spriteIndex)
        ->Draw(s->m_imageIndex, layer->m_xoffset + s->m_x, layer->m_yoffset + s->m_y, s->m_imageScaleX,
               s->m_imageScaleY, s->m_imageAngle, uint32_t(s->m_imageBlend), s->m_imageAlpha);
}

// An event walk over the instance elements at the head of a layer; a deactivated instance ends it
// (deactivated instances' elements stand at the end of the list).
template <typename Fn> void ForLayerInstances(CLayer* layer, Fn&& fn)
{
    for (CLayerElement* e = layer->m_elementsHead; e && e->m_type == eLayerElement_Instance;) {
        // The successor is read before fn runs, because an event may take its instance off the
        // layer, which releases this element.
        CLayerElement* next = e->m_pNext;
        CInstance* inst = static_cast<CLayerInstanceElement*>(e)->m_pInstance;
        if (inst) {
            if (inst->m_instFlags & INST_DEACTIVATED)
                return;
            fn(inst);
        }
        e = next;
    }
}

bool HasEvent(const CInstance* inst, int32_t type, int32_t subtype)
{
    return inst->m_pObject != nullptr && HasObjectEvent(inst->m_pObject, type, subtype);
}

// The one instance an event walk can be limited to: one object type has the event and one live
// instance. Null with *walkAll set when the full walk is needed; null alone when nothing runs.
CInstance* SingleCandidate(int32_t type, int32_t subtype, bool* walkAll)
{
    *walkAll = false;
    const std::vector<int32_t>& objects = EventObjectList(type, subtype);
    const size_t n = objects.size();
    // No object type has the event, so null with *walkAll still false tells EventWalk that there
    // is nothing to run.
    if (n < 1)
        return nullptr;
    bool counted = false;
    CInstance* candidate = nullptr;
    for (int32_t index : objects) {
        CObjectType* object = GetObjectTypeFromIndex(index);
        if (!object || !object->m_instances.first)
            continue;
        CInstance* first = object->m_instances.first->inst;
        if (!first || (first->m_instFlags & (INST_DEAD | INST_DESTROY_DEFERRED)))
            continue;
        counted = true;
        // The test is on n, the number of types listed for the event, not on how many have
        // instances. With two types listed and a live instance found for one of them, the full
        // walk is still chosen; with one type and a single live instance, that instance is the
        // candidate.
        if (n == 1 && object->m_instances.first->next == nullptr)
            candidate = first;
        else {
            *walkAll = true;
            return nullptr;
        }
    }
    (void)counted;
    return candidate;
}

// The three paths of an event walk: the room without layers, the single-instance shortcut and
// the walk over every visible layer. run(inst) runs the event; setDepth says whether the walk sets
// the draw depth per layer.
template <typename Run> void EventWalk(int32_t type, int32_t subtype, bool setDepth, Run&& run)
{
    CRoom* room = g_pCurrentRoom;
    if (!room || room->m_layerCount == 0 || !room->m_layersHead) {
        if (!room)
            return;
        // Without layers the active chain itself gives the order, from its tail back through
        // m_pPrevDepth. The previous link is read before the event, which may change the chain.
        for (CInstance* inst = room->m_active.tail; inst;) {
            CInstance* prev = inst->m_pPrevDepth;
            if (Drawable(inst) && HasEvent(inst, type, subtype))
                run(inst);
            inst = prev;
        }
        return;
    }
    // The shortcut begins and ends only the candidate's layer, so other layers' scripts would not
    // run. It is therefore taken only while no layer script instance exists; RunLayerScript
    // ensures there is one as soon as it runs a script by index.
    if (!g_LayerScriptInstance) {
        bool walkAll = false;
        CInstance* candidate = SingleCandidate(type, subtype, &walkAll);
        if (!walkAll) {
            // Nothing can handle the event, so the walk ends here without calling the begin and
            // end hooks of any layer.
            if (!candidate)
                return;
            // The instance is found through its object type, not through a layer, so its layer has
            // to be looked up to apply the visibility test that the full walk makes.
            CLayer* layer = GetLayerFromID(room, candidate->m_layerId);
            if (!layer || !layer->m_visible)
                return;
            LayerBegin(layer, type, subtype);
            if (Drawable(candidate) && HasEvent(candidate, type, subtype)) {
                if (setDepth)
                    SetDrawDepth(LayerDrawDepth(layer));
                run(candidate);
            }
            LayerEnd(layer, type, subtype);
            return;
        }
    }
    // Layers are linked by rising depth, so going from the tail by m_pPrev takes the deepest first
    // and lets nearer layers draw over it.
    for (CLayer* layer = room->m_layersTail; layer;) {
        if (layer->m_visible) {
            LayerBegin(layer, type, subtype);
            // The depth is set after LayerBegin, so the events start with the layer's depth even
            // if a begin script set another.
            if (setDepth)
                SetDrawDepth(LayerDrawDepth(layer));
            ForLayerInstances(layer, [&](CInstance* inst) {
                if (Drawable(inst) && HasEvent(inst, type, subtype))
                    run(inst);
            });
            LayerEnd(layer, type, subtype);
        }
        layer = layer->m_pPrev;
    }
}

void RunDrawEvent(CInstance* inst, int32_t type, int32_t subtype)
{
    BeingDrawn drawn(inst);
    PerformEvent(inst, inst, type, subtype);
}

} // namespace

// Both conditions must hold: the visible flag is set and INST_NOT_LIVE is clear. Drawable passes
// on to this, so the event walks and DrawRoomLayers share one rule.
bool InstanceDrawable(const CInstance* inst)
{
    return (inst->m_instFlags & INST_VISIBLE) && !(inst->m_instFlags & INST_NOT_LIVE);
}

// Tiles are culled by their own position, without the layer offset.
bool TileInView(const GR_Bounds& r, float x, float y, float w, float h)
{
    // A negative width or height puts x2 or y2 before the start, hence min and max. For x = 100
    // and w = -32 the span is 68 to 100. Edges count as inside, so a view whose left is exactly
    // 100 still takes that tile.
    const float x2 = x + w, y2 = y + h;
    return r.right >= std::min(x, x2) && r.bottom >= std::min(y, y2) && std::max(x, x2) >= r.left &&
           std::max(y, y2) >= r.top;
}

void DrawInstanceDefault(CInstance* inst)
{
    BeingDrawn drawn(inst);
    // An object with a Draw event draws itself entirely: the sprite is not drawn as well, so such
    // an event has to draw the sprite if it wants it.
    if (HasEvent(inst, EVENT_DRAW, 0)) {
        PerformEvent(inst, inst, EVENT_DRAW, 0);
        return;
    }
    if (!Sprite_Exists(inst->i_spriteindex))
        return;
    CSprite* sprite = Sprite_Data(inst->i_spriteindex);
    // The flag chooses between the sprite's two instance paths; the sprite reads position and
    // image from the instance itself.
    if (inst->m_instFlags & INST_UNTRANSFORMED)
        sprite->DrawInstanceSimple(inst);
    else
        sprite->DrawInstance(inst);
}

void DrawRoomLayers(const GR_Bounds& rect)
{
    CRoom* room = g_pCurrentRoom;
    if (!room)
        return;
    for (CLayer* layer = room->m_layersTail; layer;) {
        if (!layer->m_visible) {
            layer = layer->m_pPrev;
            continue;
        }
        // Here the depth is set before LayerBegin, so the layer's begin hook and script already
        // draw at the layer's depth. EventWalk does it the other way round.
        SetDrawDepth(LayerDrawDepth(layer));
        LayerBegin(layer, EVENT_DRAW, 0);
        for (CLayerElement* e = layer->m_elementsHead; e;) {
            // Read before drawing, since a Draw event can remove its own instance's element from
            // the layer.
            CLayerElement* next = e->m_pNext;
            // A break inside the switch leaves only the switch, so this flag carries the wish to
            // stop out to the element loop. LayerEnd still runs after an early stop.
            bool endLayer = false;
            switch (e->m_type) {
            case eLayerElement_Background: DrawBackgroundElement(rect, layer, e); break;
            case eLayerElement_Instance: {
                CInstance* inst = static_cast<CLayerInstanceElement*>(e)->m_pInstance;
                if (!inst)
                    break;
                // Deactivated instances are kept at the tail, behind all other elements, so the
                // first one met means that nothing drawable follows on this layer.
                if (inst->m_instFlags & INST_DEACTIVATED) {
                    endLayer = true;
                    break;
                }
                // An instance owned by a sequence or without an object is passed over, though its
                // element stays on the layer.
                if (Drawable(inst) && !(inst->m_instFlags & INST_SEQUENCE_OWNED) && inst->m_pObject)
                    DrawInstanceDefault(inst);
                break;
            }
            case eLayerElement_TileBlock:
                DrawTileBlock(rect, layer, static_cast<CLayerTileBlockElement*>(e));
                break;
            case eLayerElement_Sprite: DrawSpriteElement(layer, static_cast<CLayerSpriteElement*>(e)); break;
            case eLayerElement_Tilemap:
                DrawTilemap(rect, layer, static_cast<CLayerTilemapElement*>(e), 0.0f, 0.0f, 0.0f);
                break;
            case eLayerElement_Particle:
                if (g_RoomParticleHooks.drawSystem)
                    g_RoomParticleHooks.drawSystem(static_cast<CLayerParticleElement*>(e)->m_systemID);
                break;
            case eLayerElement_Tile: DrawTileElement(rect, layer, static_cast<CLayerTileElement*>(e)); break;
            case eLayerElement_Sequence: DrawSequenceElement(rect, layer, e); break;
            default: break;
            }
            if (endLayer)
                break;
            e = next;
        }
        LayerEnd(layer, EVENT_DRAW, 0);
        layer = layer->m_pPrev;
    }
    // Submits the vertices still gathered from the last elements, so that they are not left
    // waiting when the caller goes on to other state.
    FlushVerts();
}

void DrawLayerInstances(const GR_Bounds& rect, int32_t type, int32_t subtype)
{
    // The bounds and the matrix mark are set before the walk, so that the first event already sees
    // this view.
    g_VisibleBounds = rect;
    SetMatricesDirty();
    EventWalk(type, subtype, true, [&](CInstance* inst) { RunDrawEvent(inst, type, subtype); });
}

bool DrawLayerInstancesWithClear(const GR_Bounds& rect, int32_t type, int32_t subtype, bool clear)
{
    g_VisibleBounds = rect;
    SetMatricesDirty();
    // The clear is put off until the first instance really runs the event, and happens once. When
    // nothing runs, the target keeps its contents and the caller learns it from the false result.
    // This walk leaves the draw depth alone.
    bool cleared = false;
    EventWalk(type, subtype, false, [&](CInstance* inst) {
        if (clear && !cleared) {
            ClearToWindowColour();
            cleared = true;
        }
        RunDrawEvent(inst, type, subtype);
    });
    return cleared;
}

void RunLayerScript(int32_t layerId, const RValue& script, int32_t type, int32_t subtype)
{
    // A script comes in three forms: undefined or unset means none, an object is a method, and
    // anything else is read as a script index, where -1 again means none.
    const uint32_t kind = RValue_Kind(&script);
    if (kind == VALUE_UNDEFINED || kind == VALUE_UNSET)
        return;
    int32_t index = -1;
    if (kind != VALUE_OBJECT) {
        index = ZqGI32(&script, 0);
        if (index == -1)
            return;
    }
    // Layer scripts run in the midst of other event handling, so the current event is saved here
    // and put back on both ways out, the normal one and the throwing one.
    const int32_t savedType = g_CurrentEventType, savedSubtype = g_CurrentEventSubtype;
    const int32_t savedObject = g_CurrentEventObject;
    g_CurrentEventType = type;
    g_CurrentEventSubtype = subtype;
    // While a layer script runs, the event's object field holds the layer's id, not an object
    // index.
    g_CurrentEventObject = layerId;
    CInstance* inst = nullptr;
    RValue result;
    RValue_SetUndefined(&result);
    try {
        if (kind == VALUE_OBJECT) {
            // A method runs with the camera manager's script instance as self and other, or with
            // null when there is none; inst stays null, so the clean-up below leaves instances
            // alone.
            CInstance* self = g_CameraManager.ScriptInstance();
            ZqObjectBase* selfObj = self ? AsObject(self) : nullptr;
            CallMethodObject(selfObj, selfObj, &result, &script, 0, nullptr);
        } else {
            LayerScriptInstance_Ensure();
            inst = g_LayerScriptInstance;
            // One instance serves the index scripts of every layer, so it is marked as standing on
            // this layer only for the length of the call. It has no element there; the flag and id
            // must be cleared afterwards, or it would pass for a member of the layer.
            inst->m_instFlags |= INST_ON_LAYER;
            inst->m_layerId = layerId;
            Script_Perform(index, inst, inst, 0, &result, nullptr);
        }
    } catch (...) {
        // inst is set only on the index path and after the instance was ensured, so a throw from a
        // method call skips this part.
        if (inst) {
            inst->m_instFlags &= ~INST_ON_LAYER;
            inst->m_layerId = -1;
        }
        RValue_Free(&result);
        g_CurrentEventType = savedType;
        g_CurrentEventSubtype = savedSubtype;
        g_CurrentEventObject = savedObject;
        throw;
    }
    if (inst) {
        inst->m_instFlags &= ~INST_ON_LAYER;
        inst->m_layerId = -1;
    }
    RValue_Free(&result);
    g_CurrentEventType = savedType;
    g_CurrentEventSubtype = savedSubtype;
    g_CurrentEventObject = savedObject;
}

void CallLayerEffectHook(CLayer* layer, const char* name, int32_t type, int32_t subtype)
{
    if (!layer || !name || !HasFilterHost(layer))
        return;
    const int32_t savedType = g_CurrentEventType, savedSubtype = g_CurrentEventSubtype;
    const int32_t savedObject = g_CurrentEventObject;
    g_CurrentEventType = type;
    g_CurrentEventSubtype = subtype;
    g_CurrentEventObject = layer->m_id;
    RValue layerId;
    // Clearing the full 64 bits first leaves no stray bits beside the 32-bit id.
    layerId.v64 = 0;
    layerId.v32 = layer->m_id;
    layerId.flags = 0;
    layerId.kind = VALUE_INT32;
    try {
        // The host's method gets the layer id as its only argument.
        FilterHost_CallMethod(EffectInstance_GetHost(&layer->m_effect), name, 1, &layerId);
    } catch (...) {
        g_CurrentEventType = savedType;
        g_CurrentEventSubtype = savedSubtype;
        g_CurrentEventObject = savedObject;
        throw;
    }
    g_CurrentEventType = savedType;
    g_CurrentEventSubtype = savedSubtype;
    g_CurrentEventObject = savedObject;
}

void SetLayerShader(int32_t shader)
{
    // With -1 neither this nor ResetLayerShader touches the shader, so a layer without one draws
    // with whatever is current.
    if (shader != -1)
        Shader_Select(shader);
}

void ResetLayerShader(int32_t shader)
{
    if (shader != -1)
        Shader_Reset();
}

// The sequence folder draws the element's instance; without it the element draws nothing.
void DrawSequenceElement(const GR_Bounds& rect, CLayer* layer, CLayerElement* element)
{
    if (g_SequenceElementHooks.drawElement)
        g_SequenceElementHooks.drawElement(rect, layer, element);
}

void DrawBackgroundElement(const GR_Bounds& rect, CLayer* layer, CLayerElement* element)
{
    const LayerBackgroundData* data = static_cast<CLayerBackgroundElement*>(element)->m_pBackground;
    if (!data || !data->visible)
        return;
    if (Sprite_Exists(data->spriteIndex)) {
        CSprite* sprite = Sprite_Data(data->spriteIndex);
        float xs = data->xscale, ys = data->yscale;
        // Stretching replaces the data's own scale: a 640 wide sprite in a room 1920 wide gets xs
        // = 3. Without a current room the stored scale is used.
        if (data->stretch && g_pCurrentRoom) {
            xs = float(g_pCurrentRoom->m_width) / float(sprite->width);
            ys = float(g_pCurrentRoom->m_height) / float(sprite->height);
        }
        // The tiling must start at the layer's offset, not at the sprite's origin. The sprite is
        // shared with everything else that draws it, so its origin is zeroed only for this call
        // and then restored.
        const int32_t ox = sprite->xOrigin, oy = sprite->yOrigin;
        sprite->xOrigin = sprite->yOrigin = 0;
        sprite->DrawTiled(SaturatingTruncate<int32_t>(data->imageIndex), layer->m_xoffset, layer->m_yoffset, xs, ys,
                          data->htiled, data->vtiled, rect.left, rect.top, rect.right - rect.left,
                          rect.bottom - rect.top, uint32_t(data->blend), data->alpha);
        sprite->xOrigin = ox;
        sprite->yOrigin = oy;
        return;
    }
    // No sprite: the colour fills the whole target.
    float world[16], view[16], projection[16], identity[16];
    GetMatrix(MATRIX_WORLD, world);
    GetMatrix(MATRIX_VIEW, view);
    GetMatrix(MATRIX_PROJECTION, projection);
    MatrixIdentity(identity);
    // With all three matrices set to identity, the corners at -1 and 1 below cover the target
    // whatever the camera shows. The saved matrices go back after the flush.
    SetMatrices(identity, identity, identity);
    PushGPUState();
    StateBlockSetRenderState(RS_CULLMODE, 0);
    StateBlockSetRenderState(RS_FOGENABLE, 0);
    const float a = data->alpha * 255.0f;
    // Clamps to 0 to 255; NaN fails a == a and gives 0. An alpha of 0.5 makes 127.5, cut to 127,
    // which lands in the top byte above the 24 bits of blend colour.
    const uint32_t alpha = a > 255.0f ? 255u : (a < 0.0f || !(a == a) ? 0u : uint32_t(a));
    const uint32_t colour = (alpha << 24) | (uint32_t(data->blend) & 0xFFFFFFu);
    auto* v = static_cast<GR_Vertex16*>(AllocVerts(PRIM_TRIANGLESTRIP, g_pWhiteTextureEntry ? g_pWhiteTextureEntry->pTexture : nullptr, 16, 4));
    v[0] = GR_Vertex16{-1.0f, -1.0f, 1.0f, colour};
    v[1] = GR_Vertex16{-1.0f, 1.0f, 1.0f, colour};
    v[2] = GR_Vertex16{1.0f, -1.0f, 1.0f, colour};
    v[3] = GR_Vertex16{1.0f, 1.0f, 1.0f, colour};
    // The quad must be submitted while the identity matrices and the changed render state still
    // hold; restoring them first would draw it with the camera's.
    FlushVerts();
    SetMatrices(world, view, projection);
    PopGPUState();
}
