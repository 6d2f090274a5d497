#pragma once
#include "dialogs/TAdjustDlgBase.h"

namespace morvaine {

// "Hue/Saturation Adjustment": hue, saturation and value chosen on track bars
// while a reduced copy of the picture previews them. The caller applies the
// positions to the picture after OK.
class TAdjustHSVDlg : public TAdjustDlgBase {
    Q_OBJECT
public:
    explicit TAdjustHSVDlg(QWidget* parent = nullptr);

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
