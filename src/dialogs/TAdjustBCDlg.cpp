// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/TAdjustBCDlg.h"

#include "imaging/AdjustPreview.h"

#include <QLabel>
#include <QPushButton>
#include <QSlider>

namespace morvaine {

TAdjustBCDlg::TAdjustBCDlg(QWidget* parent) : TAdjustDlgBase(parent)
{
    setObjectName("AdjustBCDlg");
    setWindowTitle(QStringLiteral("Contrast/Brightness Adjustment"));
    // AddTrackBar sets each label pointer through its reference, so the labels can be named only
    // after these calls.
    BrightTrackBar = AddTrackBar(QStringLiteral("Brightness:"), -100, 100, LabelBright, "BrightTrackBar");
    ConTrackBar = AddTrackBar(QStringLiteral("Contrast:"), -100, 100, LabelContrast, "ConTrackBar");
    LabelBright->setObjectName("LabelBright");
    LabelContrast->setObjectName("LabelContrast");
    // The slots are connected after AddTrackBar has set each bar to 0, so building the bars starts
    // no preview.
    connect(BrightTrackBar, &QSlider::valueChanged, this, &TAdjustBCDlg::BrightTrackBarChange);
    connect(ConTrackBar, &QSlider::valueChanged, this, &TAdjustBCDlg::ConTrackBarChange);
    setTabOrder(BrightTrackBar, ConTrackBar);
    setTabOrder(ConTrackBar, OKBtn);
    setTabOrder(OKBtn, CancelBtn);
    BrightTrackBar->setFocus();
}

void TAdjustBCDlg::BrightTrackBarChange()
{
    TrackBarMoved(BrightTrackBar, LabelBright);
}

void TAdjustBCDlg::ConTrackBarChange()
{
    TrackBarMoved(ConTrackBar, LabelContrast);
}

TAdjustBCDlg::TAdjustBCDlg(const Dib& picture, QWidget* parent) : TAdjustBCDlg(parent)
{
    SetPicture(picture);
}

std::optional<BrightnessContrast> TAdjustBCDlg::Run(QWidget* parent, const Dib& picture)
{
    TAdjustBCDlg dialog(picture, parent);
    // The dialog ends with 1 on OK and 2 on Cancel or reject. Any result other than 1 gives
    // nothing.
    if (dialog.exec() != 1)
        return std::nullopt;
    return dialog.Result();
}

BrightnessContrast TAdjustBCDlg::Result() const
{
    // Both values come straight from the slider positions, each within −100 … 100.
    return {BrightTrackBar->value(), ConTrackBar->value()};
}

Dib TAdjustBCDlg::Adjusted() const
{
    const BrightnessContrast a = Result();
    // This is called from the base's timer. It works on the reduced SourcePreview, never on the
    // full picture.
    return BrightnessContrastPreview(SourcePreview, a.Brightness, a.Contrast);
}

} // namespace morvaine
