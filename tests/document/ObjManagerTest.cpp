// SPDX-License-Identifier: GPL-3.0-or-later
#include "document/CardView.h"
#include "document/ObjManager.h"
#include "document/TextObject.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>

using namespace morvaine;

namespace {

// Builds an image object with the given left, top, width and height and a 2 x 2, 24-bit picture,
// ready to hand to Add.
std::unique_ptr<ImageObject> Image(int32_t l, int32_t t, int32_t w, int32_t h)
{
    auto o = std::make_unique<ImageObject>();
    o->Left = l;
    o->Top = t;
    o->Width = w;
    o->Height = h;
    o->Picture = Dib(2, 2, 24);
    return o;
}

// Shorthand for Item(i). A fresh manager already counts one item, so the first added object is
// index 1.
const CardObject* At(ObjManager& m, int i) { return m.Item(i); }

} // namespace

TEST(ObjManager, StartsAsABlankCard)
{
    // A new manager holds one item on a 1000 x 1500 card, with nothing selected, no undo step and
    // no modified flag.
    ObjManager m;
    EXPECT_EQ(m.Count(), 1);
    EXPECT_EQ(m.CardWidth(), 1000);
    EXPECT_EQ(m.CardHeight(), 1500);
    EXPECT_EQ(m.Background().Picture.Width(), 10);
    EXPECT_EQ(m.GetSelected(), nullptr);
    EXPECT_FALSE(m.CanUndo());
    EXPECT_FALSE(m.Modified());
    // Operations that need an object do nothing.
    m.DeleteSelected();
    // With nothing selected, delete, reorder and replace must leave the count and the history
    // untouched.
    m.ChangeOrder(OrderTop);
    m.ReplaceSelected(std::make_unique<ImageObject>(), "Edit");
    EXPECT_EQ(m.Count(), 1);
    EXPECT_FALSE(m.CanUndo());
}

TEST(ObjManager, AddOnAFullCardDropsTheObject)
{
    ObjManager m;
    // With the initial item, these Capacity - 1 adds fill the card: Count reaches 256 and the last
    // object added sits selected at index 255.
    for (int i = 1; i < ObjManager::Capacity; ++i)
        m.Add(Image(i, 0, 10, 10));
    EXPECT_EQ(m.Count(), 256);
    EXPECT_EQ(m.SelectedIndex(), 255);
    // The move leaves an undo step, and the flag is cleared, so the checks below show that the
    // rejected Add empties the history and sets Modified.
    m.MoveSelected(5, 5);
    m.SetModified(false);
    m.Add(Image(0, 0, 1, 1));
    EXPECT_EQ(m.Count(), 256);
    EXPECT_EQ(m.SelectedIndex(), 255);
    EXPECT_FALSE(m.CanUndo());
    EXPECT_TRUE(m.Modified());
}

TEST(ObjManager, SelectAtCyclesDownwardsAndWraps)
{
    ObjManager m;
    for (int i = 0; i < 3; ++i)
        m.Add(Image(100, 100, 50, 50));
    // Objects 1 to 3 share one square around (120, 120); object 4 lies apart and is selected last.
    m.Add(Image(500, 500, 10, 10)); // index 4, elsewhere
    // A miss returns false and keeps the selection. A plain hit takes the topmost object there
    // (3); each cycling hit steps to the next one below.
    EXPECT_FALSE(m.SelectAt(10, 10, false));
    EXPECT_EQ(m.SelectedIndex(), 4);
    EXPECT_TRUE(m.SelectAt(120, 120, false));
    EXPECT_EQ(m.SelectedIndex(), 3);
    EXPECT_TRUE(m.SelectAt(120, 120, true));
    EXPECT_EQ(m.SelectedIndex(), 2);
    EXPECT_TRUE(m.IsSelectionCoveredAt(120, 120));
    EXPECT_TRUE(m.SelectAt(120, 120, true));
    EXPECT_EQ(m.SelectedIndex(), 1);
    // Cycling past the lowest hit (1) returns false and leaves object 4 selected, which is not
    // under the point.
    EXPECT_FALSE(m.SelectAt(120, 120, true));
    EXPECT_EQ(m.SelectedIndex(), 4);
    EXPECT_FALSE(m.IsSelectionCoveredAt(120, 120));
    // The background is never hit.
    ObjManager blank;
    EXPECT_FALSE(blank.SelectAt(5, 5, false));
    EXPECT_EQ(blank.SelectedIndex(), 0);
}

TEST(ObjManager, EveryUndoKindRestores)
{
    ObjManager m;
    m.Add(Image(10, 20, 30, 40));
    m.Add(Image(300, 300, 30, 40));
    m.Select(1);

    // Each edit below is undone at once, so every check compares against the object as added: 10,
    // 20, 30, 40.
    m.MoveSelected(70, 80);
    EXPECT_EQ(m.UndoKind(), UndoMove);
    m.Undo();
    EXPECT_EQ(At(m, 1)->Left, 10);
    EXPECT_EQ(At(m, 1)->Top, 20);

    m.ResizeSelected(0, -300);
    // A zero width comes out as 100, and a height of -300 as 300.
    EXPECT_EQ(At(m, 1)->Width, 100);
    EXPECT_EQ(At(m, 1)->Height, 300);
    m.Undo();
    EXPECT_EQ(At(m, 1)->Width, 30);
    EXPECT_EQ(At(m, 1)->Height, 40);

    // Reversed rectangles still take their first corner as the position.
    m.SetSelectedBounds({50, 60, 20, 60});
    // For {50, 60, 20, 60}, the width is 50 - 20 = 30, and the zero height becomes 100, as with
    // the resize above.
    EXPECT_EQ(At(m, 1)->Left, 50);
    EXPECT_EQ(At(m, 1)->Width, 30);
    EXPECT_EQ(At(m, 1)->Height, 100);
    m.Undo();
    EXPECT_EQ(At(m, 1)->Left, 10);
    EXPECT_EQ(At(m, 1)->Height, 40);

    m.SetCardSize(700, 500);
    EXPECT_EQ(m.CardWidth(), 700);
    m.Undo();
    EXPECT_EQ(m.CardWidth(), 1000);

    // Undoing a delete puts back the same object, not a copy, at its old index, and selects it
    // again.
    const CardObject* first = At(m, 1);
    m.Select(1);
    m.DeleteSelected();
    EXPECT_EQ(m.Count(), 2);
    EXPECT_EQ(m.SelectedIndex(), -1);
    m.Undo();
    EXPECT_EQ(m.Count(), 3);
    EXPECT_EQ(At(m, 1), first);
    EXPECT_EQ(m.SelectedIndex(), 1);

    auto edited = std::make_unique<ImageObject>();
    // Copies the selected image, then changes its picture and position, so the undo must bring
    // back both.
    edited->Assign(*m.SelectedImage());
    edited->Picture = Dib(9, 9, 8);
    edited->Left = 999;
    m.ReplaceSelected(std::move(edited), "Edit");
    EXPECT_EQ(m.SelectedImage()->Picture.Width(), 9);
    m.Undo();
    EXPECT_EQ(m.SelectedImage()->Picture.Width(), 2);
    EXPECT_EQ(At(m, 1)->Left, 10);
    // The pointer is read again because undoing the replace put the earlier object back at index
    // 1.
    first = At(m, 1);

    m.ChangeOrder(OrderTop);
    EXPECT_EQ(At(m, 2), first);
    // The flag is cleared before the undo so the check below shows that undoing does not set it
    // again.
    m.SetModified(false);
    m.Undo();
    EXPECT_EQ(At(m, 1), first);
    EXPECT_FALSE(m.Modified()) << "undo leaves Modified alone";

    m.MoveSelected(1, 1);
    // Clear empties the history, so the following Undo changes nothing and one item remains.
    m.Clear();
    EXPECT_FALSE(m.CanUndo());
    m.Undo();
    EXPECT_EQ(m.Count(), 1);
}

TEST(ObjManager, ResizingATextRefitsItAndUndoesAsContent)
{
    ObjManager m;
    auto t = std::make_unique<TextObject>();
    t->Lines = {"Hi"};
    t->Font.Size = 20;
    m.Add(std::move(t));
    // For a text object, a resize is recorded as a content change, because the font size is
    // refitted to the new box.
    m.ResizeSelected(2000, 1000);
    EXPECT_EQ(m.UndoKind(), UndoContent);
    EXPECT_GT(m.SelectedText()->Font.Size, 20);
    m.Undo();
    EXPECT_EQ(m.SelectedText()->Font.Size, 20);
}

TEST(ObjManager, ChangeOrderFollowsOverlaps)
{
    struct Case {
        int how;
        int selected;
        std::vector<int> expectOrder; // original indices from bottom to top
    } cases[] = {
        {OrderUp, 1, {2, 3, 1, 4}},   // object 3 is the first above that overlaps 1
        {OrderUp, 2, {1, 3, 4, 2}},   // object 4 overlaps 2
        {OrderDown, 4, {1, 4, 2, 3}}, // object 2 is the first below 4 that overlaps
        {OrderDown, 3, {3, 1, 2, 4}}, // object 1 overlaps 3
        {OrderTop, 2, {1, 3, 4, 2}},
        {OrderBottom, 4, {4, 1, 2, 3}},
        {OrderTop, 4, {1, 2, 3, 4}}, // already on top: nothing
        {7, 2, {1, 2, 3, 4}},
    };
    // Each case builds the same four objects afresh. The last case passes an unknown order code,
    // 7, and expects nothing to move.
    for (const Case& c : cases) {
        ObjManager m;
        m.Add(Image(0, 0, 100, 100));     // 1
        m.Add(Image(500, 500, 100, 100)); // 2
        m.Add(Image(50, 50, 10, 10));     // 3, overlaps 1
        // The object spans y 599 to 609, and object 2 ends at y 600, so the two overlap by one
        // unit.
        m.Add(Image(550, 599, 10, 10));   // 4, overlaps 2
        // Slot 0 is a null placeholder, so the one-based indices in expectOrder index this vector
        // directly.
        std::vector<const CardObject*> original = {nullptr, At(m, 1), At(m, 2), At(m, 3), At(m, 4)};
        m.Select(c.selected);
        m.ChangeOrder(c.how);
        for (int i = 1; i <= 4; ++i)
            EXPECT_EQ(At(m, i), original[size_t(c.expectOrder[size_t(i - 1)])]) << "case " << c.how << "/" << c.selected;
    }
    // Rectangles that only touch do not overlap: Up goes to the top, Down to index 1.
    ObjManager m;
    // Object 2 starts at x 100, where object 1 ends, and object 3 at y 100. Shared edges are not
    // overlaps.
    m.Add(Image(0, 0, 100, 100));
    m.Add(Image(100, 0, 100, 100));
    m.Add(Image(0, 100, 100, 100));
    const CardObject* first = At(m, 1);
    m.Select(1);
    m.ChangeOrder(OrderUp);
    EXPECT_EQ(At(m, 3), first);
    EXPECT_EQ(m.SelectedIndex(), 3);
    m.ChangeOrder(OrderDown);
    EXPECT_EQ(At(m, 1), first);
}

TEST(ObjManager, RenderToBitmapKeepsProportionsAndTheUncoveredStrip)
{
    ObjManager m;
    m.SetCardSize(1000, 500);
    ImageObject red;
    red.Picture = Dib(1, 1, 24);
    red.Picture.SetPixel(0, 0, Rgb(255, 0, 0));
    red.Width = 1000;
    red.Height = 500;
    m.SetBackground(red);
    auto blue = Image(500, 0, 500, 250);
    blue->Picture.SetPixel(0, 0, Rgb(0, 0, 255));
    blue->Picture.SetPixel(1, 0, Rgb(0, 0, 255));
    blue->Picture.SetPixel(0, 1, Rgb(0, 0, 255));
    blue->Picture.SetPixel(1, 1, Rgb(0, 0, 255));
    m.Add(std::move(blue));

    // The 1000 x 500 card is scaled by 0.1 onto the 100 x 100 bitmap. It covers rows 0 to 49, with
    // the blue object in x 50 to 99, rows 0 to 24. Rows 50 and below keep the 0x11 fill.
    Dib bmp(100, 100, 32);
    std::fill(bmp.Bits(), bmp.Bits() + bmp.ImageSize(), 0x11);
    m.RenderToBitmap(bmp);
    EXPECT_EQ(bmp.GetPixel(0, 0), Rgb(255, 0, 0));
    EXPECT_EQ(bmp.GetPixel(99, 0), Rgb(0, 0, 255));
    EXPECT_EQ(bmp.GetPixel(99, 49), Rgb(255, 0, 0));
    EXPECT_EQ(bmp.GetPixel(0, 50), Rgb(0x11, 0x11, 0x11)) << "the strip below the card keeps its pixels";
}

TEST(ObjManager, ComputedSizesKeepTheFarEdgesInRange)
{
    // Change Size "1e400" reads as the largest length, a drag can span the
    // whole range, a new object can land far out: far edges that wrapped
    // were saved as such and the object was no longer drawn.
    const int32_t max = INT32_MAX, min = INT32_MIN;
    // Each case expects the far edges, Left + Width and Top + Height, to stay at or below
    // INT32_MAX. For example, "largest size" from left 100 gives a width of max - 100.
    const struct {
        const char* what;
        std::function<void(ObjManager&)> act;
        int32_t left, top, width, height;
    } cases[] = {
        {"largest size", [&](ObjManager& m) { m.ResizeSelected(max, max); }, 100, 200, max - 100, max - 200},
        {"most negative size", [&](ObjManager& m) { m.ResizeSelected(min, min); }, 100, 200, max - 100, max - 200},
        {"drag across the range",
         [&](ObjManager& m) {
             // The span from min + 10 to max exceeds 32 bits, so the width is held at max, while
             // the height is 5 - (-5) = 10.
             m.SetSelectedBounds({min + 10, -5, max, 5});
         },
         min + 10, -5, max, 10},
        {"drag at the far end",
         [&](ObjManager& m) {
             // The rectangle is reversed, so the first corner is kept as the position. The side of
             // 990 is cut to max - (max - 10) = 10, and 2980 to 20.
             m.SetSelectedBounds({max - 10, max - 20, max - 1000, max - 3000});
         },
         max - 10, max - 20, 10, 20},
        {"added far out", [&](ObjManager& m) { m.Add(Image(max - 50, max - 10, 1000, 1000)); }, max - 50, max - 10, 50,
         10},
    };
    for (const auto& c : cases) {
        ObjManager m;
        m.Add(Image(100, 200, 30, 40));
        c.act(m);
        const CardObject& o = *m.GetSelected();
        EXPECT_EQ(o.Left, c.left) << c.what;
        EXPECT_EQ(o.Top, c.top) << c.what;
        EXPECT_EQ(o.Width, c.width) << c.what;
        EXPECT_EQ(o.Height, c.height) << c.what;
    }

    // The picture sized to the largest length still covers the card beyond its corner.
    ObjManager m;
    auto red = Image(100, 200, 30, 40);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            red->Picture.SetPixel(x, y, Rgb(255, 0, 0));
    m.Add(std::move(red));
    // On the 100 x 150 bitmap the object starts at pixel (10, 20). Pixel (50, 100) must be red and
    // (5, 5), above and left of it, must not.
    m.ResizeSelected(max, max);
    Dib bmp(100, 150, 32);
    m.RenderToBitmap(bmp);
    EXPECT_EQ(bmp.GetPixel(50, 100), Rgb(255, 0, 0));
    EXPECT_NE(bmp.GetPixel(5, 5), Rgb(255, 0, 0));
}

// An editor swaps faces in and out of the one manager its canvas listens to:
// the card, its history and mark travel, the listeners stay put.
TEST(ObjManager, ExchangeTradesTheCardButKeepsTheListeners)
{
    ObjManager shown, parked;
    shown.SetFileName("shown.ziv");
    parked.SetCardSize(700, 900);
    parked.Add(Image(10, 20, 30, 40), "Insert");
    parked.SetFileName("parked.ziv");
    std::vector<CardChangeKind> heardShown, heardParked;
    shown.AddListener([&](const CardChange& c) { heardShown.push_back(c.Kind); });
    parked.AddListener([&](const CardChange& c) { heardParked.push_back(c.Kind); });

    // The card size, objects, undo history, modified flag and file name trade places, and each
    // manager's listener hears exactly one Whole change.
    shown.Exchange(parked);

    EXPECT_EQ(shown.CardWidth(), 700);
    EXPECT_EQ(shown.Count(), 2);
    EXPECT_TRUE(shown.Modified());
    EXPECT_EQ(shown.UndoName(), "Insert");
    EXPECT_EQ(shown.FileName(), "parked.ziv");
    EXPECT_EQ(parked.Count(), 1);
    EXPECT_FALSE(parked.CanUndo());
    EXPECT_EQ(parked.FileName(), "shown.ziv");
    EXPECT_EQ(heardShown, std::vector{CardChangeKind::Whole});
    EXPECT_EQ(heardParked, std::vector{CardChangeKind::Whole});

    // Undo works on the card where it now is and is heard by its new listener.
    heardShown.clear();
    // The moved Insert step is undone in shown and reported to shown's listener. Parked's listener
    // still holds only its exchange notice.
    shown.Undo();
    EXPECT_EQ(shown.Count(), 1);
    EXPECT_FALSE(heardShown.empty());
    EXPECT_EQ(heardParked.size(), 1u);
}
