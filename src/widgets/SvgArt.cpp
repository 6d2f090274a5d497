// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/SvgArt.h"

#include <QPainter>
#include <QSvgRenderer>

namespace morvaine {

// Allocates size times dpr device pixels but tags the image with dpr, so it paints at size logical
// pixels; for example 28 x 28 at dpr 2 is a 56 x 56 buffer.
QImage RenderSvgImage(const QString& path, QSize size, qreal dpr)
{
    QImage image(size * dpr, QImage::Format_ARGB32_Premultiplied);
    // Cleared first, so a file that cannot be read leaves every pixel transparent.
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(dpr);
    QSvgRenderer renderer(path);
    if (renderer.isValid()) {
        QPainter painter(&image);
        // The target rectangle is in logical units, and the device pixel ratio scales it to fill
        // the buffer.
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    }
    return image;
}

QPixmap RenderSvg(const QString& path, QSize size, qreal dpr)
{
    return QPixmap::fromImage(RenderSvgImage(path, size, dpr));
}

QImage RenderSvgImage(const QString& path)
{
    const QSvgRenderer renderer(path);
    // An unreadable file falls back to 1 x 1, giving a single transparent pixel.
    return RenderSvgImage(path, renderer.isValid() ? renderer.defaultSize() : QSize(1, 1));
}

QImage DisabledLook(const QImage& image)
{
    // An unpremultiplied format lets colour and alpha be set independently for each pixel.
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb c = line[x];
            // Lighten towards the panel colour and fade, keeping the shape readable.
            const int g = 110 + qGray(c) * 2 / 5;
            line[x] = qRgba(g, g + 4, g + 12, qAlpha(c) * 45 / 100);
        }
    }
    out.setDevicePixelRatio(image.devicePixelRatio());
    // Converted back to the premultiplied format that RenderSvgImage returns.
    return out.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace morvaine
