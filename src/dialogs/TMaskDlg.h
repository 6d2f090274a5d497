#pragma once
#include "platform/Dib.h"
#include "platform/Geometry.h"

#include <QDialog>

#include <string>

class QLineEdit;
class QPushButton;
class QToolButton;
class QWidget;

namespace morvaine {

// "Image Transparent": clicking the picture floods the similar colours around
// the click with transparency (or opacity), a ready-made mask can be loaded,
// or the mask erased. The card changes only when the caller takes
// MaskBitmap back after OK.
class TMaskDlg : public QDialog {
    Q_OBJECT
public:
    explicit TMaskDlg(QWidget* parent = nullptr);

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
