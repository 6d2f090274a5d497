// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Dib.h"

#include "platform/ByteStream.h"
#include "platform/InputFile.h"
#include "platform/OutputFile.h"
#include "platform/PictureLimits.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <sys/mman.h>
#include <bit>
#include <cstring>

namespace morvaine {

namespace {

constexpr size_t HugePage = size_t(2) << 20;
// Below this, huge-page rounding would waste more than it saves.
constexpr size_t HugeBuffer = size_t(8) << 20;

} // namespace

// Buffers under 8 MiB come from operator new. Larger ones are rounded up to whole 2 MiB pages and
// aligned to 2 MiB: 9 MiB becomes 10 MiB. The madvise result is ignored because it is only a hint.
void* AllocatePixels(size_t bytes)
{
    if (bytes < HugeBuffer)
        return ::operator new(bytes);
    const size_t rounded = (bytes + HugePage - 1) / HugePage * HugePage;
    void* p = std::aligned_alloc(HugePage, rounded);
    if (!p)
        throw std::bad_alloc();
    ::madvise(p, rounded, MADV_HUGEPAGE);
    return p;
}

// The byte count decides which deallocator matches, so it must be the same count that was given to
// AllocatePixels.
void FreePixels(void* p, size_t bytes) noexcept
{
    if (bytes < HugeBuffer)
        ::operator delete(p);
    else
        std::free(p);
}

namespace {

// Little-endian readers for BMP header fields.
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }
int32_t I32(const uint8_t* p) { return int32_t(U32(p)); }


[[noreturn]] void Bad(const std::string& why) { throw Error("Invalid bitmap: " + why); }

bool ValidBitCount(int bits) { return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32; }

// Extracts one channel through a bit-field mask, scaled to 0..255.
struct Channel {
    int shift = 0;
    int bits = 0;
    // Finds where the mask starts and how many bits it holds, keeping at most the top eight. A
    // 10-bit mask 0x3FF00000 gives shift 20 and bits 10, which become shift 22 and bits 8.
    explicit Channel(uint32_t mask)
    {
        if (mask == 0)
            return;
        shift = std::countr_zero(mask);
        bits = std::popcount(mask >> shift);
        if (bits > 8) { // keep the top eight bits
            shift += bits - 8;
            bits = 8;
        }
    }
    uint8_t Get(uint32_t v) const
    {
        if (bits == 0)
            return 0;
        uint32_t x = (v >> shift) & ((1u << bits) - 1);
        // Replicate the high bits so that a full mask gives 255.
        uint32_t r = x << (8 - bits);
        // Example with 5 bits: 31 gives 248 | 7 = 255, and 16 gives 128 | 4 = 132.
        for (int filled = bits; filled < 8; filled += bits)
            r |= r >> bits;
        return uint8_t(r);
    }
};

// One bit gives black and white. Wider counts give an even grey ramp: 4 bits step by 255 / 15 =
// 17, and 8 bits give i itself.
std::vector<RgbQuad> DefaultPalette(int bitCount)
{
    if (bitCount == 1)
        return {RgbQuad{0, 0, 0, 0}, RgbQuad{255, 255, 255, 0}};
    int n = 1 << bitCount;
    std::vector<RgbQuad> pal(n);
    for (int i = 0; i < n; ++i) {
        auto v = uint8_t(i * 255 / (n - 1));
        pal[i] = {v, v, v, 0};
    }
    return pal;
}

} // namespace

Dib::Dib(int width, int height, int bitCount)
    : Dib(width, height, bitCount, bitCount <= 8 ? DefaultPalette(bitCount) : std::vector<RgbQuad>{})
{
}

// A palette may be shorter than the bit count allows. ExpandRow reads indices past its end as
// black. 16 and 32 bits start with 5-5-5 and 8-8-8 masks.
Dib::Dib(int width, int height, int bitCount, std::vector<RgbQuad> palette)
{
    if (!ValidBitCount(bitCount))
        throw Error("Unsupported bit count " + std::to_string(bitCount));
    if (width < 0 || height < 0 || width > MaxSide || height > MaxSide)
        throw Error("Bitmap size out of range");
    if (bitCount <= 8 && palette.size() > (size_t(1) << bitCount))
        throw Error("Too many colours for the bit count");
    Allocate(width, height, bitCount);
    palette_ = std::move(palette);
    if (bitCount == 16)
        masks_ = {0x7C00, 0x03E0, 0x001F};
    else if (bitCount == 32)
        masks_ = {0xFF0000, 0x00FF00, 0x0000FF};
}

// The 0x0 construction validates the bit count. Allocate then checks the size and leaves the pixel
// bytes for the caller to fill.
Dib Dib::Uninitialized(int width, int height, int bitCount)
{
    Dib dib(0, 0, bitCount);
    dib.Allocate(width, height, bitCount, false);
    return dib;
}

void Dib::Allocate(int width, int height, int bitCount, bool clear)
{
    if (width < 0 || height < 0 || width > MaxSide || height > MaxSide)
        throw Error("Bitmap size out of range");
    width_ = width;
    height_ = height;
    bitCount_ = bitCount;
    stride_ = StrideFor(width, bitCount);
    bits_.clear();
    if (clear) {
        bits_.resize(size_t(stride_) * height, 0);
    } else {
        bits_.resize(size_t(stride_) * height);
        // Row padding is never written by pixel code: keep it zero so saved
        // files come out the same every time.
        const size_t used = (size_t(width) * bitCount + 7) / 8;
        if (used < size_t(stride_))
            for (int y = 0; y < height; ++y)
                std::memset(bits_.data() + size_t(y) * stride_ + used, 0, stride_ - used);
    }
    // A zero side gives an empty Dib with both sides zero and no bytes. The bit count and stride
    // stay as computed.
    if (width == 0 || height == 0) {
        width_ = height_ = 0;
        bits_.clear();
    }
}

PixelFormat Dib::Format() const
{
    if (Empty())
        return PixelFormat::Empty;
    switch (bitCount_) {
    case 1: return PixelFormat::Bits1;
    case 4: return PixelFormat::Bits4;
    case 8: return PixelFormat::Bits8;
    case 24: return PixelFormat::Bits24;
    case 16:
        // 5-5-5 masks report Bits15 and 5-6-5 masks report Bits16. Any other masks report Custom.
        if (masks_ == std::array<uint32_t, 3>{0x7C00, 0x03E0, 0x001F})
            return PixelFormat::Bits15;
        if (masks_ == std::array<uint32_t, 3>{0xF800, 0x07E0, 0x001F})
            return PixelFormat::Bits16;
        return PixelFormat::Custom;
    case 32:
        if (masks_ == std::array<uint32_t, 3>{0xFF0000, 0x00FF00, 0x0000FF})
            return PixelFormat::Bits32;
        return PixelFormat::Custom;
    }
    return PixelFormat::Custom;
}

void Dib::SetMasks(uint32_t red, uint32_t green, uint32_t blue)
{
    if (bitCount_ != 16 && bitCount_ != 32)
        throw Error("Bit-field masks need 16 or 32 bits per pixel");
    masks_ = {red, green, blue};
    // Setting masks switches to BI_BITFIELDS, so WriteBmp stores them. The content id is touched
    // because the same bytes now read as different colours.
    compression_ = BI_BITFIELDS;
    content_.Touch();
}

// The id is assigned lazily from a counter shared by the whole process, starting at 1. Zero means
// none has been assigned yet.
uint64_t Dib::ContentId::Get() const
{
    static std::atomic<uint64_t> last{0};
    uint64_t v = value.load(std::memory_order_relaxed);
    if (v != 0)
        return v;
    const uint64_t fresh = last.fetch_add(1, std::memory_order_relaxed) + 1;
    // Another thread may have assigned one first; both then agree on it.
    return value.compare_exchange_strong(v, fresh, std::memory_order_relaxed) ? fresh : v;
}

Dib Dib::FromBmp(std::span<const uint8_t> data)
{
    // 14 bytes of file header plus the 12-byte core header is the smallest possible file. Bytes 10
    // to 13 hold the pixel offset.
    if (data.size() < 14 + 12)
        Bad("file too short");
    if (data[0] != 'B' || data[1] != 'M')
        Bad("not a BMP file");
    return Parse(data, 14, U32(&data[10]), true);
}

Dib Dib::FromPackedDib(std::span<const uint8_t> data)
{
    // A packed DIB has no file header, so its pixels start right after the headers and the colour
    // table.
    return Parse(data, 0, 0, false);
}

Dib Dib::LoadFromFile(const std::string& path)
{
    const InputFile file(path);
    return ReadBmp(file, 0, file.Size());
}

Dib Dib::ReadBmp(const InputFile& file, uint64_t offset, uint64_t length)
{
    // Headers, masks and the largest colour table; the pixels are read once
    // the headers have said how many there are and that they fit the limits.
    uint8_t headBytes[14 + 124 + 12 + 256 * 4];
    // The prefix is 14 + 124 + 12 + 1024 bytes, enough for the largest header, the masks and a
    // 256-entry table. Shorter files read only what they have.
    const size_t headSize = size_t(std::min<uint64_t>(length, sizeof headBytes));
    file.ReadAt(offset, headBytes, headSize);
    const std::span<const uint8_t> head(headBytes, headSize);
    if (head.size() < 14 + 12)
        Bad("file too short");
    if (head[0] != 'B' || head[1] != 'M')
        Bad("not a BMP file");
    Dib dib;
    // The full length is passed as the total, so the file's pixel offset is checked against the
    // whole stream and not just this prefix.
    const Layout layout = ParseHeaders(head, length, 14, U32(&head[10]), true, dib);
    // ParseHeaders guarantees pixelPos <= length, so this cannot wrap.
    const uint64_t available = length - layout.pixelPos;
    const uint64_t start = offset + layout.pixelPos;
    if (layout.compression == BI_RLE8 || layout.compression == BI_RLE4) {
        // A stream longer than the densest picture description is padding.
        const uint64_t useful = std::min<uint64_t>(available, 4 * (uint64_t(layout.width) + 2) * layout.height + 16);
        std::vector<uint8_t> rle(useful);
        file.ReadAt(start, rle.data(), rle.size());
        dib.DecodeRle(layout, rle);
        return dib;
    }
    const size_t stride = size_t(StrideFor(layout.width, layout.bitCount));
    // Dividing instead of multiplying avoids overflow. The stride is nonzero because the width is
    // at least 1.
    if (available / stride < uint64_t(layout.height))
        Bad("pixel data truncated");
    dib.Allocate(layout.width, layout.height, layout.bitCount, false);
    file.ReadAt(start, dib.bits_.data(), dib.bits_.size());
    // The pixel store is kept bottom-up, as a bottom-up file holds it. A top-down file is reversed
    // in place by swapping rows from both ends.
    if (layout.topDown) {
        std::vector<uint8_t> swap(stride);
        for (int top = 0, bottom = layout.height - 1; top < bottom; ++top, --bottom) {
            uint8_t* a = dib.bits_.data() + size_t(top) * stride;
            uint8_t* b = dib.bits_.data() + size_t(bottom) * stride;
            std::memcpy(swap.data(), a, stride);
            std::memcpy(a, b, stride);
            std::memcpy(b, swap.data(), stride);
        }
    }
    return dib;
}

Dib Dib::Parse(std::span<const uint8_t> data, size_t infoOffset, size_t pixelOffset, bool haveOffset)
{
    Dib dib;
    const Layout layout = ParseHeaders(data, data.size(), infoOffset, pixelOffset, haveOffset, dib);
    const std::span<const uint8_t> pixels = data.subspan(size_t(layout.pixelPos));
    if (layout.compression == BI_RLE8 || layout.compression == BI_RLE4) {
        dib.DecodeRle(layout, pixels);
        return dib;
    }
    const int w = layout.width, h = layout.height;
    const int stride = StrideFor(w, layout.bitCount);
    if (pixels.size() / stride < size_t(h))
        Bad("pixel data truncated");
    dib.Allocate(w, h, layout.bitCount, false);
    // A top-down source goes row by row through Row(r), so its rows land in the same stored order
    // that the single copy below gives a bottom-up source.
    if (layout.topDown) {
        for (int r = 0; r < h; ++r)
            std::memcpy(dib.Row(r), pixels.data() + size_t(r) * stride, stride);
    } else {
        std::memcpy(dib.bits_.data(), pixels.data(), size_t(stride) * h);
    }
    return dib;
}

// Fills the resolution, masks, palette and compression into dib and returns where and how the
// pixels are stored. size bounds what can be read here, and total is the length of the whole
// stream.
Dib::Layout Dib::ParseHeaders(std::span<const uint8_t> data, uint64_t total, size_t infoOffset, size_t pixelOffset,
                              bool haveOffset, Dib& dib)
{
    const size_t size = data.size();
    if (size < infoOffset + 12)
        Bad("header truncated");
    const uint8_t* info = data.data() + infoOffset;
    const uint32_t headerSize = U32(info);
    int64_t width, height;
    int bitCount;
    uint32_t compression = BI_RGB, clrUsed = 0;
    int32_t xppm = 0, yppm = 0;
    bool core = false;
    // The core header has a 16-bit unsigned width, a signed 16-bit height, no compression and
    // 3-byte colour entries.
    if (headerSize == 12) { // OS/2 core header
        core = true;
        width = U16(info + 4);
        height = int16_t(U16(info + 6));
        bitCount = U16(info + 10);
    } else if (headerSize >= 40 && headerSize <= 124) {
        if (size < infoOffset + headerSize)
            Bad("header truncated");
        width = I32(info + 4);
        height = I32(info + 8);
        bitCount = U16(info + 14);
        compression = U32(info + 16);
        xppm = I32(info + 24);
        yppm = I32(info + 28);
        clrUsed = U32(info + 32);
    } else {
        Bad("unknown header size");
    }
    // Height is 64-bit here, so negating the most negative 32-bit value cannot overflow.
    const bool topDown = height < 0;
    if (topDown)
        height = -height;
    if (width <= 0 || height <= 0 || width > MaxSide || height > MaxSide)
        Bad("size out of range");
    if (!ValidBitCount(bitCount))
        Bad("unsupported bit count");
    // The picture limits are checked here, before anything is allocated.
    CheckPictureSize(width, height, 0, bitCount);
    // RLE8 is allowed only at 8 bits, RLE4 only at 4, and bit fields only at 16 or 32. Any other
    // compression code is rejected.
    if (compression == BI_RLE8 ? bitCount != 8
        : compression == BI_RLE4 ? bitCount != 4
        : compression == BI_BITFIELDS ? (bitCount != 16 && bitCount != 32)
        : compression != BI_RGB)
        Bad("unsupported compression");
    if (topDown && (compression == BI_RLE8 || compression == BI_RLE4))
        Bad("top-down RLE");

    size_t pos = infoOffset + headerSize;
    dib.XPelsPerMeter = xppm;
    dib.YPelsPerMeter = yppm;
    if (bitCount == 16)
        dib.masks_ = {0x7C00, 0x03E0, 0x001F};
    else if (bitCount == 32)
        dib.masks_ = {0xFF0000, 0x00FF00, 0x0000FF};
    if (compression == BI_BITFIELDS) {
        // Masks sit inside a V2+ header, or follow a 40-byte one.
        const uint8_t* m;
        // Headers of 52 bytes or more carry the masks at offset 40. After a 40-byte header they
        // follow it, and pos moves past them.
        if (headerSize >= 52) {
            m = info + 40;
        } else {
            if (size < pos + 12)
                Bad("masks truncated");
            m = data.data() + pos;
            pos += 12;
        }
        dib.masks_ = {U32(m), U32(m + 4), U32(m + 8)};
        if (dib.masks_[0] == 0 && dib.masks_[1] == 0 && dib.masks_[2] == 0)
            Bad("empty colour masks");
        dib.compression_ = BI_BITFIELDS;
    }
    if (bitCount <= 8) {
        // A count of 0 means a full table: 4 bits with a count of 0 reads 16 entries, and a count
        // of 20 at 4 bits is rejected. Checking size < pos first keeps the subtraction from
        // wrapping. The reserved byte is always stored as 0.
        size_t entries = clrUsed ? clrUsed : (size_t(1) << bitCount);
        if (clrUsed > 256 || entries > (size_t(1) << bitCount))
            Bad("too many colours");
        const size_t entrySize = core ? 3 : 4;
        if (size < pos || (size - pos) / entrySize < entries)
            Bad("colour table truncated");
        dib.palette_.resize(entries);
        for (size_t i = 0; i < entries; ++i) {
            const uint8_t* e = data.data() + pos + i * entrySize;
            dib.palette_[i] = {e[0], e[1], e[2], 0};
        }
        pos += entries * entrySize;
    } else if (!core && clrUsed && compression == BI_RGB) {
        // Optional colour table of a true-colour picture: skip it.
        if (clrUsed > 256)
            Bad("too many colours");
        // Skipping this table only matters when there is no file header. Otherwise the file's
        // offset replaces pos.
        pos += size_t(clrUsed) * 4;
    }
    if (haveOffset) {
        // The file's offset wins over the computed position. It must lie at or after the end of
        // the info header and within the stream.
        if (pixelOffset < infoOffset + headerSize || pixelOffset > total)
            Bad("pixel data offset out of range");
        pos = pixelOffset;
    }
    if (pos > total)
        Bad("pixel data missing");
    return {int(width), int(height), bitCount, compression, topDown, pos};
}


void Dib::DecodeRle(const Layout& layout, std::span<const uint8_t> data)
{
    const int w = layout.width, h = layout.height;
    const int bitCount = layout.bitCount;
    const int stride = StrideFor(w, bitCount);
    const size_t available = data.size();
    const uint8_t* src = data.data();
    Dib& dib = *this;
    const uint32_t compression = layout.compression;
    // A run of 255 pixels costs two bytes and an end-of-line two more, so
    // the picture area a stream can describe is bounded by its length.
    if (uint64_t(w) * h > (uint64_t(available) + 2) * 16384)
        Bad("pixel data missing");
    dib.Allocate(w, h, bitCount);
    const bool rle4 = compression == BI_RLE4;
    int x = 0, y = 0; // y counts rows from the bottom
    size_t i = 0;
    // put ORs RLE4 nibbles into the row, which relies on the rows starting zeroed. Pixels skipped
    // by deltas or early line ends stay at index 0.
    auto put = [&](uint8_t index) {
        if (x >= w || y >= h)
            Bad("RLE run past the picture");
        uint8_t* row = dib.bits_.data() + size_t(y) * stride;
        if (rle4)
            row[x / 2] |= (x & 1) ? (index & 0x0F) : uint8_t(index << 4);
        else
            row[x] = index;
        ++x;
    };
    bool done = false;
    while (!done) {
        if (i + 2 > available)
            Bad("RLE data truncated");
        uint8_t count = src[i], value = src[i + 1];
        i += 2;
        if (count > 0) {
            for (int k = 0; k < count; ++k)
                put(rle4 ? ((k & 1) ? (value & 0x0F) : (value >> 4)) : value);
        } else if (value == 0) { // end of line
            x = 0;
            ++y;
        } else if (value == 1) { // end of picture
            done = true;
        } else if (value == 2) { // delta
            if (i + 2 > available)
                Bad("RLE data truncated");
            // Deltas move right and up. Landing on x == w or y == h is allowed, and y == h ends
            // the picture below.
            x += src[i];
            y += src[i + 1];
            i += 2;
            if (x > w || y > h)
                Bad("RLE delta past the picture");
        } else { // absolute run of `value` pixels, padded to a word
            // Codes of 3 or more are literal pixels, padded to an even byte count. RLE4 with 5
            // pixels reads 3 bytes and skips 4.
            const size_t bytes = rle4 ? (value + 1) / 2 : value;
            if (i + bytes > available)
                Bad("RLE data truncated");
            for (int k = 0; k < value; ++k)
                put(rle4 ? ((k & 1) ? (src[i + k / 2] & 0x0F) : (src[i + k / 2] >> 4)) : src[i + k]);
            i += (bytes + 1) & ~size_t(1);
        }
        if (y > h)
            Bad("RLE run past the picture");
        // Some writers omit the end-of-picture code after the last row.
        if (y == h)
            done = true;
    }
}

size_t Dib::BmpSize() const
{
    // The header is always 40 bytes. Bit-field Dibs store 12 bytes of masks in place of a colour
    // table.
    const size_t tableBytes = compression_ == BI_BITFIELDS ? 12 : palette_.size() * 4;
    return 14 + 40 + tableBytes + bits_.size();
}

void Dib::WriteBmp(ByteWriter& out) const
{
    const bool fields = compression_ == BI_BITFIELDS;
    const size_t offBits = 14 + 40 + (fields ? 12 : palette_.size() * 4);
    out.U8('B');
    out.U8('M');
    out.U32(uint32_t(BmpSize()));
    out.U32(0);
    out.U32(uint32_t(offBits));
    out.U32(40);
    out.I32(width_);
    // The height is written as positive, so the file is bottom-up like the pixel store, and the
    // bytes are written unchanged.
    out.I32(height_);
    out.U16(1);
    out.U16(uint16_t(bitCount_));
    out.U32(fields ? BI_BITFIELDS : BI_RGB);
    out.U32(uint32_t(bits_.size()));
    out.I32(XPelsPerMeter);
    out.I32(YPelsPerMeter);
    const bool fullTable = bitCount_ <= 8 && palette_.size() == (size_t(1) << bitCount_);
    // 0 means a full table, or no table at true colour. A shorter table is written with its entry
    // count.
    out.U32(fullTable || bitCount_ > 8 ? 0 : uint32_t(palette_.size()));
    out.U32(0);
    if (fields) {
        // Masks are written only when the Dib is marked BI_BITFIELDS. A 16 or 32-bit Dib with
        // default masks is written as BI_RGB without masks.
        for (uint32_t m : masks_)
            out.U32(m);
    } else {
        for (const RgbQuad& q : palette_) {
            const uint8_t e[4] = {q.Blue, q.Green, q.Red, q.Reserved};
            out.Write(e, 4);
        }
    }
    out.Write(bits_.data(), bits_.size());
}

std::vector<uint8_t> Dib::ToBmp() const
{
    std::vector<uint8_t> out;
    out.reserve(BmpSize());
    ByteWriter writer(out);
    WriteBmp(writer);
    return out;
}

void Dib::SaveToFile(const std::string& path) const
{
    OutputFile out(path);
    ByteWriter writer(out.Stream(), path);
    WriteBmp(writer);
    // Commit is reached only after the whole image has been written.
    out.Commit();
}

ColorRef Dib::GetPixel(int x, int y) const
{
    uint32_t px;
    ExpandRow(y, x, 1, &px);
    return PixelToColorRef(px);
}

// x and y must lie inside the picture, since nothing is checked here. For 8 bits or fewer, v is a
// palette index. Otherwise it is a colour split with RedOf, GreenOf and BlueOf.
void Dib::SetPixel(int x, int y, uint32_t v)
{
    uint8_t* row = Row(y);
    switch (bitCount_) {
    case 1: {
        // One-bit rows put the leftmost pixel in the high bit, and four-bit rows put it in the
        // high nibble.
        uint8_t bit = uint8_t(0x80 >> (x & 7));
        row[x / 8] = (v & 1) ? (row[x / 8] | bit) : (row[x / 8] & ~bit);
        break;
    }
    case 4:
        row[x / 2] = (x & 1) ? uint8_t((row[x / 2] & 0xF0) | (v & 0x0F)) : uint8_t((row[x / 2] & 0x0F) | (v << 4));
        break;
    case 8: row[x] = uint8_t(v); break;
    case 16:
    case 32: {
        // Pack the colour through the masks (top bits of each channel).
        uint32_t packed = 0;
        const uint8_t comp[3] = {RedOf(v), GreenOf(v), BlueOf(v)};
        for (int c = 0; c < 3; ++c) {
            uint32_t m = masks_[c];
            if (!m)
                continue;
            int shift = std::countr_zero(m), bits = std::popcount(m >> shift);
            // Each channel keeps its top bits or is shifted up to fill the mask: 200 becomes 25 in
            // a 5-bit field and 800 in a 10-bit one.
            uint32_t val = bits >= 8 ? uint32_t(comp[c]) << (bits - 8) : uint32_t(comp[c]) >> (8 - bits);
            packed |= (val << shift) & m;
        }
        if (bitCount_ == 16) {
            row[2 * x] = uint8_t(packed);
            row[2 * x + 1] = uint8_t(packed >> 8);
        } else {
            std::memcpy(row + 4 * x, &packed, 4);
        }
        break;
    }
    case 24:
        row[3 * x] = BlueOf(v);
        row[3 * x + 1] = GreenOf(v);
        row[3 * x + 2] = RedOf(v);
        break;
    }
}

// Produces 0x00RRGGBB values. A palette given here replaces the Dib's own table for this call
// only.
void Dib::ExpandRow(int y, int x0, int count, uint32_t* out, const std::vector<RgbQuad>* palette) const
{
    const uint8_t* row = Row(y);
    const std::vector<RgbQuad>& pal = palette ? *palette : palette_;
    auto lookup = [&](unsigned index) -> uint32_t {
        if (index >= pal.size())
            return 0;
        const RgbQuad& q = pal[index];
        return (uint32_t(q.Red) << 16) | (uint32_t(q.Green) << 8) | q.Blue;
    };
    switch (bitCount_) {
    case 1:
        for (int i = 0; i < count; ++i) {
            int x = x0 + i;
            out[i] = lookup((row[x >> 3] >> (7 - (x & 7))) & 1);
        }
        break;
    case 4:
        for (int i = 0; i < count; ++i) {
            int x = x0 + i;
            out[i] = lookup((x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4));
        }
        break;
    case 8:
        for (int i = 0; i < count; ++i)
            out[i] = lookup(row[x0 + i]);
        break;
    case 24:
        for (int i = 0; i < count; ++i) {
            const uint8_t* p = row + 3 * (x0 + i);
            // Stored bytes run blue, green, red, so the first byte becomes the low byte.
            out[i] = p[0] | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
        }
        break;
    case 16:
    case 32: {
        // The default 8-8-8 layout is copied straight through. Any other masks go through Channel.
        if (bitCount_ == 32 && masks_ == std::array<uint32_t, 3>{0xFF0000, 0x00FF00, 0x0000FF}) {
            const uint8_t* p = row + 4 * x0;
            for (int i = 0; i < count; ++i, p += 4)
                out[i] = p[0] | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
            break;
        }
        const Channel r(masks_[0]), g(masks_[1]), b(masks_[2]);
        for (int i = 0; i < count; ++i) {
            int x = x0 + i;
            uint32_t v = bitCount_ == 16 ? U16(row + 2 * x) : U32(row + 4 * x);
            out[i] = (uint32_t(r.Get(v)) << 16) | (uint32_t(g.Get(v)) << 8) | b.Get(v);
        }
        break;
    }
    }
}

Dib Dib::To24Bit() const
{
    // A 24-bit or empty Dib is returned as a copy. Others are expanded row by row into a new
    // 24-bit Dib.
    if (Empty() || (bitCount_ == 24))
        return *this;
    Dib out(width_, height_, 24);
    out.XPelsPerMeter = XPelsPerMeter;
    out.YPelsPerMeter = YPelsPerMeter;
    std::vector<uint32_t> line(width_);
    for (int y = 0; y < height_; ++y) {
        ExpandRow(y, 0, width_, line.data());
        uint8_t* row = out.Row(y);
        for (int x = 0; x < width_; ++x) {
            row[3 * x] = uint8_t(line[x]);
            row[3 * x + 1] = uint8_t(line[x] >> 8);
            row[3 * x + 2] = uint8_t(line[x] >> 16);
        }
    }
    return out;
}

// Pixels exactly equal to the background become index 1, which is white in the default palette.
// All other pixels stay at index 0, black. The |= relies on the new Dib starting cleared.
Dib Dib::ToMonochrome(ColorRef background) const
{
    if (Empty())
        return Dib();
    Dib mono(width_, height_, 1);
    mono.XPelsPerMeter = XPelsPerMeter;
    mono.YPelsPerMeter = YPelsPerMeter;
    const uint32_t bg = ColorRefToPixel(background);
    std::vector<uint32_t> line(width_);
    for (int y = 0; y < height_; ++y) {
        ExpandRow(y, 0, width_, line.data());
        uint8_t* out = mono.Row(y);
        for (int x = 0; x < width_; ++x)
            if (line[x] == bg)
                out[x >> 3] |= uint8_t(0x80 >> (x & 7));
    }
    return mono;
}

} // namespace morvaine
