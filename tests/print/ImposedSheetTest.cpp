// SPDX-License-Identifier: GPL-3.0-or-later
#include "document/CardPicture.h"
#include "document/FoldedCard.h"
#include "document/ImageObject.h"
#include "print/ImposedSheet.h"
#include "print/Imposition.h"

#include <gtest/gtest.h>

#include <string>

using namespace morvaine;
using namespace morvaine::print;

namespace {

// At 254 pixels per inch a card unit is a pixel: panels land on whole pixels.
constexpr int Ppi = 254;

// A background no turn leaves as it was: a gradient in both directions,
// different on each face.
void Paint(ObjManager& face, int tone, Point size)
{
    ImageObject bg;
    bg.Picture = Dib(16, 24, 24);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 16; ++x)
            bg.Picture.SetPixel(x, y, Rgb(uint8_t(tone), uint8_t(x * 15), uint8_t(y * 10)));
    bg.Width = size.x;
    bg.Height = size.y;
    face.SetBackground(bg);
}

FoldedCard Card(FoldKind kind, Point panel)
{
    FoldedCard card;
    card.Reset(kind, panel);
    int tone = 30;
    for (Face face : AllFaces) {
        Paint(card.FaceCard(face), tone, panel);
        tone += 60;
    }
    return card;
}

// The pixels of `picture` in `area` of `sheet`, turned back when the face
// was turned; the first difference, or "" when all are equal.
std::string Compare(const Dib& sheet, const Dib& picture, Point at, bool turned)
{
    for (int y = 0; y < picture.Height(); ++y)
        for (int x = 0; x < picture.Width(); ++x) {
            const int sx = at.x + (turned ? picture.Width() - 1 - x : x);
            const int sy = at.y + (turned ? picture.Height() - 1 - y : y);
            if (sheet.GetPixel(sx, sy) != picture.GetPixel(x, y))
                return "pixel " + std::to_string(x) + "," + std::to_string(y);
        }
    return "";
}

} // namespace

TEST(ImposedSheet, EachPanelIsTheFaceDrawnAloneTurnedAsTheFoldNeeds)
{
    const Point panel{120, 170};
    for (FoldKind kind : {FoldKind::Quarter, FoldKind::HalfSide, FoldKind::HalfTop}) {
        SCOPED_TRACE(std::string(FoldKindKey(kind)));
        const FoldedCard card = Card(kind, panel);
        // Margins all round, and the back page moved for alignment.
        const Imposition imp = Impose(kind, panel, {300, 400}, {7, -5});
        for (size_t page = 0; page < imp.Pages.size(); ++page) {
            const Dib sheet = RenderImposedPage(card, imp, page, Ppi);
            ASSERT_EQ(sheet.Width(), 300);
            ASSERT_EQ(sheet.Height(), 400);
            EXPECT_EQ(sheet.GetPixel(0, 0), Rgb(255, 255, 255)) << "paper";
            for (const PlacedFace& f : imp.Pages[page].Faces) {
                const Dib alone = RenderCardPicture(card.FaceCard(f.Which), Ppi);
                EXPECT_EQ(Compare(sheet, alone, {f.Area.Left, f.Area.Top}, f.Turned), "") << FaceTitle(f.Which);
            }
        }
    }
}

TEST(ImposedSheet, AFaceOfAnotherSizeIsScaledToFitItsPanel)
{
    FoldedCard card = Card(FoldKind::HalfSide, {200, 300});
    // Half the panel's width: drawn as it is, in the middle.
    Paint(card.FaceCard(Face::Front), 200, {100, 300});
    // Twice the panel's size: drawn at half size.
    Paint(card.FaceCard(Face::Back), 90, {400, 600});
    const Imposition imp = Impose(FoldKind::HalfSide, {200, 300}, {400, 300});
    const Dib sheet = RenderImposedPage(card, imp, 0, Ppi);
    const Dib front = RenderCardPicture(card.FaceCard(Face::Front), Ppi);
    ASSERT_EQ(front.Width(), 100);
    EXPECT_EQ(Compare(sheet, front, {250, 0}, false), "");
    for (const int x : {200, 249, 350, 399})
        EXPECT_EQ(sheet.GetPixel(x, 150), Rgb(255, 255, 255)) << x;
    EXPECT_EQ(Compare(sheet, RenderFaceToFit(card.FaceCard(Face::Back), 200, 300).To24Bit(), {0, 0}, false), "");
    // The back's own gradient, halved: its last column is blue-green at full strength.
    EXPECT_EQ(RedOf(sheet.GetPixel(199, 10)), 90);
    EXPECT_EQ(GreenOf(sheet.GetPixel(199, 10)), 225);
}

TEST(ImposedSheet, FoldTicksAndDashedFoldLinesAreDrawnOnTheOutside)
{
    const FoldedCard card = Card(FoldKind::HalfSide, {100, 100});
    // Panels 50 units in from the top and bottom; the fold at x = 150.
    const Imposition imp = Impose(FoldKind::HalfSide, {100, 100}, {300, 200});
    const Dib plain = RenderImposedPage(card, imp, 0, Ppi);
    const Dib lined = RenderImposedPage(card, imp, 0, Ppi, true);
    const Dib inside = RenderImposedPage(card, imp, 1, Ppi, true);
    // Ticks in the margins, three pixels wide about the fold.
    for (const int y : {0, 49, 150, 199}) {
        for (const int x : {149, 150, 151})
            EXPECT_EQ(plain.GetPixel(x, y), FoldMarkColor) << x << "," << y;
        for (const int x : {148, 152})
            EXPECT_EQ(plain.GetPixel(x, y), Rgb(255, 255, 255)) << x << "," << y;
        EXPECT_EQ(inside.GetPixel(150, y), Rgb(255, 255, 255)) << y;
    }
    // The line across the panels: only when asked, in strokes of 30 with gaps of 20.
    EXPECT_NE(plain.GetPixel(150, 60), FoldMarkColor);
    EXPECT_EQ(lined.GetPixel(150, 60), FoldMarkColor);
    EXPECT_EQ(lined.GetPixel(150, 79), FoldMarkColor);
    EXPECT_EQ(lined.GetPixel(150, 85), plain.GetPixel(150, 85));
    EXPECT_EQ(lined.GetPixel(150, 100), FoldMarkColor);
    EXPECT_EQ(inside.GetPixel(150, 60), RenderImposedPage(card, imp, 1, Ppi).GetPixel(150, 60));
}

TEST(ImposedSheet, AlignmentCrossesInTheMiddleTheBackOneShifted)
{
    const Point sheet{600, 400};
    const Dib front = RenderAlignmentPage(sheet, false, {20, -10}, Ppi);
    const Dib back = RenderAlignmentPage(sheet, true, {20, -10}, Ppi);
    EXPECT_EQ(front.GetPixel(300, 200), Rgb(0, 0, 0));
    EXPECT_EQ(front.GetPixel(300 - 199, 200), Rgb(0, 0, 0)) << "the arm";
    EXPECT_EQ(front.GetPixel(300 - 201, 200), Rgb(255, 255, 255)) << "beyond the arm";
    EXPECT_EQ(front.GetPixel(320, 190), Rgb(255, 255, 255));
    EXPECT_EQ(back.GetPixel(320, 190), Rgb(0, 0, 0));
    EXPECT_EQ(back.GetPixel(320, 190 + 199), Rgb(0, 0, 0));
    EXPECT_EQ(back.GetPixel(310, 195), Rgb(255, 255, 255));
}
