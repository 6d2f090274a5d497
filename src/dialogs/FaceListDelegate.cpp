// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/FaceListDelegate.h"

#include "platform/Error.h"
#include "platform/FontEngine.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <vector>

namespace morvaine {
namespace {

// This is the least row height. With it the face sample gets a cell height of 20 (26 − 6), where a
// style's default row would be shorter.
constexpr int RowHeight = 26;

// The line in `font`, coloured, as a picture the painter can lay over the row.
QImage RenderLine(const Font& font, const std::string& text, QColor color, int maxWidth)
{
    FontEngine& engine = FontEngine::Instance();
    // The width is the text's width plus 2, capped at the room left in the row. A zero or negative
    // size gives a null image, which paint skips.
    const int w = std::min(engine.TextWidth(font, text) + 2, maxWidth), h = engine.TextHeight(font);
    if (w <= 0 || h <= 0)
        return {};
    std::vector<uint8_t> coverage(size_t(w) * h);
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(0);
    ColorLayer layer{image.bits(), ptrdiff_t(image.bytesPerLine())};
    // DrawText writes glyph coverage into the buffer (row stride w) and may draw coloured glyphs
    // into the image through the layer.
    engine.DrawText(font, text, coverage.data(), w, h, w, 0, 0, &layer);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int a = coverage[size_t(y) * w + x];
            // Where there is coverage and the layer left the pixel transparent, the row's text
            // colour is painted at that coverage as alpha. It is premultiplied, as the image
            // format requires. Pixels the layer already drew keep their own colours.
            if (a && !qAlpha(row[x]))
                row[x] = qPremultiply(qRgba(color.red(), color.green(), color.blue(), a));
        }
    }
    return image;
}

} // namespace

void FaceListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString name = opt.text;
    // The style draws the row's background, selection and focus with the text cleared. This
    // delegate then draws the text itself.
    opt.text.clear();
    QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);

    // The sample is drawn in the highlighted-text colour on a selected row, so it stays readable
    // against the selection.
    const QColor color = opt.palette.color((opt.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text);
    const QRect r = opt.rect.adjusted(4, 0, -4, 0);
    Font font;
    font.Name = name.toStdString();
    // The face's cell height follows the row height less 6 px, but is never below 8. A 26 px row
    // gives 20.
    font.CellHeight = std::max(8, r.height() - 6);
    try {
        const std::string sample = FontEngine::Instance().FaceSample(font, font.Name);
        int x = r.left();
        if (sample != font.Name) {
            // No Latin letters in this face: its name in the list's own font, then its sample.
            painter->setPen(color);
            painter->drawText(r, Qt::AlignVCenter | Qt::AlignLeft, name);
            // The sample starts 10 px after the name's width in the list's font.
            x += opt.fontMetrics.horizontalAdvance(name) + 10;
        }
        // Whatever room is left up to the right edge limits the rendered line, never less than 1
        // px.
        const QImage line = RenderLine(font, sample, color, std::max(1, r.right() - x));
        if (!line.isNull())
            painter->drawImage(x, r.top() + (r.height() - line.height()) / 2, line);
    } catch (const Error&) {
        painter->setPen(color);
        painter->drawText(r, Qt::AlignVCenter | Qt::AlignLeft, name);
    }
}

QSize FaceListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // The style's own height is kept when it is taller than RowHeight.
    size.setHeight(std::max(size.height(), RowHeight));
    return size;
}

} // namespace morvaine
