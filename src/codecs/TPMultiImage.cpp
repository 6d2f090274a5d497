// SPDX-License-Identifier: GPL-3.0-or-later
#include "codecs/TPMultiImage.h"

#include "codecs/Codecs.h"
#include "platform/SmallFile.h"

#include <exception>
#include <span>

namespace morvaine {

namespace {

// A codec that fails without an Error of its own (memory exhausted, a
// library fault) reports the component's fixed text.
template <typename F>
auto RunCodec(F&& f)
{
    try {
        return f();
    } catch (const Error&) {
        throw;
    } catch (const std::exception&) {
        throw Error(TPMultiImage::CodecExceptionText);
    }
}

} // namespace

void TPMultiImage::SetImageName(const std::string& name)
{
    if (name.empty())
        Clear();
    else
        LoadFromFile(name);
}

void TPMultiImage::LoadFromFile(const std::string& path)
{
    // No picture file of ours is larger than the memory we allow a picture.
    std::optional<std::string> bytes = ReadSmallFile(path, size_t(codecs::MaxPictureBytes));
    if (!bytes)
        throw Error("Cannot open file \"" + path + "\". No such file or directory");
    const std::span<const uint8_t> data(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size());
    codecs::PictureFormat format = codecs::FormatFromExtension(path);
    if (format == codecs::PictureFormat::Unknown)
        format = codecs::FormatFromContents(data);
    if (format == codecs::PictureFormat::Unknown)
        throw Error("\"" + path + "\" is not a picture file in a format this program can read.");
    codecs::DecodedPicture decoded;
    try {
        decoded = RunCodec([&] { return codecs::DecodePicture(data, format, TiffPage); });
    } catch (const Error& e) {
        // The codec knows the bytes only; the message names the file.
        throw Error("Cannot read file \"" + path + "\". " + e.what());
    }
    picture_ = std::move(decoded.Picture);
    mask_ = std::move(decoded.Mask);
    imageName_ = path;
}

void TPMultiImage::SaveAsJpeg(const std::string& path) const
{
    RunCodec([&] { codecs::EncodeJpegFile(picture_, path, JpegQuality, JpegSmoothing); });
}

void TPMultiImage::SaveAsPng(const std::string& path) const
{
    RunCodec([&] { codecs::EncodePngFile(picture_, mask_, path); });
}

void TPMultiImage::Clear()
{
    picture_ = Dib();
    mask_ = Dib();
    imageName_.clear();
}

void TPMultiImage::SetPicture(Dib picture)
{
    picture_ = std::move(picture);
    mask_ = Dib();
}

} // namespace morvaine
