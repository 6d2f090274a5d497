// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/TScanSourceDlg.h"

#include "scan/SaneManager.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace morvaine {

namespace {

QString DeviceText(const ScanDeviceInfo& d)
{
    // Example: vendor and model both empty trim to nothing, so only the device name is shown.
    // Otherwise the name follows in parentheses.
    QString text = QString::fromStdString(d.Vendor + " " + d.Model).trimmed();
    if (text.isEmpty())
        return QString::fromStdString(d.Name);
    return text + " (" + QString::fromStdString(d.Name) + ")";
}

} // namespace

TScanSourceDlg::TScanSourceDlg(ScanSource& source, QWidget* parent) : QDialog(parent), source_(source)
{
    setObjectName("TScanSourceDlg");
    setWindowTitle(QStringLiteral("Scan"));

    DeviceLabel = new QLabel(DeviceText(source.Device()), this);
    DeviceLabel->setObjectName("DeviceLabel");
    ModeComboBox = new QComboBox(this);
    ModeComboBox->setObjectName("ModeComboBox");
    for (const std::string& mode : source.Modes())
        ModeComboBox->addItem(QString::fromStdString(mode));
    // When the current mode is not in the list, the combo keeps its first entry.
    ModeComboBox->setCurrentText(QString::fromStdString(source.Mode()));
    // A device that reports no modes leaves the combo disabled.
    ModeComboBox->setEnabled(ModeComboBox->count() > 0);

    ResolutionComboBox = new QComboBox(this);
    ResolutionComboBox->setObjectName("ResolutionComboBox");
    for (int dpi : source.Resolutions())
        ResolutionComboBox->addItem(QStringLiteral("%1 dpi").arg(dpi), dpi);
    // findData gives -1 when the device's current resolution is not listed, and the first entry
    // then stays selected.
    const int current = ResolutionComboBox->findData(source.Resolution());
    if (current >= 0)
        ResolutionComboBox->setCurrentIndex(current);
    ResolutionComboBox->setEnabled(ResolutionComboBox->count() > 0);

    StatusLabel = new QLabel(this);
    StatusLabel->setObjectName("StatusLabel");
    StatusLabel->setWordWrap(true);
    // The status label stays hidden until a scan fails or the dialog starts waiting.
    StatusLabel->hide();

    auto* buttons = new QDialogButtonBox(this);
    ScanBtn = buttons->addButton(QStringLiteral("Scan"), QDialogButtonBox::AcceptRole);
    ScanBtn->setObjectName("ScanBtn");
    ScanBtn->setDefault(true);
    CancelBtn = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    CancelBtn->setObjectName("CancelBtn");
    // The buttons go to the dialog's own slots instead of the box's accepted and rejected signals,
    // so pressing them never closes the dialog here.
    connect(ScanBtn, &QPushButton::clicked, this, &TScanSourceDlg::ScanBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TScanSourceDlg::CancelBtnClick);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Device:"), DeviceLabel);
    form->addRow(QStringLiteral("Colour mode:"), ModeComboBox);
    form->addRow(QStringLiteral("Resolution:"), ResolutionComboBox);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(StatusLabel);
    layout->addStretch(1);
    layout->addWidget(buttons);
    setMinimumWidth(320);
}

int TScanSourceDlg::ChosenResolution() const
{
    // currentIndex is -1 only when the combo is empty.
    return ResolutionComboBox->currentIndex() >= 0 ? ResolutionComboBox->currentData().toInt() : 0;
}

void TScanSourceDlg::SetWaiting(const QString& status)
{
    // answered_ is never cleared, so after Scan succeeds or Cancel is pressed, every further click
    // and close request is ignored.
    answered_ = true;
    ModeComboBox->setEnabled(false);
    ResolutionComboBox->setEnabled(false);
    ScanBtn->setEnabled(false);
    CancelBtn->setEnabled(false);
    StatusLabel->setText(status);
    // Clears the red style a failed scan may have left on the label.
    StatusLabel->setStyleSheet(QString());
    StatusLabel->show();
}

void TScanSourceDlg::ScanBtnClick()
{
    if (answered_)
        return;
    // The previous error is hidden before the next try.
    StatusLabel->hide();
    try {
        // Mode text is empty when the device lists no modes.
        source_.Scan(ModeComboBox->currentText().toStdString(), ChosenResolution());
    } catch (const std::exception& e) {
        // The scanner's own trouble: said here, and the user may try again.
        StatusLabel->setText(QString::fromUtf8(e.what()));
        StatusLabel->setStyleSheet(QStringLiteral("color: #b00000"));
        StatusLabel->show();
        return;
    }
    // The dialog only reaches the waiting state when Scan returned without throwing.
    SetWaiting(QStringLiteral("Transferring the picture..."));
}

void TScanSourceDlg::CancelBtnClick()
{
    if (answered_)
        return;
    // Controls are disabled before source_.Cancel runs, so nothing can be clicked while the source
    // closes.
    SetWaiting(QStringLiteral("Closing..."));
    source_.Cancel();
}

} // namespace morvaine
