/*
 * Pairs kit joints with script ids in one global table whose records carry the owning world and
 * the script's joint kind. Deletion goes through the table, so that a record and its kit joint
 * disappear together, and gear joints go ahead of the joints they couple.
 */
#include "game/Physics_Joints.h"

#include "game/Physics_World.h"

#include <memory>
#include <unordered_map>

namespace {

int32_t s_lastJointId = 0;

std::unordered_map<int32_t, std::unique_ptr<CPhysicsJoint>>& Table()
{
    static std::unordered_map<int32_t, std::unique_ptr<CPhysicsJoint>> table(512);
    return table;
}

} // namespace

CPhysicsJoint* PhysicsJoint_Create(CPhysicsWorld* world, const b2JointDef& def, int32_t kind)
{
    auto joint = std::make_unique<CPhysicsJoint>();
    joint->m_pWorld = world;
    joint->m_pJoint = world->Kit().CreateJoint(&def);
    joint->m_id = ++s_lastJointId;
    joint->m_kind = kind;
    CPhysicsJoint* made = joint.get();
    Table()[made->m_id] = std::move(joint);
    return made;
}

CPhysicsJoint* PhysicsJoint_Find(int32_t id)
{
    auto it = Table().find(id);
    return it == Table().end() ? nullptr : it->second.get();
}

// A linear search through the table, which is keyed by id and not by kit joint.
CPhysicsJoint* PhysicsJoint_FindByKit(const b2Joint* joint)
{
    for (auto& [id, record] : Table())
        if (record->m_pJoint == joint)
            return record.get();
    return nullptr;
}

bool PhysicsJoint_Delete(int32_t id)
{
    CPhysicsJoint* record = PhysicsJoint_Find(id);
    if (!record)
        return false;
    b2World& kit = record->m_pWorld->Kit();
    // A gear joint holds the joints it couples: it must go before either of them.
    for (bool found = true; found;) {
        found = false;
        for (b2Joint* j = kit.GetJointList(); j; j = j->GetNext()) {
            if (j->GetType() != e_gearJoint)
                continue;
            auto* gear = static_cast<b2GearJoint*>(j);
            if (gear->GetJoint1() != record->m_pJoint && gear->GetJoint2() != record->m_pJoint)
                continue;
            if (CPhysicsJoint* gearRecord = PhysicsJoint_FindByKit(gear)) {
                PhysicsJoint_Delete(gearRecord->m_id);
            } else {
                kit.DestroyJoint(gear);
            }
            found = true;
            break;
        }
    }
    // The record supplies the kit pointer, so it is erased only after the kit joint is destroyed.
    kit.DestroyJoint(record->m_pJoint);
    Table().erase(id);
    return true;
}

void PhysicsJoint_DeleteOnBody(b2Body* body)
{
    // The head of the list is read anew on each turn, because one deletion can also take gear
    // joints off this body.
    while (b2JointEdge* edge = body->GetJointList()) {
        CPhysicsJoint* record = PhysicsJoint_FindByKit(edge->joint);
        if (record)
            PhysicsJoint_Delete(record->m_id);
        else
            body->GetWorld()->DestroyJoint(edge->joint);
    }
}

void PhysicsJoint_DropWorld(CPhysicsWorld* world)
{
    std::erase_if(Table(), [world](const auto& entry) { return entry.second->m_pWorld == world; });
}
