// The path built-ins: a path's settings and points read and changed, and paths made, copied and
// deleted at run time.
#include "game/Function_Resource_Routines.h"

#include "game/Path_Main.h"
#include "vm/Builtin_Args.h"
#include "vm/RuntimeError.h"

namespace {

// Backs the path built-ins, each a thin routine that reads its arguments, finds a path and hands
// the work to the path code. Most routines go through PathArg, which looks up argument 0 and may
// give null: getters then answer -1 (0 for the closed flag) and setters do nothing. Making a copy,
// appending and deleting raise a runtime error for a missing path instead. Templates cover
// built-ins that differ only in the function or field they use, and the table at the end ties
// script names to routines.
CPath* PathArg(RValue* args)
{
    return PathGet(ZqGI32(args, 0));
}

RESOURCE_ROUTINE(F_PathExists)
{
    RValue_SetReal(&result, PathExists(ZqGI32(args, 0)) ? 1.0 : 0.0);
}

RESOURCE_ROUTINE(F_PathGetName)
{
    RValue_SetString(&result, PathGetName(ZqGI32(args, 0)));
}

RESOURCE_ROUTINE(F_PathGetLength)
{
    CPath* path = PathArg(args);
    // -1 stands for a missing path.
    RValue_SetReal(&result, path ? double(PathGetLength(path)) : -1.0);
}

// Get is fixed at compile time, so the table makes one routine per getter from this body; any
// getter of the form int32_t(const CPath*) fits.
template <int32_t (*Get)(const CPath*)> RESOURCE_ROUTINE(F_PathGetInt)
{
    const CPath* path = PathArg(args);
    RValue_SetReal(&result, path ? double(Get(path)) : -1.0);
}

// A missing path answers 0 here, just as an open one does, so a script has to ask path_exists to
// tell them apart.
RESOURCE_ROUTINE(F_PathGetClosed)
{
    const CPath* path = PathArg(args);
    RValue_SetReal(&result, path && PathGetClosed(path) ? 1.0 : 0.0);
}

// Field picks the member of the point to return. The point number goes to PathGetPoint unchecked,
// and only a missing path gives the -1 written here; a coordinate that really is -1 looks the
// same. Floats are widened to double, so a stored 0.1 reads back as about 0.100000001.
template <float PathPoint::*Field> RESOURCE_ROUTINE(F_PathGetPoint)
{
    const CPath* path = PathArg(args);
    RValue_SetReal(&result, path ? double(PathGetPoint(path, ZqGI32(args, 1)).*Field) : -1.0);
}

// Argument 1 is a float position, not a point number as in F_PathGetPoint. Get takes a path it may
// change, so the pointer cannot be const here.
template <float (*Get)(CPath*, float)> RESOURCE_ROUTINE(F_PathGetAt)
{
    CPath* path = PathArg(args);
    RValue_SetReal(&result, path ? double(Get(path, ZqGF(args, 1))) : -1.0);
}

RESOURCE_ROUTINE(F_PathSetKind)
{
    if (CPath* path = PathArg(args))
        PathSetKind(path, ZqGI32(args, 1));
}

RESOURCE_ROUTINE(F_PathSetClosed)
{
    if (CPath* path = PathArg(args))
        PathSetClosed(path, ZqGB(args, 1));
}

RESOURCE_ROUTINE(F_PathSetPrecision)
{
    if (CPath* path = PathArg(args))
        PathSetPrecision(path, ZqGI32(args, 1));
}

RESOURCE_ROUTINE(F_PathAdd)
{
    RValue_SetReal(&result, double(PathAdd()));
}

RESOURCE_ROUTINE(F_PathDuplicate)
{
    // Gives result a defined value before the check that may raise an error.
    RValue_SetReal(&result, 0.0);
    const int32_t index = ZqGI32(args, 0);
    if (!PathExists(index))
        RuntimeError("Trying to duplicate non-existing path.");
    RValue_SetReal(&result, double(PathDuplicate(index)));
}

RESOURCE_ROUTINE(F_PathAssign)
{
    // Neither index is checked beforehand; PathAssign decides, and a false from it becomes the
    // error.
    if (!PathAssign(ZqGI32(args, 0), ZqGI32(args, 1)))
        RuntimeError("Error assigning a path.");
}

RESOURCE_ROUTINE(F_PathAppend)
{
    // The target is checked before the source, so when both are missing the error names the
    // target. Both arguments may name one path, in which case PathAppend gets the same pointer
    // twice.
    CPath* path = PathArg(args);
    if (!path)
        RuntimeError("Appending to non-existing path.");
    const CPath* appended = PathGet(ZqGI32(args, 1));
    if (!appended)
        RuntimeError("Appending a non-existing path.");
    PathAppend(path, appended);
}

RESOURCE_ROUTINE(F_PathDelete)
{
    RValue_SetReal(&result, 0.0);
    const int32_t index = ZqGI32(args, 0);
    if (!PathExists(index))
        RuntimeError("Trying to delete non-existing path.");
    // 0 here means that the path existed but PathDelete answered false.
    RValue_SetReal(&result, PathDelete(index) ? 1.0 : 0.0);
}

RESOURCE_ROUTINE(F_PathAddPoint)
{
    if (CPath* path = PathArg(args))
        PathAddPoint(path, ZqGF(args, 1), ZqGF(args, 2), ZqGF(args, 3));
}

// Inserting and changing a point take the same arguments: the point number is argument 1, so the
// three floats start at argument 2, one later than in F_PathAddPoint.
template <void (*Change)(CPath*, int32_t, float, float, float)> RESOURCE_ROUTINE(F_PathPointAt)
{
    if (CPath* path = PathArg(args))
        Change(path, ZqGI32(args, 1), ZqGF(args, 2), ZqGF(args, 3), ZqGF(args, 4));
}

RESOURCE_ROUTINE(F_PathDeletePoint)
{
    if (CPath* path = PathArg(args))
        PathDeletePoint(path, ZqGI32(args, 1));
}

// For changes that need nothing but the path itself: clear, reverse, mirror and flip.
template <void (*Change)(CPath*)> RESOURCE_ROUTINE(F_PathWhole)
{
    if (CPath* path = PathArg(args))
        Change(path);
}

RESOURCE_ROUTINE(F_PathRotate)
{
    if (CPath* path = PathArg(args))
        PathRotate(path, ZqGF(args, 1));
}

// Serves rescale and shift, whose two floats are passed on in argument order.
template <void (*Change)(CPath*, float, float)> RESOURCE_ROUTINE(F_PathTwoFloats)
{
    if (CPath* path = PathArg(args))
        Change(path, ZqGF(args, 1), ZqGF(args, 2));
}

// A new built-in that fits one of the templates needs only a row here; the template argument must
// match the signature or the row will not compile.
constexpr BuiltinRoutine kRoutines[] = {
    {"path_exists", F_PathExists},
    {"path_get_name", F_PathGetName},
    {"path_get_length", F_PathGetLength},
    {"path_get_kind", F_PathGetInt<PathGetKind>},
    {"path_get_closed", F_PathGetClosed},
    {"path_get_precision", F_PathGetInt<PathGetPrecision>},
    {"path_get_number", F_PathGetInt<PathGetNumber>},
    {"path_get_point_x", F_PathGetPoint<&PathPoint::x>},
    {"path_get_point_y", F_PathGetPoint<&PathPoint::y>},
    {"path_get_point_speed", F_PathGetPoint<&PathPoint::speed>},
    {"path_get_x", F_PathGetAt<PathGetX>},
    {"path_get_y", F_PathGetAt<PathGetY>},
    {"path_get_speed", F_PathGetAt<PathGetSpeed>},
    {"path_set_kind", F_PathSetKind},
    {"path_set_closed", F_PathSetClosed},
    {"path_set_precision", F_PathSetPrecision},
    {"path_add", F_PathAdd},
    {"path_duplicate", F_PathDuplicate},
    {"path_assign", F_PathAssign},
    {"path_append", F_PathAppend},
    {"path_delete", F_PathDelete},
    {"path_add_point", F_PathAddPoint},
    {"path_insert_point", F_PathPointAt<PathInsertPoint>},
    {"path_change_point", F_PathPointAt<PathChangePoint>},
    {"path_delete_point", F_PathDeletePoint},
    {"path_clear_points", F_PathWhole<PathClear>},
    {"path_reverse", F_PathWhole<PathReverse>},
    {"path_mirror", F_PathWhole<PathMirror>},
    {"path_flip", F_PathWhole<PathFlip>},
    {"path_rotate", F_PathRotate},
    {"path_rescale", F_PathTwoFloats<PathRescale>},
    {"path_shift", F_PathTwoFloats<PathShift>},
};

} // namespace

// The only function here visible to other source files. The table has static storage, so it stays
// valid after the return.
BuiltinRoutines ResourcePath_Routines()
{
    return kRoutines;
}
