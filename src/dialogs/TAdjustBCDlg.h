// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "dialogs/DialogValues.h"
#include "dialogs/TAdjustDlgBase.h"

#include <optional>

namespace morvaine {

// "Contrast/Brightness Adjustment": brightness and contrast chosen on track
// bars while a reduced copy of the picture previews them. The caller applies
// the adjustment it returns to the picture.
class TAdjustBCDlg : public TAdjustDlgBase {
    Q_OBJECT
public:
    explicit TAdjustBCDlg(QWidget* parent = nullptr);
    // Previewing the picture; the picture is not changed.
    TAdjustBCDlg(const Dib& picture, QWidget* parent);

    // Shows the dialog for a picture: the adjustment chosen, nothing on Cancel.
    static std::optional<BrightnessContrast> Run(QWidget* parent, const Dib& picture);
    // The adjustment at the track bars' positions.
    BrightnessContrast Result() const;

    QSlider* BrightTrackBar; // -100 ... 100
    QSlider* ConTrackBar;    // -100 ... 100
    QLabel* LabelBright;
    QLabel* LabelContrast;

    void BrightTrackBarChange();
    void ConTrackBarChange();

protected:
    Dib Adjusted() const override;
};

} // namespace morvaine
