// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/Error.h"
#include "platform/Geometry.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <memory>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace morvaine {

enum : uint32_t { BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3 };

// One colour-table entry in file order.
struct RgbQuad {
    uint8_t Blue = 0;
    uint8_t Green = 0;
    uint8_t Red = 0;
    uint8_t Reserved = 0;
    friend bool operator==(const RgbQuad&, const RgbQuad&) = default;
    static RgbQuad FromColorRef(ColorRef c) { return {BlueOf(c), GreenOf(c), RedOf(c), 0}; }
    ColorRef ToColorRef() const { return Rgb(Red, Green, Blue); }
};

// Memory for big pixel buffers: aligned to and advised for huge pages, so
// filling a fresh 72 MB picture takes a few dozen page faults, not 18000.
void* AllocatePixels(size_t bytes);
void FreePixels(void* p, size_t bytes) noexcept;

// Leaves bytes uninitialised on resize: pixel buffers that are about to be
// overwritten need not be cleared first.
template <typename T>
struct DefaultInitAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = DefaultInitAllocator<U>;
    };
    using std::allocator<T>::allocator;
    T* allocate(size_t n) { return static_cast<T*>(AllocatePixels(n * sizeof(T))); }
    void deallocate(T* p, size_t n) noexcept { FreePixels(p, n * sizeof(T)); }
    template <typename U>
    void construct(U* p) noexcept
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

// How the raster operations see a picture's pixels.
enum class PixelFormat { Empty, Bits1, Bits4, Bits8, Bits15, Bits16, Bits24, Bits32, Custom };

// A bitmap held in BMP layout: colour table, rows bottom-up padded to 4 bytes.
// Rows are addressed top-down through Row(y); RLE and top-down files are
// expanded on reading, so the in-memory form is always uncompressed and
// bottom-up (BI_RGB, or BI_BITFIELDS for 16 and 32 bits with masks).
class Dib {
public:
    static constexpr int MaxSide = 32768;

    Dib() = default;
    // Zero-filled pixels. Pictures of 1, 4 and 8 bits get a full colour table
    // (black and white for 1 bit, grey ramp otherwise) unless one is given.
    Dib(int width, int height, int bitCount);
    Dib(int width, int height, int bitCount, std::vector<RgbQuad> palette);
    // Like the constructor, but the pixels are left unset for the caller to fill.
    static Dib Uninitialized(int width, int height, int bitCount);

    // Whole BMP file (14-byte file header first). Throws Error on bad data.
    static Dib FromBmp(std::span<const uint8_t> data);
    // Packed DIB: info header, colour table, pixels (no file header).
    static Dib FromPackedDib(std::span<const uint8_t> data);
    // A BMP file on disk: only the bytes its headers ask for are read, and
    // pictures beyond the picture size limits are refused before that.
    static Dib LoadFromFile(const std::string& path);
    // The BMP file stored in `length` bytes of `file` from `offset` on.
    static Dib ReadBmp(const class InputFile& file, uint64_t offset, uint64_t length);

    // A complete BMP file: 14-byte file header, 40-byte info header, colour
    // table (or the three bit-field masks), bottom-up rows padded to 4 bytes.
    std::vector<uint8_t> ToBmp() const;
    // The same bytes, streamed; BmpSize() tells their number beforehand.
    size_t BmpSize() const;
    void WriteBmp(class ByteWriter& out) const;
    void SaveToFile(const std::string& path) const;

    bool Empty() const { return width_ == 0 || height_ == 0; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    int BitCount() const { return bitCount_; }
    uint32_t Compression() const { return compression_; }
    PixelFormat Format() const;

    // Bit-field masks (red, green, blue) for 16 and 32 bits; switches the
    // picture to BI_BITFIELDS. The defaults are 5-5-5 and 8-8-8.
    const std::array<uint32_t, 3>& Masks() const { return masks_; }
    void SetMasks(uint32_t red, uint32_t green, uint32_t blue);

    std::vector<RgbQuad>& Palette() { content_.Touch(); return palette_; }
    const std::vector<RgbQuad>& Palette() const { return palette_; }

    int32_t XPelsPerMeter = 0;
    int32_t YPelsPerMeter = 0;

    static int StrideFor(int width, int bitCount) { return int(((int64_t(width) * bitCount + 31) / 32) * 4); }
    int Stride() const { return stride_; }
    size_t ImageSize() const { return bits_.size(); }
    // Rows in BMP order (bottom row first).
    uint8_t* Bits() { content_.Touch(); return bits_.data(); }
    const uint8_t* Bits() const { return bits_.data(); }
    // Row y counted from the top.
    uint8_t* Row(int y) { content_.Touch(); return bits_.data() + size_t(height_ - 1 - y) * stride_; }
    const uint8_t* Row(int y) const { return bits_.data() + size_t(height_ - 1 - y) * stride_; }

    // Colour of one pixel as 0x00BBGGRR (palette looked up, masks applied).
    ColorRef GetPixel(int x, int y) const;
    // Sets one pixel: a palette index for 1, 4 and 8 bits, else a colour.
    void SetPixel(int x, int y, uint32_t indexOrColor);

    // Expands one row to 32-bit surface pixels (0x00RRGGBB), columns
    // [x0, x0 + count). The palette may be replaced for this call.
    void ExpandRow(int y, int x0, int count, uint32_t* out, const std::vector<RgbQuad>* palette = nullptr) const;

    // The same picture as 24-bit colour (resolution kept).
    Dib To24Bit() const;

    // Pixels equal to the background colour become white (1), all others black (0).
    Dib ToMonochrome(ColorRef background = 0xFFFFFF) const;

    // Identifies the current content for caches of derived pictures: every
    // non-const accessor (pixels, colour table, masks) gives a new value, and
    // so does every copy or assignment. Writers must not keep a pointer from
    // Bits() or Row() across a repaint, or a cache may miss the change.
    uint64_t Generation() const { return content_.Get(); }

    friend bool operator==(const Dib&, const Dib&) = default;

private:
    // Never shared between two Dibs and ignored by comparisons. Assigned on
    // first use so that marking a change is one relaxed store.
    struct ContentId {
        mutable std::atomic<uint64_t> value{0};
        ContentId() = default;
        ContentId(const ContentId&) noexcept {}
        // A moved-from picture has lost its content too.
        ContentId(ContentId&& from) noexcept { from.Touch(); }
        ContentId& operator=(const ContentId&) noexcept
        {
            Touch();
            return *this;
        }
        ContentId& operator=(ContentId&& from) noexcept
        {
            Touch();
            from.Touch();
            return *this;
        }
        void Touch() noexcept { value.store(0, std::memory_order_relaxed); }
        uint64_t Get() const;
        friend bool operator==(const ContentId&, const ContentId&) { return true; }
    };
    ContentId content_;

    int width_ = 0;
    int height_ = 0;
    int bitCount_ = 0;
    int stride_ = 0;
    uint32_t compression_ = BI_RGB;
    std::array<uint32_t, 3> masks_{};
    std::vector<RgbQuad> palette_;
    std::vector<uint8_t, DefaultInitAllocator<uint8_t>> bits_;

    // What the headers of a BMP say about its pixels.
    struct Layout {
        int width;
        int height;
        int bitCount;
        uint32_t compression;
        bool topDown;
        uint64_t pixelPos; // where the pixels start, from the start of the data
    };

    void Allocate(int width, int height, int bitCount, bool clear = true);
    static Dib Parse(std::span<const uint8_t> data, size_t infoOffset, size_t pixelOffset, bool haveOffset);
    // Reads headers, masks and colour table from `data`, the first bytes of
    // a BMP of `total` bytes, into dib.
    static Layout ParseHeaders(std::span<const uint8_t> data, uint64_t total, size_t infoOffset, size_t pixelOffset,
                               bool haveOffset, Dib& dib);
    void DecodeRle(const Layout& layout, std::span<const uint8_t> data);
};

} // namespace morvaine
