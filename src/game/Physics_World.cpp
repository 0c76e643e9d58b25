// The physics world: construction and end, the frame stage, gravity and collision categories.
#include "game/Physics_World.h"

#include "core/Frame_Timer.h"
#include "core/Saturating_Convert.h"
#include "core/Worker_Pool.h"
#include "game/Collision_Tree.h"
#include "game/Event_Dispatch.h"
#include "game/Game_Header.h"
#include "game/Instance.h"
#include "game/Object_Type.h"
#include "game/Physics_Checks.h"
#include "game/Physics_Joints.h"
#include "game/Room.h"
#include "vm/RuntimeError.h"
#include "vm/Profiler.h"

#include <cassert>
#include <charconv>
#include <cstdlib>
#include <cmath>

namespace {

// In a debug build, a joint the kit frees along with a body must already have left the table.
class DestructionCheck : public b2DestructionListener
{
public:
    // The kit calls this for joints it frees as a side effect of destroying a body. DestroyBody
    // has to take them out of the joint table beforehand.
    void SayGoodbye(b2Joint* joint) override
    {
        assert(PhysicsJoint_FindByKit(joint) == nullptr && "a joint went with its body but kept its record");
        (void)joint;
    }
    void SayGoodbye(b2Fixture*) override {}
};

// The object indices that share Collision events with the object, in pair-list order.
std::vector<int32_t> Partners(int32_t objectIndex)
{
    std::vector<int32_t> partners;
    for (const auto& [a, b] : CollisionPairs()) {
        // The other side of the pair, whichever side the object is on: for object 3, the pairs (3,
        // 5) and (7, 3) give 5 and 7. An object paired with itself is its own partner.
        const int32_t partner = a == objectIndex ? b : (b == objectIndex ? a : -1);
        if (partner >= 0)
            partners.push_back(partner);
    }
    return partners;
}

// The threads every world's particle solve shares, made when particles are first solved.
WorkerPool& ParticleWorkers()
{
    // At most four, even on machines with more cores. Being a local static, the pool is built on
    // the first call and then kept.
    static WorkerPool workers(std::min(WorkerPool::AvailableCores(), 4));
    return workers;
}

} // namespace

CPhysicsWorld::CPhysicsWorld(float scale, int32_t updateSpeed)
    : m_updateSpeed(updateSpeed), m_world(b2Vec2(0.0f, 10.0f))
{
    SetScale(scale);
    Init();
}

CPhysicsWorld::CPhysicsWorld(const CPhysicsWorld& source)
    : m_updateSpeed(source.m_updateSpeed), m_iterations(source.m_iterations), m_world(source.m_world.GetGravity())
{
    // Through the setter, so that m_writtenScale is derived again along with the scale.
    SetScale(source.m_scale);
    Init();
}

void CPhysicsWorld::SetScale(float scale)
{
    m_scale = scale;
    char text[32];
    // Without a format, to_chars writes the shortest text that reads back as the same float: 0.1f
    // gives "0.1", and strtod makes it the double 0.1, not 0.10000000149. It adds no terminator,
    // so one byte is held back for it.
    const auto written = std::to_chars(text, text + sizeof(text) - 1, scale);
    *written.ptr = '\0';
    m_writtenScale = std::strtod(text, nullptr);
}

void CPhysicsWorld::Init()
{
    m_paused = false;
    m_hasCurrent = false;
    m_records.resize(10);
    // The kit keeps only a plain pointer to the listener; this object owns it.
    m_pListener = std::make_unique<CRunnerContactListener>(this);
    m_world.SetContactListener(m_pListener.get());
    m_world.SetContactFilter(&m_filter);
    // Forces apply over every sub-step of a frame and are cleared once after them.
    m_world.SetAutoClearForces(false);
    for (PhysicsCategory& c : m_categories)
        c = PhysicsCategory();
    m_pDebugDraw = std::make_unique<CPhysicsDebugRender>(this);
    // No flags means nothing is drawn until some are set.
    m_pDebugDraw->SetFlags(0);
    m_world.SetDebugDraw(m_pDebugDraw.get());
#ifndef NDEBUG
    m_pDestructionCheck = std::make_unique<DestructionCheck>();
    m_world.SetDestructionListener(m_pDestructionCheck.get());
#endif
}

CPhysicsWorld::~CPhysicsWorld()
{
    // The listener members are declared after m_world and so are freed before it; detaching them
    // keeps the kit from holding dead pointers.
    m_world.SetContactListener(nullptr);
    m_world.SetDestructionListener(nullptr);
    // Bodies whose instances still point at them are freed with the kit world; the instances
    // must not keep the links, whichever room is current.
    for (b2Body* body = m_world.GetBodyList(); body; body = body->GetNext()) {
        // Only the wrapper is deleted. The body lives until m_world is destroyed after this
        // destructor's body, so GetNext is still valid.
        if (CInstance* inst = Physics_BodyInstance(body)) {
            delete inst->m_pPhysicsObject;
            inst->m_pPhysicsObject = nullptr;
        }
    }
    PhysicsJoint_DropWorld(this);
}

int32_t Physics_FrameRate(const CRoom* room)
{
    // The conversion saturates, so a rate outside the integer range is clamped.
    if (g_GameHeader.majorVersion >= 2)
        return SaturatingTruncate<int32_t>(g_FrameTimer.GetFPS());
    return room ? room->m_speed : 0;
}

CPhysicsWorld* Physics_CurrentWorld() { return g_pCurrentRoom ? g_pCurrentRoom->m_pPhysicsWorld : nullptr; }

CInstance* Physics_BodyInstance(const b2Body* body)
{
    // The pointer is zero for a body without an owner, which gives null here.
    return reinterpret_cast<CInstance*>(const_cast<b2Body*>(body)->GetUserData().pointer);
}

CPhysicsObject* Physics_Object(const CInstance* inst) { return inst ? inst->m_pPhysicsObject : nullptr; }

void CPhysicsWorld::SetGravity(float x, float y)
{
    if (!Physics_CheckVector(x, y))
        return;
    m_world.SetGravity(b2Vec2(x, y));
    // Without gravity there is no new pull, so sleeping bodies may stay asleep.
    if (x == 0.0f && y == 0.0f)
        return;
    // The kit does not move sleeping bodies, so they would hang in place under the new gravity.
    // Static and kinematic bodies ignore gravity.
    for (b2Body* body = m_world.GetBodyList(); body; body = body->GetNext())
        if (body->GetType() == b2_dynamicBody && !body->IsAwake())
            body->SetAwake(true);
}

PhysicsSubSteps Physics_SubSteps(int32_t updateSpeed, int32_t frameRate)
{
    PhysicsSubSteps steps;
    if (updateSpeed <= 0 || frameRate <= 0)
        return steps;
    // The frame's share is a float, as it always was; the steps are counted in an integer, since
    // from 2^24 on taking 1 from the float leaves it as it was.
    const float share = float(updateSpeed) / float(frameRate);
    // 50 updates at 30 frames give a share of 1.667: two steps, the last 0.667 long. 30 updates at
    // 60 frames give one step of 0.5.
    steps.count = int64_t(std::ceil(double(share)));
    steps.lastShare = float(double(share) - double(steps.count - 1));
    return steps;
}

void CPhysicsWorld::Step(int32_t frameRate, bool followPaths)
{
    const ProfilerScope sample(PROFILE_SECTION, PROFILE_PHYSICS_WORLD_UPDATE);
    if (frameRate <= 0)
        return;
    if (followPaths) {
        for (CInstance* inst = g_pCurrentRoom->m_active.head; inst;) {
            // Read before the event runs, since its code may take the instance out of the list.
            CInstance* next = inst->m_pNextDepth;
            if (inst->m_pPathState) {
                if (inst->AdvancePath())
                    PerformEvent(inst, inst, EVENT_OTHER, 8);
                // Fetched after the event, which may have changed or removed the body.
                CPhysicsObject* obj = inst->m_pPhysicsObject;
                if (obj && obj->m_pBody->GetType() != b2_dynamicBody)
                    obj->SetPosition(inst->i_x * m_scale, inst->i_y * m_scale);
            }
            inst = next;
        }
    }
    // Comes after the path loop, so paths and the bodies that follow them still move while the
    // world is paused.
    if (m_paused)
        return;
    for (b2Body* body = m_world.GetBodyList(); body;) {
        // DestroyBody frees the body, so its successor is read first.
        b2Body* next = body->GetNext();
        if (CInstance* inst = Physics_BodyInstance(body)) {
            if (inst->m_instFlags & INST_DEAD)
                DestroyBody(inst);
            else {
                // Taken once per frame, before the sub-steps, so the previous position is a frame
                // old and not a sub-step old.
                inst->m_pPhysicsObject->m_previousX = body->GetPosition().x;
                inst->m_pPhysicsObject->m_previousY = body->GetPosition().y;
            }
        }
        body = next;
    }
    if (m_updateSpeed > 0) {
        // The test keeps the threads from being made while there are no particles.
        if (m_particles.Count() > 0)
            m_particles.SetWorkers(&ParticleWorkers());
        const float dt = 1.0f / float(m_updateSpeed);
        const PhysicsSubSteps steps = Physics_SubSteps(m_updateSpeed, frameRate);
        for (int64_t k = 0; k < steps.count; ++k) {
            // With 50 updates at 30 frames the steps last 0.02 and 0.0133 seconds, together one
            // frame.
            const float step = k + 1 < steps.count ? dt : steps.lastShare * dt;
            // The particles are solved first, inside the step as it were: the bodies take up
            // the impulses the particles gave them in the same step.
            if (step > 0.0f) {
                m_particles.Solve(step, m_world);
                // Has to come before the kit step, which moves the bodies on.
                m_particles.RecordBodyTransforms(m_world);
            }
            m_world.Step(step, m_iterations, m_iterations);
        }
    }
    // Needed because Init turned automatic clearing off; forces would otherwise pile up from frame
    // to frame.
    m_world.ClearForces();
    for (b2Body* body = m_world.GetBodyList(); body; body = body->GetNext()) {
        CInstance* inst = Physics_BodyInstance(body);
        if (!inst)
            continue;
        const CPhysicsObject* obj = inst->m_pPhysicsObject;
        const float a = body->GetAngle();
        float x = body->GetPosition().x / m_scale;
        float y = body->GetPosition().y / m_scale;
        // The offset turns with the body: at a quarter turn, an offset of (10, 0) adds (0, 10).
        if (obj->m_offsetX != 0.0f || obj->m_offsetY != 0.0f) {
            const float c = std::cos(a), s = std::sin(a);
            x += obj->m_offsetX * c - obj->m_offsetY * s;
            y += obj->m_offsetY * c + obj->m_offsetX * s;
        }
        inst->i_x = x;
        inst->i_y = y;
        // The image angle runs the other way round from the kit's, so a quarter turn of the body
        // gives -90.
        inst->SetImageAngle(float(-a * 180.0 / M_PI));
        inst->m_instFlags |= INST_BBOX_DIRTY;
        Collision_MarkMoved(inst);
    }
    // Runs last, so that event code finds the instances already at their new places.
    RunCollisionEvents();
}

void CPhysicsWorld::RunCollisionEvents()
{
    while (PopContact()) {
        // A reference to m_current, which the next PopContact overwrites.
        const PhysicsContactRecord& r = m_current;
        if (!r.fixtureA || !r.fixtureB)
            continue;
        CInstance* a = Physics_BodyInstance(r.fixtureA->GetBody());
        CInstance* b = Physics_BodyInstance(r.fixtureB->GetBody());
        // Joining the flags tests both instances at once; a pair with a dead or doomed member gets
        // no events.
        if (!a || !b || ((a->m_instFlags | b->m_instFlags) & (INST_DEAD | INST_DESTROY_DEFERRED)))
            continue;
        // Read before the events, whose code may change either instance.
        const int32_t objectA = a->i_objindex, objectB = b->i_objindex;
        m_hasCurrent = true;
        PerformEvent(a, b, EVENT_COLLISION, objectB);
        PerformEvent(b, a, EVENT_COLLISION, objectA);
        m_hasCurrent = false;
    }
}

int32_t CPhysicsWorld::AssignCollisionCategory(int32_t objectIndex)
{
    const std::vector<int32_t> partners = Partners(objectIndex);
    if (partners.empty())
        return -1;
    // Climbs to the furthest ancestor reached through parents with equally many partners, so a
    // family shares one of the 32 slots. Only the counts are compared, not the partners
    // themselves.
    int32_t owner = objectIndex;
    for (CObjectType* type = GetObjectTypeFromIndex(owner); type && type->m_parentIndex >= 0;) {
        CObjectType* parent = GetObjectTypeFromIndex(type->m_parentIndex);
        if (!parent || Partners(type->m_parentIndex).size() != partners.size())
            break;
        owner = type->m_parentIndex;
        type = parent;
    }
    int32_t slot = -1;
    for (int32_t i = 0; i < 32 && slot < 0; ++i)
        if (m_categories[i].objectIndex == owner)
            slot = i;
    for (int32_t i = 0; i < 32 && slot < 0; ++i) {
        if (m_categories[i].objectIndex == -1) {
            // Slot i owns bit i, so slot 5 carries 32. The mask is filled in below.
            m_categories[i] = PhysicsCategory{owner, 1u << i, 0};
            slot = i;
        }
    }
    if (slot < 0) {
        CObjectType* type = GetObjectTypeFromIndex(owner);
        RuntimeError("Unable to assign a collision category for object %s.\nConsider using parenting to reduce "
                     "collision overheads where possible.",
                     type && type->m_pName ? type->m_pName : "");
        return -1;
    }
    // Both masks are widened, because ShouldCollide wants agreement from both sides. Partners that
    // own no slot yet are passed over.
    for (int32_t p : partners) {
        for (PhysicsCategory& e : m_categories) {
            if (e.objectIndex != p)
                continue;
            m_categories[slot].maskBits |= e.categoryBits;
            e.maskBits |= m_categories[slot].categoryBits;
        }
    }
    return slot;
}

void CPhysicsWorld::RefreshFilters()
{
    for (b2Body* body = m_world.GetBodyList(); body; body = body->GetNext()) {
        CInstance* inst = Physics_BodyInstance(body);
        if (!inst || inst->m_pPhysicsObject->m_categorySlot < 0)
            continue;
        const PhysicsCategory& c = m_categories[inst->m_pPhysicsObject->m_categorySlot];
        for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
            // Category in the low half, mask in the high half: category 4 with mask 3 is stored as
            // 0x300000004. This relies on a 64-bit uintptr_t.
            f->GetUserData().pointer = uintptr_t(c.categoryBits) | (uintptr_t(c.maskBits) << 32);
            // Makes the kit judge contacts that already exist by the new bits.
            f->Refilter();
        }
    }
}

bool CPhysicsContactFilter::ShouldCollide(b2Fixture* a, b2Fixture* b)
{
    const b2Filter& fa = a->GetFilterData();
    const b2Filter& fb = b->GetFilterData();
    // A shared non-zero group overrides the categories: positive collides, negative does not.
    if (fa.groupIndex == fb.groupIndex && fa.groupIndex != 0)
        return fa.groupIndex > 0;
    const uintptr_t ua = a->GetUserData().pointer, ub = b->GetUserData().pointer;
    const uint32_t categoryA = uint32_t(ua), maskA = uint32_t(ua >> 32);
    const uint32_t categoryB = uint32_t(ub), maskB = uint32_t(ub >> 32);
    // Category 1 with mask 2 meets category 2 with mask 1; were either mask 0, the pair would pass
    // through each other.
    return (categoryA & maskB) != 0 && (categoryB & maskA) != 0;
}
