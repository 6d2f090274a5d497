// SPDX-License-Identifier: GPL-3.0-or-later
#include "document/ObjManager.h"
#include "document/TextObject.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <sstream>
#include <vector>

using namespace morvaine;

namespace {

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

// A (10, 20, 30 x 40, overlapping B), B (20, 30, 30 x 40), the text T; A selected.
void Objects(ObjManager& m)
{
    m.Add(Image(10, 20, 30, 40));
    m.Add(Image(20, 30, 30, 40, 3));
    auto t = std::make_unique<TextObject>();
    t->Lines = {"Hi"};
    t->Font.Size = 20;
    t->Left = 100;
    t->Top = 100;
    t->Width = 50;
    t->Height = 20;
    m.Add(std::move(t));
    m.ClearUndo();
    m.Select(1);
}

// What the card holds, object by object, for comparing states.
std::string State(const ObjManager& m)
{
    std::ostringstream s;
    s << m.CardWidth() << "x" << m.CardHeight();
    for (int32_t i = 1; i < m.Count(); ++i) {
        const CardObject& o = *m.Item(i);
        s << " [" << int(o.Kind) << " " << o.Left << "," << o.Top << " " << o.Width << "x" << o.Height;
        if (o.Kind == KindImage)
            s << " p" << static_cast<const ImageObject&>(o).Picture.Width();
        else
            s << " " << static_cast<const TextObject&>(o).Lines.at(0) << "/"
              << static_cast<const TextObject&>(o).Font.Size;
        s << "]";
    }
    return s.str();
}

} // namespace

// Each kind of step undoes to the card as it was and redoes to the card as
// the change left it, under the name the command gave it.
TEST(CardHistory, UndoAndRedoEachKindOfStep)
{
    struct Case {
        const char* name;
        std::function<void(ObjManager&)> change;
        uint8_t kind;
    };
    const std::vector<Case> cases = {
        {"Move", [](ObjManager& m) { m.MoveSelected(70, 80, "Move"); }, UndoMove},
        {"Change Size", [](ObjManager& m) { m.ResizeSelected(300, 200, "Change Size"); }, UndoResize},
        {"Resize", [](ObjManager& m) { m.SetSelectedBounds({5, 6, 50, 66}, "Resize"); }, UndoBounds},
        {"Fit Text",
         [](ObjManager& m) {
             m.Select(3);
             m.ResizeSelected(2000, 1000, "Fit Text");
         },
         UndoContent},
        {"Layout Setup (Size)", [](ObjManager& m) { m.SetCardSize(700, 500, "Layout Setup (Size)"); }, UndoCardSize},
        {"Move Object to Upward Level", [](ObjManager& m) { m.ChangeOrder(OrderUp, "Move Object to Upward Level"); },
         UndoOrder},
        {"Delete", [](ObjManager& m) { m.DeleteSelected("Delete"); }, UndoDelete},
        {"Insert Image File", [](ObjManager& m) { m.Add(Image(1, 2, 3, 4, 5), "Insert Image File"); }, UndoAdd},
        {"Image Transparent",
         [](ObjManager& m) {
             auto edited = std::make_unique<ImageObject>();
             edited->Assign(*m.SelectedImage());
             edited->Picture = Dib(7, 7, 24);
             edited->Left = 999;
             m.ReplaceSelected(std::move(edited), "Image Transparent");
         },
         UndoContent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ObjManager m;
        Objects(m);
        const std::string before = State(m);
        c.change(m);
        const std::string after = State(m);
        ASSERT_NE(after, before);
        EXPECT_EQ(m.UndoKind(), c.kind);
        EXPECT_EQ(m.UndoName(), c.name);
        EXPECT_FALSE(m.CanRedo());
        m.SetModified(false);

        m.Undo();
        EXPECT_EQ(State(m), before);
        EXPECT_FALSE(m.CanUndo());
        EXPECT_EQ(m.RedoName(), c.name);
        EXPECT_FALSE(m.Modified()) << "undo leaves the modified mark alone";

        m.Redo();
        EXPECT_EQ(State(m), after);
        EXPECT_FALSE(m.CanRedo());
        EXPECT_EQ(m.UndoName(), c.name);

        // And back again: a step can be walked over any number of times.
        m.Undo();
        EXPECT_EQ(State(m), before);
    }
}

// A background put in as a step of the history (a picture dropped as the
// background) comes off with Undo, picture and size, and the steps before it
// stay; SetBackground itself still leaves the history alone.
TEST(CardHistory, ReplacedBackgroundIsOneStep)
{
    ObjManager m;
    Objects(m);
    m.MoveSelected(70, 80, "Move");
    const std::string moved = State(m);
    const Dib before = m.Background().Picture;

    ImageObject photo;
    photo.Picture = Dib(4, 6, 24);
    photo.Picture.SetPixel(1, 1, Rgb(10, 20, 30));
    photo.Width = m.CardWidth();
    photo.Height = m.CardHeight();
    const Dib replacing = photo.Picture;
    // Each announcement with the history's depth as the listeners see it.
    std::vector<std::pair<CardChangeKind, size_t>> seen;
    m.AddListener([&](const CardChange& c) { seen.emplace_back(c.Kind, m.UndoDepth()); });
    m.SetModified(false);
    m.ReplaceBackground(std::move(photo), "Background");
    EXPECT_EQ(m.Background().Picture, replacing);
    EXPECT_TRUE(m.Modified());
    EXPECT_EQ(m.UndoKind(), UndoContent);
    EXPECT_EQ(m.UndoName(), "Background");
    EXPECT_EQ(m.UndoDepth(), 2u);

    m.Undo();
    EXPECT_EQ(m.Background().Picture, before);
    EXPECT_EQ(State(m), moved);
    m.Redo();
    EXPECT_EQ(m.Background().Picture, replacing);
    m.Undo();
    m.Undo();
    EXPECT_EQ(m.Background().Picture, before);
    EXPECT_EQ(m.Item(1)->Left, 10) << "the move before it is still undone";
    using K = CardChangeKind;
    EXPECT_EQ(seen, (std::vector<std::pair<K, size_t>>{
                        {K::Modified, 1}, {K::Background, 2}, {K::Background, 1}, {K::Background, 2},
                        {K::Background, 1}, {K::Bounds, 0}}));

    ImageObject plain;
    plain.Picture = Dib(2, 2, 24);
    plain.Width = 300;
    plain.Height = 200;
    m.SetBackground(plain);
    EXPECT_EQ(m.CardWidth(), 300);
    EXPECT_EQ(m.RedoDepth(), 2u) << "SetBackground keeps the history as it was";
}

TEST(CardHistory, UndoWalksBackThroughSeveralStepsAndANewChangeDropsRedo)
{
    ObjManager m;
    Objects(m);
    const std::string start = State(m);
    m.MoveSelected(70, 80);
    const std::string moved = State(m);
    m.DeleteSelected();
    m.SetCardSize(500, 500);
    m.Undo();
    m.Undo();
    EXPECT_EQ(State(m), moved);
    m.Undo();
    EXPECT_EQ(State(m), start);
    EXPECT_EQ(m.RedoDepth(), 3u);
    m.Redo();
    EXPECT_EQ(State(m), moved);
    m.ChangeOrder(OrderTop);
    EXPECT_FALSE(m.CanRedo());
    EXPECT_EQ(m.UndoDepth(), 2u);
}

// A run of nudges folds into the object's last move, so one Undo takes the
// whole run back; anything between two nudges starts a step of its own.
TEST(CardHistory, JoinedNudgesAreOneStepOnlyRightAfterTheirOwnMove)
{
    const struct {
        const char* between; // what happens before the second, joined nudge
        std::function<void(ObjManager&)> act;
        size_t steps;       // history depth after both nudges
        int32_t undoneLeft; // A's left after one Undo
    } cases[] = {
        {"nothing", [](ObjManager&) {}, 1, 10},
        {"another object's move", [](ObjManager& m) { m.Select(2); m.MoveSelected(25, 30); m.Select(1); }, 3, 15},
        {"a resize of the same object", [](ObjManager& m) { m.ResizeSelected(31, 41); }, 3, 15},
        {"an undone step", [](ObjManager& m) { m.ResizeSelected(31, 41); m.Undo(); }, 2, 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.between);
        ObjManager m;
        Objects(m);
        m.NudgeSelected(5, 0, true);
        c.act(m);
        m.NudgeSelected(3, -2, true);
        EXPECT_EQ(m.Item(1)->Left, 18);
        EXPECT_EQ(m.Item(1)->Top, 18);
        EXPECT_EQ(m.UndoDepth(), c.steps);
        EXPECT_TRUE(m.Modified());
        m.Undo();
        EXPECT_EQ(m.Item(1)->Left, c.undoneLeft);
    }
    // Without join every nudge is a step; a nudge saturates instead of wrapping.
    ObjManager m;
    Objects(m);
    m.NudgeSelected(1, 1, false);
    m.NudgeSelected(1, 1, false);
    EXPECT_EQ(m.UndoDepth(), 2u);
    m.MoveSelected(INT32_MAX - 1, 0);
    m.NudgeSelected(10, 0, true);
    EXPECT_EQ(m.Item(1)->Left, INT32_MAX);
}

// With the selection cleared nothing is selected, the object commands do
// nothing, and choosing an object again works as before.
TEST(CardHistory, ClearedSelectionLeavesObjectCommandsIdle)
{
    ObjManager m;
    Objects(m);
    m.ClearSelection();
    EXPECT_EQ(m.GetSelected(), nullptr);
    EXPECT_EQ(m.SelectedImage(), nullptr);
    const std::string before = State(m);
    m.DeleteSelected();
    m.ChangeOrder(OrderTop);
    m.ChangeOrder(OrderBottom);
    m.MoveSelected(1, 1);
    m.NudgeSelected(1, 1, true);
    m.ResizeSelected(5, 5);
    m.SetSelectedBounds({0, 0, 5, 5});
    EXPECT_EQ(State(m), before);
    EXPECT_FALSE(m.CanUndo());
    EXPECT_TRUE(m.SelectAt(25, 35, false));
    EXPECT_EQ(m.SelectedIndex(), 2);
}

// The oldest steps go first: beyond HistoryDepth steps, and while the
// pictures the steps hold exceed the budget.
TEST(CardHistory, IsBoundedInStepsAndInPictureBytes)
{
    ObjManager m;
    Objects(m);
    for (int i = 1; i <= 150; ++i)
        m.MoveSelected(i, i);
    EXPECT_EQ(m.UndoDepth(), ObjManager::HistoryDepth);
    while (m.CanUndo())
        m.Undo();
    EXPECT_EQ(m.Item(1)->Left, 150 - int(ObjManager::HistoryDepth));

    ObjManager p;
    Objects(p);
    const size_t picture = Dib(40, 40, 24).ImageSize();
    p.HistoryBudget = 3 * picture + picture / 2;
    // Five replacements, each keeping the picture it replaces: 2, then 40s.
    for (int i = 0; i < 5; ++i)
        p.ReplaceSelected(Image(10, 20, 30, 40 + i, 40), "Edit");
    EXPECT_EQ(p.UndoDepth(), 3u);
    while (p.CanUndo())
        p.Undo();
    EXPECT_EQ(p.Item(1)->Height, 41) << "the steps back to the second replacement are kept";

    // A step larger than the whole budget still stays, alone.
    p.HistoryBudget = 1;
    p.MoveSelected(5, 5);
    p.ReplaceSelected(Image(10, 20, 30, 40, 40), "Edit");
    EXPECT_EQ(p.UndoDepth(), 1u);
    EXPECT_EQ(p.UndoName(), "Edit");
}

TEST(CardHistory, AddingToAFullCardIsNoStep)
{
    ObjManager m;
    for (int i = 1; i < ObjManager::Capacity; ++i)
        m.Add(Image(i, 0, 10, 10));
    EXPECT_FALSE(m.Add(Image(0, 0, 1, 1)));
    EXPECT_FALSE(m.CanUndo());
    m.Undo();
    EXPECT_EQ(m.Count(), ObjManager::Capacity);
}

TEST(CardHistory, ClearedByANewCardAndByOpeningOne)
{
    const std::string path = (std::filesystem::path(testing::TempDir()) / "history.ziv").string();
    ObjManager m;
    Objects(m);
    ASSERT_NO_THROW(m.SaveToFile(path));
    m.MoveSelected(5, 5);
    m.DeleteSelected();
    m.Undo();
    ASSERT_TRUE(m.CanUndo() && m.CanRedo());
    ASSERT_TRUE(m.LoadFromFile(path));
    EXPECT_FALSE(m.CanUndo());
    EXPECT_FALSE(m.CanRedo());
    EXPECT_EQ(m.Count(), 4);

    m.MoveSelected(5, 5);
    m.Undo();
    m.MoveSelected(6, 6);
    ASSERT_TRUE(m.CanUndo());
    m.Undo();
    m.Clear();
    EXPECT_FALSE(m.CanUndo());
    EXPECT_FALSE(m.CanRedo());
    std::filesystem::remove(path);
}

TEST(CardHistory, APicturesJpegSourceFollowsItsPixels)
{
    // Stand-in bytes: the card never reads them, it only keeps them with the
    // pixels they were decoded to.
    const auto jpeg = std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t>{0xFF, 0xD8, 0xFF});
    ObjManager m;
    auto photo = Image(10, 20, 30, 40);
    photo->SetSourceJpeg(jpeg);
    m.Add(std::move(photo));
    auto current = [&] { return static_cast<const ImageObject*>(m.Item(m.Count() - 1))->SourceJpeg(); };
    ASSERT_EQ(current(), jpeg.get());

    // Moving and copying keep the pixels, so the bytes stay.
    m.MoveSelected(50, 60);
    EXPECT_EQ(current(), jpeg.get());
    EXPECT_EQ(static_cast<const ImageObject&>(*m.Item(1)->Clone()).SourceJpeg(), jpeg.get());

    // An edited picture no longer holds what the bytes decode to.
    auto edited = std::make_unique<ImageObject>();
    edited->Assign(*m.Item(1));
    ASSERT_EQ(edited->SourceJpeg(), jpeg.get());
    edited->Picture.SetPixel(0, 0, Rgb(9, 9, 9));
    EXPECT_EQ(edited->SourceJpeg(), nullptr);
    m.ReplaceSelected(std::move(edited), "Colour Adjust");
    EXPECT_EQ(current(), nullptr);
    // Undo brings the photo's own pixels back, and the bytes with them.
    m.Undo();
    EXPECT_EQ(current(), jpeg.get());
    m.Redo();
    EXPECT_EQ(current(), nullptr);
    m.Undo();
    EXPECT_EQ(current(), jpeg.get());
}

// A new background of another size is one step: Undo brings back the old
// picture and the card's size together, Redo both again; each reports the
// background, which makes the window lay the card out anew.
TEST(CardHistory, ReplacedBackgroundUndoesPictureAndSizeInOneStep)
{
    ObjManager m;
    Objects(m);
    ImageObject old;
    old.Picture = Dib(4, 6, 24);
    old.Width = 1000;
    old.Height = 1500;
    m.SetBackground(std::move(old));
    m.SetModified(false);
    std::vector<CardChangeKind> kinds;
    m.AddListener([&](const CardChange& c) { kinds.push_back(c.Kind); });

    ImageObject photo;
    photo.Picture = Dib(8, 6, 24);
    photo.Width = 1500;
    photo.Height = 1125;
    m.ReplaceBackground(std::move(photo));
    EXPECT_EQ(m.CardWidth(), 1500);
    EXPECT_EQ(m.CardHeight(), 1125);
    EXPECT_EQ(m.Background().Picture.Width(), 8);
    EXPECT_TRUE(m.Modified());
    EXPECT_EQ(m.UndoDepth(), 1u);
    EXPECT_EQ(m.UndoName(), "Change Background");

    m.Undo();
    EXPECT_EQ(m.CardWidth(), 1000);
    EXPECT_EQ(m.CardHeight(), 1500);
    EXPECT_EQ(m.Background().Picture.Width(), 4);
    EXPECT_EQ(m.Background().Left, 0);
    EXPECT_EQ(m.Count(), 4); // the objects stay
    m.Redo();
    EXPECT_EQ(m.CardWidth(), 1500);
    EXPECT_EQ(m.Background().Picture.Width(), 8);
    EXPECT_EQ(kinds, (std::vector<CardChangeKind>{CardChangeKind::Background, CardChangeKind::Background,
                                                  CardChangeKind::Background}));
}
