#pragma once
#include "document/CardObject.h"
#include "document/ImageObject.h"
#include "platform/Dib.h"
#include "platform/Geometry.h"

#include <array>
#include <memory>
#include <string>

namespace morvaine {

class CardView;

enum : uint8_t {
    UndoNone = 0,
    UndoCardSize = 1,
    UndoDelete = 2,
    UndoMove = 3,
    UndoResize = 4,
    UndoBounds = 5,
    UndoOrder = 6,
    UndoContent = 7,
};

enum : int { OrderTop = 0, OrderBottom = 1, OrderUp = 2, OrderDown = 3 };

// The open card: a stack of at most 256 objects whose first entry is the
// background picture (its size is the card's size), the selection and one
// level of undo.
class ObjManager {
public:
    static constexpr int Capacity = 256;

    std::array<std::unique_ptr<CardObject>, Capacity> Items;
    int32_t Count = 0;
    int32_t Selected = -1;
    uint8_t UndoKind = UndoNone;
    int32_t UndoIndex = 0;
    int32_t UndoOldIndex = 0;
    std::unique_ptr<CardObject> UndoObject;
    int32_t UndoLeft = 0, UndoTop = 0, UndoWidth = 0, UndoHeight = 0;
    std::string FileName;
    bool Modified = false;

    ObjManager();
    ~ObjManager();
    ObjManager(const ObjManager&) = delete;
    ObjManager& operator=(const ObjManager&) = delete;

    void Clear();
    ImageObject& Background() { return static_cast<ImageObject&>(*Items[0]); }
    const ImageObject& Background() const { return static_cast<const ImageObject&>(*Items[0]); }
    int32_t CardWidth() const { return Items[0]->Width; }
    int32_t CardHeight() const { return Items[0]->Height; }

    void SetCardSize(int32_t w, int32_t h);
    void SetBackground(const ImageObject& source);
    // The same, taking the picture over instead of copying it.
    void SetBackground(ImageObject&& source);
    void Add(std::unique_ptr<CardObject> object);
    CardObject* GetSelected();
    bool SelectAt(int32_t x, int32_t y, bool below);
    bool IsSelectionCoveredAt(int32_t x, int32_t y) const;
    void MoveSelected(int32_t left, int32_t top);
    void ResizeSelected(int32_t w, int32_t h);
    void SetSelectedBounds(const Rect& rect);
    void ChangeOrder(int how);
    void RememberSelected();
    void DeleteSelected();
    bool CanUndo() const { return UndoKind != UndoNone; }
    void Undo();
    void ClearUndo();

    void Draw(CardView& view) const;
    // Draws the whole card as large as fits into a 32-bit bitmap, keeping its
    // proportions, anchored at the top-left; the rest keeps its pixels.
    void RenderToBitmap(Dib& bitmap) const;

    // Errors are shown through the error display; the result tells success.
    // A save writes a temporary file beside the target and renames it over
    // the old card only when complete, so a failure never loses the old file.
    bool SaveToFile(const std::string& fileName);
    bool LoadFromFile(const std::string& fileName);

    // The thumbnail a card file of this card gets: 150 pixels on the longer side.
    Dib MakeThumbnail() const;

private:
    std::unique_ptr<CardObject> RemoveAt(int32_t index);
    bool InsertAt(int32_t index, std::unique_ptr<CardObject> object);
    void LoadRecords(class ByteReader& in);
};

// Fills bitmap with the thumbnail and size with the card's width and height
// from a card file's header; leaves both untouched when it is not a card file.
// Other errors are shown through the error display. True when both were read.
bool ReadCardPreview(const std::string& fileName, Dib& bitmap, Point& size);

// Thumbnail size for a card: 150 on the longer side.
Point ThumbnailSize(int32_t cardWidth, int32_t cardHeight);

} // namespace morvaine
