// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/TPictureButton.h"

#include "widgets/SvgArt.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace morvaine {

TPictureButton::TPictureButton(const QString& picture, const QString& hint, QWidget* parent)
    : QAbstractButton(parent), picture_(picture)
{
    // A fixed size keeps layouts from stretching the button, and sizeHint reports the same 40 x
    // 40.
    setFixedSize(ButtonSize, ButtonSize);
    setFocusPolicy(Qt::NoFocus);
    setToolTip(hint);
    setAccessibleName(hint);
    setAttribute(Qt::WA_Hover);
}

void TPictureButton::SetPicture(const QString& picture)
{
    picture_ = picture;
    // A ratio of 0 matches no real screen, so the next paint re-renders both glyphs from the new
    // picture.
    glyphDpr_ = 0;
    update();
}

QSize TPictureButton::sizeHint() const
{
    return {ButtonSize, ButtonSize};
}

QSize TPictureButton::minimumSizeHint() const
{
    return sizeHint();
}

void TPictureButton::RenderGlyphs()
{
    const qreal dpr = devicePixelRatioF();
    // Glyphs are rendered once per device pixel ratio and redone only when the ratio or the
    // picture changes.
    if (glyphDpr_ == dpr)
        return;
    const QImage image = RenderSvgImage(picture_, QSize(GlyphSize, GlyphSize), dpr);
    glyph_ = QPixmap::fromImage(image);
    disabledGlyph_ = QPixmap::fromImage(DisabledLook(image));
    glyphDpr_ = dpr;
}

bool TPictureButton::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
    // The painted look depends on hover and enabled state, so these events schedule a repaint
    // before the base class handles them.
    case QEvent::EnabledChange:
        update();
        break;
    default:
        break;
    }
    return QAbstractButton::event(e);
}

void TPictureButton::paintEvent(QPaintEvent*)
{
    RenderGlyphs();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by 1.5 so the rounded outline lies wholly inside the widget.
    const QRectF box = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    const bool enabled = isEnabled();
    // A checked button draws as pressed too, but a disabled button never shows the pressed or
    // hover highlight.
    const bool pressed = enabled && (isDown() || isChecked());
    const bool hot = enabled && underMouse();
    if (pressed) {
        p.setPen(QColor(0x6f, 0x9c, 0xdc));
        p.setBrush(QColor(0xc9, 0xdc, 0xf5));
        p.drawRoundedRect(box, 5, 5);
    } else if (hot) {
        p.setPen(QColor(0xa6, 0xc4, 0xee));
        p.setBrush(QColor(0xe4, 0xee, 0xfc));
        p.drawRoundedRect(box, 5, 5);
    }
    // Centres the glyph: (40 - 28) / 2 is 6 pixels, or 7 while pressed, giving a one-pixel press
    // shift.
    const int offset = (ButtonSize - GlyphSize) / 2 + (pressed ? 1 : 0);
    p.drawPixmap(offset, offset, enabled ? glyph_ : disabledGlyph_);
}

} // namespace morvaine
