// The model file reader: what each kind of file appends to a record's two lists, and the
// progress lines it writes.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "OBJFunctions.h"
#include "test_support.h"

namespace {

// --- Reads as the system may give them ---

// What the reads of one load meet: by default, nothing but the file.
struct ReadTrouble {
    int failingCall = -1;    // the read call, counting from 0, that fails with errno failure; -1: none
    int failure = 0;         // EIO, EINTR
    size_t most = SIZE_MAX;  // the most bytes a call gives
    std::string growth;      // written to the end of the file being read before each call ...
    int growingCalls = 0;    // ... of the first this many
};

// The call-th read fails with error, and those before it give at most most bytes.
ReadTrouble failing(int call, int error, size_t most = SIZE_MAX)
{
    ReadTrouble t;
    t.failingCall = call;
    t.failure = error;
    t.most = most;
    return t;
}

// Every read gives at most most bytes, and the first calls of them write text to the end of the file.
ReadTrouble shortReads(size_t most, const std::string& text = "", int calls = 0)
{
    ReadTrouble t;
    t.most = most;
    t.growth = text;
    t.growingCalls = calls;
    return t;
}

const ReadTrouble* trouble = nullptr;  // set for the time of one load
int readCalls = 0;                     // read calls since it was set

// Writes text to the end of the file that descriptor file reads, as another program could.
void growFile(int file, const std::string& text)
{
    const std::string path = "/proc/self/fd/" + std::to_string(file);
    const int out = open(path.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(out, 0) << path;
    EXPECT_EQ(write(out, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(out);
}

}  // namespace

// This test program's read() stands in for the C library's in every module linked into it. It
// calls through to the library's, within what trouble sets out while a load has set it.
extern "C" ssize_t read(int file, void* buffer, size_t count)
{
    using Read = ssize_t (*)(int, void*, size_t);
    static const Read libraryRead = reinterpret_cast<Read>(dlsym(RTLD_NEXT, "read"));
    if (trouble == nullptr)
        return libraryRead(file, buffer, count);
    const int call = readCalls++;
    if (call < trouble->growingCalls)
        growFile(file, trouble->growth);
    if (call == trouble->failingCall) {
        errno = trouble->failure;
        return -1;
    }
    return libraryRead(file, buffer, std::min(count, trouble->most));
}

namespace {

using namespace std::string_literals;  // "..."s keeps the NUL bytes inside a literal

// The largest model file that the reader reads.
constexpr off_t kMaxModelBytes = off_t{64} << 20;
// The most corners a model may hold: each adds a point to faces and one to normals.
constexpr long kMaxCorners = 600000;

const P kOrigin{0, 0, 0};

std::vector<P> repeat(const P& p, int times)
{
    return std::vector<P>(static_cast<size_t>(times), p);
}

// What one load of a fresh record leaves: the points after the constructor's origin triangle.
struct Loaded {
    std::vector<P> faces;
    std::vector<P> normals;
    std::string output;
};

Loaded load(const std::string& path, const ReadTrouble& during = {})
{
    OBJFile record;
    Loaded result;
    trouble = &during;
    readCalls = 0;
    result.output = loadModel(record, path);
    trouble = nullptr;
    std::vector<P> faces = points(record.faces);
    std::vector<P> normals = points(record.normals);

    // Holds for every record, whatever the file held.
    EXPECT_EQ(faces.size(), normals.size()) << path;
    EXPECT_EQ(faces.size() % 3, 0u) << path;
    EXPECT_GE(faces.size(), 3u) << path;
    if (faces.size() < 3 || normals.size() < 3)
        return result;
    EXPECT_EQ(std::vector<P>(faces.begin(), faces.begin() + 3), repeat(kOrigin, 3)) << path;
    EXPECT_EQ(std::vector<P>(normals.begin(), normals.begin() + 3), repeat(kOrigin, 3)) << path;
    result.faces.assign(faces.begin() + 3, faces.end());
    result.normals.assign(normals.begin() + 3, normals.end());
    return result;
}

std::string readableLines(const std::string& path)
{
    return "Opening " + path + "\nLoaded in Vertices\nLoaded in Normals\nConfigured Faces\n";
}

std::string failureLines(const std::string& path)
{
    return "Opening " + path + "\nOpening " + path + " failed \nLoaded in Vertices\nERROR\nLoaded in Normals\n" +
           "Configured Faces\n";
}

// Vertex k is (k, 0, 0) and normal k is (0, k, 0), so every pick shows which row it took.
P v(float k)
{
    return {k, 0, 0};
}
P n(float k)
{
    return {0, k, 0};
}

}  // namespace

// --- What a file appends ---

struct ReaderCase {
    ReaderCase(const char* caseName, const char* fixtureName, std::string fileText, std::vector<P> facePoints,
               std::vector<P> normalPoints, ReadTrouble readTrouble = {}, off_t fileSize = 0)
        : name(caseName), fixture(fixtureName), text(std::move(fileText)), faces(std::move(facePoints)),
          normals(std::move(normalPoints)), trouble(std::move(readTrouble)), size(fileSize)
    {
    }
    const char* name;     // test name
    const char* fixture;  // file in the fixtures directory, or null to use text
    std::string text;     // file contents, for cases that are easier to show inline
    std::vector<P> faces;
    std::vector<P> normals;
    ReadTrouble trouble;  // what the reads meet
    off_t size;           // when not 0, text is followed by NUL bytes up to this size
};

std::ostream& operator<<(std::ostream& out, const ReaderCase& c)
{
    return out << c.name;
}

class ReaderAppends : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(ReaderAppends, ExactPointsInOrder)
{
    const ReaderCase& c = GetParam();
    TempDir dir("model_reader");
    ASSERT_TRUE(dir.ok());
    const std::string path = c.fixture != nullptr ? fixture(c.fixture) : dir.write("model.obj", c.text);
    if (c.size != 0) {
        ASSERT_EQ(truncate(path.c_str(), c.size), 0) << path;
    }
    Loaded got = load(path, c.trouble);
    EXPECT_EQ(got.faces, c.faces);
    EXPECT_EQ(got.normals, c.normals);
    EXPECT_EQ(got.output, readableLines(path));
}

const P kWorkedFaces[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
const P kUp{0, 0, 1};
const std::string kWorkedText = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nf 1//1 2//1 3//1\n";  // worked_example.obj

INSTANTIATE_TEST_SUITE_P(
    FixtureFiles, ReaderAppends,
    ::testing::Values(
        ReaderCase{"WorkedExample",
                   "worked_example.obj",
                   "",
                   {std::begin(kWorkedFaces), std::end(kWorkedFaces)},
                   repeat(kUp, 3)},
        // Faces are read in a pass of their own, after vertices and normals.
        ReaderCase{"FaceBeforeVertices",
                   "face_before_vertices.obj",
                   "",
                   {std::begin(kWorkedFaces), std::end(kWorkedFaces)},
                   repeat(kUp, 3)},
        // Only the first three corners count; the fourth is skipped like any other stray token.
        ReaderCase{"QuadFaceGivesFirstTriangle",
                   "quad_face.obj",
                   "",
                   {v(4), v(5), v(6), v(1), v(2), v(3)},
                   {n(2), n(2), n(2), n(1), n(1), n(1)}},
        // The "v" inside the comment is a keyword like any other.
        ReaderCase{"CommentKeywordDefinesVertex",
                   "comment_keyword.obj",
                   "",
                   {{1, 2, 3}, {4, 5, 6}, {1, 2, 3}},
                   repeat({0, 1, 0}, 3)},
        ReaderCase{"CornerZeroIsCornerOne",
                   "zero_corner.obj",
                   "",
                   {{1, 2, 3}, {1, 2, 3}, {4, 5, 6}},
                   {{0, 0, 1}, {0, 0, 1}, {0, 1, 0}}},
        // 7, 7/3, 7// and 7/3/ use normal 7; 7/3/9 uses normal 9; the texture number is ignored.
        ReaderCase{"CornerForms",
                   "corner_forms.obj",
                   "",
                   {v(7), v(7), v(7), v(7), v(7), v(3)},
                   {n(7), n(7), n(7), n(9), n(7), n(2)}},
        ReaderCase{"FourthCoordinateSkipped",
                   "four_coordinates.obj",
                   "",
                   {{1, 2, 3}, {5, 6, 7}, {1, 2, 3}},
                   repeat({0, 0, 1}, 3)},
        // The missing third corner repeats the second.
        ReaderCase{"ShortLastFace",
                   "short_last_face.obj",
                   "",
                   {{1, 0, 0}, {0, 1, 0}, {0, 1, 0}},
                   {{0, 0, 1}, {1, 0, 0}, {1, 0, 0}}},
        ReaderCase{"CoordinateForms",
                   "coordinate_forms.obj",
                   "",
                   {{0.001f, -0.5f, 2}, {0, 150, 0}, {0.001f, -0.5f, 2}},
                   repeat({0, 0, 1}, 3)},
        // Past the table, below 0, or beyond the records read: the origin.
        ReaderCase{"CornerNumbersOutOfRange",
                   "corner_numbers_out_of_range.obj",
                   "",
                   {kOrigin, kOrigin, kOrigin, kOrigin, kOrigin, {1, 1, 1}},
                   {kOrigin, kOrigin, kOrigin, kOrigin, kOrigin, {0, 0, 1}}},
        // "/1/2" first in the call has no vertex number yet: vertex 0, the first. Later, a corner
        // without a vertex number reuses the last number read, here the normal 3 of "2//3".
        ReaderCase{"CornersWithoutVertexNumber",
                   "slash_corners.obj",
                   "",
                   {v(1), v(2), v(1), v(2), v(3), v(3)},
                   {n(2), n(2), n(1), n(3), n(1), n(3)}},
        // A trailing "f" is its own corner three times, reusing the last number read (2).
        ReaderCase{"FaceKeywordAtEnd",
                   "face_keyword_at_end.obj",
                   "",
                   {v(1), v(2), v(1), v(2), v(2), v(2)},
                   {n(1), n(2), n(2), n(2), n(2), n(2)}},
        ReaderCase{"LoneFaceKeyword", "lone_face_keyword.obj", "", repeat(v(1), 3), repeat(n(1), 3)},
        ReaderCase{"NoFaces", "no_faces.obj", "", {}, {}},
        ReaderCase{"OtherStatementsSkipped",
                   "textured_triangle.obj",
                   "",
                   {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}},
                   repeat({0, 0, -1}, 3)},
        // Line breaks mean nothing: records run over lines and share them.
        ReaderCase{"FreeLayout", "free_layout.obj", "", {{1, 2, 3}, {4, 5, 6}, {1, 2, 3}}, repeat({0, 0, 1}, 3)}),
    [](const ::testing::TestParamInfo<ReaderCase>& tested) { return std::string(tested.param.name); });

INSTANTIATE_TEST_SUITE_P(
    InlineText, ReaderAppends,
    ::testing::Values(
        ReaderCase{"EmptyFile", nullptr, "", {}, {}}, ReaderCase{"BlankFile", nullptr, " \n\t\r\n\v\f  \n", {}, {}},
        ReaderCase{"CrLfLines",
                   nullptr,
                   "v 1 2 3\r\nv 4 5 6\r\nvn 0 0 1\r\nf 1//1 2//1 1//1\r\n",
                   {{1, 2, 3}, {4, 5, 6}, {1, 2, 3}},
                   repeat({0, 0, 1}, 3)},
        ReaderCase{"ShortLastFaceNoLineEnd",
                   nullptr,
                   "v 1 0 0\nv 0 1 0\nvn 0 0 1\nvn 1 0 0\nf 1//1 2//2",
                   {{1, 0, 0}, {0, 1, 0}, {0, 1, 0}},
                   {{0, 0, 1}, {1, 0, 0}, {1, 0, 0}}},
        ReaderCase{"LoneFaceKeywordNoLineEnd", nullptr, "v 1 0 0\nvn 0 1 0\nf", repeat({1, 0, 0}, 3),
                   repeat({0, 1, 0}, 3)},
        // In the vertex and normal passes a token ends at a NUL byte; in the face pass it does not.
        ReaderCase{"NulEndsVertexKeyword", nullptr, "v\0x 1 2 3\nvn\0 0 0 1\nf 1//1 1//1 1//1\n"s, repeat({1, 2, 3}, 3),
                   repeat({0, 0, 1}, 3)},
        ReaderCase{"NulMakesFaceKeywordOther", nullptr, "v 1 2 3\nvn 0 0 1\nf\0 1//1 1//1 1//1\n"s, {}, {}},
        // The last coordinate read fails at the end of the file and keeps the token before it.
        ReaderCase{"VertexCutShortAtEnd", nullptr, "vn 0 0 1\nf 1//1 1//1 1//1\nv 5 6", repeat({5, 6, 6}, 3),
                   repeat({0, 0, 1}, 3)},
        // The file is read in pieces of 64 KiB: a token may run over several of them, and the
        // last token is still there for a record cut short when blanks past a piece follow it.
        ReaderCase{"TokenLongerThanAPiece", nullptr,
                   "v 1 2 3\nvn 0 0 1\n#" + std::string(200000, 'x') + "\nf 1//1 1//1 1//1\n", repeat({1, 2, 3}, 3),
                   repeat({0, 0, 1}, 3)},
        ReaderCase{"VertexCutShortBeforeBlanksPastAPiece", nullptr,
                   "vn 0 0 1\nf 1//1 1//1 1//1\nv 5 6" + std::string(200000, ' '), repeat({5, 6, 6}, 3),
                   repeat({0, 0, 1}, 3)},
        // Reads that a signal interrupts or that give only part of what was asked go on to the end.
        ReaderCase{"InterruptedRead",
                   nullptr,
                   kWorkedText,
                   {std::begin(kWorkedFaces), std::end(kWorkedFaces)},
                   repeat(kUp, 3),
                   failing(0, EINTR)},
        ReaderCase{"ShortReads",
                   nullptr,
                   kWorkedText,
                   {std::begin(kWorkedFaces), std::end(kWorkedFaces)},
                   repeat(kUp, 3),
                   shortReads(3)},
        // A file is read as it was when opened: what another program adds meanwhile is not read.
        ReaderCase{"GrowsWhileRead",
                   nullptr,
                   kWorkedText,
                   {std::begin(kWorkedFaces), std::end(kWorkedFaces)},
                   repeat(kUp, 3),
                   shortReads(16, "f 3//1 2//1 1//1\n", 100)},
        ReaderCase{"AsLargeAsTheLargestFileRead",
                   nullptr,
                   kWorkedText,
                   {std::begin(kWorkedFaces), std::end(kWorkedFaces)},
                   repeat(kUp, 3),
                   ReadTrouble{},
                   kMaxModelBytes}),
    [](const ::testing::TestParamInfo<ReaderCase>& tested) { return std::string(tested.param.name); });

// --- Files that cannot be read ---

TEST(ReaderFailures, MissingFileWritesSixLinesAndKeepsOriginTriangle)
{
    const std::string path = fixture("no_such_model.obj");
    Loaded got = load(path);
    EXPECT_EQ(got.output, failureLines(path));
    EXPECT_TRUE(got.faces.empty());
    EXPECT_TRUE(got.normals.empty());
}

// Paths that are not regular files read as files that cannot be opened, and at once: a blocking
// open of a named pipe would wait for a writer for ever, and /dev/zero never ends. So do model
// files whose read fails, that are larger than any model, or that do not fit in the memory left.
struct CannotReadCase {
    CannotReadCase(const char* caseName, bool (*maker)(const std::string&), ReadTrouble readTrouble = {},
                   bool memoryShort = false)
        : name(caseName), make(maker), trouble(std::move(readTrouble)), shortOfMemory(memoryShort)
    {
    }
    const char* name;
    bool (*make)(const std::string& path);  // makes the thing at path; false on failure
    ReadTrouble trouble;                    // what the reads meet
    bool shortOfMemory;                     // the load may take only 16 MiB more address space
};

std::ostream& operator<<(std::ostream& out, const CannotReadCase& c)
{
    return out << c.name;
}

// A model file of text followed by NUL bytes up to size.
bool makeModel(const std::string& path, const std::string& text, off_t size)
{
    std::ofstream(path, std::ios::binary) << text;
    return truncate(path.c_str(), std::max(size, static_cast<off_t>(text.size()))) == 0;
}

bool makeWorkedExample(const std::string& path)
{
    return makeModel(path, kWorkedText, 0);
}

bool makeOverLargestFileRead(const std::string& path)
{
    return makeModel(path, kWorkedText, kMaxModelBytes + 1);
}

bool makeLargestFileRead(const std::string& path)
{
    return makeModel(path, kWorkedText, kMaxModelBytes);
}

// A model of a vertex, a normal and the given number of faces on them.
std::string manyFaces(long faces)
{
    std::string text = "v 1 2 3\nvn 0 1 0\n";
    for (long i = 0; i < faces; ++i)
        text += "f 1 1 1\n";
    return text;
}

// A small file of many faces, within the corners a model may hold, that need some 35 MB of list
// nodes.
bool makeManyFaces(const std::string& path)
{
    return makeModel(path, manyFaces(180000), 0);
}

// The address space the process holds now, in bytes; 0 if it cannot be told.
rlim_t addressSpaceInUse()
{
    std::ifstream status("/proc/self/status");
    std::string field;
    while (status >> field) {
        if (field == "VmSize:") {
            rlim_t kilobytes = 0;
            status >> kilobytes;
            return kilobytes * 1024;
        }
    }
    return 0;
}

// Leaves the process 16 MiB more address space than it holds, for as long as it lives.
class MemoryShortage {
public:
    MemoryShortage()
    {
        const rlim_t inUse = addressSpaceInUse();
        set_ = inUse != 0 && getrlimit(RLIMIT_AS, &old_) == 0;
        rlimit tight = old_;
        tight.rlim_cur = std::min(old_.rlim_cur, inUse + (rlim_t{16} << 20));
        set_ = set_ && setrlimit(RLIMIT_AS, &tight) == 0;
    }
    ~MemoryShortage()
    {
        if (set_)
            setrlimit(RLIMIT_AS, &old_);
    }
    MemoryShortage(const MemoryShortage&) = delete;
    MemoryShortage& operator=(const MemoryShortage&) = delete;

    bool set() const { return set_; }

private:
    rlimit old_ = {};
    bool set_ = false;
};

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer reserves its memory up front and ends the process when an allocation fails.
constexpr bool kAllocationsCanFail = false;
#else
constexpr bool kAllocationsCanFail = true;
#endif

bool makePipe(const std::string& path)
{
    return mkfifo(path.c_str(), 0600) == 0;
}

bool makeLinkToDevZero(const std::string& path)
{
    return symlink("/dev/zero", path.c_str()) == 0;
}

bool makeDirectory(const std::string& path)
{
    return mkdir(path.c_str(), 0700) == 0;
}

bool makeSocket(const std::string& path)
{
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int s = socket(AF_UNIX, SOCK_STREAM, 0);
    const bool bound = s >= 0 && bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (s >= 0)
        close(s);
    return bound;
}

// What loading the thing that case c makes gives, where a file that cannot be read must print the
// six failure lines and keep only the origin triangle: empty when it does, else what differs.
std::string cannotReadDifference(const CannotReadCase& c)
{
    // A reader that blocks or reads for ever ends the test program here instead of hanging it.
    constexpr unsigned kDeadlineSeconds = 20;
    TempDir dir("model_reader");
    if (!dir.ok())
        return "no temporary directory";
    const std::string path = dir.path() + "/bomb.obj";
    if (!c.make(path))
        return "could not make " + path;
    Loaded got;
    {
        std::optional<MemoryShortage> shortage;
        if (c.shortOfMemory) {
            shortage.emplace();
            if (!shortage->set())
                return "could not limit the address space";
        }
        alarm(kDeadlineSeconds);
        got = load(path, c.trouble);
        alarm(0);
    }
    std::string difference;
    if (got.output != failureLines(path))
        difference += "printed\n" + got.output + "instead of\n" + failureLines(path);
    if (!got.faces.empty() || !got.normals.empty())
        difference += "kept " + std::to_string(got.faces.size()) + " corners and " +
                      std::to_string(got.normals.size()) + " normals besides the origin triangle\n";
    return difference;
}

class ReaderCannotRead : public ::testing::TestWithParam<CannotReadCase> {};

TEST_P(ReaderCannotRead, WritesSixLinesAndKeepsOriginTriangle)
{
    const CannotReadCase& c = GetParam();
    if (!c.shortOfMemory) {
        EXPECT_EQ(cannotReadDifference(c), "");
        return;
    }
    // The memory left over depends on what the process did before (the blocks earlier tests
    // freed can be handed out again), so a load that must run short of it runs in a process
    // started afresh for this test alone.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::cerr << cannotReadDifference(c);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "^$");
}

std::vector<CannotReadCase> cannotReadCases()
{
    std::vector<CannotReadCase> cases = {
        {"NamedPipe", makePipe},
        {"LinkToDevZero", makeLinkToDevZero},
        {"Directory", makeDirectory},
        {"Socket", makeSocket},
        {"ReadFails", makeWorkedExample, failing(0, EIO)},
        // Part of a model is no model: none of it is kept.
        {"ReadFailsAfterPartOfTheFile", makeWorkedExample, failing(1, EIO, 8)},
        {"LargerThanTheLargestFileRead", makeOverLargestFileRead},
    };
    // Only where an allocation can fail and return (not under AddressSanitizer).
    if (kAllocationsCanFail) {
        cases.push_back({"LargerThanTheMemoryLeft", makeLargestFileRead, ReadTrouble{}, true});
        // Whatever was appended before memory ran out is taken off again.
        cases.push_back({"FacesLargerThanTheMemoryLeft", makeManyFaces, ReadTrouble{}, true});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Kinds, ReaderCannotRead, ::testing::ValuesIn(cannotReadCases()),
                         [](const ::testing::TestParamInfo<CannotReadCase>& tested) {
                             return std::string(tested.param.name);
                         });

// A model may hold up to kMaxCorners corners; one that holds more counts as a file that cannot be
// read, and whatever was appended before the reader found out is taken off again.
TEST(ReaderLimits, ModelPastTheMostCornersCannotBeRead)
{
    TempDir dir("model_reader");
    ASSERT_TRUE(dir.ok());
    const std::string path = dir.path() + "/land.obj";
    const long mostFaces = kMaxCorners / 3;

    ASSERT_TRUE(makeModel(path, manyFaces(mostFaces), 0));
    Loaded got = load(path);
    EXPECT_EQ(got.output, readableLines(path));
    EXPECT_EQ(got.faces, repeat({1, 2, 3}, int(kMaxCorners)));
    EXPECT_EQ(got.normals, repeat({0, 1, 0}, int(kMaxCorners)));

    ASSERT_TRUE(makeModel(path, manyFaces(mostFaces + 1), 0));
    got = load(path);
    EXPECT_EQ(got.output, failureLines(path));
    EXPECT_TRUE(got.faces.empty());
    EXPECT_TRUE(got.normals.empty());
}

TEST(ReaderFailures, LinkToModelFileReadsTheFile)
{
    TempDir dir("model_reader");
    ASSERT_TRUE(dir.ok());
    const std::string link = dir.path() + "/link.obj";
    ASSERT_EQ(symlink(fixture("worked_example.obj").c_str(), link.c_str()), 0);
    Loaded got = load(link);
    EXPECT_EQ(got.output, readableLines(link));
    EXPECT_EQ(got.faces.size(), 3u);
}

// --- Limits ---

// A file of count "v" and "vn" records, vertex k at (k, -k, 0) and normal k at (0, k, 1), then
// one face picking 10000, 1 and 10001.
std::string numberedRecords(int count)
{
    std::string text;
    for (int k = 1; k <= count; ++k)
        text += "v " + std::to_string(k) + " -" + std::to_string(k) + " 0\n";
    for (int k = 1; k <= count; ++k)
        text += "vn 0 " + std::to_string(k) + " 1\n";
    return text + "f 10000//10000 1//1 10001//10001\n";
}

class RecordCount : public ::testing::TestWithParam<int> {};

TEST_P(RecordCount, KeepsTheFirstTenThousand)
{
    const int count = GetParam();
    TempDir dir("model_reader");
    ASSERT_TRUE(dir.ok());
    Loaded got = load(dir.write("many.obj", numberedRecords(count)));
    const P lastVertex = count >= 10000 ? P{10000, -10000, 0} : kOrigin;
    const P lastNormal = count >= 10000 ? P{0, 10000, 1} : kOrigin;
    // Record 10001 and later are never stored, so corner 10001 is the origin whatever the count.
    EXPECT_EQ(got.faces, (std::vector<P>{lastVertex, {1, -1, 0}, kOrigin}));
    EXPECT_EQ(got.normals, (std::vector<P>{lastNormal, {0, 1, 1}, kOrigin}));
}

INSTANTIATE_TEST_SUITE_P(Counts, RecordCount, ::testing::Values(9999, 10000, 10001, 12345));

std::string digitToken(size_t length, char lastDigit)
{
    return std::string(length - 1, '0') + lastDigit;
}

TEST(ReaderLimits, LongTokens)
{
    TempDir dir("model_reader");
    ASSERT_TRUE(dir.ok());
    std::string text;
    text += "v " + digitToken(199, '5') + " 1 2\n";  // fits: read whole
    text += "v " + digitToken(200, '7') + " 3 4\n";  // only its first 199 zeros count
    text += "# " + std::string(100000, 'w') + "\n";  // a long stray word is skipped
    text += "v " + digitToken(100000, '9') + " 5 6\n";
    text += "vn " + std::string(150000, '0') + "1 0 1\n";
    text += "f 1//1 2//1 3//1\n";
    // The face pass has no limit: the vertex text is read whole.
    text += "f " + digitToken(100000, '2') + "//1 1//1 1//1\n";
    Loaded got = load(dir.write("long.obj", text));
    EXPECT_EQ(got.faces, (std::vector<P>{{5, 1, 2}, {0, 3, 4}, {0, 5, 6}, {0, 3, 4}, {5, 1, 2}, {5, 1, 2}}));
    EXPECT_EQ(got.normals, repeat({0, 0, 1}, 6));
}

// --- Repeated loads ---

TEST(ReaderRepeats, LoadingTwiceAppendsTwice)
{
    // slash_corners.obj ends on the number 3, and starts on a corner without a vertex number:
    // the second load must start afresh at vertex 0 as the first did.
    const std::string path = fixture("slash_corners.obj");
    Loaded once = load(path);
    ASSERT_EQ(once.faces.size(), 6u);

    OBJFile record;
    EXPECT_EQ(loadModel(record, path), readableLines(path));
    EXPECT_EQ(loadModel(record, path), readableLines(path));
    std::vector<P> faces = points(record.faces);
    std::vector<P> normals = points(record.normals);
    std::vector<P> wantFaces = repeat(kOrigin, 3);
    std::vector<P> wantNormals = repeat(kOrigin, 3);
    for (int i = 0; i < 2; ++i) {
        wantFaces.insert(wantFaces.end(), once.faces.begin(), once.faces.end());
        wantNormals.insert(wantNormals.end(), once.normals.begin(), once.normals.end());
    }
    EXPECT_EQ(faces, wantFaces);
    EXPECT_EQ(normals, wantNormals);
}
