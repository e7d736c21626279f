#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "Basics.h"
#include "Explosions.h"
#include "Interface.h"
#include "recorder.h"
#include "test_support.h"

namespace {

// Equal including the sign of zero: a step drawn as -0 must stay -0.
bool same(float a, float b)
{
    return a == b && std::signbit(a) == std::signbit(b);
}

bool same(const P& a, const P& b)
{
    return same(a.x, b.x) && same(a.y, b.y) && same(a.z, b.z);
}

void expectSame(const std::vector<P>& got, const std::vector<P>& want)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_TRUE(same(got[i], want[i])) << "point " << i << ": " << got[i] << " want " << want[i];
}

P plus(const P& a, const P& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

// What an explosion holds besides its lists; == compares exactly, << writes it whole.
struct Fields {
    P centre;
    float radius;
    int numParticles;
    P colour;
    int isUpdating, exploded;
    bool operator==(const Fields& o) const
    {
        return centre == o.centre && radius == o.radius && numParticles == o.numParticles && colour == o.colour &&
               isUpdating == o.isUpdating && exploded == o.exploded;
    }
};

std::ostream& operator<<(std::ostream& out, const Fields& f)
{
    return out << "centre " << f.centre << ", radius " << f.radius << ", " << f.numParticles << " particles, colour "
               << f.colour << ", isUpdating " << f.isUpdating << ", exploded " << f.exploded;
}

// The nodes of both of an explosion's lists, for checking that they are freed.
std::vector<const void*> listNodes(const Explosion& e)
{
    std::vector<const void*> nodes = nodesOf(e.particles);
    const std::vector<const void*> steps = nodesOf(e.directions);
    nodes.insert(nodes.end(), steps.begin(), steps.end());
    return nodes;
}

Fields fieldsOf(const Explosion& e)
{
    return {{e.centreX, e.centreY, e.centreZ},    e.radius,     e.numParticles,
            {e.color[0], e.color[1], e.color[2]}, e.isUpdating, e.exploded};
}

// --- The particle steps at the pinned second ---

// The second the clock is pinned to while these tests run, and so the seed of every explosion
// they build.
constexpr time_t kSeed = 1700000001;

// The first draw after seeding with kSeed, 2128488330, % 50: the particle count a new bomb gets.
constexpr int kCountAtSeed = 30;

// What an explosion built at kSeed draws, worked out once from the C library's rand() sequence
// for that seed. Each component takes two draws, a sign (odd +, even -) and a magnitude (0 to 9,
// times 0.005), in the order x, y, z; so a zero magnitude after an even sign is -0. The first step
// is not printed (its line is empty); each later one is, on its own line.
struct StepAtSeed {
    P step;
    const char* line;
};
const StepAtSeed kAtSeed[kCountAtSeed] = {
    {{-0.01f, 0.02f, -0.0f}, ""},
    {{0, -0.025f, 0.03f}, "Particle 0's Direction is 0,-0.025,0.03"},
    {{0.03f, -0.04f, 0.025f}, "Particle 1's Direction is 0.03,-0.04,0.025"},
    {{0.025f, -0.015f, 0.025f}, "Particle 2's Direction is 0.025,-0.015,0.025"},
    {{0.025f, -0.025f, -0.025f}, "Particle 3's Direction is 0.025,-0.025,-0.025"},
    {{0, -0.03f, -0.04f}, "Particle 4's Direction is 0,-0.03,-0.04"},
    {{-0.045f, -0.04f, 0.035f}, "Particle 5's Direction is -0.045,-0.04,0.035"},
    {{0.03f, -0.015f, -0.025f}, "Particle 6's Direction is 0.03,-0.015,-0.025"},
    {{-0.015f, -0.0f, 0.01f}, "Particle 7's Direction is -0.015,-0,0.01"},
    {{0.02f, 0.02f, -0.035f}, "Particle 8's Direction is 0.02,0.02,-0.035"},
    {{0.035f, 0.045f, 0.025f}, "Particle 9's Direction is 0.035,0.045,0.025"},
    {{0.005f, -0.005f, -0.045f}, "Particle 10's Direction is 0.005,-0.005,-0.045"},
    {{0.035f, -0.035f, -0.02f}, "Particle 11's Direction is 0.035,-0.035,-0.02"},
    {{-0.0f, -0.02f, -0.035f}, "Particle 12's Direction is -0,-0.02,-0.035"},
    {{-0.045f, 0.035f, 0.015f}, "Particle 13's Direction is -0.045,0.035,0.015"},
    {{-0.035f, -0.025f, -0.035f}, "Particle 14's Direction is -0.035,-0.025,-0.035"},
    {{-0.04f, 0.035f, 0.005f}, "Particle 15's Direction is -0.04,0.035,0.005"},
    {{-0.0f, -0.03f, 0.01f}, "Particle 16's Direction is -0,-0.03,0.01"},
    {{0.025f, -0.005f, -0.03f}, "Particle 17's Direction is 0.025,-0.005,-0.03"},
    {{-0.0f, 0.015f, -0.015f}, "Particle 18's Direction is -0,0.015,-0.015"},
    {{0.03f, -0.015f, -0.0f}, "Particle 19's Direction is 0.03,-0.015,-0"},
    {{0.03f, -0.0f, 0.01f}, "Particle 20's Direction is 0.03,-0,0.01"},
    {{0.01f, -0.015f, -0.02f}, "Particle 21's Direction is 0.01,-0.015,-0.02"},
    {{0.015f, 0.045f, -0.005f}, "Particle 22's Direction is 0.015,0.045,-0.005"},
    {{0.03f, -0.01f, -0.01f}, "Particle 23's Direction is 0.03,-0.01,-0.01"},
    {{0.005f, -0.045f, -0.03f}, "Particle 24's Direction is 0.005,-0.045,-0.03"},
    {{-0.035f, 0.01f, 0.04f}, "Particle 25's Direction is -0.035,0.01,0.04"},
    {{-0.01f, -0.045f, 0.015f}, "Particle 26's Direction is -0.01,-0.045,0.015"},
    {{0, -0.02f, 0.015f}, "Particle 27's Direction is 0,-0.02,0.015"},
    {{-0.03f, 0, 0.025f}, "Particle 28's Direction is -0.03,0,0.025"},
};

// The steps of an explosion of numParts particles built at kSeed: at least one.
std::vector<P> stepsAtSeed(int numParts)
{
    std::vector<P> steps;
    for (int i = 0; i < std::max(numParts, 1); ++i)
        steps.push_back(kAtSeed[i].step);
    return steps;
}

// What building that explosion prints.
std::string linesAtSeed(int numParts)
{
    std::string out;
    for (int i = 1; i < numParts; ++i)
        out += std::string(kAtSeed[i].line) + "\n";
    return out;
}

// Every value a step component can take.
const float kComponents[] = {0,      -0.0f,   0.005f, -0.005f, 0.01f,  -0.01f,  0.015f, -0.015f, 0.02f,  -0.02f,
                             0.025f, -0.025f, 0.03f,  -0.03f,  0.035f, -0.035f, 0.04f,  -0.04f,  0.045f, -0.045f};

// --- Calls ---

// The bomb model's drawing, folded into one step.
Fold bombModel()
{
    return {"bomb.DrawObject", recorded([] { bomb.DrawObject(); })};
}

// The calls Explosion::draw makes: the material in colour; the bomb model at the centre while the
// bomb waits to be set off; then a sphere at each particle.
std::vector<Call> burstDrawing(P colour, std::optional<P> waitingAt, const std::vector<P>& particles)
{
    std::vector<Call> out = {{"glMaterialfv", {GL_FRONT, GL_AMBIENT_AND_DIFFUSE, colour.x, colour.y, colour.z, 1}}};
    if (waitingAt)
        append(out, {{"glPushMatrix"},
                     {"glTranslatef", {waitingAt->x, waitingAt->y, waitingAt->z}},
                     {"bomb.DrawObject"},
                     {"glPopMatrix"}});
    for (const P& p : particles)
        append(
            out,
            {{"glPushMatrix"}, {"glTranslatef", {p.x, p.y, p.z}}, {"glutSolidSphere", {0.2, 2, 2}}, {"glPopMatrix"}});
    return out;
}

struct Particle {
    P position;
    P step;
};

class ExplosionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        freeExplosions();
        pinClock(kSeed);
        recorder::clear();
    }
    void TearDown() override
    {
        freeExplosions();
        unpinClock();
    }

    // A placed explosion appended to Explosions whose particles and steps are the given ones
    // instead of random ones.
    static Explosion& placeBurst(P centre, float radius, const std::vector<Particle>& parts, P colour = {1, 0, 0})
    {
        CoutCapture quiet;
        Explosion explosion(centre.x, centre.y, centre.z, static_cast<int>(parts.size()), colour.x, colour.y, colour.z,
                            radius);
        destroypointList(explosion.particles);
        destroypointList(explosion.directions);
        explosion.particles = makepointList(parts[0].position.x, parts[0].position.y, parts[0].position.z);
        explosion.directions = makepointList(parts[0].step.x, parts[0].step.y, parts[0].step.z);
        for (size_t i = 1; i < parts.size(); ++i) {
            addtopointList(explosion.particles, parts[i].position.x, parts[i].position.y, parts[i].position.z);
            addtopointList(explosion.directions, parts[i].step.x, parts[i].step.y, parts[i].step.z);
        }
        Explosions.push_back(std::move(explosion));
        return Explosions.back();
    }

    static void setOff(Explosion& explosion)
    {
        explosion.exploded = 1;
        explosion.isUpdating = 1;
    }

    // Builds an explosion with the real constructor, appends it to Explosions and returns what
    // it printed.
    static std::string construct(P centre, int numParts, P colour, float radius)
    {
        CoutCapture out;
        Explosions.push_back(Explosion(centre.x, centre.y, centre.z, numParts, colour.x, colour.y, colour.z, radius));
        return out.text();
    }
};

// --- Construction ---

TEST_F(ExplosionTest, ConstructionGivesAPlacedBombWithAllParticlesAtTheCentre)
{
    construct({20, 1.5f, -3}, 7, {0.1f, 0.2f, 0.3f}, 5.0f);
    const Explosion& e = Explosions.back();
    EXPECT_EQ(fieldsOf(e), (Fields{{20, 1.5f, -3}, 5, 7, {0.1f, 0.2f, 0.3f}, 0, 0}));
    expectSame(points(e.particles), std::vector<P>(7, P{20, 1.5f, -3}));
    EXPECT_EQ(lengthLL(e.directions), 7);
    EXPECT_TRUE(recorder::calls().empty());
}

TEST_F(ExplosionTest, DefaultConstructorComplains)
{
    CoutCapture out;
    Explosion unused;
    EXPECT_EQ(out.text(), "Cant spawn an explosion with no parameters!\n");
    EXPECT_TRUE(recorder::calls().empty());
}

TEST_F(ExplosionTest, ParticleCountsStepsAndLines)
{
    struct Case {
        int numParts;
        int particles;
        int lines;
    };
    const Case cases[] = {{-3, 1, 0}, {0, 1, 0}, {1, 1, 0}, {2, 2, 1}, {20, 20, 19}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.numParts);
        freeExplosions();
        const std::string output = construct({1, 2, 3}, c.numParts, {1, 1, 1}, 5.0f);
        const Explosion& e = Explosions.back();
        EXPECT_EQ(e.numParticles, c.numParts);
        EXPECT_EQ(lengthLL(e.particles), c.particles);
        expectSame(points(e.directions), stepsAtSeed(c.numParts));
        EXPECT_EQ(output, linesAtSeed(c.numParts));
        EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), c.lines);
        if (c.lines > 0) {
            EXPECT_EQ(output.rfind("Particle 0's Direction is ", 0), 0u);
            const std::string last = "Particle " + std::to_string(c.lines - 1) + "'s Direction is ";
            EXPECT_NE(output.find(last), std::string::npos);
        }
    }
}

TEST_F(ExplosionTest, NegativeZeroStepIsKeptAndPrintedAsMinusZero)
{
    // At kSeed the ninth step's y and the fourteenth step's x are drawn with the negative sign and
    // magnitude 0.
    const std::string output = construct({0, 0, 0}, 14, {1, 1, 1}, 5.0f);
    const std::vector<P> steps = points(Explosions.back().directions);
    ASSERT_EQ(steps.size(), 14u);
    EXPECT_TRUE(same(steps[8].y, -0.0f));
    EXPECT_TRUE(same(steps[13].x, -0.0f));
    std::istringstream lines(output);
    std::vector<std::string> printed;
    for (std::string line; std::getline(lines, line);)
        printed.push_back(line);
    ASSERT_EQ(printed.size(), 13u);
    EXPECT_EQ(printed[7], "Particle 7's Direction is -0.015,-0,0.01");
    EXPECT_EQ(printed[12], "Particle 12's Direction is -0,-0.02,-0.035");
}

TEST_F(ExplosionTest, EveryStepComponentIsAHalvedHundredth)
{
    construct({0, 0, 0}, 300, {1, 1, 1}, 5.0f);
    for (const P& step : points(Explosions.back().directions))
        for (float component : {step.x, step.y, step.z}) {
            EXPECT_TRUE(std::any_of(std::begin(kComponents), std::end(kComponents), [&](float v) {
                return same(v, component);
            })) << component;
            EXPECT_LE(std::fabs(component), 0.045f);
        }
}

TEST_F(ExplosionTest, ExplosionsBuiltInTheSameSecondDrawTheSameSteps)
{
    construct({0, 0, 0}, 12, {1, 1, 1}, 5.0f);
    construct({5, 5, 5}, 30, {0, 0, 0}, 5.0f);
    const std::vector<P> a = points(Explosions[0].directions);
    const std::vector<P> b = points(Explosions[1].directions);
    ASSERT_EQ(a.size(), 12u);
    ASSERT_EQ(b.size(), 30u);
    expectSame(a, std::vector<P>(b.begin(), b.begin() + 12));
}

TEST_F(ExplosionTest, WipeFreesBothListsAndPrintsOnce)
{
    construct({0, 0, 0}, 5, {1, 1, 1}, 5.0f);
    Explosion e = std::move(Explosions.back());
    Explosions.clear();
    const std::vector<const void*> nodes = listNodes(e);
    ASSERT_EQ(nodes.size(), 10u);
    FreeWatch watch;
    CoutCapture out;
    e.wipe();
    EXPECT_EQ(out.text(), "Destroyed Explosion\n");
    EXPECT_TRUE(watch.freed(nodes));
    EXPECT_TRUE(recorder::calls().empty());
}

// --- One holder per list ---

static_assert(!std::is_copy_constructible_v<Explosion> && !std::is_copy_assignable_v<Explosion>,
              "a copy of an explosion would hold the same lists, to be freed twice");
static_assert(std::is_nothrow_move_constructible_v<Explosion>, "Explosions moves its explosions as it grows");

// Bombs put down one after another: each placed explosion holds its own lists, also after
// Explosions has grown and moved them, what the moves left behind holds none, and the clean-up
// frees every node once.
TEST_F(ExplosionTest, APlacedExplosionIsTheOnlyHolderOfItsLists)
{
    Explosion local(1, 2, 3, 1, 1, 0, 0, 5.0f);
    const std::vector<const void*> localNodes = listNodes(local);
    Explosions.push_back(std::move(local));
    // What the move left behind holds no list.
    EXPECT_EQ(local.particles, nullptr);
    EXPECT_EQ(local.directions, nullptr);
    {
        CoutCapture quiet;
        for (int i = 0; i < 20; ++i)
            makeNewExplosion(float(i), 0, 0, 20, 0.5f, 0.5f, 0.5f, 5.0f);
    }
    ASSERT_EQ(Explosions.size(), 21u);
    EXPECT_EQ(listNodes(Explosions[0]), localNodes);
    std::vector<const void*> all;
    for (const Explosion& e : Explosions) {
        const std::vector<const void*> more = listNodes(e);
        all.insert(all.end(), more.begin(), more.end());
    }
    std::vector<const void*> sorted = all;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "a node held by two explosions";

    CoutCapture out;
    FreeWatch watch;
    local.wipe();
    EXPECT_EQ(watch.frees(), 0u) << "what the move left behind freed nodes";
    explosionCleanUp();
    EXPECT_TRUE(watch.freed(all));
    Explosions.clear();  // already wiped: must not be wiped again
}

// --- Updating and the stop rule ---

TEST_F(ExplosionTest, UpdateOnAPlacedOrFrozenExplosionChangesNothing)
{
    const std::vector<Particle> parts = {{{1, 2, 3}, {0.04f, -0.01f, 0.02f}}, {{1, 2, 3}, {-0.03f, 0, 0.045f}}};
    Explosion& placed = placeBurst({1, 2, 3}, 5.0f, parts);
    placed.updateParticles();
    EXPECT_EQ(placed.isUpdating, 0);
    EXPECT_EQ(placed.exploded, 0);
    expectSame(points(placed.particles), {{1, 2, 3}, {1, 2, 3}});

    Explosion& frozen = placeBurst({1, 2, 3}, 5.0f, parts);
    frozen.exploded = 1;
    frozen.updateParticles();
    expectSame(points(frozen.particles), {{1, 2, 3}, {1, 2, 3}});
    EXPECT_EQ(frozen.isUpdating, 0);
    EXPECT_TRUE(recorder::calls().empty());
}

TEST_F(ExplosionTest, FlyingParticlesTakeOneStepPerUpdate)
{
    const std::vector<Particle> parts = {{{0, 0, 0}, {0.04f, -0.01f, 0.02f}}, {{0, 0, 0}, {-0.03f, -0.0f, 0.045f}}};
    Explosion& e = placeBurst({0, 0, 0}, 5.0f, parts);
    setOff(e);
    std::vector<P> want = {{0, 0, 0}, {0, 0, 0}};
    for (int update = 0; update < 5; ++update) {
        e.updateParticles();
        for (size_t i = 0; i < want.size(); ++i)
            want[i] = plus(want[i], parts[i].step);
        expectSame(points(e.particles), want);
        EXPECT_EQ(e.isUpdating, 1);
    }
}

TEST_F(ExplosionTest, StopsOnceALookAheadPointTouchesTheBoxAroundTheOrigin)
{
    struct Case {
        const char* what;
        P centre;
        float radius;
        Particle trigger;
        bool stops;
    };
    // Centre (20, 0, -3), radius 5: the box is -25..25 in x, -5..5 in y, -8..8 in z.
    const P c = {20, 0, -3};
    const Case cases[] = {
        {"x reaches +25", c, 5, {{24.5f, 0, -3}, {0.25f, 0, 0}}, true},
        {"x short of +25", c, 5, {{24.25f, 0, -3}, {0.25f, 0, 0}}, false},
        {"x reaches -25", c, 5, {{-24.5f, 0, -3}, {-0.25f, 0, 0}}, true},
        {"x far from the centre, well inside the box", c, 5, {{-20, 0, -3}, {-0.25f, 0, 0}}, false},
        {"y reaches +5", c, 5, {{20, 4.5f, -3}, {0, 0.25f, 0}}, true},
        {"y reaches -5", c, 5, {{20, -4.5f, -3}, {0, -0.25f, 0}}, true},
        {"y short of +5", c, 5, {{20, 4.25f, -3}, {0, 0.25f, 0}}, false},
        {"z reaches +8", c, 5, {{20, 0, 7.5f}, {0, 0, 0.25f}}, true},
        {"z reaches -8", c, 5, {{20, 0, -7.5f}, {0, 0, -0.25f}}, true},
        {"z short of -8", c, 5, {{20, 0, -7.25f}, {0, 0, -0.25f}}, false},
        {"z past centre minus radius", c, 5, {{20, 0, 2.5f}, {0, 0, 0.25f}}, false},
        {"negative radius, x reaches +25", c, -5, {{24.5f, 0, -3}, {0.25f, 0, 0}}, true},
        {"negative radius, x short of +25", c, -5, {{24.25f, 0, -3}, {0.25f, 0, 0}}, false},
        {"origin centre, x reaches +5", {0, 0, 0}, 5, {{4.5f, 0, 0}, {0.25f, 0, 0}}, true},
        {"origin centre, z reaches -5", {0, 0, 0}, 5, {{0, 0, -4.5f}, {0, 0, -0.25f}}, true},
        {"origin centre, z short of -5", {0, 0, 0}, 5, {{0, 0, -4.25f}, {0, 0, -0.25f}}, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        freeExplosions();
        // The trigger sits between two ordinary particles: the one after it must still move.
        const Particle ordinary = {k.centre, {0.01f, 0.02f, -0.03f}};
        const std::vector<Particle> parts = {ordinary, k.trigger, ordinary};
        Explosion& e = placeBurst(k.centre, k.radius, parts);
        setOff(e);

        e.updateParticles();
        std::vector<P> want;
        for (const Particle& part : parts)
            want.push_back(plus(part.position, part.step));
        expectSame(points(e.particles), want);
        EXPECT_EQ(e.isUpdating, k.stops ? 0 : 1);

        e.updateParticles();
        if (!k.stops)
            for (size_t i = 0; i < want.size(); ++i)
                want[i] = plus(want[i], parts[i].step);
        expectSame(points(e.particles), want);
    }
}

TEST_F(ExplosionTest, FlightLastsUntilTheStepBeforeTheEdge)
{
    Explosion& e = placeBurst({0, 0, 0}, 1.0f, {{{0, 0, 0}, {0.25f, 0, 0}}, {{0, 0, 0}, {0, 0, 0}}});
    setOff(e);
    int updates = 0;
    while (e.isUpdating == 1 && updates < 100) {
        e.updateParticles();
        ++updates;
    }
    EXPECT_EQ(updates, 3);  // after the third the particle is at 0.75 and looks ahead to 1.0
    e.updateParticles();
    expectSame(points(e.particles), {{0.75f, 0, 0}, {0, 0, 0}});
}

// --- Drawing ---

TEST_F(ExplosionTest, DrawShowsTheBombModelOnlyBeforeDetonation)
{
    const std::vector<Fold> model = {bombModel()};
    Explosion& e =
        placeBurst({2, 0.5f, -1}, 5.0f, {{{2, 0.5f, -1}, {0, 0, 0}}, {{3, 1, -2}, {0, 0, 0}}}, {0.25f, 0.5f, 0.75f});
    e.draw();
    EXPECT_TRUE(
        sameCalls(logged(model), burstDrawing({0.25f, 0.5f, 0.75f}, P{2, 0.5f, -1}, {{2, 0.5f, -1}, {3, 1, -2}})))
        << "placed";

    recorder::clear();
    e.exploded = 1;
    e.draw();
    EXPECT_TRUE(sameCalls(logged(model), burstDrawing({0.25f, 0.5f, 0.75f}, std::nullopt, {{2, 0.5f, -1}, {3, 1, -2}})))
        << "exploded";
}

TEST_F(ExplosionTest, DrawAndUpdateExplosionsGoThroughTheSetInOrder)
{
    const std::vector<Fold> model = {bombModel()};
    Explosion& first = placeBurst({0, 0, 0}, 5.0f, {{{0, 0, 0}, {0.01f, 0, 0}}}, {1, 0, 0});
    setOff(first);
    placeBurst({1, 1, 1}, 5.0f, {{{1, 1, 1}, {0.01f, 0, 0}}}, {0, 1, 0});
    Explosion& third = placeBurst({2, 2, 2}, 5.0f, {{{2, 2, 2}, {0, 0.02f, 0}}}, {0, 0, 1});
    setOff(third);

    updateExplosions();
    expectSame(points(Explosions[0].particles), {{0.01f, 0, 0}});
    expectSame(points(Explosions[1].particles), {{1, 1, 1}});
    expectSame(points(Explosions[2].particles), {{2, 2.02f, 2}});
    EXPECT_TRUE(recorder::calls().empty());

    drawExplosions();
    std::vector<Call> want = burstDrawing({1, 0, 0}, std::nullopt, {{0.01f, 0, 0}});
    append(want, burstDrawing({0, 1, 0}, P{1, 1, 1}, {{1, 1, 1}}));
    append(want, burstDrawing({0, 0, 1}, std::nullopt, {{2, 2.02f, 2}}));
    EXPECT_TRUE(sameCalls(logged(model), want));
}

// --- The set: making, setting off, cleaning up ---

TEST_F(ExplosionTest, MakeNewExplosionDrawsTheCountAndIgnoresTheOneGiven)
{
    const int count = kCountAtSeed;
    const std::vector<P> steps = stepsAtSeed(count);

    placeBurst({9, 9, 9}, 5.0f, {{{9, 9, 9}, {0, 0, 0}}});  // one already there
    std::string output;
    {
        CoutCapture out;
        makeNewExplosion(1, 2, 3, 20, 0.1f, 0.2f, 0.3f, 5.0f);
        makeNewExplosion(-4, 5, -6, 3, 0.4f, 0.5f, 0.6f, 2.5f);
        output = out.text();
    }

    ASSERT_EQ(Explosions.size(), 3u);
    EXPECT_EQ(fieldsOf(Explosions[0]), (Fields{{9, 9, 9}, 5, 1, {1, 0, 0}, 0, 0}));
    EXPECT_EQ(fieldsOf(Explosions[1]), (Fields{{1, 2, 3}, 5, count, {0.1f, 0.2f, 0.3f}, 0, 0}));
    EXPECT_EQ(fieldsOf(Explosions[2]), (Fields{{-4, 5, -6}, 2.5f, count, {0.4f, 0.5f, 0.6f}, 0, 0}));
    for (size_t i = 1; i < 3; ++i) {
        SCOPED_TRACE(i);
        const Explosion& e = Explosions[i];
        EXPECT_EQ(lengthLL(e.particles), std::max(count, 1));
        expectSame(points(e.directions), steps);
        // The count and the first step's x sign come from the same first draw.
        EXPECT_EQ(std::signbit(e.directions->x), count % 2 == 0) << "count " << count;
    }
    EXPECT_EQ(output, linesAtSeed(count) + linesAtSeed(count));
    EXPECT_TRUE(recorder::calls().empty());
}

TEST_F(ExplosionTest, ExplodeWithNothingToSetOffIssuesNoCall)
{
    Explode();
    EXPECT_TRUE(recorder::calls().empty());

    Explosion& frozen = placeBurst({0, 0, 0}, 5.0f, {{{0.5f, 0, 0}, {0.01f, 0, 0}}});
    frozen.exploded = 1;
    Explosion& flying = placeBurst({1, 0, 0}, 5.0f, {{{1.5f, 0, 0}, {0.01f, 0, 0}}});
    setOff(flying);
    recorder::clear();
    Explode();
    EXPECT_TRUE(recorder::calls().empty());
    expectSame(points(Explosions[0].particles), {{0.5f, 0, 0}});
    expectSame(points(Explosions[1].particles), {{1.5f, 0, 0}});
    EXPECT_EQ(Explosions[0].isUpdating, 0);
    EXPECT_EQ(Explosions[1].isUpdating, 1);
}

// Index of each call named name in the log.
std::vector<size_t> positionsOf(const std::string& name)
{
    std::vector<size_t> out;
    const std::vector<GLCall>& calls = recorder::calls();
    for (size_t i = 0; i < calls.size(); ++i)
        if (calls[i].name == name)
            out.push_back(i);
    return out;
}

// True when calls[from, to) draw the bomb model at centre: a translate there not followed by a
// particle sphere.
bool bombDrawnAt(const std::vector<Call>& calls, size_t from, size_t to, const P& centre)
{
    const Call there = {"glTranslatef", {centre.x, centre.y, centre.z}};
    for (size_t i = from; i + 1 < to; ++i)
        if (calls[i] == there && calls[i + 1].name != "glutSolidSphere")
            return true;
    return false;
}

TEST_F(ExplosionTest, ExplodeFlashesAndDrawsOneFramePerPlacedBomb)
{
    const P centres[3] = {{1, 0, 1}, {-2, 0, 3}, {3, 0, -4}};
    const P stepA = {0.01f, 0.02f, 0.03f};
    const P stepB = {-0.045f, 0.005f, -0.0f};
    Explosion& frozen = placeBurst({6, 0, 6}, 5.0f, {{{6.5f, 0, 6}, {0.01f, 0, 0}}});
    frozen.exploded = 1;
    for (const P& c : centres)
        placeBurst(c, 5.0f, {{c, stepA}, {c, stepB}});
    recorder::clear();

    Explode();

    // Three times: white clear, background restored, swap, then one normal frame.
    const std::vector<size_t> flashes = positionsOf("glClearColor");
    ASSERT_EQ(flashes.size(), 6u);
    const std::vector<Call> calls = logged();
    const double clearMask = GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT;
    const std::vector<Call> flash = {{"glClearColor", {1, 1, 1, 0}},
                                     {"glClear", {clearMask}},
                                     {"glClearColor", {0.2f, 0.2f, 0.3f, 0}},
                                     {"glutSwapBuffers"}};
    for (int bombIndex = 0; bombIndex < 3; ++bombIndex) {
        SCOPED_TRACE(bombIndex);
        const size_t at = flashes[2 * bombIndex];
        EXPECT_EQ(flashes[2 * bombIndex + 1], at + 2);
        EXPECT_TRUE(sameCalls(slice(calls, at, flash.size()), flash));

        // The frame: from its clear to the call before the next flash (or the end).
        const size_t frameStart = at + flash.size();
        const size_t frameEnd = bombIndex < 2 ? flashes[2 * bombIndex + 2] : calls.size();
        ASSERT_LT(frameStart + 2, frameEnd);
        EXPECT_TRUE(sameCalls(slice(calls, frameStart, 1), {{"glClear", {clearMask}}}));
        int lookAts = 0, fogs = 0, swaps = 0;
        for (size_t i = frameStart; i < frameEnd; ++i) {
            lookAts += calls[i].name == "gluLookAt";
            fogs += calls[i].name == "glFogi";
            swaps += calls[i].name == "glutSwapBuffers";
        }
        EXPECT_EQ(lookAts, 1);
        EXPECT_EQ(fogs, 1);
        EXPECT_EQ(swaps, 1);
        EXPECT_TRUE(sameCalls(slice(calls, frameEnd - 2, 2), {{"glutSwapBuffers"}, {"glDisable", {GL_LIGHTING}}}));

        // In its own frame the bomb being set off is still drawn as a bomb; earlier ones are not.
        for (int other = 0; other < 3; ++other)
            EXPECT_EQ(bombDrawnAt(calls, frameStart, frameEnd, centres[other]), other >= bombIndex) << "bomb " << other;
        EXPECT_FALSE(bombDrawnAt(calls, frameStart, frameEnd, {6, 0, 6}));
    }

    // The first bomb flew in the second and third frames, the second in the third, the third not yet.
    for (int bombIndex = 0; bombIndex < 3; ++bombIndex) {
        SCOPED_TRACE(bombIndex);
        const Explosion& e = Explosions[size_t(bombIndex) + 1];
        EXPECT_EQ(e.exploded, 1);
        EXPECT_EQ(e.isUpdating, 1);
        P a = centres[bombIndex], b = centres[bombIndex];
        for (int step = 0; step < 2 - bombIndex; ++step) {
            a = plus(a, stepA);
            b = plus(b, stepB);
        }
        expectSame(points(e.particles), {a, b});
    }
    EXPECT_EQ(Explosions[0].isUpdating, 0);
    expectSame(points(Explosions[0].particles), {{6.5f, 0, 6}});
}

TEST_F(ExplosionTest, CleanUpWipesEachExplosionOnce)
{
    {
        CoutCapture out;
        explosionCleanUp();
        EXPECT_EQ(out.text(), "");
    }
    std::vector<const void*> nodes;
    for (int i = 0; i < 3; ++i) {
        const Explosion& e = placeBurst({float(i), 0, 0}, 5.0f, {{{0, 0, 0}, {0, 0, 0}}, {{1, 0, 0}, {0, 0, 0}}});
        const std::vector<const void*> more = listNodes(e);
        nodes.insert(nodes.end(), more.begin(), more.end());
    }
    ASSERT_EQ(nodes.size(), 12u);
    FreeWatch watch;
    CoutCapture out;
    explosionCleanUp();
    EXPECT_EQ(out.text(), "Destroyed Explosion\nDestroyed Explosion\nDestroyed Explosion\n");
    EXPECT_TRUE(watch.freed(nodes));
    EXPECT_TRUE(recorder::calls().empty());
    Explosions.clear();  // already wiped: must not be wiped again
}

}  // namespace
