// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>

namespace morvaine {

// Renders an SVG picture (a file or a resource path) at size logical pixels
// for the given device pixel ratio. A picture that cannot be read comes out
// transparent, so a missing icon shows as an empty button rather than failing.
QImage RenderSvgImage(const QString& path, QSize size, qreal dpr = 1.0);
QPixmap RenderSvg(const QString& path, QSize size, qreal dpr = 1.0);
// The picture at the size its file declares.
QImage RenderSvgImage(const QString& path);

// A faded, grey copy of a picture: how a disabled command looks.
QImage DisabledLook(const QImage& image);

} // namespace morvaine
