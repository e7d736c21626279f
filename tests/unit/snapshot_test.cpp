#include <gtest/gtest.h>

#include <GL/gl.h>
#include <IL/il.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "Explosions.h"
#include "GLFunctions.h"
#include "Interface.h"
#include "recorder.h"
#include "test_support.h"
#include "uObject.h"

// What fsync does in this test program: its real work, or a failure injected between the
// writing of a snapshot and its taking its name. Defined here, it stands in for the C library's
// fsync for every module linked in.
enum class FsyncMode { Real, FailWithIOError, KillProcess };
static FsyncMode fsyncMode = FsyncMode::Real;

extern "C" int fsync(int fd)
{
    switch (fsyncMode) {
    case FsyncMode::FailWithIOError:
        errno = EIO;
        return -1;
    case FsyncMode::KillProcess:
        raise(SIGKILL);
        return -1;
    case FsyncMode::Real:
        break;
    }
    return static_cast<int>(syscall(SYS_fsync, fd));
}

namespace {

namespace fs = std::filesystem;

std::vector<unsigned char> fileContent(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The names of the files in Renders, sorted.
std::vector<std::string> rendersFiles()
{
    std::vector<std::string> out;
    if (fs::is_directory("Renders"))
        for (const fs::directory_entry& entry : fs::directory_iterator("Renders"))
            out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// The file name in Renders of a snapshot's printed name.
std::string fileNameOf(const std::string& printedName)
{
    return fs::path(printedName).filename().string();
}

std::string hhmmss(time_t t)
{
    tm local;
    localtime_r(&t, &local);
    char text[16];
    strftime(text, sizeof text, "%H:%M:%S", &local);
    return text;
}

// savecount at the moment of each recorded call, in step with recorder::calls().
std::vector<int> countAtCall;
void noteSavecount(const GLCall&)
{
    countAtCall.push_back(savecount);
}

// A second to pin the clock to, for tests that need to know the name a snapshot gets.
constexpr time_t kPinned = 1700000000;

class Snapshot : public ::testing::Test {
protected:
    void SetUp() override
    {
        scratch_.emplace("pallwick-snapshot");
        ASSERT_TRUE(scratch_->ok());

        objectList.clear();
        Explosions.clear();
        savecount = 0;
        unpinClock();
        recorder::setSaveResult(true, IL_NO_ERROR);
        recorder::setObserver(nullptr);

        // The two frames as they look on their own, to find them again inside a snapshot.
        saveFrame_ = recorded(drawSaveScene);
        sceneFrame_ = recorded(DrawGLScene);
        recorder::clear();
        countAtCall.clear();
        recorder::setObserver(noteSavecount);
    }

    void TearDown() override
    {
        recorder::setObserver(nullptr);
        recorder::setSaveResult(true, IL_NO_ERROR);
        fsyncMode = FsyncMode::Real;
        unpinClock();
        scratch_.reset();
    }

    // The recorded calls with each whole frame folded into the name of the function that drew it.
    std::vector<Call> steps() const { return logged({{"drawSaveScene", saveFrame_}, {"DrawGLScene", sceneFrame_}}); }

    // Takes one snapshot and returns what it printed.
    static std::string shoot(int dOP)
    {
        CoutCapture out;
        writeShot(dOP);
        return out.text();
    }

    // The capture, the snapshot frame, the image encoded in memory as TIFF, then the normal frame.
    static std::vector<Call> keyPath()
    {
        return {{"ilutGLScreen"},
                {"drawSaveScene"},
                {"ilSetWrite"},
                {"ilSaveF", {IL_TIF}},
                {"ilResetWrite"},
                {"glutDisplayFunc", {}, "DrawGLScene"},
                {"glutIdleFunc", {}, "DrawGLScene"},
                {"DrawGLScene"}};
    }

    static std::vector<Call> chestPath()
    {
        std::vector<Call> out = {{"drawSaveScene"},
                                 {"glutDisplayFunc", {}, "drawSaveScene"},
                                 {"glutIdleFunc", {}, "drawSaveScene"},
                                 {"drawSaveScene"}};
        append(out, keyPath());
        return out;
    }

    std::optional<ScratchDir> scratch_;  // the working directory while a test runs
    std::vector<Call> saveFrame_;
    std::vector<Call> sceneFrame_;
};

TEST_F(Snapshot, TheReferenceFramesAreTheGreySnapshotFrameAndTheNormalFrame)
{
    EXPECT_TRUE(sameCalls(slice(saveFrame_, 0, 1), {{"glClearColor", {0.8f, 0.8f, 0.8f, 0}}}));
    EXPECT_TRUE(sameCalls(slice(sceneFrame_, 0, 1), {{"glClear", {GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT}}}));
}

TEST_F(Snapshot, KeyPathPrintsTheNameThenCapturesSavesAndReturnsToTheNormalFrame)
{
    pinClock(kPinned);
    const std::string printed = shoot(0);
    const std::string name = "./Renders/Orlenne_Render_0_" + hhmmss(kPinned) + ".tiff";
    EXPECT_EQ(printed, name + "\n");

    EXPECT_TRUE(sameCalls(steps(), keyPath()));
    EXPECT_EQ(savecount, 1);

    // The file is the encoded image, whole, under the printed name, and nothing else is left.
    EXPECT_EQ(fileContent(name), recorder::encodedImage());
    EXPECT_EQ(rendersFiles(), std::vector<std::string>{fileNameOf(name)});
}

TEST_F(Snapshot, CounterGoesUpAfterTheCallbacksAreRestoredAndBeforeTheNormalFrame)
{
    shoot(1);
    const std::vector<GLCall>& calls = recorder::calls();
    ASSERT_EQ(countAtCall.size(), calls.size());
    for (size_t i = 0; i < calls.size(); ++i) {
        const bool beforeIncrement = i + sceneFrame_.size() < calls.size();
        EXPECT_EQ(countAtCall[i], beforeIncrement ? 0 : 1) << "call " << i << " " << calls[i].name;
    }
}

TEST_F(Snapshot, ChestPathDrawsTheSnapshotFrameTwiceBeforeCapturing)
{
    for (int dOP : {1, 2, -1}) {
        SCOPED_TRACE(dOP);
        recorder::clear();
        const std::string printed = shoot(dOP);
        EXPECT_EQ(printed.find('\n'), printed.size() - 1) << printed;
        EXPECT_TRUE(sameCalls(steps(), chestPath()));
        EXPECT_EQ(fileContent(printed.substr(0, printed.size() - 1)), recorder::encodedImage());
    }
}

TEST_F(Snapshot, NumbersCountUpAcrossBothPaths)
{
    const int dOPs[] = {0, 1, 0, 1, 1};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        recorder::clear();
        const std::string printed = shoot(dOPs[i]);
        EXPECT_EQ(printed.rfind("./Renders/Orlenne_Render_" + std::to_string(i) + "_", 0), 0u) << printed;
        EXPECT_EQ(fileContent(printed.substr(0, printed.size() - 1)), recorder::encodedImage());
        EXPECT_EQ(savecount, i + 1);
    }
    EXPECT_EQ(rendersFiles().size(), 5u);
}

TEST_F(Snapshot, TwoSnapshotsInOneSecondGetDifferentNames)
{
    pinClock(kPinned);
    const std::string first = shoot(0);
    const std::string second = shoot(0);
    EXPECT_NE(first, second);
    EXPECT_NE(first.find("_0_"), std::string::npos);
    EXPECT_NE(second.find("_1_"), std::string::npos);
}

TEST_F(Snapshot, LargeCounterIsWrittenInPlainDecimal)
{
    savecount = 1234567;
    EXPECT_EQ(shoot(0).rfind("./Renders/Orlenne_Render_1234567_", 0), 0u);
    EXPECT_EQ(savecount, 1234568);
}

TEST_F(Snapshot, CreatesRendersWhenMissing)
{
    ASSERT_FALSE(fs::exists("Renders"));
    const std::string printed = shoot(0);
    EXPECT_TRUE(fs::is_directory("Renders"));
    EXPECT_EQ(printed.find('\n'), printed.size() - 1) << printed;

    // An existing directory is simply used.
    const std::string again = shoot(0);
    EXPECT_TRUE(fs::is_directory("Renders"));
    EXPECT_EQ(again.find('\n'), again.size() - 1) << again;
}

// Every way a save can fail: one line with the reason after the name, no file under the name
// but one that was there before, no temporary file left behind, and the counter still advances.
TEST_F(Snapshot, FailedSaveIsReportedAndLeavesNoFile)
{
    struct Case {
        const char* what;
        ILenum encoderError;  // IL_NO_ERROR: the image is encoded
        bool nameTaken;       // a file is already there under the snapshot's name
        FsyncMode fsync;
        const char* reason;
    };
    const Case cases[] = {
        {"encoder fails", IL_LIB_TIFF_ERROR, false, FsyncMode::Real, "the image library could not encode it"},
        {"encoder out of memory", IL_OUT_OF_MEMORY, false, FsyncMode::Real, "out of memory"},
        {"name taken", IL_NO_ERROR, true, FsyncMode::Real, "File exists"},
        {"flush to disk fails", IL_NO_ERROR, false, FsyncMode::FailWithIOError, "Input/output error"},
    };
    pinClock(kPinned);
    const std::vector<unsigned char> earlier = {'k', 'e', 'p', 't'};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all("Renders");
        fs::create_directory("Renders");
        const int number = savecount;
        const std::string name = "./Renders/Orlenne_Render_" + std::to_string(number) + "_" + hhmmss(kPinned) + ".tiff";
        if (c.nameTaken)
            std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(earlier.data()), earlier.size());
        recorder::setSaveResult(c.encoderError == IL_NO_ERROR, c.encoderError);
        fsyncMode = c.fsync;
        recorder::clear();

        EXPECT_EQ(shoot(0), name + "\nCould not save " + name + ": " + c.reason + "\n");

        EXPECT_TRUE(sameCalls(steps(), keyPath()));
        EXPECT_EQ(savecount, number + 1);
        if (c.nameTaken) {
            EXPECT_EQ(fileContent(name), earlier);
            EXPECT_EQ(rendersFiles(), std::vector<std::string>{fileNameOf(name)});
        } else {
            EXPECT_EQ(rendersFiles(), std::vector<std::string>{});
        }
        recorder::setSaveResult(true, IL_NO_ERROR);
        fsyncMode = FsyncMode::Real;
    }

    // The next snapshot that saves prints only its name again.
    const std::string printed = shoot(0);
    EXPECT_EQ(printed.find('\n'), printed.size() - 1) << printed;
    EXPECT_EQ(printed.rfind("./Renders/Orlenne_Render_4_", 0), 0u);
}

// A process that dies after writing a snapshot and before naming it leaves no file under the
// snapshot's name: only a temporary file, under a name no snapshot can have.
TEST_F(Snapshot, ProcessKilledBeforeTheFileIsNamedLeavesNoSnapshotFile)
{
    pinClock(kPinned);
    const std::string name = "./Renders/Orlenne_Render_0_" + hhmmss(kPinned) + ".tiff";
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        fsyncMode = FsyncMode::KillProcess;
        CoutCapture quiet;
        writeShot(0);
        _exit(0);  // not reached: the snapshot kills the process before naming its file
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;

    EXPECT_FALSE(fs::exists(name));
    const std::vector<std::string> left = rendersFiles();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].rfind(".snapshot-", 0), 0u) << left[0];
    EXPECT_EQ(fileContent("Renders/" + left[0]), recorder::encodedImage());

    // The next snapshot is saved beside it.
    const std::string printed = shoot(0);
    EXPECT_EQ(printed, name + "\n");
    EXPECT_EQ(fileContent(name), recorder::encodedImage());
}

TEST_F(Snapshot, TimeOfDayIsCutFromTheLocalTimeTextWhateverTheDay)
{
    struct Case {
        int year, month, day, hour, minute, second;
    };
    const Case cases[] = {
        {2026, 1, 7, 9, 5, 3},  // single-digit day: two blanks before it in the text
        {2026, 3, 1, 23, 59, 59},
        {2026, 6, 30, 21, 49, 8},
        {2026, 12, 17, 0, 0, 0},
    };
    for (const Case& c : cases) {
        tm local = {};
        local.tm_year = c.year - 1900;
        local.tm_mon = c.month - 1;
        local.tm_mday = c.day;
        local.tm_hour = c.hour;
        local.tm_min = c.minute;
        local.tm_sec = c.second;
        local.tm_isdst = -1;
        const time_t now = mktime(&local);
        pinClock(now);
        if (c.day < 10) {
            ASSERT_NE(std::string(ctime(&now)).find("  " + std::to_string(c.day) + " "), std::string::npos)
                << "the local-time text has no double blank for this day";
        }

        char want[64];
        std::snprintf(want, sizeof want, "./Renders/Orlenne_Render_%d_%02d:%02d:%02d.tiff\n", savecount, c.hour,
                      c.minute, c.second);
        SCOPED_TRACE(want);
        EXPECT_EQ(shoot(0), want);
    }
}

}  // namespace
