// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/DibImage.h"

#include "codecs/Codecs.h"
#include "imaging/MaskScale.h"
#include "platform/PictureLimits.h"

#include <cstring>

namespace morvaine {

// An empty Dib gives a null QImage, which callers test with isNull(). Otherwise each row is
// expanded to 32-bit pixels, columns 0 up to Width, straight into the image's RGB32 scan line.
QImage DibToImage(const Dib& dib)
{
    if (dib.Empty())
        return {};
    QImage image(dib.Width(), dib.Height(), QImage::Format_RGB32);
    for (int y = 0; y < dib.Height(); ++y) {
        auto* row = reinterpret_cast<uint32_t*>(image.scanLine(y));
        dib.ExpandRow(y, 0, dib.Width(), row);
        // RGB32 wants an opaque fourth byte; painters may blend on it.
        for (int x = 0; x < dib.Width(); ++x)
            row[x] |= 0xFF000000u;
    }
    return image;
}

// The mask is stretched to the picture's size so that mask row y and column x line up with the
// picture pixel at y and x. Only the red channel of each mask pixel is tested. A red of 0 counts
// as black and makes the pixel 0, which is fully transparent. Every other pixel keeps the 0xFF
// alpha that the first overload set.
QImage DibToImage(const Dib& picture, const Dib& mask)
{
    QImage image = DibToImage(picture);
    if (image.isNull() || mask.Empty())
        return image;
    const QImage bits = DibToImage(ScaleMask(mask, picture.Width(), picture.Height()));
    // The alpha written below has no effect in RGB32, so the image is converted to ARGB32 first.
    image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        const auto* m = reinterpret_cast<const QRgb*>(bits.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qRed(m[x]) == 0)
                row[x] = 0;
    }
    return image;
}

// Any Dib that is empty or not 32 bits goes through the opaque path. A 32-bit Dib's four bytes per
// pixel are copied unchanged into ARGB32 pixels, so the Dib's fourth byte becomes the alpha.
QImage AlphaDibToImage(const Dib& dib)
{
    if (dib.Empty() || dib.BitCount() != 32)
        return DibToImage(dib);
    QImage image(dib.Width(), dib.Height(), QImage::Format_ARGB32);
    for (int y = 0; y < dib.Height(); ++y)
        std::memcpy(image.scanLine(y), dib.Row(y), size_t(dib.Width()) * 4);
    return image;
}

void ImageToDib(const QImage& image, Dib& picture, Dib& mask)
{
    // A null image clears both outputs, so no stale picture or mask is left behind.
    if (image.isNull()) {
        picture = Dib();
        mask = Dib();
        return;
    }
    // The size check runs before the Dib is allocated, with a row size of width × 4 bytes. If it
    // raises, picture and mask keep their old values.
    CheckPictureSize(image.width(), image.height(), uint64_t(image.width()) * 4);
    Dib out(image.width(), image.height(), 24);
    codecs::AlphaRows rows(out);
    // 32-bit pixels are read as they are, blue first in memory.
    const bool premultiplied = image.format() == QImage::Format_ARGB32_Premultiplied;
    // Straight and premultiplied ARGB32 are used as they are; every other format is converted to
    // ARGB32. AddRow is told which of the two colour forms each row uses.
    const QImage bgra = premultiplied || image.format() == QImage::Format_ARGB32
                            ? image
                            : image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < bgra.height(); ++y)
        rows.AddRow(y, bgra.constScanLine(y), premultiplied);
    // The mask is taken only after every row has been added.
    mask = rows.TakeMask();
    picture = std::move(out);
}

} // namespace morvaine
