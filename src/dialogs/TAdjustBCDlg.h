#pragma once
#include "dialogs/TAdjustDlgBase.h"

namespace morvaine {

// "Contrast/Brightness Adjustment": brightness and contrast chosen on track
// bars while a reduced copy of the picture previews them. The caller applies
// the positions to the picture after OK.
class TAdjustBCDlg : public TAdjustDlgBase {
    Q_OBJECT
public:
    explicit TAdjustBCDlg(QWidget* parent = nullptr);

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
