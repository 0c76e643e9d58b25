#pragma once
// Object types: the templates instances are made from, each with its event map (own events and
// those inherited from the nearest ancestor) and its lists of instances.

#include <cstdint>
#include <map>
#include <vector>

struct ChunkReader;

class CCode;
class CInstance;

struct CEvent
{
    CCode* code = nullptr;
    int32_t owner = -1; // the object type that defines the event
};

// Event types.
enum : int32_t {
    EVENT_CREATE = 0,
    EVENT_DESTROY = 1,
    EVENT_ALARM = 2,
    EVENT_STEP = 3,
    EVENT_COLLISION = 4,
    EVENT_KEYBOARD = 5,
    EVENT_MOUSE = 6,
    EVENT_OTHER = 7,
    EVENT_DRAW = 8,
    EVENT_KEYPRESS = 9,
    EVENT_KEYRELEASE = 10,
    EVENT_CLEANUP = 12,
    EVENT_GESTURE = 13,
    EVENT_PRECREATE = 14,
    EVENT_TYPE_COUNT = 15,
};

inline int64_t EventKey(int32_t type, int32_t subtype)
{
    return int64_t(uint64_t(uint32_t(type)) << 32 | uint64_t(uint32_t(subtype)));
}

// A list of instances with first, last and count; nodes are owned by the list.
struct InstanceListNode
{
    CInstance* inst;
    InstanceListNode* prev;
    InstanceListNode* next;
};

struct InstanceList
{
    InstanceListNode* first = nullptr;
    InstanceListNode* last = nullptr;
    int32_t count = 0;
    void Append(CInstance* inst);
    void Remove(CInstance* inst);
    void Clear();
};

// Object-type flags.
constexpr uint32_t OBJT_SOLID = 0x1;
constexpr uint32_t OBJT_VISIBLE = 0x2;
constexpr uint32_t OBJT_PERSISTENT = 0x4;
constexpr uint32_t OBJT_COLLISION_EVENTS = 0x8;
constexpr uint32_t OBJT_COLLISION_QUERIED = 0x20;
constexpr uint32_t OBJT_COLLISIONS_WIDENED = 0x40;
constexpr uint32_t OBJT_MANAGED = 0x80;

class CObjectType
{
public:
    CObjectType();
    CObjectType(const CObjectType&) = delete;
    CObjectType& operator=(const CObjectType&) = delete;
    ~CObjectType();

    char* m_pName = nullptr;
    CObjectType* m_pParent = nullptr;
    std::map<int32_t, CObjectType*> m_children;
    std::map<int64_t, CEvent*> m_events; // own and inherited
    // Own events that scripts cleared: kept until the type is freed, as one may still be running.
    std::vector<CEvent*> m_clearedEvents;
    std::vector<float> m_physicsVertices; // x, y pairs
    bool m_usesPhysics = false;
    bool m_sensor = false;
    bool m_awake = true;
    bool m_kinematic = false;
    int32_t m_shape = 0;
    int32_t m_collisionGroup = 0;
    float m_density = 0.0f;
    float m_restitution = 0.0f;
    float m_linearDamping = 0.0f;
    float m_angularDamping = 0.0f;
    float m_friction = 0.2f;
    int32_t m_vertexCount = 0;
    InstanceList m_instances;          // exactly this type
    InstanceList m_inclusiveInstances; // this type and its descendants
    uint32_t m_flags = OBJT_VISIBLE;
    int32_t m_spriteIndex = -1;
    int32_t m_depth = 0;
    int32_t m_parentIndex = -1;
    int32_t m_maskIndex = -1;
    int32_t m_index = 0;
};

extern int32_t g_ObjectTypeCount;
extern int32_t g_InternalObjectIndex;
extern bool g_AnyManagedObject;
// The marker bit of object records' sprite words, gathered as they load; the debug menu shows it.
extern uint32_t g_ObjectSpriteMarker;

CObjectType* GetObjectTypeFromIndex(int32_t index);
bool ObjectExists(int32_t index);
const char* ObjectGetName(int32_t index);
int32_t FindObjectByName(const char* name);
// Every object type in table order (bucket by bucket, each chain in insertion order).
std::vector<CObjectType*> ObjectTypes_InTableOrder();

CEvent* GetObjectEvent(CObjectType* type, int32_t eventType, int32_t subtype);
bool HasObjectEvent(CObjectType* type, int32_t eventType, int32_t subtype);
CEvent* ObjectType_FindOwnEvent(CObjectType* type, int32_t eventType, int32_t subtype);
bool ObjectIsAncestor(CObjectType* type, int32_t index);
// The type is the index's type or descends from it.
bool ObjectIsOrDescends(CObjectType* type, int32_t index);

void ObjectAddInstance(CObjectType* type, CInstance* inst);
void ObjectRemoveInstance(CObjectType* type, CInstance* inst);
void ObjectClearInstanceLists();

void ObjectType_Inherit(CObjectType* type);
void ObjectType_DropInherited(CObjectType* type);
// Links the type under a parent index (-1: none), moving its instances and its descendants' into
// the inclusive lists of the new ancestors. The caller has refused cycles and missing parents.
void ObjectType_SetParent(CObjectType* type, int32_t parentIndex);
// Enters the inherited events of the type and of its descendants again (parents first), widens
// their collision events again and rebuilds the per-event object lists.
void ObjectType_Reinherit(CObjectType* type);
// Removes an event the type defines itself from its map and its descendants' maps, keeping the
// event until the type is freed; false when the type defines no such event.
bool ObjectType_ClearOwnEvent(CObjectType* type, int32_t eventType, int32_t subtype);
// Adds a type under its index (replacing none: the caller checks); the table owns it.
void ObjectTypes_Add(CObjectType* type);
int32_t CreateInternalObject();
void Object_Delete(int32_t index);
void FreeObjectTypes();

// Per (type, subtype) the object indices whose map holds that event.
const std::vector<int32_t>& EventObjectList(int32_t type, int32_t subtype);
void BuildEventObjectLists();
void FreeEventObjectLists();
// Widens every type's collision events to the descendants of their other objects.
void ObjectTypes_ExpandCollisionEvents();
const std::vector<std::pair<int32_t, int32_t>>& CollisionPairs();

// The OBJT chunk's reader (Object_Load.cpp), and the empty object table before a game is read.
bool Object_Load(const ChunkReader& chunk);
void Object_Init();
