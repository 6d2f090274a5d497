// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "dialogs/DialogValues.h"
#include "dialogs/TAdjustDlgBase.h"

#include <optional>

namespace morvaine {

// "Hue/Saturation Adjustment": hue, saturation and value chosen on track bars
// while a reduced copy of the picture previews them. The caller applies the
// adjustment it returns to the picture.
class TAdjustHSVDlg : public TAdjustDlgBase {
    Q_OBJECT
public:
    explicit TAdjustHSVDlg(QWidget* parent = nullptr);
    // Previewing the picture; the picture is not changed.
    TAdjustHSVDlg(const Dib& picture, QWidget* parent);

    // Shows the dialog for a picture: the adjustment chosen, nothing on Cancel.
    static std::optional<HsvAdjustment> Run(QWidget* parent, const Dib& picture);
    // The adjustment at the track bars' positions.
    HsvAdjustment Result() const;

    QSlider* HueTrackBar; // 0 ... 360
    QSlider* SatTrackBar; // -100 ... 100
    QSlider* ValTrackBar; // -100 ... 100
    QLabel* LabelHue;
    QLabel* LabelSaturation;
    QLabel* LabelValue;

    void HueTrackBarChange();
    void SatTrackBarChange();
    void ValTrackBarChange();

protected:
    Dib Adjusted() const override;
};

} // namespace morvaine
