#include "document/ObjectPlacement.h"

#include "document/CardView.h"
#include "document/TextObject.h"

#include <gtest/gtest.h>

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
