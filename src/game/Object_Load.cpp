// The OBJT chunk: object records, their physics block and their event lists.
#include "core/Game_Data.h"
#include "core/Game_Data_Reader.h"
#include "game/Object_Type.h"

#include "core/Memory_Manager.h"
#include "core/Console.h"
#include "vm/Code_Entry.h"

#include <chrono>
#include <cstring>

// Gathers the top bit of the object records' sprite words; Object_Init clears it before each load.
uint32_t g_ObjectSpriteMarker = 0;

namespace {

// Reads the count at offset and its offsets, checked against the chunk.
bool ReadList(const ChunkReader& chunk, uint32_t offset, uint32_t& count, const uint8_t*& words, const char* what)
{
    count = 0;
    words = nullptr;
    // An offset of 0 stands for an empty list and is no error.
    if (offset == 0)
        return true;
    return chunk.WordTable(offset, count, words, what);
}

bool LoadEvents(const ChunkReader& chunk, CObjectType* type, size_t at)
{
    uint32_t typeCount = 0;
    const uint8_t* typeOffsets = nullptr;
    if (!chunk.WordTable(at, typeCount, typeOffsets, "object event type list"))
        return false;
    // The position in the outer list is the event type itself, while the subtype is stored in each
    // entry.
    for (uint32_t t = 0; t < typeCount; ++t) {
        uint32_t entryCount = 0;
        const uint8_t* entries = nullptr;
        if (!ReadList(chunk, ReadU32LE(typeOffsets + 4 * size_t(t)), entryCount, entries, "object event list"))
            return false;
        for (uint32_t e = 0; e < entryCount; ++e) {
            const uint32_t entry = ReadU32LE(entries + 4 * size_t(e));
            if (entry == 0)
                continue;
            uint32_t subtype = 0;
            if (!chunk.Word(entry, subtype, "event entry"))
                return false;
            uint32_t actionCount = 0;
            const uint8_t* actions = nullptr;
            if (!chunk.WordTable(size_t(entry) + 4, actionCount, actions, "event action list"))
                return false;
            int32_t codeIndex = -1;
            // Only the first action is looked at; its code index sits 32 bytes in. Without an
            // action the index stays -1.
            const uint32_t action = actionCount > 0 ? ReadU32LE(actions) : 0;
            if (action != 0) {
                uint32_t word = 0;
                if (!chunk.Word(size_t(action) + 32, word, "event action"))
                    return false;
                codeIndex = int32_t(word);
            }
            // The event is stored even when it has no code, so the object still has an entry for
            // that type and subtype.
            auto* event = new CEvent();
            event->owner = type->m_index;
            if (g_CodePresent && codeIndex >= 0)
                event->code = new CCode(codeIndex, 0);
            const int64_t key = EventKey(int32_t(t), int32_t(subtype));
            auto it = type->m_events.find(key);
            // When the same type and subtype occur twice, the later entry wins, and the earlier
            // event is deleted with its code before its pointer is overwritten.
            if (it != type->m_events.end()) {
                delete it->second->code;
                delete it->second;
                it->second = event;
            } else {
                type->m_events.emplace(key, event);
            }
        }
    }
    return true;
}

bool LoadRecord(const ChunkReader& chunk, CObjectType* type, uint32_t at)
{
    const int b = g_BytecodeVersion;
    // The fixed part grows with the bytecode version: 9 words before 6, 18 before 9, and 21 from 9
    // on. Checking it whole here is what lets word() read these fields without a test of its own.
    const size_t fixed = b < 6 ? 36 : b < 9 ? 72 : 84;
    if (!chunk.Need(at, fixed, "object record"))
        return false;
    const uint8_t* p = chunk.base + at;
    auto word = [&](size_t offset) { return ReadU32LE(p + offset); };
    const char* name = nullptr;
    if (!chunk.Text(word(0), name, "object name"))
        return false;
    if (name && *name) {
        // The length includes the terminator, so the copy is a complete string. A missing or empty
        // name skips the copy.
        const size_t n = std::strlen(name) + 1;
        type->m_pName = static_cast<char*>(MM_ALLOC(n, false));
        std::memcpy(type->m_pName, name, n);
    }
    uint32_t sprite = word(4);
    // With bits 28 to 30 clear, the top bit is a marker to record and strip: 0x80000005 becomes
    // sprite 5. The word 0xffffffff has those bits set and passes through whole as -1.
    if ((sprite & 0x70000000u) == 0) {
        g_ObjectSpriteMarker |= sprite & 0x80000000u;
        sprite &= 0x7fffffffu;
    }
    type->m_spriteIndex = int32_t(sprite);
    type->m_flags = 0;
    if (word(8))
        type->m_flags |= OBJT_VISIBLE;
    if (word(12)) {
        type->m_flags |= OBJT_MANAGED;
        g_AnyManagedObject = true;
    }
    if (word(16))
        type->m_flags |= OBJT_SOLID;
    type->m_depth = int32_t(word(20));
    if (word(24))
        type->m_flags |= OBJT_PERSISTENT;
    type->m_parentIndex = int32_t(word(28));
    type->m_maskIndex = int32_t(word(32));
    size_t next = 36;
    if (b >= 6) {
        type->m_usesPhysics = word(36) != 0;
        type->m_sensor = word(40) != 0;
        type->m_shape = int32_t(word(44));
        type->m_density = FloatFromBits(word(48));
        type->m_restitution = FloatFromBits(word(52));
        type->m_collisionGroup = int32_t(word(56));
        type->m_linearDamping = FloatFromBits(word(60));
        type->m_angularDamping = FloatFromBits(word(64));
        const uint32_t vertices = word(68);
        next = 72;
        if (b >= 9) {
            type->m_friction = FloatFromBits(word(72));
            type->m_awake = word(76) != 0;
            type->m_kinematic = word(80) != 0;
            next = 84;
        }
        // Each vertex is two floats, 8 bytes. Dividing the space left avoids overflow in the
        // product and bounds the resize and the reads below.
        if (vertices > (chunk.End() - (at + next)) / 8)
            return chunk.Fail(at + 68, "object vertex count %u runs past the end of the chunk", vertices);
        type->m_vertexCount = int32_t(vertices);
        type->m_physicsVertices.resize(size_t(vertices) * 2);
        for (uint32_t v = 0; v < 2 * vertices; ++v)
            type->m_physicsVertices[v] = FloatFromBits(word(next + 4 * size_t(v)));
        next += 8 * size_t(vertices);
    }
    // The event list follows the vertices directly: from version 9 on, a record with 4 vertices
    // has it at 84 + 32 = 116 bytes.
    return LoadEvents(chunk, type, at + next);
}

bool PrepareObjectTypes(const ChunkReader& chunk)
{
    // Parents are linked after all records are loaded, since an object may name a parent that
    // comes later in the table.
    std::vector<CObjectType*> all = ObjectTypes_InTableOrder();
    for (CObjectType* type : all) {
        if (type->m_parentIndex < 0 || type->m_parentIndex > 99999)
            continue;
        if (CObjectType* parent = GetObjectTypeFromIndex(type->m_parentIndex)) {
            type->m_pParent = parent;
            parent->m_children[type->m_index] = type;
        }
    }
    // A parent cycle would make every walk up the chain endless: refuse the file.
    for (CObjectType* type : all) {
        int steps = 0;
        for (CObjectType* a = type->m_pParent; a; a = a->m_pParent) {
            // The step count catches chains that run into a cycle without being part of it: if 5
            // has parent 7, and 7 and 8 are each other's parents, the walk from 5 never meets 5
            // again.
            if (a == type || ++steps > int(all.size()))
                return chunk.Fail(chunk.start, "object %d (%s) is its own ancestor", type->m_index,
                                  type->m_pName ? type->m_pName : "");
        }
    }
    const auto start = std::chrono::steady_clock::now();
    // Inheritance starts only after every parent chain is known to end, and collision events are
    // expanded after it.
    for (CObjectType* type : all)
        ObjectType_Inherit(type);
    ObjectTypes_ExpandCollisionEvents();
    const long micros = long(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count());
    g_pErrorConsole->Printf("Collision Event time(microsecs)=%ld\n", micros);
    return true;
}

} // namespace

void Object_Init()
{
    FreeEventObjectLists();
    FreeObjectTypes();
    g_ObjectSpriteMarker = 0;
}

bool Object_Load(const ChunkReader& chunk)
{
    // Loading always starts from an empty table, so a second load doesn't mix with the first.
    Object_Init();
    uint32_t count = 0;
    const uint8_t* offsets = nullptr;
    if (!chunk.WordTable(chunk.start, count, offsets, "object list"))
        return false;
    g_ObjectTypeCount = int32_t(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = ReadU32LE(offsets + 4 * size_t(i));
        // An empty slot still uses up its index, so the numbers of the later objects don't shift.
        if (at == 0)
            continue;
        auto* type = new CObjectType();
        type->m_index = int32_t(i);
        // Added to the table before its record is read, so a type whose record fails is still held
        // there and not lost.
        ObjectTypes_Add(type);
        if (!LoadRecord(chunk, type, at))
            return false;
    }
    if (!PrepareObjectTypes(chunk))
        return false;
    // Created last, after the file's objects have been linked and have inherited.
    g_InternalObjectIndex = CreateInternalObject();
    return true;
}
