// SPDX-License-Identifier: GPL-3.0-or-later
#include "document/ImageObject.h"

#include "document/CardView.h"
#include "platform/BusyCursor.h"
#include "platform/ByteStream.h"
#include "platform/InputFile.h"

#include <cmath>
#include <cstring>

namespace morvaine {

void ImageObject::Draw(CardView& view) const
{
    if (!view.canvas || Picture.Empty())
        return;
    const Point p1 = view.CardToDevice(Left, Top);
    const Point p2 = view.CardToDevice(Left + Width, Top + Height);
    const Rect dest{p1.x, p1.y, p2.x, p2.y};
    if (view.CacheScaled && DrawScaled(*view.canvas, dest))
        return;
    // Pictures are averaged when shrunk and interpolated when enlarged; the
    // mask stays at whole pixels so it selects exactly picture or card.
    if (Mask.Empty())
        view.canvas->StretchBlt(dest, Picture, Rop::SrcCopy, StretchMode::Smooth);
    else
        view.canvas->MaskedStretchBlt(dest, Picture, StretchMode::Smooth, Mask, StretchMode::ColorOnColor);
}

bool ImageObject::DrawScaled(Canvas& canvas, const Rect& dest) const
{
    if (int64_t(dest.Right) - dest.Left > Dib::MaxSide * 16 || int64_t(dest.Bottom) - dest.Top > Dib::MaxSide * 16 ||
        dest.IsEmpty())
        return false;
    const Rect vis = dest.Intersect(canvas.ClipRect());
    if (vis.IsEmpty())
        return true;
    const Rect want{vis.Left - dest.Left, vis.Top - dest.Top, vis.Right - dest.Left, vis.Bottom - dest.Top};
    const uint64_t pictureGen = Picture.Generation(), maskGen = Mask.Generation();
    Scaled* c = scaled_.p.get();
    const bool hit = c && c->picture == pictureGen && c->mask == maskGen && c->destWidth == dest.Width() &&
                     c->destHeight == dest.Height() && c->area.Intersect(want) == want;
    if (!hit) {
        // Take all the surface shows of the destination, not just this clip:
        // later small repaints of the same view then find it.
        const Rect shown = dest.Intersect(Rect{0, 0, canvas.Width(), canvas.Height()});
        if (shown.IsEmpty())
            return false;
        if (!c) {
            scaled_.p = std::make_unique<Scaled>();
            c = scaled_.p.get();
        }
        c->picture = c->mask = 0;
        c->area = {shown.Left - dest.Left, shown.Top - dest.Top, shown.Right - dest.Left, shown.Bottom - dest.Top};
        // The whole destination placed so that the kept area lands at (0, 0);
        // stretches depend only on the destination size, not its position.
        const Rect at{-c->area.Left, -c->area.Top, dest.Width() - c->area.Left, dest.Height() - c->area.Top};
        if (c->pixels.Width() != c->area.Width() || c->pixels.Height() != c->area.Height())
            c->pixels = Dib::Uninitialized(c->area.Width(), c->area.Height(), 32);
        Canvas(c->pixels).StretchBlt(at, Picture, Rop::SrcCopy, StretchMode::Smooth);
        if (Mask.Empty()) {
            c->maskPixels = Dib();
        } else {
            // As the masked blit draws a mask: a 1-bit one with its two entries exchanged.
            std::vector<RgbQuad> swapped = Mask.Palette();
            if (Mask.BitCount() == 1) {
                swapped.resize(2);
                std::swap(swapped[0], swapped[1]);
            }
            if (c->maskPixels.Width() != c->area.Width() || c->maskPixels.Height() != c->area.Height())
                c->maskPixels = Dib::Uninitialized(c->area.Width(), c->area.Height(), 32);
            Canvas(c->maskPixels)
                .StretchBlt(at, Mask, Rop::SrcCopy, StretchMode::ColorOnColor,
                            Mask.BitCount() == 1 ? &swapped : nullptr);
        }
        c->picture = pictureGen;
        c->mask = maskGen;
        c->destWidth = dest.Width();
        c->destHeight = dest.Height();
    }
    // The kept pixels are the stretch's output: copy them (through the mask
    // as the masked blit combines them).
    const int sx = vis.Left - dest.Left - c->area.Left, sy = vis.Top - dest.Top - c->area.Top, n = vis.Width();
    const Dib& pixels = c->pixels;
    const Dib& mask = c->maskPixels;
    for (int y = 0; y < vis.Height(); ++y) {
        const auto* p = reinterpret_cast<const uint32_t*>(pixels.Row(sy + y)) + sx;
        uint32_t* d = canvas.Scanline(vis.Top + y) + vis.Left;
        if (mask.Empty()) {
            std::memcpy(d, p, size_t(n) * 4);
        } else {
            const auto* m = reinterpret_cast<const uint32_t*>(mask.Row(sy + y)) + sx;
            for (int x = 0; x < n; ++x)
                d[x] = (((d[x] ^ p[x]) & m[x]) ^ p[x]) | 0xFF000000u;
        }
    }
    return true;
}

std::unique_ptr<CardObject> ImageObject::Clone() const
{
    auto copy = std::make_unique<ImageObject>();
    copy->Assign(*this);
    return copy;
}

void ImageObject::Assign(const CardObject& source)
{
    if (source.Kind != Kind)
        return;
    const auto& o = static_cast<const ImageObject&>(source);
    AssignBounds(o);
    Picture = o.Picture;
    Mask = o.Mask;
    jpeg_.reset();
    if (o.SourceJpeg())
        SetSourceJpeg(o.jpeg_);
}

void ImageObject::SetSourceJpeg(std::shared_ptr<const std::vector<uint8_t>> bytes)
{
    jpeg_ = std::move(bytes);
    jpegPicture_ = Picture.Generation();
}

void ImageObject::SwapPictures(ImageObject& other)
{
    auto mine = SourceJpeg() ? jpeg_ : nullptr, theirs = other.SourceJpeg() ? other.jpeg_ : nullptr;
    std::swap(Picture, other.Picture);
    std::swap(Mask, other.Mask);
    jpeg_.reset();
    other.jpeg_.reset();
    if (theirs)
        SetSourceJpeg(std::move(theirs));
    if (mine)
        other.SetSourceJpeg(std::move(mine));
}

const std::vector<uint8_t>* ImageObject::SourceJpeg() const
{
    return jpeg_ && !jpeg_->empty() && Picture.Generation() == jpegPicture_ ? jpeg_.get() : nullptr;
}

bool ImageObject::LoadPicture(const std::string& fileName)
{
    BusyCursor busy;
    const size_t dot = fileName.find_last_of('.');
    const size_t slash = fileName.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return false;
    std::string ext = fileName.substr(dot);
    for (char& c : ext)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    if (ext != ".bmp")
        return false;

    double widthCm = 0, heightCm = 0;
    try {
        const InputFile file(fileName);
        uint8_t header[54];
        if (file.ReadSomeAt(0, header, sizeof header) != sizeof header)
            return false;
        auto i32 = [&](int at) {
            return int32_t(uint32_t(header[at]) | (uint32_t(header[at + 1]) << 8) | (uint32_t(header[at + 2]) << 16) |
                           (uint32_t(header[at + 3]) << 24));
        };
        const int bits = header[28] | (header[29] << 8);
        if (header[0] != 'B' || header[1] != 'M' || i32(30) != 0 ||
            !(bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24))
            return false;
        // Rows stored top-down have a negative height; the picture is as tall either way.
        const int64_t widthPx = i32(18), heightPx = std::abs(int64_t(i32(22)));
        // A resolution that gives no size at all (0 dots per inch, which would
        // make it infinite, or so fine that it truncates to 0 card units) is
        // taken as unset: such an object could be neither seen nor selected.
        auto centimetres = [](int64_t pixels, int32_t ppm) {
            const int dpi = int(ppm * 2.54 * 0.01);
            double cm = pixels / ((ppm == 0 || dpi == 0 ? 72 : dpi) / 2.54);
            if (pixels > 0 && int64_t(cm * 100) == 0)
                cm = pixels / (72 / 2.54);
            return cm;
        };
        widthCm = centimetres(widthPx, i32(38));
        heightCm = centimetres(heightPx, i32(42));
        if (!(widthCm > 0 && heightCm > 0))
            return false;
        Picture = Dib::ReadBmp(file, 0, file.Size());
    } catch (const Error&) {
        return false;
    }
    SetSize(int64_t(widthCm * 100), int64_t(heightCm * 100));
    return true;
}

} // namespace morvaine

namespace morvaine {

namespace {

// A length-prefixed picture block: its length counts its own four bytes.
// An empty picture is a block with no bytes.
void WritePictureBlock(ByteWriter& out, const Dib& picture)
{
    if (picture.Empty()) {
        out.U32(4);
        return;
    }
    out.U32(uint32_t(picture.BmpSize() + 4));
    picture.WriteBmp(out);
}

// The 0 x 0 BMP that earlier versions wrote for an empty picture.
bool IsEmptyBmp(std::span<const uint8_t> b)
{
    auto i32 = [&](size_t at) { return int32_t(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24); };
    return b.size() >= 26 && b[0] == 'B' && b[1] == 'M' && i32(14) >= 40 && i32(18) == 0 && i32(22) == 0;
}

Dib ReadPictureBlock(ByteReader& in)
{
    const uint64_t start = in.Position();
    const uint32_t length = in.U32();
    if (length < 4)
        in.Fail();
    Dib picture;
    if (length > 4 && !IsEmptyBmp(in.PeekBytes(26)))
        picture = in.ReadBmp(length - 4);
    in.Seek(start + length);
    return picture;
}

} // namespace

void ImageObject::SaveToStream(ByteWriter& out) const
{
    CardObject::SaveToStream(out);
    WritePictureBlock(out, Picture);
    out.U8(Mask.Empty() ? 1 : 0);
    if (!Mask.Empty())
        WritePictureBlock(out, Mask);
}

void ImageObject::LoadFromStream(ByteReader& in)
{
    CardObject::LoadFromStream(in);
    Picture = ReadPictureBlock(in);
    Mask = in.U8() == 0 ? ReadPictureBlock(in) : Dib();
}

} // namespace morvaine
