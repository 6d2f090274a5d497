// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/Dib.h"
#include "platform/Geometry.h"

#include <QDialog>

#include <optional>
#include <string>

class QCursor;
class QLineEdit;
class QPushButton;
class QToolButton;
class QWidget;

namespace morvaine {

// "Image Transparent": clicking the picture floods the similar colours around
// the click with transparency (or opacity), a ready-made mask can be loaded,
// or the mask erased. It works on copies: the card changes only when the
// caller takes the mask it returns.
class TMaskDlg : public QDialog {
    Q_OBJECT
public:
    explicit TMaskDlg(QWidget* parent = nullptr);
    // Editing the mask of a picture; Load Mask looks in maskFolder.
    TMaskDlg(const Dib& picture, const Dib& mask, const std::string& maskFolder, QWidget* parent);

    // Shows the dialog with the pointer fillCursor over the picture: the mask
    // as the card keeps it (see Result), nothing on Cancel.
    static std::optional<Dib> Run(QWidget* parent, const Dib& picture, const Dib& mask,
                                  const std::string& maskFolder, const QCursor& fillCursor);
    // The mask at one bit per pixel, or an empty Dib for no mask.
    Dib Result() const;

    QWidget* ImageBox;
    QWidget* MaskBox;
    QToolButton* AddMaskBtn;
    QToolButton* DelMaskBtn;
    QLineEdit* FillRangeEdit;
    QWidget* FillRangeUD;
    QPushButton* LoadMaskBtn;
    QPushButton* ClearBtn;
    QPushButton* OkBtn;
    QPushButton* CancelBtn;

    Dib SourcePicture;
    Dib MaskBitmap;
    Dib PicturePreview;
    Dib MaskPreview;
    Rect DisplayRect;
    // Where Load Mask looks for mask files.
    std::string MaskFolder;

    void FormShow();
    // A press on the picture box at (x, y), box coordinates.
    void ImageBoxMouseDown(Qt::MouseButton button, int x, int y);
    void LoadMaskBtnClick();
    void ClearBtnClick();
    void RefreshMaskPreview();

protected:
    void showEvent(QShowEvent* e) override;
    void reject() override { done(2); }

private:
    void StepFillRange(int delta);
};

} // namespace morvaine
