// GL set-up, reshape, and the normal and snapshot frames: their calls, in order.
#include <gtest/gtest.h>

#include <GL/glut.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "Explosions.h"
#include "GLFunctions.h"
#include "Globals.h"
#include "Input.h"
#include "Interface.h"
#include "recorder.h"
#include "test_support.h"
#include "uObject.h"

namespace {

double f(float value)
{
    return static_cast<double>(value);
}

const std::vector<double> kSceneBackground = {f(0.2f), f(0.2f), f(0.3f), 0.0};
const std::vector<double> kSnapshotBackground = {f(0.8f), f(0.8f), f(0.8f), 0.0};
constexpr double kClearMask = GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT;

// Projection for the given aspect, as InitGL and ReSizeGLScene set it.
std::vector<Call> projection(double aspect)
{
    return {{"glMatrixMode", {GL_PROJECTION}},
            {"glLoadIdentity", {}},
            {"gluPerspective", {45.0, aspect, f(0.1f), 100.0}},
            {"glMatrixMode", {GL_MODELVIEW}}};
}

// Line smoothing, blending, depth, shading and lighting, then light 1 at position.
std::vector<Call> sceneStateAndLight(std::vector<double> position)
{
    return {{"glEnable", {GL_LINE_SMOOTH}},
            {"glEnable", {GL_BLEND}},
            {"glBlendFunc", {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}},
            {"glEnable", {GL_DEPTH_TEST}},
            {"glShadeModel", {GL_SMOOTH}},
            {"glEnable", {GL_LIGHTING}},
            {"glLightfv", {GL_LIGHT1, GL_AMBIENT, 0.5, 0.5, 0.5, 1.0}},
            {"glLightfv", {GL_LIGHT1, GL_DIFFUSE, 1.0, 1.0, 1.0, 1.0}},
            {"glLightfv", {GL_LIGHT1, GL_POSITION, position[0], position[1], position[2], position[3]}},
            {"glEnable", {GL_LIGHT1}}};
}

// How both frames end: the explosions (folded) in a group of their own, the swap, lighting off.
std::vector<Call> explosionsAndSwap()
{
    return {{"glPushMatrix"}, {"drawExplosions"}, {"glPopMatrix"}, {"glutSwapBuffers"}, {"glDisable", {GL_LIGHTING}}};
}

// A vertex of the land model that no other drawing uses.
const double kLandMarker[3] = {123, 45, 67};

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

    // One shape, one stroke in progress and one flying explosion with known steps.
    void fillScene()
    {
        uObject shape(1, 2, 3, 0.25f, 0.5f, 0.75f);
        shape.AddCoords(4, 5, 6);
        objectList.push_back(shape);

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

    std::vector<Call> cameraFromEye() const
    {
        return {{"glLoadIdentity", {}}, {"gluLookAt", {f(camX), f(camY), f(camZ), 0, 0, 0, 0, 1, 0}}};
    }

    // The normal frame's calls up to the workbench.
    std::vector<Call> normalFramePrefix() const
    {
        std::vector<Call> want = {{"glClear", {kClearMask}}};
        append(want, cameraFromEye());
        append(want, {{"glFogi", {GL_FOG_MODE, GL_LINEAR}},
                      {"glFogfv", {GL_FOG_COLOR, f(0.7f), f(0.7f), f(0.8f), 0.5}},
                      {"glFogf", {GL_FOG_DENSITY, 0.5}},
                      {"glHint", {GL_FOG_HINT, GL_DONT_CARE}},
                      {"glFogf", {GL_FOG_START, 60}},
                      {"glFogf", {GL_FOG_END, 100}},
                      {"glEnable", {GL_FOG}}});
        append(want, sceneStateAndLight({0, 1, 0, 1}));
        return want;
    }
};

bool drawsLandMarker(const std::vector<Call>& calls)
{
    const Call marker = {"glVertex3f", {kLandMarker[0], kLandMarker[1], kLandMarker[2]}};
    return std::find(calls.begin(), calls.end(), marker) != calls.end();
}

}  // namespace

// --- Set-up and reshape ---

TEST_F(Frames, InitGLSetsStateProjectionAndHidesPointer)
{
    InitGL(1024, 768);
    std::vector<Call> want = {{"glClearColor", kSceneBackground},
                              {"glClearDepth", {1.0}},
                              {"glDepthFunc", {GL_LESS}},
                              {"glEnable", {GL_DEPTH_TEST}},
                              {"glShadeModel", {GL_SMOOTH}}};
    append(want, projection(1024 / 768.0));
    want.push_back({"glutSetCursor", {GLUT_CURSOR_NONE}});
    EXPECT_TRUE(sameCalls(logged(), want));
}

struct ResizeCase {
    const char* name;
    int width, height;
    double viewportHeight;
    double aspect;
};

class Resize : public Frames, public ::testing::WithParamInterface<ResizeCase> {};

// The viewport and projection for the new size, which is kept for the pointer mapping with the
// height that the viewport got: never 0.
TEST_P(Resize, ViewportThenProjection)
{
    const ResizeCase& c = GetParam();
    ReSizeGLScene(c.width, c.height);
    std::vector<Call> want = {{"glViewport", {0, 0, double(c.width), c.viewportHeight}}};
    append(want, projection(c.aspect));
    EXPECT_TRUE(sameCalls(logged(), want));
    EXPECT_EQ(windowWidth, c.width);
    EXPECT_EQ(windowHeight, c.viewportHeight);
}

INSTANTIATE_TEST_SUITE_P(Sizes, Resize,
                         ::testing::Values(ResizeCase{"StartSize", 1024, 768, 768, 1024 / 768.0},
                                           ResizeCase{"Smaller", 800, 600, 600, 800 / 600.0},
                                           ResizeCase{"TallerThanWide", 333, 1000, 1000, 333 / 1000.0},
                                           ResizeCase{"ZeroHeightTakenAsOne", 640, 0, 1, 640.0}),
                         [](const ::testing::TestParamInfo<ResizeCase>& tested) {
                             return std::string(tested.param.name);
                         });

// --- The normal frame ---

TEST_F(Frames, NormalFrameOfEmptySceneFramesTheWorkbench)
{
    const std::vector<Call> workbench = recorded(drawInterface);
    EXPECT_TRUE(drawsLandMarker(workbench));

    DrawGLScene();
    std::vector<Call> want = normalFramePrefix();
    append(want, {{"drawInterface"},
                  {"glPushMatrix"},
                  {"glDisable", {GL_LIGHTING}},
                  {"glEnable", {GL_LIGHTING}},
                  {"glPopMatrix"},
                  {"glPushMatrix"},
                  {"glPopMatrix"},
                  {"glutSwapBuffers"},
                  {"glDisable", {GL_LIGHTING}}});
    EXPECT_TRUE(sameCalls(logged({{"drawInterface", workbench}}), want));
}

TEST_F(Frames, NormalFrameDrawsShapesStrokeAndExplosionsInOrder)
{
    fillScene();
    std::vector<Fold> parts = {{"drawInterface", recorded(drawInterface)},
                               {"drawObjects", recorded(drawObjects)},
                               {"drawMovementPath", recorded(drawMovementPath)}};
    ASSERT_FALSE(parts[1].calls.empty());
    ASSERT_FALSE(parts[2].calls.empty());

    DrawGLScene();
    const std::vector<GLCall> frame = recorder::calls();
    // Drawn after the step: the explosions as they are now.
    parts.push_back({"drawExplosions", recorded(drawExplosions)});
    ASSERT_FALSE(parts[3].calls.empty());

    std::vector<Call> want = normalFramePrefix();
    append(want, {{"drawInterface"},
                  {"glPushMatrix"},
                  {"drawObjects"},
                  {"glDisable", {GL_LIGHTING}},  // the stroke is unlit
                  {"drawMovementPath"},
                  {"glEnable", {GL_LIGHTING}},
                  {"glPopMatrix"}});
    append(want, explosionsAndSwap());
    EXPECT_TRUE(sameCalls(callsOf(frame, parts), want));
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

TEST_F(Frames, SnapshotFrameShowsOnlyShapesAndExplosionsOnGrey)
{
    fillScene();
    const std::vector<Fold> parts = {{"drawObjects", recorded(drawObjects)},
                                     {"drawExplosions", recorded(drawExplosions)}};

    drawSaveScene();
    std::vector<Call> want = {
        {"glClearColor", kSnapshotBackground}, {"glClear", {kClearMask}}, {"glClearColor", kSceneBackground}};
    append(want, cameraFromEye());
    append(want, sceneStateAndLight({0, -40, 40, 1}));
    append(want, {{"glPushMatrix"}, {"drawObjects"}, {"glPopMatrix"}});
    append(want, explosionsAndSwap());
    EXPECT_TRUE(sameCalls(logged(parts), want));

    // No fog, no workbench, no stroke.
    for (const char* name : {"glFogi", "glFogf", "glFogfv", "glHint", "glColor3f"})
        EXPECT_EQ(recorder::count(name), 0) << name;
    EXPECT_FALSE(drawsLandMarker(logged()));
    for (const GLCall& call : recorder::named("glBegin"))
        EXPECT_NE(call.args, std::vector<double>{GL_TRIANGLES});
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
