// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "document/FoldedCard.h"

#include <QDialog>
#include <QImage>

#include <array>

namespace morvaine {

// A face drawn for the screen in a picture of the panel's proportions, the
// longer side `longSide` pixels; a face of another size is scaled to fit the
// panel and centred on white.
QImage FacePicture(const ObjManager& card, Point panel, int longSide = 280);

// The inside spread of an opened card, the two pictures side by side for a
// book or a quarter-fold, stacked for a tent, with a thin fold line between.
QImage InsideSpread(FoldKind kind, const QImage& insideLeft, const QImage& insideRight);

// "Fold Preview": the card closed (its front) and opened (the inside spread),
// with the back beside them.
class TFoldPreviewDlg : public QDialog {
    Q_OBJECT
  public:
    // `faces` in the order of Face.
    TFoldPreviewDlg(FoldKind kind, const std::array<QImage, 4>& faces, QWidget* parent = nullptr);
};

} // namespace morvaine
