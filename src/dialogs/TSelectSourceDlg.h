// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "scan/SaneManager.h"

#include <QDialog>

#include <optional>
#include <string>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;

namespace morvaine {

// The scanner manager's list of sources: Select makes the chosen one the
// default, Cancel keeps the previous choice.
class TSelectSourceDlg : public QDialog {
    Q_OBJECT
public:
    TSelectSourceDlg(const std::vector<ScanDeviceInfo>& devices, const std::string& current,
                     QWidget* parent = nullptr);

    // Shows the list with the current device selected: the device chosen,
    // nothing on Cancel or without one.
    static std::optional<std::string> Run(QWidget* parent, const std::vector<ScanDeviceInfo>& devices,
                                          const std::string& current);

    QListWidget* SourceList;
    QLabel* EmptyLabel;
    QPushButton* SelectBtn;
    QPushButton* CancelBtn;

    // The device name of the selected entry; empty when there is none.
    std::string ChosenDevice() const;

protected:
    void reject() override { done(2); }

private:
    std::vector<ScanDeviceInfo> devices_;
};

// Puts the manager's windows (this list and the source's dialog) in place.
void InstallScanDialogs();

} // namespace morvaine
