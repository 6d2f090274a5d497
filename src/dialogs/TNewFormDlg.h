// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "rules/BackgroundRules.h"
#include "document/ImageObject.h"
#include "codecs/TPMultiImage.h"

#include <QDialog>
#include <QImage>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QFrame;
class QLabel;
class QListWidget;
class QPushButton;
class QWidget;

class QRadioButton;

namespace morvaine {

class DriveList;

// What the background dialog gives back: the picture at its natural size,
// and for a picture of the user's own how it is to fit the card.
struct ChosenBackground {
    std::unique_ptr<ImageObject> Picture;
    bool OwnPicture = false;
    BackgroundFit Fit = BackgroundFit::KeepCardSize;
};

// "Change Background": the picture files of the install folder's and the
// example CD's "Form" folders, previewed with their natural size; "@" BMPs
// are colour templates that become a plain area of the chosen colour.
class TNewFormDlg : public QDialog {
    Q_OBJECT
public:
    TNewFormDlg(const std::string& installDir, QWidget* parent = nullptr);
    // Drives given, for tests.
    TNewFormDlg(const std::string& installDir, const DriveList& drives, QWidget* parent = nullptr);
    ~TNewFormDlg() override;

    // Shows the dialog: the background built from the chosen file (at its
    // natural size), null on Cancel or without one.
    static std::unique_ptr<ImageObject> Run(QWidget* parent, const std::string& installDir);
    // The same with where the picture came from and how it is to fit.
    static std::optional<ChosenBackground> Choose(QWidget* parent, const std::string& installDir);
    ChosenBackground Result();

    QListWidget* TemplateFileList;
    QComboBox* TemplateDirList;
    QWidget* PreviewImage;
    QLabel* LabelWidth;
    QLabel* LabelHeight;
    QFrame* ColorSample;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    // The desktop's file dialog for a picture of the user's own, also the
    // folder list's last entry, "My Pictures...".
    QPushButton* BrowseBtn;
    // How the user's own picture fits the card; enabled for such pictures only.
    QRadioButton* KeepSizeBtn;
    QRadioButton* PictureProportionsBtn;
    TPMultiImage PMultiImage1;

    // One folder per combo entry, same index.
    std::vector<std::string> Folders;
    // The background the dialog built; null until a file was loaded.
    std::unique_ptr<ImageObject> Candidate;
    ColorRef SwatchColor = 0xFFFFFF;
    // The colour dialog: the chosen colour, or nothing on Cancel. Tests replace it.
    std::function<std::optional<ColorRef>(ColorRef initial)> ColorDialog1;

    // The folder the file list shows.
    const std::string& FileListFolder() const { return fileFolder_; }

    void FormActivate();
    void TemplateDirListChange();
    void TemplateFileListChange();
    void ColorSampleClick();
    void BrowseBtnClick();
    // Makes any picture the picture component reads the candidate; false
    // (with the error shown) when it cannot be read.
    bool LoadOwnPicture(const std::string& path);
    // Whether the candidate is a picture of the user's own.
    bool OwnPicture() const { return ownPicture_; }
    void PreviewImagePaint(class QPainter& painter);

    void reject() override { done(2); }

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    std::string installDir_;
    const DriveList& drives_;
    std::string fileFolder_;
    bool filling_ = false;
    bool ownPicture_ = false;
    QImage preview_; // the candidate as the preview shows it
    Rect previewRect_;

    void Build();
    void FormCreate();
    // Points the file list at a folder; false (list unchanged) when it cannot be read.
    bool SetFileFolder(const std::string& folder);
    void UpdateLabels();
    void SetOwnPicture(bool own);
    void RefreshPreview();
};

} // namespace morvaine
