// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "document/CardObject.h"
#include "document/ImageObject.h"
#include "platform/Dib.h"
#include "platform/Geometry.h"

#include <array>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace morvaine {

class CardView;
class TextObject;

enum : uint8_t {
    UndoNone = 0,
    UndoCardSize = 1,
    UndoDelete = 2,
    UndoMove = 3,
    UndoResize = 4,
    UndoBounds = 5,
    UndoOrder = 6,
    UndoContent = 7,
    UndoAdd = 8,
};

enum : int { OrderTop = 0, OrderBottom = 1, OrderUp = 2, OrderDown = 3 };

// What a change to the card touched.
enum class CardChangeKind : uint8_t {
    Added,      // an object was put on the card
    Removed,    // an object was taken off
    Bounds,     // an object moved or took another size
    Order,      // an object went up or down the stack
    Contents,   // a picture, a mask or a text changed
    Background, // the background picture was replaced
    CardSize,   // the card took another size
    Selection,  // another object is selected
    Whole,      // the card was replaced as a whole (cleared, read from a file)
    Modified,   // only the modified mark changed (the card was saved, say)
};

// One announced change: what changed and the card area (card units) whose
// pixels it touched, covering the selection frame before and after it. Empty
// when no pixel changed.
struct CardChange {
    CardChangeKind Kind;
    Rect Area;
};

// One step of the undo history: what Undo needs to turn the card back, and,
// once undone, what Redo needs to do it again. The step swaps its record with
// the card each time it is applied.
struct UndoStep {
    uint8_t Kind = UndoNone;
    std::string Name;
    int32_t Index = 0;
    int32_t OldIndex = 0;
    int32_t Left = 0, Top = 0, Width = 0, Height = 0;
    std::unique_ptr<CardObject> Object;
    // Bytes of picture and mask the step holds.
    size_t Bytes() const;
};

// The open card: a stack of at most 256 objects whose first entry is the
// background picture (its size is the card's size), the selection and the
// undo history. It is the only way to change the card: every change marks
// it modified and is announced to the listeners.
class ObjManager {
public:
    static constexpr int Capacity = 256;
    // The history keeps this many steps at most, and drops its oldest steps
    // while the pictures it holds take more than HistoryBudget bytes.
    static constexpr size_t HistoryDepth = 100;
    size_t HistoryBudget = size_t(512) << 20;

    ObjManager();
    ~ObjManager();
    ObjManager(const ObjManager&) = delete;
    ObjManager& operator=(const ObjManager&) = delete;

    // Called after every change, in the order they were added. The number
    // returned takes the listener off again.
    using Listener = std::function<void(const CardChange&)>;
    int AddListener(Listener listener);
    void RemoveListener(int id);

    int32_t Count() const { return count_; }
    // The object at a place in the stack (0 is the background); null outside.
    const CardObject* Item(int32_t index) const
    {
        return index >= 0 && index < count_ ? items_[size_t(index)].get() : nullptr;
    }
    // The selected place; -1 or 0 stand for "the top object", NoSelection
    // for none at all (after ClearSelection).
    static constexpr int32_t NoSelection = -2;
    int32_t SelectedIndex() const { return selected_; }
    bool Modified() const { return modified_; }
    void SetModified(bool modified);
    const std::string& FileName() const { return fileName_; }
    void SetFileName(std::string fileName) { fileName_ = std::move(fileName); }

    void Clear();
    // Trades everything the card holds (objects, selection, history, name,
    // modified mark) with `other`; the listeners and history budget stay with
    // each manager. Both announce a Whole change. An editor showing one of
    // several cards through one manager swaps them in and out with this.
    void Exchange(ObjManager& other);
    const ImageObject& Background() const { return static_cast<const ImageObject&>(*items_[0]); }
    int32_t CardWidth() const { return items_[0]->Width; }
    int32_t CardHeight() const { return items_[0]->Height; }

    void SetCardSize(int32_t w, int32_t h, std::string name = "Change Size");
    void SetBackground(const ImageObject& source);
    // The same, taking the picture over instead of copying it.
    void SetBackground(ImageObject&& source);
    // Size and picture of the background replaced as one step that Undo
    // takes back.
    void ReplaceBackground(ImageObject&& source, std::string name = "Change Background");
    // Puts an object on top and selects it; false when the card is full (the
    // object is dropped).
    bool Add(std::unique_ptr<CardObject> object, std::string name = "Insert");
    // The selected object, the top one when none is chosen; null on a card
    // without objects, or when the selection was cleared.
    const CardObject* GetSelected();
    // The same when it is a picture, or a text; null otherwise.
    const ImageObject* SelectedImage();
    const TextObject* SelectedText();
    void Select(int32_t index);
    // No object is selected until one is chosen again.
    void ClearSelection() { Select(NoSelection); }
    bool SelectAt(int32_t x, int32_t y, bool below);
    bool IsSelectionCoveredAt(int32_t x, int32_t y) const;
    void MoveSelected(int32_t left, int32_t top, std::string name = "Move");
    // Moves the selected object by (dx, dy). With `join`, a move that follows
    // this object's own last move (nothing between them in the history) is
    // folded into that step, so a run of nudges undoes at once.
    void NudgeSelected(int32_t dx, int32_t dy, bool join, std::string name = "Move");
    void ResizeSelected(int32_t w, int32_t h, std::string name = "Change Size");
    void SetSelectedBounds(const Rect& rect, std::string name = "Resize");
    void ChangeOrder(int how, std::string name = "Change Order");
    // Replaces the selected object by an edited copy of it (same kind): a new
    // picture or mask, a changed text. The object as it was is kept for Undo.
    void ReplaceSelected(std::unique_ptr<CardObject> edited, std::string name);
    void DeleteSelected(std::string name = "Delete");

    bool CanUndo() const { return !undo_.empty(); }
    bool CanRedo() const { return !redo_.empty(); }
    // The kind and name of the step Undo (Redo) would take back (do again).
    uint8_t UndoKind() const { return undo_.empty() ? uint8_t(UndoNone) : undo_.back().Kind; }
    std::string UndoName() const { return undo_.empty() ? std::string() : undo_.back().Name; }
    std::string RedoName() const { return redo_.empty() ? std::string() : redo_.back().Name; }
    size_t UndoDepth() const { return undo_.size(); }
    size_t RedoDepth() const { return redo_.size(); }
    void Undo();
    void Redo();
    void ClearUndo();

    void Draw(CardView& view) const;
    // Draws the whole card as large as fits into a 32-bit bitmap, keeping its
    // proportions, anchored at the top-left; the rest keeps its pixels.
    void RenderToBitmap(Dib& bitmap) const;

    // Both raise Error, naming the file, and show nothing. A save writes a
    // temporary file beside the target and renames it over the old card only
    // when complete, so a failure never loses the old file. A load starts
    // from a blank card and returns false for a file that is no card file;
    // one that fails part way keeps what was read before the failure.
    void SaveToFile(const std::string& fileName);
    bool LoadFromFile(const std::string& fileName);
    // The same from the bytes of a card file held in memory (a face of a
    // folded card); `name` is the file named in messages and kept as the
    // card's name.
    bool LoadFromMemory(std::span<const uint8_t> bytes, const std::string& name);

    // The thumbnail a card file of this card gets: 150 pixels on the longer side.
    Dib MakeThumbnail() const;

private:
    std::array<std::unique_ptr<CardObject>, Capacity> items_;
    int32_t count_ = 0;
    int32_t selected_ = -1;
    std::string fileName_;
    bool modified_ = false;
    std::vector<UndoStep> undo_, redo_;
    std::vector<std::pair<int, Listener>> listeners_;
    int nextListener_ = 1;

    CardObject& Selection() { return *items_[size_t(selected_)]; }
    std::unique_ptr<CardObject> RemoveAt(int32_t index);
    bool InsertAt(int32_t index, std::unique_ptr<CardObject> object);
    void LoadRecords(class ByteReader& in);
    // Reads a card through the reader `open` hands to its argument.
    bool LoadFrom(const std::string& fileName,
                  const std::function<void(const std::function<void(ByteReader&)>&)>& open);
    void ResetObjects();
    // Keeps the selected object as it is for Undo, before it is changed in
    // place.
    void RememberSelected(std::string name);
    // Puts a read object on top without a history step or an announcement.
    void AddRead(std::unique_ptr<CardObject> object);
    // The selection frame's area as it is now; empty without a selection.
    Rect SelectionArea() const;
    void Announce(CardChangeKind kind, const Rect& area);
    // Pushes a new step, dropping redo steps and the oldest steps beyond the
    // bounds.
    void Push(UndoStep step);
    // Swaps the step's record with the card; the kind of change it made.
    CardChangeKind Apply(UndoStep& step, bool undoing);
};

// Fills bitmap with the thumbnail and size with the card's width and height
// from a card file's header; leaves both untouched, and returns false, when it
// is not a card file. Other failures raise Error. True when both were read.
bool ReadCardPreview(const std::string& fileName, Dib& bitmap, Point& size);

// An object's record exactly as a card file stores it (kind, rectangle and
// contents), so an object can travel on its own, on the clipboard say.
std::vector<uint8_t> ObjectRecord(const CardObject& object);
// The object such a record holds; null when its kind is none we know.
// Raises Error for a record cut short or damaged.
std::unique_ptr<CardObject> ObjectFromRecord(std::span<const uint8_t> record);

// Exchanges the rectangles and contents of two objects of the same kind;
// objects of different kinds stay as they are.
void SwapContents(CardObject& a, CardObject& b);

// The smallest rectangle holding both; an empty one adds nothing.
Rect Union(const Rect& a, const Rect& b);

// Thumbnail size for a card: 150 on the longer side.
Point ThumbnailSize(int32_t cardWidth, int32_t cardHeight);

} // namespace morvaine
