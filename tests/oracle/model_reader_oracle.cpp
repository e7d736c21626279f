// A second model file reader for the differential test and fuzzer to hold the program's reader
// to. It is written from the rules that the reader states at the top of OBJFunctions.cpp and
// shares no code with it, so that a rule misread in one of the two shows as a difference. It
// takes the plainest way through each rule rather than a fast one: the file read whole into a
// string, one pass of string-stream reading over it for each kind of record, every corner cut
// into strings, atof on every coordinate.
#include "model_reader_oracle.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "OBJFunctions.h"

namespace {

constexpr long long kRecordsKept = 10000;                  // "v" records, and "vn" records, kept per file
constexpr size_t kMostDigits = 5;                          // of a number that can pick a record kept
constexpr size_t kFieldCharacters = 199;                   // what a "v" or "vn" record sees of a token
constexpr size_t kNormalTextCharacters = 5;                // the normal text of a corner
constexpr size_t kMostCorners = 600000;                    // corners of all faces of a file
constexpr std::uintmax_t kLargestFile = 64 * 1024 * 1024;  // bytes

struct Point {
    float x, y, z;
};

const Point kOrigin{0, 0, 0};

// The file's bytes, or nothing for a file that the reader counts as one that cannot be opened: a
// missing one, one that is no regular file (a directory, a named pipe), one larger than
// kLargestFile, or one that cannot be read.
std::optional<std::string> fileText(const char* path)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return std::nullopt;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size > kLargestFile)
        return std::nullopt;
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (file.bad())
        return std::nullopt;
    return text;
}

// --- "v" and "vn" records ---

// A token as a "v" or "vn" record sees it: a C string of at most kFieldCharacters characters,
// which ends at its first NUL byte.
std::string asField(const std::string& token)
{
    const std::string field = token.substr(0, kFieldCharacters);
    return field.substr(0, field.find('\0'));
}

// The records of one keyword: record k of the text, counting from 1, fills row k - 1 of the
// kRecordsKept rows; the rows that no record fills stay at the origin. The text is read as
// formatted reading reads a file, token after token until a read has met the end of the text; a
// read that finds no token more leaves the one read last in place, so a record cut short takes
// the last token for each missing field.
std::vector<Point> records(const std::string& text, const std::string& keyword)
{
    std::vector<Point> rows(static_cast<size_t>(kRecordsKept), kOrigin);
    std::istringstream in(text);
    std::string token;
    size_t count = 0;
    while (!in.eof()) {
        in >> token;
        if (asField(token) != keyword)
            continue;
        float xyz[3];
        for (float& value : xyz) {
            in >> token;
            value = static_cast<float>(std::atof(asField(token).c_str()));
        }
        if (count < rows.size())
            rows[count] = Point{xyz[0], xyz[1], xyz[2]};
        ++count;
    }
    return rows;
}

// --- Corners ---

// What a corner appends: a point to each list.
struct Corner {
    Point vertex;
    Point normal;
};

// Takes a number off the front of text: an optional sign, then decimal digits. A sign is taken
// off even when no digit follows it. Sets number only when there were digits; a number of more
// than kMostDigits digits, leading zeros aside, is past every record and set as kRecordsKept + 1.
void takeNumber(std::string& text, long long& number)
{
    const bool hasSign = !text.empty() && (text[0] == '+' || text[0] == '-');
    const bool negative = hasSign && text[0] == '-';
    if (hasSign)
        text.erase(0, 1);
    size_t digits = text.find_first_not_of("0123456789");
    if (digits == std::string::npos)
        digits = text.size();
    std::string digitText = text.substr(0, digits);
    text.erase(0, digits);
    if (digitText.empty())
        return;
    digitText.erase(0, digitText.find_first_not_of('0'));
    const long long value = digitText.size() > kMostDigits ? kRecordsKept + 1 : std::atoll(digitText.c_str());
    number = negative ? -value : value;
}

// The point that number n picks from rows: the n-th record, 0 counting as 1, or the origin for a
// number below 0 or past the records kept.
Point pick(const std::vector<Point>& rows, long long n)
{
    if (n == 0)
        n = 1;
    if (n < 1 || n > kRecordsKept)
        return kOrigin;
    return rows[static_cast<size_t>(n - 1)];
}

// One corner token, read by the rules of the reader. number is the number read last in the text,
// which a corner that holds no number of its own keeps.
Corner readCorner(const std::string& token, long long& number, const std::vector<Point>& vertices,
                  const std::vector<Point>& normals)
{
    const size_t firstSlash = token.find('/');
    const size_t secondSlash = firstSlash == std::string::npos ? std::string::npos : token.find('/', firstSlash + 1);
    std::string vertexText = token.substr(0, firstSlash);
    const std::string normalText = secondSlash == std::string::npos
                                       ? token.substr(0, kNormalTextCharacters)
                                       : token.substr(secondSlash + 1, kNormalTextCharacters);

    takeNumber(vertexText, number);
    const long long vertex = number;
    // What the vertex number left of the vertex text comes before the normal text.
    std::string normalRead = vertexText + normalText;
    takeNumber(normalRead, number);
    return Corner{pick(vertices, vertex), pick(normals, number)};
}

// The corners of all "f" records in the text, in order: the three tokens after each keyword
// token "f", read whole. A face cut short by the end of the text takes the last token for each
// missing corner.
std::vector<Corner> corners(const std::string& text, const std::vector<Point>& vertices,
                            const std::vector<Point>& normals)
{
    std::vector<Corner> found;
    std::istringstream in(text);
    std::string token;
    long long number = 0;
    while (in >> token) {
        if (token != "f")
            continue;
        for (int corner = 0; corner < 3; ++corner) {
            in >> token;
            found.push_back(readCorner(token, number, vertices, normals));
        }
    }
    return found;
}

pointListNode* lastNode(pointListNode* list)
{
    while (list->next != nullptr)
        list = list->next;
    return list;
}

void append(pointListNode*& tail, const Point& point)
{
    tail->next = makepointList(point.x, point.y, point.z);
    tail = tail->next;
}

}  // namespace

void oracleLoadInObjectFile(OBJFile& record, char* objfilename)
{
    std::cout << "Opening " << objfilename << std::endl;

    const std::optional<std::string> text = fileText(objfilename);
    std::vector<Corner> faces;
    if (text) {
        // Every pass reads the whole text, so a face may pick records that come after it.
        faces = corners(*text, records(*text, "v"), records(*text, "vn"));
    }
    const bool opened = text && faces.size() <= kMostCorners;

    if (!opened)
        std::cout << "Opening " << objfilename << " failed " << std::endl;
    std::cout << "Loaded in Vertices\n";
    if (!opened)
        std::cout << "ERROR" << std::endl;
    std::cout << "Loaded in Normals\n";
    if (opened) {
        pointListNode* faceTail = lastNode(record.faces);
        pointListNode* normalTail = lastNode(record.normals);
        for (const Corner& corner : faces) {
            append(faceTail, corner.vertex);
            append(normalTail, corner.normal);
        }
    }
    std::cout << "Configured Faces\n";
}

namespace {

// What load writes to standard output.
template <typename Load> std::string printedBy(Load load)
{
    std::ostringstream printed;
    std::streambuf* saved = std::cout.rdbuf(printed.rdbuf());
    load();
    std::cout.rdbuf(saved);
    return printed.str();
}

bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

std::string describePoint(const pointListNode* p)
{
    char text[160];
    uint32_t bits[3];
    std::memcpy(&bits[0], &p->x, sizeof bits[0]);
    std::memcpy(&bits[1], &p->y, sizeof bits[1]);
    std::memcpy(&bits[2], &p->z, sizeof bits[2]);
    std::snprintf(text, sizeof text, "(%.9g, %.9g, %.9g) [%08x %08x %08x]", static_cast<double>(p->x),
                  static_cast<double>(p->y), static_cast<double>(p->z), bits[0], bits[1], bits[2]);
    return text;
}

std::string listDifference(const char* name, const pointListNode* reader, const pointListNode* oracle)
{
    for (long index = 0; reader != nullptr || oracle != nullptr; ++index) {
        if (reader == nullptr || oracle == nullptr)
            return std::string(name) + ": the " + (reader == nullptr ? "reader's" : "oracle's") +
                   " list ends at point " + std::to_string(index);
        if (!sameBits(reader->x, oracle->x) || !sameBits(reader->y, oracle->y) || !sameBits(reader->z, oracle->z))
            return std::string(name) + ": point " + std::to_string(index) + " is " + describePoint(reader) +
                   ", the oracle's " + describePoint(oracle);
        reader = reader->next;
        oracle = oracle->next;
    }
    return "";
}

}  // namespace

std::string readerDifference(const std::string& path)
{
    std::vector<char> name(path.begin(), path.end());
    name.push_back('\0');

    OBJFile read;
    OBJFile expected;
    const std::string readerPrinted = printedBy([&] { read.LoadInObjectFile(name.data()); });
    const std::string oraclePrinted = printedBy([&] { oracleLoadInObjectFile(expected, name.data()); });
    if (readerPrinted != oraclePrinted)
        return "printed:\n" + readerPrinted + "the oracle printed:\n" + oraclePrinted;
    std::string difference = listDifference("faces", read.faces, expected.faces);
    if (difference.empty())
        difference = listDifference("normals", read.normals, expected.normals);
    return difference;
}
