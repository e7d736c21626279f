// Helpers that the unit test programs share: standard output captured into a string, point
// lists as vectors, the comparison of recorded calls, scratch directories, a clock that tests can
// pin, a watch on freed memory, and putting the program's shared state back to its start-up
// values between tests.
#ifndef TEST_SUPPORT_H
#define TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Basics.h"
#include "recorder.h"
#include "test_memory.h"

class OBJFile;
class hotArea;

// --- Standard output ---

// Sends std::cout into a string for as long as it lives.
class CoutCapture {
public:
    CoutCapture() : old_(std::cout.rdbuf(captured_.rdbuf())) {}
    ~CoutCapture() { std::cout.rdbuf(old_); }
    CoutCapture(const CoutCapture&) = delete;
    CoutCapture& operator=(const CoutCapture&) = delete;
    std::string text() const { return captured_.str(); }

private:
    std::ostringstream captured_;
    std::streambuf* old_;
};

// --- Point lists ---

// One point of a list; == compares exactly (0 equals -0), << prints "(x, y, z)".
struct P {
    float x, y, z;
    bool operator==(const P& o) const { return x == o.x && y == o.y && z == o.z; }
};

std::ostream& operator<<(std::ostream& out, const P& p);

// The points of list, first to last; empty for null.
std::vector<P> points(const pointListNode* list);

// A new list of pts in order (pts must not be empty); the caller frees it.
pointListNode* listOf(const std::vector<P>& pts);

// --- Recorded calls ---
//
// Tests compare the calls a piece of code makes with the calls they expect, both as lists of
// Call, with sameCalls. A known sequence of calls (a whole frame, one model's drawing) can be
// folded into a single step named after it, so that a test says "DrawGLScene" or
// "hand.DrawObject" instead of repeating what that sequence holds.

// A call: the function's name and its arguments (floats widened to double, as recorded), and its
// string argument or, for a glut*Func registration, the name of the callback. A folded step
// has only a name. == compares exactly; << writes "name(1, 0.5, DrawGLScene)".
struct Call {
    Call(std::string callName, std::vector<double> callArgs = {}, std::string callText = "")
        : name(std::move(callName)), args(std::move(callArgs)), text(std::move(callText))
    {
    }
    std::string name;
    std::vector<double> args;
    std::string text;
    bool operator==(const Call& o) const { return name == o.name && args == o.args && text == o.text; }
};

std::ostream& operator<<(std::ostream& out, const Call& call);

// A sequence of calls that callsOf folds into one step with this name wherever it occurs whole.
struct Fold {
    std::string name;
    std::vector<Call> calls;  // never matches when empty
};

// The recorded calls as Calls, each whole occurrence of a fold's calls replaced by one step
// named after it; at each place the first fold in the list that matches is taken.
std::vector<Call> callsOf(const std::vector<GLCall>& calls, const std::vector<Fold>& folds = {});

// Everything recorded since the last clear, as callsOf gives it.
std::vector<Call> logged(const std::vector<Fold>& folds = {});

// Whatever fn issues, recorded on its own; the log is left as it was.
template <typename F> std::vector<Call> recorded(F fn)
{
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the log is cleared below; this keeps it
    const std::vector<GLCall> before = recorder::calls();
    recorder::clear();
    fn();
    std::vector<Call> out = callsOf(recorder::calls());
    recorder::restore(before);
    return out;
}

// Puts more at the end of calls, for building the calls a test expects from parts.
void append(std::vector<Call>& calls, const std::vector<Call>& more);

// The count calls of calls from from on (fewer where calls ends sooner).
std::vector<Call> slice(const std::vector<Call>& calls, size_t from, size_t count);

// Success when got is want, call by call; otherwise the message names the first call that
// differs and shows it with its neighbours, got beside want. Use as
// EXPECT_TRUE(sameCalls(logged(), want)).
::testing::AssertionResult sameCalls(const std::vector<Call>& got, const std::vector<Call>& want);

// The calls with which each of areas in turn outlines itself, as Check draws it for a point inside.
std::vector<Call> outlinesOf(const std::vector<const hotArea*>& areas);

// --- Files ---

// The path of a file in the fixtures directory.
inline std::string fixture(const std::string& name)
{
    return std::string(FIXTURES_DIR) + "/" + name;
}

// Reads the model file at path into record and returns what the reader printed.
std::string loadModel(OBJFile& record, const std::string& path);

// A fresh directory under the system's temporary one, removed with its contents at the end.
class TempDir {
public:
    explicit TempDir(const std::string& prefix = "pallwick_test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    bool ok() const { return !path_.empty(); }
    const std::string& path() const { return path_; }
    // Writes text to the file name in the directory; returns the file's path.
    std::string write(const std::string& name, const std::string& text) const;

private:
    std::string path_;  // empty when the directory could not be made
};

// A fresh directory made the working one for as long as it lives, for code that writes into
// the working directory (snapshots go to Renders/ there); the old one is restored at the end.
class ScratchDir {
public:
    explicit ScratchDir(const std::string& prefix = "pallwick_test");
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    bool ok() const { return entered_; }

private:
    std::filesystem::path home_;
    TempDir dir_;
    bool entered_ = false;
};

// --- The clock ---
//
// test_support defines time() in place of the C library's, for every module of a test program:
// it reads the real clock unless a test pins it to one second.

// From now on time() returns now, until unpinClock.
void pinClock(time_t now);
// time() reads the real clock again.
void unpinClock();

// --- Freed memory ---

// The addresses of the nodes of list, first to last, noted while the list is live so that a test
// can check afterwards that they were freed (see FreeWatch in test_memory.h).
std::vector<const void*> nodesOf(const pointListNode* list);

// --- Shared program state ---

// WATER as the program starts, noted before any test washes the pen.
const std::vector<float>& waterAtStart();

// Frees every stored shape's points and empties objectList.
void freeShapes();

// Frees every explosion's points, quietly, and empties Explosions.
void freeExplosions();

// Puts the pen, the modes, the hand, camera and orbit, the window size, the plate stack, WATER, the stroke, the
// shapes and the explosions back to their start-up values, unpins the clock, and clears the recorder and its
// observer. The start-up values are the program's own: before the first test, the values of the globals'
// initialisers and what initInterface sets (run where there are no models) are taken.
void resetState();

#endif
