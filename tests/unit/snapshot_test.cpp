#include <gtest/gtest.h>

#include <GL/gl.h>
#include <IL/il.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Explosions.h"
#include "GLFunctions.h"
#include "Interface.h"
#include "recorder.h"
#include "test_support.h"
#include "uObject.h"

// The clock as this test program sees it: the real one, unless a test pins it to fakeNow.
// Defined here, it stands in for the C library's time() for every module linked in.
static time_t fakeNow = -1;

extern "C" time_t time(time_t* out) noexcept
{
    time_t now = fakeNow;
    if (now < 0) {
        timespec real;
        clock_gettime(CLOCK_REALTIME, &real);
        now = real.tv_sec;
    }
    if (out != nullptr)
        *out = now;
    return now;
}

namespace {

namespace fs = std::filesystem;

std::string hhmmss(time_t t)
{
    tm local;
    localtime_r(&t, &local);
    char text[16];
    strftime(text, sizeof text, "%H:%M:%S", &local);
    return text;
}

struct Recorded {
    std::string name;
    std::vector<double> args;
    std::string text;
    std::uintptr_t fn;
    bool operator==(const Recorded& o) const
    {
        return name == o.name && args == o.args && text == o.text && fn == o.fn;
    }
};

std::vector<Recorded> snapshotOfCalls()
{
    std::vector<Recorded> out;
    for (const GLCall& call : recorder::calls())
        out.push_back({call.name, call.args, call.text, call.fn});
    return out;
}

// savecount at the moment of each recorded call, in step with recorder::calls().
std::vector<int> countAtCall;
void noteSavecount(const GLCall&)
{
    countAtCall.push_back(savecount);
}

const std::uintptr_t kDrawGLScene = reinterpret_cast<std::uintptr_t>(&DrawGLScene);
const std::uintptr_t kDrawSaveScene = reinterpret_cast<std::uintptr_t>(&drawSaveScene);

class Snapshot : public ::testing::Test {
protected:
    void SetUp() override
    {
        scratch_.emplace("pallwick-snapshot");
        ASSERT_TRUE(scratch_->ok());

        objectList.clear();
        Explosions.clear();
        savecount = 0;
        fakeNow = -1;
        recorder::setSaveResult(true, IL_NO_ERROR);
        recorder::setObserver(nullptr);

        // The two frames as they look on their own, to find them again inside a snapshot.
        recorder::clear();
        drawSaveScene();
        saveFrame_ = snapshotOfCalls();
        recorder::clear();
        DrawGLScene();
        sceneFrame_ = snapshotOfCalls();
        recorder::clear();
        countAtCall.clear();
        recorder::setObserver(noteSavecount);
    }

    void TearDown() override
    {
        recorder::setObserver(nullptr);
        recorder::setSaveResult(true, IL_NO_ERROR);
        fakeNow = -1;
        scratch_.reset();
    }

    // The recorded calls with each complete frame folded into the name of the function that
    // drew it, and callbacks and file names spelled out.
    std::vector<std::string> steps() const
    {
        const std::vector<Recorded> calls = snapshotOfCalls();
        std::vector<std::string> out;
        for (size_t i = 0; i < calls.size();) {
            if (startsWith(calls, i, saveFrame_)) {
                out.push_back("drawSaveScene");
                i += saveFrame_.size();
            } else if (startsWith(calls, i, sceneFrame_)) {
                out.push_back("DrawGLScene");
                i += sceneFrame_.size();
            } else {
                std::string step = calls[i].name;
                if (calls[i].fn != 0)
                    step += calls[i].fn == kDrawGLScene     ? "(DrawGLScene)"
                            : calls[i].fn == kDrawSaveScene ? "(drawSaveScene)"
                                                            : "(?)";
                if (!calls[i].text.empty())
                    step += "(" + calls[i].text + ")";
                out.push_back(step);
                ++i;
            }
        }
        return out;
    }

    static bool startsWith(const std::vector<Recorded>& calls, size_t at, const std::vector<Recorded>& frame)
    {
        if (calls.size() - at < frame.size())
            return false;
        for (size_t k = 0; k < frame.size(); ++k)
            if (!(calls[at + k] == frame[k]))
                return false;
        return true;
    }

    // Takes one snapshot and returns what it printed.
    static std::string shoot(int dOP)
    {
        CoutCapture out;
        writeShot(dOP);
        return out.text();
    }

    static std::vector<std::string> keyPath(const std::string& name)
    {
        return {"ilutGLScreen",
                "drawSaveScene",
                "ilSaveImage(" + name + ")",
                "glutDisplayFunc(DrawGLScene)",
                "glutIdleFunc(DrawGLScene)",
                "DrawGLScene"};
    }

    static std::vector<std::string> chestPath(const std::string& name)
    {
        return {"drawSaveScene",
                "glutDisplayFunc(drawSaveScene)",
                "glutIdleFunc(drawSaveScene)",
                "drawSaveScene",
                "ilutGLScreen",
                "drawSaveScene",
                "ilSaveImage(" + name + ")",
                "glutDisplayFunc(DrawGLScene)",
                "glutIdleFunc(DrawGLScene)",
                "DrawGLScene"};
    }

    std::optional<ScratchDir> scratch_;  // the working directory while a test runs
    std::vector<Recorded> saveFrame_;
    std::vector<Recorded> sceneFrame_;
};

TEST_F(Snapshot, TheReferenceFramesAreTheGreySnapshotFrameAndTheNormalFrame)
{
    ASSERT_FALSE(saveFrame_.empty());
    EXPECT_EQ(saveFrame_[0].name, "glClearColor");
    EXPECT_EQ(saveFrame_[0].args, (std::vector<double>{0.8f, 0.8f, 0.8f, 0}));
    ASSERT_FALSE(sceneFrame_.empty());
    EXPECT_EQ(sceneFrame_[0].name, "glClear");
    EXPECT_FALSE(saveFrame_ == sceneFrame_);
}

TEST_F(Snapshot, KeyPathPrintsTheNameThenCapturesSavesAndReturnsToTheNormalFrame)
{
    const time_t before = time(nullptr);
    const std::string printed = shoot(0);
    const time_t after = time(nullptr);

    const std::string prefix = "./Renders/Orlenne_Render_0_";
    const std::string suffix = ".tiff\n";
    ASSERT_EQ(printed.size(), prefix.size() + 8 + suffix.size()) << printed;
    ASSERT_EQ(printed.substr(0, prefix.size()), prefix);
    ASSERT_EQ(printed.substr(prefix.size() + 8), suffix);
    const std::string clock = printed.substr(prefix.size(), 8);
    for (size_t i : {0, 1, 3, 4, 6, 7})
        EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(clock[i]))) << clock;
    bool timeMatches = false;
    for (time_t t = before; t <= after; ++t)
        timeMatches = timeMatches || clock == hhmmss(t);
    EXPECT_TRUE(timeMatches) << clock << " vs " << hhmmss(before);

    const std::string name = printed.substr(0, printed.size() - 1);
    EXPECT_EQ(steps(), keyPath(name));
    EXPECT_EQ(savecount, 1);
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
        const std::string name = printed.substr(0, printed.size() - 1);
        EXPECT_EQ(printed.find('\n'), printed.size() - 1) << printed;
        EXPECT_EQ(steps(), chestPath(name));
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
        EXPECT_EQ(recorder::named("ilSaveImage").at(0).text + "\n", printed);
        EXPECT_EQ(savecount, i + 1);
    }
}

TEST_F(Snapshot, TwoSnapshotsInOneSecondGetDifferentNames)
{
    fakeNow = 1700000000;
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

TEST_F(Snapshot, FailedSaveIsReportedAndTheCounterStillAdvances)
{
    for (ILenum error : {ILenum(IL_FILE_ALREADY_EXISTS), ILenum(IL_COULD_NOT_OPEN_FILE)}) {
        SCOPED_TRACE(error);
        recorder::clear();
        recorder::setSaveResult(false, error);
        const int number = savecount;
        const std::string printed = shoot(0);

        const size_t lineEnd = printed.find('\n');
        ASSERT_NE(lineEnd, std::string::npos);
        const std::string name = printed.substr(0, lineEnd);
        EXPECT_EQ(name.rfind("./Renders/Orlenne_Render_" + std::to_string(number) + "_", 0), 0u);
        const std::string report = printed.substr(lineEnd + 1);
        const std::string head = "Could not save " + name + ": ";
        ASSERT_EQ(report.rfind(head, 0), 0u) << report;
        const std::string reason = report.substr(head.size());
        EXPECT_GT(reason.size(), 1u) << "no reason given";
        EXPECT_EQ(reason.find('\n'), reason.size() - 1) << "the report is not one line";

        EXPECT_EQ(steps(), keyPath(name));
        EXPECT_EQ(savecount, number + 1);
    }

    // The next snapshot that saves prints only its name again.
    recorder::setSaveResult(true, IL_NO_ERROR);
    const std::string printed = shoot(0);
    EXPECT_EQ(printed.find('\n'), printed.size() - 1) << printed;
    EXPECT_EQ(printed.rfind("./Renders/Orlenne_Render_2_", 0), 0u);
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
        fakeNow = mktime(&local);
        if (c.day < 10) {
            ASSERT_NE(std::string(ctime(&fakeNow)).find("  " + std::to_string(c.day) + " "), std::string::npos)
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
