// The parts of the browser build's web layer that need no browser, built for the desktop: its
// TIFF writer, read back by DevIL (which reads TIFF through libtiff); its rand, held to the C
// library's own rand here, which is glibc's; and the frame's record with the rule that skips a
// frame.
#include <GL/gl.h>
#include <IL/il.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "Random.h"
#include "Record.h"
#include "TiffWriter.h"

namespace {

// --- The frame's record ---

constexpr uint32_t kColourAndDepth = GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT;
constexpr float kGrey[4] = {0.2f, 0.2f, 0.3f, 0};

web::Vertex vertex(float x, float y, float z)
{
    return {{x, y, z}, {0, 0, 1}, {1, 0.5f, 0.25f, 1}};
}

web::DrawState lit()
{
    web::DrawState state{};
    state.lighting = 1;
    state.depthTest = 1;
    state.depthFunc = GL_LESS;
    state.viewport[2] = 1024;
    state.viewport[3] = 768;
    return state;
}

// A frame as the program draws one: a clear of colour and depth, a triangle, a line loop's
// segment, each drawn with the state given.
web::Record frame(const std::function<void(web::Recorder&)>& draw = {})
{
    web::Recorder recorder;
    recorder.clear(kColourAndDepth, kGrey, 1);
    recorder.start(web::Batch::kTriangles);
    recorder.triangle(vertex(0, 0, -5), vertex(1, 0, -5), vertex(0, 1, -5));
    recorder.draw(lit());
    recorder.start(web::Batch::kLines);
    recorder.segment(vertex(0, 0, -4), vertex(2, 1, -4));
    recorder.draw(lit());
    if (draw)
        draw(recorder);
    return recorder.record();
}

TEST(RecorderTest, RecordsWhatWaitsAsOneDrawWithOneCopyOfItsState)
{
    const web::Record record = frame();
    ASSERT_EQ(record.commands.size(), 3u);
    EXPECT_EQ(record.commands[0].kind, web::Command::kClear);
    EXPECT_EQ(record.commands[1].kind, web::Command::kTriangles);
    EXPECT_EQ(record.commands[1].count, 3u);
    EXPECT_EQ(record.commands[2].kind, web::Command::kLines);
    EXPECT_EQ(record.commands[2].count, 6u) << "a segment is two triangles";
    EXPECT_EQ(record.states.size(), 1u) << "the two draws share their state";
    EXPECT_EQ(record.commands[2].state, 0u);
    EXPECT_TRUE(record.whole());
}

TEST(RecorderTest, NothingWaitingRecordsNoDraw)
{
    web::Recorder recorder;
    recorder.start(web::Batch::kTriangles);
    EXPECT_FALSE(recorder.waiting());
    recorder.draw(lit());
    EXPECT_TRUE(recorder.record().empty());
    EXPECT_TRUE(recorder.record().states.empty());
}

// Records that are not the same as the frame, though they may look alike.
struct Unlike {
    const char* name;
    std::function<void(web::Record&)> change;
};

const Unlike kUnlike[] = {
    {"a colour one step of a float away", [](web::Record& r) { r.triangles[1].colour[1] = 0.50000006f; }},
    {"a position at -0 in place of 0", [](web::Record& r) { r.triangles[0].position[0] = -0.0f; }},
    {"a line's other end moved", [](web::Record& r) { r.lines[3].other[2] = -4.5f; }},
    {"another light", [](web::Record& r) { r.states[0].lights = 2; }},
    {"the viewport of another window", [](web::Record& r) { r.states[0].viewport[2] = 1023; }},
    {"another clear colour", [](web::Record& r) { r.commands[0].clearColour[3] = 1; }},
    {"a clear of the colour only", [](web::Record& r) { r.commands[0].mask = GL_COLOR_BUFFER_BIT; }},
    {"the draws in the other order", [](web::Record& r) { std::swap(r.commands[1], r.commands[2]); }},
    {"one more triangle", [](web::Record& r) { r.triangles.push_back(r.triangles[0]); }},
    {"one more clear", [](web::Record& r) { r.commands.push_back(r.commands[0]); }},
    {"no lines",
     [](web::Record& r) {
         r.lines.clear();
         r.commands.pop_back();
     }},
};

void PrintTo(const Unlike& unlike, std::ostream* out)
{
    *out << unlike.name;
}

class UnlikeRecordTest : public ::testing::TestWithParam<Unlike> {};

TEST_P(UnlikeRecordTest, IsNotTheFrameAndDoesNotGetSkipped)
{
    web::Record first = frame();
    web::Record other = first;
    GetParam().change(other);
    EXPECT_FALSE(other == first);

    web::BackBufferContent content;
    content.drawn(first);
    EXPECT_FALSE(content.holds(other)) << "a frame that differs in one byte is drawn";
}

INSTANTIATE_TEST_SUITE_P(Changes, UnlikeRecordTest, ::testing::ValuesIn(kUnlike));

class BackBufferContentTest : public ::testing::Test {
protected:
    // Carries out record as execute does: unless the back buffer holds it; true when it was drawn.
    bool carryOut(web::Record record)
    {
        if (content.holds(record))
            return false;
        content.drawn(record);
        return true;
    }

    web::BackBufferContent content;
};

TEST_F(BackBufferContentTest, TheSameWholeFrameAgainIsSkippedAndKeepsItsContentNumber)
{
    EXPECT_EQ(content.id(), 0u);
    EXPECT_TRUE(carryOut(frame()));
    const uint64_t id = content.id();
    EXPECT_NE(id, 0u);
    EXPECT_FALSE(carryOut(frame()));
    EXPECT_FALSE(carryOut(frame()));
    EXPECT_EQ(content.id(), id);
}

TEST_F(BackBufferContentTest, EachFrameDrawnHasANewContentNumber)
{
    std::vector<uint64_t> ids;
    for (const float x : {1.0f, 2.0f, 1.0f}) {
        EXPECT_TRUE(carryOut(frame([x](web::Recorder& r) {
            r.start(web::Batch::kTriangles);
            r.triangle(vertex(x, 0, -1), vertex(0, x, -1), vertex(0, 0, -1));
            r.draw(lit());
        })));
        ids.push_back(content.id());
    }
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_NE(ids[1], ids[2]) << "a frame drawn again after another is a new content";
    EXPECT_NE(ids[0], ids[2]);
}

TEST_F(BackBufferContentTest, AFrameThatDoesNotClearWholeIsNeverSkipped)
{
    // An outline drawn over the frame shown, as the program draws a hot area's: no clear.
    const auto outline = [] {
        web::Recorder recorder;
        recorder.start(web::Batch::kLines);
        recorder.segment(vertex(0, 0, -2), vertex(1, 0, -2));
        recorder.draw(lit());
        return recorder.record();
    };
    EXPECT_TRUE(carryOut(frame()));
    EXPECT_TRUE(carryOut(outline()));
    EXPECT_TRUE(carryOut(outline())) << "drawn over what it drew, it is not the same picture";
    EXPECT_TRUE(carryOut(frame())) << "the back buffer holds the frame and the outlines";
    EXPECT_FALSE(carryOut(frame()));
}

TEST_F(BackBufferContentTest, AForgottenContentHoldsNothing)
{
    EXPECT_TRUE(carryOut(frame()));
    content.forget();
    EXPECT_EQ(content.id(), 0u);
    EXPECT_TRUE(carryOut(frame())) << "a new back buffer is drawn into, whatever it is given";
    EXPECT_NE(content.id(), 0u);
}

TEST_F(BackBufferContentTest, AnEmptyContentHoldsNoFrame)
{
    web::Record empty;
    EXPECT_FALSE(content.holds(empty));
    EXPECT_FALSE(content.holds(frame()));
}

// --- rand ---

class RandomTest : public ::testing::TestWithParam<unsigned> {};

TEST_P(RandomTest, DrawsWhatGlibcDrawsFromTheSameSeed)
{
    const unsigned seed = GetParam();
    GlibcRandom ours(seed);
    srand(seed);
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ(ours.next(), rand()) << "draw " << i << " from seed " << seed;
}

// 0 is taken as 1; the clock's seconds now; the largest and smallest seeds of each sign of a
// 32-bit word.
INSTANTIATE_TEST_SUITE_P(Seeds, RandomTest,
                         ::testing::Values(0u, 1u, 2u, 42u, 1700000001u, 2147483647u, 2147483648u, 4294967295u));

TEST(RandomReseedTest, ReseedingStartsTheSequenceAgain)
{
    GlibcRandom random(7);
    const int first = random.next();
    random.next();
    random.reseed(7);
    EXPECT_EQ(random.next(), first);
}

// --- LZW ---

// Codes packed most significant bit first into bytes, the last one padded with zero bits.
std::vector<unsigned char> pack(const std::vector<unsigned>& codes, unsigned bits)
{
    std::vector<unsigned char> out;
    uint64_t buffer = 0;
    unsigned count = 0;
    for (unsigned code : codes) {
        buffer = (buffer << bits) | code;
        count += bits;
        while (count >= 8) {
            count -= 8;
            out.push_back(static_cast<unsigned char>(buffer >> count));
        }
    }
    if (count > 0)
        out.push_back(static_cast<unsigned char>(buffer << (8 - count)));
    return out;
}

TEST(LzwTest, CompressesARepeatedPairIntoCodesForEverLongerStrings)
{
    const unsigned char text[] = {'A', 'B', 'A', 'B', 'A', 'B', 'A'};
    // Clear, A, B, then AB (258) and ABA (260), which the table learnt on the way, and the end.
    EXPECT_EQ(compressLzw(text, sizeof text), pack({256, 'A', 'B', 258, 260, 257}, 9));
}

TEST(LzwTest, NothingIsAClearAndAnEnd)
{
    EXPECT_EQ(compressLzw(nullptr, 0), pack({256, 257}, 9));
}

// --- TIFF files ---

struct Decoded {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
};

// The file as DevIL reads it, top row first.
Decoded readWithDevil(const std::vector<unsigned char>& file)
{
    static const bool started = [] {
        ilInit();
        ilEnable(IL_ORIGIN_SET);
        ilOriginFunc(IL_ORIGIN_UPPER_LEFT);
        return true;
    }();
    (void)started;
    ILuint image;
    ilGenImages(1, &image);
    ilBindImage(image);
    Decoded decoded;
    if (ilLoadL(IL_TIF, file.data(), static_cast<ILuint>(file.size())) && ilConvertImage(IL_RGB, IL_UNSIGNED_BYTE)) {
        decoded.width = ilGetInteger(IL_IMAGE_WIDTH);
        decoded.height = ilGetInteger(IL_IMAGE_HEIGHT);
        const ILubyte* data = ilGetData();
        decoded.rgb.assign(data, data + static_cast<size_t>(decoded.width) * static_cast<size_t>(decoded.height) * 3);
    }
    ilDeleteImages(1, &image);
    return decoded;
}

// A kind of picture, and the sizes it is written at.
struct Picture {
    const char* name;
    int width;
    int height;
    unsigned char (*pixel)(int x, int y, int channel);
};

// Noise fills the LZW table over and over, so its codes grow to 12 bits and it is started again
// within every strip; one colour makes ever longer strings; the gradient lies between.
const Picture kPictures[] = {
    {"one pixel", 1, 1, [](int, int, int c) { return static_cast<unsigned char>(40 * c + 7); }},
    {"odd rows of noise", 101, 7, [](int, int, int) { return static_cast<unsigned char>(std::rand()); }},
    {"one colour", 640, 480, [](int, int, int c) { return static_cast<unsigned char>(c == 0 ? 51 : 76); }},
    {"gradient", 300, 200,
     [](int x, int y, int c) {
         return static_cast<unsigned char>(c == 0 ? x : c == 1 ? y : (x + y) / 2);
     }},
    {"window of noise", 1024, 768, [](int, int, int) { return static_cast<unsigned char>(std::rand() >> 3); }},
};

void PrintTo(const Picture& picture, std::ostream* out)
{
    *out << picture.name;
}

class TiffTest : public ::testing::TestWithParam<Picture> {};

TEST_P(TiffTest, ReadsBackAsWritten)
{
    const Picture& picture = GetParam();
    std::srand(1);
    std::vector<unsigned char> rgb;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            for (int c = 0; c < 3; ++c)
                rgb.push_back(picture.pixel(x, y, c));

    const Decoded decoded = readWithDevil(writeTiff(picture.width, picture.height, rgb.data()));
    EXPECT_EQ(decoded.width, picture.width);
    EXPECT_EQ(decoded.height, picture.height);
    ASSERT_EQ(decoded.rgb.size(), rgb.size());
    size_t differing = 0;
    for (size_t i = 0; i < rgb.size(); ++i)
        differing += decoded.rgb[i] != rgb[i] ? 1 : 0;
    EXPECT_EQ(differing, 0u) << "bytes read back differently";
}

INSTANTIATE_TEST_SUITE_P(Pictures, TiffTest, ::testing::ValuesIn(kPictures),
                         [](const ::testing::TestParamInfo<Picture>& param) {
                             std::string name = param.param.name;
                             for (char& c : name)
                                 if (c == ' ')
                                     c = '_';
                             return name;
                         });

}  // namespace
