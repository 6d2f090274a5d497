// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QDialog>

#include <array>
#include <cstdint>
#include <optional>

class QPushButton;
class QRadioButton;

namespace morvaine {

// "Picture Resolution": asked when Save As writes a picture of the card; each
// resolution shows the picture's size in pixels. The first one is chosen
// when the dialog opens.
class TExportResolutionDlg : public QDialog {
    Q_OBJECT
public:
    TExportResolutionDlg(int32_t cardWidth, int32_t cardHeight, QWidget* parent = nullptr);

    // The pixels per inch chosen, nothing on Cancel.
    static std::optional<int> Run(QWidget* parent, int32_t cardWidth, int32_t cardHeight);
    int Result() const;

    std::array<QRadioButton*, 3> ResolutionBtn;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

    void reject() override { done(2); }
};

} // namespace morvaine
