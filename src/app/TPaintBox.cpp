// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/TPaintBox.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QWheelEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

namespace morvaine {

// The surface is made at least 1 by 1 pixel, because width() and height() may still be zero before
// the first layout; resizeEvent later replaces it with one of the real size.
TPaintBox::TPaintBox(QWidget* parent) : QWidget(parent)
{
    // Every pixel comes from the surface: no background erase before painting.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    surface_ = QImage(std::max(1, width()), std::max(1, height()), QImage::Format_RGB32);
    surface_.fill(Qt::white);
}

void TPaintBox::EnsureCanvas()
{
    uchar* bits = surface_.bits(); // detaches from any copy
    // The canvas is rebuilt only when its first scanline is no longer the surface's buffer (after
    // a detach or a new image) or the size differs; otherwise the same canvas is kept.
    if (!canvas_ || reinterpret_cast<uchar*>(canvas_->Scanline(0)) != bits || canvas_->Width() != surface_.width() ||
        canvas_->Height() != surface_.height())
        canvas_ = std::make_unique<Canvas>(reinterpret_cast<uint32_t*>(bits), surface_.width(), surface_.height(),
                                           surface_.bytesPerLine());
}

Canvas& TPaintBox::SurfaceCanvas()
{
    EnsureCanvas();
    return *canvas_;
}

void TPaintBox::Flush(const QRect& r)
{
    const QRect c = r.intersected(rect());
    if (c.isEmpty())
        return;
    // The clipped rectangle joins flushOnly_, so paintEvent only copies it to the screen, unless
    // Invalidate also queued it; an empty intersection queues nothing.
    flushOnly_ += c;
    update(c);
}

void TPaintBox::Invalidate(const QRect& r)
{
    const QRect c = r.isEmpty() ? rect() : r.intersected(rect());
    if (c.isEmpty())
        return;
    // In paintEvent dirty_ wins over flushOnly_, so a rectangle queued both ways is repainted
    // through OnPaint.
    dirty_ += c;
    update(c);
}

void TPaintBox::PaintBackdrop(const QRect& r)
{
    const QRect c = r.intersected(surface_.rect());
    if (c.isEmpty())
        return;
    EnsureCanvas();
    if (Backdrop.style() != Qt::TexturePattern) {
        const QRgb rgb = Backdrop.color().rgb();
        // Rect takes an exclusive right and bottom edge, hence the +1 on Qt's inclusive ones.
        canvas_->FillRect(Rect{c.left(), c.top(), c.right() + 1, c.bottom() + 1},
                          Rgb(uint8_t(qRed(rgb)), uint8_t(qGreen(rgb)), uint8_t(qBlue(rgb))));
        return;
    }
    const QImage texture = Backdrop.textureImage();
    if (texture.isNull())
        return;
    // The converted tile is cached by the texture's cache key, so each new texture is converted
    // once.
    if (tile_.isNull() || tileKey_ != texture.cacheKey()) {
        tile_ = texture.convertToFormat(QImage::Format_RGB32);
        tileKey_ = texture.cacheKey();
    }
    const int tw = tile_.width(), th = tile_.height();
    // Tiles are indexed by surface coordinates. With tw 64 and c.left() 100, the first run starts
    // at tile column 36 and copies 28 pixels; the next starts at column 0 at x 128.
    for (int y = c.top(); y <= c.bottom(); ++y) {
        const auto* src = reinterpret_cast<const uint32_t*>(tile_.constScanLine(y % th));
        uint32_t* dst = canvas_->Scanline(y);
        for (int x = c.left(); x <= c.right();) {
            const int tx = x % tw, n = std::min(tw - tx, c.right() + 1 - x);
            std::copy_n(src + tx, n, dst + x);
            x += n;
        }
    }
}

void TPaintBox::paintEvent(QPaintEvent* e)
{
    EnsureCanvas();
    // Rectangles queued only by Flush already hold their pixels (XOR frame
    // steps); anything else is painted afresh first.
    const QRegion fresh = (e->region() - flushOnly_) + (e->region() & dirty_);
    // Both queues lose what this event covers, whether or not OnPaint runs for it.
    flushOnly_ -= e->region();
    dirty_ -= e->region();
    // OnPaint runs once, for the bounding rectangle of the fresh region, so it may redraw more
    // than that region. A Flush of (0,0,10,10) painted alone leaves fresh empty, and only the copy
    // below runs.
    if (!fresh.isEmpty() && OnPaint) {
        const QRect area = fresh.boundingRect().intersected(surface_.rect());
        if (!area.isEmpty()) {
            const Rect clip{area.left(), area.top(), area.right() + 1, area.bottom() + 1};
            canvas_->SetClipRect(clip);
            OnPaint(*canvas_, area);
            canvas_->ResetClip();
        }
    }
    QPainter painter(this);
    for (const QRect& r : e->region())
        painter.drawImage(r.topLeft(), surface_, r);
}

void TPaintBox::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    if (surface_.size() == size())
        return;
    // The canvas points into the old image and the flushed pixels are gone with it, so both are
    // dropped and the whole new surface is repainted through OnPaint.
    canvas_.reset();
    surface_ = QImage(std::max(1, width()), std::max(1, height()), QImage::Format_RGB32);
    surface_.fill(Qt::white);
    flushOnly_ = QRegion();
    Invalidate();
}

void TPaintBox::mousePressEvent(QMouseEvent* e)
{
    if (OnMouseDown)
        OnMouseDown(e);
}

void TPaintBox::mouseMoveEvent(QMouseEvent* e)
{
    if (OnMouseMove)
        OnMouseMove(e);
}

void TPaintBox::mouseReleaseEvent(QMouseEvent* e)
{
    if (OnMouseUp)
        OnMouseUp(e);
}

void TPaintBox::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (OnDoubleClick)
        OnDoubleClick(e);
    // Qt delivers this in place of the second press; the press still
    // follows, after the double click, as handlers expect.
    mousePressEvent(e);
}

bool TPaintBox::event(QEvent* e)
{
    // Tab would move the focus on before keyPressEvent saw it.
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        // When OnKeyPress declines the Tab, QWidget::event goes on with its usual focus handling.
        if ((k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) && OnKeyPress && OnKeyPress(k)) {
            k->accept();
            return true;
        }
    } else if (e->type() == QEvent::NativeGesture && OnGesture) {
        // Reached only when OnGesture is set; otherwise QWidget handles the gesture.
        OnGesture(static_cast<QNativeGestureEvent*>(e));
        e->accept();
        return true;
    }
    return QWidget::event(e);
}

void TPaintBox::keyPressEvent(QKeyEvent* e)
{
    if (OnKeyPress && OnKeyPress(e))
        e->accept();
    else
        QWidget::keyPressEvent(e);
}

void TPaintBox::wheelEvent(QWheelEvent* e)
{
    // Without a handler, QWidget's default handling leaves the wheel event to the parent.
    if (!OnWheel) {
        QWidget::wheelEvent(e);
        return;
    }
    OnWheel(e);
    e->accept();
}

} // namespace morvaine
