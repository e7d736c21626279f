// Helpers that the unit test programs share: standard output captured into a string, point
// lists as vectors, checks on the recorded calls, scratch directories, and putting the program's
// shared state back to its start-up values between tests.
#ifndef TEST_SUPPORT_H
#define TEST_SUPPORT_H

#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "Basics.h"
#include "recorder.h"

class OBJFile;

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

// A call as a test expects it: name and arguments (floats widened to double, as recorded).
struct Call {
    std::string name;
    std::vector<double> args;
};

// "name(a, b, c)", the arguments at the stream's default precision.
std::string describe(const std::string& name, const std::vector<double>& args);

// The recorded calls must be exactly these, in this order; each is compared as describe() writes it.
void expectCalls(const std::vector<Call>& want);

// The names and arguments of calls, as expected values.
std::vector<Call> callsOf(const std::vector<GLCall>& calls);

// Whatever fn issues, recorded on its own; the log is cleared before and after.
template <typename F> std::vector<GLCall> recorded(F fn)
{
    recorder::clear();
    fn();
    std::vector<GLCall> out = recorder::calls();
    recorder::clear();
    return out;
}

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

// --- Shared program state ---

// WATER as the program starts, noted before any test washes the pen.
const std::vector<float>& waterAtStart();

// Frees every stored shape's points and empties objectList.
void freeShapes();

// Frees every explosion's points, quietly, and empties Explosions.
void freeExplosions();

// Puts the pen, the modes, the hand, camera and orbit, the window size, the plate stack, WATER, the stroke, the
// shapes and the explosions back to their start-up values, and clears the recorder and its observer.
void resetState();

#endif
