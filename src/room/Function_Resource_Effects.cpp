// The effect built-ins, which make effects and edit their parameters, and the layer-effect
// built-ins, which put them on the layers of the room the layer built-ins address.
#include "game/Function_Resource_Routines.h"

#include "game/Room.h"
#include "room/Effect_Descriptions.h"
#include "room/Effect_Instance.h"
#include "room/Function_Layer_Args.h"
#include "vm/Function_Math.h"
#include "vm/RefDynamicArrayOfRValue.h"
#include "vm/RuntimeError.h"

namespace {

// The effect an argument holds; raises "<name>() - <what> should be an FX object" otherwise.
EffectInstance* EffectArg(const RValue* args, int index, const char* name, const char* what)
{
    EffectInstance* effect = EffectInstance_FromValue(&args[index]);
    if (!effect)
        RuntimeError("%s() - %s should be an FX object", name, what);
    return effect;
}

// An effect as the built-in's one argument (or first, with firstOf set).
EffectInstance* EffectOf(RValue& result, double preset, int argc, int needed, const RValue* args, const char* name,
                         bool firstOf = false)
{
    // Written before either check, so a caller that gets null only has to return: a wrong count
    // and an argument that isn't an effect both leave the preset.
    RValue_SetReal(&result, preset);
    if (!LayerArgCount(argc, needed, name))
        return nullptr;
    // firstOf changes only the wording of the error, "first parameter" instead of "parameter", for
    // built-ins that take more than one argument.
    return EffectArg(args, 0, name, firstOf ? "first parameter" : "parameter");
}

RESOURCE_ROUTINE(F_FxCreate)
{
    RValue_SetReal(&result, -1.0);
    if (!LayerArgCount(argc, 1, "fx_create"))
        return;
    // A null effect leaves the -1 in place. Otherwise the fields below turn that real into an
    // object value pointing at the new effect, the form in which scripts pass it to the other
    // built-ins.
    if (EffectInstance* effect = EffectInstance_Create(ZqGS(args, 0))) {
        result.v64 = 0;
        result.pObj = effect;
        result.flags = 0;
        result.kind = VALUE_OBJECT;
    }
}

RESOURCE_ROUTINE(F_FxGetName)
{
    EffectInstance* effect = EffectOf(result, -1.0, argc, 1, args, "fx_get_name");
    // An effect without a description, or whose description has no name, gives -1 rather than an
    // empty string.
    if (effect && effect->m_pDescription && effect->m_pDescription->name)
        RValue_SetString(&result, effect->m_pDescription->name);
}

RESOURCE_ROUTINE(F_FxGetParameterNames)
{
    if (EffectInstance* effect = EffectOf(result, -1.0, argc, 1, args, "fx_get_parameter_names"))
        effect->GetParameterNames(&result);
}

RESOURCE_ROUTINE(F_FxGetParameter)
{
    EffectInstance* effect = EffectOf(result, -1.0, argc, 2, args, "fx_get_parameter", true);
    if (!effect)
        return;
    // The value is copied into the result from a pointer GetParameter returns; a null pointer
    // leaves -1.
    if (const RValue* value = effect->GetParameter(ZqGS(args, 1)))
        RValue_Assign(&result, value);
}

RESOURCE_ROUTINE(F_FxGetParameters)
{
    if (EffectInstance* effect = EffectOf(result, -1.0, argc, 1, args, "fx_get_parameters"))
        effect->GetParameters(&result);
}

RESOURCE_ROUTINE(F_FxSetParameter)
{
    RValue_SetReal(&result, -1.0);
    // The count is open-ended, so EffectOf, which wants one fixed number, can't be used here.
    if (argc < 3) {
        RuntimeError("fx_set_parameter() - wrong number of arguments");
        return;
    }
    EffectInstance* effect = EffectArg(args, 0, "fx_set_parameter", "first parameter");
    if (!effect)
        return;
    const char* name = ZqGS(args, 1);
    // A lone value is passed on as it is, so an array given by the script isn't wrapped in a
    // second array.
    if (argc == 3) {
        effect->SetParameterValue(name, &args[2]);
        return;
    }
    // Four or more arguments are gathered into one temporary array. With an effect, a name and the
    // values 1, 2, 3, argc is 5, the loop runs i from 2 to 4 and the array holds three values.
    RValue values;
    values.v64 = 0;
    values.pArray = CreateArrayRef();
    values.flags = 0;
    values.kind = VALUE_ARRAY;
    for (int i = 2; i < argc; ++i)
        ArrayPushValue(&values, &args[i]);
    effect->SetParameterValue(name, &values);
    // Releases this routine's hold on the temporary array, which must come after SetParameterValue
    // has read it.
    RValue_Free(&values);
}

RESOURCE_ROUTINE(F_FxSetParameters)
{
    EffectInstance* effect = EffectOf(result, -1.0, argc, 2, args, "fx_set_parameters", true);
    if (!effect)
        return;
    // The kind is tested before pObj is looked at, and an object value with a null pointer is
    // refused too.
    if (RValue_Kind(&args[1]) != VALUE_OBJECT || !args[1].pObj) {
        RuntimeError("fx_set_parameters() - second parameter should be a parameter struct");
        return;
    }
    effect->SetParameters(&args[1]);
}

RESOURCE_ROUTINE(F_FxGetSingleLayer)
{
    // The preset is 0, so an error and a cleared flag give the same answer.
    EffectInstance* effect = EffectOf(result, 0.0, argc, 1, args, "fx_get_single_layer");
    if (!effect)
        return;
    const RValue* flag = effect->GetHostMember("tqAffectsSingleLayerOnly");
    // Unset and undefined are ruled out before ZqGR converts the member to a number. The cut is
    // strict: 1 counts as set, 0.5 doesn't.
    if (flag && RValue_Kind(flag) != VALUE_UNSET && RValue_Kind(flag) != VALUE_UNDEFINED && ZqGR(flag, 0) > 0.5)
        RValue_SetReal(&result, 1.0);
}

RESOURCE_ROUTINE(F_FxSetSingleLayer)
{
    EffectInstance* effect = EffectOf(result, -1.0, argc, 2, args, "fx_set_single_layer", true);
    if (!effect)
        return;
    // Reduced to one byte holding exactly 0 or 1, matching the bool type and count of 1 passed
    // below. The name must stay the same as the one fx_get_single_layer reads.
    const uint8_t flag = ZqGB(args, 1) ? 1 : 0;
    effect->SetParameter("tqAffectsSingleLayerOnly", EFFECT_PARAM_BOOL, 1, &flag);
}

RESOURCE_ROUTINE(F_LayerSetFx)
{
    RValue_SetReal(&result, -1.0);
    if (!LayerArgCount(argc, 2, "layer_set_fx"))
        return;
    // Tested before the layer lookup, so a bad second argument raises the error even when the
    // layer doesn't exist. A missing layer, by contrast, is passed over here and leaves -1.
    if (!IsEffectInstanceValue(&args[1])) {
        RuntimeError("layer_set_fx() - second parameter should be an FX object");
        return;
    }
    CRoom* room = GetLayerTargetRoom();
    if (CLayer* layer = LayerFromArg(room, args, 0)) {
        // Two records change together: the layer holds the effect and the room lists the layer's
        // id. layer_clear_fx undoes both, so a change to one routine needs its match in the other.
        layer->SetEffect(args[1]);
        room->AddEffectLayer(layer->m_id);
    }
}

RESOURCE_ROUTINE(F_LayerGetFx)
{
    RValue_SetReal(&result, -1.0);
    if (!LayerArgCount(argc, 1, "layer_get_fx"))
        return;
    CLayer* layer = LayerFromArg(GetLayerTargetRoom(), args, 0);
    // A layer whose m_effect holds no effect gives -1, the same as a missing layer.
    if (layer && IsEffectInstanceValue(&layer->m_effect))
        RValue_Assign(&result, &layer->m_effect);
}

RESOURCE_ROUTINE(F_LayerClearFx)
{
    RValue_SetReal(&result, -1.0);
    if (!LayerArgCount(argc, 1, "layer_clear_fx"))
        return;
    CRoom* room = GetLayerTargetRoom();
    if (CLayer* layer = LayerFromArg(room, args, 0)) {
        // Clearing is done by setting an undefined value through SetEffect, then taking the
        // layer's id off the room's list.
        RValue undefined;
        RValue_SetUndefined(&undefined);
        layer->SetEffect(undefined);
        room->RemoveEffectLayer(layer->m_id);
    }
}

// The flag scripts set is the one asked for: the layer's effect follows it from the next step.
RESOURCE_ROUTINE(F_LayerEnableFx)
{
    RValue_SetReal(&result, -1.0);
    if (!LayerArgCount(argc, 2, "layer_enable_fx"))
        return;
    if (CLayer* layer = LayerFromArg(GetLayerTargetRoom(), args, 0))
        layer->m_effectRequested = ZqGB(args, 1);
}

RESOURCE_ROUTINE(F_LayerFxIsEnabled)
{
    // Defaults to enabled, so a wrong count or a missing layer gives 1, in line with a new layer's
    // m_effectRequested of true.
    RValue_SetReal(&result, 1.0);
    if (!LayerArgCount(argc, 1, "layer_fx_is_enabled"))
        return;
    // Reads the requested flag, not m_effectEnabled, so a script sees its own layer_enable_fx call
    // at once.
    if (CLayer* layer = LayerFromArg(GetLayerTargetRoom(), args, 0))
        RValue_SetReal(&result, layer->m_effectRequested ? 1.0 : 0.0);
}

constexpr BuiltinRoutine kRoutines[] = {
    {"fx_create", F_FxCreate},
    {"fx_get_name", F_FxGetName},
    {"fx_get_parameter_names", F_FxGetParameterNames},
    {"fx_get_parameter", F_FxGetParameter},
    {"fx_get_parameters", F_FxGetParameters},
    {"fx_get_single_layer", F_FxGetSingleLayer},
    {"fx_set_parameter", F_FxSetParameter},
    {"fx_set_parameters", F_FxSetParameters},
    {"fx_set_single_layer", F_FxSetSingleLayer},
    {"layer_set_fx", F_LayerSetFx},
    {"layer_get_fx", F_LayerGetFx},
    {"layer_clear_fx", F_LayerClearFx},
    {"layer_enable_fx", F_LayerEnableFx},
    {"layer_fx_is_enabled", F_LayerFxIsEnabled},
};

BuiltinRoutines ResourceEffect_Routines()
{
    return kRoutines;
}

// The bool exists for its initialiser: the comma expression stores the function's address in
// g_pResourceEffectRoutines during static initialisation, then yields true.
// ResourceEffect_Routines has internal linkage, so other files reach the table through that
// pointer.
const bool s_RoutinesOffered = (g_pResourceEffectRoutines = ResourceEffect_Routines, true);

} // namespace
