// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/Canvas.h"

#include <QBrush>
#include <QImage>
#include <QWidget>

class QNativeGestureEvent;

#include <functional>
#include <memory>

namespace morvaine {

// The card's paint box. It keeps a persistent 32-bit surface of its own size
// (the "screen device"): paint handlers and XOR frames draw into it through
// SurfaceCanvas(), and only changed regions are copied to the screen.
class TPaintBox : public QWidget {
    Q_OBJECT
public:
    explicit TPaintBox(QWidget* parent = nullptr);

    // Valid until the next resize. Its clip is reset by the paint box before
    // every paint to the region being painted.
    Canvas& SurfaceCanvas();
    const QImage& Surface() const { return surface_; }

    // Copies a rectangle of the surface to the screen at the next update,
    // without running OnPaint (used after XOR frame steps).
    void Flush(const QRect& r);
    // Asks for a repaint through OnPaint of a rectangle (the whole box when
    // empty). Prefer it to update(): an update() inside a rectangle queued by
    // Flush may be taken for a flush and only copied.
    void Invalidate(const QRect& r = QRect());

    // What shows around the page: the edit panel's texture. The paint box
    // sits at the panel's origin, so the tiles line up with the panel's.
    QBrush Backdrop{QColor(128, 128, 128)};
    // Fills a rectangle of the surface with the backdrop (clipped to the surface).
    void PaintBackdrop(const QRect& r);

    // Called from paintEvent for the region that needs repainting, before the
    // surface is shown; the canvas clip is that region's bounding rectangle.
    std::function<void(Canvas&, const QRect&)> OnPaint;
    // A double click calls OnDoubleClick, then OnMouseDown for its second press.
    std::function<void(QMouseEvent*)> OnMouseDown, OnMouseMove, OnMouseUp, OnDoubleClick;
    // Keys while the box has the focus, Tab and Shift+Tab among them; true
    // when taken (the rest go on to the window).
    std::function<bool(QKeyEvent*)> OnKeyPress;
    std::function<void(QWheelEvent*)> OnWheel;
    // Touchpad gestures (pinch).
    std::function<void(QNativeGestureEvent*)> OnGesture;

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    QImage surface_;
    std::unique_ptr<Canvas> canvas_;
    QRegion flushOnly_;
    QRegion dirty_; // queued by Invalidate or a resize
    QImage tile_; // the backdrop texture as surface pixels
    qint64 tileKey_ = 0;

    // The canvas always draws into the surface's current pixels, even after
    // someone copied the image (a write then detaches it).
    void EnsureCanvas();
};

} // namespace morvaine
