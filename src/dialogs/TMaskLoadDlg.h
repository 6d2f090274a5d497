// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QDialog>

#include <optional>
#include <string>

class QLabel;
class QListWidget;
class QPushButton;

namespace morvaine {

// "Mask Selection": the BMP files of the mask folder with a preview.
class TMaskLoadDlg : public QDialog {
    Q_OBJECT
public:
    explicit TMaskLoadDlg(const std::string& folder, QWidget* parent = nullptr);

    // Shows the dialog: the chosen file, nothing on Cancel or without a choice.
    static std::optional<std::string> Run(QWidget* parent, const std::string& folder);

    QListWidget* TemplateFileList;
    QLabel* PreviewImage;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    // The chosen file, empty until OK picks one.
    std::string MaskFileName;

    void TemplateFileListChange();
    void OKBtnClick();

protected:
    void reject() override { done(2); }

private:
    std::string folder_;
};

} // namespace morvaine
