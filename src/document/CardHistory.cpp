// SPDX-License-Identifier: GPL-3.0-or-later
// The card's undo history: steps pushed by the changes, applied back and
// forth by Undo and Redo.
#include "document/ObjManager.h"

#include <algorithm>
#include <numeric>
#include <utility>

namespace morvaine {

namespace {

// The right and bottom edges are summed in 64 bits before being narrowed to 32.
Rect Bounds(const CardObject& o)
{
    return {o.Left, o.Top, int32_t(int64_t(o.Left) + o.Width), int32_t(int64_t(o.Top) + o.Height)};
}

} // namespace

// Only image steps count toward the budget, as picture plus mask bytes. Every other step counts as
// 0.
size_t UndoStep::Bytes() const
{
    if (!Object || Object->Kind != KindImage)
        return 0;
    const auto& image = static_cast<const ImageObject&>(*Object);
    return image.Picture.ImageSize() + image.Mask.ImageSize();
}

void ObjManager::ClearUndo()
{
    undo_.clear();
    redo_.clear();
}

// A new change clears the redo list. The oldest steps are dropped until the list fits both
// HistoryDepth and HistoryBudget. A single step over the budget still stays, once every older step
// has been dropped.
void ObjManager::Push(UndoStep step)
{
    undo_.push_back(std::move(step));
    redo_.clear();
    size_t bytes = 0;
    for (const UndoStep& s : undo_)
        bytes += s.Bytes();
    // The newest step always stays, so the last change can be undone whatever
    // it holds.
    size_t drop = 0;
    while (undo_.size() - drop > 1 && (undo_.size() - drop > HistoryDepth || bytes > HistoryBudget))
        bytes -= undo_[drop++].Bytes();
    undo_.erase(undo_.begin(), undo_.begin() + std::ptrdiff_t(drop));
}

// Each case swaps the card's values with the step's values, so the same call both undoes and
// redoes. It returns the kind of change to announce.
CardChangeKind ObjManager::Apply(UndoStep& step, bool undoing)
{
    const bool valid = step.Index >= 0 && step.Index < count_;
    switch (step.Kind) {
    case UndoCardSize:
        std::swap(items_[0]->Width, step.Width);
        std::swap(items_[0]->Height, step.Height);
        return CardChangeKind::CardSize;
    case UndoAdd:
    // Whether the step holds an object decides the direction, and applying the step switches it.
    // An add undone removes the object; redone, it inserts the object again.
    case UndoDelete:
        // The step holds the object while it is off the card.
        if (step.Object) {
            // The selection moves to the inserted object only when InsertAt reports success.
            if (InsertAt(step.Index, std::move(step.Object)))
                selected_ = step.Index;
            return CardChangeKind::Added;
        }
        step.Object = RemoveAt(step.Index);
        selected_ = -1;
        return CardChangeKind::Removed;
    case UndoMove:
        if (valid) {
            std::swap(items_[size_t(step.Index)]->Left, step.Left);
            std::swap(items_[size_t(step.Index)]->Top, step.Top);
        }
        return CardChangeKind::Bounds;
    case UndoResize:
        if (valid) {
            std::swap(items_[size_t(step.Index)]->Width, step.Width);
            std::swap(items_[size_t(step.Index)]->Height, step.Height);
        }
        return CardChangeKind::Bounds;
    case UndoBounds:
        if (valid) {
            CardObject& o = *items_[size_t(step.Index)];
            std::swap(o.Left, step.Left);
            std::swap(o.Top, step.Top);
            std::swap(o.Width, step.Width);
            std::swap(o.Height, step.Height);
        }
        return CardChangeKind::Bounds;
    case UndoOrder:
        // Undoing moves the object from Index back to OldIndex, and redoing moves it the other
        // way. Position 0, the background, is never moved.
        if (undoing) {
            if (valid && step.Index >= 1)
                InsertAt(step.OldIndex, RemoveAt(step.Index));
        } else if (step.OldIndex >= 1 && step.OldIndex < count_) {
            InsertAt(step.Index, RemoveAt(step.OldIndex));
            selected_ = step.Index;
        }
        return CardChangeKind::Order;
    case UndoContent:
        // Contents are swapped only between objects of the same kind. Otherwise the step is left
        // as it is.
        if (step.Object && valid && step.Object->Kind == items_[size_t(step.Index)]->Kind)
            SwapContents(*items_[size_t(step.Index)], *step.Object);
        // The background's step may also change the card's size.
        return step.Index == 0 ? CardChangeKind::Background : CardChangeKind::Contents;
    default: return CardChangeKind::Modified;
    }
}

namespace {

// The area a step touches: its object where it was and where it is.
Rect StepArea(const ObjManager& card, const UndoStep& step)
{
    // Called both before and after Apply, so the union covers an object both where it was and
    // where it is.
    Rect area;
    if (step.Kind == UndoCardSize)
        return {0, 0, std::max(card.CardWidth(), step.Width), std::max(card.CardHeight(), step.Height)};
    // For an order step, the object at the higher position is taken. A step on index 0 (the
    // background) adds no object bounds.
    if (const CardObject* o = card.Item(step.Kind == UndoOrder ? std::max(step.Index, step.OldIndex) : step.Index);
        o && step.Index >= 1)
        area = Union(area, Bounds(*o));
    if (step.Kind == UndoOrder)
        if (const CardObject* o = card.Item(std::min(step.Index, step.OldIndex)); o && step.OldIndex >= 1)
            area = Union(area, Bounds(*o));
    if (step.Object)
        area = Union(area, Bounds(*step.Object));
    return area;
}

} // namespace

// The step moves to the redo list. The announced area joins the selection and step areas from
// before and after Apply.
void ObjManager::Undo()
{
    if (undo_.empty())
        return;
    UndoStep step = std::move(undo_.back());
    undo_.pop_back();
    const Rect before = Union(SelectionArea(), StepArea(*this, step));
    const CardChangeKind kind = Apply(step, true);
    const Rect area = Union(before, Union(SelectionArea(), StepArea(*this, step)));
    redo_.push_back(std::move(step));
    Announce(kind, area);
}

// Mirrors Undo, moving the step from the redo list back to the undo list.
void ObjManager::Redo()
{
    if (redo_.empty())
        return;
    UndoStep step = std::move(redo_.back());
    redo_.pop_back();
    const Rect before = Union(SelectionArea(), StepArea(*this, step));
    const CardChangeKind kind = Apply(step, false);
    const Rect area = Union(before, Union(SelectionArea(), StepArea(*this, step)));
    undo_.push_back(std::move(step));
    Announce(kind, area);
}

} // namespace morvaine
