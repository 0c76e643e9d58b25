// The sequence element built-ins of the layer family: sequences placed on layers, their own
// place, scale and angle, and the playhead of the sequence instance that plays each.
#include "sequence/Sequence_Builtin_Args.h"
#include "sequence/Sequence_Class.h"
#include "sequence/Sequence_Manager.h"

#include "core/Console.h"
#include "room/Function_Layer_Args.h"
#include "game/Room.h"
#include "vm/RuntimeError.h"

namespace {

// Looks argument 0 up in the layer target room as a sequence element. Callers test the result for
// null before using it.
CLayerSequenceElement* SequenceElementArg(const RValue* args)
{
    return LayerElementOf<CLayerSequenceElement>(GetLayerTargetRoom(), args, 0, eLayerElement_Sequence);
}

// The sequence instance that plays the element of argument 0; null when there is none.
CSequenceInstance* PlayheadArg(const RValue* args)
{
    CLayerSequenceElement* e = SequenceElementArg(args);
    return e ? SequenceInstance_Data(e->m_instanceIndex) : nullptr;
}

// ---- the element's own fields: a script's value overrides what the sequence gives ----

template <float CLayerSequenceElement::*Field, uint32_t Flag>
void ElementSetter(RValue& result, int argc, RValue* args, const char* name)
{
    // The preset -1 is also the answer of a successful set, since nothing later writes the result.
    LayerResult(result, -1);
    if (!LayerArgCount(argc, 2, name))
        return;
    CLayerSequenceElement* e = SequenceElementArg(args);
    if (!e) {
        g_pDebugConsole->Printf("%s() - invalid sequence element specified", name);
        return;
    }
    // The script's value is read once the element is known, so a call on an invalid element
    // changes nothing.
    e->*Field = ZqGF(args, 1);
    // The flag is added to those already set: setting x and then the angle on an element with no
    // overrides gives 0x4000, then 0x4100.
    e->m_overrides |= Flag;
}

// Reads one field through the member pointer given as the template argument. Unlike the setter, it
// prints nothing when the element is not found and leaves the preset -1.
template <float CLayerSequenceElement::*Field> void ElementGetter(RValue& result, int argc, RValue* args, const char* name)
{
    LayerResult(result, -1);
    if (!LayerArgCount(argc, 1, name))
        return;
    if (CLayerSequenceElement* e = SequenceElementArg(args))
        LayerResult(result, e->*Field);
}

// Position and scale have one flag for both axes, so setting x alone marks y as overridden too,
// with whatever m_y holds at that moment. The same goes for the two scales.
constexpr uint32_t OVERRIDE_POSITION = 0x4000, OVERRIDE_SCALE = 0x8000, OVERRIDE_ANGLE = 0x100;

// Wraps a call in the signature the routine table needs. The call is passed in its own parentheses
// because the preprocessor would otherwise split it at the commas between template arguments.
#define SEQUENCE_ROUTINE(fn, call) \
    void fn(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { call; }

// Each routine differs just in the field, the override flag and the name used in messages; the
// checks and the store are in ElementSetter and ElementGetter.
SEQUENCE_ROUTINE(F_X, (ElementSetter<&CLayerSequenceElement::m_x, OVERRIDE_POSITION>(r, argc, args, "layer_sequence_x")))
SEQUENCE_ROUTINE(F_Y, (ElementSetter<&CLayerSequenceElement::m_y, OVERRIDE_POSITION>(r, argc, args, "layer_sequence_y")))
SEQUENCE_ROUTINE(F_Angle,
                 (ElementSetter<&CLayerSequenceElement::m_imageAngle, OVERRIDE_ANGLE>(r, argc, args, "layer_sequence_angle")))
SEQUENCE_ROUTINE(F_XScale,
                 (ElementSetter<&CLayerSequenceElement::m_imageScaleX, OVERRIDE_SCALE>(r, argc, args, "layer_sequence_xscale")))
SEQUENCE_ROUTINE(F_YScale,
                 (ElementSetter<&CLayerSequenceElement::m_imageScaleY, OVERRIDE_SCALE>(r, argc, args, "layer_sequence_yscale")))
SEQUENCE_ROUTINE(F_GetX, (ElementGetter<&CLayerSequenceElement::m_x>(r, argc, args, "layer_sequence_get_x")))
SEQUENCE_ROUTINE(F_GetY, (ElementGetter<&CLayerSequenceElement::m_y>(r, argc, args, "layer_sequence_get_y")))
SEQUENCE_ROUTINE(F_GetAngle, (ElementGetter<&CLayerSequenceElement::m_imageAngle>(r, argc, args, "layer_sequence_get_angle")))
SEQUENCE_ROUTINE(F_GetXScale, (ElementGetter<&CLayerSequenceElement::m_imageScaleX>(r, argc, args, "layer_sequence_get_xscale")))
SEQUENCE_ROUTINE(F_GetYScale, (ElementGetter<&CLayerSequenceElement::m_imageScaleY>(r, argc, args, "layer_sequence_get_yscale")))

// ---- the playhead ----

template <typename Change> void PlayheadSetter(RValue& result, int argc, RValue* args, int count, const char* name, Change change)
{
    // As with the element setters, -1 is the answer whether or not the change was made.
    LayerResult(result, -1);
    if (!LayerArgCount(argc, count, name))
        return;
    // An element that is missing or has no sequence instance makes the call do nothing, without a
    // message. The change receives the raw arguments and reads its own value from them.
    if (CSequenceInstance* inst = PlayheadArg(args))
        change(*inst, args);
}

// The preset is what a script gets when the count is wrong or no instance is found, so each getter
// picks its own.
template <typename Read> void PlayheadGetter(RValue& result, int argc, RValue* args, const char* name, double preset, Read read)
{
    LayerResult(result, preset);
    if (!LayerArgCount(argc, 1, name))
        return;
    if (CSequenceInstance* inst = PlayheadArg(args))
        read(result, *inst);
}

// The head lies in [0, length]: a value that is not a number goes to 0.
void F_HeadPos(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PlayheadSetter(result, argc, args, 2, "layer_sequence_headpos", [](CSequenceInstance& inst, const RValue* a) {
        float p = ZqGF(a, 1);
        // Written as a negated test because comparisons with a NaN are false: a NaN ends up here
        // together with the negative values.
        if (!(p > 0.0f))
            p = 0.0f;
        // With a length of 60, a value of 75 becomes 60 and -5 has already become 0. When the
        // sequence is not found there is no upper limit to apply.
        if (const CSequence* sequence = Sequence_Data(inst.m_sequenceIndex))
            if (!(sequence->m_length > p))
                p = sequence->m_length;
        // The last position is set with the current one, so the jump does not show as a distance
        // between the two.
        inst.m_headPosition = inst.m_lastHeadPosition = p;
    });
}

// 0, or a value that is not a number, leaves the direction.
void F_HeadDir(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The direction is stored as 1 or -1 and the size of the argument is dropped: -2.5 stores -1.
    // Speed is set through layer_sequence_speedscale.
    PlayheadSetter(result, argc, args, 2, "layer_sequence_headdir", [](CSequenceInstance& inst, const RValue* a) {
        const float d = ZqGF(a, 1);
        if (d > 0.0f)
            inst.m_headDirection = 1.0f;
        else if (d < 0.0f)
            inst.m_headDirection = -1.0f;
    });
}

void F_SpeedScale(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The scale is stored as given, with no limits, so 0 and negative values are kept.
    PlayheadSetter(result, argc, args, 2, "layer_sequence_speedscale",
                   [](CSequenceInstance& inst, const RValue* a) { inst.m_speedScale = ZqGF(a, 1); });
}

void F_Pause(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PlayheadSetter(result, argc, args, 1, "layer_sequence_pause", [](CSequenceInstance& inst, const RValue*) { SequenceInstance_Pause(&inst); });
}

// A finished sequence starts again from its end when it plays backward, else from 0.
void F_Play(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Restarting rewinds the head and then clears the finished flag; an instance that is not
    // finished returns early and this routine leaves its head where it was.
    PlayheadSetter(result, argc, args, 1, "layer_sequence_play", [](CSequenceInstance& inst, const RValue*) {
        SequenceInstance_Play(&inst);
        if (!inst.m_finished)
            return;
        if (inst.m_headDirection < 0.0f) {
            // Playing backward, a sequence of length 60 starts again at 59. If the sequence is not
            // found the head stays put, but the finished flag is still cleared below.
            if (const CSequence* sequence = Sequence_Data(inst.m_sequenceIndex))
                inst.m_headPosition = inst.m_lastHeadPosition = sequence->m_length - 1.0f;
        } else {
            inst.m_headPosition = inst.m_lastHeadPosition = 0.0f;
        }
        inst.m_finished = false;
    });
}

// The body becomes a lambda that captures nothing, so it can use just out and inst. A body that
// writes nothing leaves the preset as the answer.
#define PLAYHEAD_GET(fn, name, preset, body) \
    SEQUENCE_ROUTINE(fn, (PlayheadGetter(r, argc, args, name, preset, [](RValue& out, CSequenceInstance& inst) { body; })))

// With no instance to read, the direction answers 1 and the others -1. A script can thus tell
// three cases apart for paused and finished: 1, 0 and -1 for no instance. The length also stays -1
// when the instance's sequence is not found.
PLAYHEAD_GET(F_GetHeadPos, "layer_sequence_get_headpos", -1, LayerResult(out, inst.m_headPosition))
PLAYHEAD_GET(F_GetHeadDir, "layer_sequence_get_headdir", 1, LayerResult(out, inst.m_headDirection))
PLAYHEAD_GET(F_GetSpeedScale, "layer_sequence_get_speedscale", -1, LayerResult(out, inst.m_speedScale))
PLAYHEAD_GET(F_IsPaused, "layer_sequence_is_paused", -1, LayerResult(out, inst.m_paused ? 1 : 0))
PLAYHEAD_GET(F_IsFinished, "layer_sequence_is_finished", -1, LayerResult(out, inst.m_finished ? 1 : 0))
PLAYHEAD_GET(F_GetLength, "layer_sequence_get_length", -1, if (const CSequence* s = Sequence_Data(inst.m_sequenceIndex)) LayerResult(out, s->m_length))

// Both name layer_sequence_get_sequence in their count message.
PLAYHEAD_GET(F_GetSequence, "layer_sequence_get_sequence", -1, Sequence_GiveObject(out, Sequence_Object(Sequence_Data(inst.m_sequenceIndex))))
PLAYHEAD_GET(F_GetInstance, "layer_sequence_get_sequence", -1, Sequence_GiveObject(out, SequenceInstance_Object(&inst)))

#undef PLAYHEAD_GET
#undef SEQUENCE_ROUTINE

// ---- making, finding and destroying ----

void F_Create(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The layer and the sequence are both checked before the element is made, so the error returns
    // have nothing to undo.
    LayerResult(result, -1);
    if (!LayerArgCount(argc, 4, "layer_sequence_create"))
        return;
    CRoom* room = GetLayerTargetRoom();
    CLayer* layer = LayerFromArg(room, args, 0);
    if (!layer) {
        RuntimeError("layer_sequence_create() - could not find specified layer in current room");
        return;
    }
    const CSequence* sequence = Sequence_FromArg(&args[3]);
    if (!sequence) {
        RuntimeError("layer_sequence_create() - couldn't find specified sequence\n");
        return;
    }
    CLayerSequenceElement* e = NewSequenceElement();
    // The place and the sequence index are filled in before the element joins the layer, because
    // adding it can make the instance and run the create event, which need them. No override flag
    // is set here.
    e->m_x = float(ZqGR(args, 1));
    e->m_y = float(ZqGR(args, 2));
    e->m_sequenceIndex = sequence->m_index;
    // The element's sequence instance is made, and its create event run, only in the running room.
    LayerResult(result, AddElementToLayer(room, layer, e, room == g_pCurrentRoom));
}

void F_Destroy(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    LayerResult(result, -1);
    if (!LayerArgCount(argc, 1, "layer_sequence_destroy"))
        return;
    CRoom* room = GetLayerTargetRoom();
    // The instance is found through its element, so its event has to run before the element is
    // destroyed. With no instance the event is skipped and the destroy call is still made.
    if (CSequenceInstance* inst = PlayheadArg(args))
        g_SequenceManager.PerformSequenceEvent(inst, 1, 0);
    DestroyLayerElement(room, ZqGI32(args, 0), true, false);
}

void F_Exists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // A wrong argument count answers 0 as well, the same as an element that was not found.
    LayerResult(result, 0);
    if (!LayerArgCount(argc, 2, "layer_sequence_exists"))
        return;
    CLayerElement* e = LayerElementOnLayer(LayerFromArg(GetLayerTargetRoom(), args, 0), args, 1);
    // An element of another type on that layer does not count.
    if (e && e->m_type == eLayerElement_Sequence)
        LayerResult(result, 1);
}

// Argument 0 is a sequence index, not an element. The answer is true when a sequence element of
// the target room uses that sequence; the search looks at elements and does not ask for a sequence
// instance.
void F_InstanceExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_SetBool(&result, false);
    if (!LayerArgCount(argc, 1, "sequence_instance_exists"))
        return;
    const int32_t sequence = ZqGI32(args, 0);
    CRoom* room = GetLayerTargetRoom();
    if (!room)
        return;
    for (int32_t i = 0; i < room->m_sequenceElements.count; ++i) {
        // The room's list holds element ids, so each is looked up, and an id that finds nothing is
        // passed over.
        CLayerElement* e = GetLayerElementFromID(room, room->m_sequenceElements.items[i], nullptr);
        // The type is tested before the cast, as the lookup gives a plain layer element.
        if (e && e->m_type == eLayerElement_Sequence && static_cast<CLayerSequenceElement*>(e)->m_sequenceIndex == sequence) {
            RValue_SetBool(&result, true);
            return;
        }
    }
}

// Pairs the name a script calls with its routine. A new built-in needs an entry here to be
// offered.
constexpr BuiltinRoutine kSequenceRoutines[] = {
    {"layer_sequence_create", F_Create}, {"layer_sequence_destroy", F_Destroy},
    {"layer_sequence_exists", F_Exists}, {"layer_sequence_x", F_X}, {"layer_sequence_y", F_Y},
    {"layer_sequence_angle", F_Angle}, {"layer_sequence_xscale", F_XScale}, {"layer_sequence_yscale", F_YScale},
    {"layer_sequence_headpos", F_HeadPos}, {"layer_sequence_headdir", F_HeadDir},
    {"layer_sequence_pause", F_Pause}, {"layer_sequence_play", F_Play},
    {"layer_sequence_speedscale", F_SpeedScale}, {"layer_sequence_get_x", F_GetX},
    {"layer_sequence_get_y", F_GetY}, {"layer_sequence_get_angle", F_GetAngle},
    {"layer_sequence_get_xscale", F_GetXScale}, {"layer_sequence_get_yscale", F_GetYScale},
    {"layer_sequence_get_headpos", F_GetHeadPos}, {"layer_sequence_get_headdir", F_GetHeadDir},
    {"layer_sequence_get_sequence", F_GetSequence}, {"layer_sequence_get_instance", F_GetInstance},
    {"layer_sequence_is_paused", F_IsPaused}, {"layer_sequence_is_finished", F_IsFinished},
    {"layer_sequence_get_speedscale", F_GetSpeedScale}, {"layer_sequence_get_length", F_GetLength},
    {"sequence_instance_exists", F_InstanceExists},
};

} // namespace

// The table has static storage, so its entries stay valid after this returns.
BuiltinRoutines LayerSequence_Routines() { return kSequenceRoutines; }
