// The path table and the PATH chunk.
#include "game/Path_Main.h"

#include "core/Game_Data_Reader.h"
#include "core/Little_Endian.h"
#include "vm/RuntimeError.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Parallel: a slot without a path has no name.
std::vector<CPath*> g_Paths;
std::vector<std::string> g_PathNames;

std::string NewPathName(size_t index)
{
    return "__newpath" + std::to_string(index);
}

// Takes ownership of the path. Both vectors grow together here, which keeps a path and its name at
// the same index.
int32_t AddSlot(CPath* path)
{
    const size_t index = g_Paths.size();
    g_Paths.push_back(path);
    g_PathNames.push_back(NewPathName(index));
    return int32_t(index);
}

// Copying the bits through memcpy reinterprets them as a float without breaking the aliasing
// rules.
float FloatAt(const uint8_t* p)
{
    const uint32_t bits = ReadU32LE(p);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// An entry is 20 fixed bytes (name offset, kind, closed, precision, point count) followed by 12
// bytes per point: x, y and speed. The failing returns all come before the path is allocated, so a
// bad entry leaves its slot empty and leaks nothing.
bool LoadEntry(const ChunkReader& chunk, uint32_t index, uint32_t at)
{
    constexpr size_t kFixed = 20;
    if (!chunk.Need(at, kFixed, "path entry"))
        return false;
    const uint8_t* p = chunk.base + at;
    const char* name = nullptr;
    if (!chunk.Text(ReadU32LE(p), name, "path name"))
        return false;
    if (!name)
        return chunk.Fail(at, "path %u has no name", index);
    const int32_t points = int32_t(ReadU32LE(p + 16));
    // Dividing the remaining bytes avoids the overflow that multiplying the count could cause: 100
    // bytes left allow 8 points. This has to pass before the count sizes the vector.
    if (points < 0 || size_t(points) > (chunk.End() - (at + kFixed)) / 12)
        return chunk.Fail(at + 16, "path %u point count %d runs past the end of the chunk", index, points);
    auto* path = new CPath();
    path->kind = int32_t(ReadU32LE(p + 4));
    path->closed = ReadU32LE(p + 8) != 0;
    path->precision = int32_t(ReadU32LE(p + 12));
    path->control.resize(size_t(points));
    for (int32_t i = 0; i < points; ++i) {
        const uint8_t* point = p + kFixed + 12 * size_t(i);
        path->control[size_t(i)] = {FloatAt(point), FloatAt(point + 4), FloatAt(point + 8)};
    }
    // The fields were written directly, so the computed points have to be built here.
    PathCompute(path);
    g_Paths[index] = path;
    g_PathNames[index] = name;
    return true;
}

} // namespace

CPath* PathGet(int32_t index)
{
    return index >= 0 && size_t(index) < g_Paths.size() ? g_Paths[size_t(index)] : nullptr;
}

bool PathExists(int32_t index)
{
    return PathGet(index) != nullptr;
}

// The pointer leads into the table's own string, so it is good only until the slot is renamed or
// deleted or the table changes size.
const char* PathGetName(int32_t index)
{
    return PathExists(index) ? g_PathNames[size_t(index)].c_str() : "<undefined>";
}

int32_t PathFind(const char* name)
{
    for (size_t i = 0; i < g_Paths.size(); ++i)
        if (g_Paths[i] && g_PathNames[i] == name)
            return int32_t(i);
    return -1;
}

int32_t PathAdd()
{
    return AddSlot(new CPath());
}

int32_t PathDuplicate(int32_t index)
{
    CPath* source = PathGet(index);
    if (!source)
        return -1;
    auto* copy = new CPath();
    // Shape and points are copied but not the name; the copy gets a generated one from its new
    // index.
    PathCopyFrom(copy, source);
    return AddSlot(copy);
}

bool PathAssign(int32_t dest, int32_t src)
{
    CPath* source = PathGet(src);
    // The destination may be an emptied slot but has to lie inside the table; assigning never
    // extends it.
    if (!source || dest < 0 || size_t(dest) >= g_Paths.size())
        return false;
    if (dest == src) {
        RuntimeError("ERROR: Can not assign a path to itself!");
        return false;
    }
    // An emptied slot gets a new path with a generated name, while a filled one keeps its path
    // object and its name.
    if (!g_Paths[size_t(dest)]) {
        g_Paths[size_t(dest)] = new CPath();
        g_PathNames[size_t(dest)] = NewPathName(size_t(dest));
    }
    PathCopyFrom(g_Paths[size_t(dest)], source);
    return true;
}

bool PathDelete(int32_t index)
{
    if (!PathExists(index))
        return false;
    // Pointers that PathGet handed out for this slot dangle from here on.
    delete g_Paths[size_t(index)];
    g_Paths[size_t(index)] = nullptr;
    g_PathNames[size_t(index)].clear();
    return true;
}

int32_t PathCount()
{
    return int32_t(g_Paths.size());
}

int32_t PathCountUsed()
{
    int32_t used = 0;
    for (CPath* path : g_Paths)
        used += path != nullptr;
    return used;
}

// The table is sized first so that entries can be stored by index. A zero offset leaves its slot
// empty, which keeps the later indices in step with the file. On failure the entries read so far
// stay in the table until PathFreeAll.
bool Path_Load(const ChunkReader& chunk)
{
    PathFreeAll();
    uint32_t count = 0;
    const uint8_t* offsets = nullptr;
    if (!chunk.WordTable(chunk.start, count, offsets, "path list"))
        return false;
    g_Paths.assign(count, nullptr);
    g_PathNames.assign(count, std::string());
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = ReadU32LE(offsets + 4 * size_t(i));
        if (at != 0 && !LoadEntry(chunk, i, at))
            return false;
    }
    return true;
}

void PathFreeAll()
{
    for (CPath* path : g_Paths)
        delete path;
    std::vector<CPath*>().swap(g_Paths);
    std::vector<std::string>().swap(g_PathNames);
}

void PathResetTable()
{
    PathFreeAll();
}
