#include "document/ObjManager.h"

#include "document/CardView.h"
#include "document/TextObject.h"
#include "platform/BusyCursor.h"
#include "platform/ByteStream.h"
#include "platform/ErrorDisplay.h"
#include "platform/InputFile.h"
#include "platform/OutputFile.h"

#include <fcntl.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <thread>

namespace morvaine {

namespace {

constexpr uint16_t Magic = 0x444A;
constexpr size_t HeaderSize = 38;

void WriteHeader(ByteWriter& out)
{
    uint8_t header[HeaderSize] = {};
    header[0] = 0x4A;
    header[1] = 0x44;
    std::memcpy(header + 2, "ObjManager", 10);
    header[36] = 1;
    out.Write(header, HeaderSize);
}

bool HeaderValid(std::span<const uint8_t> h)
{
    if (h.size() < HeaderSize)
        return false;
    if ((h[0] | (h[1] << 8)) != Magic)
        return false;
    // The signature compares up to its first 0 byte; what follows is ignored.
    const char* sig = reinterpret_cast<const char*>(h.data() + 2);
    const size_t len = strnlen(sig, 32);
    if (len != 10 || std::memcmp(sig, "ObjManager", 10) != 0)
        return false;
    return (h[34] | (h[35] << 8)) == 0 && (h[36] | (h[37] << 8)) == 1;
}

// Errors of the picture reader and the raster code say what went wrong but
// not in which file.
std::string NamingFile(const std::string& message, const std::string& fileName)
{
    return message.find(fileName) == std::string::npos ? message + " in \"" + fileName + "\"" : message;
}

} // namespace

Point ThumbnailSize(int32_t cardWidth, int32_t cardHeight)
{
    if (cardWidth <= 0 || cardHeight <= 0)
        return {150, 150};
    if (cardWidth > cardHeight)
        return {150, std::max<int32_t>(1, int32_t(int64_t(cardHeight) * 150 / cardWidth))};
    return {std::max<int32_t>(1, int32_t(int64_t(cardWidth) * 150 / cardHeight)), 150};
}

ObjManager::ObjManager()
{
    Clear();
}

ObjManager::~ObjManager()
{
    for (int32_t i = Count - 1; i >= 0; --i)
        Items[size_t(i)].reset();
}

void ObjManager::Clear()
{
    for (int32_t i = Count - 1; i >= 0; --i)
        Items[size_t(i)].reset();
    auto background = std::make_unique<ImageObject>();
    background->Picture = Dib(10, 15, 24);
    std::fill(background->Picture.Bits(), background->Picture.Bits() + background->Picture.ImageSize(), 0xFF);
    background->Width = 1000;
    background->Height = 1500;
    Items[0] = std::move(background);
    Count = 1;
    Selected = -1;
    UndoObject.reset();
    UndoKind = UndoNone;
    Modified = false;
}

void ObjManager::ClearUndo()
{
    if (UndoKind == UndoDelete || UndoKind == UndoContent)
        UndoObject.reset();
    UndoKind = UndoNone;
}

void ObjManager::SetCardSize(int32_t w, int32_t h)
{
    ClearUndo();
    UndoKind = UndoCardSize;
    UndoWidth = CardWidth();
    UndoHeight = CardHeight();
    Items[0]->Width = w;
    Items[0]->Height = h;
    Modified = true;
}

void ObjManager::SetBackground(const ImageObject& source)
{
    ImageObject& bg = Background();
    bg.Width = source.Width;
    bg.Height = source.Height;
    bg.Picture = source.Picture;
    Modified = true;
}

void ObjManager::SetBackground(ImageObject&& source)
{
    ImageObject& bg = Background();
    bg.Width = source.Width;
    bg.Height = source.Height;
    bg.Picture = std::move(source.Picture);
    Modified = true;
}

void ObjManager::Add(std::unique_ptr<CardObject> object)
{
    if (Count < Capacity) {
        // Placed where its size was not known to fit: keep its far edges in range.
        if (object)
            object->SetSize(object->Width, object->Height);
        Items[size_t(Count)] = std::move(object);
        Selected = Count;
        ++Count;
    }
    // A full card drops the object (the unique_ptr frees it).
    ClearUndo();
    Modified = true;
}

CardObject* ObjManager::GetSelected()
{
    if (Count < 2)
        return nullptr;
    if (Selected <= 0 || Selected >= Count)
        Selected = Count - 1;
    return Items[size_t(Selected)].get();
}

bool ObjManager::SelectAt(int32_t x, int32_t y, bool below)
{
    const int32_t start = below && Selected < Count ? Selected - 1 : Count - 1;
    for (int32_t i = start; i >= 1; --i)
        if (Items[size_t(i)]->Contains(x, y)) {
            Selected = i;
            return true;
        }
    Selected = Count - 1;
    return false;
}

bool ObjManager::IsSelectionCoveredAt(int32_t x, int32_t y) const
{
    for (int32_t i = Count - 1; i > Selected && i >= 1; --i)
        if (Items[size_t(i)]->Contains(x, y))
            return true;
    return false;
}

void ObjManager::MoveSelected(int32_t left, int32_t top)
{
    if (Selected < 0 || Selected >= Count)
        return;
    CardObject& o = *Items[size_t(Selected)];
    ClearUndo();
    UndoKind = UndoMove;
    UndoIndex = Selected;
    UndoLeft = o.Left;
    UndoTop = o.Top;
    o.Left = left;
    o.Top = top;
    Modified = true;
}

void ObjManager::ResizeSelected(int32_t w, int32_t h)
{
    if (Selected < 0 || Selected >= Count)
        return;
    CardObject& o = *Items[size_t(Selected)];
    if (o.Kind == KindText) {
        RememberSelected();
        FitTextToSize(static_cast<TextObject&>(o), w, h);
    } else {
        ClearUndo();
        UndoKind = UndoResize;
        UndoIndex = Selected;
        UndoWidth = o.Width;
        UndoHeight = o.Height;
        o.SetSize(w == 0 ? 100 : std::abs(int64_t(w)), h == 0 ? 100 : std::abs(int64_t(h)));
    }
    Modified = true;
}

void ObjManager::SetSelectedBounds(const Rect& rect)
{
    if (Selected < 0 || Selected >= Count)
        return;
    CardObject& o = *Items[size_t(Selected)];
    const int64_t cw = std::abs(int64_t(rect.Right) - rect.Left), ch = std::abs(int64_t(rect.Bottom) - rect.Top);
    const int64_t c = cw == 0 ? 100 : cw, d = ch == 0 ? 100 : ch;
    if (o.Kind == KindText) {
        RememberSelected();
        o.Left = rect.Left;
        o.Top = rect.Top;
        FitTextToSize(static_cast<TextObject&>(o), ClampExtent(o.Left, c), ClampExtent(o.Top, d));
    } else {
        ClearUndo();
        UndoKind = UndoBounds;
        UndoIndex = Selected;
        UndoLeft = o.Left;
        UndoTop = o.Top;
        UndoWidth = o.Width;
        UndoHeight = o.Height;
        o.Left = rect.Left;
        o.Top = rect.Top;
        o.SetSize(c, d);
    }
    Modified = true;
}

void ObjManager::ChangeOrder(int how)
{
    if (Count < 3 || how < OrderTop || how > OrderDown)
        return;
    CardObject* q = GetSelected();
    const int32_t s = Selected;
    auto overlaps = [q](const CardObject& o) {
        return int64_t(o.Left) < int64_t(q->Left) + q->Width && int64_t(o.Left) + o.Width > q->Left &&
               int64_t(o.Top) < int64_t(q->Top) + q->Height && int64_t(o.Top) + o.Height > q->Top;
    };
    int32_t t;
    switch (how) {
    case OrderTop:
        if (s >= Count - 1)
            return;
        t = Count - 1;
        break;
    case OrderBottom:
        if (s <= 1)
            return;
        t = 1;
        break;
    case OrderUp:
        if (s >= Count - 1)
            return;
        t = Count - 1;
        for (int32_t i = s + 1; i < Count; ++i)
            if (overlaps(*Items[size_t(i)])) {
                t = i;
                break;
            }
        break;
    default: // OrderDown
        if (s <= 1)
            return;
        t = 1;
        for (int32_t i = s - 1; i >= 1; --i)
            if (overlaps(*Items[size_t(i)])) {
                t = i;
                break;
            }
        break;
    }
    ClearUndo();
    UndoKind = UndoOrder;
    UndoOldIndex = s;
    UndoIndex = t;
    InsertAt(t, RemoveAt(s));
    Selected = t;
    Modified = true;
}

void ObjManager::RememberSelected()
{
    if (Count < 2 || Selected < 1 || Selected >= Count)
        return;
    ClearUndo();
    UndoKind = UndoContent;
    UndoIndex = Selected;
    UndoObject = Items[size_t(Selected)]->Clone();
    Modified = true;
}

void ObjManager::DeleteSelected()
{
    if (Count < 2)
        return;
    GetSelected();
    const int32_t index = Selected;
    ClearUndo();
    UndoKind = UndoDelete;
    UndoIndex = index;
    UndoObject = RemoveAt(index);
    Selected = -1;
    Modified = true;
}

void ObjManager::Undo()
{
    const bool valid = UndoIndex >= 0 && UndoIndex < Count;
    switch (UndoKind) {
    case UndoCardSize:
        Items[0]->Width = UndoWidth;
        Items[0]->Height = UndoHeight;
        break;
    case UndoDelete:
        if (UndoObject && InsertAt(UndoIndex, std::move(UndoObject)))
            Selected = UndoIndex;
        break;
    case UndoMove:
        if (valid) {
            Items[size_t(UndoIndex)]->Left = UndoLeft;
            Items[size_t(UndoIndex)]->Top = UndoTop;
        }
        break;
    case UndoResize:
        if (valid) {
            Items[size_t(UndoIndex)]->Width = UndoWidth;
            Items[size_t(UndoIndex)]->Height = UndoHeight;
        }
        break;
    case UndoBounds:
        if (valid) {
            CardObject& o = *Items[size_t(UndoIndex)];
            o.Left = UndoLeft;
            o.Top = UndoTop;
            o.Width = UndoWidth;
            o.Height = UndoHeight;
        }
        break;
    case UndoOrder:
        if (valid && UndoIndex >= 1)
            InsertAt(UndoOldIndex, RemoveAt(UndoIndex));
        break;
    case UndoContent:
        if (UndoObject && valid)
            Items[size_t(UndoIndex)]->Assign(*UndoObject);
        UndoObject.reset();
        break;
    default: break;
    }
    UndoObject.reset();
    UndoKind = UndoNone;
}

std::unique_ptr<CardObject> ObjManager::RemoveAt(int32_t index)
{
    if (index < 1 || index > Count - 1)
        return nullptr;
    std::unique_ptr<CardObject> removed = std::move(Items[size_t(index)]);
    for (int32_t i = index; i < Count - 1; ++i)
        Items[size_t(i)] = std::move(Items[size_t(i + 1)]);
    --Count;
    return removed;
}

bool ObjManager::InsertAt(int32_t index, std::unique_ptr<CardObject> object)
{
    if (index < 1 || index > Count || Count >= Capacity || !object)
        return false;
    for (int32_t i = Count; i > index; --i)
        Items[size_t(i)] = std::move(Items[size_t(i - 1)]);
    Items[size_t(index)] = std::move(object);
    ++Count;
    return true;
}

void ObjManager::Draw(CardView& view) const
{
    for (int32_t i = 0; i < Count; ++i) {
        const CardObject& o = *Items[size_t(i)];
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
    const double scale =
        std::max(double(CardWidth()) / bitmap.Width(), double(CardHeight()) / bitmap.Height());
    view.DeviceExtent = {std::max(1, int32_t(CardWidth() / scale)), std::max(1, int32_t(CardHeight() / scale))};
    Draw(view);
}

Dib ObjManager::MakeThumbnail() const
{
    const Point size = ThumbnailSize(CardWidth(), CardHeight());
    Dib thumb(size.x, size.y, 32);
    std::fill(thumb.Bits(), thumb.Bits() + thumb.ImageSize(), 0xFF);
    RenderToBitmap(thumb);
    return thumb.To24Bit();
}

bool ObjManager::SaveToFile(const std::string& fileName)
{
    BusyCursor busy;
    try {
        OutputFile out(fileName);
        std::FILE* file = out.Stream();
        // The thumbnail's size is known before it is drawn, so the objects are
        // written after its place while another thread draws it.
        const Point thumbSize = ThumbnailSize(CardWidth(), CardHeight());
        const size_t thumbBytes = 14 + 40 + size_t(Dib::StrideFor(thumbSize.x, 24)) * size_t(thumbSize.y);
        Dib thumb;
        std::exception_ptr thumbError;
        std::optional<std::string> thumbShown;
        std::thread painter([&] {
            // Drawing reports some errors instead of raising them; they must
            // reach the display from this thread, not from the painter.
            HeldErrors capture;
            try {
                thumb = MakeThumbnail();
            } catch (...) {
                thumbError = std::current_exception();
            }
            thumbShown = capture.First();
        });
        try {
            if (std::fseek(file, long(HeaderSize + 4 + thumbBytes), SEEK_SET) != 0)
                throw Error(FileError("Cannot write file", fileName, errno));
            ByteWriter objects(file, fileName);
            // Start writing big pictures out to disk while the rest is still
            // being produced, so the final flush waits for little.
            off_t started = 0;
            for (int32_t i = 0; i < Count; ++i) {
                Items[size_t(i)]->SaveToStream(objects);
                const off_t end = off_t(HeaderSize + 4 + thumbBytes + objects.Written());
                if (end - started >= (off_t(8) << 20) && std::fflush(file) == 0) {
                    sync_file_range(out.Fd(), started, end - started, SYNC_FILE_RANGE_WRITE);
                    started = end;
                }
            }
            objects.U8(0);
        } catch (...) {
            painter.join();
            throw;
        }
        painter.join();
        if (thumbError)
            std::rethrow_exception(thumbError);
        if (thumbShown)
            throw Error(*thumbShown);
        if (thumb.BmpSize() != thumbBytes || std::fseek(file, 0, SEEK_SET) != 0)
            throw Error(FileError("Cannot write file", fileName, errno ? errno : EIO));
        ByteWriter head(file, fileName);
        WriteHeader(head);
        head.U32(uint32_t(thumbBytes + 4));
        thumb.WriteBmp(head);
        out.Commit();
    } catch (const std::exception& e) {
        ShowError(NamingFile(e.what(), fileName));
        return false;
    }
    Modified = false;
    return true;
}

void ObjManager::LoadRecords(ByteReader& in)
{
    for (int record = 0; record < Capacity && !in.AtEnd(); ++record) {
        const int kind = in.Peek();
        if (record == 0) {
            if (kind != KindImage)
                return;
            ImageObject background;
            background.LoadFromStream(in);
            SetBackground(std::move(background));
            continue;
        }
        std::unique_ptr<CardObject> object;
        if (kind == KindText)
            object = std::make_unique<TextObject>();
        else if (kind == KindImage)
            object = std::make_unique<ImageObject>();
        else
            return;
        object->LoadFromStream(in);
        Add(std::move(object));
    }
}

bool ObjManager::LoadFromFile(const std::string& fileName)
{
    BusyCursor busy;
    Clear();
    try {
        const InputFile file(fileName);
        ByteReader in(file);
        if (!HeaderValid(in.PeekBytes(HeaderSize)))
            return false;
        in.Seek(HeaderSize);
        const uint32_t thumbLength = in.U32();
        in.Seek(HeaderSize + uint64_t(thumbLength));
        LoadRecords(in);
    } catch (const std::exception& e) {
        // What was read before the failure stays; the name is not taken over.
        ClearUndo();
        ShowError(NamingFile(e.what(), fileName));
        return false;
    }
    FileName = fileName;
    Modified = false;
    ClearUndo();
    return true;
}

bool ReadCardPreview(const std::string& fileName, Dib& bitmap, Point& size)
{
    try {
        const InputFile file(fileName);
        ByteReader in(file);
        if (!HeaderValid(in.PeekBytes(HeaderSize)))
            return false;
        in.Seek(HeaderSize);
        const uint32_t length = in.U32();
        if (length < 4)
            in.Fail();
        // The thumbnail is handed over even when the card's size cannot be read.
        bitmap = in.ReadBmp(length - 4);
        in.Seek(HeaderSize + uint64_t(length) + 9);
        const int32_t w = in.I32(), h = in.I32();
        size = {w, h};
        return true;
    } catch (const std::exception& e) {
        ShowError(NamingFile(e.what(), fileName));
        return false;
    }
}

} // namespace morvaine
