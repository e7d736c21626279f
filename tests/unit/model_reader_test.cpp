// The model file reader: what each kind of file appends to a record's two lists, and the
// progress lines it writes.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "OBJFunctions.h"
#include "test_support.h"

namespace {

using namespace std::string_literals;  // "..."s keeps the NUL bytes inside a literal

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

Loaded load(const std::string& path)
{
    OBJFile record;
    Loaded result;
    result.output = loadModel(record, path);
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
    const char* name;     // test name
    const char* fixture;  // file in the fixtures directory, or null to use text
    std::string text;     // file contents, for cases that are easier to show inline
    std::vector<P> faces;
    std::vector<P> normals;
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
    Loaded got = load(path);
    EXPECT_EQ(got.faces, c.faces);
    EXPECT_EQ(got.normals, c.normals);
    EXPECT_EQ(got.output, readableLines(path));
}

const P kWorkedFaces[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
const P kUp{0, 0, 1};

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
    [](const ::testing::TestParamInfo<ReaderCase>& info) { return std::string(info.param.name); });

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
                   repeat({0, 0, 1}, 3)}),
    [](const ::testing::TestParamInfo<ReaderCase>& info) { return std::string(info.param.name); });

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
// open of a named pipe would wait for a writer for ever, and /dev/zero never ends.
struct NotAFileCase {
    const char* name;
    bool (*make)(const std::string& path);  // makes the thing at path; false on failure
};

std::ostream& operator<<(std::ostream& out, const NotAFileCase& c)
{
    return out << c.name;
}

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

class ReaderNotAFile : public ::testing::TestWithParam<NotAFileCase> {};

TEST_P(ReaderNotAFile, WritesSixLinesAndKeepsOriginTriangle)
{
    // A reader that blocks or reads for ever ends the test program here instead of hanging it.
    constexpr unsigned kDeadlineSeconds = 20;
    TempDir dir("model_reader");
    ASSERT_TRUE(dir.ok());
    const std::string path = dir.path() + "/bomb.obj";
    ASSERT_TRUE(GetParam().make(path)) << path;
    alarm(kDeadlineSeconds);
    Loaded got = load(path);
    alarm(0);
    EXPECT_EQ(got.output, failureLines(path));
    EXPECT_TRUE(got.faces.empty());
    EXPECT_TRUE(got.normals.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ReaderNotAFile,
    ::testing::Values(NotAFileCase{"NamedPipe", makePipe}, NotAFileCase{"LinkToDevZero", makeLinkToDevZero},
                      NotAFileCase{"Directory", makeDirectory}, NotAFileCase{"Socket", makeSocket}),
    [](const ::testing::TestParamInfo<NotAFileCase>& info) { return std::string(info.param.name); });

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
