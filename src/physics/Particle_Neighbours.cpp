// Finding neighbours: every particle is filed under a key of the row of cells (a diameter high)
// that holds it, then of its place along the row in 1/256ths of a diameter; the files are kept
// sorted, so the particles that may touch one lie in two short runs: the rest of its row up to a
// diameter on, and the row below from a diameter before it to a diameter after. Two particles
// touch when they are closer than a diameter.
#include "physics/Particle_System.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Places along a row are kept in steps of 1/256 diameter.
constexpr int64_t kColumnSteps = 256;
// Rows and places beyond this many steps from the origin share the outermost one: particles there
// still touch, only more are looked at.
constexpr int64_t kLimit = int64_t(1) << 30;
constexpr int64_t kBias = int64_t(1) << 31;

// The whole step at or below v, within the limits.
int64_t Clamped(float v)
{
    if (!(v > float(-kLimit)))
        return -kLimit; // NaN too
    if (!(v < float(kLimit)))
        return kLimit;
    const int64_t towardZero = int64_t(v);
    return float(towardZero) > v ? towardZero - 1 : towardZero;
}

uint64_t KeyOfPlace(int64_t row, int64_t column) { return uint64_t(row + kBias) << 32 | uint64_t(column + kBias); }
int64_t RowOf(uint64_t key) { return int64_t(key >> 32) - kBias; }
int64_t ColumnOf(uint64_t key) { return int64_t(key & 0xFFFFFFFFu) - kBias; }

// Contacts are found, and worked, in at most this many pieces of whole rows, each of at least the
// least size; the cut depends on the particles alone.
constexpr size_t kMaxRowPieces = 32;
constexpr size_t kMinRowPiece = 128;

// A crowd deeper than this in one run of neighbours is not all looked at: particles piled on one
// point would otherwise touch every other, and the search would take the square of their count.
constexpr int32_t kMaxCandidatesPerRun = 64;

// Two particles on one point push apart along a direction of their own.
b2Vec2 SplitDirection(int32_t a, int32_t b)
{
    const float angle = 2.39996323f * float((a * 7 + b * 13) & 1023);
    return b2Vec2(std::cos(angle), std::sin(angle));
}

} // namespace

uint64_t CPhysicsParticles::KeyOf(const b2Vec2& p) const
{
    return KeyOfPlace(Clamped(p.y * m_inverseDiameter), Clamped(p.x * m_inverseDiameter * float(kColumnSteps)));
}

void CPhysicsParticles::SortProxies()
{
    ForParticleRanges([&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i)
            m_proxies[i].key = KeyOf(m_positions[size_t(m_proxies[i].index)]);
    });
    // The keys span few rows and places: counted from the smallest, they fit 32 bits, sorted by a
    // few passes of a counting sort (which keeps equal keys in their order). Keys spread wider go
    // to the general sort.
    const size_t n = m_proxies.size();
    m_proxiesStale = false;
    if (n == 0)
        return;
    int64_t rowLow = INT64_MAX, rowHigh = INT64_MIN, columnLow = INT64_MAX, columnHigh = INT64_MIN;
    for (const Proxy& p : m_proxies) {
        rowLow = std::min(rowLow, RowOf(p.key));
        rowHigh = std::max(rowHigh, RowOf(p.key));
        columnLow = std::min(columnLow, ColumnOf(p.key));
        columnHigh = std::max(columnHigh, ColumnOf(p.key));
    }
    const uint64_t columns = uint64_t(columnHigh - columnLow + 1);
    const uint64_t span = uint64_t(rowHigh - rowLow + 1) * columns;
    if (span <= (uint64_t(1) << 32) && span / columns == uint64_t(rowHigh - rowLow + 1)) {
        for (Proxy& p : m_proxies)
            p.order = uint32_t(uint64_t(RowOf(p.key) - rowLow) * columns + uint64_t(ColumnOf(p.key) - columnLow));
        m_sortScratch.resize(n);
        constexpr int kDigitBits = 11;
        std::vector<uint32_t>& count = m_sortCounts;
        count.resize(size_t(1) << kDigitBits);
        for (int shift = 0; shift < 32 && (span - 1) >> shift; shift += kDigitBits) {
            std::fill(count.begin(), count.end(), 0u);
            for (const Proxy& p : m_proxies)
                ++count[(p.order >> shift) & ((1u << kDigitBits) - 1)];
            uint32_t total = 0;
            for (uint32_t& c : count) {
                const uint32_t here = c;
                c = total;
                total += here;
            }
            for (const Proxy& p : m_proxies)
                m_sortScratch[count[(p.order >> shift) & ((1u << kDigitBits) - 1)]++] = p;
            m_proxies.swap(m_sortScratch);
        }
    } else {
        std::stable_sort(m_proxies.begin(), m_proxies.end(), [](const Proxy& a, const Proxy& b) { return a.key < b.key; });
    }
}

void CPhysicsParticles::FindProxyRuns(const b2AABB& box, std::vector<ProxyRun>& runs) const
{
    runs.clear();
    const int64_t rowLow = Clamped(box.lowerBound.y * m_inverseDiameter);
    const int64_t rowHigh = Clamped(box.upperBound.y * m_inverseDiameter);
    const int64_t columnLow = Clamped(box.lowerBound.x * m_inverseDiameter * float(kColumnSteps));
    const int64_t columnHigh = Clamped(box.upperBound.x * m_inverseDiameter * float(kColumnSteps));
    const auto keyLess = [](const Proxy& p, uint64_t key) { return p.key < key; };
    const auto keyGreater = [](uint64_t key, const Proxy& p) { return key < p.key; };
    const auto begin = m_proxies.begin(), end = m_proxies.end();
    auto it = std::lower_bound(begin, end, KeyOfPlace(rowLow, columnLow), keyLess);
    // Row by row, jumping over the rows no particle is in.
    while (it != end) {
        const int64_t row = RowOf(it->key);
        if (row > rowHigh)
            break;
        if (ColumnOf(it->key) < columnLow) {
            it = std::lower_bound(it, end, KeyOfPlace(row, columnLow), keyLess);
            continue;
        }
        const auto rowEnd = std::upper_bound(it, end, KeyOfPlace(row, columnHigh), keyGreater);
        if (it != rowEnd)
            runs.push_back(ProxyRun{size_t(it - begin), size_t(rowEnd - begin)});
        if (row >= kLimit)
            break;
        it = std::lower_bound(rowEnd, end, KeyOfPlace(row + 1, columnLow), keyLess);
    }
}

void CPhysicsParticles::FindContactsOf(size_t begin, size_t end, ParticleContacts& out)
{
    const Proxy* proxies = m_proxies.data();
    const Filed* filed = m_filed.data();
    float* weights = m_weights.data();
    const size_t count = m_proxies.size();
    const float squaredDiameter = m_squaredDiameter, inverseDiameter = m_inverseDiameter;
    // The buffer is kept at least two full runs of candidates ahead of what is written.
    constexpr size_t kAhead = 2 * size_t(kMaxCandidatesPerRun);
    size_t written = out.size();
    // The current particle's weight is summed apart and added once, so that its candidates do not
    // each wait for the one before to store it.
    float own = 0.0f;
    const auto touch = [&](size_t a, size_t b) {
        const Filed& pa = filed[a];
        const Filed& pb = filed[b];
        const float dx = pb.position.x - pa.position.x, dy = pb.position.y - pa.position.y;
        const float d2 = dx * dx + dy * dy;
        if (!(d2 < squaredDiameter))
            return;
        ParticleContact& c = out[written++];
        c.a = int32_t(a);
        c.b = int32_t(b);
        c.flags = pa.flags | pb.flags;
        if (d2 > 0.0f) {
            const float invD = 1.0f / std::sqrt(d2);
            c.weight = 1.0f - d2 * invD * inverseDiameter;
            c.normal.Set(invD * dx, invD * dy);
        } else {
            c.weight = 1.0f;
            c.normal = SplitDirection(pa.index, pb.index);
        }
        own += c.weight;
        weights[b] += c.weight;
    };
    // The first particle of the row below that can touch the current one; it only moves on, as
    // the current one does.
    size_t below = begin;
    for (size_t i = begin; i < end; ++i) {
        const uint64_t key = proxies[i].key;
        own = 0.0f;
        if (out.size() < written + kAhead)
            out.resize(std::max(2 * out.size(), written + kAhead));
        // Along the row, up to a diameter on.
        const uint64_t rightKey = key + uint64_t(kColumnSteps);
        const size_t rowLimit = std::min(count, i + 1 + size_t(kMaxCandidatesPerRun));
        for (size_t j = i + 1; j < rowLimit && proxies[j].key <= rightKey; ++j)
            touch(i, j);
        // The row below, from a diameter before to a diameter after.
        const uint64_t belowLeft = key + (uint64_t(1) << 32) - uint64_t(kColumnSteps);
        const uint64_t belowRight = key + (uint64_t(1) << 32) + uint64_t(kColumnSteps);
        below = std::max(below, i + 1);
        while (below < count && proxies[below].key < belowLeft)
            ++below;
        const size_t belowLimit = std::min(count, below + size_t(kMaxCandidatesPerRun));
        for (size_t j = below; j < belowLimit && proxies[j].key <= belowRight; ++j)
            touch(i, j);
        weights[i] += own;
    }
    out.resize(written);
}

void CPhysicsParticles::SplitIntoRowPieces()
{
    const size_t n = m_proxies.size();
    const size_t pieces = std::clamp(n / kMinRowPiece, size_t(1), kMaxRowPieces);
    const auto keyGreater = [](uint64_t key, const Proxy& p) { return key < p.key; };
    m_rowPieces.assign(1, 0);
    for (size_t k = 1; k < pieces; ++k) {
        const size_t at = std::max(n * k / pieces, m_rowPieces.back() + 1);
        if (at >= n)
            break;
        // On to the first particle of the next row.
        const int64_t row = RowOf(m_proxies[at - 1].key);
        const size_t next = size_t(std::upper_bound(m_proxies.begin() + std::ptrdiff_t(at), m_proxies.end(),
                                                    KeyOfPlace(row, kLimit), keyGreater) -
                                   m_proxies.begin());
        if (next >= n)
            break;
        m_rowPieces.push_back(next);
    }
}

void CPhysicsParticles::FindContacts(bool exceptZombies)
{
    if (m_proxiesStale)
        SortProxies();
    m_filed.resize(m_proxies.size());
    m_weights.resize(m_proxies.size());
    m_fileOf.resize(m_proxies.size());
    ForParticleRanges([&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            const size_t index = size_t(m_proxies[i].index);
            m_filed[i] = Filed{m_positions[index], m_flags[index], int32_t(index)};
            m_weights[i] = 0.0f;
        }
    });
    // On one thread: writes spread over the whole table would have threads fight over its lines.
    for (size_t i = 0; i < m_proxies.size(); ++i)
        m_fileOf[size_t(m_proxies[i].index)] = int32_t(i);
    for (const ParticleBodyContact& c : m_bodyContacts)
        m_weights[size_t(m_fileOf[size_t(c.index)])] += c.weight;
    SplitIntoRowPieces();
    m_contacts.resize(m_rowPieces.size());
    // Every other piece at once: the weights a piece adds up are of its own particles alone.
    for (size_t parity = 0; parity < 2; ++parity) {
        Parallel(int((m_rowPieces.size() + 1 - parity) / 2), [&](int i) {
            const size_t k = 2 * size_t(i) + parity;
            ParticleContacts& out = m_contacts[k];
            out.clear();
            const size_t begin = m_rowPieces[k];
            const size_t end = k + 1 < m_rowPieces.size() ? m_rowPieces[k + 1] : m_proxies.size();
            FindContactsOf(begin, end, out);
            if (exceptZombies)
                std::erase_if(out, [](const ParticleContact& c) { return (c.flags & PARTICLE_ZOMBIE) != 0; });
        });
    }
}
