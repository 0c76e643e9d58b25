// The built-in variables of a game instance (motion, identity, flags, sprite, image, mask,
// bounding box, paths and timelines) and the event variables.
#include "game/Game_Variables.h"
#include "game/Event_Dispatch.h"
#include "game/Collision_Tree.h"
#include "game/Instance.h"
#include "sprite/Sprite_Class.h"
#include "sprite/Sprite_Main.h"
#include "game/Object_Type.h"
#include "game/Run_Pending.h"
#include "game/Room.h"
#include "game/Room_Hooks.h"
#include "vm/Builtin_Args.h"
#include "vm/RValue.h"
#include "vm/Value_Convert.h"
#include "vm/Variable_Builtin.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <iterator>

namespace {

// ---- conversions ----

double Number(const RValue* v)
{
    // A plain real is read straight from the value; other kinds go through the general conversion.
    return RValue_Kind(v) == VALUE_REAL ? v->val : RValue_ToReal(v);
}

float Float(const RValue* v) { return float(Number(v)); }
// In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int32_t Rounded(const RValue* v) { return int32_t(std::nearbyint(Number(v))); }
// Cuts toward zero, unlike Rounded: 2.9 gives 2 and -2.9 gives -2. Alarms and layer ids are
// converted this way.
int32_t Truncated(const RValue* v) { return int32_t(Number(v)); }
// Negative numbers count as off here: -1 is off, 0.5 rounds to 0 and is off, 0.6 rounds to 1 and
// is on. The timeline flags use this test.
bool On(const RValue* v) { return Rounded(v) >= 1; }
// Unlike On, a negative number counts as true: -1 is true, while 0.5 and -0.5 round to 0 and are
// false. The value is narrowed to float before rounding. Visible, persistent and solid use this
// test.
bool NonZero(const RValue* v) { return int32_t(std::nearbyint(double(Float(v)))) != 0; }

// Releases what out held before overwriting it, and returns true so that a getter can end with
// this call.
bool Give(RValue* out, double value)
{
    RValue_Free(out);
    RValue_SetReal(out, value);
    return true;
}

// The alarm index rule: 0 to 11, anything else (no index too) is 0.
int AlarmIndex(int index)
{
    return index >= 0 && index < 12 ? index : 0;
}

// Changes the bit and nothing else. Variables whose change needs follow-up work, such as solid,
// have their own setter instead.
void SetFlag(CInstance* inst, uint32_t flag, bool on)
{
    if (on)
        inst->m_instFlags |= flag;
    else
        inst->m_instFlags &= ~flag;
}

// Instance-group routines: a self that is not a game instance reads undefined and ignores writes.
#define INSTANCE_OR_FAIL(self)                                                                                         \
    CInstance* inst = InstanceOf(self);                                                                                \
    if (!inst)                                                                                                         \
        return false

// The expression is expanded inside the function, so it can use inst and index. When self is not a
// game instance, the function returns false before out is touched. The result passes through
// double, so integers and flags are also handed to scripts as reals.
#define GETTER(name, expr)                                                                                             \
    bool name(CInstance* self, int index, RValue* out)                                                                 \
    {                                                                                                                  \
        (void)index;                                                                                                   \
        INSTANCE_OR_FAIL(self);                                                                                        \
        return Give(out, double(expr));                                                                                \
    }

// The statement sees inst, index and v. A braced block may be passed, but braces do not shield
// commas from the preprocessor: a comma outside parentheses, as in a declaration of two variables,
// would split the macro argument.
#define SETTER(name, stmt)                                                                                             \
    bool name(CInstance* self, int index, RValue* v)                                                                   \
    {                                                                                                                  \
        (void)index;                                                                                                   \
        INSTANCE_OR_FAIL(self);                                                                                        \
        stmt;                                                                                                          \
        return true;                                                                                                   \
    }

// ---- motion, identity and flags ----

GETTER(GetX, inst->i_x)
SETTER(SetX, { const float x = Float(v); inst->SetPosition(x, inst->i_y); })
GETTER(GetY, inst->i_y)
SETTER(SetY, { const float y = Float(v); inst->SetPosition(inst->i_x, y); })
GETTER(GetXPrevious, inst->i_xprevious)
SETTER(SetXPrevious, inst->i_xprevious = Float(v))
GETTER(GetYPrevious, inst->i_yprevious)
SETTER(SetYPrevious, inst->i_yprevious = Float(v))
GETTER(GetXStart, inst->i_xstart)
SETTER(SetXStart, inst->i_xstart = Float(v))
GETTER(GetYStart, inst->i_ystart)
SETTER(SetYStart, inst->i_ystart = Float(v))
GETTER(GetHSpeed, inst->i_hspeed)
SETTER(SetHSpeed, inst->SetHSpeed(Float(v)))
GETTER(GetVSpeed, inst->i_vspeed)
SETTER(SetVSpeed, inst->SetVSpeed(Float(v)))
GETTER(GetDirection, inst->i_direction)
SETTER(SetDirection, inst->SetDirection(Float(v)))
GETTER(GetSpeed, inst->i_speed)
SETTER(SetSpeed, inst->SetSpeed(Float(v)))
GETTER(GetFriction, inst->i_friction)
SETTER(SetFriction, inst->i_friction = Float(v))
GETTER(GetGravity, inst->i_gravity)
SETTER(SetGravity, inst->i_gravity = Float(v))
GETTER(GetGravityDirection, inst->i_gravitydir)
SETTER(SetGravityDirection, inst->i_gravitydir = Float(v))
GETTER(GetInCollisionTree, (inst->m_instFlags & INST_IN_COLLISION_TREE) ? 1 : 0)
GETTER(GetObjectIndex, inst->i_objindex)
GETTER(GetAlarm, inst->GetAlarm(AlarmIndex(index)))
SETTER(SetAlarm, inst->SetAlarm(AlarmIndex(index), Truncated(v)))
GETTER(GetSolid, (inst->m_instFlags & INST_SOLID) ? 1 : 0)
GETTER(GetVisible, (inst->m_instFlags & INST_VISIBLE) ? 1 : 0)
SETTER(SetVisible, SetFlag(inst, INST_VISIBLE, NonZero(v)))
GETTER(GetManaged, (inst->m_instFlags & INST_MANAGED) ? 1 : 0)
GETTER(GetPersistent, (inst->m_instFlags & INST_PERSISTENT) ? 1 : 0)
SETTER(SetPersistent, SetFlag(inst, INST_PERSISTENT, NonZero(v)))
GETTER(GetDepth, inst->i_depth)
GETTER(GetInSequence, (inst->m_instFlags & INST_IN_SEQUENCE) ? 1 : 0)

bool SetSolid(CInstance* self, int, RValue* v)
{
    INSTANCE_OR_FAIL(self);
    if (NonZero(v)) {
        // Turning solid on marks the box dirty and reports the instance as moved, even if it was
        // solid already.
        inst->m_instFlags |= INST_SOLID | INST_BBOX_DIRTY;
        Collision_MarkMoved(inst);
        return true;
    }
    inst->m_instFlags &= ~INST_SOLID;
    // An instance that stops being solid leaves the collision tree only if nothing else needs it
    // there. It stays when g_CollisionAllQueried is set or when its object carries either of these
    // flags; an instance without an object has no such flags and is removed.
    const uint32_t stays = OBJT_COLLISION_EVENTS | OBJT_COLLISION_QUERIED;
    if (!g_CollisionAllQueried && !(inst->m_pObject && (inst->m_pObject->m_flags & stays)))
        Collision_RemoveInstance(inst);
    return true;
}

bool SetDepth(CInstance* self, int, RValue* v)
{
    INSTANCE_OR_FAIL(self);
    const float depth = Float(v);
    // Writing the depth it already has returns early, so the instance is not queued for a depth
    // change.
    if (depth == inst->i_depth)
        return true;
    inst->i_depth = depth;
    // The field holds the new depth at once, so a script reads it back immediately, while the
    // instance is put on g_DepthChangeList for the work that follows from the change.
    PendingList_Add(g_DepthChangeList, inst);
    return true;
}

bool GetId(CInstance* self, int, RValue* out)
{
    ZqObjectBase* obj = AsObject(self);
    // This check comes before the instance test, so an object whose class name is "Object" reads
    // id as -1 instead of failing. Swapping the two would lose that answer for a self that is not
    // an instance.
    if (obj && obj->m_class && std::strcmp(obj->m_class, "Object") == 0)
        return Give(out, -1.0);
    INSTANCE_OR_FAIL(self);
    RValue_Free(out);
    const int32_t id = inst->i_id;
    // The high word depends on the sign of the id, and the low word is the id itself. Id 100005
    // (0x186A5) becomes 0x7FF80000000186A5, and id -1 becomes all ones. The cast to uint32_t keeps
    // a negative id from spreading its sign into the high word before the two are joined.
    const uint32_t high = id < 0 ? 0xFFFFFFFFu : 0x7FF80000u;
    out->v64 = int64_t(uint64_t(high) << 32 | uint32_t(id));
    out->flags = 0;
    out->kind = VALUE_REF;
    return true;
}

// Gives -1 in three cases: the instance is not on a layer, its layer id is not found in the
// current room, or the layer was made for a depth. Scripts therefore see an id only for layers
// that were not created to hold a depth.
bool GetLayer(CInstance* self, int, RValue* out)
{
    INSTANCE_OR_FAIL(self);
    if (!(inst->m_instFlags & INST_ON_LAYER))
        return Give(out, -1.0);
    bool madeForDepth = false;
    if (g_RoomHooks.layerExists(g_pCurrentRoom, inst->m_layerId, &madeForDepth) && !madeForDepth)
        return Give(out, double(inst->m_layerId));
    return Give(out, -1.0);
}

bool SetLayer(CInstance* self, int, RValue* v)
{
    INSTANCE_OR_FAIL(self);
    const int32_t layer = Truncated(v);
    // Removal runs while m_layerId still names the old layer; the new id is stored only
    // afterwards.
    g_RoomHooks.removeInstanceFromLayer(g_pCurrentRoom, inst);
    inst->m_layerId = layer;
    // A layer id the room does not know is still kept in m_layerId, but the instance is not added
    // to any layer.
    if (g_RoomHooks.layerExists(g_pCurrentRoom, layer, nullptr))
        g_RoomHooks.addInstanceToLayerId(g_pCurrentRoom, inst, layer);
    return true;
}

bool GetSequenceInstance(CInstance* self, int, RValue* out)
{
    INSTANCE_OR_FAIL(self);
    RValue_Free(out);
    // With no sequence instance the variable reads as undefined, and the read still counts as
    // successful.
    if (!inst->m_pSequenceInstance) {
        RValue_SetUndefined(out);
        return true;
    }
    // Stores the instance's own pointer in the value; no copy of the object is made here.
    out->pObj = inst->m_pSequenceInstance;
    out->flags = 0;
    out->kind = VALUE_OBJECT;
    return true;
}

// ---- sprite, image, mask and bounding box ----

GETTER(GetSpriteIndex, inst->i_spriteindex)
SETTER(SetSpriteIndex, inst->SetSpriteIndex(RValue_ToInt32(v)))
GETTER(GetImageIndex, inst->GetImageIndex())
SETTER(SetImageIndex, inst->i_imageindex = Float(v))
GETTER(GetImageSingle, inst->i_imagespeed == 0.0f ? double(inst->GetImageIndex()) : -1.0)
GETTER(GetImageNumber, inst->GetImageNumber())
GETTER(GetImageXScale, inst->i_imagescalex)
SETTER(SetImageXScale, inst->SetImageXScale(Float(v)))
GETTER(GetImageYScale, inst->i_imagescaley)
SETTER(SetImageYScale, inst->SetImageYScale(Float(v)))
GETTER(GetImageAngle, inst->i_imageangle)
SETTER(SetImageAngle, inst->SetImageAngle(Float(v)))
GETTER(GetImageAlpha, inst->i_imagealpha)
SETTER(SetImageAlpha, { inst->i_imagealpha = Float(v); inst->UpdateUntransformed(); })
GETTER(GetImageBlend, uint32_t(inst->i_imageblend))
SETTER(SetImageBlend, { inst->i_imageblend = int32_t(ZqGU32(v, 0)); inst->UpdateUntransformed(); })
GETTER(GetImageSpeed, inst->i_imagespeed)
SETTER(SetImageSpeed, inst->i_imagespeed = Float(v))
GETTER(GetMaskIndex, inst->i_maskindex)
SETTER(SetMaskIndex, inst->SetMaskIndex(int32_t(std::nearbyint(double(Float(v))))))

bool SetImageSingle(CInstance* self, int, RValue* v)
{
    INSTANCE_OR_FAIL(self);
    const double n = Number(v);
    // A negative number restarts the animation at speed 1 and leaves the frame alone. Any other
    // number sets the frame and stops it: writing 3 sets i_imageindex to 3 and the speed to 0. The
    // getter mirrors this by giving the frame only at speed 0 and -1 otherwise.
    if (n < 0.0) {
        inst->i_imagespeed = 1.0f;
    } else {
        inst->i_imageindex = float(n);
        inst->i_imagespeed = 0.0f;
    }
    return true;
}

// Sprite size and origin times the scale, 0 without a sprite.
float SpriteMeasure(CInstance* inst, int which)
{
    CSprite* sprite = Sprite_Data(inst->i_spriteindex);
    if (!sprite)
        return 0.0f;
    // The sign of the scale is kept, so a sprite 32 wide at x scale -2 measures -64. Results are
    // not rounded. Selector 3, the y origin, falls into the default case.
    switch (which) {
    case 0: return float(sprite->width) * inst->i_imagescalex;
    case 1: return float(sprite->height) * inst->i_imagescaley;
    case 2: return float(sprite->xOrigin) * inst->i_imagescalex;
    default: return float(sprite->yOrigin) * inst->i_imagescaley;
    }
}

GETTER(GetSpriteWidth, SpriteMeasure(inst, 0))
GETTER(GetSpriteHeight, SpriteMeasure(inst, 1))
GETTER(GetSpriteXOffset, SpriteMeasure(inst, 2))
GETTER(GetSpriteYOffset, SpriteMeasure(inst, 3))

float BoxEdge(CInstance* inst, int edge)
{
    // The stored box can be out of date, for instance after solid is switched on, so it is
    // refreshed before each read. Edges are indexed left 0, top 1, right 2, bottom 3.
    inst->RefreshBoundingBox();
    return inst->i_bbox[edge];
}

GETTER(GetBBoxLeft, BoxEdge(inst, 0))
GETTER(GetBBoxTop, BoxEdge(inst, 1))
GETTER(GetBBoxRight, BoxEdge(inst, 2))
GETTER(GetBBoxBottom, BoxEdge(inst, 3))

// ---- paths and timelines ----

const PathTimelineState* State(CInstance* inst)
{
    // Looks at the state without asking for one, so it can be null and the getters below test it.
    // The setters call PathState() instead and use its result without a test.
    return inst->m_pPathState;
}

// Without path state, the path and timeline indexes read -1, the other path variables read 0, and
// the timeline position and speed read -1. The setters that write a field directly convert the
// script value into a local first, so the conversion is finished before PathState() is called.
GETTER(GetPathIndex, State(inst) ? State(inst)->pathIndex : -1)
GETTER(GetPathPosition, State(inst) ? State(inst)->pathPosition : 0.0f)
SETTER(SetPathPosition, inst->SetPathPosition(Float(v)))
GETTER(GetPathPositionPrevious, State(inst) ? State(inst)->pathPositionPrevious : 0.0f)
SETTER(SetPathPositionPrevious, inst->SetPathPositionPrevious(Float(v)))
GETTER(GetPathSpeed, State(inst) ? State(inst)->pathSpeed : 0.0f)
SETTER(SetPathSpeed, { const float f = Float(v); inst->PathState()->pathSpeed = f; })
GETTER(GetPathScale, State(inst) ? State(inst)->pathScale : 0.0f)
SETTER(SetPathScale, { const float f = Float(v); inst->PathState()->pathScale = f; })
GETTER(GetPathOrientation, State(inst) ? State(inst)->pathOrientation : 0.0f)
SETTER(SetPathOrientation, { const float f = Float(v); inst->PathState()->pathOrientation = f; })
GETTER(GetPathEndAction, State(inst) ? State(inst)->pathEndAction : 0)
SETTER(SetPathEndAction, { const int32_t r = int32_t(std::nearbyint(double(Float(v)))); inst->PathState()->pathEndAction = r; })
GETTER(GetTimelineIndex, State(inst) ? State(inst)->timelineIndex : -1)
SETTER(SetTimelineIndex, { const int32_t r = int32_t(std::nearbyint(double(Float(v)))); inst->PathState()->timelineIndex = r; })
GETTER(GetTimelinePosition, State(inst) ? State(inst)->timelinePosition : -1.0f)
SETTER(SetTimelinePosition, { const float f = Float(v); inst->PathState()->timelinePosition = f; })
GETTER(GetTimelineSpeed, State(inst) ? State(inst)->timelineSpeed : -1.0f)
SETTER(SetTimelineSpeed, { const float f = Float(v); inst->PathState()->timelineSpeed = f; })
GETTER(GetTimelineRunning, (inst->m_instFlags & INST_TIMELINE_RUNNING) ? 1 : 0)
SETTER(SetTimelineRunning, SetFlag(inst, INST_TIMELINE_RUNNING, On(v)))
GETTER(GetTimelineLoop, (inst->m_instFlags & INST_TIMELINE_LOOP) ? 1 : 0)
SETTER(SetTimelineLoop, SetFlag(inst, INST_TIMELINE_LOOP, On(v)))

// ---- events (global group) ----

bool GetEventType(CInstance*, int, RValue* out) { return Give(out, g_CurrentEventType); }
// Event variables come from globals set around the running event, so self is ignored and no
// instance is needed.
bool GetEventNumber(CInstance*, int, RValue* out) { return Give(out, g_CurrentEventSubtype); }
bool GetEventObject(CInstance*, int, RValue* out) { return Give(out, g_CurrentEventObject); }

using Routines = BuiltinVariableRoutines;

// Where an instance keeps a float variable: the interpreter reads the motion variables there
// directly, and their setters take any real. An instance is not standard-layout (it has a base
// with virtual functions), but its fields lie at fixed offsets all the same.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#define FloatField(member) int32_t(offsetof(CInstance, member))

// Each row gives the script name, getter, setter and, for the motion variables, the field's
// offset. A null setter marks a variable that scripts cannot write. Give an offset only to a float
// field that is current whenever it is read, because a direct read skips the getter: image_index
// has none, since its getter calls GetImageIndex(), and the bounding box edges have none, since
// theirs refresh the box first.
constexpr Routines kInstanceRoutines[] = {
    {"x", GetX, SetX, FloatField(i_x)},
    {"y", GetY, SetY, FloatField(i_y)},
    {"xprevious", GetXPrevious, SetXPrevious, FloatField(i_xprevious)},
    {"yprevious", GetYPrevious, SetYPrevious, FloatField(i_yprevious)},
    {"xstart", GetXStart, SetXStart, FloatField(i_xstart)},
    {"ystart", GetYStart, SetYStart, FloatField(i_ystart)},
    {"hspeed", GetHSpeed, SetHSpeed, FloatField(i_hspeed)},
    {"vspeed", GetVSpeed, SetVSpeed, FloatField(i_vspeed)},
    {"direction", GetDirection, SetDirection, FloatField(i_direction)},
    {"speed", GetSpeed, SetSpeed, FloatField(i_speed)},
    {"friction", GetFriction, SetFriction, FloatField(i_friction)},
    {"gravity", GetGravity, SetGravity, FloatField(i_gravity)},
    {"gravity_direction", GetGravityDirection, SetGravityDirection, FloatField(i_gravitydir)},
    {"in_collision_tree", GetInCollisionTree, nullptr},
    {"object_index", GetObjectIndex, nullptr},
    {"id", GetId, nullptr},
    {"alarm", GetAlarm, SetAlarm},
    {"solid", GetSolid, SetSolid},
    {"visible", GetVisible, SetVisible},
    {"managed", GetManaged, nullptr},
    {"persistent", GetPersistent, SetPersistent},
    {"depth", GetDepth, SetDepth},
    {"layer", GetLayer, SetLayer},
    {"in_sequence", GetInSequence, nullptr},
    {"sequence_instance", GetSequenceInstance, nullptr},
    {"bbox_left", GetBBoxLeft, nullptr},
    {"bbox_right", GetBBoxRight, nullptr},
    {"bbox_top", GetBBoxTop, nullptr},
    {"bbox_bottom", GetBBoxBottom, nullptr},
    {"sprite_index", GetSpriteIndex, SetSpriteIndex},
    {"image_index", GetImageIndex, SetImageIndex},
    {"image_single", GetImageSingle, SetImageSingle},
    {"image_number", GetImageNumber, nullptr},
    {"sprite_width", GetSpriteWidth, nullptr},
    {"sprite_height", GetSpriteHeight, nullptr},
    {"sprite_xoffset", GetSpriteXOffset, nullptr},
    {"sprite_yoffset", GetSpriteYOffset, nullptr},
    {"image_xscale", GetImageXScale, SetImageXScale},
    {"image_yscale", GetImageYScale, SetImageYScale},
    {"image_angle", GetImageAngle, SetImageAngle},
    {"image_alpha", GetImageAlpha, SetImageAlpha},
    {"image_blend", GetImageBlend, SetImageBlend},
    {"image_speed", GetImageSpeed, SetImageSpeed},
    {"mask_index", GetMaskIndex, SetMaskIndex},
    {"path_index", GetPathIndex, nullptr},
    {"path_position", GetPathPosition, SetPathPosition},
    {"path_positionprevious", GetPathPositionPrevious, SetPathPositionPrevious},
    {"path_speed", GetPathSpeed, SetPathSpeed},
    {"path_scale", GetPathScale, SetPathScale},
    {"path_orientation", GetPathOrientation, SetPathOrientation},
    {"path_endaction", GetPathEndAction, SetPathEndAction},
    {"timeline_index", GetTimelineIndex, SetTimelineIndex},
    {"timeline_position", GetTimelinePosition, SetTimelinePosition},
    {"timeline_speed", GetTimelineSpeed, SetTimelineSpeed},
    {"timeline_running", GetTimelineRunning, SetTimelineRunning},
    {"timeline_loop", GetTimelineLoop, SetTimelineLoop},
};
#undef FloatField
#pragma GCC diagnostic pop

// Null setters make the event variables read-only, and no row has an offset because the values do
// not live in an instance.
constexpr Routines kEventRoutines[] = {
    {"event_type", GetEventType, nullptr},
    {"event_number", GetEventNumber, nullptr},
    {"event_object", GetEventObject, nullptr},
};

} // namespace

// Also binds the physics variables, so a caller needs only this one call for both groups. The
// table has static storage, so pointers into it stay valid while the program runs.
void InstanceVariables_Bind()
{
    BindBuiltinVariables(kInstanceRoutines, std::size(kInstanceRoutines));
    PhysicsVariables_Bind();
}

void EventVariables_Bind()
{
    // The count is taken from the array itself, so a new row needs no other change here.
    BindBuiltinVariables(kEventRoutines, std::size(kEventRoutines));
}
