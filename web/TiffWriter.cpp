#include "TiffWriter.h"

#include <algorithm>
#include <cstdint>

namespace {

// --- LZW ---

constexpr unsigned kClear = 256;
constexpr unsigned kEnd = 257;
constexpr unsigned kFirstFree = 258;
constexpr unsigned kMinBits = 9;
constexpr unsigned kMaxBits = 12;
// The table is started again when its next entry would be this one, as TIFF decoders expect.
constexpr unsigned kFullTable = (1u << kMaxBits) - 2;

// Codes packed most significant bit first.
class CodeWriter {
public:
    explicit CodeWriter(std::vector<unsigned char>& out) : out_(out) {}

    void put(unsigned code, unsigned bits)
    {
        buffer_ = (buffer_ << bits) | code;
        count_ += bits;
        while (count_ >= 8) {
            count_ -= 8;
            out_.push_back(static_cast<unsigned char>(buffer_ >> count_));
        }
        buffer_ &= (1u << count_) - 1;
    }

    // Pads the last byte with zero bits.
    void finish()
    {
        if (count_ > 0)
            out_.push_back(static_cast<unsigned char>(buffer_ << (8 - count_)));
        count_ = 0;
        buffer_ = 0;
    }

private:
    std::vector<unsigned char>& out_;
    uint32_t buffer_ = 0;
    unsigned count_ = 0;
};

// The string table: the code of each string, found by its prefix's code and its last byte in an
// open-addressed hash table, which a new generation empties at once.
class StringTable {
public:
    StringTable() : slots_(kSlots) {}

    void clear() { ++generation_; }

    // The code of prefix followed by byte, or -1; where stands where it would be added.
    int find(unsigned prefix, unsigned char byte, size_t& where) const
    {
        const uint32_t key = (prefix << 8) | byte;
        where = (key * 2654435761u) >> (32 - kSlotBits);
        while (slots_[where].generation == generation_) {
            if (slots_[where].key == key)
                return static_cast<int>(slots_[where].code);
            where = (where + 1) & (kSlots - 1);
        }
        return -1;
    }

    void add(size_t where, unsigned prefix, unsigned char byte, unsigned code)
    {
        slots_[where] = {(prefix << 8) | byte, code, generation_};
    }

private:
    static constexpr unsigned kSlotBits = 13;  // twice the codes there can be
    static constexpr size_t kSlots = size_t{1} << kSlotBits;
    struct Slot {
        uint32_t key;
        unsigned code;
        unsigned generation;
    };
    std::vector<Slot> slots_;
    unsigned generation_ = 1;
};

// --- TIFF ---

enum Type : uint16_t { kShort = 3, kLong = 4, kRational = 5 };

constexpr size_t kStripBytes = 64 * 1024;  // at most this many image bytes to a strip

void put16(std::vector<unsigned char>& out, uint32_t value)
{
    out.push_back(static_cast<unsigned char>(value));
    out.push_back(static_cast<unsigned char>(value >> 8));
}

void put32(std::vector<unsigned char>& out, uint32_t value)
{
    put16(out, value & 0xffff);
    put16(out, value >> 16);
}

void set32(std::vector<unsigned char>& out, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[at + static_cast<size_t>(i)] = static_cast<unsigned char>(value >> (8 * i));
}

}  // namespace

std::vector<unsigned char> compressLzw(const unsigned char* bytes, size_t count)
{
    std::vector<unsigned char> out;
    CodeWriter codes(out);
    StringTable table;
    unsigned bits = kMinBits;
    unsigned next = kFirstFree;
    codes.put(kClear, bits);
    if (count > 0) {
        unsigned prefix = bytes[0];
        for (size_t i = 1; i < count; ++i) {
            size_t where;
            const int found = table.find(prefix, bytes[i], where);
            if (found >= 0) {
                prefix = static_cast<unsigned>(found);
                continue;
            }
            codes.put(prefix, bits);
            if (next == kFullTable) {
                codes.put(kClear, bits);
                table.clear();
                bits = kMinBits;
                next = kFirstFree;
            } else {
                table.add(where, prefix, bytes[i], next++);
                if (next > (1u << bits) - 1)
                    ++bits;
            }
            prefix = bytes[i];
        }
        codes.put(prefix, bits);
        // The decoder adds an entry for that last code too, and may widen its codes for it.
        if (++next > (1u << bits) - 1 && bits < kMaxBits)
            ++bits;
    }
    codes.put(kEnd, bits);
    codes.finish();
    return out;
}

std::vector<unsigned char> writeTiff(int width, int height, const unsigned char* rgb)
{
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    const size_t rowsPerStrip = std::max<size_t>(1, kStripBytes / std::max<size_t>(rowBytes, 1));
    const size_t rows = static_cast<size_t>(height);

    std::vector<unsigned char> out = {'I', 'I', 42, 0, 0, 0, 0, 0};  // little-endian; the directory's place follows
    std::vector<uint32_t> stripOffsets, stripCounts;
    for (size_t row = 0; row < rows; row += rowsPerStrip) {
        const size_t stripRows = std::min(rowsPerStrip, rows - row);
        const std::vector<unsigned char> strip = compressLzw(rgb + row * rowBytes, stripRows * rowBytes);
        stripOffsets.push_back(static_cast<uint32_t>(out.size()));
        stripCounts.push_back(static_cast<uint32_t>(strip.size()));
        out.insert(out.end(), strip.begin(), strip.end());
        if (out.size() % 2 != 0)
            out.push_back(0);  // every offset on a word boundary
    }

    struct Entry {
        uint16_t tag;
        Type type;
        std::vector<uint32_t> values;  // a rational as numerator and denominator
    };
    const std::vector<Entry> entries = {
        {256, kLong, {static_cast<uint32_t>(width)}},         // image width
        {257, kLong, {static_cast<uint32_t>(height)}},        // image length
        {258, kShort, {8, 8, 8}},                             // bits per sample
        {259, kShort, {5}},                                   // compression: LZW
        {262, kShort, {2}},                                   // photometric interpretation: RGB
        {273, kLong, stripOffsets},                           // strip offsets
        {277, kShort, {3}},                                   // samples per pixel
        {278, kLong, {static_cast<uint32_t>(rowsPerStrip)}},  // rows per strip
        {279, kLong, stripCounts},                            // strip byte counts
        {282, kRational, {72, 1}},                            // x resolution
        {283, kRational, {72, 1}},                            // y resolution
        {284, kShort, {1}},                                   // planar configuration: chunky
        {296, kShort, {2}},                                   // resolution unit: inch
    };

    // The directory, then the values that do not fit in its four-byte fields.
    const size_t directory = out.size();
    set32(out, 4, static_cast<uint32_t>(directory));
    const size_t directoryBytes = 2 + entries.size() * 12 + 4;
    size_t extra = directory + directoryBytes;
    std::vector<unsigned char> extras;
    put16(out, static_cast<uint32_t>(entries.size()));
    for (const Entry& entry : entries) {
        const size_t size = entry.type == kShort ? 2 : 4;
        const uint32_t count =
            static_cast<uint32_t>(entry.type == kRational ? entry.values.size() / 2 : entry.values.size());
        put16(out, entry.tag);
        put16(out, entry.type);
        put32(out, count);
        std::vector<unsigned char> data;
        for (uint32_t value : entry.values) {
            if (size == 2)
                put16(data, value);
            else
                put32(data, value);
        }
        if (data.size() <= 4) {
            data.resize(4, 0);
            out.insert(out.end(), data.begin(), data.end());
        } else {
            put32(out, static_cast<uint32_t>(extra + extras.size()));
            extras.insert(extras.end(), data.begin(), data.end());
        }
    }
    put32(out, 0);  // no further directory
    out.insert(out.end(), extras.begin(), extras.end());
    return out;
}
