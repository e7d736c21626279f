#include "OBJFunctions.h"

#include <GL/gl.h>
#include <fcntl.h>     // open
#include <sys/stat.h>  // fstat
#include <unistd.h>    // read, close

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr int kMaxRecords = 10000;       // "v" and "vn" records kept per file; the excess is ignored
constexpr int kOriginRow = kMaxRecords;  // the extra table row that stays (0, 0, 0)
constexpr size_t kMaxFieldChars = 199;   // the vertex and normal passes look at most this much of a token
constexpr size_t kMaxNormalChars = 5;    // normal text of a corner
constexpr int kFields = 3;               // tokens after a keyword: coordinates of "v" and "vn", corners of "f"

struct Row {
    float x, y, z;
};

// Rows 0 to kMaxRecords - 1 hold records 1 to kMaxRecords; row kOriginRow serves every number
// past them.
using Table = Row[kMaxRecords + 1];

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

// A file's bytes as read.
struct FileText {
    std::unique_ptr<char[]> bytes;
    size_t size = 0;
};

// The largest model file read. No model comes near it: the largest shipped is about 200 KB, and
// the benchmark's model, with ten thousand vertices and normals and a hundred thousand faces, about
// 4 MB. A larger file is a mistake (a wrong name, a disk image) that would hold start-up for as
// long as it is read and, as faces, could take gigabytes of list nodes; it counts as a file that
// cannot be read.
constexpr off_t kMaxModelBytes = off_t{64} << 20;

// Reads the model file whole, as it was when opened: no more than its size then, so that a file
// that grows meanwhile cannot keep the read going. The open does not block and only a regular
// file is read: a named pipe would hold a blocking open until a writer came, and a device such as
// /dev/zero never ends. A file that is not regular, is larger than kMaxModelBytes, does not fit
// in the memory the program can get or whose read fails counts as a file that cannot be opened.
bool readModelFile(const char* path, FileText& text)
{
    const int file = open(path, O_RDONLY | O_NONBLOCK);
    if (file < 0)
        return false;
    struct stat status;
    bool whole = fstat(file, &status) == 0 && S_ISREG(status.st_mode) && status.st_size <= kMaxModelBytes;
    const size_t size = whole ? static_cast<size_t>(status.st_size) : 0;
    if (whole) {
        text.bytes.reset(new (std::nothrow) char[size]);
        whole = text.bytes != nullptr;
    }
    while (whole && text.size < size) {
        const ssize_t got = read(file, text.bytes.get() + text.size, size - text.size);
        if (got > 0)
            text.size += static_cast<size_t>(got);
        else if (got == 0)
            break;  // cut short since it was opened: what was read is all there is
        else
            whole = errno == EINTR;
    }
    close(file);
    return whole;
}

// Whether the whole token is keyword.
template <size_t N> bool isKeyword(const char* token, size_t size, const char (&keyword)[N])
{
    return size == N - 1 && std::memcmp(token, keyword, N - 1) == 0;
}

// Whether a token, as the C string that formatted reading puts it in, is keyword: the string ends
// at the token's first NUL byte.
template <size_t N> bool isFieldKeyword(const char* token, size_t size, const char (&keyword)[N])
{
    return size >= N - 1 && std::memcmp(token, keyword, N - 1) == 0 && (size == N - 1 || token[N - 1] == '\0');
}

// A coordinate as atof reads its first kMaxFieldChars characters. A plain decimal goes through
// from_chars, which rounds exactly as atof does; anything else (a + sign, inf, nan, hexadecimal,
// trailing characters, a value out of range) is left to atof itself.
float coordinate(const char* token, size_t size)
{
    size = std::min(size, kMaxFieldChars);
    const char* end = token + size;
    const char* first = size > 0 && token[0] == '-' ? token + 1 : token;
    if (first != end && (isDigit(*first) || *first == '.')) {
        double value;
        const std::from_chars_result parsed = std::from_chars(token, end, value);
        if (parsed.ec == std::errc() && parsed.ptr == end)
            return static_cast<float>(value);
    }
    char field[kMaxFieldChars + 1];
    std::memcpy(field, token, size);
    field[size] = '\0';
    return static_cast<float>(std::atof(field));
}

// Adds the decimal digits from at on to number and returns where they end. Values too large for
// any record saturate.
const char* addDigits(const char* at, const char* end, long long& number)
{
    for (; at != end && isDigit(*at); ++at)
        if (number <= kMaxRecords)
            number = number * 10 + (*at - '0');
    return at;
}

// Reads an optionally signed decimal integer from text at pos, as stream extraction would, and
// moves pos past what it used. Leaves value alone when no number is there.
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

// The row that number n selects: 0 and 1 both select the first; numbers past the table, the origin.
int rowOf(long long n)
{
    if (n < 0 || n > kMaxRecords)
        return kOriginRow;
    return n == 0 ? 0 : static_cast<int>(n - 1);
}

// The usual corners, digits only, read from at: V (at most kMaxNormalChars digits), V//N and
// V/T/N with N of at most kMaxNormalChars digits, each followed by a blank or the end. Returns
// where the corner ends, or null for anything else, which splitCorner reads.
const char* plainCorner(const char* at, const char* end, long long& number, Corner& corner)
{
    const char* start = at;
    long long vertex = 0;
    at = addDigits(at, end, vertex);
    if (at == start)
        return nullptr;
    long long normal = vertex;
    if (at != end && *at == '/') {
        at = std::find_if_not(at + 1, end, isDigit);  // the texture number
        if (at == end || *at != '/')
            return nullptr;
        const char* normalText = ++at;
        normal = 0;
        at = addDigits(normalText, end, normal);
        if (at == normalText || static_cast<size_t>(at - normalText) > kMaxNormalChars)
            return nullptr;
    } else if (static_cast<size_t>(at - start) > kMaxNormalChars) {
        return nullptr;
    }
    if (at != end && !isBlank(*at))
        return nullptr;
    number = normal;
    corner = Corner{rowOf(vertex), rowOf(normal)};
    return at;
}

// Any corner, split at its slashes. The vertex text is all before the first "/"; the normal
// text, at most kMaxNormalChars characters from just after the second "/" (from the start when
// there are fewer than two), is read on from where the vertex number ended. number is the value
// read last, which a corner without a number of its own keeps.
Corner splitCorner(const char* token, size_t size, long long& number)
{
    const std::string text(token, size);
    const size_t firstSlash = text.find('/');
    const size_t secondSlash = firstSlash == std::string::npos ? std::string::npos : text.find('/', firstSlash + 1);
    std::string numbers = text.substr(0, firstSlash);
    size_t pos = 0;
    extractInt(numbers, pos, number);
    const int vertex = rowOf(number);
    numbers += secondSlash == std::string::npos ? text.substr(0, kMaxNormalChars)
                                                : text.substr(secondSlash + 1, kMaxNormalChars);
    extractInt(numbers, pos, number);
    return Corner{vertex, rowOf(number)};
}

// The records of one keyword, "v" or "vn", fed one token at a time: the k-th fills row k-1.
template <size_t N> class RecordReader {
public:
    RecordReader(const char (&keyword)[N], Table& rows) : keyword_(keyword), rows_(rows) {}

    void take(const char* token, size_t size)
    {
        if (fieldsLeft_ == 0) {
            if (isFieldKeyword(token, size, keyword_))
                fieldsLeft_ = kFields;
            return;
        }
        xyz_[kFields - fieldsLeft_] = coordinate(token, size);
        if (--fieldsLeft_ == 0 && count_ < kMaxRecords)
            rows_[count_++] = Row{xyz_[0], xyz_[1], xyz_[2]};
    }

    bool wantsField() const { return fieldsLeft_ > 0; }

    // Whether a row holds what it will hold at the end: its record has been read, or it is the
    // origin row.
    bool holds(int row) const { return row < count_ || row == kOriginRow; }
    const Row& row(int row) const { return rows_[row]; }

    // After the last token: a read that finds none leaves that token in place, so a record cut
    // short takes it for its missing fields. (When blanks follow it, formatted reading also looks
    // at it once more where a keyword may stand; a record found so holds only zeros, as an unused
    // row does already.)
    void finish(const char* token, size_t size)
    {
        while (fieldsLeft_ > 0)
            take(token, size);
    }

private:
    const char (&keyword_)[N];
    Table& rows_;
    int fieldsLeft_ = 0;       // fields still to come of the current record
    int count_ = 0;            // records stored
    float xyz_[kFields] = {};  // the current record's fields so far
};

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

// The "f" records, fed one token at a time: appends a point to each list per corner, from the rows
// that the corner picks.
class FaceReader {
public:
    FaceReader(const RecordReader<2>& vertices, const RecordReader<3>& normals, pointListNode* faceTail,
               pointListNode* normalTail)
        : vertices_(vertices), normals_(normals), faceTail_(faceTail), normalTail_(normalTail)
    {
    }

    void take(const char* token, size_t size)
    {
        if (cornersLeft_ == 0) {
            if (isKeyword(token, size, "f"))
                cornersLeft_ = kFields;
            return;
        }
        Corner corner;
        if (plainCorner(token, token + size, number_, corner) == nullptr)
            corner = splitCorner(token, size, number_);
        add(corner);
    }

    bool wantsCorner() const { return cornersLeft_ > 0; }

    // Takes a usual corner (see plainCorner) straight from the text at at, when one stands there;
    // returns where it ends, or null.
    const char* takePlainCorner(const char* at, const char* end)
    {
        Corner corner;
        const char* stop = plainCorner(at, end, number_, corner);
        if (stop != nullptr)
            add(corner);
        return stop;
    }

    // After the last token: a face cut short takes that token for its missing corners. Then the
    // corners that picked records further on in the file get their points.
    void finish(const char* token, size_t size)
    {
        while (cornersLeft_ > 0)
            take(token, size);
        for (const Later& later : later_) {
            setPoint(later.face, vertices_.row(later.corner.vertex));
            setPoint(later.normal, normals_.row(later.corner.normal));
        }
    }

private:
    // A corner appended before the records it picks were read.
    struct Later {
        pointListNode* face;
        pointListNode* normal;
        Corner corner;
    };

    void add(const Corner& corner)
    {
        --cornersLeft_;
        append(faceTail_, vertices_.row(corner.vertex));
        append(normalTail_, normals_.row(corner.normal));
        if (!vertices_.holds(corner.vertex) || !normals_.holds(corner.normal))
            later_.push_back(Later{faceTail_, normalTail_, corner});
    }

    const RecordReader<2>& vertices_;
    const RecordReader<3>& normals_;
    pointListNode* faceTail_;
    pointListNode* normalTail_;
    std::vector<Later> later_;
    int cornersLeft_ = 0;   // corners still to come of the current face
    long long number_ = 0;  // the number read last, over all corners of the file
};

// Splits the text into tokens once and hands each to the vertex, normal and face readers, which
// read it as three passes of formatted reading over the file would. The faces are appended after
// the tails given.
void readModel(const FileText& text, Table& coordCache, Table& normCache, pointListNode* faceTail,
               pointListNode* normalTail)
{
    RecordReader vertices("v", coordCache);
    RecordReader normals("vn", normCache);
    FaceReader faces(vertices, normals, faceTail, normalTail);

    const char* at = text.bytes.get();
    const char* const end = at + text.size;
    const char* token = "";  // the last token read
    size_t size = 0;
    for (;;) {
        while (at != end && isBlank(*at))
            ++at;
        if (at == end)
            break;
        token = at;
        // A usual corner that only the face reader wants is read as the token is found.
        if (faces.wantsCorner() && !vertices.wantsField() && !normals.wantsField()) {
            if (const char* stop = faces.takePlainCorner(at, end)) {
                size = static_cast<size_t>(stop - token);
                at = stop;
                continue;
            }
        }
        while (at != end && !isBlank(*at))
            ++at;
        size = static_cast<size_t>(at - token);
        vertices.take(token, size);
        normals.take(token, size);
        faces.take(token, size);
    }
    vertices.finish(token, size);
    normals.finish(token, size);
    faces.finish(token, size);
}

pointListNode* lastNode(pointListNode* list)
{
    while (list->next != nullptr)
        list = list->next;
    return list;
}

}  // namespace

OBJFile::OBJFile()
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

    // The call's own working storage, on its stack: rows start at (0, 0, 0).
    Table coordCache = {};
    Table normCache = {};

    // The file is read once, and its text split into tokens once for vertices, normals and faces.
    FileText text;
    const bool opened = readModelFile(objfilename, text);
    if (opened)
        readModel(text, coordCache, normCache, lastNode(faces), lastNode(normals));
    else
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
