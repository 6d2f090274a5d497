// SPDX-License-Identifier: GPL-3.0-or-later
#include "document/ObjectPlacement.h"

#include "document/CardView.h"
#include "document/ObjManager.h"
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
