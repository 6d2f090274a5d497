// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/TNewFoldedDlg.h"
#include "print/FoldPresets.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace morvaine {

namespace {

// The order here must match the order of KindCB's items, because the combo's current index is used
// directly as an index into this array.
constexpr FoldKind KindsShown[] = {FoldKind::Quarter, FoldKind::HalfSide, FoldKind::HalfTop};

// Index 1 is the "inch" entry; every other index, including -1 when nothing is selected, is taken
// as centimetres.
LengthUnit UnitAt(int index)
{
    return index == 1 ? LengthUnit::Inch : LengthUnit::Cm;
}

// Card units are tenths of a millimetre.
double Shown(int32_t cardUnits, LengthUnit unit)
{
    // For example, 1050 card units is 105 mm, shown as 10.50 in centimetres or about 4.13 in
    // inches (1050 / 254).
    return unit == LengthUnit::Inch ? cardUnits / 254.0 : cardUnits / 100.0;
}

} // namespace

TNewFoldedDlg::TNewFoldedDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName("NewFoldedDlg");
    setWindowTitle(QStringLiteral("New Folded Card"));

    KindCB = new QComboBox(this);
    KindCB->setObjectName("KindCB");
    KindCB->addItems({QStringLiteral("Quarter-fold (a sheet folded twice)"),
                      QStringLiteral("Half-fold, side (opens like a book)"),
                      QStringLiteral("Half-fold, top (stands like a tent)")});
    PresetCB = new QComboBox(this);
    PresetCB->setObjectName("PresetCB");
    auto spin = [this](const char* name) {
        auto* box = new QDoubleSpinBox(this);
        box->setObjectName(name);
        box->setDecimals(2);
        // A value typed outside 0.1 to 1000 is clamped by the spin box, so the box never reports
        // zero or a negative length.
        box->setRange(0.1, 1000.0);
        return box;
    };
    WidthEdit = spin("WidthEdit");
    HeightEdit = spin("HeightEdit");
    UnitCB = new QComboBox(this);
    UnitCB->setObjectName("UnitCB");
    UnitCB->addItems({QStringLiteral("cm"), QStringLiteral("inch")});

    auto* size = new QHBoxLayout;
    size->addWidget(WidthEdit);
    size->addWidget(HeightEdit);
    size->addWidget(UnitCB);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Fold:"), KindCB);
    form->addRow(QStringLiteral("&Panel:"), PresetCB);
    form->addRow(QStringLiteral("Width, height:"), size);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    OKBtn = buttons->button(QDialogButtonBox::Ok);
    OKBtn->setObjectName("OKBtn");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    // A new kind refills the presets. A new preset or unit rewrites the boxes. Each handler ends
    // up in PresetChanged.
    connect(KindCB, &QComboBox::currentIndexChanged, this, [this] { FillPresets(); });
    connect(PresetCB, &QComboBox::currentIndexChanged, this, [this] { PresetChanged(); });
    connect(UnitCB, &QComboBox::currentIndexChanged, this, [this] { UnitChanged(); });
    // What the user types is kept as typed.
    for (int side : {0, 1})
        connect(side == 0 ? WidthEdit : HeightEdit, &QDoubleSpinBox::valueChanged, this, [this, side](double value) {
            // Item data below zero marks "Typed size". Preset values written by PresetChanged and
            // ShowTyped are sent under signal blockers, so only real typing reaches typedCm_.
            if (PresetCB->currentData().toInt() < 0)
                typedCm_[side] = ToCm(value, UnitAt(UnitCB->currentIndex()));
        });
    // Fills the preset list once at start, which also puts the first preset's panel into the
    // boxes.
    FillPresets();
}

void TNewFoldedDlg::FillPresets()
{
    // std::max guards against a current index of -1, which would otherwise read before the start
    // of KindsShown.
    const FoldKind kind = KindsShown[std::max(0, KindCB->currentIndex())];
    const QString before = PresetCB->currentText();
    // With signals blocked, clearing and refilling the list does not run PresetChanged once per
    // item. It runs exactly once at the end instead.
    PresetCB->blockSignals(true);
    PresetCB->clear();
    const auto presets = print::FoldPresets();
    for (size_t i = 0; i < presets.size(); ++i)
        if (presets[i].Family == print::FamilyOf(kind))
            PresetCB->addItem(QString::fromUtf8(presets[i].Name.data(), qsizetype(presets[i].Name.size())), int(i));
    PresetCB->addItem(QStringLiteral("Typed size"), -1);
    // When the new family has a preset with the same name as the one shown before, it stays
    // chosen. Otherwise the first preset is chosen.
    const int keep = PresetCB->findText(before);
    PresetCB->setCurrentIndex(keep >= 0 ? keep : 0);
    PresetCB->blockSignals(false);
    PresetChanged();
}

void TNewFoldedDlg::PresetChanged()
{
    const int preset = PresetCB->currentData().toInt();
    WidthEdit->setEnabled(preset < 0);
    HeightEdit->setEnabled(preset < 0);
    if (preset < 0) {
        ShowTyped();
        return;
    }
    const FoldKind kind = KindsShown[std::max(0, KindCB->currentIndex())];
    const Point panel = print::PanelFor(print::FoldPresets()[size_t(preset)], kind);
    // The blockers stop these setValue calls from reaching the valueChanged handlers while a
    // preset is shown.
    const QSignalBlocker quietWidth(WidthEdit), quietHeight(HeightEdit);
    WidthEdit->setValue(Shown(panel.x, UnitAt(UnitCB->currentIndex())));
    HeightEdit->setValue(Shown(panel.y, UnitAt(UnitCB->currentIndex())));
}

void TNewFoldedDlg::ShowTyped()
{
    // perCm converts the stored centimetres into the unit now chosen.
    const double perCm = UnitFactor(LengthUnit::Cm, UnitAt(UnitCB->currentIndex()));
    const QSignalBlocker quietWidth(WidthEdit), quietHeight(HeightEdit);
    // For example, 10.5 cm shown in inches appears rounded to 4.13. Because typedCm_ is not
    // rewritten, switching back shows 10.50 rather than 4.13 × 2.54 = 10.49.
    WidthEdit->setValue(typedCm_[0] * perCm);
    HeightEdit->setValue(typedCm_[1] * perCm);
}

void TNewFoldedDlg::UnitChanged()
{
    // The lengths shown stay the same lengths in the other unit.
    PresetChanged();
}

NewFoldedChoice TNewFoldedDlg::Choice() const
{
    NewFoldedChoice choice;
    choice.Kind = KindsShown[std::max(0, KindCB->currentIndex())];
    // Data -1 ("Typed size") takes the stored centimetres. Any other value indexes FoldPresets.
    const int preset = PresetCB->currentData().toInt();
    // A preset keeps its exact panel rather than the rounded lengths shown.
    choice.Panel = preset >= 0 ? print::PanelFor(print::FoldPresets()[size_t(preset)], choice.Kind)
                               : print::TypedPanel(typedCm_[0], typedCm_[1], LengthUnit::Cm);
    return choice;
}

std::optional<NewFoldedChoice> TNewFoldedDlg::Run(QWidget* parent)
{
    TNewFoldedDlg dialog(parent);
    // Only an accepted dialog gives a choice. Cancel, Escape and closing the window all give
    // nothing.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const NewFoldedChoice choice = dialog.Choice();
    // A panel with a zero or negative side counts as no choice. This is what Choice gives when a
    // typed size falls out of range.
    if (choice.Panel.x <= 0 || choice.Panel.y <= 0)
        return std::nullopt;
    return choice;
}

} // namespace morvaine
