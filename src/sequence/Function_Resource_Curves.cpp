// The animation-curve built-ins of the resource family: curves made, found, destroyed and read by
// channel; channels and points made for scripts to fill; a channel evaluated.
#include "game/Function_Resource_Routines.h"

#include "sequence/Anim_Curve.h"
#include "sequence/Sequence_Builtin_Args.h"
#include "vm/Builtin_Args.h"
#include "vm/RuntimeError.h"

#include <cstring>

namespace {

// A curve object, or an index of the curve table.
CAnimCurve* CurveArg(const RValue* value)
{
    // Any value that is not an object is read as a number. Both ways can give null, which the
    // callers test for.
    if (RValue_Kind(value) == VALUE_OBJECT)
        return AnimCurve_As(value->pObj);
    return AnimCurve_Data(ZqGI32(value, 0));
}

RESOURCE_ROUTINE(F_AnimCurveCreate)
{
    // The preset stays if no curve could be made; otherwise the curve object replaces it.
    RValue_SetReal(&result, -1);
    CAnimCurve* curve = AnimCurve_Create();
    if (!curve) {
        RuntimeError("animcurve_create() - could not create new curve");
        return;
    }
    Sequence_GiveObject(result, curve);
}

RESOURCE_ROUTINE(F_AnimCurveDestroy)
{
    // Success answers -1 too, as nothing is written after the curve is removed.
    RValue_SetReal(&result, -1);
    if (argc != 1) {
        RuntimeError("animcurve_destroy() - requires a curve ID or object");
        return;
    }
    CAnimCurve* curve = CurveArg(&args[0]);
    if (!curve) {
        RuntimeError("animcurve_destroy() - specified curve not valid");
        return;
    }
    // Refused before anything is changed, so the curve stays usable after the error.
    if (curve->m_isEditorAsset) {
        RuntimeError("animcurve_destroy() - can't delete a curve created in the IDE");
        return;
    }
    AnimCurve_Remove(curve);
}

RESOURCE_ROUTINE(F_AnimCurveExists)
{
    RValue_SetReal(&result, -1);
    if (argc != 1) {
        RuntimeError("animcurve_exists() - requires an animcurve ID or struct");
        return;
    }
    bool exists = false;
    if (RValue_Kind(&args[0]) == VALUE_OBJECT) {
        const CAnimCurve* curve = AnimCurve_As(args[0].pObj);
        // Finding the id is not enough: the table must hold this very object under it. A curve
        // object a script still keeps reads 0 once its id leads to nothing or to another curve.
        exists = curve && AnimCurve_Data(curve->m_id) == curve;
    } else {
        exists = AnimCurve_Data(ZqGI32(args, 0)) != nullptr;
    }
    // A wrong count leaves -1, which differs from the 0 of a curve that does not exist.
    RValue_SetReal(&result, exists ? 1 : 0);
}

RESOURCE_ROUTINE(F_AnimCurveGet)
{
    RValue_SetReal(&result, -1);
    if (argc != 1) {
        RuntimeError("animcurve_get() - requires a curve ID");
        return;
    }
    CAnimCurve* curve = CurveArg(&args[0]);
    if (!curve) {
        RuntimeError("animcurve_get() - specified curve not valid");
        return;
    }
    Sequence_GiveObject(result, curve);
}

// The index of the first channel named exactly so, or -1.
int32_t ChannelIndex(const CAnimCurve* curve, const char* name)
{
    // Empty slots and unnamed channels are skipped but still counted: with slots of null, "x" and
    // "y", looking for "y" gives 2. The result is therefore a valid index into m_pChannels.
    for (int32_t i = 0; i < curve->m_channelCount; ++i) {
        const CAnimCurveChannel* channel = curve->m_pChannels[i];
        if (channel && channel->m_pName && std::strcmp(channel->m_pName, name) == 0)
            return i;
    }
    return -1;
}

RESOURCE_ROUTINE(F_AnimCurveGetChannel)
{
    RValue_SetReal(&result, -1);
    if (argc != 2) {
        RuntimeError("animcurve_get_channel() - wrong number of arguments");
        return;
    }
    CAnimCurve* curve = nullptr;
    // The two forms fail differently: an object that is not a curve raises an error, while an
    // index that finds no curve quietly answers -1.
    if (RValue_Kind(&args[0]) == VALUE_OBJECT) {
        curve = AnimCurve_As(args[0].pObj);
        if (!curve) {
            RuntimeError("animcurve_get_channel() - invalid object specified as curve object (either null or wrong type)");
            return;
        }
    } else {
        curve = AnimCurve_Data(ZqGI32(args, 0));
        if (!curve)
            return;
    }
    if (RValue_Kind(&args[1]) == VALUE_STRING) {
        // An unknown name also answers -1 without an error, so a script can test for a channel by
        // name. A bad channel number raises one.
        const int32_t index = ChannelIndex(curve, RValue_GetString(&args[1]));
        if (index >= 0)
            Sequence_GiveObject(result, curve->m_pChannels[index]);
        return;
    }
    const int32_t index = ZqGI32(args, 1);
    // Checked before the slot is read. With three channels, 0 to 2 pass and 3 is refused.
    if (index < 0 || index >= curve->m_channelCount) {
        RuntimeError("animcurve_get_channel() - specified channel index out of range");
        return;
    }
    // A slot within range can still be empty, so it is tested apart from the range.
    if (!curve->m_pChannels[index]) {
        RuntimeError("animcurve_get_channel() - specified channel is invalid");
        return;
    }
    Sequence_GiveObject(result, curve->m_pChannels[index]);
}

RESOURCE_ROUTINE(F_AnimCurveGetChannelIndex)
{
    RValue_SetReal(&result, -1);
    if (argc != 2) {
        RuntimeError("animcurve_get_channel_index() - wrong number of arguments");
        return;
    }
    const CAnimCurve* curve = CurveArg(&args[0]);
    if (!curve) {
        RuntimeError("animcurve_get() - specified curve not valid");
        return;
    }
    if (RValue_Kind(&args[1]) != VALUE_STRING) {
        RuntimeError("animcurve_get_channel() - second parameter must be channel name");
        return;
    }
    // ChannelIndex gives -1 for an unknown name, the same as the preset.
    RValue_SetReal(&result, ChannelIndex(curve, RValue_GetString(&args[1])));
}

RESOURCE_ROUTINE(F_AnimCurveChannelNew)
{
    // The arguments are not looked at and their count is not checked. The new channel belongs to
    // no curve yet.
    Sequence_GiveObject(result, new CAnimCurveChannel());
}

RESOURCE_ROUTINE(F_AnimCurvePointNew)
{
    // Made the same way as a channel, for a script to fill and place.
    Sequence_GiveObject(result, new CCurvePoint());
}

RESOURCE_ROUTINE(F_AnimCurveChannelEvaluate)
{
    // The preset here is 0 rather than the -1 of the other curve routines.
    RValue_SetReal(&result, 0);
    if (argc != 2) {
        RuntimeError("animcurvechannel_evaluate() - wrong number of arguments");
        return;
    }
    // A value that is not an object becomes null, so the one test below covers both a wrong kind
    // of value and a wrong kind of object.
    CAnimCurveChannel* channel = RValue_Kind(&args[0]) == VALUE_OBJECT ? AnimCurveChannel_As(args[0].pObj) : nullptr;
    if (!channel) {
        RuntimeError("animcurvechannel_evaluate() - first parameter is not valid animation curve channel");
        return;
    }
    RValue_SetReal(&result, AnimCurveChannel_Evaluate(channel, ZqGF(args, 1)));
}

// The names scripts call, each with its routine; a routine left out of this list cannot be reached
// through it.
constexpr BuiltinRoutine kRoutines[] = {
    {"animcurve_create", F_AnimCurveCreate},
    {"animcurve_destroy", F_AnimCurveDestroy},
    {"animcurve_exists", F_AnimCurveExists},
    {"animcurve_get", F_AnimCurveGet},
    {"animcurve_get_channel", F_AnimCurveGetChannel},
    {"animcurve_get_channel_index", F_AnimCurveGetChannelIndex},
    {"animcurve_channel_new", F_AnimCurveChannelNew},
    {"animcurve_point_new", F_AnimCurvePointNew},
    {"animcurve_channel_evaluate", F_AnimCurveChannelEvaluate},
};

BuiltinRoutines ResourceCurve_Routines()
{
    return kRoutines;
}

// The flag exists for its initialiser, which stores the function in the resource family's pointer
// during static initialisation. The comma expression then yields true.
const bool s_RoutinesOffered = (g_pResourceCurveRoutines = ResourceCurve_Routines, true);

} // namespace
