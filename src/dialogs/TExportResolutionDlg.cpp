// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/TExportResolutionDlg.h"

#include "export/CardExport.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace morvaine {

// The constructor and Result pair button i with ExportResolutions[i], and ResolutionBtn holds
// three buttons, so the table must have exactly three entries. A longer table would have
// resolutions with no button, and a shorter one would be read past its end.
static_assert(std::size(ExportResolutions) == 3, "one button per resolution");

TExportResolutionDlg::TExportResolutionDlg(int32_t cardWidth, int32_t cardHeight, QWidget* parent)
    : QDialog(parent)
{
    setObjectName("ExportResolutionDlg");
    setWindowTitle(QStringLiteral("Picture Resolution"));
    auto* column = new QVBoxLayout(this);
    column->addWidget(new QLabel(QStringLiteral("Save the picture of the card at:"), this));
    const QLocale locale;
    // Each button's label shows the picture size ExportSize gives for its resolution, with the
    // pixel counts grouped by the user's locale.
    for (size_t i = 0; i < ResolutionBtn.size(); ++i) {
        const int ppi = ExportResolutions[i];
        const Point size = ExportSize(cardWidth, cardHeight, ppi);
        auto* b = new QRadioButton(QStringLiteral("%1 pixels per inch (%2 x %3 pixels)")
                                       .arg(ppi)
                                       .arg(locale.toString(size.x), locale.toString(size.y)),
                                   this);
        b->setObjectName(QStringLiteral("Resolution%1").arg(ppi));
        ResolutionBtn[i] = b;
        column->addWidget(b);
    }
    // The first resolution starts checked, so Result finds a checked button as soon as the dialog
    // opens.
    ResolutionBtn[0]->setChecked(true);
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName("OKBtn");
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName("CancelBtn");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    column->addSpacing(8);
    column->addLayout(buttons);
    // OK ends with code 1, and Cancel (or closing the window) ends through the reject override
    // with code 2. Run accepts only 1.
    connect(OKBtn, &QPushButton::clicked, this, [this] { done(1); });
    connect(CancelBtn, &QPushButton::clicked, this, &TExportResolutionDlg::reject);
}

int TExportResolutionDlg::Result() const
{
    for (size_t i = 0; i < ResolutionBtn.size(); ++i)
        if (ResolutionBtn[i]->isChecked())
            return ExportResolutions[i];
    // Reached only when no button is checked; the first resolution is then taken.
    return ExportResolutions[0];
}

std::optional<int> TExportResolutionDlg::Run(QWidget* parent, int32_t cardWidth, int32_t cardHeight)
{
    TExportResolutionDlg dialog(cardWidth, cardHeight, parent);
    if (dialog.exec() != 1)
        return std::nullopt;
    return dialog.Result();
}

} // namespace morvaine
