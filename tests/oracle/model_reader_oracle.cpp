// The model file reader as it stood before the single-pass reader replaced it: three passes over
// the text, strings cut out of every corner, atof on every field. Kept unchanged as the reference
// that the differential test and fuzzer hold the program's reader to.
#include "model_reader_oracle.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "OBJFunctions.h"

namespace {

constexpr int kMaxRecords = 10000;      // "v" and "vn" records kept per file; the excess is ignored
constexpr size_t kMaxFieldChars = 199;  // the vertex and normal passes look at most this much of a token
constexpr size_t kMaxNormalChars = 5;   // normal text of a corner

struct Row {
    float x, y, z;
};

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The whole file as read; a read error ends it as the end of the file would.
bool readWholeFile(const char* path, std::string& text)
{
    FILE* file = std::fopen(path, "r");
    if (file == nullptr)
        return false;
    char block[65536];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0)
        text.append(block, got);
    std::fclose(file);
    return true;
}

// Walks the text one whitespace-separated token at a time. Like formatted file reading, a read
// that finds no token leaves the previous token in place, and the end flag is set as soon as a
// read has touched the end of the text.
class Tokens {
public:
    explicit Tokens(const std::string& text) : at_(text.data()), end_(text.data() + text.size()) {}

    bool atEnd() const { return ended_; }
    const char* data() const { return token_; }
    size_t size() const { return length_; }

    bool next()
    {
        while (at_ != end_ && isBlank(*at_))
            ++at_;
        if (at_ == end_) {
            ended_ = true;
            return false;
        }
        const char* start = at_;
        while (at_ != end_ && !isBlank(*at_))
            ++at_;
        if (at_ == end_)
            ended_ = true;
        token_ = start;
        length_ = static_cast<size_t>(at_ - start);
        return true;
    }

private:
    const char* at_;
    const char* end_;
    const char* token_ = "";
    size_t length_ = 0;
    bool ended_ = false;
};

// Token compared as the C string it would be read into: it ends at its first NUL byte.
bool isKeywordField(const Tokens& in, const char* keyword)
{
    size_t n = std::min(in.size(), kMaxFieldChars);
    const char* nul = static_cast<const char*>(std::memchr(in.data(), '\0', n));
    if (nul != nullptr)
        n = static_cast<size_t>(nul - in.data());
    return n == std::strlen(keyword) && std::memcmp(in.data(), keyword, n) == 0;
}

float fieldValue(const Tokens& in)
{
    // atof on the field as read: at most kMaxFieldChars characters, NUL-terminated.
    char field[kMaxFieldChars + 1];
    size_t n = std::min(in.size(), kMaxFieldChars);
    std::memcpy(field, in.data(), n);
    field[n] = '\0';
    return static_cast<float>(std::atof(field));
}

// One pass over the file for the records that start with keyword; the k-th one fills row k-1.
void readRecords(const std::string& text, const char* keyword, std::vector<Row>& rows)
{
    Tokens in(text);
    int count = 0;
    while (!in.atEnd()) {
        in.next();
        if (!isKeywordField(in, keyword))
            continue;
        float xyz[3];
        for (float& value : xyz) {
            in.next();
            value = fieldValue(in);
        }
        if (count < kMaxRecords)
            rows[static_cast<size_t>(count)] = Row{xyz[0], xyz[1], xyz[2]};
        ++count;
    }
}

// Reads an optionally signed decimal integer from text at pos, as stream extraction would, and
// moves pos past what it used. Leaves value alone when no number is there. Values too large for
// any record saturate.
void extractInt(const std::string& text, size_t& pos, long long& value)
{
    size_t at = pos;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    if (at >= text.size() || text[at] < '0' || text[at] > '9') {
        pos = at;
        return;
    }
    long long number = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
        if (number <= kMaxRecords)
            number = number * 10 + (text[at] - '0');
    pos = at;
    value = negative ? -number : number;
}

// Row number n of a table (0 and 1 both select the first row); numbers past the table give
// the origin.
Row pick(const std::vector<Row>& rows, long long n)
{
    if (n < 0 || n > kMaxRecords)
        return Row{0, 0, 0};
    return rows[static_cast<size_t>(n == 0 ? 0 : n - 1)];
}

pointListNode* lastNode(pointListNode* list)
{
    while (list->next != nullptr)
        list = list->next;
    return list;
}

void append(pointListNode*& tail, const Row& row)
{
    tail->next = makepointList(row.x, row.y, row.z);
    tail = tail->next;
}

}  // namespace

void oracleLoadInObjectFile(OBJFile& record, char* objfilename)
{
    std::cout << "Opening " << objfilename << std::endl;

    std::vector<Row> coordCache(kMaxRecords);  // rows start at (0, 0, 0)
    std::vector<Row> normCache(kMaxRecords);

    // The file is read once; the vertex, normal and face passes then run over the text.
    std::string text;
    const bool opened = readWholeFile(objfilename, text);

    if (opened)
        readRecords(text, "v", coordCache);
    else
        std::cout << "Opening " << objfilename << " failed " << std::endl;
    std::cout << "Loaded in Vertices\n";

    if (opened)
        readRecords(text, "vn", normCache);
    else
        std::cout << "ERROR" << std::endl;
    std::cout << "Loaded in Normals\n";

    if (opened) {
        pointListNode* faceTail = lastNode(record.faces);
        pointListNode* normalTail = lastNode(record.normals);
        Tokens in(text);
        std::string corner;
        // Persists over all corners of the file: a corner without a vertex number reuses it.
        long long number = 0;
        while (in.next()) {
            if (in.size() != 1 || in.data()[0] != 'f')
                continue;
            for (int i = 0; i < 3; ++i) {
                // At the end of the file the corner repeats the token read before.
                in.next();
                corner.assign(in.data(), in.size());

                const size_t firstSlash = corner.find('/');
                const size_t secondSlash =
                    firstSlash == std::string::npos ? std::string::npos : corner.find('/', firstSlash + 1);
                // The vertex text, then the normal text read on from where the vertex number ended.
                std::string numbers = corner.substr(0, firstSlash);
                size_t pos = 0;
                extractInt(numbers, pos, number);
                append(faceTail, pick(coordCache, number));

                numbers += secondSlash == std::string::npos ? corner.substr(0, kMaxNormalChars)
                                                            : corner.substr(secondSlash + 1, kMaxNormalChars);
                extractInt(numbers, pos, number);
                append(normalTail, pick(normCache, number));
            }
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

std::string listDifference(const char* name, const pointListNode* ours, const pointListNode* former)
{
    for (long index = 0; ours != nullptr || former != nullptr; ++index) {
        if (ours == nullptr || former == nullptr)
            return std::string(name) + ": the " + (ours == nullptr ? "reader's" : "former reader's") +
                   " list ends at point " + std::to_string(index);
        if (!sameBits(ours->x, former->x) || !sameBits(ours->y, former->y) || !sameBits(ours->z, former->z))
            return std::string(name) + ": point " + std::to_string(index) + " is " + describePoint(ours) +
                   ", the former reader's " + describePoint(former);
        ours = ours->next;
        former = former->next;
    }
    return "";
}

}  // namespace

std::string readerDifference(const std::string& path)
{
    std::vector<char> name(path.begin(), path.end());
    name.push_back('\0');

    OBJFile ours;
    OBJFile former;
    const std::string oursPrinted = printedBy([&] { ours.LoadInObjectFile(name.data()); });
    const std::string formerPrinted = printedBy([&] { oracleLoadInObjectFile(former, name.data()); });
    if (oursPrinted != formerPrinted)
        return "printed:\n" + oursPrinted + "the former reader printed:\n" + formerPrinted;
    std::string difference = listDifference("faces", ours.faces, former.faces);
    if (difference.empty())
        difference = listDifference("normals", ours.normals, former.normals);
    return difference;
}
