// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/TResizeDlg.h"

#include "platform/NumberFormat.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace morvaine {

namespace {

// Read and Show pass edit text through ReadNumber and FormatNumber, so every edit is read and
// written in one number format.
double Read(const QLineEdit* edit)
{
    return ReadNumber(edit->text().toStdString());
}

void Show(QLineEdit* edit, double value)
{
    edit->setText(QString::fromStdString(FormatNumber(value)));
}

} // namespace

TResizeDlg::TResizeDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName("ResizeDlg");
    setWindowTitle(QStringLiteral("Chage Size"));

    WidthEdit = new QLineEdit(QStringLiteral("10.0"), this);
    WidthEdit->setObjectName("WidthEdit");
    HeightEdit = new QLineEdit(QStringLiteral("10.0"), this);
    HeightEdit->setObjectName("HeightEdit");
    SizeLinkBox = new QCheckBox(QStringLiteral("Proportion Adjustment"), this);
    SizeLinkBox->setObjectName("SizeLinkBox");
    SizeLinkBox->setChecked(true);
    UnitCB = new QComboBox(this);
    UnitCB->setObjectName("UnitCB");
    UnitCB->addItems({QStringLiteral("CM"), QStringLiteral("Inch")});
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName("OKBtn");
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName("CancelBtn");

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Width:"), this), 0, 0);
    grid->addWidget(WidthEdit, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Height:"), this), 1, 0);
    grid->addWidget(HeightEdit, 1, 1);
    grid->addWidget(SizeLinkBox, 2, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Scale:"), this), 3, 0);
    grid->addWidget(UnitCB, 3, 1);
    grid->setColumnMinimumWidth(1, 120);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    buttons->addStretch(1);

    auto* row = new QHBoxLayout(this);
    row->addLayout(grid, 1);
    row->addSpacing(12);
    row->addLayout(buttons);
    setSizeGripEnabled(false);
    // The dialog takes its layout's size hint and cannot be resized.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    connect(WidthEdit, &QLineEdit::textChanged, this, &TResizeDlg::WidthEditChange);
    connect(HeightEdit, &QLineEdit::textChanged, this, &TResizeDlg::HeightEditChange);
    // Ticking the link fits the height to the width.
    connect(SizeLinkBox, &QCheckBox::clicked, this, &TResizeDlg::WidthEditChange);
    connect(UnitCB, &QComboBox::currentIndexChanged, this, &TResizeDlg::UnitCBChange);
    connect(OKBtn, &QPushButton::clicked, this, &TResizeDlg::OKBtnClick);
    // Cancel ends exec with 2, the same code as reject, so Run treats every code other than 1 as
    // Cancel.
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(2); });
}

// The delegated constructor builds the widgets first. The edits keep showing "10.0" until FormShow
// writes this size into them.
TResizeDlg::TResizeDlg(SizeCm size, QWidget* parent) : TResizeDlg(parent)
{
    WidthCm = size.Width;
    HeightCm = size.Height;
}

std::optional<SizeCm> TResizeDlg::Run(QWidget* parent, SizeCm size)
{
    TResizeDlg dialog(size, parent);
    // exec returns the code passed to done, and only OKBtnClick passes 1.
    if (dialog.exec() != 1)
        return std::nullopt;
    return dialog.Result();
}

LengthUnit TResizeDlg::Unit() const
{
    // Index 1 is "Inch". Any other index, including -1 for an empty combo, counts as centimetres.
    return UnitCB->currentIndex() == 1 ? LengthUnit::Inch : LengthUnit::Cm;
}

void TResizeDlg::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Spontaneous show events come from the window system, such as restoring the window. Only the
    // dialog's own show resets the fields, so the user's typing survives.
    if (!e->spontaneous())
        FormShow();
}

void TResizeDlg::FormShow()
{
    // The stored size is in centimetres, so the unit goes back to CM first. When the index really
    // changes, UnitCBChange converts the old texts, and the two Show calls below then overwrite
    // them.
    UnitCB->setCurrentIndex(0);
    // Writing the width makes WidthEditChange recompute the height from the ratio. The height is
    // written next, so both edits end up showing the stored values.
    Show(WidthEdit, WidthCm);
    Show(HeightEdit, HeightCm);
    WidthEdit->selectAll();
    WidthEdit->setFocus();
}

void TResizeDlg::WidthEditChange()
{
    // InChange keeps the rewrite of the other edit from firing its own handler and writing back
    // into this one.
    if (!SizeLinkBox->isChecked() || InChange)
        return;
    InChange = true;
    const double w = Read(WidthEdit);
    // The proportions the object had when the dialog opened; a ratio has no unit.
    if (w > 0 && WidthCm != 0)
        Show(HeightEdit, w * HeightCm / WidthCm);
    InChange = false;
}

void TResizeDlg::HeightEditChange()
{
    if (!SizeLinkBox->isChecked() || InChange)
        return;
    InChange = true;
    const double h = Read(HeightEdit);
    // A zero starting height would divide by zero, so in that case the width is not rewritten.
    if (h > 0 && HeightCm != 0)
        Show(WidthEdit, h * WidthCm / HeightCm);
    InChange = false;
}

void TResizeDlg::UnitCBChange()
{
    const LengthUnit unit = Unit();
    // By the time this runs the combo index has already changed. shownUnit_ records the unit the
    // texts are actually written in, so the factor converts from that unit to the new one.
    const double factor = UnitFactor(shownUnit_, unit);
    shownUnit_ = unit;
    if (factor == 1.0)
        return;
    // The shown texts are converted, not the exact values.
    const double w = Read(WidthEdit);
    if (w > 0)
        Show(WidthEdit, w * factor); // with the link on, this rewrites the height
    // With the link off, the height is converted on its own. With the link on, the width rewrite
    // above has already set the height.
    if (!SizeLinkBox->isChecked()) {
        const double h = Read(HeightEdit);
        if (h > 0)
            Show(HeightEdit, h * factor);
    }
}

void TResizeDlg::OKBtnClick()
{
    // Both texts are read in the unit shown and converted to centimetres before they are stored.
    const double w = ToCm(Read(WidthEdit), Unit());
    const double h = ToCm(Read(HeightEdit), Unit());
    // A size that is not positive keeps the one given.
    if (w > 0)
        WidthCm = w;
    if (h > 0)
        HeightCm = h;
    // 1 is the only code that Run takes as OK.
    done(1);
}

} // namespace morvaine
