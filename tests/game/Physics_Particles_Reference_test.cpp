// Physics particles against the reference physics kit's own figures: twelve cases (a dam break,
// water at rest, elastic, spring, rigid, powder, viscous, tensile, wall, zombie, a floating box,
// colour mixing) are each made into a game by the project's builder and played by the real runner,
// which prints every particle's data after the listed steps; the figures taken from that output
// must lie within each figure's tolerance of the kit's. Cases and the kit's figures are in
// tests/fixtures/particles.
#include "support/Child_Process.h"
#include "support/Run_Built_Game.h"
#include "support/TempDir.h"
#include "support/Test_Paths.h"

#include "GameDataBuilder.h"
#include "GameDataJson.h"

#include "core/Base64.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// ---- a case: its commands, in room units ----

struct Group
{
    // Field order matters: ReadCase fills this struct by position, and SetupCode passes the fields
    // down to category to physics_particle_group_begin in the same order. The half sizes go to
    // physics_particle_group_box separately.
    uint32_t flags = 0, groupFlags = 0;
    double x = 0, y = 0, angle = 0, vx = 0, vy = 0, angularVelocity = 0;
    uint32_t colour = 0;
    double alpha = 1, strength = 1;
    int32_t category = 0;
    double halfWidth = 0, halfHeight = 0;
};

// One particle made on its own. The "row" command expands into these, and SetupCode creates each
// with zero velocity.
struct Single
{
    uint32_t flags = 0;
    double x = 0, y = 0;
    uint32_t colour = 0;
    double alpha = 1;
    int32_t category = 0;
};

struct Case
{
    // The first two characters of the file's name. They select the branch in FiguresOf and the
    // reference figures to compare with.
    std::string number;
    // Metres per room unit, so the records are multiplied by it before any figure is taken. The
    // floor is a y in room units, and y grows downwards.
    double scale = 0.1, gravityX = 0, gravityY = 10, floor = 0;
    // Each name is the tail of a physics_particle_set_ built-in, kept with its value in file
    // order.
    std::vector<std::pair<std::string, double>> settings;
    std::vector<std::vector<double>> statics; // cx cy hw hh
    // Empty means that the case has no floating box, in which case neither its instance, its
    // fixture nor its BODY records are made.
    std::vector<double> body;                 // cx cy hw hh density
    std::vector<Group> groups;
    std::vector<Single> singles;
    // Steps to print at, in any order and with repeats allowed, because TickCode sorts them and
    // drops duplicates. Step 0 means the state right after setup.
    std::vector<int> dumps;
    int end = 0;
};

// Base 0 lets the text choose its own base: "0x10" is 16, "16" is 16, but a leading zero means
// octal, so "010" is 8.
uint32_t U32(const std::string& text) { return uint32_t(std::stoul(text, nullptr, 0)); }

Case ReadCase(const std::filesystem::path& path)
{
    Case c;
    c.number = path.filename().string().substr(0, 2);
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        // Everything from '#' on is a comment. Without one, find gives npos and substr keeps the
        // whole line.
        std::istringstream words(line.substr(0, line.find('#')));
        std::vector<std::string> w;
        for (std::string word; words >> word;)
            w.push_back(word);
        if (w.empty())
            continue;
        // Word 0 is the command, so its arguments count from 1.
        const auto d = [&](size_t i) { return std::stod(w[i]); };
        // A "group" line's word 13 is skipped: the category is word 12 and the half sizes are 14
        // and 15. A "row" gives a count, flags, a start and a step between particles: count 3,
        // start (100, 50), step (10, 0) makes particles at x 100, 110 and 120. A category goes
        // through U32 first, so 0xFFFFFFFF arrives as -1.
        if (w[0] == "scale")
            c.scale = d(1);
        else if (w[0] == "gravity")
            c.gravityX = d(1), c.gravityY = d(2);
        else if (w[0] == "floor")
            c.floor = d(1);
        else if (w[0] == "radius" || w[0] == "density" || w[0] == "damping" || w[0] == "gravity_scale")
            c.settings.emplace_back(w[0], d(1));
        else if (w[0] == "static")
            c.statics.push_back({d(1), d(2), d(3), d(4)});
        else if (w[0] == "body")
            c.body = {d(1), d(2), d(3), d(4), d(5)};
        else if (w[0] == "group")
            c.groups.push_back(Group{U32(w[1]), U32(w[2]), d(3), d(4), d(5), d(6), d(7), d(8), U32(w[9]), d(10),
                                     d(11), int32_t(U32(w[12])), d(14), d(15)});
        else if (w[0] == "row")
            for (int k = 0; k < int(d(1)); ++k)
                c.singles.push_back(Single{U32(w[2]), d(3) + k * d(5), d(4) + k * d(6), U32(w[7]), d(8),
                                           int32_t(U32(w[9]))});
        else if (w[0] == "dump")
            c.dumps.push_back(int(d(1)));
        else if (w[0] == "end")
            c.end = int(d(1));
        else
            ADD_FAILURE() << path << ": unknown command " << w[0];
    }
    return c;
}

// ---- the game: the case set up in Room Start, records printed after the listed steps ----

std::string Lit(double v)
{
    std::ostringstream s;
    // Seventeen significant digits bring a double back to exactly the same value when the text is
    // parsed again.
    s.precision(17);
    s << v;
    std::string text = s.str();
    // A whole number prints without a point, so 5 becomes "5.0" to read as a double. Text with an
    // exponent, or "nan" and "inf" (both have an 'n'), is left alone.
    if (text.find_first_of(".en") == std::string::npos)
        text += ".0";
    return "    push.d " + text + "\n    conv.d.v\n";
}
// Nothing is escaped, so the text must hold no quotes or backslashes.
std::string Quote(const std::string& s) { return "    push.s \"" + s + "\"\n    conv.s.v\n"; }
std::string Var(const std::string& name) { return "    push.v " + name + "\n"; }
// Each argument is itself code that leaves one value on the stack. They are emitted last to first,
// so the first argument ends on top: Run("f", {A, B}) gives B, A, then "call.i f, 2". Nested calls
// therefore also run from the last argument to the first.
std::string Run(const std::string& name, std::vector<std::string> args)
{
    std::string code;
    for (auto it = args.rbegin(); it != args.rend(); ++it)
        code += *it;
    return code + "    call.i " + name + ", " + std::to_string(args.size()) + "\n";
}
// Joins from the left: three parts give A, B, add, C, add. At least one part is needed, and all
// must be strings for the add to join them, which is why callers wrap numbers in string or
// string_format.
std::string Cat(std::vector<std::string> parts)
{
    std::string code = parts[0];
    for (size_t i = 1; i < parts.size(); ++i)
        code += parts[i] + "    add.v.v\n";
    return code;
}
// Turns an expression into a statement by popping its result; a call left without this would leave
// a value on the stack.
std::string Drop(const std::string& expr) { return expr + "    popz.v\n"; }
std::string Store(const std::string& name, const std::string& expr) { return expr + "    pop.v.v " + name + "\n"; }
std::string Fixed(const std::string& expr, int places) { return Run("string_format", {expr, Lit(0), Lit(places)}); }

// Every particle (and each group's, and the box) as 24 bytes a particle in base64.
std::string DumpCode(const Case& c, int step)
{
    const std::string s = std::to_string(step);
    // Prints one record: the head, the count and the first count * 24 bytes of the buffer. The
    // seek back to the start comes before the fill because the data is written at the buffer's
    // position, while the encoder reads from offset 0. With no particles the base64 part is empty,
    // which ReadRecords allows for.
    const auto records = [&](const std::string& head, const std::string& count, const std::string& fill) {
        return Store("global.n", count) + Drop(Run("buffer_seek", {Var("global.buf"), Lit(0), Lit(0)})) + Drop(fill) +
               Drop(Run("show_debug_message",
                        {Cat({Quote(head), Run("string", {Var("global.n")}), Quote(" "),
                              Run("buffer_base64_encode", {Var("global.buf"), Lit(0),
                                                           Var("global.n") + Lit(24) + "    mul.v.v\n"})})}));
    };
    // Mask 15 asks for flags (4 bytes), position (8), velocity (8) and colour (4), which makes the
    // 24 bytes a particle that Decode expects. Changing the mask means changing both the 24 here
    // and the offsets there.
    std::string code = records("ALL " + s + " ", Run("physics_particle_count", {}),
                               Run("physics_particle_get_data", {Var("global.buf"), Lit(15)}));
    // Records carry the group's place in the case file, k, rather than the handle the runner
    // returned; the handle stays in global.g<k>.
    for (size_t k = 0; k < c.groups.size(); ++k) {
        const std::string g = Var("global.g" + std::to_string(k));
        code += records("GRP " + s + " " + std::to_string(k) + " ", Run("physics_particle_group_count", {g}),
                        Run("physics_particle_group_get_data", {g, Var("global.buf"), Lit(15)}));
        code += Drop(Run("show_debug_message", {Cat({Quote("ANG " + s + " " + std::to_string(k) + " "),
                                                     Fixed(Run("physics_particle_group_get_angle", {g}), 6)})}));
    }
    // The box's place is read from its instance, whose fixed id GameJson sets, and is printed in
    // room units.
    if (!c.body.empty())
        code += Drop(Run("show_debug_message", {Cat({Quote("BODY " + s + " "), Fixed(Var("100003.x"), 4), Quote(" "),
                                                     Fixed(Var("100003.y"), 4)})}));
    return code;
}

std::string SetupCode(const Case& c)
{
    std::string code;
    // Settings go first because the radius in force when a group is made decides the lattice it is
    // filled on.
    for (const auto& [name, value] : c.settings)
        code += Drop(Run("physics_particle_set_" + name, {Lit(value)}));
    // The static boxes all hang on the ground instance at (0, 0), so the offsets given to the bind
    // are room positions. One global is reused for every fixture, each being deleted once bound.
    for (const auto& s : c.statics) {
        code += Store("global.f", Run("physics_fixture_create", {}));
        code += Drop(Run("physics_fixture_set_box_shape", {Var("global.f"), Lit(s[2]), Lit(s[3])}));
        code += Drop(Run("physics_fixture_bind_ext", {Var("global.f"), Lit(100002), Lit(s[0]), Lit(s[1])}));
        code += Drop(Run("physics_fixture_delete", {Var("global.f")}));
    }
    // No offset is given here: the box's place comes from its instance in GameJson, and only the
    // half sizes and density are taken from the case.
    if (!c.body.empty()) {
        code += Store("global.f", Run("physics_fixture_create", {}));
        code += Drop(Run("physics_fixture_set_box_shape", {Var("global.f"), Lit(c.body[2]), Lit(c.body[3])}));
        code += Drop(Run("physics_fixture_set_density", {Var("global.f"), Lit(c.body[4])}));
        code += Drop(Run("physics_fixture_bind", {Var("global.f"), Lit(100003)}));
        code += Drop(Run("physics_fixture_delete", {Var("global.f")}));
    }
    for (size_t k = 0; k < c.groups.size(); ++k) {
        const Group& g = c.groups[k];
        code += Drop(Run("physics_particle_group_begin",
                         {Lit(g.flags), Lit(g.groupFlags), Lit(g.x), Lit(g.y), Lit(g.angle), Lit(g.vx), Lit(g.vy),
                          Lit(g.angularVelocity), Lit(g.colour), Lit(g.alpha), Lit(g.strength), Lit(g.category)}));
        code += Drop(Run("physics_particle_group_box", {Lit(g.halfWidth), Lit(g.halfHeight)}));
        code += Store("global.g" + std::to_string(k), Run("physics_particle_group_end", {}));
    }
    for (const Single& p : c.singles)
        code += Drop(Run("physics_particle_create", {Lit(p.flags), Lit(p.x), Lit(p.y), Lit(0), Lit(0), Lit(p.colour),
                                                     Lit(p.alpha), Lit(p.category)}));
    // The buffer must exist before the dump of step 0 below, and every later dump reuses it.
    code += Store("global.buf", Run("buffer_create", {Lit(4096), Lit(1), Lit(1)}));
    code += Store("global.step", Lit(0));
    // Step 0 has to be printed from setup, since the counter already stands at 1 when the tick
    // code first looks at it.
    if (std::count(c.dumps.begin(), c.dumps.end(), 0))
        code += DumpCode(c, 0);
    return code;
}

std::string TickCode(const Case& c)
{
    // The counter goes up before the comparisons, so the first tick is step 1.
    std::string code = "    push.v global.step\n    pushi.e 1\n    add.i.v\n    pop.v.v global.step\n";
    // The set puts the steps in order and merges repeats, so a step listed twice is printed once.
    const std::set<int> steps(c.dumps.begin(), c.dumps.end());
    int n = 0;
    for (int step : steps) {
        if (step == 0)
            continue;
        // Every block needs a label of its own: dumps at 30 and 60 use skip0 and skip1, each
        // placed just after the block it jumps over.
        const std::string skip = "skip" + std::to_string(n++);
        code += "    push.v global.step\n    pushi.e " + std::to_string(step) + "\n    set.i.v ==\n    bf " + skip + "\n";
        code += DumpCode(c, step) + skip + ":\n";
    }
    // The end is tested after the dumps, so a dump listed for the last step is still printed
    // before game_end is called.
    code += "    push.v global.step\n    pushi.e " + std::to_string(c.end) + "\n    set.i.v >=\n    bf done\n";
    return code + Drop(Run("game_end", {})) + "done:\n";
}

std::string GameJson(const Case& c)
{
    // Objects are numbered by their place in the list: controller 0, ground 1, box 2. The instance
    // ids are fixed because the generated code names 100002 and 100003 directly.
    std::ostringstream j;
    j.precision(17);
    j << R"({"header": {"name": "Particles", "display_name": "Particles", "room_order": [0], "game_speed": 60,)"
      << R"( "last_instance_id": 100003},)"
      << R"( "objects": [{"name": "controller", "events": [{"type": 7, "subtype": 4, "code": "setup"},)"
      << R"( {"type": 3, "subtype": 2, "code": "tick"}]}, {"name": "ground"},)"
      // The box meets the ground only where the two share a Collision event.
      << R"( {"name": "box", "physics": {"density": 0.5}, "events": [{"type": 4, "subtype": 1, "code": "touched"}]}],)"
      << R"( "rooms": [{"name": "particles", "width": 640, "height": 640, "speed": 60, "physics": true,)"
      << R"( "gravity_x": )" << c.gravityX << R"(, "gravity_y": )" << c.gravityY << R"(, "pixels_to_metres": )" << c.scale
      << R"(, "instances": [{"x": 0, "y": 0, "object": 1, "id": 100002},)";
    // Instances are placed on whole room units, so a box at 320.4 starts at 320. The trailing
    // comma is valid because the controller's instance always follows.
    if (!c.body.empty())
        j << R"({"x": )" << std::lround(c.body[0]) << R"(, "y": )" << std::lround(c.body[1])
          << R"(, "object": 2, "id": 100003},)";
    j << R"({"x": 0, "y": 0, "object": 0, "id": 100001}]}]})";
    return j.str();
}

// ---- the records the game printed, and the figures taken from them ----

struct Particle
{
    uint32_t flags;
    double x, y, vx, vy; // metres, m/s
    int r, g, b;
};

// Keyed by step, or by step and group index. A step that was never printed is simply absent, and
// FiguresOf turns that into NaN or an empty cloud.
struct Records
{
    std::map<int, std::vector<Particle>> all;
    std::map<std::pair<int, int>, std::vector<Particle>> groups;
    std::map<int, int> counts;
    std::map<std::pair<int, int>, double> angles; // radians
    std::map<int, std::pair<double, double>> body; // metres
};

std::vector<Particle> Decode(const std::string& text, double scale)
{
    const std::string raw = Base64_DecodeText(text.c_str());
    std::vector<Particle> out;
    // Stops before a trailing piece shorter than a full record, so truncated text yields fewer
    // particles and never reads past the end.
    for (size_t at = 0; at + 24 <= raw.size(); at += 24) {
        uint32_t flags, colour;
        float f[4];
        // memcpy is used because the bytes of a string carry no alignment for an integer or a
        // float.
        std::memcpy(&flags, raw.data() + at, 4);
        std::memcpy(f, raw.data() + at + 4, 16);
        std::memcpy(&colour, raw.data() + at + 20, 4);
        // Positions and speeds arrive in room units and leave in metres. The colour is laid out as
        // alpha, red, green, blue from the top byte: 0x7F112233 gives r 0x11, g 0x22, b 0x33.
        out.push_back(Particle{flags, f[0] * scale, f[1] * scale, f[2] * scale, f[3] * scale, int(colour >> 16 & 0xFF),
                               int(colour >> 8 & 0xFF), int(colour & 0xFF)});
    }
    return out;
}

// Picks the records out of whatever else the runner prints: lines with another first word, or too
// few words, are passed over.
Records ReadRecords(const std::string& output, double scale)
{
    Records r;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream in(line);
        std::vector<std::string> w;
        for (std::string word; in >> word;)
            w.push_back(word);
        // Three words are enough: with a count of 0 the base64 text is empty and the fourth word
        // is missing. GRP lines allow for the same with one word more.
        if (w.size() >= 3 && w[0] == "ALL") {
            r.counts[std::stoi(w[1])] = std::stoi(w[2]);
            r.all[std::stoi(w[1])] = Decode(w.size() > 3 ? w[3] : "", scale);
        } else if (w.size() >= 4 && w[0] == "GRP") {
            r.groups[{std::stoi(w[1]), std::stoi(w[2])}] = Decode(w.size() > 4 ? w[4] : "", scale);
        } else if (w.size() == 4 && w[0] == "ANG") {
            // The game prints degrees, while the figures are in radians: 90 becomes 1.5708.
            r.angles[{std::stoi(w[1]), std::stoi(w[2])}] = std::stod(w[3]) * M_PI / 180.0;
        } else if (w.size() == 4 && w[0] == "BODY") {
            r.body[std::stoi(w[1])] = {std::stod(w[2]) * scale, std::stod(w[3]) * scale};
        }
    }
    return r;
}

// Marks a figure that could not be taken. Within refuses NaN, so missing data fails the comparison
// and cannot pass as a zero.
const double kNaN = std::nan("");

double Mean(const std::vector<double>& v)
{
    double sum = 0;
    for (double x : v)
        sum += x;
    return v.empty() ? kNaN : sum / double(v.size());
}

template <typename Get> std::vector<double> Each(const std::vector<Particle>& ps, Get get)
{
    std::vector<double> out;
    for (const Particle& p : ps)
        out.push_back(get(p));
    return out;
}

// Measured between particle centres, so the radius is not included and a single particle has an
// extent of 0.
double Extent(const std::vector<double>& v)
{
    if (v.empty())
        return kNaN;
    const auto [low, high] = std::minmax_element(v.begin(), v.end());
    return *high - *low;
}
double Max(const std::vector<double>& v) { return v.empty() ? kNaN : *std::max_element(v.begin(), v.end()); }
double ExtentX(const std::vector<Particle>& ps) { return Extent(Each(ps, [](const Particle& p) { return p.x; })); }
double ExtentY(const std::vector<Particle>& ps) { return Extent(Each(ps, [](const Particle& p) { return p.y; })); }
std::vector<double> Heights(const std::vector<Particle>& ps, double floor)
{
    // y grows downwards, so a particle above the floor has a positive height. Both values must
    // already be in metres.
    return Each(ps, [&](const Particle& p) { return floor - p.y; });
}
double MeanSpeed(const std::vector<Particle>& ps)
{
    return Mean(Each(ps, [](const Particle& p) { return std::hypot(p.vx, p.vy); }));
}
double CentreY(const std::vector<Particle>& ps) { return Mean(Each(ps, [](const Particle& p) { return p.y; })); }

// The rotation that best carries the first cloud onto the second.
double Turned(const std::vector<Particle>& before, const std::vector<Particle>& after)
{
    // Taking each cloud relative to its own centre removes the movement and leaves only the
    // rotation.
    const double cx0 = Mean(Each(before, [](const Particle& p) { return p.x; }));
    const double cy0 = CentreY(before);
    const double cx1 = Mean(Each(after, [](const Particle& p) { return p.x; }));
    const double cy1 = CentreY(after);
    // s sums the cross products and c the dot products of matching offsets, and their atan2 is the
    // least-squares angle. An offset (1, 0) that becomes (0, 1) gives s = 1, c = 0 and so a
    // quarter turn. Particles are paired by index, so both dumps must list them in the same order.
    double s = 0, c = 0;
    for (size_t i = 0; i < std::min(before.size(), after.size()); ++i) {
        const double x0 = before[i].x - cx0, y0 = before[i].y - cy0, x1 = after[i].x - cx1, y1 = after[i].y - cy1;
        s += x0 * y1 - y0 * x1;
        c += x0 * x1 + y0 * y1;
    }
    return std::atan2(s, c);
}

// The largest change of a distance between two particles (every third one, all pairs).
double ShapeChange(const std::vector<Particle>& before, const std::vector<Particle>& after)
{
    // Distances within a cloud do not change when it moves or turns as a whole, so anything above
    // rounding is deformation. Two empty clouds give 0, which would look like a perfect result;
    // the caller checks for them first.
    double worst = 0;
    const size_t n = std::min(before.size(), after.size());
    // Taking every third particle cuts the pairs to about a ninth: 300 particles give 100 samples
    // and 4,950 pairs.
    for (size_t i = 0; i < n; i += 3) {
        for (size_t j = i + 3; j < n; j += 3) {
            const double d0 = std::hypot(before[i].x - before[j].x, before[i].y - before[j].y);
            const double d1 = std::hypot(after[i].x - after[j].x, after[i].y - after[j].y);
            worst = std::max(worst, std::fabs(d1 - d0));
        }
    }
    return worst;
}

// The mean extent along the diagonals over that along the axes: 1.41 for a square lined up with
// the axes, 1 for a disc.
double Roundness(const std::vector<Particle>& ps)
{
    if (ps.empty())
        return kNaN;
    // Dividing by the root of two turns x + y and x - y into true lengths along the diagonals. A
    // square of side 1 then measures 1.41 on both, against 1 on the axes.
    const double d1 = Extent(Each(ps, [](const Particle& p) { return (p.x + p.y) / std::sqrt(2.0); }));
    const double d2 = Extent(Each(ps, [](const Particle& p) { return (p.x - p.y) / std::sqrt(2.0); }));
    const double axes = (ExtentX(ps) + ExtentY(ps)) / 2;
    // A lone particle has no extent on either axis, so there is no ratio to give.
    return axes > 0 ? (d1 + d2) / 2 / axes : kNaN;
}

using Figures = std::map<std::string, double>;

// The names built here must match those in kit_figures.txt exactly, and the part before the colon
// picks the tolerance in Within. The earlier cases' figures are passed in because case 07 is
// measured against case 01.
Figures FiguresOf(const Case& c, const Records& r, const std::map<std::string, Figures>& earlier)
{
    const double floor = c.floor * c.scale;
    const auto all = [&](int step) {
        const auto found = r.all.find(step);
        return found != r.all.end() ? found->second : std::vector<Particle>{};
    };
    const auto count = [&](int step) {
        const auto found = r.counts.find(step);
        return found != r.counts.end() ? double(found->second) : kNaN;
    };
    Figures f;
    const std::string& n = c.number;
    if (n == "01") {
        f["extent:x@30"] = ExtentX(all(30));
        for (int s : {60, 180}) {
            const std::string at = "@" + std::to_string(s);
            f["count:" + std::to_string(s)] = count(s);
            f["height:mean" + at] = Mean(Heights(all(s), floor));
            f["height:max" + at] = Max(Heights(all(s), floor));
            f["extent:x" + at] = ExtentX(all(s));
            f["speed:mean" + at] = MeanSpeed(all(s));
        }
    } else if (n == "02") {
        f["height:mean@0"] = Mean(Heights(all(0), floor));
        f["height:mean@300"] = Mean(Heights(all(300), floor));
        f["height:max@300"] = Max(Heights(all(300), floor));
    } else if (n == "03" || n == "04") {
        // Each ratio compares the body with its own start, so the case must dump step 0 as well as
        // step 200.
        f["ratio:width@200"] = ExtentX(all(200)) / ExtentX(all(0));
        f["ratio:height@200"] = ExtentY(all(200)) / ExtentY(all(0));
        f["height:centre@200"] = floor - CentreY(all(200));
    } else if (n == "05") {
        const auto angle = r.angles.find({20, 0});
        f["angle:group@20"] = angle != r.angles.end() ? angle->second : kNaN;
        // The same rotation is taken twice, from the group's own angle above and from where its
        // particles went, so an angle that disagrees with the motion shows up.
        f["angle:particles@20"] = all(0).empty() ? kNaN : Turned(all(0), all(20));
        f["shape:change@200"] = all(0).empty() || all(200).empty() ? kNaN : ShapeChange(all(0), all(200));
        f["height:centre@200"] = floor - CentreY(all(200));
    } else if (n == "06") {
        f["extent:width@300"] = ExtentX(all(300));
        f["height:max@300"] = Max(Heights(all(300), floor));
        f["height:mean@300"] = Mean(Heights(all(300), floor));
    } else if (n == "07") {
        // Case 01 must have been worked out already; if it has not, the ratios below become NaN
        // and fail.
        const Figures water = earlier.count("01") ? earlier.at("01") : Figures{};
        for (int s : {30, 60}) {
            const std::string at = "@" + std::to_string(s);
            f["extent:x" + at] = ExtentX(all(s));
            const auto w = water.find("extent:x" + at);
            f["ratio:x" + at + "_over_water"] = w != water.end() ? ExtentX(all(s)) / w->second : kNaN;
        }
        f["speed:mean@60"] = MeanSpeed(all(60));
    } else if (n == "08") {
        f["ratio:sides@200"] = ExtentX(all(200)) / ExtentY(all(200));
        f["ratio:round@0"] = Roundness(all(0));
        f["ratio:round@200"] = Roundness(all(200));
        f["extent:x@200"] = ExtentX(all(200));
    } else if (n == "09") {
        f["count:100"] = count(100);
        // Starts as NaN when either dump is empty. The loop then has nothing to run over, so the
        // figure stays NaN and does not read as "nothing moved".
        double moved = all(0).empty() || all(100).empty() ? kNaN : 0.0;
        for (size_t i = 0; i < std::min(all(0).size(), all(100).size()); ++i)
            moved = std::max(moved, std::hypot(all(0)[i].x - all(100)[i].x, all(0)[i].y - all(100)[i].y));
        f["moved:max@100"] = moved;
    } else if (n == "10") {
        // Compares the count before and after one step, since particles marked for deletion are
        // still counted until the next step removes them.
        f["count:0"] = count(0);
        f["count:1"] = count(1);
    } else if (n == "11") {
        const auto body = r.body.find(300);
        f["height:box@300"] = body != r.body.end() ? floor - body->second.second : kNaN;
        f["height:water_top@300"] = Max(Heights(all(300), floor));
    } else if (n == "12") {
        // Group 0 of the case file must be the red one and group 1 the blue one. The mean red and
        // blue of each show how far the colours have mixed by step 100.
        for (const auto& [k, name] : {std::pair<int, const char*>{0, "red"}, {1, "blue"}}) {
            const auto found = r.groups.find({100, k});
            const std::vector<Particle> ps = found != r.groups.end() ? found->second : std::vector<Particle>{};
            f[std::string("colour:") + name + "_group_r@100"] = Mean(Each(ps, [](const Particle& p) { return p.r; }));
            f[std::string("colour:") + name + "_group_b@100"] = Mean(Each(ps, [](const Particle& p) { return p.b; }));
        }
    }
    return f;
}

// Relative and absolute tolerance by the figure's kind: a figure holds when it lies within the
// wider of the two. Moving the cases' starts by a few millimetres moves the kit's own figures by
// up to 17 %.
bool Within(const std::string& name, double reference, double got)
{
    // The first number is relative, the second absolute in the figure's own unit. A height of 2 m
    // may be off by 0.3 (15 %), one of 0.2 m by 0.05, as 15 % would be only 0.03. Counts must
    // match exactly.
    static const std::map<std::string, std::pair<double, double>> kTolerance = {
        {"count", {0.0, 0.0}},   {"height", {0.15, 0.05}}, {"extent", {0.15, 0.05}},
        {"speed", {0.15, 0.10}}, {"ratio", {0.20, 0.05}},  {"angle", {0.15, 0.10}},
        {"moved", {0.0, 0.01}},  {"shape", {0.0, 0.02}},   {"colour", {0.15, 13.0}}};
    // The kind is the text before the colon: "extent:x@30" gives "extent". A kind not in the table
    // makes at() throw.
    const auto [relative, absolute] = kTolerance.at(name.substr(0, name.find(':')));
    if (std::isnan(reference) || std::isnan(got))
        return false;
    // The tiny addition keeps rounding from failing a figure that lies right on its limit.
    return std::fabs(got - reference) <= std::max(relative * std::fabs(reference), absolute) + 1e-9;
}

} // namespace

TEST(PhysicsParticlesReference, EveryFigureLiesWithinItsToleranceOfTheKits)
{
    const std::filesystem::path fixtures = TestsSourceDir() / "fixtures" / "particles";
    std::map<std::string, Figures> kit;
    std::ifstream figures(fixtures / "kit_figures.txt");
    for (std::string line; std::getline(figures, line);) {
        // Each line holds a case number, a figure's name and its value. A line that does not parse
        // is skipped here, and the total checked at the end of the test reveals the loss.
        std::istringstream in(line.substr(0, line.find('#')));
        std::string number, name;
        double value;
        if (in >> number >> name >> value)
            kit[number][name] = value;
    }
    std::vector<std::filesystem::path> cases;
    for (const auto& entry : std::filesystem::directory_iterator(fixtures / "cases"))
        cases.push_back(entry.path());
    // Directory order is unspecified. Sorting makes the table stable and puts case 01 before case
    // 07, which needs its figures.
    std::sort(cases.begin(), cases.end());
    ASSERT_EQ(cases.size(), 12u);

    // Every case's game plays at once, each in a runner of its own.
    struct Play
    {
        // Members are destroyed in reverse order, so the runner object goes before the directory
        // its game was written to.
        Case c;
        TempDir dir;
        std::unique_ptr<ChildProcess> runner;
    };
    std::vector<std::unique_ptr<Play>> plays;
    for (const auto& path : cases) {
        auto play = std::make_unique<Play>();
        play->c = ReadCase(path);
        tools::GameDataBuilder builder;
        // The three .code names must match the ones GameJson gives to the events. The "touched"
        // code only exits, since that event needs to exist but has nothing to do.
        builder.AddAssembly(".code setup\n" + SetupCode(play->c) + "\n.code tick\n" + TickCode(play->c) +
                            "\n.code touched\n    exit.i\n");
        tools::LoadGameDescription(builder, GameJson(play->c));
        const std::string game = WriteBuiltGame(builder, play->dir.Path().string());
        play->runner = std::make_unique<ChildProcess>(RunnerExePath(), std::vector<std::string>{"-game", game},
                                                      play->dir.Path().string());
        plays.push_back(std::move(play));
    }

    std::map<std::string, Figures> ours;
    int held = 0, total = 0;
    std::ostringstream table;
    // The games already run side by side; waiting for them in sorted order only fixes the order in
    // which they are judged.
    for (const auto& play : plays) {
        const Case& c = play->c;
        SCOPED_TRACE("case " + c.number);
        const ProcessResult run = play->runner->Wait();
        // A failed run ends the whole test here, because a game that did not finish may have
        // printed only part of its records.
        ASSERT_EQ(run.exitCode, 0) << run.err;
        ours[c.number] = FiguresOf(c, ReadRecords(run.out + run.err, c.scale), ours);
        // The reference list decides what is judged: a figure it names that FiguresOf did not
        // produce counts as NaN and fails, while one it does not name is ignored.
        for (const auto& [name, reference] : kit[c.number]) {
            const auto found = ours[c.number].find(name);
            const double got = found != ours[c.number].end() ? found->second : kNaN;
            const bool ok = Within(name, reference, got);
            held += ok;
            ++total;
            table << c.number << " " << name << " kit " << reference << " runner " << got << (ok ? "" : "  OUT") << "\n";
            EXPECT_TRUE(ok) << name << ": the kit's " << reference << ", the runner's " << got;
        }
    }
    std::printf("%sparticles: %d of %d figures within tolerance\n", table.str().c_str(), held, total);
    // Guards against figures dropping out unnoticed, for instance through an unreadable line in
    // the reference file. Adding or removing a reference figure means changing this number.
    EXPECT_EQ(total, 46);
}
