// Triangle models: the model file reader and the drawing of a model.
//
// The reader takes "v" and "vn" records of three coordinates and "f" records of three corners
// (V, V/T, V//N or V/T/N, the texture number T ignored), and skips every other token. It keeps
// these quirks on purpose, so that every file reads as it always has:
//
// NOTE: Line structure means nothing: the text is a run of tokens split at blanks (space, tab,
//       line feed, carriage return, vertical tab, form feed), so a record may run over several
//       lines and a line may hold several records.
// NOTE: A keyword counts wherever it stands, in a comment or as a group or material name too:
//       "# v 1 2 3" defines a vertex.
// NOTE: The three tokens after a keyword are its fields, whatever they hold (keywords too).
//       A fourth coordinate, and the fourth and later corners of a face, are skipped.
// NOTE: A face or record cut short by the end of the file takes the last token for each
//       missing field: a last face "f 1//1 2//2" repeats the corner 2//2.
// NOTE: "v" and "vn" records see a token as a C string of at most 199 characters: it ends at
//       its first NUL byte. The face keyword and the corners are read whole.
// NOTE: Coordinates are read as atof reads them: "abc" gives 0, "+2" gives 2, "inf" and
//       hexadecimal are read too.
// NOTE: Only the first 10000 "v" and the first 10000 "vn" records of a file are kept; later
//       ones are read and dropped.
// NOTE: Corner numbers count from 1, and 0 picks the first record just as 1 does. A number
//       below 0 or past the records kept picks the origin (0, 0, 0).
// NOTE: A corner may pick a record that comes later in the file.
// NOTE: A corner's numbers come from two texts: the vertex text, all before the first "/" (the
//       whole token when it holds none), and the normal text, at most five characters: those
//       after the second "/", or the token's own first five when it holds fewer than two "/".
//       So 7 and 7/3 use normal 7, and 000002 uses vertex 2 but normal 0, the first.
// NOTE: A number is an optional sign and the decimal digits that follow it, up to the first
//       character that is no digit; a sign is passed over even when no digit follows it. The
//       vertex number is read from the start of the vertex text, and the normal number from
//       where that read stopped, through what is left of the vertex text and on through the
//       normal text as if the two were one: 3-//2 uses normal -2 (the origin), and -//2 and
//       //2 use normal 2.
// NOTE: When no number can be read, the number read last serves, over all corners of the file
//       and 0 at the start of a load: the vertex number for the normal (7// and 1x//2 use the
//       normals 7 and 1), the previous corner's last number for both (x/1/2 after 3//4 uses
//       vertex 4 and normal 4, /1/2 vertex 4 and normal 2).
// NOTE: A file that is no regular file, is larger than kMaxModelBytes, cannot be read whole or
//       held in memory, or whose faces hold more than kMaxCorners corners counts as a file that
//       cannot be opened: the failure lines are printed and the lists are left as they were.
//
// The reader is written for speed, since the sixteen models are read at every start-up: it reads
// the file once, a piece at a time, and splits each piece into tokens once for all three kinds of
// record while it is in the cache, converts plain decimals with from_chars and the usual corners
// without building strings (so corners have two readers, see readCorner), and so saves about
// 30 ms of start-up against a reader that makes three passes of formatted reading over the file.
// The differential test and fuzzer hold it to a second reader in tests/oracle, written from the
// rules above in the plainest way and sharing no code with this one.
#include "OBJFunctions.h"

#include <GL/gl.h>
#include <fcntl.h>     // open
#include <sys/stat.h>  // fstat
#include <unistd.h>    // read, close

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kMaxRecords = 10000;       // "v" and "vn" records kept per file
constexpr int kOriginRow = kMaxRecords;  // the extra table row that stays (0, 0, 0)
constexpr size_t kMaxFieldChars = 199;   // characters of a token that a "v" or "vn" record reads
constexpr size_t kMaxNormalChars = 5;    // characters of a corner's normal text
constexpr int kFields = 3;               // tokens after a keyword: coordinates of "v" and "vn", corners of "f"

struct Row {
    float x, y, z;
};

// Row k - 1 holds record k, for the records read so far (at most kMaxRecords); every other row,
// kOriginRow among them, is (0, 0, 0). It holds only the rows read, on the heap: a table of all
// kMaxRecords rows would take 120 KB, most of a small stack, to be zeroed for every file however
// few records it has.
using Table = std::vector<Row>;

// The most corners a model may hold; each adds a point to faces and one to normals. The largest
// scene model, land.obj, has 11,520 corners and the loading benchmark's model 300,000. A corner
// costs two list nodes of 32 bytes on the heap, so a model at the limit holds about 38 MB and
// sixteen of them about 0.6 GB; with the piece of the file being read (its longest token, at most
// kMaxModelBytes) and its list of corners that refer ahead, the sixteen worst files a start-up can
// meet stay under 1 GiB together. A model of more counts as a file that cannot be read.
constexpr long kMaxCorners = 600000;

// Thrown when a model's faces pass kMaxCorners.
struct TooManyCorners {};

// Kept out of line, so that the corner it is checked for stays small enough to inline.
[[noreturn, gnu::cold, gnu::noinline]] void throwTooManyCorners()
{
    throw TooManyCorners();
}

// A corner as the two rows it picks.
struct Corner {
    int vertex;  // row of the vertex table
    int normal;  // row of the normal table
};

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The largest model file read. No model comes near it: the largest shipped is about 200 KB, and
// the benchmark's model, with ten thousand vertices and normals and a hundred thousand faces, about
// 4 MB. A larger file is a mistake (a wrong name, a disk image) that would hold start-up for as
// long as it is read; it counts as a file that cannot be read. What a smaller one may hold is
// bounded by kMaxCorners.
constexpr off_t kMaxModelBytes = off_t{64} << 20;

// The bytes read from a model file at a time. The same few pages are read into again and again, so
// that the text is split while it is still in the cache and a large file costs no more memory than
// its longest token.
constexpr size_t kPieceBytes = size_t{64} << 10;

// Thrown when a read of the model file fails.
struct ReadFailed {};

// --- Tokens ---

// Where the token that starts at at ends: at the first blank from there on, or at end. Eight
// bytes at a time are tested while they last, most tokens being about that long: this keeps the
// tokenising about as cheap as reading the corners straight from the text was.
const char* tokenEnd(const char* at, const char* end)
{
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the first of eight bytes is the lowest");
    constexpr uint64_t kEachByte = 0x0101010101010101;
    while (end - at >= 8) {
        uint64_t bytes;
        std::memcpy(&bytes, at, sizeof bytes);
        // Sets the top bit of every byte below 0x21, as every blank is. Bytes after the first one
        // so marked may be marked wrongly, so only the lowest mark counts.
        const uint64_t low = (bytes - kEachByte * 0x21) & ~bytes & kEachByte * 0x80;
        if (low == 0) {
            at += 8;
            continue;
        }
        at += __builtin_ctzll(low) / 8;
        if (isBlank(*at))
            return at;
        ++at;  // a control byte that is no blank belongs to the token
    }
    while (at != end && !isBlank(*at))
        ++at;
    return at;
}

// A model file's text, read a piece at a time and split at blanks, one token at a time.
//
// The file is read as it was when opened: no more than its size then, so that a file that grows
// meanwhile cannot keep the read going. The open does not block and only a regular file is read:
// a named pipe would hold a blocking open until a writer came, and a device such as /dev/zero
// never ends.
class Tokens {
public:
    Tokens() = default;
    ~Tokens()
    {
        if (file_ >= 0)
            close(file_);
    }
    Tokens(const Tokens&) = delete;
    Tokens& operator=(const Tokens&) = delete;

    // Opens the model file at path. False when it cannot be opened, is no regular file or is
    // larger than kMaxModelBytes.
    bool open(const char* path)
    {
        file_ = ::open(path, O_RDONLY | O_NONBLOCK);
        if (file_ < 0)
            return false;
        struct stat status;
        if (fstat(file_, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > kMaxModelBytes)
            return false;
        left_ = static_cast<size_t>(status.st_size);
        ended_ = left_ == 0;
        return true;
    }

    // Moves to the next token. At the end of the text returns false and keeps the last token.
    // Throws ReadFailed when a read fails, and std::bad_alloc when a token does not fit in memory.
    bool next()
    {
        for (;;) {
            while (at_ != end_ && isBlank(*at_))
                ++at_;
            if (at_ != end_) {
                const char* const stop = tokenEnd(at_, end_);
                if (stop != end_ || ended_) {
                    token_ = std::string_view(at_, static_cast<size_t>(stop - at_));
                    at_ = stop;
                    return true;
                }
            } else if (ended_) {
                return false;
            }
            readMore();
        }
    }

    std::string_view token() const { return token_; }

private:
    // Reads the next piece of the file after the start of a token that may go on in it, making
    // the room larger when that start fills it.
    void readMore()
    {
        // The last token is about to be read over, and the end of the text may still want it.
        if (token_.data() != last_.data()) {
            last_.assign(token_);
            token_ = last_;
        }
        const size_t kept = static_cast<size_t>(end_ - at_);
        if (kept == room_) {
            const size_t room = room_ + std::min(std::max(room_, kPieceBytes), left_);
            std::unique_ptr<char[]> larger(new char[room]);
            if (kept != 0)
                std::memcpy(larger.get(), at_, kept);
            piece_ = std::move(larger);
            room_ = room;
        } else if (kept != 0) {
            std::memmove(piece_.get(), at_, kept);
        }
        char* const start = piece_.get();
        ssize_t got;
        do
            got = read(file_, start + kept, std::min(room_ - kept, left_));
        while (got < 0 && errno == EINTR);
        if (got < 0)
            throw ReadFailed();
        left_ -= static_cast<size_t>(got);
        ended_ = got == 0 || left_ == 0;  // a file cut short since it was opened ends where it ends
        at_ = start;
        end_ = start + kept + got;
    }

    int file_ = -1;
    size_t left_ = 0;                // bytes still to read of the file's size when it was opened
    bool ended_ = true;              // whether the whole text has been read
    std::unique_ptr<char[]> piece_;  // the piece read last, after the start of a token that may go on
    size_t room_ = 0;                // bytes that piece_ has room for
    const char* at_ = nullptr;       // where the next token is looked for in piece_
    const char* end_ = nullptr;      // the end of what piece_ holds
    std::string_view token_;
    std::string last_;  // the last token, once the piece that held it has been read over
};

// --- Vertex and normal records ---

// Whether a token is keyword, seen as a C string: it ends at its first NUL byte.
template <size_t N> bool isFieldKeyword(std::string_view token, const char (&keyword)[N])
{
    constexpr size_t kSize = N - 1;
    return token.size() >= kSize && std::memcmp(token.data(), keyword, kSize) == 0 &&
           (token.size() == kSize || token[kSize] == '\0');
}

// A coordinate as atof reads the token's first kMaxFieldChars characters. A plain decimal goes
// through from_chars, which rounds exactly as atof does; anything else (a + sign, inf, nan,
// hexadecimal, trailing characters, a value out of range) is left to atof itself.
float coordinate(std::string_view token)
{
    token = token.substr(0, kMaxFieldChars);
    const char* const end = token.data() + token.size();
    const size_t digitsFrom = !token.empty() && token[0] == '-' ? 1 : 0;
    if (digitsFrom < token.size() && (isDigit(token[digitsFrom]) || token[digitsFrom] == '.')) {
        double value;
        const std::from_chars_result parsed = std::from_chars(token.data(), end, value);
        if (parsed.ec == std::errc() && parsed.ptr == end)
            return static_cast<float>(value);
    }
    char field[kMaxFieldChars + 1];
    std::memcpy(field, token.data(), token.size());
    field[token.size()] = '\0';
    // NOLINTNEXTLINE(cert-err34-c): read as atof reads it, by the reader's rules: "abc" gives 0
    return static_cast<float>(std::atof(field));
}

// The records of one keyword, "v" or "vn", fed every token of the text: the k-th record fills
// row k-1 of the table. N is the size of the keyword's literal.
template <size_t N> class RecordReader {
public:
    RecordReader(const char (&keyword)[N], Table& rows) : keyword_(keyword), rows_(rows) {}

    void take(std::string_view token)
    {
        if (fieldsLeft_ == 0) {
            if (isFieldKeyword(token, keyword_))
                fieldsLeft_ = kFields;
            return;
        }
        xyz_[kFields - fieldsLeft_] = coordinate(token);
        if (--fieldsLeft_ == 0 && count_ < kMaxRecords) {
            rows_.push_back(Row{xyz_[0], xyz_[1], xyz_[2]});
            ++count_;
        }
    }

    // After the last token: a record cut short takes that token for each missing field. (When
    // blanks follow the last token, a pass of formatted reading takes it once more where a
    // keyword may stand; a record found so has that keyword for its fields, which read as 0, and
    // would fill a row that is zero already.)
    void finish(std::string_view last)
    {
        while (fieldsLeft_ > 0)
            take(last);
    }

    // NOTE: index is never negative: rowOf gives 0 to kOriginRow.
    const Row& row(int index) const { return read(index) ? rows_[static_cast<size_t>(index)] : kOrigin; }

    // Whether a row holds what it will hold at the end: its record has been read, or it is the
    // origin row.
    bool isFinal(int index) const { return read(index) || index == kOriginRow; }

private:
    static constexpr Row kOrigin = {0, 0, 0};

    bool read(int index) const { return index < count_; }

    const char (&keyword_)[N];
    Table& rows_;
    int count_ = 0;            // rows read, the size of rows_
    int fieldsLeft_ = 0;       // fields still to come of the current record
    float xyz_[kFields] = {};  // the current record's fields so far
};

using VertexReader = RecordReader<sizeof "v">;
using NormalReader = RecordReader<sizeof "vn">;

// --- Corners ---

// Adds the decimal digits from at on to number and returns where they end. A number past every
// record stops growing, so that no digit count can overflow it.
const char* addDigits(const char* at, const char* end, long long& number)
{
    for (; at != end && isDigit(*at); ++at)
        if (number <= kMaxRecords)
            number = number * 10 + (*at - '0');
    return at;
}

// Reads a number from text at pos, by the rule above: an optional sign, then decimal digits. Moves
// pos past what it used, the sign too when no digit follows it, and leaves value alone when there
// are no digits.
void extractInt(const std::string& text, size_t& pos, long long& value)
{
    const char* end = text.data() + text.size();
    const char* at = text.data() + pos;
    bool negative = false;
    if (at != end && (*at == '+' || *at == '-')) {
        negative = *at == '-';
        ++at;
    }
    long long number = 0;
    const char* stop = addDigits(at, end, number);
    pos = static_cast<size_t>(stop - text.data());
    if (stop != at)
        value = negative ? -number : number;
}

// The row that number n picks: 0 and 1 both pick the first; numbers past the table, the origin.
int rowOf(long long n)
{
    if (n < 0 || n > kMaxRecords)
        return kOriginRow;
    return n == 0 ? 0 : static_cast<int>(n - 1);
}

// The full corner reader, for any corner, by the rules above: the vertex number from the vertex
// text, then the normal number read on from there through the vertex text's rest joined to the
// normal text. number is the number read last.
// Kept out of line: inlined into readCorner, its strings would make every corner, the usual
// ones too, pay for saving and restoring registers.
[[gnu::noinline]] Corner splitCorner(std::string_view token, long long& number)
{
    const size_t firstSlash = token.find('/');
    const size_t secondSlash = firstSlash == std::string_view::npos ? firstSlash : token.find('/', firstSlash + 1);
    const std::string_view normalText = secondSlash == std::string_view::npos
                                            ? token.substr(0, kMaxNormalChars)
                                            : token.substr(secondSlash + 1, kMaxNormalChars);
    std::string numbers(token.substr(0, firstSlash));
    size_t pos = 0;
    extractInt(numbers, pos, number);
    const int vertex = rowOf(number);
    numbers += normalText;
    extractInt(numbers, pos, number);
    return Corner{vertex, rowOf(number)};
}

// The usual corners, digits only: V of at most kMaxNormalChars digits, V//N and V/T/N with N of
// at most kMaxNormalChars digits. Each is read as splitCorner would read it, without copying a
// string; any other token gives false.
bool plainCorner(std::string_view token, long long& number, Corner& corner)
{
    const char* const start = token.data();
    const char* const end = start + token.size();
    long long vertex = 0;
    const char* at = addDigits(start, end, vertex);
    if (at == start)
        return false;
    long long normal = vertex;
    if (at == end) {
        if (token.size() > kMaxNormalChars)
            return false;
    } else {
        if (*at != '/')
            return false;
        at = std::find_if_not(at + 1, end, isDigit);  // past the texture number
        if (at == end || *at != '/')
            return false;
        const char* const normalText = ++at;
        normal = 0;
        at = addDigits(normalText, end, normal);
        if (at != end || at == normalText || static_cast<size_t>(at - normalText) > kMaxNormalChars)
            return false;
    }
    number = normal;
    corner = Corner{rowOf(vertex), rowOf(normal)};
    return true;
}

// Reads a corner with the two corner readers: plainCorner for the usual corners, splitCorner for
// the rest. number is the number read last in the text, which a corner without a number of its own
// keeps.
// NOTE: Two readers, for speed, which must agree on every rule: the differential test and fuzzer
//       check both against the oracle, with corners on either side of each test that plainCorner
//       makes. A single reader of every form without strings (reading the two texts of the normal
//       number one after the other) made a load of the benchmark's model about 3% slower when the
//       machine was quiet and up to 9% when it was busy, where the two keep the benchmark's
//       ratio to tinyobjloader under its target of 0.8.
Corner readCorner(std::string_view token, long long& number)
{
    Corner corner;
    if (plainCorner(token, number, corner))
        return corner;
    return splitCorner(token, number);
}

// --- Faces ---

void append(pointListNode*& tail, const Row& row)
{
    tail->next = makepointList(row.x, row.y, row.z);
    tail = tail->next;
}

void setPoint(pointListNode* node, const Row& row)
{
    node->x = row.x;
    node->y = row.y;
    node->z = row.z;
}

// The "f" records, fed every token of the text: appends each corner's vertex and normal after
// the tails given, in file order.
class FaceReader {
public:
    FaceReader(const VertexReader& vertices, const NormalReader& normals, pointListNode* faceTail,
               pointListNode* normalTail)
        : vertices_(vertices), normals_(normals), faceTail_(faceTail), normalTail_(normalTail)
    {
    }

    void take(std::string_view token)
    {
        if (cornersLeft_ == 0) {
            if (token == "f")
                cornersLeft_ = kFields;
            return;
        }
        --cornersLeft_;
        add(readCorner(token, number_));
    }

    // After the last token: a face cut short takes that token for each missing corner. Then the
    // corners that picked records further on in the text get their points.
    void finish(std::string_view last)
    {
        while (cornersLeft_ > 0)
            take(last);
        for (const Later& later : later_) {
            setPoint(later.face, vertices_.row(later.corner.vertex));
            setPoint(later.normal, normals_.row(later.corner.normal));
        }
    }

private:
    // A corner whose points were appended before the records it picks were read.
    struct Later {
        pointListNode* face;
        pointListNode* normal;
        Corner corner;
    };

    // Appends the corner's points as the rows stand now, and keeps the corner for finish when a
    // row it picks is still to be read.
    void add(const Corner& corner)
    {
        if (++corners_ > kMaxCorners)
            throwTooManyCorners();
        append(faceTail_, vertices_.row(corner.vertex));
        append(normalTail_, normals_.row(corner.normal));
        if (!vertices_.isFinal(corner.vertex) || !normals_.isFinal(corner.normal))
            later_.push_back(Later{faceTail_, normalTail_, corner});
    }

    const VertexReader& vertices_;
    const NormalReader& normals_;
    pointListNode* faceTail_;
    pointListNode* normalTail_;
    std::vector<Later> later_;
    int cornersLeft_ = 0;   // corners still to come of the current face
    long corners_ = 0;      // corners appended
    long long number_ = 0;  // the number read last, over all corners of the text
};

// Reads the records of the text and appends each face's corners and normals after the tails
// given. Every token goes to all three readers, each of which reads the text as a pass of its own
// would.
void readModel(Tokens& tokens, pointListNode* faceTail, pointListNode* normalTail)
{
    Table coordCache;
    Table normCache;
    VertexReader vertices("v", coordCache);
    NormalReader normals("vn", normCache);
    FaceReader faces(vertices, normals, faceTail, normalTail);
    while (tokens.next()) {
        vertices.take(tokens.token());
        normals.take(tokens.token());
        faces.take(tokens.token());
    }
    vertices.finish(tokens.token());
    normals.finish(tokens.token());
    faces.finish(tokens.token());
}

pointListNode* lastNode(pointListNode* list)
{
    while (list->next != nullptr)
        list = list->next;
    return list;
}

// Reads the text's faces into the lists after the tails given, as readModel does. When a read
// fails, memory runs out on the way or the faces pass kMaxCorners, takes off again what it
// appended, so that the lists are as they were, and returns false: part of a model is no model,
// and a model too big to hold counts as a file that cannot be read.
bool appendModel(Tokens& tokens, pointListNode* faceTail, pointListNode* normalTail)
{
    try {
        readModel(tokens, faceTail, normalTail);
        return true;
    } catch (const ReadFailed&) {
    } catch (const std::bad_alloc&) {
    } catch (const TooManyCorners&) {
    }
    destroypointList(faceTail->next);
    faceTail->next = nullptr;
    destroypointList(normalTail->next);
    normalTail->next = nullptr;
    return false;
}

}  // namespace

OBJFile::OBJFile() : color{0, 0, 0}
{
    faces = makepointList(0, 0, 0);
    addtopointList(faces, 0, 0, 0);
    addtopointList(faces, 0, 0, 0);
    normals = makepointList(0, 0, 0);
    addtopointList(normals, 0, 0, 0);
    addtopointList(normals, 0, 0, 0);
}

OBJFile::~OBJFile()
{
    destroypointList(faces);
    destroypointList(normals);
}

void OBJFile::LoadInObjectFile(char* objfilename)
{
    std::cout << "Opening " << objfilename << std::endl;

    // The file is read once, and its text split into tokens once for vertices, normals and faces.
    Tokens tokens;
    const bool opened = tokens.open(objfilename) && appendModel(tokens, lastNode(faces), lastNode(normals));
    if (!opened)
        std::cout << "Opening " << objfilename << " failed " << std::endl;
    std::cout << "Loaded in Vertices\n";

    if (!opened)
        std::cout << "ERROR" << std::endl;
    std::cout << "Loaded in Normals\n";
    std::cout << "Configured Faces\n";
}

void OBJFile::DrawObject()
{
    pointListNode* corner = faces;
    pointListNode* normal = normals;
    glPushMatrix();
    glBegin(GL_TRIANGLES);
    while (corner != nullptr) {
        if (normal != nullptr) {
            glNormal3f(normal->x, normal->y, normal->z);
            normal = normal->next;
        }
        glVertex3f(corner->x, corner->y, corner->z);
        corner = corner->next;
    }
    glEnd();
    glPopMatrix();
}

void OBJFile::Wipe() {}
