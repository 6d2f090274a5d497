// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;

namespace morvaine {

class ScanSource;

// The scanner's own dialog: device, colour mode and resolution, Scan and
// Cancel. It stays up while the program waits for the picture; Scan reads it
// and tells the program it is ready, Cancel asks the program to close the
// source. The program closes the dialog either way.
class TScanSourceDlg : public QDialog {
    Q_OBJECT
public:
    TScanSourceDlg(ScanSource& source, QWidget* parent = nullptr);

    QLabel* DeviceLabel;
    QComboBox* ModeComboBox;
    QComboBox* ResolutionComboBox;
    QLabel* StatusLabel;
    QPushButton* ScanBtn;
    QPushButton* CancelBtn;

    void ScanBtnClick();
    void CancelBtnClick();
    // The resolution chosen, in dots per inch (0 when the device has none).
    int ChosenResolution() const;

protected:
    // Closing the window is Cancel; the program closes the dialog.
    void reject() override { CancelBtnClick(); }

private:
    ScanSource& source_;
    bool answered_ = false;

    void SetWaiting(const QString& status);
};

} // namespace morvaine
