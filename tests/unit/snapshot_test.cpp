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
#include <functional>
#include <fstream>
#include <iterator>
#include <optional>
#include <streambuf>
#include <string>
#include <vector>

#include "Explosions.h"
#include "GLFunctions.h"
#include "Globals.h"
#include "Interface.h"
#include "SnapshotFile.h"
#include "SnapshotName.h"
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
    return kSnapshotPrefix + std::to_string(number) + "_" + hhmmss(kPinned) + ".tiff";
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
        recorder::setCaptureResult(true, IL_NO_ERROR);
        recorder::setObserver(nullptr);

        // The two frames and their parts as they look on their own, to find them again inside a
        // snapshot.
        saveFrame_ = recorded(drawSaveScene);
        sceneFrame_ = recorded(DrawGLScene);
        savePicture_ = recorded(drawSnapshotPicture);
        scenePicture_ = recorded(drawSceneAgain);
        recorder::clear();
        countAtCall.clear();
        recorder::setObserver(noteSavecount);
    }

    void TearDown() override
    {
        recorder::setObserver(nullptr);
        recorder::setSaveResult(true, IL_NO_ERROR);
        recorder::setCaptureResult(true, IL_NO_ERROR);
        recorder::setEncodedSize(recorder::kEncodedSize);
        faults::reset();
        unpinClock();
        scratch_.reset();
    }

    // The recorded calls with each whole frame, or picture of one, folded into the name of the
    // function that drew it.
    std::vector<Call> steps() const
    {
        return logged({{"drawSaveScene", saveFrame_},
                       {"DrawGLScene", sceneFrame_},
                       {"drawSnapshotPicture", savePicture_},
                       {"drawSceneAgain", scenePicture_},
                       {"showFrame", recorded(showFrame)}});
    }

    // Renders empty, and the counter back at 0.
    static void startAfresh()
    {
        fs::remove_all("Renders");
        fs::create_directory("Renders");
        savecount = 0;
    }

    // Takes one snapshot and returns what it printed.
    static std::string shoot(int dOP)
    {
        CoutCapture out;
        writeShot(dOP);
        return out.text();
    }

    // After the capture: the picture shown, the snapshot frame, the image encoded in memory as TIFF
    // (unless the capture failed), then the normal frame.
    static std::vector<Call> afterCapture(bool encoded = true)
    {
        std::vector<Call> out = {{"showFrame"}, {"drawSaveScene"}};
        if (encoded)
            append(out, {{"ilSetWrite"}, {"ilSaveF", {IL_TIF}}, {"ilResetWrite"}});
        append(out, {{"glutDisplayFunc", {}, "DrawGLScene"}, {"glutIdleFunc", {}, "DrawGLScene"}, {"DrawGLScene"}});
        return out;
    }

    // The window's picture drawn again and captured before it is shown, then the rest.
    static std::vector<Call> keyPath(bool encoded = true)
    {
        std::vector<Call> out = {{"drawSceneAgain"}, {"ilutGLScreen"}};
        append(out, afterCapture(encoded));
        return out;
    }

    // The snapshot frame, then the snapshot frame's callbacks and its picture, captured before it
    // is shown, then the rest.
    static std::vector<Call> chestPath()
    {
        std::vector<Call> out = {{"drawSaveScene"},
                                 {"glutDisplayFunc", {}, "drawSaveScene"},
                                 {"glutIdleFunc", {}, "drawSaveScene"},
                                 {"drawSnapshotPicture"},
                                 {"ilutGLScreen"}};
        append(out, afterCapture());
        return out;
    }

    std::optional<ScratchDir> scratch_;  // the working directory while a test runs
    std::vector<Call> saveFrame_;
    std::vector<Call> sceneFrame_;
    std::vector<Call> savePicture_;
    std::vector<Call> scenePicture_;
};

TEST_F(Snapshot, TheReferenceFramesAreTheGreySnapshotFrameAndTheNormalFrame)
{
    EXPECT_TRUE(sameCalls(slice(saveFrame_, 0, 1), {{"glClearColor", {0.8f, 0.8f, 0.8f, 0}}}));
    EXPECT_TRUE(sameCalls(slice(sceneFrame_, 0, 1), {{"glClear", {GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT}}}));
    // Each frame is its picture, then the swap that shows it.
    std::vector<Call> shown = savePicture_;
    append(shown, recorded(showFrame));
    EXPECT_TRUE(sameCalls(saveFrame_, shown));
    shown = scenePicture_;
    append(shown, recorded(showFrame));
    EXPECT_TRUE(sameCalls(sceneFrame_, shown));
    EXPECT_TRUE(sameCalls(recorded(showFrame), {{"glutSwapBuffers"}, {"glDisable", {GL_LIGHTING}}}));
}

// The key captures the picture that the window shows: the last normal frame drawn again, with the
// bursts where that frame put them, captured before the swap (after it, GLX leaves the back buffer
// undefined).
TEST_F(Snapshot, KeyCapturesThePictureShownBeforeTheSwap)
{
    makeNewExplosion(1, 2, 3, 20, 1, 0, 0, 5);
    {
        CoutCapture quiet;
        Explode();
    }
    recorder::clear();
    DrawGLScene();  // the frame the window shows, the bursts a step on
    std::vector<Call> shown = logged();
    ASSERT_TRUE(sameCalls(slice(shown, shown.size() - 2, 2), recorded(showFrame)));
    shown.erase(shown.end() - 2, shown.end());

    recorder::clear();
    shoot(0);
    const std::vector<Call> calls = logged();
    EXPECT_TRUE(sameCalls(slice(calls, 0, shown.size() + 1), [&] {
        std::vector<Call> want = shown;
        want.push_back({"ilutGLScreen"});
        return want;
    }()));
    freeExplosions();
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
        EXPECT_EQ(printed.rfind(kSnapshotPrefix + std::to_string(i) + "_", 0), 0u) << printed;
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
    EXPECT_EQ(shoot(0).rfind(kSnapshotPrefix + std::string("1234567_"), 0), 0u);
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
// the counter still advances. A capture that fails encodes nothing, so no image from before.
TEST_F(Snapshot, FailedSaveIsReportedAndLeavesNoFile)
{
    enum class Renders { Directory, CannotBeMade, File };
    struct Case {
        const char* what;
        bool captured;
        ILenum error;  // of the capture, or else of the encoder: IL_NO_ERROR for none
        Renders renders;
        faults::Fsync fsync;
        const char* reason;
    };
    using faults::Fsync;
    const Case cases[] = {
        {"capture out of memory", false, IL_OUT_OF_MEMORY, Renders::Directory, Fsync::Real, "out of memory"},
        {"capture fails", false, IL_ILLEGAL_OPERATION, Renders::Directory, Fsync::Real,
         "the image library could not capture the window"},
        {"capture fails without an error", false, IL_NO_ERROR, Renders::Directory, Fsync::Real,
         "the image library could not capture the window"},
        {"encoder fails", true, IL_LIB_TIFF_ERROR, Renders::Directory, Fsync::Real,
         "the image library could not encode it"},
        {"encoder out of memory", true, IL_OUT_OF_MEMORY, Renders::Directory, Fsync::Real, "out of memory"},
        {"flush to disk fails", true, IL_NO_ERROR, Renders::Directory, Fsync::FailWithIOError, "Input/output error"},
        {"Renders cannot be made", true, IL_NO_ERROR, Renders::CannotBeMade, Fsync::Real, "Permission denied"},
        {"Renders is a file", true, IL_NO_ERROR, Renders::File, Fsync::Real, "Not a directory"},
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
        recorder::setCaptureResult(c.captured, c.captured ? IL_NO_ERROR : c.error);
        const ILenum encoderError = c.captured ? c.error : IL_NO_ERROR;
        recorder::setSaveResult(encoderError == IL_NO_ERROR, encoderError);
        faults::fsyncMode = c.fsync;
        faults::mkdirError = c.renders == Renders::CannotBeMade ? EACCES : 0;
        recorder::clear();

        EXPECT_EQ(shoot(0), name + "\nCould not save " + name + ": " + c.reason + "\n");

        EXPECT_TRUE(sameCalls(steps(), keyPath(c.captured)));
        EXPECT_EQ(savecount, number + 1);
        EXPECT_EQ(rendersFiles(), std::vector<std::string>{});
        EXPECT_EQ(faults::met().mkdir, c.renders == Renders::CannotBeMade ? 1 : 0);
        recorder::setCaptureResult(true, IL_NO_ERROR);
        recorder::setSaveResult(true, IL_NO_ERROR);
        faults::reset();
    }

    // The next snapshot that saves prints only its name again.
    fs::remove_all("Renders");
    const std::string printed = shoot(0);
    EXPECT_EQ(printed.find('\n'), printed.size() - 1) << printed;
    EXPECT_EQ(printed.rfind(kSnapshotPrefix + std::to_string(std::size(cases)) + "_", 0), 0u);
}

// A whole TIFF is saved whatever its size, also where the encoder's count reads as 0 (DevIL passes
// it through a one-byte flag, so every size that is a multiple of 256 does).
TEST_F(Snapshot, WholeImageOfAnySizeIsSaved)
{
    for (unsigned size : {5008u, 256u * 20, 256u * 3751, 959554u}) {
        SCOPED_TRACE(size);
        recorder::setEncodedSize(size);
        const std::string printed = shoot(0);
        EXPECT_EQ(printed.find('\n'), printed.size() - 1) << printed;
        EXPECT_EQ(recorder::lastSaveResult(), size % 256 == 0 ? 0 : size);
        EXPECT_EQ(fileContent(printed.substr(0, printed.size() - 1)), recorder::encodedImage());
        EXPECT_EQ(recorder::encodedImage().size(), size);
    }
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
        const std::string stem = kSnapshotPrefix + std::to_string(number) + "_" + hhmmss(kPinned);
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
        startAfresh();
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
    using faults::Colons;
    struct Case {
        const char* what;
        Colons colons;
        bool refuseTmpfile;
        bool refuseLinks;
        bool hideProc;
        bool dashedNameTaken;
    };
    const Case cases[] = {
        {"file without a name", Colons::RefusedAsFat, false, false, false, false},
        {"FAT: no files without a name, no links", Colons::RefusedAsFat, true, true, false, false},
        {"exFAT: the same, the name refused as if the directory were missing", Colons::RefusedAsExfat, true, true,
         false, false},
        {"file without a name, refused as on exFAT", Colons::RefusedAsExfat, false, false, false, false},
        {"no /proc", Colons::RefusedAsFat, false, false, true, false},
        {"FAT, the name with dashes taken", Colons::RefusedAsFat, true, true, false, true},
        {"exFAT, the name with dashes taken", Colons::RefusedAsExfat, true, true, false, true},
    };
    pinClock(kPinned);
    const std::string name = pinnedName(0);
    std::string dashed = name;
    std::replace(dashed.begin(), dashed.end(), ':', '-');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startAfresh();
        if (c.dashedNameTaken)
            std::ofstream(dashed) << "earlier";
        faults::colons = c.colons;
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
            ::testing::ExitedWithCode(0), "^" + std::string(kSnapshotPrefix) + "0_[0-9:]{8}.tiff\n$");
        EXPECT_EQ(fileContent(pinnedName(0)), recorder::encodedImage());
    }
}

// Writes each line it is given to standard output with one write(), which the faults see: stdio's
// own writes bypass them.
class LineWriter : public std::streambuf {
protected:
    int_type overflow(int_type c) override
    {
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::not_eof(c);
        line_ += traits_type::to_char_type(c);
        if (line_.back() == '\n') {
            const ssize_t written = write(STDOUT_FILENO, line_.data(), line_.size());
            (void)written;
            line_.clear();
        }
        return c;
    }

private:
    std::string line_;
};

// What a child process that runs fn wrote to its standard output, and how it ended. std::cout
// writes there line by line, with write().
struct ChildRun {
    std::string output;
    int status = 0;
};

ChildRun runInChild(const std::function<void()>& fn)
{
    int out[2];
    ChildRun run;
    if (pipe(out) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return run;
    }
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        static LineWriter lines;
        std::cout.rdbuf(&lines);
        fn();
        _exit(99);
    }
    close(out[1]);
    char buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        run.output.append(buffer, size_t(n));
    close(out[0]);
    waitpid(child, &run.status, 0);
    return run;
}

// Should the program be ended while a snapshot is saved (a second ending signal, or the alarm of
// the first when the quit takes too long), the line it leaves says truly what became of the
// snapshot: an end that comes just as the file takes its name waits until the line for that is
// known, and once the file is saved, the line that tells it is the one left, also while it waits
// to be printed.
TEST_F(Snapshot, EndedWhileSavingItLeavesTheTruth)
{
    enum class Left { Nothing, SavedAsNext, CouldNotSave };  // the line left after the name's
    struct Case {
        const char* what;
        bool nameTaken;
        bool refuseTmpfile;     // the file is moved over a reserved name, not linked in
        bool fsyncFails;        // the file cannot be saved
        int afterNaming;        // the signal that comes as the file takes its name, 0 for none
        const char* onWriteOf;  // or the line that is waiting to be printed when it comes
        int onWrite;            // and the signal that then comes
        Left left;
    };
    const Case cases[] = {
        {"a second signal as the file takes its name", false, false, false, SIGTERM, nullptr, 0, Left::Nothing},
        {"the alarm as the file takes its name", false, false, false, SIGALRM, nullptr, 0, Left::Nothing},
        {"the alarm as the file is moved to its name", false, true, false, SIGALRM, nullptr, 0, Left::Nothing},
        {"a second signal as the file takes the next free name", true, false, false, SIGTERM, nullptr, 0,
         Left::SavedAsNext},
        {"the alarm while the line of the next free name waits", true, false, false, 0, "Saved as", SIGALRM,
         Left::SavedAsNext},
        {"the alarm while the line of the failure waits", false, false, true, 0, "Could not save", SIGALRM,
         Left::CouldNotSave},
    };
    pinClock(kPinned);
    const std::string name = pinnedName(0);
    const std::string next = numberedName(name, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startAfresh();
        if (c.nameTaken)
            std::ofstream(name) << "earlier";

        const ChildRun run = runInChild([&c] {
            catchEndingSignals();
            quitRequested = 1;  // the first ending signal has come
            faults::refuseTmpfile = c.refuseTmpfile;
            faults::fsyncMode = c.fsyncFails ? faults::Fsync::FailWithIOError : faults::Fsync::Real;
            faults::raiseAfterNaming = c.afterNaming;
            faults::raiseOnWriteOf = c.onWriteOf;
            faults::raisedOnWrite = c.onWrite;
            writeShot(0);
        });

        const std::string left = c.left == Left::SavedAsNext    ? "Saved as " + next + "\n"
                                 : c.left == Left::CouldNotSave ? "Could not save " + name + ": Input/output error\n"
                                                                : "";
        EXPECT_EQ(run.output, name + "\n" + left);
        EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << "status " << run.status;
        const bool saved = c.left != Left::CouldNotSave;
        const std::string savedAs = c.nameTaken ? next : name;
        if (saved)
            EXPECT_EQ(fileContent(savedAs), recorder::encodedImage());
        else
            EXPECT_FALSE(fs::exists(savedAs));
        EXPECT_EQ(rendersFiles().size(), (c.nameTaken ? 1u : 0u) + (saved ? 1u : 0u));
    }
}

TEST_F(Snapshot, NameHoldsTheLocalTimeOfDayWhateverTheDay)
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
        std::snprintf(want, sizeof want, "%s%d_%02d:%02d:%02d.tiff\n", kSnapshotPrefix, savecount, c.hour, c.minute,
                      c.second);
        SCOPED_TRACE(want);
        EXPECT_EQ(shoot(0), want);
    }
}

}  // namespace
