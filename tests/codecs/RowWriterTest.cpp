// SPDX-License-Identifier: GPL-3.0-or-later
#include "codecs/Codecs.h"
#include "platform/ScratchFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

using namespace morvaine;
using morvaine::test::ScratchFolder;

namespace {

// Reads the whole file as raw bytes so two encoder outputs can be compared byte for byte; a file
// that cannot be opened gives an empty vector.
std::vector<uint8_t> Bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// 37 x 11: rows need padding in a BMP.
Dib Sample()
{
    Dib d(37, 11, 24);
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 37; ++x)
            d.SetPixel(x, y, Rgb(uint8_t(x * 7), uint8_t(y * 23), uint8_t(x ^ y)));
    // A non-zero resolution makes both writers carry it into their headers, so the byte comparison
    // covers it too.
    d.XPelsPerMeter = 5905;
    d.YPelsPerMeter = 11811;
    return d;
}

// Wraps d as a row source that records every row index the writer asks for in asked. Both are
// captured by reference, so d and asked must outlive the returned source.
codecs::RowSource SourceOf(const Dib& d, std::vector<int>& asked)
{
    return {d.Width(), d.Height(), d.XPelsPerMeter, d.YPelsPerMeter, [&d, &asked](int y) {
                asked.push_back(y);
                return d.Row(y);
            }};
}

} // namespace

TEST(RowWriters, WriteTheSameFilesAsTheWholePictureWriters)
{
    ScratchFolder folder;
    const Dib d = Sample();
    const std::string dir = folder.Path() + "/";
    std::vector<int> asked;

    codecs::EncodeBmpFile(d, dir + "whole.bmp");
    // The row writer must produce the same bytes as the whole-picture writer, down to padding and
    // header fields.
    codecs::EncodeBmpRows(SourceOf(d, asked), dir + "rows.bmp");
    EXPECT_EQ(Bytes(dir + "rows.bmp"), Bytes(dir + "whole.bmp"));
    // Bottom row first, each once.
    ASSERT_EQ(asked.size(), 11u);
    // With 11 rows, the bottom one is index 10; a BMP stores its rows bottom-up, so row 10 is
    // asked for first and row 0 last.
    EXPECT_EQ(asked.front(), 10);
    EXPECT_EQ(asked.back(), 0);

    asked.clear();
    // An empty Dib is passed as the second argument to the whole-picture PNG writer.
    codecs::EncodePngFile(d, Dib(), dir + "whole.png");
    codecs::EncodePngRows(SourceOf(d, asked), dir + "rows.png");
    EXPECT_EQ(Bytes(dir + "rows.png"), Bytes(dir + "whole.png"));
    // The PNG writer asks for rows top-down, so row 0 comes first.
    EXPECT_EQ(asked.front(), 0);

    asked.clear();
    codecs::EncodeJpegFile(d, dir + "whole.jpg", 25, 5);
    // Both JPEG writers get the same two trailing numbers, so any difference in output comes from
    // the row path alone.
    codecs::EncodeJpegRows(SourceOf(d, asked), dir + "rows.jpg", 25, 5);
    EXPECT_EQ(Bytes(dir + "rows.jpg"), Bytes(dir + "whole.jpg"));
    EXPECT_EQ(asked.size(), 11u);
}
