// Start-up time: from launch to the first frame shown, for the program and for the floor, an empty
// freeglut program that opens the same window and swaps once. The two take turns, each launched
// the given number of times (20 unless told), after one launch of each to warm up; prints both
// medians and their ratio.
//
//   startup_bench [launches]
//
// Needs an X display (bench/run.sh starts Xvfb). The program runs in the scene directory with its
// standard output thrown away. first_frame, preloaded into both, ends each at its first swap and
// reports the moment.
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
#include <string>
#include <vector>

namespace {

constexpr int kDefaultLaunches = 20;
constexpr int kTimeoutMilliseconds = 30000;  // for one launch to show its first frame
constexpr double kRatioTarget = 1.4;         // program / floor

int64_t nowNanoseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Launches program in directory with first_frame preloaded; returns the milliseconds from the
// launch to its first frame shown, or -1 when it showed none in time.
double launchToFirstFrame(const char* program, const char* directory)
{
    int channel[2];
    if (pipe(channel) != 0) {
        std::perror("pipe");
        return -1;
    }
    const int64_t launched = nowNanoseconds();
    const pid_t child = fork();
    if (child < 0) {
        std::perror("fork");
        close(channel[0]);
        close(channel[1]);
        return -1;
    }
    if (child == 0) {
        close(channel[0]);
        const int quiet = open("/dev/null", O_WRONLY);
        if (quiet >= 0)
            dup2(quiet, STDOUT_FILENO);
        setenv("FIRST_FRAME_FD", std::to_string(channel[1]).c_str(), 1);
        setenv("LD_PRELOAD", FIRST_FRAME_LIBRARY, 1);
        if (chdir(directory) == 0)
            execl(program, program, static_cast<char*>(nullptr));
        std::perror(program);
        _exit(127);
    }
    close(channel[1]);
    int64_t shown = 0;
    pollfd reply = {channel[0], POLLIN, 0};
    const bool reported =
        poll(&reply, 1, kTimeoutMilliseconds) == 1 && read(channel[0], &shown, sizeof shown) == sizeof shown;
    close(channel[0]);
    if (!reported)
        kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return reported ? static_cast<double>(shown - launched) / 1e6 : -1;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace

int main(int argc, char** argv)
{
    const int launches = argc > 1 ? std::atoi(argv[1]) : kDefaultLaunches;
    if (launches < 1) {
        std::fprintf(stderr, "usage: %s [launches]\n", argv[0]);
        return 2;
    }
    struct Subject {
        const char* name;
        const char* path;
        std::vector<double> milliseconds;
    } subjects[] = {{"pallwick", PALLWICK_PROGRAM, {}}, {"empty freeglut window (floor)", PALLWICK_FLOOR, {}}};

    // One launch of each to warm up, then turns, the order swapped every round.
    for (int round = -1; round < launches; ++round)
        for (int turn = 0; turn < 2; ++turn) {
            Subject& subject = subjects[(round + turn) % 2 == 0 ? 0 : 1];
            const double milliseconds = launchToFirstFrame(subject.path, PALLWICK_SCENE_DIR);
            if (milliseconds < 0) {
                std::fprintf(stderr, "%s showed no frame within %d ms\n", subject.path, kTimeoutMilliseconds);
                return 1;
            }
            if (round >= 0)
                subject.milliseconds.push_back(milliseconds);
        }

    const double programMedian = median(subjects[0].milliseconds);
    const double floorMedian = median(subjects[1].milliseconds);
    std::printf("Start-up, launch to first frame shown: medians of %d launches each\n", launches);
    std::printf("  %-34s %9.1f ms\n", subjects[0].name, programMedian);
    std::printf("  %-34s %9.1f ms\n", subjects[1].name, floorMedian);
    std::printf("  %-34s %9.2f   (target: at most %.1f)\n", "ratio program / floor", programMedian / floorMedian,
                kRatioTarget);
    return 0;
}
