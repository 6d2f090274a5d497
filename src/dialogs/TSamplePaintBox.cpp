// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/TSamplePaintBox.h"

#include "dialogs/DibImage.h"

#include <QPainter>

namespace morvaine {

// surface_ is declared before canvas_, so it is built first and the canvas can be attached to it.
TSamplePaintBox::TSamplePaintBox(int width, int height, QWidget* parent)
    : QWidget(parent), surface_(width, height, 32), canvas_(surface_)
{
    setFixedSize(width, height);
    // The surface image covers the whole fixed-size widget, so Qt need not erase the background
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TSamplePaintBox::Repaint()
{
    // The clip is reset so that a clip left by an earlier paint or text measurement does not cut
    // off this paint.
    canvas_.ResetClip();
    if (OnPaint)
        OnPaint(canvas_);
}

void TSamplePaintBox::paintEvent(QPaintEvent*)
{
    // The surface is redrawn on every paint event, then copied to the screen.
    Repaint();
    QPainter(this).drawImage(0, 0, DibToImage(surface_));
}

} // namespace morvaine
