#include "test_support.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <new>
#include <optional>
#include <system_error>
#include <tuple>
#include <utility>

#include "Explosions.h"
#include "GLFunctions.h"
#include "Globals.h"
#include "Input.h"
#include "Interface.h"
#include "OBJFunctions.h"
#include "uObject.h"

// The entry point's module, which the test programs leave out, defines the window's identifier.
int window = 0;

namespace {

// Takes the copy of WATER during static initialisation, before any test runs. WATER itself has a
// constant initialiser, so it already holds its start-up value here.
[[maybe_unused]] const bool kWaterNoted = !waterAtStart().empty();

// The shared state that resetState puts back, as one tuple of the globals themselves.
auto startedGlobals()
{
    return std::tie(pen, penUP, changingHeight, movingPlate, holdingBomb, mouseOverSave, mX, mY, mZ, camX, camY, camZ,
                    AngleOfRotation, windowWidth, windowHeight, prevX, mouseDownY, drawing, rotating, PlateStack.x,
                    PlateStack.z);
}

template <typename... T> std::tuple<T...> valuesOf(const std::tuple<T&...>&);

// Their values once the program has started: what the globals' initialisers give, then what
// initInterface sets.
decltype(valuesOf(startedGlobals())) start;

// Takes the start state from the program itself once every module's static objects are built and
// before the first test runs: runs initInterface where there are no models to load.
class StartStateTaker : public ::testing::Environment {
public:
    void SetUp() override
    {
        {
            ScratchDir noModels("pallwick-start-state");
            ASSERT_TRUE(noModels.ok());
            CoutCapture quiet;
            initInterface();
        }
        start = startedGlobals();
        recorder::clear();
    }
};
[[maybe_unused]] ::testing::Environment* const kStartStateTaker =
    ::testing::AddGlobalTestEnvironment(new StartStateTaker);

}  // namespace

// --- Point lists ---

std::ostream& operator<<(std::ostream& out, const P& p)
{
    return out << "(" << p.x << ", " << p.y << ", " << p.z << ")";
}

std::vector<P> points(const pointListNode* list)
{
    std::vector<P> out;
    for (; list != nullptr; list = list->next)
        out.push_back({list->x, list->y, list->z});
    return out;
}

pointListNode* listOf(const std::vector<P>& pts)
{
    pointListNode* head = makepointList(pts[0].x, pts[0].y, pts[0].z);
    for (size_t i = 1; i < pts.size(); ++i)
        addtopointList(head, pts[i].x, pts[i].y, pts[i].z);
    return head;
}

// --- Recorded calls ---

namespace {

// The program's callbacks by name, for the glut*Func registrations.
std::string callbackName(std::uintptr_t fn)
{
    const std::pair<void (*)(), const char*> named[] = {{&DrawGLScene, "DrawGLScene"},
                                                        {&drawSaveScene, "drawSaveScene"}};
    for (const auto& [callback, name] : named)
        if (fn == reinterpret_cast<std::uintptr_t>(callback))
            return name;
    return "unknown callback";
}

// The shortest text that reads back as the value: as a float where the value is one (every
// float argument is), so that 0.1f shows as 0.1.
std::string number(double value)
{
    char text[32];
    const float asFloat = static_cast<float>(value);
    const std::to_chars_result end = static_cast<double>(asFloat) == value
                                         ? std::to_chars(text, text + sizeof text, asFloat)
                                         : std::to_chars(text, text + sizeof text, value);
    return std::string(text, end.ptr);
}

bool startsWith(const std::vector<Call>& calls, size_t at, const std::vector<Call>& part)
{
    if (part.empty() || calls.size() - at < part.size())
        return false;
    return std::equal(part.begin(), part.end(), calls.begin() + static_cast<long>(at));
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const Call& call)
{
    out << call.name << "(";
    for (size_t i = 0; i < call.args.size(); ++i)
        out << (i ? ", " : "") << number(call.args[i]);
    if (!call.text.empty())
        out << (call.args.empty() ? "" : ", ") << call.text;
    return out << ")";
}

std::vector<Call> callsOf(const std::vector<GLCall>& calls, const std::vector<Fold>& folds)
{
    std::vector<Call> plain;
    plain.reserve(calls.size());
    for (const GLCall& call : calls)
        plain.push_back({call.name, call.args, call.fn != 0 ? callbackName(call.fn) : call.text});
    if (folds.empty())
        return plain;

    std::vector<Call> out;
    for (size_t i = 0; i < plain.size();) {
        auto fold =
            std::find_if(folds.begin(), folds.end(), [&](const Fold& f) { return startsWith(plain, i, f.calls); });
        if (fold != folds.end()) {
            out.push_back(fold->name);
            i += fold->calls.size();
        } else {
            out.push_back(plain[i++]);
        }
    }
    return out;
}

std::vector<Call> logged(const std::vector<Fold>& folds)
{
    return callsOf(recorder::calls(), folds);
}

void append(std::vector<Call>& calls, const std::vector<Call>& more)
{
    calls.insert(calls.end(), more.begin(), more.end());
}

std::vector<Call> slice(const std::vector<Call>& calls, size_t from, size_t count)
{
    from = std::min(from, calls.size());
    count = std::min(count, calls.size() - from);
    return std::vector<Call>(calls.begin() + static_cast<long>(from), calls.begin() + static_cast<long>(from + count));
}

::testing::AssertionResult sameCalls(const std::vector<Call>& got, const std::vector<Call>& want)
{
    const auto [gotEnd, wantEnd] = std::mismatch(got.begin(), got.end(), want.begin(), want.end());
    if (gotEnd == got.end() && wantEnd == want.end())
        return ::testing::AssertionSuccess();

    // The first difference with up to three calls on either side, got beside want.
    constexpr size_t kContext = 3;
    const size_t first = static_cast<size_t>(gotEnd - got.begin());
    const size_t from = first > kContext ? first - kContext : 0;
    const size_t to = std::min(std::max(got.size(), want.size()), first + kContext + 1);
    auto text = [](const std::vector<Call>& calls, size_t i) {
        if (i >= calls.size())
            return std::string("(none)");
        std::ostringstream out;
        out << calls[i];
        return out.str();
    };
    size_t width = 3;
    for (size_t i = from; i < to; ++i)
        width = std::max(width, text(got, i).size());

    std::ostringstream out;
    out << "calls differ at call " << first << " (got " << got.size() << " calls, want " << want.size() << "):\n";
    out << "       " << std::left << std::setw(static_cast<int>(width)) << "got"
        << "  want\n";
    for (size_t i = from; i < to; ++i)
        out << (i == first ? "> " : "  ") << std::right << std::setw(4) << i << " " << std::left
            << std::setw(static_cast<int>(width)) << text(got, i) << "  " << text(want, i) << "\n";
    return ::testing::AssertionFailure() << out.str();
}

std::vector<Call> outlinesOf(const std::vector<const hotArea*>& areas)
{
    std::vector<Call> out;
    for (const hotArea* area : areas) {
        hotArea copy = *area;
        append(out, recorded([&copy] { copy.Check(copy.x + copy.width / 2, copy.z + copy.height / 2); }));
    }
    return out;
}

// --- Files ---

std::string loadModel(OBJFile& record, const std::string& path)
{
    std::string name = path;  // the reader takes a modifiable string
    CoutCapture out;
    record.LoadInObjectFile(name.data());
    return out.text();
}

TempDir::TempDir(const std::string& prefix)
{
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "_XXXXXX")).string();
    if (mkdtemp(pattern.data()) != nullptr)
        path_ = pattern;
}

TempDir::~TempDir()
{
    if (path_.empty())
        return;
    std::error_code error;
    std::filesystem::remove_all(path_, error);
    if (error)
        std::cerr << "could not remove " << path_ << ": " << error.message() << "\n";
}

std::string TempDir::write(const std::string& name, const std::string& text) const
{
    std::string file = path_ + "/" + name;
    std::ofstream out(file, std::ios::binary);
    out << text;
    return file;
}

ScratchDir::ScratchDir(const std::string& prefix) : home_(std::filesystem::current_path()), dir_(prefix)
{
    entered_ = dir_.ok() && chdir(dir_.path().c_str()) == 0;
}

ScratchDir::~ScratchDir()
{
    // Back home before dir_ goes, so that it can be removed.
    if (entered_ && chdir(home_.c_str()) != 0)
        ADD_FAILURE() << "could not return to " << home_;
}

// --- The clock ---

namespace {

std::optional<time_t> pinned;  // the second time() returns, if a test pinned one

}  // namespace

// Defined here, it stands in for the C library's time() for every module of a test program.
extern "C" time_t time(time_t* out) noexcept
{
    time_t now;
    if (pinned) {
        now = *pinned;
    } else {
        timespec real;
        clock_gettime(CLOCK_REALTIME, &real);
        now = real.tv_sec;
    }
    if (out != nullptr)
        *out = now;
    return now;
}

void pinClock(time_t now)
{
    pinned = now;
}

void unpinClock()
{
    pinned.reset();
}

// --- Freed memory ---

std::vector<const void*> nodesOf(const pointListNode* list)
{
    std::vector<const void*> out;
    for (; list != nullptr; list = list->next)
        out.push_back(list);
    return out;
}

// --- Shared program state ---

const std::vector<float>& waterAtStart()
{
    static const std::vector<float> start(WATER, WATER + 4);
    return start;
}

void freeShapes()
{
    for (uObject& shape : objectList)
        shape.Wipe();
    objectList.clear();
}

void freeExplosions()
{
    CoutCapture quiet;
    for (Explosion& explosion : Explosions)
        explosion.wipe();
    Explosions.clear();
}

void resetState()
{
    startedGlobals() = start;
    quitRequested = 0;
    for (int i = 0; i < 4; ++i)
        WATER[i] = waterAtStart()[i];
    wipeSlate();
    freeShapes();
    freeExplosions();
    unpinClock();
    recorder::setObserver(nullptr);
    recorder::clear();
}
