// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QAbstractButton>
#include <QPixmap>

namespace morvaine {

// A flat 40 x 40 tool button showing an SVG picture, with its hint as tooltip.
// It lights up under the pointer, looks pressed while down or checked and
// fades its picture when disabled. It never takes the keyboard focus, so
// clicking it leaves the focus where the user was typing.
class TPictureButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int ButtonSize = 40;
    static constexpr int GlyphSize = 28;

    TPictureButton(const QString& picture, const QString& hint, QWidget* parent = nullptr);

    QString Picture() const { return picture_; }
    void SetPicture(const QString& picture);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
    bool event(QEvent* e) override;

private:
    QString picture_;
    QPixmap glyph_, disabledGlyph_;
    qreal glyphDpr_ = 0;

    void RenderGlyphs();
};

} // namespace morvaine
