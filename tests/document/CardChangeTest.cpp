// SPDX-License-Identifier: GPL-3.0-or-later
#include "document/ObjManager.h"
#include "document/TextObject.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace morvaine;

namespace {

// The bounds are set apart from the picture, which is a pixels-square 24-bit Dib, so the displayed
// size does not follow the picture's size.
std::unique_ptr<ImageObject> Image(int32_t l, int32_t t, int32_t w, int32_t h, int pixels = 2)
{
    auto o = std::make_unique<ImageObject>();
    o->Left = l;
    o->Top = t;
    o->Width = w;
    o->Height = h;
    o->Picture = Dib(pixels, pixels, 24);
    return o;
}

// A card of A (10, 20, 30 x 40), B (300, 300, 30 x 40) and the text T
// (100, 100, 50 x 20), T selected, unmodified, with nothing to undo.
void ThreeObjects(ObjManager& m)
{
    // Index 0 is the background, and A, B and T follow as 1, 2 and 3. That is why the cases pick A
    // with Select(1).
    m.Add(Image(10, 20, 30, 40));
    m.Add(Image(300, 300, 30, 40));
    auto t = std::make_unique<TextObject>();
    t->Lines = {"Hi"};
    t->Left = 100;
    t->Top = 100;
    t->Width = 50;
    t->Height = 20;
    m.Add(std::move(t));
    // With the undo list and the modified mark cleared, each case's modifies flag shows only what
    // its own change did.
    m.ClearUndo();
    m.SetModified(false);
}

// Rect holds edges, so A at 10, 20 sized 30 x 40 is {10, 20, 40, 60}.
bool SameRect(const Rect& a, const Rect& b)
{
    return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
}

} // namespace

// Every change is announced once, with its kind and the card area whose
// pixels (object and selection frame, before and after) it touched.
TEST(CardChange, EachChangeReportsItsKindAndArea)
{
    // area is the union of the rectangles touched before and after, and modifies is the expected
    // Modified() afterwards.
    struct Case {
        const char* name;
        std::function<void(ObjManager&)> change;
        CardChangeKind kind;
        Rect area;
        bool modifies;
    };
    // For the insert, the new object's {500, 600, 510, 610} joined with T's frame {100, 100, 150,
    // 120} gives {100, 100, 510, 610}. The default card is 1000 x 1500, as the clear case shows.
    const std::vector<Case> cases = {
        {"insert: the new object and the frame that was on T", [](ObjManager& m) { m.Add(Image(500, 600, 10, 10)); },
         CardChangeKind::Added, {100, 100, 510, 610}, true},
        {"delete A: A and the frame on T that follows",
         [](ObjManager& m) {
             m.Select(1);
             // A's {10, 20, 40, 60} joined with the frame on T gives {10, 20, 150, 120}.
             m.DeleteSelected();
         },
         CardChangeKind::Removed, {10, 20, 150, 120}, true},
        {"move A: where it was and where it is",
         [](ObjManager& m) {
             m.Select(1);
             // MoveSelected sets the position, not an offset. A goes to {70, 80, 100, 120}, and
             // joined with {10, 20, 40, 60} the area is {10, 20, 100, 120}.
             m.MoveSelected(70, 80);
         },
         CardChangeKind::Bounds, {10, 20, 100, 120}, true},
        {"resize A", [](ObjManager& m) {
             m.Select(1);
             // ResizeSelected sets the size. The new {10, 20, 60, 80} already covers the old
             // rectangle.
             m.ResizeSelected(50, 60);
         },
         CardChangeKind::Bounds, {10, 20, 60, 80}, true},
        {"drag A's frame", [](ObjManager& m) {
             m.Select(1);
             // The argument is read as edges. {5, 5, 15, 25} joined with A's old {10, 20, 40, 60}
             // gives {5, 5, 40, 60}.
             m.SetSelectedBounds({5, 5, 15, 25});
         },
         CardChangeKind::Bounds, {5, 5, 40, 60}, true},
        {"A to the top: A", [](ObjManager& m) {
             m.Select(1);
             // A reorder leaves the bounds alone, so only A's own rectangle is reported.
             m.ChangeOrder(OrderTop);
         },
         CardChangeKind::Order, {10, 20, 40, 60}, true},
        {"A's picture replaced, turned",
         [](ObjManager& m) {
             m.Select(1);
             auto edited = Image(10, 20, 40, 30, 9);
             // The 40 x 30 replacement spans {10, 20, 50, 50}, and with the old A the area reaches
             // {10, 20, 50, 60}.
             m.ReplaceSelected(std::move(edited), "Revolve Image");
         },
         CardChangeKind::Contents, {10, 20, 50, 60}, true},
        {"T's text changed, wider",
         [](ObjManager& m) {
             auto edited = std::make_unique<TextObject>();
             // Assign copies T, so only the lines and the width differ. Going from 50 to 80 wide
             // moves Right from 150 to 180.
             edited->Assign(*m.SelectedText());
             edited->Lines = {"Hello"};
             edited->Width = 80;
             m.ReplaceSelected(std::move(edited), "Text Property");
         },
         CardChangeKind::Contents, {100, 100, 180, 120}, true},
        {"background: the old and the new card",
         [](ObjManager& m) {
             ImageObject wide;
             wide.Picture = Dib(4, 2, 24);
             wide.Width = 2000;
             wide.Height = 1000;
             // The 2000 x 1000 background joined with the old 1000 x 1500 card gives {0, 0, 2000,
             // 1500}.
             m.SetBackground(std::move(wide));
         },
         CardChangeKind::Background, {0, 0, 2000, 1500}, true},
        {"card size", [](ObjManager& m) { m.SetCardSize(700, 2000); }, CardChangeKind::CardSize, {0, 0, 1000, 2000},
         true},
        {"select A: both frames", [](ObjManager& m) { m.Select(1); }, CardChangeKind::Selection, {10, 20, 150, 120},
         false},
        {"clear", [](ObjManager& m) { m.Clear(); }, CardChangeKind::Whole, {0, 0, 1000, 1500}, false},
        {"undo a move of T",
         [](ObjManager& m) {
             m.MoveSelected(400, 400);
             m.SetModified(false);
             // The undo reports T's place at 400, 400 and its restored place at 100, 100, which
             // together make {100, 100, 450, 420}.
             m.Undo();
         },
         CardChangeKind::Bounds, {100, 100, 450, 420}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ObjManager m;
        ThreeObjects(m);
        std::vector<CardChange> seen;
        // The returned id is not kept, because each case uses a fresh manager.
        m.AddListener([&](const CardChange& change) { seen.push_back(change); });
        c.change(m);
        ASSERT_FALSE(seen.empty());
        // Only the last announcement is compared, so earlier ones, such as those from the undo
        // case's move, do not affect the check.
        const CardChange& last = seen.back();
        EXPECT_EQ(int(last.Kind), int(c.kind));
        EXPECT_TRUE(SameRect(last.Area, c.area))
            << last.Area.Left << "," << last.Area.Top << "," << last.Area.Right << "," << last.Area.Bottom;
        EXPECT_EQ(m.Modified(), c.modifies);
    }
}

TEST(CardChange, SavingAnnouncesTheModifiedMarkAlone)
{
    ObjManager m;
    ThreeObjects(m);
    m.MoveSelected(1, 1);
    std::vector<CardChange> seen;
    // Listening starts after the move, so only what the saving mark announces is collected.
    const int id = m.AddListener([&](const CardChange& change) { seen.push_back(change); });
    // Modified goes from true to false, which gives one Modified announcement with an empty area.
    m.SetModified(false);
    m.SetModified(false); // no change, no announcement
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(int(seen[0].Kind), int(CardChangeKind::Modified));
    EXPECT_TRUE(seen[0].Area.IsEmpty());
    // A listener taken off hears nothing more.
    m.RemoveListener(id);
    // After RemoveListener this move adds nothing to seen.
    m.MoveSelected(2, 2);
    EXPECT_EQ(seen.size(), 1u);
}

TEST(CardChange, AnEditThatDoesNotFitTheSelectionChangesNothing)
{
    ObjManager m;
    ThreeObjects(m); // T, a text, is selected
    std::vector<CardChange> seen;
    m.AddListener([&](const CardChange& change) { seen.push_back(change); });
    // T is a text and the replacement is an image, so nothing happens: no announcement, no undo
    // step and no modified mark, and T keeps its lines.
    m.ReplaceSelected(Image(0, 0, 5, 5), "Image Transparent");
    EXPECT_TRUE(seen.empty());
    EXPECT_FALSE(m.Modified());
    EXPECT_FALSE(m.CanUndo());
    EXPECT_EQ(m.SelectedText()->Lines, std::vector<std::string>{"Hi"});
}
