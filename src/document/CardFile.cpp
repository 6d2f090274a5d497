// SPDX-License-Identifier: GPL-3.0-or-later
// The card file: its reader and writer.
#include "document/ObjManager.h"

#include "document/TextObject.h"
#include "platform/BusyCursor.h"
#include "platform/ByteStream.h"
#include "platform/Error.h"
#include "platform/InputFile.h"
#include "platform/OutputFile.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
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

// Errors of the picture reader and the raster code say what went wrong but
// not in which file.
std::string NamingFile(const std::string& message, const std::string& fileName)
{
    return message.find(fileName) == std::string::npos ? message + " in \"" + fileName + "\"" : message;
}

// A blank object of a record's kind; null for a kind we do not know.
std::unique_ptr<CardObject> NewObjectOfKind(int kind)
{
    if (kind == KindText)
        return std::make_unique<TextObject>();
    if (kind == KindImage)
        return std::make_unique<ImageObject>();
    return nullptr;
}

} // namespace

std::vector<uint8_t> ObjectRecord(const CardObject& object)
{
    std::vector<uint8_t> bytes;
    ByteWriter out(bytes);
    object.SaveToStream(out);
    return bytes;
}

std::unique_ptr<CardObject> ObjectFromRecord(std::span<const uint8_t> record)
{
    ByteReader in(record);
    std::unique_ptr<CardObject> object = NewObjectOfKind(in.Peek());
    if (object) {
        object->LoadFromStream(in);
        // As a read card does: far edges kept in range.
        object->SetSize(object->Width, object->Height);
    }
    return object;
}

void ObjManager::SaveToFile(const std::string& fileName)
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
        std::thread painter([&] {
            // What the painter raises is raised again on this thread.
            try {
                thumb = MakeThumbnail();
            } catch (...) {
                thumbError = std::current_exception();
            }
        });
        try {
            if (std::fseek(file, long(HeaderSize + 4 + thumbBytes), SEEK_SET) != 0)
                throw Error(FileError("Cannot write file", fileName, errno));
            ByteWriter objects(file, fileName);
            // Start writing big pictures out to disk while the rest is still
            // being produced, so the final flush waits for little.
            off_t started = 0;
            for (int32_t i = 0; i < count_; ++i) {
                items_[size_t(i)]->SaveToStream(objects);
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
        if (thumb.BmpSize() != thumbBytes || std::fseek(file, 0, SEEK_SET) != 0)
            throw Error(FileError("Cannot write file", fileName, errno ? errno : EIO));
        ByteWriter head(file, fileName);
        WriteHeader(head);
        head.U32(uint32_t(thumbBytes + 4));
        thumb.WriteBmp(head);
        out.Commit();
    } catch (const std::exception& e) {
        throw Error(NamingFile(e.what(), fileName));
    }
    SetModified(false);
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
            auto& bg = static_cast<ImageObject&>(*items_[0]);
            bg.Width = background.Width;
            bg.Height = background.Height;
            bg.Picture = std::move(background.Picture);
            modified_ = true;
            continue;
        }
        std::unique_ptr<CardObject> object = NewObjectOfKind(kind);
        if (!object)
            return;
        object->LoadFromStream(in);
        AddRead(std::move(object));
    }
}

bool ObjManager::LoadFromFile(const std::string& fileName)
{
    BusyCursor busy;
    return LoadFrom(fileName, [&](const std::function<void(ByteReader&)>& read) {
        const InputFile file(fileName);
        ByteReader in(file);
        read(in);
    });
}

bool ObjManager::LoadFromMemory(std::span<const uint8_t> bytes, const std::string& name)
{
    return LoadFrom(name, [&](const std::function<void(ByteReader&)>& read) {
        ByteReader in(bytes);
        read(in);
    });
}

bool ObjManager::LoadFrom(const std::string& fileName,
                          const std::function<void(const std::function<void(ByteReader&)>&)>& open)
{
    ResetObjects();
    // Whatever happens below, the whole card is another one.
    struct AnnounceWhole {
        ObjManager& card;
        ~AnnounceWhole() { card.Announce(CardChangeKind::Whole, {0, 0, card.CardWidth(), card.CardHeight()}); }
    } announce{*this};
    bool card = true;
    try {
        open([&](ByteReader& in) {
            if (!HeaderValid(in.PeekBytes(HeaderSize))) {
                card = false;
                return;
            }
            in.Seek(HeaderSize);
            const uint32_t thumbLength = in.U32();
            in.Seek(HeaderSize + uint64_t(thumbLength));
            LoadRecords(in);
        });
    } catch (const std::exception& e) {
        // What was read before the failure stays; the name is not taken over.
        ClearUndo();
        throw Error(NamingFile(e.what(), fileName));
    }
    if (!card)
        return false;
    fileName_ = fileName;
    modified_ = false;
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
        throw Error(NamingFile(e.what(), fileName));
    }
}

} // namespace morvaine
