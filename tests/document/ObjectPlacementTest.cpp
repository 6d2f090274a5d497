// SPDX-License-Identifier: GPL-3.0-or-later
#include "document/ObjectPlacement.h"

#include "document/CardView.h"
#include "document/ObjManager.h"
#include "document/ObjectPicture.h"
#include "document/ImageObject.h"
#include "document/TextObject.h"

#include <gtest/gtest.h>

#include <climits>

using namespace morvaine;

TEST(ObjectPlacement, CentresInTheVisiblePartOrTakesItsCorner)
{
    CardView view;
    view.CardOrigin = {200, 300};
    view.CardExtent = {1000, 800};
    EXPECT_EQ(PlaceNewObject(view, 507, 253), (Point{200 + 246, 300 + 273}));
    EXPECT_EQ(PlaceNewObject(view, 1000, 800), (Point{200, 300}));
    EXPECT_EQ(PlaceNewObject(view, 1001, 10), (Point{200, 300}));
    EXPECT_EQ(PlaceNewObject(view, 10, 801), (Point{200, 300}));
}

// New pictures larger than the card are scaled down to fit inside it,
// proportions kept; the rest keep their size.
// A pasted object lands where it was copied from unless an object already
// starts there; then it steps on, past each object in the way, but never
// off the card. One off the card altogether goes where new objects go.
TEST(ObjectPlacement, PastedObjectsStepAsideFromObjectsInTheirPlace)
{
    struct Case {
        const char* name;
        std::vector<Point> onCard; // top-left corners of 100 x 100 objects
        Rect pasted;               // left, top, right, bottom
        Point at;
    };
    const Case cases[] = {
        {"free place", {{0, 0}}, {300, 400, 400, 500}, {300, 400}},
        {"over its original", {{300, 400}}, {300, 400, 400, 500}, {320, 420}},
        {"over two earlier pastes", {{300, 400}, {340, 440}, {320, 420}}, {300, 400, 400, 500}, {360, 460}},
        {"stops at the card's edge", {{960, 400}, {980, 420}}, {960, 400, 1060, 500}, {980, 420}},
        {"partly off the card stays", {{-50, -50}}, {-50, -50, 50, 50}, {-30, -30}},
        {"wholly off the card", {}, {1200, 100, 1300, 200}, {450, 700}},
        {"left of the card", {}, {-100, 100, 0, 200}, {450, 700}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ObjManager card; // 1000 x 1500
        for (const Point& p : c.onCard) {
            auto o = std::make_unique<TextObject>();
            o->Left = p.x;
            o->Top = p.y;
            o->Width = o->Height = 100;
            card.Add(std::move(o));
        }
        CardView view;
        view.CardExtent = {1000, 1500};
        TextObject pasted;
        pasted.Left = c.pasted.Left;
        pasted.Top = c.pasted.Top;
        pasted.Width = c.pasted.Right - c.pasted.Left;
        pasted.Height = c.pasted.Bottom - c.pasted.Top;
        EXPECT_EQ(PlacePastedObject(card, view, pasted, 20), c.at);
    }
}

TEST(ObjectPlacement, PicturesLargerThanTheCardFitInside)
{
    struct Case {
        const char* name;
        int32_t w, h, cardW, cardH;
        Point fitted;
    };
    const Case cases[] = {
        // A 6000 x 4000 phone photo at 300 ppi on a 9 x 5.4 cm card.
        {"photo on a business card", 5079, 3386, 900, 540, {810, 540}},
        {"wider than the card only", 2000, 100, 1000, 1500, {1000, 50}},
        {"taller than the card only", 100, 3000, 1000, 1500, {50, 1500}},
        {"same shape as the card", 2000, 3000, 1000, 1500, {1000, 1500}},
        {"fits exactly", 1000, 1500, 1000, 1500, {1000, 1500}},
        {"fits", 507, 253, 1000, 1500, {507, 253}},
        {"a sliver keeps one unit", 30000, 2, 1000, 1500, {1000, 1}},
        {"no width, too tall", 0, 5079, 1000, 1500, {1, 1500}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FitInsideCard(c.w, c.h, c.cardW, c.cardH), c.fitted);
    }
}

TEST(ObjectPlacement, PicturesWithoutResolutionAreTakenAt300Ppi)
{
    EXPECT_EQ(CardUnitsAt300Ppi(600), 507);
    EXPECT_EQ(CardUnitsAt300Ppi(300), 253);
    EXPECT_EQ(CardUnitsAt300Ppi(1), 0);
    EXPECT_EQ(CardUnitsAt300Ppi(6000), 5079);
}

TEST(ObjectPlacement, TextMeasuringRule)
{
    Dib surface(8, 8, 32);
    Canvas canvas(surface);
    Font font;
    font.Name = "DejaVu Sans";
    font.Size = 24;
    canvas.font = font;
    const int a = canvas.TextWidth("A"), cell = canvas.TextHeight("A"), wide = canvas.TextWidth("Happy day");
    auto units = [](int px) { return int32_t(px / 96.0 * 254); };

    EXPECT_EQ(MeasureText(canvas, font, {"Happy day", "A"}, ArrangeLeft, false), (Point{units(wide), units(2 * cell)}));
    EXPECT_EQ(MeasureText(canvas, font, {"Happy day", "A"}, ArrangeVertical, false),
              (Point{units(2 * cell), units(wide)}));
    // An empty line has no width; text properties give it the size of "A".
    EXPECT_EQ(MeasureText(canvas, font, {""}, ArrangeLeft, false), (Point{0, units(cell)}));
    EXPECT_EQ(MeasureText(canvas, font, {""}, ArrangeLeft, true), (Point{units(a), units(cell)}));
    // Italic text leans out by half the height of "I".
    Font italic = font;
    italic.Style = fsItalic;
    canvas.font = italic;
    const int lean = canvas.TextHeight("I") / 2, slanted = canvas.TextWidth("Happy day");
    EXPECT_EQ(MeasureText(canvas, italic, {"Happy day"}, ArrangeCenter, false).x, units(slanted + lean));
}

TEST(ObjectPlacement, MeasuredSidesStopAtThe32BitLimit)
{
    Dib surface(8, 8, 32);
    Canvas canvas(surface);
    Font font;
    font.Name = "DejaVu Sans";
    font.Size = 32767;
    // 30,000 "W" measure some 2.6e9 card units across, 60,000 lines some
    // 5e9 down: beyond 32 bits, they came out negative.
    const std::vector<std::string> wide = {std::string(30000, 'W')};
    EXPECT_EQ(MeasureText(canvas, font, wide, ArrangeLeft, false).x, INT32_MAX);
    EXPECT_EQ(MeasureText(canvas, font, wide, ArrangeVertical, false).y, INT32_MAX);
    const Point tall = MeasureText(canvas, font, std::vector<std::string>(60000, "W"), ArrangeLeft, true);
    EXPECT_EQ(tall.y, INT32_MAX);
    EXPECT_GT(tall.x, 0);
}

// An object drawn alone for other programs: covered where it draws, clear
// where the card would show, smoothed edges partly covered, colours as the
// object has them, wherever the object lies on the card.
TEST(ObjectPicture, CoverComesFromTheObjectAlone)
{
    TextObject text;
    text.Lines = {"H"};
    text.Font.Name = "DejaVu Sans";
    text.Font.Size = 60;
    text.Font.Color = Rgb(200, 0, 0);
    text.Left = 123;
    text.Top = 456;
    text.Width = 400;
    text.Height = 300;
    const Dib drawn = ObjectAsPicture(text, 150);
    ASSERT_EQ(drawn.Width(), ObjectPixels(400, 150));
    ASSERT_EQ(drawn.Height(), 177);
    ASSERT_EQ(drawn.BitCount(), 32);
    int solid = 0, partial = 0;
    for (int y = 0; y < drawn.Height(); ++y) {
        const uint8_t* p = drawn.Row(y);
        for (int x = 0; x < drawn.Width(); ++x, p += 4) {
            if (p[3] == 255) {
                ++solid;
                EXPECT_EQ((std::vector<int>{p[2], p[1], p[0]}), (std::vector<int>{200, 0, 0})) << x << "," << y;
            } else if (p[3] > 0) {
                ++partial;
            }
        }
    }
    EXPECT_GT(solid, 100);
    EXPECT_GT(partial, 0);
    EXPECT_EQ(drawn.Row(drawn.Height() - 1)[drawn.Width() * 4 - 1], 0) << "the corner is clear";

    ImageObject picture;
    picture.Picture = Dib(2, 1, 24);
    picture.Picture.SetPixel(0, 0, Rgb(10, 20, 30));
    picture.Picture.SetPixel(1, 0, Rgb(40, 50, 60));
    picture.Mask = Dib(2, 1, 1);
    picture.Mask.SetPixel(0, 0, 1);
    picture.Left = -300;
    picture.Width = 254;
    picture.Height = 127;
    const Dib masked = ObjectAsPicture(picture, 100);
    ASSERT_EQ((std::vector<int>{masked.Width(), masked.Height()}), (std::vector<int>{100, 50}));
    const uint8_t* row = masked.Row(25);
    EXPECT_EQ((std::vector<int>{row[4 * 20 + 2], row[4 * 20 + 1], row[4 * 20], row[4 * 20 + 3]}),
              (std::vector<int>{10, 20, 30, 255}));
    EXPECT_EQ(row[4 * 80 + 3], 0);
}

TEST(ObjectPicture, LargeObjectsGoOutAtALowerResolution)
{
    TextObject o;
    o.Width = 400;
    o.Height = 2540; // ten inches
    EXPECT_EQ(PictureResolutionFor(o, 300, 4000), 300);
    o.Height = 25400; // a hundred
    EXPECT_EQ(PictureResolutionFor(o, 300, 4000), 40);
    o.Height = 0;
    EXPECT_EQ(PictureResolutionFor(o, 300, 4000), 300);
}
