// SPDX-License-Identifier: GPL-3.0-or-later
#include "document/ObjManager.h"
#include "document/TextObject.h"

#include <gtest/gtest.h>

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
