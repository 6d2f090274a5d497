// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/RasterOps.h"

#include "platform/ErrorDisplay.h"

#include "AddressSpaceLimit.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace morvaine;

namespace {

// Raw pixel value as stored: palette index or packed word.
uint32_t RawPixel(const Dib& d, int x, int y)
{
    // Reads the stored value with no palette or mask decoding. Below eight bits, pixels are packed
    // from the most significant end of each byte. For a 4-bit picture, x = 3 lies in byte 1 with
    // shift 8 - 4 × 2 = 0, so it is the low nibble; x = 2 is the high nibble.
    const uint8_t* row = d.Row(y);
    const int bits = d.BitCount();
    if (bits < 8) {
        const int perByte = 8 / bits;
        return (row[x / perByte] >> (8 - bits * (x % perByte + 1))) & ((1u << bits) - 1);
    }
    // Starts at zero so that 8-, 16- and 24-bit reads leave the upper bytes clear. The copied
    // bytes fill the low-addressed end of v, so on a little-endian host the stored word reads as
    // its numeric value.
    uint32_t v = 0;
    std::memcpy(&v, row + size_t(x) * (bits / 8), size_t(bits / 8));
    return v;
}

// Inverse of RawPixel, with the same bit order and the same byte copy.
void PutRawPixel(Dib& d, int x, int y, uint32_t v)
{
    uint8_t* row = d.Row(y);
    const int bits = d.BitCount();
    if (bits < 8) {
        const int perByte = 8 / bits;
        const int shift = 8 - bits * (x % perByte + 1);
        const uint32_t mask = (1u << bits) - 1;
        // Clears only this pixel's slot and then ORs in the value, so neighbouring pixels in the
        // same byte are kept. Masking v stops a value that is too large from spilling into them.
        row[x / perByte] = uint8_t((row[x / perByte] & ~(mask << shift)) | ((v & mask) << shift));
        return;
    }
    // Writes only bits / 8 bytes, so row padding and the next pixel are untouched.
    std::memcpy(row + size_t(x) * (bits / 8), &v, size_t(bits / 8));
}

// Pseudo-random raw values, so a pixel landing in the wrong place shows.
void FillNoise(Dib& d, uint32_t seed = 1)
{
    // The 32-bit case is spelled out because shifting 1u by 32 is undefined.
    const uint32_t mask = d.BitCount() == 32 ? 0xFFFFFFFFu : (1u << d.BitCount()) - 1;
    for (int y = 0; y < d.Height(); ++y)
        for (int x = 0; x < d.Width(); ++x) {
            // Linear congruential step; unsigned arithmetic wraps modulo 2^32, so the sequence
            // depends only on the seed.
            seed = seed * 1664525u + 1013904223u;
            // Drops the low bits, which cycle with short periods in a power-of-two-modulus
            // generator, before masking to the pixel depth.
            PutRawPixel(d, x, y, (seed >> 7) & mask);
        }
}

// Collects what the error display is asked to show during a test.
class ErrorCapture {
public:
    // Installs a handler that records each message and keeps the one it replaced. The lambda
    // captures this, so the object must stay alive while the handler is installed.
    ErrorCapture()
    {
        previous_ = SetErrorHandler([this](const std::string& m) { messages.push_back(m); });
    }
    // Puts the earlier handler back when the capture goes out of scope, so the recording never
    // outlives the object it writes into.
    ~ErrorCapture() { SetErrorHandler(previous_); }
    std::vector<std::string> messages;

private:
    ErrorHandler previous_;
};

// Plain per-pixel result that the adjusted pixels are compared against. The percentages become
// steps on the 0–255 scale with the fraction dropped: saturation 30 adds 7650 / 100 = 76, and
// value -20 adds -51.
std::array<int, 3> Reference(int r, int g, int b, int hueShift, int saturation, int value)
{
    int h, s, v;
    RgbToHsv(r, g, b, h, s, v);
    // RgbToHsv reports pure red as 360, so the modulo folds a shift of 0 back to 0 as well. Every
    // shift the tests pass is non-negative.
    h = (h + hueShift) % 360;
    // No saturation, no hue: greys stay grey.
    if (s != 0)
        s = std::clamp(s + saturation * 255 / 100, 0, 255);
    v = std::clamp(v + value * 255 / 100, 0, 255);
    HsvToRgb(h, s, v, r, g, b);
    return {r, g, b};
}

// One-row 24-bit picture with one pixel per colour, left to right.
Dib Solid24(std::initializer_list<ColorRef> colors)
{
    Dib d(int(colors.size()), 1, 24);
    int x = 0;
    for (ColorRef c : colors)
        d.SetPixel(x++, 0, c);
    return d;
}

} // namespace

// ---------------------------------------------------------------------------
// Rotation

TEST(Rotate90, ThreeByTwoTurnsClockwise)
{
    // Distinct greys, so a pixel that lands in the wrong place shows up by value.
    const ColorRef a = 0x010101, b = 0x020202, c = 0x030303, d = 0x040404, e = 0x050505, f = 0x060606;
    Dib pic(3, 2, 24, {RgbQuad{1, 2, 3, 0}}); // a true-colour table is not carried over
    const ColorRef src[2][3] = {{a, b, c}, {d, e, f}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            pic.SetPixel(x, y, src[y][x]);

    ErrorCapture errors;
    Rotate90(pic);

    ASSERT_EQ(pic.Width(), 2);
    ASSERT_EQ(pic.Height(), 3);
    EXPECT_TRUE(pic.Palette().empty());
    // A clockwise turn: new pixel (x, y) takes old pixel (y, oldHeight - 1 - x). So new (0, 0)
    // comes from old (0, 1), which is d.
    const ColorRef want[3][2] = {{d, a}, {e, b}, {f, c}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 2; ++x)
            EXPECT_EQ(pic.GetPixel(x, y), want[y][x]) << x << "," << y;
    // The rotation must succeed without showing anything.
    EXPECT_TRUE(errors.messages.empty());
}

// One depth and layout per instance; name becomes the test's suffix.
struct RotateCase {
    const char* name;
    int bits;
    std::array<uint32_t, 3> masks; // all zero: BI_RGB
    // Sizes are picked so that rows end mid-byte or need padding, which exercises the packing
    // paths.
    int width, height;
};

// Parameterised fixture; it adds nothing to the base.
class RotateFormats : public ::testing::TestWithParam<RotateCase> {};

TEST_P(RotateFormats, MapsEveryPixelAndFourTurnsRestore)
{
    const RotateCase& c = GetParam();
    Dib pic(c.width, c.height, c.bits);
    if (c.bits == 4)
        pic.Palette().resize(5); // a short colour table must survive as it is
    // Masks are set only for the layouts that have them, so the others keep their default format.
    if (c.masks[0] != 0)
        pic.SetMasks(c.masks[0], c.masks[1], c.masks[2]);
    // Unequal resolutions, so swapping them during rotation would be detected.
    pic.XPelsPerMeter = 3780;
    pic.YPelsPerMeter = 1000;
    FillNoise(pic);
    // Copy kept for comparison after one turn and after a full turn.
    const Dib original = pic;

    ErrorCapture errors;
    Rotate90(pic);

    // Width and height trade places.
    ASSERT_EQ(pic.Width(), c.height);
    ASSERT_EQ(pic.Height(), c.width);
    EXPECT_EQ(pic.BitCount(), c.bits);
    EXPECT_EQ(pic.Format(), original.Format());
    EXPECT_EQ(pic.Compression(), original.Compression());
    EXPECT_EQ(pic.Masks(), original.Masks());
    EXPECT_EQ(pic.Palette(), original.Palette());
    // The header is copied, resolution fields included: they stay unswapped.
    EXPECT_EQ(pic.XPelsPerMeter, 3780);
    EXPECT_EQ(pic.YPelsPerMeter, 1000);
    // Mismatches are counted rather than asserted per pixel, so a broken mapping on a large case
    // yields one failure line.
    int wrong = 0;
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
            wrong += RawPixel(pic, c.height - 1 - y, x) != RawPixel(original, x, y);
    EXPECT_EQ(wrong, 0);

    // Three more quarter turns make a full turn, so the original bytes must come back exactly.
    Rotate90(pic);
    Rotate90(pic);
    Rotate90(pic);
    EXPECT_TRUE(pic == original); // padding included
    EXPECT_TRUE(errors.messages.empty());
}

// The instance name comes from each case's name field. Rgb24 at width 7 needs 21 bytes per row,
// padded to 24. Rgb24Unpadded at width 12 needs exactly 36, a multiple of four. Mono at width 13
// ends three bits into its second byte.
INSTANTIATE_TEST_SUITE_P(
    AllDepths, RotateFormats,
    ::testing::Values(RotateCase{"Mono", 1, {}, 13, 9}, RotateCase{"Mono1x1", 1, {}, 1, 1},
                      RotateCase{"Nibbles", 4, {}, 7, 5}, RotateCase{"NibblesOdd", 4, {}, 3, 8},
                      RotateCase{"Bytes", 8, {}, 5, 3}, RotateCase{"Rgb555", 16, {}, 9, 4},
                      RotateCase{"Rgb565", 16, {0xF800, 0x07E0, 0x001F}, 5, 7},
                      RotateCase{"Custom16", 16, {0x0F00, 0x00F0, 0x000F}, 6, 3},
                      RotateCase{"Rgb24", 24, {}, 7, 5}, RotateCase{"Rgb24Unpadded", 24, {}, 12, 8},
                      RotateCase{"Rgb32", 32, {}, 5, 6},
                      RotateCase{"Custom32", 32, {0x3FF00000, 0x000FFC00, 0x000003FF}, 4, 9},
                      // Larger than a tile and large enough to be split across threads.
                      RotateCase{"Rgb24Tiled", 24, {}, 701, 523}, RotateCase{"Bytes8Tiled", 8, {}, 1283, 1001},
                      RotateCase{"MonoSplit", 1, {}, 4201, 2003}),
    [](const ::testing::TestParamInfo<RotateCase>& info) { return std::string(info.param.name); });

// An empty bitmap is neither an error nor changed.
TEST(Rotate90, LeavesEmptyBitmapAlone)
{
    ErrorCapture errors;
    Dib empty;
    Rotate90(empty);
    EXPECT_TRUE(empty.Empty());
    EXPECT_TRUE(errors.messages.empty());
}

#if defined(__SANITIZE_ADDRESS__)
// Set under address sanitizer for GCC (__SANITIZE_ADDRESS__) or for Clang (__has_feature). The
// __has_feature test sits in its own nested #if so that compilers without __has_feature never
// parse the call.
#define MORVAINE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MORVAINE_ASAN 1
#endif
#endif

// The caller must learn of the failure (it would otherwise swap the
// object's sides), and nothing is shown from here.
TEST(Rotate90, RaisesOutOfMemoryAndKeepsThePicture)
{
#ifdef MORVAINE_ASAN
    GTEST_SKIP() << "the address sanitizer aborts on failed allocations";
#else
    // 72 MB; its rotation needs as much again. More than a thread's malloc
    // arena can hold, so the allocation must map new memory, which the limit
    // below refuses, whatever ran earlier in this process.
    Dib pic(6000, 4000, 24);
    // Filled so that a partly written result would not compare equal.
    FillNoise(pic);
    const Dib original = pic;

    ErrorCapture errors;
    std::string message;
    bool raised = false;
    {
        // 16u << 20 is 16 MiB of address space, well below the second 72 MB buffer. The braces end
        // the limit object's life before the checks run.
        AddressSpaceLimit limit(16u << 20);
        // Without an active limit, the allocation would succeed and the test would prove nothing.
        ASSERT_TRUE(limit.Active());
        try {
            Rotate90(pic);
        } catch (const Error& e) {
            raised = true;
            message = e.what();
        }
    }

    // The failure must reach the caller as an Error with this exact text, nothing may be shown,
    // and the picture must be left unturned.
    EXPECT_TRUE(raised);
    EXPECT_EQ(message, "There is not enough memory to turn the picture.");
    EXPECT_TRUE(errors.messages.empty());
    EXPECT_TRUE(pic == original);
#endif
}

// ---------------------------------------------------------------------------
// Colour tables

TEST(SetMonochromeColors, SetsBothEntriesOfMonoPicturesOnly)
{
    // Noise in the pixels shows that only the colour table is rewritten.
    Dib mono(4, 4, 1);
    FillNoise(mono);
    const Dib before = mono;
    SetMonochromeColors(mono, Rgb(10, 20, 30), Rgb(200, 150, 100));
    ASSERT_EQ(mono.Palette().size(), 2u);
    // RgbQuad holds blue, green, red, then a flags byte, so Rgb(10, 20, 30) is stored as {30, 20,
    // 10, 0}. The first colour is entry 0.
    EXPECT_EQ(mono.Palette()[0], (RgbQuad{30, 20, 10, 0}));
    EXPECT_EQ(mono.Palette()[1], (RgbQuad{100, 150, 200, 0}));
    EXPECT_EQ(std::vector<uint8_t>(mono.Bits(), mono.Bits() + mono.ImageSize()),
              std::vector<uint8_t>(before.Bits(), before.Bits() + before.ImageSize()));

    // A non-mono picture is left entirely as it was, palette included.
    Dib grey(4, 4, 8);
    const Dib greyBefore = grey;
    SetMonochromeColors(grey, Rgb(10, 20, 30), Rgb(200, 150, 100));
    EXPECT_TRUE(grey == greyBefore);
}

TEST(WritePalette, ReplacesLeadingEntriesAndRejectsOverlongCounts)
{
    // Six entries with flags 9, so copied and untouched entries can be told apart.
    Dib pic(2, 2, 4, std::vector<RgbQuad>(6, RgbQuad{1, 2, 3, 9}));
    const RgbQuad entries[2] = {{10, 11, 12, 0}, {20, 21, 22, 0}};
    WritePalette(pic, 2, entries);
    EXPECT_EQ(pic.Palette()[0], (RgbQuad{10, 11, 12, 9})); // flags byte is not copied
    EXPECT_EQ(pic.Palette()[1], (RgbQuad{20, 21, 22, 9}));
    EXPECT_EQ(pic.Palette()[2], (RgbQuad{1, 2, 3, 9}));

    std::vector<RgbQuad> seven(7);
    // Seven entries exceed the table of six, and -1 is negative; both throw. The table size stays
    // at six.
    EXPECT_THROW(WritePalette(pic, 7, seven.data()), Error);
    EXPECT_THROW(WritePalette(pic, -1, seven.data()), Error);
    EXPECT_EQ(pic.Palette().size(), 6u);
}

// ---------------------------------------------------------------------------
// Brightness and contrast

TEST(BuildBCTable, NeutralSettingsGiveIdentity)
{
    // Brightness 0 and contrast 0 map every level to itself.
    uint8_t table[256];
    BuildBCTable(table, 0, 0);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(table[i], i);
}

TEST(BuildBCTable, ExtremesAndWorkedValues)
{
    uint8_t table[256];
    BuildBCTable(table, 0, 100); // hard threshold
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(table[i], i < 128 ? 0 : 255) << i;

    BuildBCTable(table, 0, -100);
    // Contrast -100 flattens everything to mid-grey, and only 255 rounds up to 128.
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(table[i], i < 255 ? 127 : 128) << i;

    // Full brightness saturates every level to 255. Full darkness gives 0 even with contrast set.
    BuildBCTable(table, 100, 0);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(table[i], 255);
    BuildBCTable(table, -100, 37);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(table[i], 0);

    // contrast 50: c = 63, span = 129; table[63 + i] = i * 255 / 129
    BuildBCTable(table, 0, 50);
    EXPECT_EQ(table[62], 0);
    // Index 100 is i = 37: 37 × 255 / 129 = 9435 / 129 = 73.1, so 73. Below 63 the table is 0, and
    // from 63 + 129 = 192 it is 255.
    EXPECT_EQ(table[100], 73);
    EXPECT_EQ(table[192], 255);
    EXPECT_EQ(table[193], 255);
    // contrast -50: table[i] = 63 + i * 129 / 255
    BuildBCTable(table, 0, -50);
    EXPECT_EQ(table[0], 63);
    // 63 + 200 × 129 / 255 = 63 + 101.2, so 164.
    EXPECT_EQ(table[200], 164);
    // brightness 50: k = 127, table[i] = 127 + i * 128 / 255
    BuildBCTable(table, 50, 0);
    EXPECT_EQ(table[0], 127);
    // 127 + 100 × 128 / 255 = 127 + 50.2, so 177.
    EXPECT_EQ(table[100], 177);
    EXPECT_EQ(table[255], 255);
    // brightness -50 after contrast 50: scale 128
    BuildBCTable(table, -50, 50);
    // Contrast 50 first gives 73 at index 100, then 73 × 128 / 255 = 36.6, so 36.
    EXPECT_EQ(table[100], 36);
}

TEST(AdjustBrightnessContrast, MapsEachComponentOfTrueColourPixels)
{
    uint8_t table[256];
    // Built with the same settings as the adjustment, so every colour byte must equal the table
    // entry of its old value.
    BuildBCTable(table, 30, -40);
    for (int bits : {24, 32}) {
        Dib pic(37, 5, bits);
        FillNoise(pic, 7);
        const Dib before = pic;
        ErrorCapture errors;
        AdjustBrightnessContrast(pic, 30, -40);
        const int step = bits / 8;
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 37; ++x)
                for (int k = 0; k < step; ++k) {
                    const uint8_t was = before.Row(y)[x * step + k];
                    // Byte 3 of a 32-bit pixel is the fourth byte and is passed through unchanged.
                    ASSERT_EQ(pic.Row(y)[x * step + k], k == 3 ? was : table[was]) << bits << " " << x << "," << y;
                }
        EXPECT_TRUE(errors.messages.empty());
    }
}

TEST(AdjustBrightnessContrast, ExtremeBrightnessSaturatesEveryComponent)
{
    struct Case {
        int bits;
        std::array<uint32_t, 3> masks;
        int brightness;
        uint32_t expected;
    };
    for (const Case& c : {Case{24, {}, 100, 0xFFFFFF}, Case{24, {}, -100, 0}, Case{32, {}, 100, 0xFFFFFF},
                          Case{16, {}, 100, 0x7FFF}, Case{16, {0xF800, 0x07E0, 0x001F}, 100, 0xFFFF},
                          Case{16, {0xF800, 0x07E0, 0x001F}, -100, 0}}) {
        Dib pic(9, 3, c.bits);
        if (c.masks[0])
            pic.SetMasks(c.masks[0], c.masks[1], c.masks[2]);
        FillNoise(pic, 3);
        const Dib before = pic;
        AdjustBrightnessContrast(pic, c.brightness, 0);
        // For 16 bits the whole word counts, so for 5-5-5 the expected 0x7FFF also requires bit 15
        // to be clear.
        const uint32_t colourBits = c.bits == 32 ? 0xFFFFFFu : c.bits == 24 ? 0xFFFFFFu : 0xFFFFu;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 9; ++x) {
                // Only 32-bit pixels have bits outside the colour; their top byte must survive.
                const uint32_t keep = c.bits == 32 ? RawPixel(before, x, y) & 0xFF000000u : 0;
                const uint32_t got = RawPixel(pic, x, y);
                ASSERT_EQ(got & colourBits, c.expected) << c.bits << " b" << c.brightness;
                ASSERT_EQ(got & ~colourBits, keep);
            }
    }
}

TEST(AdjustBrightnessContrast, FifteenAndSixteenBitWordsRoundTrip)
{
    // Neutral settings unpack and repack every word: 5-5-5 drops only the top bit.
    Dib p555(256, 256, 16), p565(256, 256, 16);
    p565.SetMasks(0xF800, 0x07E0, 0x001F);
    // Each of the 65536 words appears once: word i sits at x = i % 256, y = i / 256.
    for (int i = 0; i < 65536; ++i) {
        PutRawPixel(p555, i % 256, i / 256, uint32_t(i));
        PutRawPixel(p565, i % 256, i / 256, uint32_t(i));
    }
    AdjustBrightnessContrast(p555, 0, 0);
    AdjustBrightnessContrast(p565, 0, 0);
    for (int i = 0; i < 65536; ++i) {
        // A 5-5-5 word loses bit 15, and a 5-6-5 word comes back unchanged.
        ASSERT_EQ(RawPixel(p555, i % 256, i / 256), uint32_t(i & 0x7FFF));
        ASSERT_EQ(RawPixel(p565, i % 256, i / 256), uint32_t(i));
    }

    // A 5-5-5 word 0 11111 10000 00001: red 0xF8, green 0x80, blue 0x08.
    Dib one(1, 1, 16);
    PutRawPixel(one, 0, 0, 0x7E01);
    AdjustBrightnessContrast(one, -50, 0); // c -> c * 128 / 255
    // Scaling gives 248 → 124, 128 → 64 and 8 → 4. Keeping five bits gives 15, 8 and 0, so the
    // expected word is 0x3D00.
    EXPECT_EQ(RawPixel(one, 0, 0), uint32_t(((0xF8 * 128 / 255) >> 3) << 10 | ((0x80 * 128 / 255) >> 3) << 5 | ((0x08 * 128 / 255) >> 3)));
}

TEST(AdjustBrightnessContrast, PalettePicturesChangeOnlyTheColourTable)
{
    Dib pic(17, 3, 8);
    FillNoise(pic);
    const Dib before = pic;
    // Contrast 100 thresholds each table entry. Only the colour table changes; the indices in the
    // pixel bytes stay the same.
    AdjustBrightnessContrast(pic, 0, 100);
    for (size_t i = 0; i < 256; ++i) {
        const uint8_t v = i < 128 ? 0 : 255;
        ASSERT_EQ(pic.Palette()[i], (RgbQuad{v, v, v, 0}));
    }
    EXPECT_EQ(std::vector<uint8_t>(pic.Bits(), pic.Bits() + pic.ImageSize()),
              std::vector<uint8_t>(before.Bits(), before.Bits() + before.ImageSize()));
}

TEST(AdjustBrightnessContrast, CustomMasksAndEmptyPicturesAreLeftAlone)
{
    ErrorCapture errors;
    // A 10-10-10 layout in 32 bits; both adjustments must leave it byte for byte as it was.
    Dib custom(5, 5, 32);
    custom.SetMasks(0x3FF00000, 0x000FFC00, 0x000003FF);
    FillNoise(custom);
    const Dib before = custom;
    AdjustBrightnessContrast(custom, 100, 0);
    AdjustHSV(custom, 120, 50, 50);
    EXPECT_TRUE(custom == before);

    Dib empty;
    AdjustBrightnessContrast(empty, 50, 50);
    AdjustHSV(empty, 50, 50, 50);
    EXPECT_TRUE(empty.Empty());
    EXPECT_TRUE(errors.messages.empty());
}

// ---------------------------------------------------------------------------
// Hue, saturation, value

TEST(RgbToHsv, HexconeValues)
{
    struct Case {
        int r, g, b, h, s, v;
    };
    // Saturation is (max - min) × 255 / max with the fraction dropped. For 200, 100, 50 that is
    // 150 × 255 / 200 = 191.25, giving 191. For 10, 40, 100 it is 229.5, giving 229. Value is the
    // largest component.
    for (const Case& c : {
             Case{255, 0, 0, 360, 255, 255}, // 5 + bc with bc = 1
             Case{255, 255, 0, 60, 255, 255},
             Case{0, 255, 0, 120, 255, 255},
             Case{0, 0, 255, 240, 255, 255},
             Case{255, 0, 255, 300, 255, 255},
             Case{128, 128, 128, 0, 0, 128},
             Case{0, 0, 0, 0, 0, 0},
             Case{200, 100, 50, 20, 191, 200},
             Case{10, 40, 100, 220, 229, 100},
             Case{0, 15, 1, 123, 255, 15}, // 3 - 14/15 rounds just below 124
         }) {
        int h, s, v;
        RgbToHsv(c.r, c.g, c.b, h, s, v);
        EXPECT_EQ((std::array<int, 3>{h, s, v}), (std::array<int, 3>{c.h, c.s, c.v})) << c.r << " " << c.g << " " << c.b;
    }
}

TEST(HsvToRgb, HexconeValues)
{
    struct Case {
        int h, s, v, r, g, b;
    };
    // Hue 30 at full saturation is halfway from red to yellow. Green is 127.5 and comes out 127,
    // so fractions are dropped. Hue 360 gives the same result as hue 0.
    for (const Case& c : {
             Case{0, 255, 255, 255, 0, 0},
             Case{360, 255, 255, 255, 0, 0},
             Case{120, 255, 255, 0, 255, 0},
             Case{30, 255, 255, 255, 127, 0},
             Case{200, 128, 100, 49, 83, 100},
             Case{0, 0, 77, 77, 77, 77},
             Case{0, 5, 153, 153, 149, 149}, // (1 - S) V 255 lands just below 150
         }) {
        int r, g, b;
        HsvToRgb(c.h, c.s, c.v, r, g, b);
        EXPECT_EQ((std::array<int, 3>{r, g, b}), (std::array<int, 3>{c.r, c.g, c.b})) << c.h << " " << c.s << " " << c.v;
    }
}

TEST(AdjustHSV, WorkedCases)
{
    ErrorCapture errors;
    Dib red = Solid24({Rgb(255, 0, 0)});
    AdjustHSV(red, 120, 0, 0);
    EXPECT_EQ(red.GetPixel(0, 0), Rgb(0, 255, 0));

    Dib colours = Solid24({Rgb(255, 0, 0), Rgb(255, 255, 255), Rgb(12, 200, 99), Rgb(1, 1, 1)});
    // Value -100 subtracts 255, so every colour ends black whatever the hue and saturation.
    AdjustHSV(colours, 77, 40, -100);
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(colours.GetPixel(x, 0), Rgb(0, 0, 0));

    Dib a(61, 17, 24);
    FillNoise(a, 11);
    Dib b = a;
    // A hue shift of 360 must give exactly what no shift gives.
    AdjustHSV(a, 360, 10, -10);
    AdjustHSV(b, 0, 10, -10);
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(errors.messages.empty());
}

// White and greys have no hue (it reads as 0, red): raising saturation must
// not colour them. Every depth takes the same rule; a colour one step off
// grey has a hue and takes the formula.
TEST(AdjustHSV, ColoursWithoutSaturationStayNeutral)
{
    struct Case {
        int hue, sat, val;
    };
    const Case cases[] = {{0, 100, 0}, {0, 40, 0}, {200, 100, -20}, {90, -50, 30}, {359, 100, 100}};
    const std::array<int, 5> greys = {255, 248, 128, 8, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.hue) + " " + std::to_string(c.sat) + " " + std::to_string(c.val));
        // A grey's expected level moves only by the value step. With value -20 the step is -51, so
        // 128 becomes 77; results are clamped to 0..255.
        auto neutral = [&](int grey) { return std::clamp(grey + c.val * 255 / 100, 0, 255); };

        Dib pixels = Solid24({Rgb(255, 255, 255), Rgb(248, 248, 248), Rgb(128, 128, 128), Rgb(8, 8, 8),
                              Rgb(0, 0, 0), Rgb(200, 200, 201)});
        Dib wide(6, 1, 32);
        for (int x = 0; x < 6; ++x)
            wide.SetPixel(x, 0, pixels.GetPixel(x, 0));
        Dib words(5, 1, 16); // 5-5-5: 248 and 8 are exact there
        for (int x = 0; x < 5; ++x)
            PutRawPixel(words, x, 0, uint32_t((greys[size_t(x)] >> 3) * 0x421));
        std::vector<RgbQuad> pal;
        for (int g : greys)
            pal.push_back(RgbQuad{uint8_t(g), uint8_t(g), uint8_t(g), 0});
        // One pixel, five grey entries; only the colour table is checked.
        Dib indexed(1, 1, 8, pal);

        AdjustHSV(pixels, c.hue, c.sat, c.val);
        AdjustHSV(wide, c.hue, c.sat, c.val);
        AdjustHSV(words, c.hue, c.sat, c.val);
        AdjustHSV(indexed, c.hue, c.sat, c.val);
        for (size_t i = 0; i < greys.size(); ++i) {
            const int v = neutral(greys[i]);
            EXPECT_EQ(pixels.GetPixel(int(i), 0), Rgb(uint8_t(v), uint8_t(v), uint8_t(v))) << greys[i];
            EXPECT_EQ(wide.GetPixel(int(i), 0), Rgb(uint8_t(v), uint8_t(v), uint8_t(v))) << greys[i];
            // Words keep the top five bits of each component.
            const int word = neutral(greys[i] & 0xF8) >> 3;
            EXPECT_EQ(RawPixel(words, int(i), 0), uint32_t(word * 0x421)) << greys[i];
            EXPECT_EQ(indexed.Palette()[i], (RgbQuad{uint8_t(v), uint8_t(v), uint8_t(v), 0})) << greys[i];
        }
        // 200, 200, 201 is one step from grey, so it has a hue and must follow the plain formula.
        const auto off = Reference(200, 200, 201, c.hue, c.sat, c.val);
        EXPECT_EQ(pixels.GetPixel(5, 0), Rgb(uint8_t(off[0]), uint8_t(off[1]), uint8_t(off[2])));
        EXPECT_EQ(wide.GetPixel(5, 0), Rgb(uint8_t(off[0]), uint8_t(off[1]), uint8_t(off[2])));
    }
    // The case that was reported: white under more saturation is still white.
    Dib white = Solid24({Rgb(255, 255, 255)});
    AdjustHSV(white, 0, 50, 0);
    EXPECT_EQ(white.GetPixel(0, 0), Rgb(255, 255, 255));
}

// The pixel path uses tables and integer arithmetic; it must agree with the
// plain formulas everywhere. (Checked over all 2^24 colours once; here a
// spread of a million colours.)
TEST(AdjustHSV, TrueColourPixelsMatchThePlainFormulas)
{
    // 1024 × 1024 gives 1,048,576 colours per setting and depth.
    const int w = 1024, h = 1024;
    struct Params {
        int hue, sat, val;
    };
    for (const Params& p : {Params{0, 0, 0}, Params{120, 0, 0}, Params{37, 25, -40}, Params{200, -60, 30},
                            Params{359, 100, 100}, Params{300, 0, 77}}) {
        for (int bits : {24, 32}) {
            Dib pic(w, h, bits);
            const int step = bits / 8;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    // An odd multiplier visits distinct colours spread over the cube.
                    const uint32_t c = (uint32_t(y * w + x) * 2654435761u) & 0xFFFFFF;
                    uint8_t* px = pic.Row(y) + x * step;
                    px[0] = uint8_t(c), px[1] = uint8_t(c >> 8), px[2] = uint8_t(c >> 16);
                    if (bits == 32)
                        px[3] = uint8_t(x);
                }
            AdjustHSV(pic, p.hue, p.sat, p.val);
            int wrong = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const uint32_t c = (uint32_t(y * w + x) * 2654435761u) & 0xFFFFFF;
                    const auto want = Reference(int(c >> 16), int((c >> 8) & 0xFF), int(c & 0xFF), p.hue, p.sat, p.val);
                    const uint8_t* px = pic.Row(y) + x * step;
                    // Bytes are stored blue, green, red, so px[2] is compared with red.
                    wrong += px[2] != want[0] || px[1] != want[1] || px[0] != want[2] || (bits == 32 && px[3] != uint8_t(x));
                }
            EXPECT_EQ(wrong, 0) << p.hue << " " << p.sat << " " << p.val << " bits " << bits;
        }
    }
}

TEST(AdjustHSV, PackedWordsFollowTheFormulas)
{
    struct Layout {
        std::array<uint32_t, 3> masks;
        int rs, gs, bs; // right shift of each component's top bit to bit 7
        uint32_t rm, gm, bm;
    };
    // For 5-5-5, red occupies bits 14–10; a right shift of 7 puts its top bit at bit 7, and 0xF8
    // keeps five bits. Blue in bits 4–0 is shifted left by 3. For 5-6-5, green's six bits need
    // mask 0xFC.
    const Layout rgb555{{}, 7, 2, -3, 0xF8, 0xF8, 0xF8};
    const Layout rgb565{{0xF800, 0x07E0, 0x001F}, 8, 3, -3, 0xF8, 0xFC, 0xF8};
    for (const Layout& l : {rgb555, rgb565}) {
        Dib pic(256, 256, 16);
        if (l.masks[0])
            pic.SetMasks(l.masks[0], l.masks[1], l.masks[2]);
        for (int i = 0; i < 65536; ++i)
            PutRawPixel(pic, i % 256, i / 256, uint32_t(i));
        AdjustHSV(pic, 150, 30, -20);
        // A negative shift means a left shift, so one helper both unpacks and compares components.
        auto part = [](uint32_t w, int shift, uint32_t mask) { return int((shift >= 0 ? w >> shift : w << -shift) & mask); };
        for (int i = 0; i < 65536; ++i) {
            const auto want = Reference(part(uint32_t(i), l.rs, l.rm), part(uint32_t(i), l.gs, l.gm),
                                        part(uint32_t(i), l.bs, l.bm), 150, 30, -20);
            // Packing keeps only the top bits of each component.
            const std::array<int, 3> packed{want[0] & int(l.rm), want[1] & int(l.gm), want[2] & int(l.bm)};
            const uint32_t got = RawPixel(pic, i % 256, i / 256);
            ASSERT_EQ((std::array<int, 3>{part(got, l.rs, l.rm), part(got, l.gs, l.gm), part(got, l.bs, l.bm)}), packed)
                << "word " << i;
            // Without masks the word is 5-5-5, and bit 15 must stay clear after repacking.
            if (!l.masks[0]) {
                ASSERT_EQ(got & 0x8000, 0u);
            }
        }
    }
}

TEST(AdjustHSV, PalettePicturesChangeOnlyTheColourTable)
{
    std::vector<RgbQuad> pal;
    for (int i = 0; i < 200; ++i)
        pal.push_back(RgbQuad{uint8_t(i), uint8_t(255 - i), uint8_t(i * 7), uint8_t(i)});
    Dib pic(9, 9, 8, pal);
    FillNoise(pic);
    const Dib before = pic;
    AdjustHSV(pic, 90, -30, 10);
    ASSERT_EQ(pic.Palette().size(), 200u);
    for (size_t i = 0; i < 200; ++i) {
        const auto want = Reference(pal[i].Red, pal[i].Green, pal[i].Blue, 90, -30, 10);
        // Entries come back in blue, green, red order with the original flags byte; only the 200
        // existing entries are adjusted.
        EXPECT_EQ(pic.Palette()[i], (RgbQuad{uint8_t(want[2]), uint8_t(want[1]), uint8_t(want[0]), uint8_t(i)})) << i;
    }
    // The pixel indices are untouched; only the colour table changes.
    EXPECT_EQ(std::vector<uint8_t>(pic.Bits(), pic.Bits() + pic.ImageSize()),
              std::vector<uint8_t>(before.Bits(), before.Bits() + before.ImageSize()));
}
