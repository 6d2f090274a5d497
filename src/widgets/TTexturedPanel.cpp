// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/TTexturedPanel.h"

#include <QPaintEvent>
#include <QPainter>

namespace morvaine {

TTexturedPanel::TTexturedPanel(QWidget* parent) : QWidget(parent)
{
    // Each paint fills its whole rectangle, so Qt need not erase the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TTexturedPanel::SetTexture(const QPixmap& tile)
{
    tile_ = tile;
    update();
}

void TTexturedPanel::paintEvent(QPaintEvent* e)
{
    QPainter p(this);
    if (tile_.isNull())
        p.fillRect(e->rect(), palette().window());
    else
        p.drawTiledPixmap(e->rect(), tile_, e->rect().topLeft());
}

void TTexturedPanel::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // Lets the owner reposition the children, since the panel has no layout.
    emit Resized();
}

} // namespace morvaine
