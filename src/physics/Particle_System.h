#pragma once
// The particle system of a physics world: particles of a fixed radius that fall, press on and
// slide along each other (a compressible liquid by default) and, by their behaviour bits, keep
// springs, shapes, surface tension, viscosity or powder behaviour; groups made by filling a shape,
// moved as one body when rigid; particles and the world's bodies push each other. One solve runs
// per world step, before the bodies are solved, and its impulses on bodies are taken up by that
// step. Particles of a group lie together in the buffers; deleting a particle only marks it, and
// the next solve removes it.

#include "physics/Particle_Types.h"

#include <box2d/box2d.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

struct PhysicsParticleGroup
{
    int32_t first = 0; // buffer index of its first particle
    int32_t last = 0;  // one past its last
    uint32_t groupFlags = 0;
    float strength = 1.0f;
    int32_t userData = 0;
    b2Transform transform; // where it was made; moved every solve for a rigid group
    bool destroyAutomatically = true;
    // No handle names it any more: it goes as soon as it holds no particles.
    bool released = false;

    int32_t Count() const { return last - first; }
};

// A group's figures from its particles, each weighing the same.
struct PhysicsParticleGroupStatistics
{
    float mass = 0.0f;
    float inertia = 0.0f; // about the centre
    b2Vec2 centre{0.0f, 0.0f};
    b2Vec2 velocity{0.0f, 0.0f};
    float angularVelocity = 0.0f;
};

// Two particles closer than a diameter; the weight is 1 at one point and 0 a diameter apart.
// Inside the solve a and b are the particles' places in the sorted file, where neighbours lie
// together in memory; Contacts() gives them as particle indices.
struct ParticleContact
{
    int32_t a, b;
    uint32_t flags; // both particles' bits
    float weight;
    b2Vec2 normal; // from a towards b
};

// A particle closer than a diameter to a fixture.
struct ParticleBodyContact
{
    int32_t index;
    b2Body* body;
    float weight;
    b2Vec2 normal; // from the particle towards the fixture
    float mass;    // the pair's effective mass along the normal
};

// Two spring particles of a group and the distance they keep.
struct ParticlePair
{
    int32_t a, b;
    uint32_t flags;
    float strength;
    float distance;
};

// Three elastic particles of a group and their places about their middle when made.
struct ParticleTriad
{
    int32_t a, b, c;
    uint32_t flags;
    float strength;
    b2Vec2 pa, pb, pc;
};

class WorkerPool;

// An allocator that leaves the elements a vector grows by unset: a buffer grows to its largest size
// once and is then written in place, without being cleared each time.
template <typename T> struct UninitialisedAllocator : std::allocator<T>
{
    template <typename U> struct rebind
    {
        using other = UninitialisedAllocator<U>;
    };
    UninitialisedAllocator() = default;
    template <typename U> UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}
    template <typename U> void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
    template <typename U, typename... Args> void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

using ParticleContacts = std::vector<ParticleContact, UninitialisedAllocator<ParticleContact>>;

class CPhysicsParticles
{
public:
    // One entry per particle.
    std::vector<uint32_t> m_flags;
    std::vector<b2Vec2> m_positions;
    std::vector<b2Vec2> m_velocities;
    std::vector<PhysicsParticleColour> m_colours;
    std::vector<int32_t> m_userData;
    std::vector<PhysicsParticleGroup*> m_groupOf; // null for a particle of no group

    CPhysicsParticles();
    CPhysicsParticles(const CPhysicsParticles&) = delete;
    CPhysicsParticles& operator=(const CPhysicsParticles&) = delete;
    ~CPhysicsParticles();

    int32_t Count() const { return int32_t(m_positions.size()); }

    // Settings. Lengths are metres.
    float Radius() const { return 0.5f * m_diameter; }
    void SetRadius(float radius); // above 0
    float Density() const { return m_density; }
    void SetDensity(float density); // above 0
    float Damping() const { return m_damping; }
    void SetDamping(float damping) { m_damping = damping; }
    float GravityScale() const { return m_gravityScale; }
    void SetGravityScale(float scale) { m_gravityScale = scale; }
    int32_t MaxCount() const { return m_maxCount; }
    void SetMaxCount(int32_t count) { m_maxCount = count; } // 0: no limit
    // Each particle's mass: the density over the square a particle fills in a group's lattice.
    float ParticleMass() const;
    float ParticleInverseMass() const;
    // The lattice step a group is filled with.
    float Stride() const;

    // The new particle's index, or -1 when the maximum count is reached.
    int32_t Create(const PhysicsParticleDef& def);
    // Marks a particle for removal by the next solve (indices stay until then).
    void Destroy(int32_t index);
    // Marks every particle the shape, placed by the transform, holds.
    void DestroyInShape(const b2Shape& shape, const b2Transform& transform);
    // Fills the shape on the lattice (an empty group when there is no shape or nothing fitted);
    // null when the lattice would be too large to fill.
    PhysicsParticleGroup* CreateGroup(const PhysicsParticleGroupDef& def);
    // The particles of from move to the end of to (both runs end up at the end of the buffers),
    // springs and triads are made across the two, and from goes.
    void JoinGroups(PhysicsParticleGroup* to, PhysicsParticleGroup* from);
    // Marks the group's particles for removal; the group goes with the last of them.
    void DestroyGroup(PhysicsParticleGroup* group);
    PhysicsParticleGroupStatistics Statistics(const PhysicsParticleGroup& group) const;
    int32_t GroupCount() const { return int32_t(m_groups.size()); }

    // The colours are kept from the first particle given one or the first time they are read;
    // before that every particle is uncoloured.
    void RequestColours() { m_hasColours = true; }
    bool HasColours() const { return m_hasColours; }

    // One solve of dt seconds (dt above 0) in the world, before the world's own step.
    void Solve(float dt, b2World& world);
    // Every body's place before the world's step: the next solve carries particles along with
    // the bodies' motion since.
    void RecordBodyTransforms(const b2World& world);
    // A body placed by hand carries no particles with it; a body gone leaves no record.
    void NoteBodyPlaced(const b2Body* body);
    void ForgetBody(const b2Body* body);

    // How many contacts between particles the last solve found.
    size_t ContactCount() const;
    const std::vector<ParticlePair>& Pairs() const { return m_pairs; }

    // The threads the solve spreads its work over (null: the caller's thread alone). Results do
    // not depend on it.
    void SetWorkers(WorkerPool* workers) { m_workers = workers; }

private:
    struct Proxy
    {
        uint64_t key; // row, then place along the row
        int32_t index;
        uint32_t order; // the key counted from the smallest row and place, while sorting
    };
    // A particle's place and bits in file order, copied when contacts are found so that the search
    // reads its neighbours one after another.
    struct Filed
    {
        b2Vec2 position;
        uint32_t flags;
        int32_t index;
    };
    struct Step
    {
        float dt, invDt;
    };

    float m_diameter = 1.0f;
    float m_inverseDiameter = 1.0f;
    float m_squaredDiameter = 1.0f;
    float m_density = 1.0f;
    float m_inverseDensity = 1.0f;
    float m_damping = 1.0f;
    float m_gravityScale = 1.0f;
    int32_t m_maxCount = 0;
    bool m_hasColours = false;

    uint32_t m_allFlags = 0;      // of every particle, at this solve
    uint32_t m_allGroupFlags = 0; // of every group, at this solve

    std::vector<std::unique_ptr<PhysicsParticleGroup>> m_groups;
    std::vector<float> m_depth;          // inside a solid group, distance from its surface
    std::vector<float> m_accumulation;   // scratch, one a particle
    std::vector<b2Vec2> m_accumulation2; // scratch, one a particle
    std::vector<Proxy> m_proxies;        // every particle, sorted by cell when not stale
    std::vector<Filed> m_filed;          // beside m_proxies
    std::vector<Proxy> m_sortScratch;
    std::vector<uint32_t> m_sortCounts;
    // Each particle's weight: the sum of its contacts' weights, the fixtures' first.
    std::vector<float> m_weights;
    std::vector<int32_t> m_fileOf;       // each particle's place in the file
    // The velocities in file order while the contacts act on them: the particles a piece of
    // contacts changes then lie in one stretch of memory, not spread among others' (whose writes
    // would fight over the same cache lines).
    std::vector<b2Vec2> m_work;
    bool m_proxiesStale = false;
    // The contacts, in pieces of whole rows of cells (the proxies from m_rowPieces[k] on): pieces
    // two apart share no particle, so every other piece can be worked at once.
    std::vector<size_t> m_rowPieces;
    std::vector<ParticleContacts> m_contacts;
    std::vector<ParticleBodyContact> m_bodyContacts;
    std::vector<ParticlePair> m_pairs;
    std::vector<ParticleTriad> m_triads;
    std::unordered_map<const b2Body*, b2Transform> m_previousTransforms;
    WorkerPool* m_workers = nullptr;

    uint64_t KeyOf(const b2Vec2& p) const;
    // Keys every proxy again from the positions and sorts them.
    void SortProxies();
    // The runs of proxies whose cells the box covers (their particles may still lie outside it).
    struct ProxyRun
    {
        size_t begin, end;
    };
    void FindProxyRuns(const b2AABB& box, std::vector<ProxyRun>& runs) const;
    // Calls visit(index) for each particle inside the box.
    template <typename Visit> void ForParticlesInBox(const b2AABB& box, Visit visit);
    std::vector<ProxyRun> m_runs; // scratch
    // Finds the contacts and every particle's weight (FindBodyContacts first).
    void FindContacts(bool exceptZombies);
    void SplitIntoRowPieces();
    // Runs piece(i) for i in [0, count), over the worker threads when there are.
    void Parallel(int count, const std::function<void(int)>& piece) const;
    // Runs piece over the particle indices in fixed ranges.
    void ForParticleRanges(const std::function<void(size_t begin, size_t end)>& piece) const;
    // Runs piece over every piece of contacts: the even pieces, then the odd ones. Each piece's
    // contacts change only their own particles, so the result does not depend on the threads.
    void ForContactPieces(const std::function<void(const ParticleContacts&)>& piece) const;
    // Calls visit(contact) with the contact's particle indices, piece after piece.
    template <typename Visit> void ForEachContact(Visit visit) const
    {
        for (const auto& piece : m_contacts) {
            for (ParticleContact c : piece) {
                c.a = m_filed[size_t(c.a)].index;
                c.b = m_filed[size_t(c.b)].index;
                visit(c);
            }
        }
    }
    size_t PlaceOf(int32_t particle) const { return size_t(m_fileOf[size_t(particle)]); }
    size_t ParticleAt(int32_t place) const { return size_t(m_filed[size_t(place)].index); }
    // The velocities into file order and back, around the solvers that work over the contacts.
    void GatherVelocities();
    void ScatterVelocities();
    // The contacts of the particles of proxies [begin, end) with those after them.
    void FindContactsOf(size_t begin, size_t end, ParticleContacts& out);
    void FindBodyContacts(b2World& world);
    void RemoveZombies();
    void RotateBuffers(int32_t start, int32_t mid, int32_t end);
    void AddPairs(int32_t firstA, int32_t lastA, int32_t firstB, int32_t lastB, float strength);
    void AddTriads(int32_t first, int32_t last, int32_t splitAt, float strength);
    void ComputeDepth(const PhysicsParticleGroup& group);
    b2Transform PreviousTransform(const b2Body* body) const;

    void SolveCollision(const Step& step, b2World& world);
    void SolveRigid(const Step& step);
    void SolveWall();
    void SolvePressure(const Step& step);
    void SolveDamping();
    void SolveViscous();
    void SolvePowder(const Step& step);
    void SolveTensile(const Step& step);
    void SolveElastic(const Step& step);
    void SolveSpring(const Step& step);
    void SolveSolid(const Step& step);
    void SolveColourMixing();
};
