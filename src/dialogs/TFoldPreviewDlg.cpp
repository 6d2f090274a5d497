// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/TFoldPreviewDlg.h"
#include "dialogs/DibImage.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace morvaine {

namespace {

// Scales w × h so its longer side becomes longSide, keeping proportions. For example, 600 × 400 at
// longSide 280 has scale 280/600 and gives 280 × 187. The 1 in max keeps an empty size from
// dividing by zero, and each side is at least one pixel.
QSize Fitted(int32_t w, int32_t h, int longSide)
{
    const double scale = double(longSide) / std::max({w, h, 1});
    return {std::max(1, int(std::lround(w * scale))), std::max(1, int(std::lround(h * scale)))};
}

QLabel* Captioned(QWidget* parent, const QString& caption)
{
    auto* label = new QLabel(caption, parent);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    return label;
}

QLabel* Picture(QWidget* parent, const QImage& image, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    label->setFrameStyle(QFrame::Box | QFrame::Plain);
    label->setPixmap(QPixmap::fromImage(image));
    return label;
}

} // namespace

// The card is drawn at its own proportions, then scaled into a picture of the panel's proportions.
// When the two differ, white margins are left around the face.
QImage FacePicture(const ObjManager& card, Point panel, int longSide)
{
    const QSize panelSize = Fitted(panel.x, panel.y, longSide);
    QImage picture(panelSize, QImage::Format_RGB32);
    picture.fill(Qt::white);
    // The face at its own proportions, then fitted into the panel.
    const QSize faceSize = Fitted(card.CardWidth(), card.CardHeight(), longSide);
    Dib bitmap(faceSize.width(), faceSize.height(), 32);
    // Every byte set to 0xFF makes the bitmap white, so anything the card leaves unpainted shows
    // as white.
    std::fill(bitmap.Bits(), bitmap.Bits() + bitmap.ImageSize(), 0xFF);
    card.RenderToBitmap(bitmap);
    const QImage face = DibToImage(bitmap).scaled(panelSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&picture);
    // Integer halving centres the face. For example, a face 250 wide in a 280-wide panel starts 15
    // pixels in.
    painter.drawImage((panelSize.width() - face.width()) / 2, (panelSize.height() - face.height()) / 2, face);
    return picture;
}

QImage InsideSpread(FoldKind kind, const QImage& insideLeft, const QImage& insideRight)
{
    // Only HalfTop stacks the inside pictures; every other kind puts them side by side. The spread
    // adds the sizes along the joined side and takes the larger of the other side, so pictures of
    // unequal size leave white.
    const bool stacked = kind == FoldKind::HalfTop;
    const QSize size =
        stacked ? QSize(std::max(insideLeft.width(), insideRight.width()), insideLeft.height() + insideRight.height())
                : QSize(insideLeft.width() + insideRight.width(), std::max(insideLeft.height(), insideRight.height()));
    QImage spread(size, QImage::Format_RGB32);
    spread.fill(Qt::white);
    QPainter painter(&spread);
    painter.drawImage(0, 0, insideLeft);
    // Where insideRight begins; the dashed fold line is drawn along this same edge.
    const QPoint second = stacked ? QPoint(0, insideLeft.height()) : QPoint(insideLeft.width(), 0);
    painter.drawImage(second, insideRight);
    // Where the card folds.
    painter.setPen(QPen(QColor(160, 160, 160), 1, Qt::DashLine));
    if (stacked)
        painter.drawLine(0, second.y(), size.width(), second.y());
    else
        painter.drawLine(second.x(), 0, second.x(), size.height());
    return spread;
}

TFoldPreviewDlg::TFoldPreviewDlg(FoldKind kind, const std::array<QImage, 4>& faces, QWidget* parent) : QDialog(parent)
{
    setObjectName("FoldPreviewDlg");
    setWindowTitle(QStringLiteral("Fold Preview"));
    auto* grid = new QGridLayout(this);
    grid->addWidget(Captioned(this, QStringLiteral("Closed")), 0, 0);
    grid->addWidget(Captioned(this, QStringLiteral("Open")), 0, 1);
    grid->addWidget(Captioned(this, QStringLiteral("Back")), 0, 2);
    // faces is indexed by the Face values, so the array must follow that enum's order. The
    // captions are in row 0, the pictures in row 1, and the button box spans all three columns in
    // row 2.
    grid->addWidget(Picture(this, faces[size_t(Face::Front)], "ClosedPicture"), 1, 0);
    grid->addWidget(Picture(this, InsideSpread(kind, faces[size_t(Face::InsideLeft)], faces[size_t(Face::InsideRight)]),
                            "OpenPicture"),
                    1, 1);
    grid->addWidget(Picture(this, faces[size_t(Face::Back)], "BackPicture"), 1, 2);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // The box holds only Close, whose rejected signal ends the dialog; it has no accepting path.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    grid->addWidget(buttons, 2, 0, 1, 3);
}

} // namespace morvaine
