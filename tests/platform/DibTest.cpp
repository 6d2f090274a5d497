// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Dib.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "platform/ScratchFolder.h"

using namespace morvaine;
using morvaine::test::WriteBytes;

namespace {

std::vector<uint8_t> Le32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

// Hand-built BMP: file header, 40-byte info header, table, pixel data.
std::vector<uint8_t> MakeBmp(int32_t w, int32_t h, uint16_t bits, uint32_t compression, const std::vector<uint8_t>& table,
                             const std::vector<uint8_t>& pixels, uint32_t clrUsed = 0)
{
    std::vector<uint8_t> out = {'B', 'M'};
    auto put = [&](std::vector<uint8_t> b) { out.insert(out.end(), b.begin(), b.end()); };
    const uint32_t off = 14 + 40 + uint32_t(table.size());
    put(Le32(off + uint32_t(pixels.size())));
    put(Le32(0));
    put(Le32(off));
    put(Le32(40));
    put(Le32(uint32_t(w)));
    put(Le32(uint32_t(h)));
    out.push_back(1), out.push_back(0);
    out.push_back(uint8_t(bits)), out.push_back(0);
    put(Le32(compression));
    put(Le32(uint32_t(pixels.size())));
    put(Le32(2835));
    put(Le32(2835));
    put(Le32(clrUsed));
    put(Le32(0));
    put(table);
    put(pixels);
    return out;
}

Dib Pattern(int w, int h, int bits)
{
    Dib d(w, h, bits);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t v = uint32_t(x * 37 + y * 11);
            d.SetPixel(x, y, bits <= 8 ? v % (1u << bits) : Rgb(uint8_t(v), uint8_t(v * 3), uint8_t(v * 7)));
        }
    return d;
}

} // namespace

TEST(Dib, RoundTripsEveryDepthThroughBmp)
{
    for (int bits : {1, 4, 8, 16, 24, 32}) {
        for (int w : {1, 3, 7, 33}) {
            Dib d = Pattern(w, 5, bits);
            d.XPelsPerMeter = 3780;
            d.YPelsPerMeter = 1000;
            std::vector<uint8_t> bmp = d.ToBmp();
            ASSERT_EQ(bmp.size(), 14 + 40 + d.Palette().size() * 4 + size_t(Dib::StrideFor(w, bits)) * 5);
            Dib back = Dib::FromBmp(bmp);
            EXPECT_EQ(back, d) << bits << " bits, width " << w;
            EXPECT_EQ(back.XPelsPerMeter, 3780);
        }
    }
    Dib f = Pattern(5, 4, 16);
    f.SetMasks(0xF800, 0x07E0, 0x001F);
    f.SetPixel(2, 1, Rgb(255, 0, 255));
    Dib back = Dib::FromBmp(f.ToBmp());
    EXPECT_EQ(back.Format(), PixelFormat::Bits16);
    EXPECT_EQ(back.GetPixel(2, 1), Rgb(255, 0, 255));
}

TEST(Dib, WritesTheStandardLayout)
{
    Dib d(3, 2, 24);
    d.SetPixel(0, 0, Rgb(1, 2, 3));  // top-left
    d.SetPixel(2, 1, Rgb(4, 5, 6));  // bottom-right
    std::vector<uint8_t> b = d.ToBmp();
    ASSERT_EQ(b.size(), 14u + 40 + 2 * 12);
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[10], 54);          // pixel offset
    EXPECT_EQ(b[14], 40);          // info header size
    EXPECT_EQ(b[18], 3);           // width
    EXPECT_EQ(b[22], 2);           // height, positive: bottom-up
    EXPECT_EQ(b[28], 24);
    EXPECT_EQ(b[34], 24);          // image size: two padded rows
    // Bottom row first: its last pixel, blue first.
    EXPECT_EQ(b[54 + 6], 6);
    EXPECT_EQ(b[54 + 8], 4);
    EXPECT_EQ(b[54 + 12], 3);      // top row starts after 12 bytes
}

TEST(Dib, ReadsTopDownBitfieldsAndUsedColours)
{
    // 2 x 2, 8 bits, three used colours, rows top-down.
    std::vector<uint8_t> table = {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0};
    Dib d = Dib::FromBmp(MakeBmp(2, -2, 8, BI_RGB, table, {0, 1, 0, 0, 2, 0, 0, 0}, 3));
    EXPECT_EQ(d.Palette().size(), 3u);
    EXPECT_EQ(d.GetPixel(0, 0), Rgb(255, 0, 0));
    EXPECT_EQ(d.GetPixel(1, 0), Rgb(0, 255, 0));
    EXPECT_EQ(d.GetPixel(0, 1), Rgb(0, 0, 255));

    // 16-bit 5-6-5 through bit fields: one white and one pure-green pixel.
    std::vector<uint8_t> masks;
    for (uint32_t m : {0xF800u, 0x07E0u, 0x001Fu})
        for (uint8_t byte : Le32(m))
            masks.push_back(byte);
    Dib f = Dib::FromBmp(MakeBmp(2, 1, 16, BI_BITFIELDS, masks, {0xFF, 0xFF, 0xE0, 0x07}));
    EXPECT_EQ(f.Format(), PixelFormat::Bits16);
    EXPECT_EQ(f.GetPixel(0, 0), Rgb(255, 255, 255));
    EXPECT_EQ(f.GetPixel(1, 0), Rgb(0, 255, 0));
}

TEST(Dib, DecodesRle8AndRle4)
{
    std::vector<uint8_t> table(16 * 4, 0);
    // RLE8 4 x 2: bottom row = run of 3 x index 5 then absolute (1 pixel is not
    // allowed absolute; use a run), top row = absolute run 1,2,3 padded + run.
    std::vector<uint8_t> rle8 = {3, 5, 1, 7, 0, 0, 0, 3, 1, 2, 3, 0, 1, 9, 0, 1};
    Dib d = Dib::FromBmp(MakeBmp(4, 2, 8, BI_RLE8, std::vector<uint8_t>(256 * 4, 0), rle8));
    const uint8_t* bottom = d.Row(1);
    const uint8_t* top = d.Row(0);
    EXPECT_EQ(std::vector<uint8_t>(bottom, bottom + 4), (std::vector<uint8_t>{5, 5, 5, 7}));
    EXPECT_EQ(std::vector<uint8_t>(top, top + 4), (std::vector<uint8_t>{1, 2, 3, 9}));
    EXPECT_EQ(d.Compression(), BI_RGB);

    // RLE4 4 x 1: run of 4 alternating 0xA / 0xB, end of picture.
    Dib e = Dib::FromBmp(MakeBmp(4, 1, 4, BI_RLE4, table, {4, 0xAB, 0, 1}));
    EXPECT_EQ(e.Row(0)[0], 0xAB);
    EXPECT_EQ(e.Row(0)[1], 0xAB);
    // A delta skips pixels, which stay 0.
    Dib g = Dib::FromBmp(MakeBmp(4, 2, 8, BI_RLE8, std::vector<uint8_t>(256 * 4, 0), {0, 2, 2, 1, 1, 6, 0, 1}));
    EXPECT_EQ(g.Row(0)[2], 6);
    EXPECT_EQ(g.Row(1)[0], 0);
}

TEST(Dib, RefusesBadDataWithClearErrors)
{
    const std::vector<uint8_t> table(8, 0);
    const std::vector<uint8_t> pal256(256 * 4, 0);
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
    } cases[] = {
        {"not BM", {'X', 'X', 0, 0}},
        {"negative width", MakeBmp(-5, 5, 24, BI_RGB, {}, std::vector<uint8_t>(100))},
        {"zero height", MakeBmp(5, 0, 24, BI_RGB, {}, {})},
        {"huge side", MakeBmp(40000, 1, 24, BI_RGB, {}, std::vector<uint8_t>(16))},
        {"truncated pixels", MakeBmp(100, 100, 24, BI_RGB, {}, std::vector<uint8_t>(299))},
        {"bad bit count", MakeBmp(1, 1, 7, BI_RGB, {}, std::vector<uint8_t>(4))},
        {"too many colours", MakeBmp(1, 1, 8, BI_RGB, pal256, std::vector<uint8_t>(4), 300)},
        {"table truncated", MakeBmp(1, 1, 8, BI_RGB, table, {})},
        {"RLE past the row", MakeBmp(2, 1, 8, BI_RLE8, pal256, {5, 1, 0, 1})},
        {"RLE delta past the picture", MakeBmp(2, 1, 8, BI_RLE8, pal256, {0, 2, 0, 5, 0, 1})},
        {"RLE truncated", MakeBmp(4, 4, 8, BI_RLE8, pal256, {0, 5, 1})},
        {"RLE huge for its data", MakeBmp(30000, 30000, 8, BI_RLE8, pal256, {0, 1})},
        {"RLE with 24 bits", MakeBmp(1, 1, 24, BI_RLE8, {}, {0, 1})},
    };
    for (const Case& c : cases)
        EXPECT_THROW(Dib::FromBmp(c.data), Error) << c.name;

    // Pixel offset past the end of the file.
    std::vector<uint8_t> off = MakeBmp(1, 1, 24, BI_RGB, {}, std::vector<uint8_t>(4));
    off[10] = 0xFF;
    off[11] = 0xFF;
    EXPECT_THROW(Dib::FromBmp(off), Error);
    // Every truncation of a valid file fails cleanly.
    std::vector<uint8_t> good = Pattern(9, 7, 4).ToBmp();
    for (size_t n = 0; n < good.size(); ++n)
        EXPECT_THROW(Dib::FromBmp(std::span(good.data(), n)), Error) << n;
}

TEST(Dib, ConvertsToMonochromeByBackground)
{
    Dib d(3, 1, 24);
    d.SetPixel(0, 0, Rgb(255, 255, 255));
    d.SetPixel(1, 0, Rgb(254, 255, 255));
    d.SetPixel(2, 0, Rgb(0, 0, 0));
    Dib m = d.ToMonochrome();
    EXPECT_EQ(m.BitCount(), 1);
    EXPECT_EQ(m.GetPixel(0, 0), Rgb(255, 255, 255));
    EXPECT_EQ(m.GetPixel(1, 0), Rgb(0, 0, 0));
    EXPECT_EQ(m.GetPixel(2, 0), Rgb(0, 0, 0));
    EXPECT_TRUE(Dib().ToMonochrome().Empty());
}

TEST(Dib, ReadsFromFilesOnlyWhatTheHeaderAsksFor)
{
    morvaine::test::ScratchFolder dir;
    // Headers at the start of a 2 GiB file that holds nothing else: a picture
    // within the limits reads its few pixel bytes, one beyond them is refused
    // before anything is read or allocated.
    auto sparse = [&](const std::string& name, std::vector<uint8_t> head) {
        const std::string path = dir / name;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        EXPECT_EQ(::write(fd, head.data(), head.size()), ssize_t(head.size()));
        EXPECT_EQ(::ftruncate(fd, off_t(2) << 30), 0);
        ::close(fd);
        return path;
    };
    const Dib small = Dib::LoadFromFile(sparse("small.bmp", MakeBmp(100, -100, 24, BI_RGB, {}, {})));
    EXPECT_EQ(small.Width(), 100);
    EXPECT_EQ(small.GetPixel(99, 99), 0u);
    struct Case {
        const char* name;
        int32_t w, h;
        uint16_t bits;
    } tooBig[] = {
        {"side over 30000", 30001, 10, 8},
        {"over 1 GiB at 24 bits", 20000, 20000, 24},
        {"over 1 GiB at 32 bits", 17000, 17000, 32},
    };
    for (const Case& c : tooBig) {
        try {
            Dib::LoadFromFile(sparse("big.bmp", MakeBmp(c.w, c.h, c.bits, BI_RGB, {}, {})));
            ADD_FAILURE() << c.name;
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find("cannot be loaded"), std::string::npos) << c.name << ": " << e.what();
        }
    }
    // Pixels that the file does not hold are a read error naming the file.
    WriteBytes(dir / "cut.bmp", std::string(reinterpret_cast<const char*>(MakeBmp(100, 100, 24, BI_RGB, {}, {}).data()), 54));
    EXPECT_THROW(Dib::LoadFromFile(dir / "cut.bmp"), Error);
    // Top-down files come out the right way up through the file reader too.
    const std::vector<uint8_t> table = {0, 0, 0, 0, 255, 255, 255, 0};
    const std::vector<uint8_t> topDown = MakeBmp(1, -2, 1, BI_RGB, table, {0x80, 0, 0, 0, 0, 0, 0, 0});
    WriteBytes(dir / "topdown.bmp", std::string(topDown.begin(), topDown.end()));
    const Dib t = Dib::LoadFromFile(dir / "topdown.bmp");
    EXPECT_EQ(t.GetPixel(0, 0), 0xFFFFFFu);
    EXPECT_EQ(t.GetPixel(0, 1), 0u);
}
