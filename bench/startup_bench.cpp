// Start-up time, from launch to the first frame shown, of three programs side by side:
//  - an empty freeglut window (empty_window), which opens the same window and draws nothing;
//  - the start-up floor (startup_floor), which links and initialises the same libraries, reads the
//    same models with a flat reader and draws pallwick's first frame, and does nothing else;
//  - pallwick.
// First the start-up floor's first frame is compared with pallwick's, pixel for pixel: when they
// differ the benchmark says where and stops, as the floor no longer draws what pallwick draws.
// Then the three take turns, each launched the given number of times (20 unless told) after one
// launch of each to warm up, and the medians are printed with the phases of the start-up, the
// ratios, and the target: pallwick at most 1.05 times the start-up floor.
//
//   startup_bench [--own-display] [launches]
//   startup_bench [--own-display] --check-frames      only the comparison of the first frames
//
// Needs an X display: the current one, or with --own-display an Xvfb of its own. The programs run
// in the scene directory with their standard output thrown away. first_frame, preloaded into each,
// notes the moments of the start-up and ends the program at its first swap.
#include <fcntl.h>     // open
#include <poll.h>      // poll
#include <signal.h>    // kill
#include <sys/wait.h>  // waitpid
#include <time.h>      // clock_gettime
#include <unistd.h>    // fork, pipe, chdir, execl

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "first_frame.h"

namespace {

constexpr int kDefaultLaunches = 20;
constexpr int kTimeoutMilliseconds = 30000;  // for one launch to show its first frame
constexpr double kRatioTarget = 1.05;        // pallwick / start-up floor

// The phases of a start-up, which add up to the whole.
enum Phase { kLibraries, kGlutInit, kModels, kWindow, kFirstFrame, kSwap, kTotal, kColumns };
constexpr const char* kColumnNames[kColumns] = {"libraries",   "glutInit", "models", "window",
                                                "first frame", "swap",     "total"};

int64_t nowNanoseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Milliseconds of each phase, from the launch to the moments first_frame noted:
//   libraries    launch to glutInit, with DevIL's initialisation (ilInit to ilutInit)
//   glutInit     the call
//   models       glutInit's return to glutCreateWindow, less DevIL's initialisation
//   window       glutCreateWindow
//   first frame  glutCreateWindow's return to the first glutSwapBuffers
//   swap         that swap, until the X server has the frame
std::vector<double> phases(int64_t launched, const StartupMoments& m)
{
    const int64_t devil = m.devilInitStart != 0 ? m.devilInitEnd - m.devilInitStart : 0;
    const int64_t spans[kColumns] = {m.glutInitStart - launched + devil,
                                     m.glutInitEnd - m.glutInitStart,
                                     m.windowStart - m.glutInitEnd - devil,
                                     m.windowEnd - m.windowStart,
                                     m.swapStart - m.windowEnd,
                                     m.shown - m.swapStart,
                                     m.shown - launched};
    std::vector<double> milliseconds;
    for (int64_t span : spans)
        milliseconds.push_back(static_cast<double>(span) / 1e6);
    return milliseconds;
}

// Launches program in directory with first_frame preloaded, and with FIRST_FRAME_PIXELS set to
// pixels when that is not null; returns the milliseconds of its phases, or nothing when it showed
// no frame in time.
std::vector<double> launch(const char* program, const char* directory, const char* pixels = nullptr)
{
    int channel[2];
    if (pipe(channel) != 0) {
        std::perror("pipe");
        return {};
    }
    const int64_t launched = nowNanoseconds();
    const pid_t child = fork();
    if (child < 0) {
        std::perror("fork");
        close(channel[0]);
        close(channel[1]);
        return {};
    }
    if (child == 0) {
        close(channel[0]);
        const int quiet = open("/dev/null", O_WRONLY);
        if (quiet >= 0)
            dup2(quiet, STDOUT_FILENO);
        setenv("FIRST_FRAME_FD", std::to_string(channel[1]).c_str(), 1);
        setenv("LD_PRELOAD", FIRST_FRAME_LIBRARY, 1);
        if (pixels != nullptr)
            setenv("FIRST_FRAME_PIXELS", pixels, 1);
        if (chdir(directory) == 0)
            execl(program, program, static_cast<char*>(nullptr));
        std::perror(program);
        _exit(127);
    }
    close(channel[1]);
    StartupMoments moments;
    pollfd reply = {channel[0], POLLIN, 0};
    const bool reported =
        poll(&reply, 1, kTimeoutMilliseconds) == 1 && read(channel[0], &moments, sizeof moments) == sizeof moments;
    close(channel[0]);
    if (!reported)
        kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    if (!reported) {
        std::fprintf(stderr, "%s showed no frame within %d ms\n", program, kTimeoutMilliseconds);
        return {};
    }
    return phases(launched, moments);
}

// A first frame as first_frame writes it: width, height, RGBA rows from the bottom.
struct Frame {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;
};

bool readFrame(const std::string& path, Frame& frame)
{
    std::ifstream file(path, std::ios::binary);
    int size[2];
    if (!file.read(reinterpret_cast<char*>(size), sizeof size))
        return false;
    frame.width = size[0];
    frame.height = size[1];
    frame.rgba.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return frame.rgba.size() == static_cast<size_t>(frame.width) * frame.height * 4;
}

// Whether the start-up floor's first frame is pallwick's, pixel for pixel; says so, or where they
// differ.
bool sameFirstFrames()
{
    std::error_code error;
    std::string directory = (std::filesystem::temp_directory_path(error) / "startup_bench_XXXXXX").string();
    if (error) {
        std::fprintf(stderr, "temp_directory_path: %s\n", error.message().c_str());
        return false;
    }
    if (mkdtemp(&directory[0]) == nullptr) {
        std::perror("mkdtemp");
        return false;
    }
    const std::string floorPath = directory + "/startup_floor.rgba";
    const std::string programPath = directory + "/pallwick.rgba";
    Frame floor, program;
    const bool read = !launch(STARTUP_FLOOR, PALLWICK_SCENE_DIR, floorPath.c_str()).empty() &&
                      !launch(PALLWICK_PROGRAM, PALLWICK_SCENE_DIR, programPath.c_str()).empty() &&
                      readFrame(floorPath, floor) && readFrame(programPath, program);
    std::remove(floorPath.c_str());
    std::remove(programPath.c_str());
    rmdir(directory.c_str());
    if (!read) {
        std::fprintf(stderr, "FAILED: the first frames could not be captured\n");
        return false;
    }
    if (floor.width != program.width || floor.height != program.height) {
        std::fprintf(stderr, "FAILED: the start-up floor's first frame is %dx%d, pallwick's %dx%d\n", floor.width,
                     floor.height, program.width, program.height);
        return false;
    }
    size_t differing = 0, first = 0;
    for (size_t pixel = 0; pixel < floor.rgba.size() / 4; ++pixel)
        if (std::memcmp(&floor.rgba[4 * pixel], &program.rgba[4 * pixel], 4) != 0 && differing++ == 0)
            first = pixel;
    if (differing != 0) {
        const unsigned char* a = &floor.rgba[4 * first];
        const unsigned char* b = &program.rgba[4 * first];
        std::fprintf(stderr,
                     "FAILED: the start-up floor no longer draws pallwick's first frame: %zu of %d pixels differ;\n"
                     "  the first at column %zu, row %zu from the top: floor %u,%u,%u,%u, pallwick %u,%u,%u,%u.\n"
                     "  bench/startup_floor.cpp must draw what pallwick draws before its figures mean anything.\n",
                     differing, floor.width * floor.height, first % floor.width, floor.height - 1 - first / floor.width,
                     a[0], a[1], a[2], a[3], b[0], b[1], b[2], b[3]);
        return false;
    }
    std::printf("First frames of the start-up floor and pallwick: the same %dx%d pixels\n", floor.width, floor.height);
    return true;
}

// Starts Xvfb on a display number that it picks itself, and points DISPLAY at it. Returns its
// process id, or -1 when it did not start.
pid_t startXvfb()
{
    int channel[2];
    if (pipe(channel) != 0)
        return -1;
    const pid_t server = fork();
    if (server == 0) {
        close(channel[0]);
        const int quiet = open("/dev/null", O_WRONLY);
        if (quiet >= 0) {
            dup2(quiet, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
        }
        const std::string descriptor = std::to_string(channel[1]);
        // Only an abstract socket and no lock file: nothing is left in /tmp, even if it is killed.
        execlp("Xvfb", "Xvfb", "-displayfd", descriptor.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
               "-nolisten", "unix", "-nolock", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(channel[1]);
    std::string number;
    char c;
    pollfd reply = {channel[0], POLLIN, 0};
    while (poll(&reply, 1, kTimeoutMilliseconds) == 1 && read(channel[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(channel[0]);
    if (server < 0 || number.empty()) {
        if (server > 0) {
            kill(server, SIGTERM);
            waitpid(server, nullptr, 0);
        }
        return -1;
    }
    setenv("DISPLAY", (":" + number).c_str(), 1);
    return server;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

struct Subject {
    const char* name;
    const char* path;
    std::vector<double> milliseconds[kColumns];  // per phase, one entry per launch
};

// Launches each subject the given number of times, in turns whose order shifts every round.
bool measure(Subject* subjects, int count, int launches)
{
    for (int round = -1; round < launches; ++round)  // round -1 warms up
        for (int turn = 0; turn < count; ++turn) {
            Subject& subject = subjects[(round + 1 + turn) % count];
            const std::vector<double> phases = launch(subject.path, PALLWICK_SCENE_DIR);
            if (phases.empty())
                return false;
            if (round >= 0)
                for (int column = 0; column < kColumns; ++column)
                    subject.milliseconds[column].push_back(phases[column]);
        }
    return true;
}

void report(Subject* subjects, int count, int launches)
{
    std::printf("Start-up, launch to first frame shown: medians of %d launches each, in ms\n", launches);
    std::printf("  %-28s", "");
    for (const char* name : kColumnNames)
        std::printf(" %11s", name);
    std::printf("\n");
    for (int i = 0; i < count; ++i) {
        std::printf("  %-28s", subjects[i].name);
        for (const std::vector<double>& column : subjects[i].milliseconds)
            std::printf(" %11.1f", median(column));
        std::printf("\n");
    }
    std::printf("  (each phase's median on its own: they need not add up to the median total)\n");
    const double empty = median(subjects[0].milliseconds[kTotal]);
    const double floor = median(subjects[1].milliseconds[kTotal]);
    const double program = median(subjects[2].milliseconds[kTotal]);
    std::printf("  %-40s %6.2f\n", "start-up floor / empty window", floor / empty);
    std::printf("  %-40s %6.2f   (target: at most %.2f)\n", "pallwick / start-up floor", program / floor, kRatioTarget);
}

}  // namespace

int main(int argc, char** argv)
{
    bool ownDisplay = false, checkOnly = false;
    int launches = kDefaultLaunches;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--own-display") == 0)
            ownDisplay = true;
        else if (std::strcmp(argv[i], "--check-frames") == 0)
            checkOnly = true;
        else if ((launches = std::atoi(argv[i])) < 1) {
            std::fprintf(stderr, "usage: %s [--own-display] [launches | --check-frames]\n", argv[0]);
            return 2;
        }
    }
    pid_t server = 0;
    if (ownDisplay && (server = startXvfb()) < 0) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }

    Subject subjects[] = {
        {"empty window", EMPTY_WINDOW, {}}, {"start-up floor", STARTUP_FLOOR, {}}, {"pallwick", PALLWICK_PROGRAM, {}}};
    const int count = sizeof subjects / sizeof subjects[0];
    bool ok = sameFirstFrames();
    if (ok && !checkOnly) {
        ok = measure(subjects, count, launches);
        if (ok)
            report(subjects, count, launches);
    }

    if (server > 0) {
        kill(server, SIGTERM);
        waitpid(server, nullptr, 0);
    }
    return ok ? 0 : 1;
}
