// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdint>
#include <memory>

namespace morvaine {

class ByteReader;
class ByteWriter;
class CardView;

enum : uint8_t { KindBase = 0, KindText = 1, KindImage = 2 };

// A side of `size` for an object whose edge lies at `origin`, clamped so the
// far edge (origin + size) is still a 32-bit value: a far edge that wraps
// around would be saved as such and put the object where it is never drawn.
int32_t ClampExtent(int32_t origin, int64_t size);

// An object on the card: a kind and a rectangle in card units.
class CardObject {
public:
    uint8_t Kind = KindBase;
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Width = 0;
    int32_t Height = 0;

    virtual ~CardObject() = default;
    virtual void Draw(CardView& view) const = 0;
    // The object's record in a card file; the 17-byte head (kind and
    // rectangle) comes first.
    virtual void SaveToStream(ByteWriter& out) const;
    virtual void LoadFromStream(ByteReader& in);
    virtual std::unique_ptr<CardObject> Clone() const = 0;
    // Copies the contents of an object of the same kind; another kind is ignored.
    virtual void Assign(const CardObject& source) = 0;

    // Every computed size goes in through here, clamped against Left and Top
    // by ClampExtent.
    void SetSize(int64_t width, int64_t height)
    {
        Width = ClampExtent(Left, width);
        Height = ClampExtent(Top, height);
    }

    // Left and top edges are inside, right and bottom edges outside.
    bool Contains(int32_t x, int32_t y) const
    {
        return Left <= x && int64_t(x) < int64_t(Left) + Width && Top <= y && int64_t(y) < int64_t(Top) + Height;
    }

protected:
    explicit CardObject(uint8_t kind) : Kind(kind) {}
    CardObject(const CardObject&) = default;
    CardObject& operator=(const CardObject&) = default;
    void AssignBounds(const CardObject& o)
    {
        Left = o.Left;
        Top = o.Top;
        Width = o.Width;
        Height = o.Height;
    }
};

} // namespace morvaine
