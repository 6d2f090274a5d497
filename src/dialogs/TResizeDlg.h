// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "dialogs/DialogValues.h"
#include "platform/LengthUnits.h"

#include <QDialog>

#include <optional>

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
    // Starting from a size.
    TResizeDlg(SizeCm size, QWidget* parent);

    // Shows the dialog for a size: the size chosen, nothing on Cancel.
    static std::optional<SizeCm> Run(QWidget* parent, SizeCm size);
    // The size taken by OK (the one given until then).
    SizeCm Result() const { return {WidthCm, HeightCm}; }

    QLineEdit* WidthEdit;
    QLineEdit* HeightEdit;
    QCheckBox* SizeLinkBox;
    QComboBox* UnitCB; // "CM", "Inch"
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

    // The size shown first; the result after OK.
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
