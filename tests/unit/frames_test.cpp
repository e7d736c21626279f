// GL set-up, reshape, and the normal and snapshot frames: what each leaves in the GL and what
// the frame it swaps in shows, seen through a model of the GL state (gl_state.h) and checked
// against where a camera at the eye, looking at the origin with +Y up, puts things.
#include <gtest/gtest.h>

#include <GL/glut.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "Explosions.h"
#include "GLFunctions.h"
#include "Globals.h"
#include "Input.h"
#include "Interface.h"
#include "gl_state.h"
#include "recorder.h"
#include "test_support.h"
#include "uObject.h"

namespace {

double f(float value)
{
    return static_cast<double>(value);
}

const Vec4 kSceneBackground = {f(0.2f), f(0.2f), f(0.3f), 0.0};
const Vec4 kSnapshotBackground = {f(0.8f), f(0.8f), f(0.8f), 0.0};
constexpr double kClearMask = GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT;
constexpr double kPi = 3.14159265358979323846;
constexpr double kTolerance = 1e-4;  // world units; the frames compute in single precision

// A vertex of the land model that no other drawing uses.
const Vec3 kLandMarker = {123, 45, 67};

// Where a point given in the eye coordinates of a camera at eye, looking at the world origin with
// +Y up, lies in the world: the camera looks down its -Z axis, +X is to its right.
Vec3 worldFromEye(const Vec3& p, const Vec3& eye)
{
    const double distance = std::sqrt(eye[0] * eye[0] + eye[1] * eye[1] + eye[2] * eye[2]);
    const Vec3 forward = {-eye[0] / distance, -eye[1] / distance, -eye[2] / distance};
    // Right is forward turned a quarter about +Y, level with the ground; up completes the frame.
    const double level = std::sqrt(forward[0] * forward[0] + forward[2] * forward[2]);
    const Vec3 right = {-forward[2] / level, 0, forward[0] / level};
    const Vec3 up = {right[1] * forward[2] - right[2] * forward[1], right[2] * forward[0] - right[0] * forward[2],
                     right[0] * forward[1] - right[1] * forward[0]};
    Vec3 world;
    for (size_t i = 0; i < 3; ++i)
        world[i] = eye[i] + p[0] * right[i] + p[1] * up[i] - p[2] * forward[i];
    return world;
}

::testing::AssertionResult near(const Vec3& got, const Vec3& want, double tolerance = kTolerance)
{
    for (size_t i = 0; i < 3; ++i)
        if (!(std::fabs(got[i] - want[i]) <= tolerance))
            return ::testing::AssertionFailure() << "(" << got[0] << ", " << got[1] << ", " << got[2] << ") is not ("
                                                 << want[0] << ", " << want[1] << ", " << want[2] << ")";
    return ::testing::AssertionSuccess();
}

Vec3 xyz(const Vec4& v)
{
    return {v[0], v[1], v[2]};
}

// The coordinates passed for each of drawn, in order.
std::vector<Vec3> givenOf(const std::vector<Drawn>& drawn)
{
    std::vector<Vec3> out;
    for (const Drawn& d : drawn)
        out.push_back(d.given);
    return out;
}

// What the projection shows: a view 45 degrees high and aspect times as wide, from 0.1 (as a
// float) to 100 units in front of the eye. Points on the edges of that view land on the edges of
// the normalised device cube.
void expectView(const GLState& gl, double aspect)
{
    const double halfHeight = std::tan(22.5 * kPi / 180);  // per unit of distance
    const double nearPlane = f(0.1f);
    const Mat4& projection = gl.currentProjection();
    const Vec3 ahead = transformPoint(projection, {0, 0, -10});
    EXPECT_NEAR(ahead[0], 0, 1e-9) << "the line of sight is the centre";
    EXPECT_NEAR(ahead[1], 0, 1e-9) << "the line of sight is the centre";
    EXPECT_NEAR(transformPoint(projection, {0, 10 * halfHeight, -10})[1], 1, 1e-9) << "top edge";
    EXPECT_NEAR(transformPoint(projection, {0, -30 * halfHeight, -30})[1], -1, 1e-9) << "bottom edge";
    EXPECT_NEAR(transformPoint(projection, {10 * aspect * halfHeight, 0, -10})[0], 1, 1e-9) << "right edge";
    EXPECT_NEAR(transformPoint(projection, {-50 * aspect * halfHeight, 0, -50})[0], -1, 1e-9) << "left edge";
    EXPECT_NEAR(transformPoint(projection, {0, 0, -nearPlane})[2], -1, 1e-9) << "near plane";
    EXPECT_NEAR(transformPoint(projection, {0, 0, -100})[2], 1, 1e-9) << "far plane";
}

// A window size to reshape to, with the viewport height and aspect that the view must get.
struct ResizeCase {
    const char* name;
    int width, height;
    double viewportHeight;
    double aspect;
};

// A kind of frame and the background it clears to.
struct FrameCase {
    const char* name;
    void (*frame)();
    Vec4 background;
};

std::ostream& operator<<(std::ostream& out, const ResizeCase& c)
{
    return out << c.name;
}

std::ostream& operator<<(std::ostream& out, const FrameCase& c)
{
    return out << c.name;
}

// The name of a case of a table, as its test is named.
template <typename Case> std::string caseName(const ::testing::TestParamInfo<Case>& tested)
{
    return tested.param.name;
}

class Frames : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The land model holds one triangle with a marker vertex, so its drawing can be found.
        TempDir dir("frames");
        ASSERT_TRUE(dir.ok());
        loadModel(land, dir.write("land.obj", "v 123 45 67\nv 1 0 0\nv 0 0 1\nvn 0 1 0\nf 1//1 2//1 3//1\n"));
    }

    // The start-up state (pen lifted, nothing carried), seen from an eye, a hand, an angle and a
    // pen colour of its own.
    void SetUp() override
    {
        resetState();
        camX = 3;
        camZ = 25;
        mX = 1;
        mZ = -2;
        AngleOfRotation = 30;
        pen = {0.1f, 0.2f, 0.3f};
    }

    void TearDown() override { resetState(); }

    Vec3 eye() const { return {f(camX), f(camY), f(camZ)}; }

    // The GL state after the program's set-up of a 1024 x 768 window and then frames.
    static GLState afterStartAnd(const std::function<void()>& frames)
    {
        recorder::clear();
        InitGL(1024, 768);
        ReSizeGLScene(1024, 768);
        frames();
        return replay(recorder::calls());
    }

    // One shape, one stroke in progress and one flying explosion with known steps.
    void fillScene()
    {
        uObject shape(1, 2, 3, 0.25f, 0.5f, 0.75f);
        shape.AddCoords(4, 5, 6);
        objectList.push_back(std::move(shape));

        storeMovement(7, 8, 9);
        storeMovement(10, 11, 12);

        {
            // The particle count comes from the clock: at this second it is 30.
            pinClock(1700000001);
            CoutCapture quiet;
            makeNewExplosion(2, 1, -3, 10, 0.9f, 0.8f, 0.7f, 1000);
        }
        ASSERT_EQ(Explosions.size(), 1u);
        ASSERT_EQ(lengthLL(Explosions[0].particles), 30);
        Explosion& burst = Explosions[0];
        burst.exploded = 1;
        burst.isUpdating = 1;
        float k = 1;
        for (pointListNode* step = burst.directions; step != nullptr; step = step->next, k += 1) {
            step->x = 0.25f * k;
            step->y = -0.5f;
            step->z = 0.125f;
        }
    }

    static std::vector<float> particleCoordinates()
    {
        std::vector<float> out;
        for (const Explosion& explosion : Explosions)
            for (const pointListNode* p = explosion.particles; p != nullptr; p = p->next) {
                out.push_back(p->x);
                out.push_back(p->y);
                out.push_back(p->z);
            }
        return out;
    }

    static std::vector<float> particlesOneStepOn()
    {
        std::vector<float> out;
        for (const Explosion& explosion : Explosions) {
            const pointListNode* step = explosion.directions;
            for (const pointListNode* p = explosion.particles; p != nullptr && step != nullptr;
                 p = p->next, step = step->next) {
                out.push_back(p->x + step->x);
                out.push_back(p->y + step->y);
                out.push_back(p->z + step->z);
            }
        }
        return out;
    }

    // Each of drawn lies where its coordinates put it in the world, seen by this camera.
    void expectInPlace(const std::vector<Drawn>& drawn) const
    {
        for (const Drawn& d : drawn)
            EXPECT_TRUE(near(worldFromEye(d.eye, eye()), d.given)) << d.kind << " at call " << d.call;
    }

    // The particles drawn, one sphere each, where the explosions hold them now, in the colour of
    // their explosion, lit.
    void expectParticlesShown(const std::vector<Drawn>& spheres) const
    {
        const std::vector<float> at = particleCoordinates();
        ASSERT_EQ(spheres.size() * 3, at.size());
        for (size_t i = 0; i < spheres.size(); ++i) {
            EXPECT_TRUE(near(worldFromEye(spheres[i].eye, eye()), {at[3 * i], at[3 * i + 1], at[3 * i + 2]}))
                << "particle " << i;
            EXPECT_TRUE(spheres[i].state.lit) << "particle " << i;
            EXPECT_EQ(spheres[i].state.material, (Vec4{f(0.9f), f(0.8f), f(0.7f), 1})) << "particle " << i;
        }
    }
};

// What is drawn at either end of a segment: fillScene's one stored shape runs from (1, 2, 3) to
// (4, 5, 6), its stroke from (7, 8, 9) to (10, 11, 12).
std::vector<Drawn> drawnAtEnds(const GLState& gl, const Vec3& first, const Vec3& last)
{
    std::vector<Drawn> out = gl.drawnAt(first);
    const std::vector<Drawn> second = gl.drawnAt(last);
    out.insert(out.end(), second.begin(), second.end());
    return out;
}

// What the frame of the given swap shows: everything drawn after the swap before it.
std::vector<Drawn> shownBySwap(const GLState& gl, int swap)
{
    std::vector<Drawn> out;
    for (const Drawn& d : gl.drawn)
        if (d.swapsBefore == swap)
            out.push_back(d);
    return out;
}

}  // namespace

// --- Set-up and reshape ---

TEST_F(Frames, InitGLSetsTheBackgroundTheDepthTestAndA45DegreeView)
{
    recorder::clear();
    InitGL(1024, 768);
    const GLState gl = replay(recorder::calls());
    EXPECT_EQ(gl.clearColour, kSceneBackground);
    EXPECT_EQ(gl.clearDepth, 1.0);
    EXPECT_EQ(gl.depthFunc, GL_LESS);
    EXPECT_TRUE(gl.on(GL_DEPTH_TEST));
    EXPECT_EQ(gl.shadeModel, GL_SMOOTH);
    EXPECT_EQ(gl.cursor, GLUT_CURSOR_NONE) << "the hand model is the only pointer";
    EXPECT_EQ(gl.matrixMode, GL_MODELVIEW) << "what the frames load and multiply must be the modelview matrix";
    expectView(gl, 1024 / 768.0);
    EXPECT_TRUE(gl.errors.empty());
}

class Resize : public Frames, public ::testing::WithParamInterface<ResizeCase> {};

// The picture fills the new size with the same 45-degree view, as wide as the window's shape
// asks; the size is kept for the pointer mapping with the height that the viewport got: never 0.
TEST_P(Resize, TheViewFillsTheNewSize)
{
    const ResizeCase& c = GetParam();
    recorder::clear();
    InitGL(1024, 768);
    ReSizeGLScene(c.width, c.height);
    const GLState gl = replay(recorder::calls());
    EXPECT_EQ(gl.viewport, (std::array<double, 4>{0, 0, double(c.width), c.viewportHeight}));
    expectView(gl, c.aspect);
    EXPECT_EQ(gl.matrixMode, GL_MODELVIEW);
    EXPECT_EQ(windowWidth, c.width);
    EXPECT_EQ(windowHeight, c.viewportHeight);
}

INSTANTIATE_TEST_SUITE_P(Sizes, Resize,
                         ::testing::Values(ResizeCase{"StartSize", 1024, 768, 768, 1024 / 768.0},
                                           ResizeCase{"Smaller", 800, 600, 600, 800 / 600.0},
                                           ResizeCase{"TallerThanWide", 333, 1000, 1000, 333 / 1000.0},
                                           ResizeCase{"ZeroHeightTakenAsOne", 640, 0, 1, 640.0}),
                         caseName<ResizeCase>);

// --- What either frame shows ---

class EitherFrame : public Frames, public ::testing::WithParamInterface<FrameCase> {};

// A frame clears the picture once, to its background, draws everything it shows with the depth
// test, blending by alpha and smooth lines, and shows it all with one swap; it leaves the camera
// in the modelview matrix and lighting off, for what is drawn between frames (the hover outlines).
TEST_P(EitherFrame, ClearsOnceDrawsThenShowsItAllWithOneSwap)
{
    fillScene();
    const GLState gl = afterStartAnd(GetParam().frame);

    ASSERT_EQ(gl.clears.size(), 1u);
    EXPECT_EQ(gl.clears[0].mask, kClearMask);
    EXPECT_EQ(gl.clears[0].colour, GetParam().background);
    EXPECT_EQ(gl.swaps, 1);
    ASSERT_FALSE(gl.drawn.empty());
    for (const Drawn& d : gl.drawn) {
        SCOPED_TRACE(d.kind + " at call " + std::to_string(d.call));
        EXPECT_GT(d.call, gl.clears[0].call) << "drawn before the clear";
        EXPECT_EQ(d.swapsBefore, 0) << "left for the next frame to show";
        EXPECT_TRUE(d.state.depthTested);
        EXPECT_TRUE(d.state.blended);
        EXPECT_TRUE(d.state.smoothLines);
    }
    EXPECT_EQ(gl.blendFunc, (std::array<double, 2>{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}));
    EXPECT_EQ(gl.shadeModel, GL_SMOOTH);

    EXPECT_FALSE(gl.on(GL_LIGHTING));
    EXPECT_EQ(gl.modelview.size(), 1u) << "a matrix left pushed";
    for (const Vec3& p : {Vec3{0, 0, 0}, Vec3{1, 2, 3}, Vec3{-20, 0, 15}})
        EXPECT_TRUE(near(worldFromEye(transformPoint(gl.currentModelview(), p), eye()), p));
    EXPECT_TRUE(gl.errors.empty());
}

INSTANTIATE_TEST_SUITE_P(Frames, EitherFrame,
                         ::testing::Values(FrameCase{"Normal", DrawGLScene, kSceneBackground},
                                           FrameCase{"Snapshot", drawSaveScene, kSnapshotBackground}),
                         caseName<FrameCase>);

// --- The normal frame ---

TEST_F(Frames, NormalFrameOfAnEmptySceneShowsTheWorkbenchAlone)
{
    recorder::clear();
    drawInterface();
    const GLState workbench = replay(recorder::calls());
    EXPECT_FALSE(workbench.drawnAt(kLandMarker).empty());

    const GLState gl = afterStartAnd(DrawGLScene);
    EXPECT_EQ(givenOf(gl.drawn), givenOf(workbench.drawn));
    for (const Drawn& d : gl.drawnAt(kLandMarker))
        EXPECT_TRUE(d.state.lit);
}

// The landscape and tools, then the stored shapes in their colours and lit, then the stroke
// being drawn in the flat pen colour, then the explosions after this frame's step, lit; each
// where its coordinates put it in the world.
TEST_F(Frames, NormalFrameShowsWorkbenchShapesStrokeAndExplosionsInThatOrder)
{
    fillScene();
    const GLState gl = afterStartAnd(DrawGLScene);

    const std::vector<Drawn> landscape = gl.drawnAt(kLandMarker);
    const std::vector<Drawn> shape = drawnAtEnds(gl, {1, 2, 3}, {4, 5, 6});
    const std::vector<Drawn> stroke = drawnAtEnds(gl, {7, 8, 9}, {10, 11, 12});
    const std::vector<Drawn> particles = gl.drawnOfKind("sphere");
    ASSERT_FALSE(landscape.empty());
    ASSERT_EQ(shape.size(), 2u);
    ASSERT_EQ(stroke.size(), 2u);
    ASSERT_EQ(particles.size(), 30u);

    EXPECT_LT(landscape.back().call, shape.front().call);
    EXPECT_LT(shape.back().call, stroke.front().call);
    EXPECT_LT(stroke.back().call, particles.front().call);

    expectInPlace(shape);
    expectInPlace(stroke);
    for (const Drawn& d : shape) {
        EXPECT_TRUE(d.state.lit);
        EXPECT_EQ(d.state.material, (Vec4{0.25, 0.5, 0.75, f(0.8f)}));
    }
    for (const Drawn& d : stroke) {
        EXPECT_FALSE(d.state.lit);
        EXPECT_EQ(d.state.colour, (Vec4{f(0.1f), f(0.2f), f(0.3f), 1}));
    }
    expectParticlesShown(particles);
}

// Linear fog from 60 to 100 units of eye distance over everything, and one point light, light 1,
// just above the origin.
TEST_F(Frames, NormalFrameFogsFrom60To100AndLightsFromJustAboveTheOrigin)
{
    fillScene();
    const GLState gl = afterStartAnd(DrawGLScene);

    for (const Drawn& d : gl.drawn)
        EXPECT_TRUE(d.state.fogged) << d.kind << " at call " << d.call;
    EXPECT_EQ(gl.fog.mode, GL_LINEAR);
    EXPECT_EQ(gl.fog.start, 60);
    EXPECT_EQ(gl.fog.end, 100);
    EXPECT_EQ(gl.fog.colour, (Vec4{f(0.7f), f(0.7f), f(0.8f), 0.5}));

    EXPECT_TRUE(gl.on(GL_LIGHT1));
    EXPECT_FALSE(gl.on(GL_LIGHT0));
    const LightState& light = gl.lights.at(GL_LIGHT1);
    EXPECT_EQ(light.ambient, (Vec4{0.5, 0.5, 0.5, 1}));
    EXPECT_EQ(light.diffuse, (Vec4{1, 1, 1, 1}));
    EXPECT_EQ(light.position[3], 1) << "a point light";
    EXPECT_TRUE(near(worldFromEye(xyz(light.position), eye()), {0, 1, 0}));
}

TEST_F(Frames, NormalFrameMovesExplosionsOneStep)
{
    fillScene();
    const std::vector<float> want = particlesOneStepOn();
    ASSERT_FALSE(want.empty());
    ASSERT_NE(want, particleCoordinates());
    DrawGLScene();
    EXPECT_EQ(particleCoordinates(), want);
    EXPECT_EQ(Explosions[0].isUpdating, 1);
}

// --- The snapshot frame ---

// After a normal frame, as always in the program: on light grey, the stored shapes and the
// explosions where they are, lit from (0, -40, 40), and nothing else; the fog stays as the normal
// frame set it, and the next normal frame clears to the scene's background again.
TEST_F(Frames, SnapshotFrameShowsOnlyShapesAndExplosionsOnLightGrey)
{
    fillScene();
    const GLState normal = afterStartAnd(DrawGLScene);
    recorder::clear();
    drawSaveScene();
    const GLState gl = replay(recorder::calls(), normal);
    ASSERT_EQ(gl.clears.size(), 2u);
    EXPECT_EQ(gl.clears[1].colour, kSnapshotBackground);
    EXPECT_EQ(gl.clearColour, kSceneBackground) << "the background later clears go back to";

    const std::vector<Drawn> shown = shownBySwap(gl, 1);
    std::vector<Drawn> shape, particles;
    for (const Drawn& d : shown) {
        SCOPED_TRACE(d.kind + " at call " + std::to_string(d.call));
        EXPECT_TRUE(d.state.lit);
        EXPECT_TRUE(d.state.fogged);
        EXPECT_NE(d.primitive, GL_TRIANGLES) << "no model: no landscape, tools or hand";
        if (d.kind == "sphere")
            particles.push_back(d);
        else if (d.given == Vec3{1, 2, 3} || d.given == Vec3{4, 5, 6})
            shape.push_back(d);
        else
            ADD_FAILURE() << "neither the shape nor a particle";
    }
    ASSERT_EQ(shape.size(), 2u);
    expectInPlace(shape);
    expectParticlesShown(particles);
    EXPECT_EQ(gl.fog.mode, normal.fog.mode);
    EXPECT_EQ(gl.fog.start, normal.fog.start);
    EXPECT_EQ(gl.fog.end, normal.fog.end);

    EXPECT_TRUE(gl.on(GL_LIGHT1));
    EXPECT_TRUE(near(worldFromEye(xyz(gl.lights.at(GL_LIGHT1).position), eye()), {0, -40, 40}));

    recorder::clear();
    DrawGLScene();
    const GLState next = replay(recorder::calls(), gl);
    ASSERT_EQ(next.clears.size(), 3u);
    EXPECT_EQ(next.clears[2].colour, kSceneBackground);
}

TEST_F(Frames, SnapshotFramesLeaveExplosionsWhereTheyAre)
{
    fillScene();
    const std::vector<float> before = particleCoordinates();
    ASSERT_FALSE(before.empty());
    for (int i = 0; i < 3; ++i)
        drawSaveScene();
    EXPECT_EQ(particleCoordinates(), before);

    // The next normal frame takes exactly one step from there.
    const std::vector<float> oneStep = particlesOneStepOn();
    DrawGLScene();
    EXPECT_EQ(particleCoordinates(), oneStep);
}

// --- Ending ---

// After an ending signal the next frame of either kind draws nothing: it destroys the window and
// exits with status 0, running the exit handlers.
TEST_F(Frames, EitherFrameAfterAnEndingSignalQuitsAsEscapeDoes)
{
    const struct {
        const char* name;
        void (*frame)();
    } frames[] = {{"DrawGLScene", DrawGLScene}, {"drawSaveScene", drawSaveScene}};
    for (const auto& c : frames) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                std::atexit([] {
                    for (const Call& call : logged())
                        std::cerr << call << ";";
                });
                recorder::clear();
                quitRequested = 1;
                c.frame();
            },
            ::testing::ExitedWithCode(0), "^glutDestroyWindow\\(0\\);$");
    }
}

// While a quit is held (a snapshot being saved), frames of either kind draw as usual; once the
// hold ends, the next frame quits.
TEST_F(Frames, FramesDrawWhileTheQuitIsHeldAndQuitAfterIt)
{
    EXPECT_EXIT(
        {
            quitRequested = 1;
            holdQuit("Could not save it\n");
            recorder::clear();
            DrawGLScene();
            drawSaveScene();
            std::cerr << "swaps while held " << recorder::count("glutSwapBuffers") << ";";
            holdQuit(nullptr);
            recorder::clear();
            std::atexit([] {
                for (const Call& call : logged())
                    std::cerr << call << ";";
            });
            DrawGLScene();
            std::cerr << "went on";
        },
        ::testing::ExitedWithCode(0), "^swaps while held 2;glutDestroyWindow\\(0\\);$");
}

namespace {

const int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The ending signals and SIGALRM blocked, as whoever starts the program may leave them (blocked
// signals stay blocked across exec), then the handlers installed.
void catchEndingSignalsAfterBlockingThem()
{
    sigset_t all;
    sigemptyset(&all);
    for (int signal : kEndingSignals)
        sigaddset(&all, signal);
    sigaddset(&all, SIGALRM);
    sigprocmask(SIG_BLOCK, &all, nullptr);
    catchEndingSignals();
}

}  // namespace

// The first ending signal only asks: the flag makes the next frame quit, an alarm ends the
// process if that quit has not finished within 3 seconds, and a write blocked on a full pipe is
// not restarted, so that the program gets back to its frames.
TEST(EndingSignals, TheFirstAsksTheNextFrameToQuitWithinThreeSeconds)
{
    for (int signal : kEndingSignals) {
        SCOPED_TRACE(strsignal(signal));
        EXPECT_EXIT(
            {
                quitRequested = 0;
                catchEndingSignalsAfterBlockingThem();
                raise(signal);
                itimerval alarmLeft = {};
                getitimer(ITIMER_REAL, &alarmLeft);
                alarm(0);  // the checks below must not be cut short by it
                const long long leftMicroseconds = alarmLeft.it_value.tv_sec * 1000000LL + alarmLeft.it_value.tv_usec;
                struct sigaction action = {};
                sigaction(signal, nullptr, &action);
                std::cerr << "quit asked " << quitRequested << ", ends within 3 s "
                          << (leftMicroseconds > 0 && leftMicroseconds <= 3000000) << ", writes restarted "
                          << ((action.sa_flags & SA_RESTART) != 0);
                std::exit(0);
            },
            ::testing::ExitedWithCode(0), "^quit asked 1, ends within 3 s 1, writes restarted 0$");
    }
}

// A second ending signal, or the alarm of the first, ends the process at once with status 0,
// without the exit handlers: they would wait on whatever holds the quit up.
TEST(EndingSignals, ASecondOneOrTheAlarmEndsTheProgramAtOnce)
{
    const int sequences[][2] = {{SIGTERM, SIGTERM}, {SIGINT, SIGTERM},  {SIGHUP, SIGINT},
                                {SIGTERM, SIGHUP},  {SIGTERM, SIGALRM}, {SIGHUP, SIGALRM}};
    for (const auto& sequence : sequences) {
        SCOPED_TRACE(std::string(strsignal(sequence[0])) + ", then " + strsignal(sequence[1]));
        EXPECT_EXIT(
            {
                quitRequested = 0;
                catchEndingSignalsAfterBlockingThem();
                std::atexit([] { std::cerr << "exit handlers ran"; });
                raise(sequence[0]);
                raise(sequence[1]);
                std::cerr << "went on";
                std::exit(1);
            },
            ::testing::ExitedWithCode(0), "^$");
    }
}

// A signal that whoever started the program ignores (nohup ignores SIGHUP, a shell's background
// job SIGINT) stays ignored; the others still ask for the quit.
TEST(EndingSignals, OneIgnoredAtStartStaysIgnored)
{
    for (int ignored : kEndingSignals) {
        for (int raised : kEndingSignals) {
            SCOPED_TRACE(std::string(strsignal(ignored)) + " ignored, " + strsignal(raised) + " raised");
            EXPECT_EXIT(
                {
                    quitRequested = 0;
                    signal(ignored, SIG_IGN);
                    catchEndingSignalsAfterBlockingThem();
                    raise(raised);
                    alarm(0);
                    std::cerr << "quit asked " << quitRequested;
                    std::exit(0);
                },
                ::testing::ExitedWithCode(0), raised == ignored ? "^quit asked 0$" : "^quit asked 1$");
        }
    }
}

// When the process ends while a quit is held, by a second signal or by the alarm of the first,
// the hold's notice is written to standard output first.
TEST(EndingSignals, EndingWhileTheQuitIsHeldWritesItsNotice)
{
    for (int second : {SIGTERM, SIGALRM}) {
        SCOPED_TRACE(strsignal(second));
        EXPECT_EXIT(
            {
                dup2(STDERR_FILENO, STDOUT_FILENO);  // the death test reads standard error
                quitRequested = 0;
                catchEndingSignalsAfterBlockingThem();
                holdQuit("Could not save ./Renders/a.tiff: Interrupted system call\n");
                raise(SIGINT);
                raise(second);
                std::cerr << "went on";
                std::exit(1);
            },
            ::testing::ExitedWithCode(0), "^Could not save ./Renders/a.tiff: Interrupted system call\n$");
    }
}
