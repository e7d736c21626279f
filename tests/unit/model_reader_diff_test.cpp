// The model reader against the oracle (tests/oracle), a second reader written from the rules that
// the reader states and sharing no code with it: for every file the same lines printed and the
// same points in both lists, bit for bit.
#include <gtest/gtest.h>

#include <sys/stat.h>  // mkfifo
#include <unistd.h>    // truncate

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "height_field.h"
#include "model_reader_oracle.h"
#include "test_support.h"

namespace {

constexpr size_t kSceneModels = 16;

// The .obj files of a directory, by name.
std::vector<std::string> modelFiles(const std::string& directory)
{
    std::vector<std::string> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(directory, error))
        if (entry.path().extension() == ".obj")
            files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

// A test name from a file's name: letters and digits kept, everything else an underscore.
std::string nameOf(const ::testing::TestParamInfo<std::string>& info)
{
    std::string name = std::filesystem::path(info.param).stem().string();
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

}  // namespace

// --- Files in the tree ---

TEST(ReaderDiffFiles, AllFound)
{
    EXPECT_EQ(modelFiles(SCENE_DIR).size(), kSceneModels) << SCENE_DIR;
    EXPECT_FALSE(modelFiles(FIXTURES_DIR).empty()) << FIXTURES_DIR;
    EXPECT_FALSE(modelFiles(FUZZ_CORPUS_DIR).empty()) << FUZZ_CORPUS_DIR;
}

class ReaderDiffFile : public ::testing::TestWithParam<std::string> {};

TEST_P(ReaderDiffFile, SameAsOracle)
{
    EXPECT_EQ(readerDifference(GetParam()), "");
}

INSTANTIATE_TEST_SUITE_P(SceneModels, ReaderDiffFile, ::testing::ValuesIn(modelFiles(SCENE_DIR)), nameOf);
INSTANTIATE_TEST_SUITE_P(ReaderFixtures, ReaderDiffFile, ::testing::ValuesIn(modelFiles(FIXTURES_DIR)), nameOf);
INSTANTIATE_TEST_SUITE_P(FuzzSeeds, ReaderDiffFile, ::testing::ValuesIn(modelFiles(FUZZ_CORPUS_DIR)), nameOf);

TEST(ReaderDiffLarge, BenchmarkHeightField)
{
    TempDir dir("model_reader_diff");
    ASSERT_TRUE(dir.ok());
    const std::string path = dir.path() + "/height_field.obj";
    ASSERT_GT(writeHeightField(path), 0);
    EXPECT_EQ(readerDifference(path), "");
}

// Faces of three corners, as many as a model may hold, and one face more.
class ReaderDiffCornerLimit : public ::testing::TestWithParam<int> {};

TEST_P(ReaderDiffCornerLimit, SameAsOracle)
{
    constexpr int kFacesAtLimit = 200000;  // three corners each: 600,000
    TempDir dir("model_reader_diff");
    ASSERT_TRUE(dir.ok());
    std::string text = "v 1 2 3\nvn 0 0 1\n";
    for (int face = 0; face < kFacesAtLimit + GetParam(); ++face)
        text += "f 1 1//1 1/1/1\n";
    EXPECT_EQ(readerDifference(dir.write("many_faces.obj", text)), "");
}

INSTANTIATE_TEST_SUITE_P(AtAndPast, ReaderDiffCornerLimit, ::testing::Values(0, 1));

// --- Files that cannot be read ---

struct PathCase {
    const char* name;
    // Makes the thing to be read in dir and returns its path; empty when it could not.
    std::string (*make)(const TempDir& dir);
};

std::ostream& operator<<(std::ostream& out, const PathCase& c)
{
    return out << c.name;
}

class ReaderDiffPath : public ::testing::TestWithParam<PathCase> {};

TEST_P(ReaderDiffPath, SameAsOracle)
{
    TempDir dir("model_reader_diff");
    ASSERT_TRUE(dir.ok());
    const std::string path = GetParam().make(dir);
    ASSERT_FALSE(path.empty()) << "could not make it in " << dir.path();
    EXPECT_EQ(readerDifference(path), "");
}

INSTANTIATE_TEST_SUITE_P(
    Unreadable, ReaderDiffPath,
    ::testing::Values(PathCase{"Missing", [](const TempDir& dir) { return dir.path() + "/missing.obj"; }},
                      PathCase{"Directory", [](const TempDir& dir) { return dir.path(); }},
                      PathCase{"NamedPipe",
                               [](const TempDir& dir) {
                                   const std::string path = dir.path() + "/pipe.obj";
                                   return mkfifo(path.c_str(), 0600) == 0 ? path : "";
                               }},
                      // Sparse: a byte past the largest model file read, a vertex and a face, then NUL bytes.
                      PathCase{"TooLarge",
                               [](const TempDir& dir) {
                                   const std::string path = dir.write("large.obj", "v 1 2 3\nf 1 1 1\n");
                                   return truncate(path.c_str(), (off_t{64} << 20) + 1) == 0 ? path : "";
                               }}),
    [](const ::testing::TestParamInfo<PathCase>& tested) { return std::string(tested.param.name); });

// --- Text at the edges of the reader's rules and quick paths ---

struct DiffCase {
    const char* name;
    std::string text;
};

std::ostream& operator<<(std::ostream& out, const DiffCase& c)
{
    return out << c.name;
}

class ReaderDiffText : public ::testing::TestWithParam<DiffCase> {};

TEST_P(ReaderDiffText, SameAsOracle)
{
    TempDir dir("model_reader_diff");
    ASSERT_TRUE(dir.ok());
    EXPECT_EQ(readerDifference(dir.write("model.obj", GetParam().text)), "");
}

using namespace std::string_literals;  // "..."s keeps the NUL bytes inside a literal

// Each line of coordinates as a "v" and a "vn" record, then a face per line that picks both, so
// that every coordinate read shows in the lists.
std::string picked(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += "v " + line + "\nvn " + line + "\n";
    for (size_t k = 1; k <= lines.size(); ++k)
        text += "f " + std::to_string(k) + " " + std::to_string(k) + " " + std::to_string(k) + "\n";
    return text;
}

// Vertices and normals 1 to 3 that tell apart every row a corner can pick.
const std::string kRows = "v 1 2 3\nv 4 5 6\nv 7 8 9\nvn 0 0 1\nvn 0 1 0\nvn 1 0 0\n";

INSTANTIATE_TEST_SUITE_P(
    Edges, ReaderDiffText,
    ::testing::Values(
        // Decimals that from_chars reads, and forms left to atof.
        DiffCase{"PlainDecimals", picked({"0.5 -.25 5.", "-0 1e-3 2E+2", "000123.4500 -7 .0"})},
        DiffCase{"LongMantissas", picked({"0.1000000000000000055511151231257827 3.14159265358979323846264338327950288 "
                                          "123456789012345678901234567890"})},
        DiffCase{"FloatRoundingEdges", picked({"3.4028235e38 3.4028236e38 1.17549435e-38", "1.4e-45 7e-46 -7e-46"})},
        DiffCase{"OutOfRange", picked({"1e999 -1e999 1e-400", "-1e-400 1e-310 -4.9e-324"})},
        DiffCase{"SignsAndWords", picked({"+2 +.5 -", "inf -inf nan", "-nan infinity nan(0xfffffffffffff)"})},
        DiffCase{"Hexadecimal", picked({"0x1p3 0X10 -0x.8"})},
        DiffCase{"TrailingCharacters", picked({"1.5abc 2e 3e+", "1,5 . -."})},
        DiffCase{"LongCoordinates", picked({std::string(198, '1') + " 0." + std::string(250, '9') + " 1"})},
        // Corners in the usual forms and around them.
        DiffCase{"UsualCorners", kRows + "f 1//1 2//2 3//3\nf 1/9/1 2/8/2 3/7/3\nf 1 2 3\nf 01//002 0//0 3/0/1\n"},
        // Either side of each test that the reader's quick path for the usual corners makes.
        DiffCase{"QuickPathEdges", kRows + "f 00003 000003 1/x/2\nf 2/+3/1 3/1/00002 1/1/000002\n"},
        DiffCase{"OddCorners", kRows + "f 1/2 1// 1/2/\nf -1//2 +2//1 1//-3\nf 1/2/3/4 1//2x 1x//2\n"},
        // Only the first five characters of the normal text count.
        DiffCase{"LongCornerNumbers", kRows + "f 000002 0000003 123456\nf 1//000003 1/2/000002 3//00003\n"
                                              "f 99999999999//1 10001//3 10000//10000\n"},
        DiffCase{"CornersWithoutVertexNumber", kRows + "f /1/2 //3 2//3\nf / //x 1\n"},
        // The number read last, from the first corner of a load on.
        DiffCase{"NumberReadLast", kRows + "f x/1/2 /1/3 x\nf 3//2 x/1/2 /1/3\nf 2// 1/3/ -\n"},
        // Signs, and the normal number read on through what the vertex number left.
        DiffCase{"SignsInCorners", kRows + "f -//2 +//3 3-//2\nf 1-1//2 1+2 --2//1\nf +-//3 2+//-1 -+1//2\n"},
        DiffCase{"NormalReadOnThroughVertexText", kRows + "f 1x2//3 3-0//2 2+0/1/1\nf 1-//1 2-//-1 1-1-1//2\n"},
        // The end of the text inside a record or after a keyword, with and without blanks after it.
        // The face before picks the record that the end cuts short.
        DiffCase{"EndsInsideVertex", kRows + "vn 1 1 1\nf 4//4 4//1 1//4\nv 5 6"},
        DiffCase{"EndsInsideVertexThenBlanks", kRows + "vn 1 1 1\nf 4//4 4//1 1//4\nv 5 6 \n\n"},
        DiffCase{"EndsInsideNormal", kRows + "v 1 1 1\nf 4//4 4//1 1//4\nvn 5"},
        DiffCase{"EndsInsideNormalThenBlanks", kRows + "v 1 1 1\nf 4//4 4//1 1//4\nvn 5\t"},
        DiffCase{"EndsInsideFace", kRows + "f 3//1 2//3"},
        DiffCase{"EndsOnKeywords", kRows + "f 3//1 2//1 1//1 v vn f"},
        DiffCase{"EndsOnKeywordsThenBlanks", kRows + "f 3//1 2//1 1//1 vn v\t"},
        DiffCase{"LastFieldIsVertexKeywordThenBlanks", "f 1 2 3\nv 1 2 3\nv 4 5 v\n"},
        DiffCase{"LastFieldIsNormalKeyword", "f 1 2 3\nvn 1 2 3\nvn 4 5 vn"},
        // NUL bytes: the vertex and normal passes see a token only up to its first NUL.
        DiffCase{"NulInKeywords", "v\0x 1 2 3\nvn\0 0 0 1\nf\0 1//1\nf 1//1 1//1 1//1\n"s},
        DiffCase{"NulInNumbers", "v 1\0"
                                 "2 3 4\0\nvn 0 0\0x 1\nf 1\0//1 1//1\0 1//\0"
                                 "1\n"s},
        DiffCase{"NulAfterLongToken", "v " + std::string(250, '5') + "\0 1 2\nv 3\0 4 5\nf 1 2 2//1\n"s},
        // Other control bytes and bytes past ASCII are no blanks, at any place in a token, short or
        // long; the last token ends with the text.
        DiffCase{"ControlAndHighBytes", kRows + "v 1.5\x01"
                                                "7 -2\x08 3\x0e"
                                                "9\nvn 0.00000\x1f"
                                                "1 12345678\x7f"
                                                "9 1\x80\nf 1234567\x01//1 1//1\xff 3//2\x0e"
                                                "3\nf 4 4//4 4\nv 1 2 1234567890123456\x02"}),
    [](const ::testing::TestParamInfo<DiffCase>& tested) { return std::string(tested.param.name); });
