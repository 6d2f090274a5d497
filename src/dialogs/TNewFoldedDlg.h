// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "document/FoldedCard.h"

#include <QDialog>

#include <optional>

class QComboBox;
class QDoubleSpinBox;
class QPushButton;

namespace morvaine {

// What New > Folded card makes: the fold and the panel size (card units).
struct NewFoldedChoice {
    FoldKind Kind = FoldKind::Quarter;
    Point Panel;
};

// "New Folded Card": the kind of fold, and a panel preset of that kind or a
// panel size typed in centimetres or inches.
class TNewFoldedDlg : public QDialog {
    Q_OBJECT
  public:
    explicit TNewFoldedDlg(QWidget* parent = nullptr);

    // The choice; nothing on Cancel.
    static std::optional<NewFoldedChoice> Run(QWidget* parent);
    // What the dialog shows now; a typed size out of range gives an empty panel.
    NewFoldedChoice Choice() const;

    QComboBox* KindCB;   // quarter, half-side, half-top
    QComboBox* PresetCB; // the presets of the kind's family, then "Typed size"
    QDoubleSpinBox* WidthEdit;
    QDoubleSpinBox* HeightEdit;
    QComboBox* UnitCB; // "cm", "inch"
    QPushButton* OKBtn;

  private:
    void FillPresets();
    // A preset shows its panel in the boxes, read-only; a typed size is editable.
    void PresetChanged();
    void UnitChanged();
    // Shows the typed lengths in the unit chosen.
    void ShowTyped();
    // The typed size as typed, in centimetres: the boxes round what they
    // show, so a look at the other unit must not change it.
    double typedCm_[2] = {10.5, 14.8};
};

} // namespace morvaine
