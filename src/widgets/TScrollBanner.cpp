// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/TScrollBanner.h"

#include <QFontMetrics>
#include <QPainter>

namespace morvaine {

TScrollBanner::TScrollBanner(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    QFont font("Arial");
    font.setPointSize(12);
    setFont(font);
}

void TScrollBanner::SetText(const QString& text)
{
    text_ = text;
    if (!text_.endsWith(' '))
        text_ += ' ';
    // The width is measured only here, and Step and paintEvent both rely on it.
    textWidth_ = QFontMetrics(font()).horizontalAdvance(text_);
    // Starts at the right edge so the text scrolls in from the right.
    offset_ = width();
    counter_ = 0;
    update();
}

void TScrollBanner::Step()
{
    // The counter runs from 0 to 30, so the text moves by one pixel on every 31st call.
    if (counter_ < StepsPerPixel - 1) {
        ++counter_;
        return;
    }
    counter_ = 0;
    --offset_;
    // Wraps once the right end passes the left edge; text 200 wide wraps when offset reaches -201.
    if (offset_ + textWidth_ < 0)
        offset_ = width();
    update();
}

void TScrollBanner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0x80));
    p.setPen(Qt::white);
    p.setFont(font());
    p.drawText(QRect(offset_, 0, textWidth_ + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, text_);
}

void TScrollBanner::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // After shrinking, text waiting beyond the new right edge is pulled back to it so it appears
    // at once.
    if (offset_ > width())
        offset_ = width();
}

} // namespace morvaine
