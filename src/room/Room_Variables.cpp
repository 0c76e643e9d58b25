// The built-in variables of the running room that the room itself keeps: its caption, colour,
// transition, its eight legacy views and its eight legacy background slots. Each acts on the
// current room; between rooms there is none, and reads give the "no room" values.
#include "game/Instance_Commands.h"
#include "game/Run_State.h"
#include "gfx/Graphics_FrontEnd.h"
#include "room/Background.h"
#include "game/Room.h"
#include "core/Memory_Manager.h"
#include "core/Console.h"
#include "vm/RValue.h"
#include "vm/RefString.h"
#include "vm/Variable_Builtin.h"
#include "vm/Variable_Convert.h"

#include <cstring>
#include <iterator>

namespace {

// Slot 0 to 7; any other index, and no index, is slot 0.
int Slot(int index)
{
    // The fallback keeps the index inside the eight records that SlotRecord addresses: 7 stays 7,
    // while 8 and -1 both land on slot 0.
    return index >= 0 && index < 8 ? index : 0;
}

// ---- room-level ----

bool GetRoomCaption(CInstance*, int, RValue* out)
{
    const char* caption = g_pCurrentRoom ? g_pCurrentRoom->m_pCaption : nullptr;
    // An empty caption is handed on as null, just as a missing room or an unset caption is, so the
    // three cases read alike.
    return Var_GiveString(out, caption != nullptr && caption[0] != '\0' ? caption : nullptr);
}

// The room owns its caption as a heap copy, so the text in the script value may change or go away
// afterwards. Assigning a value that is not a string leaves the room with a null caption.
bool SetRoomCaption(CInstance*, int, RValue* v)
{
    if (g_pCurrentRoom == nullptr)
        return true;
    const char* text = RValue_Kind(v) == VALUE_STRING ? RValue_GetString(v) : nullptr;
    char* copy = nullptr;
    if (text != nullptr) {
        // The extra byte carries the terminator, so "Hi" takes 3 bytes and memcpy brings the zero
        // along.
        const size_t n = std::strlen(text) + 1;
        copy = static_cast<char*>(MM_ALLOC(n, false));
        std::memcpy(copy, text, n);
    }
    // The old caption is released only after the copy is complete, so even text that lies inside
    // the old caption would be read while it still exists.
    MM_FREE(g_pCurrentRoom->m_pCaption);
    g_pCurrentRoom->m_pCaption = copy;
    return true;
}

// The kind is a process-wide value, so this read needs no running room, unlike the caption or the
// colour.
bool GetTransitionKind(CInstance*, int, RValue* out) { return Var_Give(out, g_TransitionKind); }

// Room transitions are not drawn: the kind is taken, reported and dropped, so that a room change
// never asks for one.
bool SetTransitionKind(CInstance*, int, RValue* v)
{
    g_TransitionKind = Var_Rounded(v);
    g_pDebugConsole->Printf(
        "BUG: Room transitions don't function well - setting to 0 - look at Variable_BuiltIn SV_TransitionKind() .\n");
    // Whatever number was assigned, this leaves 0 behind, so a later read of the variable gives 0.
    g_TransitionKind = 0;
    return true;
}

// Steps have no storage behind them: a read gives 0 and a write is accepted without effect, so
// scripts that set them carry on.
bool GetTransitionSteps(CInstance*, int, RValue* out) { return Var_Give(out, 0); }
bool SetTransitionSteps(CInstance*, int, RValue*) { return true; }

bool GetViewEnabled(CInstance*, int, RValue* out)
{
    // Three answers are possible: 1 for on, 0 for off and -1 when no room runs.
    return Var_Give(out, g_pCurrentRoom ? (g_pCurrentRoom->m_viewsEnabled ? 1 : 0) : -1);
}

bool SetViewEnabled(CInstance*, int, RValue* v)
{
    // Without a room the value is dropped, yet the setter still returns true, as the other setters
    // here do.
    if (g_pCurrentRoom)
        g_pCurrentRoom->m_viewsEnabled = Var_On(v);
    return true;
}

// The current view is kept in a global and not in the room, but it is reported only while a room
// runs. The table gives this variable no setter.
bool GetViewCurrent(CInstance*, int, RValue* out) { return Var_Give(out, g_pCurrentRoom ? g_ViewCurrent : -1); }

bool GetBackgroundColour(CInstance*, int, RValue* out)
{
    // Going through uint32_t keeps a colour with its top bit set positive: 0xFF0000FF reads as
    // 4278190335, not -16776961. A double holds each 32-bit value exactly.
    return Var_Give(out, g_pCurrentRoom ? double(uint32_t(g_pCurrentRoom->m_colour)) : -1.0);
}

bool SetBackgroundColour(CInstance*, int, RValue* v)
{
    if (g_pCurrentRoom)
        g_pCurrentRoom->m_colour = Var_Rounded(v);
    return true;
}

bool GetBackgroundShowColour(CInstance*, int, RValue* out)
{
    return Var_Give(out, g_pCurrentRoom ? (g_pCurrentRoom->m_showColour ? 1 : 0) : -1);
}

bool SetBackgroundShowColour(CInstance*, int, RValue* v)
{
    if (g_pCurrentRoom)
        g_pCurrentRoom->m_showColour = Var_On(v);
    return true;
}

// ---- views and background slots: one getter and setter per field ----

double AsNumber(bool b) { return b ? 1.0 : 0.0; }
// The field's type picks the overload at compile time, which lets one getter template serve flags,
// integers and floats. Both widenings to double are exact.
double AsNumber(int32_t i) { return double(i); }
double AsNumber(float f) { return double(f); }

// These overloads convert in the other direction. They take the field by non-const reference,
// which binds only to the exact type, so a slot field of a new type needs its own Store overload.
void Store(bool& field, const RValue* v) { field = Var_On(v); }
void Store(int32_t& field, const RValue* v) { field = Var_Rounded(v); }
void Store(float& field, const RValue* v) { field = Var_Float(v); }

// The record of a view or background slot of the running room.
template <auto Records> auto* SlotRecord(int index)
{
    // Records is a pointer to one of the room's arrays, so the same code reaches views and
    // backgrounds. Null means no room; a bad index never gives null, because Slot turns it into 0.
    return g_pCurrentRoom ? &(g_pCurrentRoom->*Records)[Slot(index)] : nullptr;
}

// One function is instantiated per field, with the array and the field fixed at compile time. That
// gives each table entry a plain function pointer without any lookup by name at run time.
template <auto Records, auto Field> bool GetSlotField(CInstance*, int index, RValue* out)
{
    auto* record = SlotRecord<Records>(index);
    // No room reads as -1, also for flags, whose values are otherwise 0 and 1.
    return Var_Give(out, record ? AsNumber(record->*Field) : -1.0);
}

// The counterpart of GetSlotField: it writes straight into the running room's record, and a write
// without a room is ignored and still reports true.
template <auto Records, auto Field> bool SetSlotField(CInstance*, int index, RValue* v)
{
    if (auto* record = SlotRecord<Records>(index))
        Store(record->*Field, v);
    return true;
}

// These constants fix the array argument, so the table below names only the field. Each one is an
// ordinary function pointer of the type the table expects.
template <auto Field> constexpr BuiltinVarGetter GetViewField = GetSlotField<&CRoom::m_views, Field>;
template <auto Field> constexpr BuiltinVarSetter SetViewField = SetSlotField<&CRoom::m_views, Field>;
template <auto Field> constexpr BuiltinVarGetter GetBackgroundField = GetSlotField<&CRoom::m_backgrounds, Field>;
template <auto Field> constexpr BuiltinVarSetter SetBackgroundField = SetSlotField<&CRoom::m_backgrounds, Field>;

// A change of the visible area makes the renderer recompute its bounds, room or not.
template <auto Field> bool SetViewArea(CInstance* self, int index, RValue* v)
{
    // The new value is stored before the matrices are marked dirty, so bounds recomputed from then
    // on see it. The result can be ignored because SetSlotField returns true in every case.
    SetViewField<Field>(self, index, v);
    SetMatricesDirty();
    return true;
}

// This has its own getter because a missing room must read as 0 here, where GetSlotField would
// give -1. The setter is still the shared one.
bool GetViewCamera(CInstance*, int index, RValue* out)
{
    RoomView* view = SlotRecord<&CRoom::m_views>(index);
    return Var_Give(out, view ? view->camera : 0);
}

// The size of the background asset a slot names; 0 without a room or an asset.
template <int32_t (CBackground::*Size)() const> bool GetBackgroundSize(CInstance*, int index, RValue* out)
{
    RoomBackground* slot = SlotRecord<&CRoom::m_backgrounds>(index);
    // The order of the tests matters: the slot is checked before its index is read, and the index
    // is checked before the asset is fetched.
    CBackground* background = slot && BackgroundExists(slot->index) ? Background_Data(slot->index) : nullptr;
    // Size is a member function chosen by the table, so width and height share this body and
    // differ only in the call made here.
    return Var_Give(out, background ? (background->*Size)() : 0);
}

// Each row ties a script name to its getter and setter; a null setter marks a variable with no
// write routine. Both spellings of colour share one pair. View position, size, port and angle must
// go through SetViewArea so that the renderer is told; a plain SetViewField there would store the
// value without marking the matrices dirty.
constexpr BuiltinVariableRoutines kRoomRoutines[] = {
    {"room_caption", GetRoomCaption, SetRoomCaption},
    {"transition_kind", GetTransitionKind, SetTransitionKind},
    {"transition_steps", GetTransitionSteps, SetTransitionSteps},
    {"view_enabled", GetViewEnabled, SetViewEnabled},
    {"view_current", GetViewCurrent, nullptr},
    {"background_color", GetBackgroundColour, SetBackgroundColour},
    {"background_colour", GetBackgroundColour, SetBackgroundColour},
    {"background_showcolor", GetBackgroundShowColour, SetBackgroundShowColour},
    {"background_showcolour", GetBackgroundShowColour, SetBackgroundShowColour},
    {"view_visible", GetViewField<&RoomView::visible>, SetViewField<&RoomView::visible>},
    {"view_xview", GetViewField<&RoomView::x>, SetViewArea<&RoomView::x>},
    {"view_yview", GetViewField<&RoomView::y>, SetViewArea<&RoomView::y>},
    {"view_wview", GetViewField<&RoomView::width>, SetViewArea<&RoomView::width>},
    {"view_hview", GetViewField<&RoomView::height>, SetViewArea<&RoomView::height>},
    {"view_xport", GetViewField<&RoomView::portX>, SetViewArea<&RoomView::portX>},
    {"view_yport", GetViewField<&RoomView::portY>, SetViewArea<&RoomView::portY>},
    {"view_wport", GetViewField<&RoomView::portWidth>, SetViewArea<&RoomView::portWidth>},
    {"view_hport", GetViewField<&RoomView::portHeight>, SetViewArea<&RoomView::portHeight>},
    {"view_angle", GetViewField<&RoomView::angle>, SetViewArea<&RoomView::angle>},
    {"view_hborder", GetViewField<&RoomView::borderX>, SetViewField<&RoomView::borderX>},
    {"view_vborder", GetViewField<&RoomView::borderY>, SetViewField<&RoomView::borderY>},
    {"view_hspeed", GetViewField<&RoomView::hspeed>, SetViewField<&RoomView::hspeed>},
    {"view_vspeed", GetViewField<&RoomView::vspeed>, SetViewField<&RoomView::vspeed>},
    {"view_object", GetViewField<&RoomView::object>, SetViewField<&RoomView::object>},
    {"view_surface_id", GetViewField<&RoomView::surface>, SetViewField<&RoomView::surface>},
    {"view_camera", GetViewCamera, SetViewField<&RoomView::camera>},
    {"background_visible", GetBackgroundField<&RoomBackground::visible>, SetBackgroundField<&RoomBackground::visible>},
    {"background_foreground", GetBackgroundField<&RoomBackground::foreground>,
     SetBackgroundField<&RoomBackground::foreground>},
    {"background_index", GetBackgroundField<&RoomBackground::index>, SetBackgroundField<&RoomBackground::index>},
    {"background_x", GetBackgroundField<&RoomBackground::x>, SetBackgroundField<&RoomBackground::x>},
    {"background_y", GetBackgroundField<&RoomBackground::y>, SetBackgroundField<&RoomBackground::y>},
    {"background_htiled", GetBackgroundField<&RoomBackground::htiled>, SetBackgroundField<&RoomBackground::htiled>},
    {"background_vtiled", GetBackgroundField<&RoomBackground::vtiled>, SetBackgroundField<&RoomBackground::vtiled>},
    {"background_hspeed", GetBackgroundField<&RoomBackground::hspeed>, SetBackgroundField<&RoomBackground::hspeed>},
    {"background_vspeed", GetBackgroundField<&RoomBackground::vspeed>, SetBackgroundField<&RoomBackground::vspeed>},
    {"background_xscale", GetBackgroundField<&RoomBackground::xscale>, SetBackgroundField<&RoomBackground::xscale>},
    {"background_yscale", GetBackgroundField<&RoomBackground::yscale>, SetBackgroundField<&RoomBackground::yscale>},
    {"background_blend", GetBackgroundField<&RoomBackground::blend>, SetBackgroundField<&RoomBackground::blend>},
    {"background_alpha", GetBackgroundField<&RoomBackground::alpha>, SetBackgroundField<&RoomBackground::alpha>},
    {"background_width", GetBackgroundSize<&CBackground::GetWidth>, nullptr},
    {"background_height", GetBackgroundSize<&CBackground::GetHeight>, nullptr},
};

} // namespace

// Binding is put off until the binder is called, so static initialisation only has to store a
// function pointer.
static void RoomVariables_Bind()
{
    BindBuiltinVariables(kRoomRoutines, std::size(kRoomRoutines));
}

namespace {
// The flag exists so that the assignment runs during static initialisation; the comma expression
// stores the binder and then yields true.
const bool s_BinderInstalled = (g_BuiltinVariableBinders.room = RoomVariables_Bind, true);
} // namespace
