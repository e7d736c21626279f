// The parts of the browser build's web layer that need no browser, built for the desktop: its
// TIFF writer, read back by DevIL (which reads TIFF through libtiff), and its rand, held to the
// C library's own rand here, which is glibc's.
#include <IL/il.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "Random.h"
#include "TiffWriter.h"

namespace {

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
