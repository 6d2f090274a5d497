// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/TLinkLabel.h"

#include <QMouseEvent>

namespace morvaine {

TLinkLabel::TLinkLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    // The font and palette are set on the label itself, so they replace whatever it would inherit
    // from its parent.
    QFont f("Times New Roman");
    f.setPointSize(10);
    f.setUnderline(true);
    setFont(f);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, Qt::blue);
    setPalette(pal);
    setCursor(Qt::PointingHandCursor);
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent* e)
{
    // Emits only when the release lands inside the label, so pressing and dragging off cancels the
    // click; the base handler still runs afterwards.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        emit Clicked(text());
    QLabel::mouseReleaseEvent(e);
}

} // namespace morvaine
