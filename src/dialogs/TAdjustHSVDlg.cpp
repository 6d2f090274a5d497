#include "dialogs/TAdjustHSVDlg.h"

#include "imaging/AdjustPreview.h"

#include <QLabel>
#include <QPushButton>
#include <QSlider>

namespace morvaine {

TAdjustHSVDlg::TAdjustHSVDlg(QWidget* parent) : TAdjustDlgBase(parent)
{
    setObjectName("AdjustHSVDlg");
    setWindowTitle(QStringLiteral("Hue/Saturation Adjustment"));
    HueTrackBar = AddTrackBar(QStringLiteral("Hue:"), 0, 360, LabelHue, "HueTrackBar");
    SatTrackBar = AddTrackBar(QStringLiteral("Saturation:"), -100, 100, LabelSaturation, "SatTrackBar");
    ValTrackBar = AddTrackBar(QStringLiteral("Brightness:"), -100, 100, LabelValue, "ValTrackBar");
    LabelHue->setObjectName("LabelHue");
    LabelSaturation->setObjectName("LabelSaturation");
    LabelValue->setObjectName("LabelValue");
    connect(HueTrackBar, &QSlider::valueChanged, this, &TAdjustHSVDlg::HueTrackBarChange);
    connect(SatTrackBar, &QSlider::valueChanged, this, &TAdjustHSVDlg::SatTrackBarChange);
    connect(ValTrackBar, &QSlider::valueChanged, this, &TAdjustHSVDlg::ValTrackBarChange);
    setTabOrder(HueTrackBar, SatTrackBar);
    setTabOrder(SatTrackBar, ValTrackBar);
    setTabOrder(ValTrackBar, OKBtn);
    setTabOrder(OKBtn, CancelBtn);
    HueTrackBar->setFocus();
}

void TAdjustHSVDlg::HueTrackBarChange()
{
    TrackBarMoved(HueTrackBar, LabelHue);
}

void TAdjustHSVDlg::SatTrackBarChange()
{
    TrackBarMoved(SatTrackBar, LabelSaturation);
}

void TAdjustHSVDlg::ValTrackBarChange()
{
    TrackBarMoved(ValTrackBar, LabelValue);
}

Dib TAdjustHSVDlg::Adjusted() const
{
    return HsvPreview(SourcePreview, HueTrackBar->value(), SatTrackBar->value(), ValTrackBar->value());
}

} // namespace morvaine
