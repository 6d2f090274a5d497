#include "document/ObjManager.h"

#include "document/CardView.h"
#include "document/TextObject.h"
#include "platform/BusyCursor.h"
#include "platform/ByteStream.h"
#include "platform/ErrorDisplay.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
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

std::string SystemError(const std::string& what, const std::string& fileName)
{
    return what + " \"" + fileName + "\". " + std::strerror(errno);
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// A whole file mapped read-only: pictures are decoded straight from the
// mapping with no intermediate copy.
class MappedFile {
public:
    explicit MappedFile(const std::string& fileName)
    {
        const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            throw Error(SystemError("Cannot open file", fileName));
        struct stat st {};
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            throw Error("Cannot open file \"" + fileName + "\". Not a regular file");
        }
        size_ = size_t(st.st_size);
        if (size_ > 0) {
            void* p = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
            if (p == MAP_FAILED) {
                ::close(fd);
                throw Error(SystemError("Cannot read file", fileName));
            }
            data_ = static_cast<const uint8_t*>(p);
        }
        ::close(fd);
    }
    ~MappedFile()
    {
        if (data_)
            munmap(const_cast<uint8_t*>(data_), size_);
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    std::span<const uint8_t> Bytes() const { return {data_, size_}; }

private:
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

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
        o.Width = w == 0 ? 100 : int32_t(std::abs(int64_t(w)));
        o.Height = h == 0 ? 100 : int32_t(std::abs(int64_t(h)));
    }
    Modified = true;
}

void ObjManager::SetSelectedBounds(const Rect& rect)
{
    if (Selected < 0 || Selected >= Count)
        return;
    CardObject& o = *Items[size_t(Selected)];
    const int64_t cw = std::abs(int64_t(rect.Right) - rect.Left), ch = std::abs(int64_t(rect.Bottom) - rect.Top);
    const int32_t c = cw == 0 ? 100 : int32_t(cw), d = ch == 0 ? 100 : int32_t(ch);
    if (o.Kind == KindText) {
        RememberSelected();
        o.Left = rect.Left;
        o.Top = rect.Top;
        FitTextToSize(static_cast<TextObject&>(o), c, d);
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
        o.Width = c;
        o.Height = d;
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
    std::string tempName;
    try {
        // Write beside the target so the final rename stays on one file system.
        tempName = fileName + ".XXXXXX";
        const int fd = mkstemp(tempName.data());
        if (fd < 0) {
            tempName.clear();
            throw Error(SystemError("Cannot create file", fileName));
        }
        // The new file keeps the old one's permissions, or gets the usual ones.
        struct stat old {};
        mode_t mode;
        if (stat(fileName.c_str(), &old) == 0) {
            mode = old.st_mode & 07777;
        } else {
            const mode_t mask = umask(0);
            umask(mask);
            mode = 0666 & ~mask;
        }
        fchmod(fd, mode);
        File file(fdopen(fd, "wb"));
        if (!file) {
            ::close(fd);
            throw Error(SystemError("Cannot create file", fileName));
        }
        std::setvbuf(file.get(), nullptr, _IOFBF, 1 << 20);
        // The thumbnail's size is known before it is drawn, so the objects are
        // written after its place while another thread draws it.
        const Point thumbSize = ThumbnailSize(CardWidth(), CardHeight());
        const size_t thumbBytes = 14 + 40 + size_t(Dib::StrideFor(thumbSize.x, 24)) * size_t(thumbSize.y);
        Dib thumb;
        std::exception_ptr thumbError;
        std::thread painter([&] {
            try {
                thumb = MakeThumbnail();
            } catch (...) {
                thumbError = std::current_exception();
            }
        });
        try {
            if (std::fseek(file.get(), long(HeaderSize + 4 + thumbBytes), SEEK_SET) != 0)
                throw Error(SystemError("Cannot write file", fileName));
            ByteWriter objects(file.get());
            // Start writing big pictures out to disk while the rest is still
            // being produced, so the final flush waits for little.
            off_t started = 0;
            for (int32_t i = 0; i < Count; ++i) {
                Items[size_t(i)]->SaveToStream(objects);
                const off_t end = off_t(HeaderSize + 4 + thumbBytes + objects.Written());
                if (end - started >= (off_t(8) << 20) && std::fflush(file.get()) == 0) {
                    sync_file_range(fileno(file.get()), started, end - started, SYNC_FILE_RANGE_WRITE);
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
        if (thumb.BmpSize() != thumbBytes || std::fseek(file.get(), 0, SEEK_SET) != 0)
            throw Error(SystemError("Cannot write file", fileName));
        ByteWriter head(file.get());
        WriteHeader(head);
        head.U32(uint32_t(thumbBytes + 4));
        thumb.WriteBmp(head);
        if (std::fflush(file.get()) != 0 || fdatasync(fileno(file.get())) != 0)
            throw Error(SystemError("Cannot write file", fileName));
        if (std::fclose(file.release()) != 0)
            throw Error(SystemError("Cannot write file", fileName));
        if (std::rename(tempName.c_str(), fileName.c_str()) != 0)
            throw Error(SystemError("Cannot create file", fileName));
        tempName.clear();
    } catch (const std::exception& e) {
        if (!tempName.empty())
            std::remove(tempName.c_str());
        ShowError(e.what());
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
        const MappedFile file(fileName);
        const std::span<const uint8_t> data = file.Bytes();
        if (!HeaderValid(data))
            return false;
        ByteReader in(data);
        in.Seek(HeaderSize);
        const uint32_t thumbLength = in.U32();
        in.Seek(HeaderSize + size_t(thumbLength));
        LoadRecords(in);
    } catch (const std::exception& e) {
        // What was read before the failure stays; the name is not taken over.
        ClearUndo();
        ShowError(e.what());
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
        File f(std::fopen(fileName.c_str(), "rb"));
        if (!f)
            throw Error(SystemError("Cannot open file", fileName));
        uint8_t header[HeaderSize + 4];
        const size_t got = std::fread(header, 1, sizeof header, f.get());
        if (!HeaderValid(std::span(header, got)))
            return false;
        if (got < sizeof header)
            ByteReader::Fail();
        const uint32_t length = ByteReader(std::span(header + HeaderSize, 4)).U32();
        struct stat st {};
        if (fstat(fileno(f.get()), &st) != 0 || length < 4 || uint64_t(length) > uint64_t(st.st_size))
            ByteReader::Fail();
        // The thumbnail block plus the background record's head.
        std::vector<uint8_t> rest(length - 4 + 17);
        if (std::fread(rest.data(), 1, rest.size(), f.get()) != rest.size())
            ByteReader::Fail();
        Dib thumb = Dib::FromBmp(std::span(rest.data(), length - 4));
        ByteReader head{std::span<const uint8_t>(rest).subspan(length - 4)};
        head.Seek(9);
        const int32_t w = head.I32(), h = head.I32();
        bitmap = std::move(thumb);
        size = {w, h};
        return true;
    } catch (const std::exception& e) {
        ShowError(e.what());
        return false;
    }
}

} // namespace morvaine
