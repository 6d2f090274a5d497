// SPDX-License-Identifier: GPL-3.0-or-later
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
    // Hue runs 0 … 360 and starts at 0. Saturation and value run −100 … 100.
    HueTrackBar = AddTrackBar(QStringLiteral("Hue:"), 0, 360, LabelHue, "HueTrackBar");
    SatTrackBar = AddTrackBar(QStringLiteral("Saturation:"), -100, 100, LabelSaturation, "SatTrackBar");
    // The value bar is captioned "Brightness:" and fills HsvAdjustment::Value.
    ValTrackBar = AddTrackBar(QStringLiteral("Brightness:"), -100, 100, LabelValue, "ValTrackBar");
    LabelHue->setObjectName("LabelHue");
    LabelSaturation->setObjectName("LabelSaturation");
    LabelValue->setObjectName("LabelValue");
    // These connections come after each bar was set to 0, so building the dialog starts no
    // preview.
    connect(HueTrackBar, &QSlider::valueChanged, this, &TAdjustHSVDlg::HueTrackBarChange);
    connect(SatTrackBar, &QSlider::valueChanged, this, &TAdjustHSVDlg::SatTrackBarChange);
    connect(ValTrackBar, &QSlider::valueChanged, this, &TAdjustHSVDlg::ValTrackBarChange);
    // Tab moves hue, saturation, value, OK, Cancel, in that order, and focus starts on the hue
    // bar.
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

TAdjustHSVDlg::TAdjustHSVDlg(const Dib& picture, QWidget* parent) : TAdjustHSVDlg(parent)
{
    SetPicture(picture);
}

std::optional<HsvAdjustment> TAdjustHSVDlg::Run(QWidget* parent, const Dib& picture)
{
    TAdjustHSVDlg dialog(picture, parent);
    // Only done(1), from OK, returns an adjustment. Cancel, Escape and closing give 2, so they
    // return nothing.
    if (dialog.exec() != 1)
        return std::nullopt;
    return dialog.Result();
}

HsvAdjustment TAdjustHSVDlg::Result() const
{
    // Values are read in the struct's field order: hue, saturation, value.
    return {HueTrackBar->value(), SatTrackBar->value(), ValTrackBar->value()};
}

Dib TAdjustHSVDlg::Adjusted() const
{
    const HsvAdjustment a = Result();
    // Only the reduced SourcePreview is changed. The caller applies the returned adjustment to the
    // full picture itself.
    return HsvPreview(SourcePreview, a.Hue, a.Saturation, a.Value);
}

} // namespace morvaine
