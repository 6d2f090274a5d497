// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/TToolPanel.h"

#include <QBoxLayout>
#include <QLinearGradient>
#include <QPainter>

namespace morvaine {

namespace {

// The groove between two groups of buttons.
class Groove : public QWidget {
  public:
    Groove(Qt::Orientation along, QWidget* parent) : QWidget(parent), along_(along)
    {
        // In a horizontal bar the groove is a 13-pixel-wide column, in a vertical bar a
        // 13-pixel-high row; the other dimension follows the layout.
        if (along == Qt::Horizontal)
            setFixedWidth(13);
        else
            setFixedHeight(13);
    }

  protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        if (along_ == Qt::Horizontal) {
            // A grey line beside a white one gives an etched look; the ends stop 9 pixels from the
            // start and 10 from the end.
            const int x = width() / 2, top = 9, bottom = height() - 10;
            p.setPen(QColor(0xc3, 0xca, 0xd5));
            p.drawLine(x, top, x, bottom);
            p.setPen(Qt::white);
            p.drawLine(x + 1, top, x + 1, bottom);
        } else {
            const int y = height() / 2, left = 9, right = width() - 10;
            p.setPen(QColor(0xc3, 0xca, 0xd5));
            p.drawLine(left, y, right, y);
            p.setPen(Qt::white);
            p.drawLine(left, y + 1, right, y + 1);
        }
    }

  private:
    Qt::Orientation along_;
};

} // namespace

TToolPanel::TToolPanel(Qt::Orientation orientation, QWidget* parent) : QWidget(parent), orientation_(orientation)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Only the thickness is fixed; the length follows whatever the bar is laid out in.
    if (orientation == Qt::Horizontal) {
        setFixedHeight(Thickness);
        layout_ = new QBoxLayout(QBoxLayout::LeftToRight, this);
        layout_->setContentsMargins(4, 2, 4, 3);
    } else {
        setFixedWidth(Thickness);
        layout_ = new QBoxLayout(QBoxLayout::TopToBottom, this);
        layout_->setContentsMargins(2, 4, 3, 4);
    }
    layout_->setSpacing(1);
    // The trailing stretch pushes items towards the start; every Add method inserts just before
    // it, so items keep their order and the stretch stays last.
    layout_->addStretch(1);
}

void TToolPanel::AddWidget(QWidget* widget, Qt::Alignment alignment)
{
    // count() - 1 is the stretch's index: with two buttons and the stretch, count is 3 and the new
    // widget goes in at index 2.
    layout_->insertWidget(layout_->count() - 1, widget, 0, alignment);
}

void TToolPanel::AddGap()
{
    // The groove is parented to the panel, and the layout places it like any other item.
    layout_->insertWidget(layout_->count() - 1, new Groove(orientation_, this));
}

void TToolPanel::AddSpacing(int pixels)
{
    // A spacing item has no widget, so Items leaves it out.
    layout_->insertSpacing(layout_->count() - 1, pixels);
}

QList<QWidget*> TToolPanel::Items() const
{
    QList<QWidget*> items;
    for (int i = 0; i < layout_->count(); ++i) {
        QWidget* w = layout_->itemAt(i)->widget();
        // Spacing and stretch items give a null widget, and grooves are filtered out by type, so
        // only added widgets are listed.
        if (w && !dynamic_cast<Groove*>(w))
            items << w;
    }
    return items;
}

void TToolPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect r = rect();
    // The gradient runs across the bar's thickness: top to bottom for a horizontal bar, left to
    // right for a vertical one.
    QLinearGradient g(r.topLeft(), orientation_ == Qt::Horizontal ? r.bottomLeft() : r.topRight());
    g.setColorAt(0, QColor(0xf7, 0xf8, 0xfa));
    g.setColorAt(1, QColor(0xe8, 0xeb, 0xf0));
    p.fillRect(r, g);
    // A light edge towards the window frame and a dark edge towards the work area.
    p.setPen(QColor(0xbf, 0xc6, 0xd1));
    // A horizontal bar gets a grey bottom edge and a white top edge; a vertical bar gets grey
    // lines on both sides.
    if (orientation_ == Qt::Horizontal) {
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.setPen(Qt::white);
        p.drawLine(r.topLeft(), r.topRight());
    } else {
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.drawLine(r.topRight(), r.bottomRight());
    }
}

} // namespace morvaine
