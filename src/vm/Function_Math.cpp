// Built-in family: numbers, strings, arrays, types, methods and weak references. The order fixes the ids.
#include "vm/Function_Math.h"
#include "vm/Function_Language_Routines.h"
#include "vm/Function_Math_Routines.h"
#include "vm/Function_Table.h"

namespace {

// Ids follow the position here, so a name inserted between is_bool and is_real would move is_real
// and everything after it by one. A count of -1 marks built-ins that take a varying number of
// arguments, such as max, choose and array_push. Spelling variants such as randomize and randomise
// are separate entries, each with its own id.
constexpr BuiltinSpec kMathBuiltins[] = {
    {"is_bool", 1}, {"is_real", 1}, {"is_numeric", 1}, {"is_string", 1}, {"is_array", 1}, {"is_undefined", 1},
    {"is_int32", 1}, {"is_int64", 1}, {"is_ptr", 1}, {"is_vec3", 1}, {"is_vec4", 1}, {"is_matrix", 1},
    {"is_struct", 1}, {"zqAsm", 1}, {"method", 2}, {"method_get_index", 1}, {"method_get_self", 1},
    {"is_method", 1}, {"is_nan", 1}, {"is_infinity", 1}, {"typeof", 1}, {"instanceof", 1},
    {"array_length", 1}, {"array_length_1d", 1}, {"array_length_2d", 2}, {"array_height_2d", 1},
    {"array_get", 2}, {"array_set", 3}, {"array_set_pre", 3}, {"array_set_post", 3}, {"array_get_2D", 2},
    {"array_set_2D", 3}, {"array_set_2D_pre", 3}, {"array_set_2D_post", 3}, {"array_equals", 2},
    {"array_create", -1}, {"array_copy", 5}, {"array_resize", 2}, {"array_push", -1}, {"array_pop", 1},
    {"array_insert", -1}, {"array_delete", 3}, {"array_sort", 2}, {"@@array_set_owner@@", 1}, {"random", 1},
    {"random_range", 2}, {"irandom", 1}, {"irandom_range", 2}, {"random_set_seed", 1}, {"random_get_seed", 0},
    {"randomize", 0}, {"randomise", 0}, {"abs", 1}, {"round", 1}, {"floor", 1}, {"ceil", 1}, {"sign", 1},
    {"frac", 1}, {"sqrt", 1}, {"sqr", 1}, {"exp", 1}, {"ln", 1}, {"log2", 1}, {"log10", 1}, {"sin", 1},
    {"cos", 1}, {"tan", 1}, {"arcsin", 1}, {"arccos", 1}, {"arctan", 1}, {"arctan2", 2}, {"dsin", 1},
    {"dcos", 1}, {"dtan", 1}, {"darcsin", 1}, {"darccos", 1}, {"darctan", 1}, {"darctan2", 2},
    {"degtorad", 1}, {"radtodeg", 1}, {"power", 2}, {"logn", 2}, {"min", -1}, {"max", -1}, {"mean", -1},
    {"median", -1}, {"choose", -1}, {"clamp", 3}, {"lerp", 3}, {"real", 1}, {"bool", 1}, {"string", 1},
    {"int64", 1}, {"ptr", 1}, {"string_format", 3}, {"chr", 1}, {"ansi_char", 1}, {"ord", 1},
    {"string_length", 1}, {"string_pos", 2}, {"string_pos_ext", 3}, {"string_last_pos", 2},
    {"string_last_pos_ext", 3}, {"string_copy", 3}, {"string_char_at", 2}, {"string_ord_at", 2},
    {"string_byte_length", 1}, {"string_byte_at", 2}, {"string_set_byte_at", 3}, {"string_delete", 3},
    {"string_insert", 3}, {"string_lower", 1}, {"string_upper", 1}, {"string_repeat", 2},
    {"string_letters", 1}, {"string_digits", 1}, {"string_lettersdigits", 1}, {"string_replace", 3},
    {"string_replace_all", 3}, {"string_count", 2}, {"string_hash_to_newline", 1}, {"point_distance", 4},
    {"point_direction", 4}, {"lengthdir_x", 2}, {"lengthdir_y", 2}, {"point_distance_3d", 6},
    {"dot_product", 4}, {"dot_product_normalised", 4}, {"dot_product_normalized", 4}, {"dot_product_3d", 6},
    {"dot_product_3d_normalised", 6}, {"dot_product_3d_normalized", 6}, {"math_set_epsilon", 1},
    {"math_get_epsilon", 0}, {"angle_difference", 1}, {"weak_ref_create", 1}, {"weak_ref_alive", 1},
    {"weak_ref_any_alive", -1},
};

// F_Method is defined with the language helpers because it builds on MakeScriptMethod, yet its
// name belongs to this family. A table of one entry lets it be passed like the other routine
// groups.
constexpr BuiltinRoutine kMethodRoutines[] = {{"method", F_Method}};

} // namespace

// Registers the whole family in one step, so its ids form one run in table order.
void Function_Math_Init()
{
    // The first argument alone decides names and order; the others supply routines from several
    // sources. A routine can therefore move from one group to another without changing any id, as
    // long as its name stays the same and some group passed here still offers it.
    FUNCTION_ADD_TABLE(kMathBuiltins, Math_NumberRoutines(), Math_StringRoutines(), Math_ArrayRoutines(),
                       Math_TypeRoutines(), kMethodRoutines);
}
