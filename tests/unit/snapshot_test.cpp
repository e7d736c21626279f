#include <gtest/gtest.h>

#include <GL/gl.h>
#include <IL/il.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "Explosions.h"
#include "GLFunctions.h"
#include "Globals.h"
#include "Interface.h"
#include "SnapshotFile.h"
#include "faults.h"
#include "recorder.h"
#include "test_support.h"
#include "uObject.h"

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

// Whether name is one of the hidden temporary names, .snapshot-XXXXXX.part with six letters or digits.
bool isTemporaryName(const std::string& name)
{
    const std::string head = ".snapshot-", tail = ".part";
    return name.size() == head.size() + 6 + tail.size() && name.rfind(head, 0) == 0 &&
           name.compare(name.size() - tail.size(), tail.size(), tail) == 0 &&
           std::all_of(name.begin() + head.size(), name.end() - tail.size(),
                       [](unsigned char c) { return std::isalnum(c) != 0; });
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

// The name printed for snapshot number when the clock is pinned at kPinned.
std::string pinnedName(int number)
{
    return "./Renders/Orlenne_Render_" + std::to_string(number) + "_" + hhmmss(kPinned) + ".tiff";
}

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
        faults::reset();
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
    const std::string name = pinnedName(0);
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

// Every way a save can fail: one line with the reason after the name, no file left behind, and
// the counter still advances.
TEST_F(Snapshot, FailedSaveIsReportedAndLeavesNoFile)
{
    enum class Renders { Directory, CannotBeMade, File };
    struct Case {
        const char* what;
        ILenum encoderError;  // IL_NO_ERROR: the image is encoded
        Renders renders;
        faults::Fsync fsync;
        const char* reason;
    };
    using faults::Fsync;
    const Case cases[] = {
        {"encoder fails", IL_LIB_TIFF_ERROR, Renders::Directory, Fsync::Real, "the image library could not encode it"},
        {"encoder out of memory", IL_OUT_OF_MEMORY, Renders::Directory, Fsync::Real, "out of memory"},
        {"flush to disk fails", IL_NO_ERROR, Renders::Directory, Fsync::FailWithIOError, "Input/output error"},
        {"Renders cannot be made", IL_NO_ERROR, Renders::CannotBeMade, Fsync::Real, "Permission denied"},
        {"Renders is a file", IL_NO_ERROR, Renders::File, Fsync::Real, "Not a directory"},
    };
    pinClock(kPinned);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all("Renders");
        if (c.renders == Renders::Directory)
            fs::create_directory("Renders");
        if (c.renders == Renders::File)
            std::ofstream("Renders") << "not a directory";
        const int number = savecount;
        const std::string name = pinnedName(number);
        recorder::setSaveResult(c.encoderError == IL_NO_ERROR, c.encoderError);
        faults::fsyncMode = c.fsync;
        faults::mkdirError = c.renders == Renders::CannotBeMade ? EACCES : 0;
        recorder::clear();

        EXPECT_EQ(shoot(0), name + "\nCould not save " + name + ": " + c.reason + "\n");

        EXPECT_TRUE(sameCalls(steps(), keyPath()));
        EXPECT_EQ(savecount, number + 1);
        EXPECT_EQ(rendersFiles(), std::vector<std::string>{});
        EXPECT_EQ(faults::met().mkdir, c.renders == Renders::CannotBeMade ? 1 : 0);
        recorder::setSaveResult(true, IL_NO_ERROR);
        faults::reset();
    }

    // The next snapshot that saves prints only its name again.
    fs::remove_all("Renders");
    const std::string printed = shoot(0);
    EXPECT_EQ(printed.find('\n'), printed.size() - 1) << printed;
    EXPECT_EQ(printed.rfind("./Renders/Orlenne_Render_5_", 0), 0u);
}

// A name taken by an earlier file: the snapshot is saved under the first free numbered name, one
// more line says which, and the earlier files are kept.
TEST_F(Snapshot, TakenNameIsSavedUnderTheNextFreeName)
{
    struct Case {
        const char* what;
        std::vector<std::string> taken;  // endings put before ".tiff" of names taken beforehand
        const char* savedAs;             // ending of the name saved under
    };
    const Case cases[] = {
        {"name taken", {""}, "-2"},
        {"name and -2 taken", {"", "-2"}, "-3"},
        {"only -2 taken", {"-2"}, ""},
    };
    pinClock(kPinned);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all("Renders");
        fs::create_directory("Renders");
        const int number = savecount;
        const std::string stem = "./Renders/Orlenne_Render_" + std::to_string(number) + "_" + hhmmss(kPinned);
        for (const std::string& ending : c.taken)
            std::ofstream(stem + ending + ".tiff") << "earlier" << ending;
        recorder::clear();

        const std::string saved = stem + c.savedAs + ".tiff";
        const std::string moved = saved == stem + ".tiff" ? "" : "Saved as " + saved + "\n";
        EXPECT_EQ(shoot(0), stem + ".tiff\n" + moved);

        EXPECT_TRUE(sameCalls(steps(), keyPath()));
        EXPECT_EQ(savecount, number + 1);
        EXPECT_EQ(fileContent(saved), recorder::encodedImage());
        for (const std::string& ending : c.taken) {
            const std::string earlier = "earlier" + ending;
            EXPECT_EQ(fileContent(stem + ending + ".tiff"), std::vector<unsigned char>(earlier.begin(), earlier.end()));
        }
        EXPECT_EQ(rendersFiles().size(), c.taken.size() + 1);
    }
}

// A process killed after writing a snapshot and before naming it leaves no snapshot file in
// Renders; only where the file cannot be written without a name, a hidden temporary file that no
// snapshot name can match, and, killed in the instant between reserving the name and moving the
// file there, an empty file under the name. Never a damaged snapshot.
TEST_F(Snapshot, ProcessKilledBeforeTheFileIsNamedLeavesNoSnapshotFile)
{
    enum class Kill { OnFsync, OnRename };
    struct Case {
        const char* what;
        bool refuseTmpfile;
        Kill kill;
        bool leavesTemporary;
        bool leavesReservation;
    };
    const Case cases[] = {
        {"file without a name", false, Kill::OnFsync, false, false},
        {"no files without a name", true, Kill::OnFsync, true, false},
        {"no files without a name, killed once the name is reserved", true, Kill::OnRename, true, true},
    };
    pinClock(kPinned);
    const std::string name = pinnedName(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all("Renders");
        fs::create_directory("Renders");
        savecount = 0;
        if (!c.refuseTmpfile) {
            const int probe = open("Renders", O_TMPFILE | O_WRONLY, 0600);
            if (probe < 0)
                GTEST_SKIP() << "the temporary directory's file system holds no file without a name: "
                             << std::strerror(errno);
            close(probe);
        }
        std::fflush(nullptr);
        const pid_t child = fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            faults::refuseTmpfile = c.refuseTmpfile;
            faults::fsyncMode = c.kill == Kill::OnFsync ? faults::Fsync::KillProcess : faults::Fsync::Real;
            faults::killOnRename = c.kill == Kill::OnRename;
            CoutCapture quiet;
            writeShot(0);
            _exit(0);  // not reached: the snapshot kills the process before naming its file
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;

        std::vector<std::string> left = rendersFiles();
        if (c.leavesReservation) {
            ASSERT_NE(std::find(left.begin(), left.end(), fileNameOf(name)), left.end())
                << testing::PrintToString(left);
            EXPECT_EQ(fileContent(name), std::vector<unsigned char>{});
            left.erase(std::find(left.begin(), left.end(), fileNameOf(name)));
        }
        if (c.leavesTemporary) {
            ASSERT_EQ(left.size(), 1u);
            EXPECT_TRUE(isTemporaryName(left[0])) << left[0];
            EXPECT_EQ(fileContent("Renders/" + left[0]), recorder::encodedImage());
        } else {
            EXPECT_EQ(left, std::vector<std::string>{});
        }

        // The next snapshot is saved beside whatever is left, under its own name or, where the kill
        // left the name reserved, the next free one.
        const size_t before = rendersFiles().size();
        savecount = 0;
        faults::refuseTmpfile = c.refuseTmpfile;
        const std::string savedAs = c.leavesReservation ? numberedName(name, 2) : name;
        EXPECT_EQ(shoot(0), name + "\n" + (c.leavesReservation ? "Saved as " + savedAs + "\n" : ""));
        EXPECT_EQ(fileContent(savedAs), recorder::encodedImage());
        EXPECT_EQ(rendersFiles().size(), before + 1);
        faults::reset();
    }
}

// On a file system that refuses ":" in names (FAT, exFAT, Windows shares), a snapshot is saved under
// its name with "-" for each ":", which one more line gives, whichever way the file is written.
TEST_F(Snapshot, NameRefusedForItsColonsIsSavedWithDashes)
{
    struct Case {
        const char* what;
        bool refuseTmpfile;
        bool refuseLinks;
        bool hideProc;
        bool dashedNameTaken;
    };
    const Case cases[] = {
        {"file without a name", false, false, false, false},
        {"FAT: no files without a name, no links", true, true, false, false},
        {"no /proc", false, false, true, false},
        {"FAT, the name with dashes taken", true, true, false, true},
    };
    pinClock(kPinned);
    const std::string name = pinnedName(0);
    std::string dashed = name;
    std::replace(dashed.begin(), dashed.end(), ':', '-');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all("Renders");
        fs::create_directory("Renders");
        if (c.dashedNameTaken)
            std::ofstream(dashed) << "earlier";
        savecount = 0;
        faults::refuseColons = true;
        faults::refuseTmpfile = c.refuseTmpfile;
        faults::refuseLinks = c.refuseLinks;
        faults::hideProc = c.hideProc;

        const std::string savedAs = c.dashedNameTaken ? numberedName(dashed, 2) : dashed;
        EXPECT_EQ(shoot(0), name + "\nSaved as " + savedAs + "\n");
        EXPECT_GT(faults::met().colon, 0);
        EXPECT_EQ(faults::met().proc, c.hideProc ? 1 : 0);
        faults::reset();
        EXPECT_EQ(fileContent(savedAs), recorder::encodedImage());
        EXPECT_EQ(rendersFiles().size(), c.dashedNameTaken ? 2u : 1u);
    }
}

// An ending signal that came before or during a snapshot waits for it: the snapshot whose name
// was printed is saved, and the normal frame after it quits as Escape does.
TEST_F(Snapshot, QuitAskedForWaitsUntilTheSnapshotIsSaved)
{
    pinClock(kPinned);
    for (int dOP : {0, 1}) {
        SCOPED_TRACE(dOP == 0 ? "key" : "chest");
        fs::remove_all("Renders");
        savecount = 0;
        EXPECT_EXIT(
            {
                dup2(STDERR_FILENO, STDOUT_FILENO);  // the death test reads standard error
                quitRequested = 1;
                writeShot(dOP);
                std::cerr << "went on";
            },
            ::testing::ExitedWithCode(0), "^./Renders/Orlenne_Render_0_[0-9:]{8}.tiff\n$");
        EXPECT_EQ(fileContent(pinnedName(0)), recorder::encodedImage());
    }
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
