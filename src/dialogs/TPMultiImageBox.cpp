// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/TPMultiImageBox.h"

#include "dialogs/DibImage.h"

#include <QPainter>

namespace morvaine {

// Fits by width first, scaling the height by boxW/w, and fits by height instead when that height
// is too tall for the box. For example, 400x200 in a 100x100 box gives 100x50 at (0,25). The
// 64-bit products keep large sizes from overflowing int.
QRect FitCentred(int w, int h, int boxW, int boxH)
{
    // Any non-positive size gives an empty rect. An empty rect paints nothing and skips the
    // downscaling in LoadFromFile.
    if (w <= 0 || h <= 0 || boxW <= 0 || boxH <= 0)
        return {};
    int fw = boxW, fh = int(int64_t(h) * boxW / w);
    if (fh > boxH) {
        fh = boxH;
        fw = int(int64_t(w) * boxH / h);
    }
    // A very thin picture can round one side down to 0, so both sides are clamped to 1 to keep the
    // rect non-empty.
    fw = std::max(fw, 1);
    fh = std::max(fh, 1);
    return {(boxW - fw) / 2, (boxH - fh) / 2, fw, fh};
}

TPMultiImageBox::TPMultiImageBox(QWidget* parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
}

void TPMultiImageBox::LoadFromFile(const std::string& path)
{
    try {
        image_.LoadFromFile(path);
    } catch (...) {
        // No stale picture may stand for the file that failed.
        Clear();
        throw;
    }
    // The picture is converted once here, and paintEvent then draws only the cached shown_.
    QImage picture = DibToImage(image_.Picture(), image_.Mask());
    // Kept at most at twice the box's size, so painting stays cheap for big photos.
    const QRect fit = FitCentred(picture.width(), picture.height(), 2 * width(), 2 * height());
    // This step only ever shrinks the picture, so small pictures keep their own size. While the
    // box still has no size the fit is empty, and the full picture is kept.
    if (!fit.isEmpty() && (picture.width() > fit.width() || picture.height() > fit.height()))
        picture = picture.scaled(fit.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    shown_ = picture;
    update();
}

void TPMultiImageBox::Clear()
{
    image_.Clear();
    shown_ = QImage();
    update();
}

QRect TPMultiImageBox::PictureRect() const
{
    // The rect uses the decoded picture's size rather than shown_, so it keeps the true aspect
    // ratio even after shown_ was shrunk with rounding.
    return FitCentred(Picture().Width(), Picture().Height(), width(), height());
}

void TPMultiImageBox::paintEvent(QPaintEvent*)
{
    if (shown_.isNull())
        return;
    QPainter p(this);
    const QRect r = PictureRect();
    if (shown_.hasAlphaChannel()) {
        // Transparent parts: a light checkerboard.
        const int cell = 6;
        p.save();
        p.setClipRect(r);
        // Each square's parity is counted from the rect's corner, so the pattern always starts
        // with a white square at the top left.
        for (int y = r.top(); y <= r.bottom(); y += cell)
            for (int x = r.left(); x <= r.right(); x += cell)
                p.fillRect(x, y, cell, cell,
                           (((x - r.left()) / cell + (y - r.top()) / cell) & 1) ? QColor(204, 204, 204) : Qt::white);
        p.restore();
    }
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(r, shown_);
}

} // namespace morvaine
