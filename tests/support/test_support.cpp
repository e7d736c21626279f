#include "test_support.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <system_error>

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

std::string describe(const std::string& name, const std::vector<double>& args)
{
    std::ostringstream out;
    out << name << "(";
    for (size_t i = 0; i < args.size(); ++i)
        out << (i ? ", " : "") << args[i];
    out << ")";
    return out.str();
}

void expectCalls(const std::vector<Call>& want)
{
    const std::vector<GLCall>& got = recorder::calls();
    ASSERT_EQ(got.size(), want.size()) << "calls recorded: " << got.size();
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(describe(got[i].name, got[i].args), describe(want[i].name, want[i].args)) << "call " << i;
}

std::vector<Call> callsOf(const std::vector<GLCall>& calls)
{
    std::vector<Call> out;
    for (const GLCall& call : calls)
        out.push_back({call.name, call.args});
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
    pen = {0.5f, 0.5f, 0.5f};
    penUP = 1;
    changingHeight = 0;
    movingPlate = 0;
    holdingBomb = 0;
    mouseOverSave = 0;
    mX = 0;
    mY = 0.4f;
    mZ = 0;
    camX = 0;
    camY = 20;
    camZ = 20;
    AngleOfRotation = -90;
    windowWidth = 1024;
    windowHeight = 768;
    quitRequested = 0;
    prevX = 0;
    mouseDownY = 0;
    drawing = 0;
    rotating = 0;
    PlateStack.x = -2;
    PlateStack.z = 0;
    for (int i = 0; i < 4; ++i)
        WATER[i] = waterAtStart()[i];
    wipeSlate();
    freeShapes();
    freeExplosions();
    recorder::setObserver(nullptr);
    recorder::clear();
}
