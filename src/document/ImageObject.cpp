#include "document/ImageObject.h"

#include "document/CardView.h"
#include "platform/BusyCursor.h"
#include "platform/ByteStream.h"

#include <cmath>
#include <cstring>
#include <fstream>

namespace morvaine {

void ImageObject::Draw(CardView& view) const
{
    if (!view.canvas || Picture.Empty())
        return;
    const Point p1 = view.CardToDevice(Left, Top);
    const Point p2 = view.CardToDevice(Left + Width, Top + Height);
    const Rect dest{p1.x, p1.y, p2.x, p2.y};
    // Pictures are averaged when shrunk and interpolated when enlarged; the
    // mask stays at whole pixels so it selects exactly picture or card.
    if (Mask.Empty())
        view.canvas->StretchBlt(dest, Picture, Rop::SrcCopy, StretchMode::Smooth);
    else
        view.canvas->MaskedStretchBlt(dest, Picture, StretchMode::Smooth, Mask, StretchMode::ColorOnColor);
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

    uint8_t header[54];
    {
        std::ifstream in(fileName, std::ios::binary);
        if (!in.read(reinterpret_cast<char*>(header), sizeof header))
            return false;
    }
    auto i32 = [&](int at) {
        return int32_t(uint32_t(header[at]) | (uint32_t(header[at + 1]) << 8) | (uint32_t(header[at + 2]) << 16) |
                       (uint32_t(header[at + 3]) << 24));
    };
    const int bits = header[28] | (header[29] << 8);
    if (header[0] != 'B' || header[1] != 'M' || i32(30) != 0 ||
        !(bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24))
        return false;
    // A resolution that truncates to 0 dots per inch is taken as unset too;
    // it would otherwise give an infinite size.
    auto dpi = [](int32_t ppm) {
        const int d = int(ppm * 2.54 * 0.01);
        return ppm == 0 || d == 0 ? 72 : d;
    };
    const double widthCm = i32(18) / (dpi(i32(38)) / 2.54);
    // Rows stored top-down have a negative height; the picture is as tall either way.
    const double heightCm = std::abs(double(i32(22))) / (dpi(i32(42)) / 2.54);
    if (!(widthCm > 0 && heightCm > 0))
        return false;
    try {
        Picture = Dib::LoadFromFile(fileName);
    } catch (const Error&) {
        return false;
    }
    Width = int32_t(widthCm * 100);
    Height = int32_t(heightCm * 100);
    return true;
}

} // namespace morvaine

namespace morvaine {

namespace {

// A length-prefixed picture block: its length counts its own four bytes.
void WritePictureBlock(ByteWriter& out, const Dib& picture)
{
    out.U32(uint32_t(picture.BmpSize() + 4));
    picture.WriteBmp(out);
}

Dib ReadPictureBlock(ByteReader& in)
{
    const size_t start = in.Position();
    const uint32_t length = in.U32();
    if (length < 4)
        ByteReader::Fail();
    std::span<const uint8_t> bmp = in.Take(length - 4);
    Dib picture = Dib::FromBmp(bmp);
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
