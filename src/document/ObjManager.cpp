// SPDX-License-Identifier: GPL-3.0-or-later
#include "document/ObjManager.h"

#include "document/CardView.h"
#include "document/TextObject.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace morvaine {

namespace {

Rect Bounds(const CardObject& o)
{
    // The far edges are summed in 64 bits before narrowing to int32, so a large Left plus Width
    // does not overflow in the addition itself.
    return {o.Left, o.Top, int32_t(int64_t(o.Left) + o.Width), int32_t(int64_t(o.Top) + o.Height)};
}

} // namespace

void SwapContents(CardObject& a, CardObject& b)
{
    // Objects of different kinds stay untouched, with not even their rectangles exchanged; callers
    // that swap a step's object with the card rely on the kinds matching.
    if (a.Kind != b.Kind)
        return;
    std::swap(a.Left, b.Left);
    std::swap(a.Top, b.Top);
    std::swap(a.Width, b.Width);
    std::swap(a.Height, b.Height);
    // The rectangle is exchanged for every kind, but contents only for pictures and texts; any
    // other kind trades just its place and size.
    if (a.Kind == KindImage) {
        auto &x = static_cast<ImageObject&>(a), &y = static_cast<ImageObject&>(b);
        x.SwapPictures(y);
    } else if (a.Kind == KindText) {
        auto &x = static_cast<TextObject&>(a), &y = static_cast<TextObject&>(b);
        std::swap(x.Lines, y.Lines);
        std::swap(x.Font, y.Font);
        std::swap(x.Arrangement, y.Arrangement);
    }
}

Rect Union(const Rect& a, const Rect& b)
{
    // An empty side adds nothing, so a change with no old selection frame repaints only the new
    // one.
    if (a.IsEmpty())
        return b;
    if (b.IsEmpty())
        return a;
    return {std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
            std::max(a.Bottom, b.Bottom)};
}

Point ThumbnailSize(int32_t cardWidth, int32_t cardHeight)
{
    // A card without a positive size still gets a square 150 by 150 thumbnail.
    if (cardWidth <= 0 || cardHeight <= 0)
        return {150, 150};
    // The longer side takes 150 and the shorter scales with it: a 1500 by 1000 card gives 150 by
    // 100. The max with 1 keeps a very thin card at one pixel, since 10 * 150 / 10000 would give
    // 0.
    if (cardWidth > cardHeight)
        return {150, std::max<int32_t>(1, int32_t(int64_t(cardHeight) * 150 / cardWidth))};
    return {std::max<int32_t>(1, int32_t(int64_t(cardWidth) * 150 / cardHeight)), 150};
}

ObjManager::ObjManager()
{
    // On construction count_ is 0, so Clear's "before" area is empty and only the new blank card
    // is announced.
    Clear();
}

ObjManager::~ObjManager()
{
    // Objects are released from the top of the stack down to the background.
    for (int32_t i = count_ - 1; i >= 0; --i)
        items_[size_t(i)].reset();
}

void ObjManager::ResetObjects()
{
    for (int32_t i = count_ - 1; i >= 0; --i)
        items_[size_t(i)].reset();
    auto background = std::make_unique<ImageObject>();
    // The blank background is a white 10 by 15 picture stretched over a 1000 by 1500 card; the
    // 0xFF fill makes every pixel white.
    background->Picture = Dib(10, 15, 24);
    std::fill(background->Picture.Bits(), background->Picture.Bits() + background->Picture.ImageSize(), 0xFF);
    background->Width = 1000;
    background->Height = 1500;
    items_[0] = std::move(background);
    count_ = 1;
    // -1 means "the top object", which on a card holding only the background means no selected
    // object.
    selected_ = -1;
    ClearUndo();
    modified_ = false;
}

void ObjManager::Clear()
{
    // The old card's area is taken before the reset so the announcement covers both the old size
    // and the new.
    const Rect before = count_ > 0 ? Rect{0, 0, CardWidth(), CardHeight()} : Rect{};
    ResetObjects();
    Announce(CardChangeKind::Whole, Union(before, {0, 0, CardWidth(), CardHeight()}));
}

void ObjManager::Exchange(ObjManager& other)
{
    if (&other == this)
        return;
    // Both sizes are read before the swap; the union covers either card's area, and each manager
    // announces it to its own listeners, which the swap leaves in place.
    const Rect before = Rect{0, 0, CardWidth(), CardHeight()};
    const Rect otherBefore = Rect{0, 0, other.CardWidth(), other.CardHeight()};
    std::swap(items_, other.items_);
    std::swap(count_, other.count_);
    std::swap(selected_, other.selected_);
    std::swap(fileName_, other.fileName_);
    std::swap(modified_, other.modified_);
    std::swap(undo_, other.undo_);
    std::swap(redo_, other.redo_);
    Announce(CardChangeKind::Whole, Union(before, otherBefore));
    other.Announce(CardChangeKind::Whole, Union(before, otherBefore));
}

void ObjManager::SetModified(bool modified)
{
    // Only a real change is announced, so saving an unmodified card sends nothing.
    if (modified == modified_)
        return;
    modified_ = modified;
    Announce(CardChangeKind::Modified, {});
}

Rect ObjManager::SelectionArea() const
{
    if (count_ < 2 || selected_ == NoSelection)
        return {};
    // -1 and 0 both stand for the top object: with 4 entries and selected_ -1 the frame is that of
    // entry 3. The background itself never has a selection frame.
    const int32_t i = selected_ <= 0 || selected_ >= count_ ? count_ - 1 : selected_;
    return Bounds(*items_[size_t(i)]);
}

int ObjManager::AddListener(Listener listener)
{
    listeners_.emplace_back(nextListener_, std::move(listener));
    // Ids start at 1 and only grow, so an id taken off is never handed out again.
    return nextListener_++;
}

void ObjManager::RemoveListener(int id)
{
    std::erase_if(listeners_, [id](const auto& l) { return l.first == id; });
}

void ObjManager::Announce(CardChangeKind kind, const Rect& area)
{
    const CardChange change{kind, area};
    // A listener may add or remove listeners: call those there were.
    const auto listeners = listeners_;
    for (const auto& l : listeners)
        l.second(change);
}

void ObjManager::SetCardSize(int32_t w, int32_t h, std::string name)
{
    const Rect before{0, 0, CardWidth(), CardHeight()};
    UndoStep step;
    step.Kind = UndoCardSize;
    step.Name = std::move(name);
    // The step records the size as it was; Undo swaps it back through Apply.
    step.Width = CardWidth();
    step.Height = CardHeight();
    // The background entry's size is the card's size, so setting it resizes the card.
    items_[0]->Width = w;
    items_[0]->Height = h;
    modified_ = true;
    Push(std::move(step));
    Announce(CardChangeKind::CardSize, Union(before, {0, 0, w, h}));
}

void ObjManager::SetBackground(const ImageObject& source)
{
    // Only size and picture are carried over; the copy is then handled by the moving overload.
    ImageObject copy;
    copy.Width = source.Width;
    copy.Height = source.Height;
    copy.Picture = source.Picture;
    SetBackground(std::move(copy));
}

void ObjManager::SetBackground(ImageObject&& source)
{
    const Rect before{0, 0, CardWidth(), CardHeight()};
    auto& bg = static_cast<ImageObject&>(*items_[0]);
    bg.Width = source.Width;
    bg.Height = source.Height;
    bg.Picture = std::move(source.Picture);
    // No undo step is pushed here, so what was in the history stays as it was.
    modified_ = true;
    Announce(CardChangeKind::Background, Union(before, {0, 0, CardWidth(), CardHeight()}));
}

void ObjManager::AddRead(std::unique_ptr<CardObject> object)
{
    if (count_ < Capacity) {
        // Placed where its size was not known to fit: keep its far edges in range.
        if (object)
            object->SetSize(object->Width, object->Height);
        items_[size_t(count_)] = std::move(object);
        // The new object becomes the selection, at the place it now fills at the top.
        selected_ = count_;
        ++count_;
    }
    // Even when the card is full and the object is dropped on return, the card is marked modified.
    modified_ = true;
}

void ObjManager::ReplaceBackground(ImageObject&& source, std::string name)
{
    const Rect before{0, 0, CardWidth(), CardHeight()};
    // The step keeps the background as it was; Undo swaps it back.
    auto kept = std::make_unique<ImageObject>();
    kept->Width = source.Width;
    kept->Height = source.Height;
    kept->Picture = std::move(source.Picture);
    // `kept` holds the new picture until this swap: afterwards the card shows it and `kept` holds
    // the old background, which the step takes.
    SwapContents(*items_[0], *kept);
    UndoStep step;
    step.Kind = UndoContent;
    step.Name = std::move(name);
    step.Index = 0;
    step.Object = std::move(kept);
    modified_ = true;
    Push(std::move(step));
    Announce(CardChangeKind::Background, Union(before, {0, 0, CardWidth(), CardHeight()}));
}

bool ObjManager::Add(std::unique_ptr<CardObject> object, std::string name)
{
    if (!object)
        return false;
    if (count_ >= Capacity) {
        // A full card drops the object; it still counts as a change, and what
        // could be undone before is gone, as with the single undo of old.
        ClearUndo();
        modified_ = true;
        Announce(CardChangeKind::Modified, {});
        return false;
    }
    // The old selection frame is taken first, so the announced area covers both it and the new
    // object's frame.
    const Rect before = SelectionArea();
    AddRead(std::move(object));
    UndoStep step;
    step.Kind = UndoAdd;
    step.Name = std::move(name);
    // AddRead put the object at count_ - 1 after raising count_, so the step names its place for
    // Undo to take it off again.
    step.Index = count_ - 1;
    Push(std::move(step));
    Announce(CardChangeKind::Added, Union(before, SelectionArea()));
    return true;
}

const CardObject* ObjManager::GetSelected()
{
    if (count_ < 2 || selected_ == NoSelection)
        return nullptr;
    // Reading the selection also fixes -1 and 0 to the top's real index: with 3 entries and
    // selected_ 0, selected_ becomes 2.
    if (selected_ <= 0 || selected_ >= count_)
        selected_ = count_ - 1;
    return items_[size_t(selected_)].get();
}

const ImageObject* ObjManager::SelectedImage()
{
    const CardObject* o = GetSelected();
    return o && o->Kind == KindImage ? static_cast<const ImageObject*>(o) : nullptr;
}

const TextObject* ObjManager::SelectedText()
{
    const CardObject* o = GetSelected();
    return o && o->Kind == KindText ? static_cast<const TextObject*>(o) : nullptr;
}

void ObjManager::Select(int32_t index)
{
    // Choosing the same place again announces nothing.
    if (index == selected_)
        return;
    const Rect before = SelectionArea();
    selected_ = index;
    Announce(CardChangeKind::Selection, Union(before, SelectionArea()));
}

bool ObjManager::SelectAt(int32_t x, int32_t y, bool below)
{
    // With `below`, the search starts under the current selection, so repeated clicks at one point
    // step down through the stacked objects: 5 entries, selected 3, start at 2. Otherwise it
    // starts at the top.
    const int32_t start = below && selected_ < count_ ? selected_ - 1 : count_ - 1;
    // The loop stops at 1, so the background is never picked by a click.
    for (int32_t i = start; i >= 1; --i)
        if (items_[size_t(i)]->Contains(x, y)) {
            Select(i);
            return true;
        }
    // A click that hits nothing selects the top object and reports false.
    Select(count_ - 1);
    return false;
}

bool ObjManager::IsSelectionCoveredAt(int32_t x, int32_t y) const
{
    // Only objects stacked above the selected place are looked at, down to entry 1.
    for (int32_t i = count_ - 1; i > selected_ && i >= 1; --i)
        if (items_[size_t(i)]->Contains(x, y))
            return true;
    return false;
}

void ObjManager::MoveSelected(int32_t left, int32_t top, std::string name)
{
    // -1 and NoSelection do nothing here; callers wanting the "top object" meaning go through
    // GetSelected first.
    if (selected_ < 0 || selected_ >= count_)
        return;
    CardObject& o = Selection();
    const Rect before = Bounds(o);
    UndoStep step;
    step.Kind = UndoMove;
    step.Name = std::move(name);
    step.Index = selected_;
    step.Left = o.Left;
    step.Top = o.Top;
    o.Left = left;
    o.Top = top;
    modified_ = true;
    Push(std::move(step));
    Announce(CardChangeKind::Bounds, Union(before, Bounds(o)));
}

void ObjManager::NudgeSelected(int32_t dx, int32_t dy, bool join, std::string name)
{
    // GetSelected turns -1 or 0 into the top's index, so Selection below refers to a real object.
    if (!GetSelected())
        return;
    CardObject& o = Selection();
    // The sum is clamped to the int32 range, so a nudge past INT32_MAX stops there instead of
    // wrapping.
    auto clampAdd = [](int32_t v, int32_t d) { return int32_t(std::clamp<int64_t>(int64_t(v) + d, INT32_MIN, INT32_MAX)); };
    const int32_t left = clampAdd(o.Left, dx), top = clampAdd(o.Top, dy);
    // Folding needs the last step to be a move of this same object with nothing undone since; then
    // no step is pushed and that step's recorded place still holds where the run began.
    const bool fold = join && redo_.empty() && !undo_.empty() && undo_.back().Kind == UndoMove &&
                      undo_.back().Index == selected_;
    if (!fold) {
        MoveSelected(left, top, std::move(name));
        return;
    }
    // The step keeps the place the run started from.
    const Rect before = Bounds(o);
    o.Left = left;
    o.Top = top;
    modified_ = true;
    Announce(CardChangeKind::Bounds, Union(before, Bounds(o)));
}

void ObjManager::RememberSelected(std::string name)
{
    UndoStep step;
    step.Kind = UndoContent;
    step.Name = std::move(name);
    step.Index = selected_;
    // A full clone is kept, since an UndoContent step swaps the whole object back.
    step.Object = Selection().Clone();
    Push(std::move(step));
}

void ObjManager::ResizeSelected(int32_t w, int32_t h, std::string name)
{
    if (selected_ < 0 || selected_ >= count_)
        return;
    CardObject& o = Selection();
    const Rect before = Bounds(o);
    if (o.Kind == KindText) {
        // A text takes the font size that fits: its contents change.
        if (selected_ >= 1)
            RememberSelected(std::move(name));
        FitTextToSize(static_cast<TextObject&>(o), w, h);
    } else {
        UndoStep step;
        step.Kind = UndoResize;
        step.Name = std::move(name);
        step.Index = selected_;
        step.Width = o.Width;
        step.Height = o.Height;
        // A zero side becomes 100 and a negative one loses its sign: w = -40 gives 40. The
        // absolute value is taken in 64 bits so the lowest int32 does not overflow.
        o.SetSize(w == 0 ? 100 : std::abs(int64_t(w)), h == 0 ? 100 : std::abs(int64_t(h)));
        Push(std::move(step));
    }
    modified_ = true;
    Announce(o.Kind == KindText ? CardChangeKind::Contents : CardChangeKind::Bounds, Union(before, Bounds(o)));
}

void ObjManager::SetSelectedBounds(const Rect& rect, std::string name)
{
    if (selected_ < 0 || selected_ >= count_)
        return;
    CardObject& o = Selection();
    const Rect before = Bounds(o);
    // The size comes from the corners in either order, in 64 bits: Left 10 and Right -30 give 40;
    // equal Top and Bottom give 0, which becomes 100 below.
    const int64_t cw = std::abs(int64_t(rect.Right) - rect.Left), ch = std::abs(int64_t(rect.Bottom) - rect.Top);
    const int64_t c = cw == 0 ? 100 : cw, d = ch == 0 ? 100 : ch;
    if (o.Kind == KindText) {
        if (selected_ >= 1)
            RememberSelected(std::move(name));
        o.Left = rect.Left;
        o.Top = rect.Top;
        // The text's place is set before fitting, since the allowed extent is measured from its
        // new left and top edges.
        FitTextToSize(static_cast<TextObject&>(o), ClampExtent(o.Left, c), ClampExtent(o.Top, d));
    } else {
        UndoStep step;
        // The step keeps place and size together, so one Undo restores both.
        step.Kind = UndoBounds;
        step.Name = std::move(name);
        step.Index = selected_;
        step.Left = o.Left;
        step.Top = o.Top;
        step.Width = o.Width;
        step.Height = o.Height;
        o.Left = rect.Left;
        o.Top = rect.Top;
        o.SetSize(c, d);
        Push(std::move(step));
    }
    modified_ = true;
    Announce(o.Kind == KindText ? CardChangeKind::Contents : CardChangeKind::Bounds, Union(before, Bounds(o)));
}

void ObjManager::ChangeOrder(int how, std::string name)
{
    // Reordering needs at least two objects over the background; an unknown `how` does nothing.
    if (count_ < 3 || how < OrderTop || how > OrderDown)
        return;
    const CardObject* q = GetSelected();
    if (!q)
        return;
    const int32_t s = selected_;
    // Overlap is strict, in 64 bits: rectangles that only touch at an edge do not count.
    auto overlaps = [q](const CardObject& o) {
        return int64_t(o.Left) < int64_t(q->Left) + q->Width && int64_t(o.Left) + o.Width > q->Left &&
               int64_t(o.Top) < int64_t(q->Top) + q->Height && int64_t(o.Top) + o.Height > q->Top;
    };
    int32_t t;
    switch (how) {
    case OrderTop:
        if (s >= count_ - 1)
            return;
        t = count_ - 1;
        break;
    case OrderBottom:
        if (s <= 1)
            return;
        t = 1;
        break;
    case OrderUp:
        if (s >= count_ - 1)
            return;
        t = count_ - 1;
        // Up goes past the first higher object that overlaps the selection, or to the top when
        // none does.
        for (int32_t i = s + 1; i < count_; ++i)
            if (overlaps(*items_[size_t(i)])) {
                t = i;
                break;
            }
        break;
    default: // OrderDown
        if (s <= 1)
            return;
        t = 1;
        for (int32_t i = s - 1; i >= 1; --i)
            if (overlaps(*items_[size_t(i)])) {
                t = i;
                break;
            }
        break;
    }
    UndoStep step;
    step.Kind = UndoOrder;
    step.Name = std::move(name);
    step.OldIndex = s;
    step.Index = t;
    // After removal the objects above s move down one, so inserting at t lands just past the
    // overlapping object: [bg, A, Q, B, C, D] with s = 2 and C at 4 overlapping gives [bg, A, B,
    // C, Q, D]. Down works the same way: Q from 4 with B at 2 overlapping gives [bg, A, Q, B, C,
    // D].
    InsertAt(t, RemoveAt(s));
    selected_ = t;
    modified_ = true;
    Push(std::move(step));
    // Only the moved object's rectangle is announced, since the order changes no other pixels.
    Announce(CardChangeKind::Order, Bounds(*items_[size_t(t)]));
}

void ObjManager::ReplaceSelected(std::unique_ptr<CardObject> edited, std::string name)
{
    // The kinds must match because SwapContents leaves objects of different kinds untouched.
    if (!edited || !GetSelected() || edited->Kind != Selection().Kind)
        return;
    const Rect before = Bounds(Selection());
    UndoStep step;
    step.Kind = UndoContent;
    step.Name = std::move(name);
    step.Index = selected_;
    // The object stays where it is in memory; the step takes what it held.
    SwapContents(Selection(), *edited);
    step.Object = std::move(edited);
    modified_ = true;
    Push(std::move(step));
    Announce(CardChangeKind::Contents, Union(before, Bounds(Selection())));
}

void ObjManager::DeleteSelected(std::string name)
{
    if (!GetSelected())
        return;
    const Rect before = SelectionArea();
    UndoStep step;
    step.Kind = UndoDelete;
    step.Name = std::move(name);
    step.Index = selected_;
    // The step owns the removed object and remembers its place, so Undo can put it back at the
    // same height in the stack.
    step.Object = RemoveAt(selected_);
    // -1 then means the new top object, so the area after covers its frame as well as the deleted
    // one.
    selected_ = -1;
    modified_ = true;
    Push(std::move(step));
    Announce(CardChangeKind::Removed, Union(before, SelectionArea()));
}

std::unique_ptr<CardObject> ObjManager::RemoveAt(int32_t index)
{
    // The background at 0 and places beyond the top are refused with null.
    if (index < 1 || index > count_ - 1)
        return nullptr;
    std::unique_ptr<CardObject> removed = std::move(items_[size_t(index)]);
    // Everything above moves down one; the last slot is left holding a moved-from, empty pointer.
    for (int32_t i = index; i < count_ - 1; ++i)
        items_[size_t(i)] = std::move(items_[size_t(i + 1)]);
    --count_;
    return removed;
}

bool ObjManager::InsertAt(int32_t index, std::unique_ptr<CardObject> object)
{
    // `index` may equal count_, which puts the object on top; 0 is refused so nothing goes under
    // the background.
    if (index < 1 || index > count_ || count_ >= Capacity || !object)
        return false;
    // Objects from the top down to `index` move up one to open the slot.
    for (int32_t i = count_; i > index; --i)
        items_[size_t(i)] = std::move(items_[size_t(i - 1)]);
    items_[size_t(index)] = std::move(object);
    ++count_;
    return true;
}

void ObjManager::Draw(CardView& view) const
{
    // Drawing runs from the background upward, so later entries cover earlier ones; objects
    // outside the view are skipped.
    for (int32_t i = 0; i < count_; ++i) {
        const CardObject& o = *items_[size_t(i)];
        if (view.IntersectsView(o.Left, o.Top, int32_t(int64_t(o.Left) + o.Width), int32_t(int64_t(o.Top) + o.Height)))
            o.Draw(view);
    }
}

void ObjManager::RenderToBitmap(Dib& bitmap) const
{
    if (bitmap.Empty() || CardWidth() <= 0 || CardHeight() <= 0)
        return;
    Canvas canvas(bitmap);
    CardView view;
    view.canvas = &canvas;
    view.CardExtent = {CardWidth(), CardHeight()};
    // The larger ratio makes the whole card fit: a 1000 by 1500 card into a 100 by 150 bitmap
    // gives scale 10 and extent 100 by 150; into 200 by 100 it gives scale 15 and extent 66 by
    // 100, the rest of the bitmap untouched.
    const double scale =
        std::max(double(CardWidth()) / bitmap.Width(), double(CardHeight()) / bitmap.Height());
    view.DeviceExtent = {std::max(1, int32_t(CardWidth() / scale)), std::max(1, int32_t(CardHeight() / scale))};
    Draw(view);
}

Dib ObjManager::MakeThumbnail() const
{
    const Point size = ThumbnailSize(CardWidth(), CardHeight());
    Dib thumb(size.x, size.y, 32);
    // The bitmap is filled white first, so any part the card does not cover stays white before the
    // conversion to 24 bits.
    std::fill(thumb.Bits(), thumb.Bits() + thumb.ImageSize(), 0xFF);
    RenderToBitmap(thumb);
    return thumb.To24Bit();
}

} // namespace morvaine
