#pragma once
#include "platform/LengthUnits.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace morvaine {

// "Chage Size": a new width and height for the selected object (or the
// card), in centimetres or inches, optionally keeping the proportions.
class TResizeDlg : public QDialog {
    Q_OBJECT
public:
    explicit TResizeDlg(QWidget* parent = nullptr);

    QLineEdit* WidthEdit;
    QLineEdit* HeightEdit;
    QCheckBox* SizeLinkBox;
    QComboBox* UnitCB; // "CM", "Inch"
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

    // Set by the caller before showing; the result after OK.
    double WidthCm = 10.0;
    double HeightCm = 10.0;
    // Set while one edit's change rewrites the other.
    bool InChange = false;

    LengthUnit Unit() const;

    void FormShow();
    void WidthEditChange();
    void HeightEditChange();
    void UnitCBChange();
    void OKBtnClick();
    void reject() override { done(2); }

protected:
    void showEvent(QShowEvent* e) override;

private:
    LengthUnit shownUnit_ = LengthUnit::Cm;
};

} // namespace morvaine
