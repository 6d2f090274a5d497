// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/TNewFormDlg.h"

#include "dialogs/FolderBrowsing.h"
#include "dialogs/SystemFileDialog.h"

#include "dialogs/DibImage.h"
#include "imaging/RasterOps.h"
#include "platform/BusyCursor.h"
#include "platform/Canvas.h"
#include "platform/Drives.h"
#include "platform/ErrorDisplay.h"

#include <QColorDialog>
#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <dirent.h>

#include <cerrno>
#include <cstring>

namespace morvaine {

namespace {

// A paint box whose paint event runs the dialog's handler.
class PreviewBox : public QWidget {
public:
    // The handler receives a painter already open on the box. While it is empty, the box paints
    // nothing.
    std::function<void(QPainter&)> OnPaint;
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        if (OnPaint)
            OnPaint(p);
    }
};

// This text marks the combo's last entry. TemplateDirListChange compares against it to tell that
// entry apart from a real folder.
const QString MyPicturesText = QStringLiteral("My Pictures\u2026");

// Where the next own picture is looked for: the folder of the last one in
// this run, the desktop's pictures folder at first.
std::string& OwnPictureFolder()
{
    // The static is set once, on the first call. BrowseBtnClick later assigns the folder of each
    // picture chosen.
    static std::string folder = LocalPath(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
    return folder;
}

QColor ToQColor(ColorRef c)
{
    return QColor(RedOf(c), GreenOf(c), BlueOf(c));
}

} // namespace

// Delegates to the constructor that takes drives, passing the system's drive list.
TNewFormDlg::TNewFormDlg(const std::string& installDir, QWidget* parent)
    : TNewFormDlg(installDir, DriveList::System(), parent)
{
}

TNewFormDlg::TNewFormDlg(const std::string& installDir, const DriveList& drives, QWidget* parent)
    : QDialog(parent), installDir_(installDir), drives_(drives)
{
    // Build must run first, because FormCreate sets up and fills the widgets that Build creates.
    Build();
    FormCreate();
}

TNewFormDlg::~TNewFormDlg() = default;

void TNewFormDlg::Build()
{
    setObjectName("NewFormDlg");
    setWindowTitle(QStringLiteral("Change Background"));

    TemplateDirList = new QComboBox(this);
    TemplateDirList->setObjectName("TemplateDirList");
    TemplateDirList->setEditable(false);
    TemplateFileList = new QListWidget(this);
    TemplateFileList->setObjectName("TemplateFileList");
    TemplateFileList->setMinimumSize(200, 240);
    auto* preview = new PreviewBox(this);
    preview->setObjectName("PreviewImage");
    preview->setFixedSize(285, 205);
    // The box holds no image of its own. Each repaint draws preview_ through PreviewImagePaint.
    preview->OnPaint = [this](QPainter& p) { PreviewImagePaint(p); };
    PreviewImage = preview;
    auto* previewFrame = new QFrame(this);
    previewFrame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto* previewLayout = new QVBoxLayout(previewFrame);
    previewLayout->setContentsMargins(1, 1, 1, 1);
    previewLayout->addWidget(PreviewImage);

    LabelWidth = new QLabel(QStringLiteral("9.0 cm"), this);
    LabelWidth->setObjectName("LabelWidth");
    LabelHeight = new QLabel(QStringLiteral("5.5 cm"), this);
    LabelHeight->setObjectName("LabelHeight");
    ColorSample = new QFrame(this);
    ColorSample->setObjectName("ColorSample");
    ColorSample->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    ColorSample->setFixedSize(60, 22);
    ColorSample->setAutoFillBackground(true);
    ColorSample->setCursor(Qt::PointingHandCursor);
    // A QFrame has no click signal, so the dialog's eventFilter turns a left-button release on the
    // swatch into ColorSampleClick.
    ColorSample->installEventFilter(this);
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName("OKBtn");
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName("CancelBtn");
    BrowseBtn = new QPushButton(QStringLiteral("Browse\u2026"), this);
    BrowseBtn->setObjectName("BrowseBtn");
    BrowseBtn->setAutoDefault(false);
    BrowseBtn->setToolTip(QStringLiteral("A picture of your own as the background"));
    KeepSizeBtn = new QRadioButton(QStringLiteral("Keep the card's size"), this);
    KeepSizeBtn->setObjectName("KeepSizeBtn");
    KeepSizeBtn->setChecked(true);
    PictureProportionsBtn = new QRadioButton(QStringLiteral("Take the picture's proportions"), this);
    PictureProportionsBtn->setObjectName("PictureProportionsBtn");

    auto* listColumn = new QVBoxLayout;
    listColumn->addWidget(TemplateDirList);
    listColumn->addWidget(new QLabel(QStringLiteral("Example:"), this));
    listColumn->addWidget(TemplateFileList, 1);
    auto* browseRow = new QHBoxLayout;
    browseRow->addStretch(1);
    browseRow->addWidget(BrowseBtn);
    listColumn->addLayout(browseRow);

    auto* facts = new QGridLayout;
    facts->addWidget(new QLabel(QStringLiteral("Original Width:"), this), 0, 0);
    facts->addWidget(LabelWidth, 0, 1);
    facts->addWidget(new QLabel(QStringLiteral("Original Height:"), this), 1, 0);
    facts->addWidget(LabelHeight, 1, 1);
    facts->addWidget(new QLabel(QStringLiteral("Background Color:"), this), 2, 0);
    facts->addWidget(ColorSample, 2, 1);
    facts->addWidget(new QLabel(QStringLiteral("Card Size:"), this), 3, 0);
    facts->addWidget(KeepSizeBtn, 3, 1);
    facts->addWidget(PictureProportionsBtn, 4, 1);
    facts->setColumnStretch(1, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);

    auto* previewColumn = new QVBoxLayout;
    previewColumn->addWidget(new QLabel(QStringLiteral("Preview:"), this));
    previewColumn->addWidget(previewFrame);
    previewColumn->addLayout(facts);
    previewColumn->addStretch(1);
    previewColumn->addLayout(buttons);

    auto* row = new QHBoxLayout(this);
    row->addLayout(listColumn, 1);
    row->addLayout(previewColumn);

    // This is the default colour picker. QColorDialog gives an invalid colour on Cancel, which
    // becomes nothing.
    ColorDialog1 = [this](ColorRef initial) -> std::optional<ColorRef> {
        const QColor c = QColorDialog::getColor(ToQColor(initial), this);
        if (!c.isValid())
            return std::nullopt;
        return Rgb(uint8_t(c.red()), uint8_t(c.green()), uint8_t(c.blue()));
    };

    connect(TemplateDirList, &QComboBox::activated, this, [this] { TemplateDirListChange(); });
    // filling_ is set while the list is refilled or its selection is set from code. This keeps
    // those row changes from loading a picture.
    connect(TemplateFileList, &QListWidget::currentRowChanged, this, [this] {
        if (!filling_)
            TemplateFileListChange();
    });
    connect(BrowseBtn, &QPushButton::clicked, this, &TNewFormDlg::BrowseBtnClick);
    // done(1) means OK and done(2) means Cancel. Run and Choose compare exec() with 1, and
    // reject() also gives 2, so Escape counts as Cancel.
    connect(OKBtn, &QPushButton::clicked, this, [this] { done(1); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(2); });
}

void TNewFormDlg::FormCreate()
{
    // The swatch, the fit buttons and OK all start disabled. Loading a candidate enables whichever
    // of them apply.
    QPalette pal = ColorSample->palette();
    pal.setColor(QPalette::Window, ToQColor(SwatchColor));
    ColorSample->setPalette(pal);
    ColorSample->setEnabled(false);
    KeepSizeBtn->setEnabled(false);
    PictureProportionsBtn->setEnabled(false);
    OKBtn->setEnabled(false);
    // installDir_ is concatenated with no separator in between, so it must end with one for this
    // to name its "Form" subfolder.
    const std::string form = installDir_ + "Form";
    if (!SetFileFolder(form)) {
        // errno is read straight after the failed opendir, before the next calls can overwrite it.
        const std::string reason = std::strerror(errno);
        // When the folder fails, the list falls back to the install folder itself. Whether that
        // works is not checked.
        SetFileFolder(installDir_);
        ShowError("The folder \"" + form + "\" cannot be opened: " + reason + ".");
    }
    // Fills the folder combo. The file list already shows the folder chosen above.
    FormActivate();
}

bool TNewFormDlg::event(QEvent* e)
{
    // Also on return from the colour dialog: a CD may have come or gone.
    if (e->type() == QEvent::WindowActivate)
        FormActivate();
    // Each window activation rebuilds the folder combo, then normal event handling goes on.
    return QDialog::event(e);
}

bool TNewFormDlg::eventFilter(QObject* watched, QEvent* e)
{
    // Only a left-button release on an enabled swatch opens the colour dialog. Returning true
    // consumes the event.
    if (watched == ColorSample && e->type() == QEvent::MouseButtonRelease && ColorSample->isEnabled() &&
        static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
        ColorSampleClick();
        return true;
    }
    return QDialog::eventFilter(watched, e);
}

void TNewFormDlg::FormActivate()
{
    std::string cdRoot;
    // cdRoot is filled only when a CD is found, and it is passed on only then.
    const bool cd = FindExampleCD(drives_, cdRoot);
    const std::vector<BackgroundFolder> folders = BackgroundFolders(installDir_, cd ? &cdRoot : nullptr);
    Folders.clear();
    // No signals come from the combo while it is cleared and refilled.
    const QSignalBlocker block(TemplateDirList);
    TemplateDirList->clear();
    for (const BackgroundFolder& f : folders) {
        Folders.push_back(f.Path);
        // Folders and the combo's items are pushed together, so entry i names Folders[i]. The "My
        // Pictures…" entry that follows sits at index Folders.size().
        TemplateDirList->addItem(Local(f.Text));
    }
    // Last, the user's own pictures through the desktop's file dialog.
    TemplateDirList->addItem(MyPicturesText);
    // The file list keeps showing the folder it showed.
    TemplateDirList->setCurrentIndex(0);
}

bool TNewFormDlg::SetFileFolder(const std::string& folder)
{
    // The folder is opened only to test that it can be read, and is closed at once. On failure,
    // errno stays set for the caller's message.
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return false;
    ::closedir(dir);
    fileFolder_ = folder;
    // One deliberate load follows the refill, instead of one load per row change.
    filling_ = true;
    TemplateFileList->clear();
    for (const std::string& name : BackgroundFilesIn(folder))
        TemplateFileList->addItem(Local(name));
    filling_ = false;
    TemplateFileListChange();
    return true;
}

void TNewFormDlg::TemplateDirListChange()
{
    const int index = TemplateDirList->currentIndex();
    // The index check and the text check together identify the "My Pictures…" entry.
    if (index >= 0 && size_t(index) == Folders.size() && TemplateDirList->itemText(index) == MyPicturesText) {
        BrowseBtnClick();
        // The box goes back to the folders; the file list kept its folder.
        const QSignalBlocker block(TemplateDirList);
        // The combo is put back to its first folder without signals, so the file list is not
        // reloaded and may still show another folder.
        TemplateDirList->setCurrentIndex(0);
        return;
    }
    // Index -1 and any index past Folders are ignored.
    if (index < 0 || size_t(index) >= Folders.size())
        return;
    if (!SetFileFolder(Folders[size_t(index)]))
        ShowError("The folder \"" + Folders[size_t(index)] + "\" cannot be opened: " + std::strerror(errno) + ".");
}

void TNewFormDlg::TemplateFileListChange()
{
    // After a refill nothing is selected, so the first file is selected quietly before it is
    // loaded.
    if (TemplateFileList->currentRow() < 0 && TemplateFileList->count() > 0) {
        filling_ = true;
        TemplateFileList->setCurrentRow(0);
        filling_ = false;
    }
    if (TemplateFileList->count() == 0) {
        // With an empty list there is nothing to load. OK stays tied to whether an earlier
        // candidate exists.
        OKBtn->setEnabled(Candidate != nullptr);
        return;
    }
    BusyCursor busy;
    try {
        const std::string name = LocalPath(TemplateFileList->currentItem()->text());
        const std::string path = fileFolder_ + "/" + name;
        auto object = std::make_unique<ImageObject>();
        // Files in a decoded format go through the picture component. They get no mask, and their
        // size is the pixel size taken at 72 dpi.
        if (IsDecodedFormat(name)) {
            PMultiImage1.LoadFromFile(path);
            object->Picture = PMultiImage1.Picture();
            object->Mask = Dib();
            // The component's image name is cleared once the picture has been copied out.
            PMultiImage1.SetImageName("");
            const Point size = SizeAt72Dpi(object->Picture.Width(), object->Picture.Height());
            object->Width = size.x;
            object->Height = size.y;
            Candidate = std::move(object);
            SetOwnPicture(false);
            ColorSample->setEnabled(false);
        } else if (object->LoadPicture(path)) {
            Candidate = std::move(object);
            SetOwnPicture(false);
            if (IsColorTemplateName(name)) {
                // A colour template's picture is recoloured to the current swatch colour, and the
                // swatch becomes clickable so the colour can be changed.
                MakeColorTemplate(Candidate->Picture, SwatchColor);
                ColorSample->setEnabled(true);
            } else {
                ColorSample->setEnabled(false);
            }
        }
        RefreshPreview();
        UpdateLabels();
    } catch (const std::exception& e) {
        ShowError(e.what());
    }
    OKBtn->setEnabled(Candidate != nullptr);
}

void TNewFormDlg::UpdateLabels()
{
    // Without a candidate, the labels keep their earlier text.
    if (!Candidate)
        return;
    LabelWidth->setText(QString::fromStdString(SizeLabel(Candidate->Width)));
    LabelHeight->setText(QString::fromStdString(SizeLabel(Candidate->Height)));
}

void TNewFormDlg::RefreshPreview()
{
    // The old preview is dropped first, so a candidate with no picture, or one that fits no
    // rectangle, shows an empty box.
    preview_ = QImage();
    if (Candidate && !Candidate->Picture.Empty()) {
        const Dib& picture = Candidate->Picture;
        // previewRect_ is where the picture fits inside the box. PreviewImagePaint draws at its
        // top-left corner.
        previewRect_ = FitPreview(PreviewImage->width(), PreviewImage->height(), picture.Width(), picture.Height());
        if (!previewRect_.IsEmpty()) {
            // Stretched once by our canvas, averaged rather than sampled;
            // paints only copy it.
            Dib scaled(previewRect_.Width(), previewRect_.Height(), 32);
            Canvas canvas(scaled);
            canvas.StretchBlt({0, 0, previewRect_.Width(), previewRect_.Height()}, picture, Rop::SrcCopy,
                              StretchMode::Halftone);
            preview_ = DibToImage(scaled);
        }
    }
    PreviewImage->update();
}

void TNewFormDlg::PreviewImagePaint(QPainter& painter)
{
    if (!Candidate || preview_.isNull())
        return;
    // The image already has the rectangle's size, so it is drawn unscaled.
    painter.drawImage(QPoint(previewRect_.Left, previewRect_.Top), preview_);
}

void TNewFormDlg::ColorSampleClick()
{
    // ColorDialog1 can be replaced, so the colour can be chosen without a real dialog.
    const std::optional<ColorRef> chosen = ColorDialog1(SwatchColor);
    if (!chosen)
        return;
    SwatchColor = *chosen;
    QPalette pal = ColorSample->palette();
    pal.setColor(QPalette::Window, ToQColor(SwatchColor));
    ColorSample->setPalette(pal);
    if (Candidate) {
        // This can only run while the swatch is enabled, which happens only for a colour template.
        // Black in the picture becomes the new colour.
        SetMonochromeColors(Candidate->Picture, 0x000000, SwatchColor);
        RefreshPreview();
    }
}

void TNewFormDlg::SetOwnPicture(bool own)
{
    // Only a picture of the user's own enables the choice of how it fits the card.
    ownPicture_ = own;
    KeepSizeBtn->setEnabled(own);
    PictureProportionsBtn->setEnabled(own);
}

void TNewFormDlg::BrowseBtnClick()
{
    // An empty path means the file dialog was cancelled.
    const std::string path = ChooseExistingFile(this, QStringLiteral("My Pictures"), OwnPictureFolder(),
                                                PictureNameFilters(), FilePreview::Picture);
    if (path.empty())
        return;
    const size_t slash = path.find_last_of('/');
    // A file at the root, such as "/a.png", keeps "/" rather than an empty folder.
    OwnPictureFolder() = slash == 0 ? "/" : path.substr(0, slash);
    LoadOwnPicture(path);
}

bool TNewFormDlg::LoadOwnPicture(const std::string& path)
{
    BusyCursor busy;
    try {
        // Any picture the component reads; its transparency plays no part in a background.
        PMultiImage1.LoadFromFile(path);
        auto object = std::make_unique<ImageObject>();
        object->Picture = PMultiImage1.Picture();
        PMultiImage1.SetImageName("");
        const Point size = SizeAt72Dpi(object->Picture.Width(), object->Picture.Height());
        object->Width = size.x;
        object->Height = size.y;
        Candidate = std::move(object);
    } catch (const std::exception& e) {
        ShowError(e.what());
        return false;
    }
    SetOwnPicture(true);
    ColorSample->setEnabled(false);
    // The list shows no entry for it.
    filling_ = true;
    // Clearing the selection under filling_ shows no list entry as chosen, without loading a list
    // file over the new candidate.
    TemplateFileList->setCurrentRow(-1);
    filling_ = false;
    RefreshPreview();
    UpdateLabels();
    OKBtn->setEnabled(true);
    return true;
}

ChosenBackground TNewFormDlg::Result()
{
    // Candidate is moved out, so a second call gives a null picture. The fit comes from the radio
    // buttons even when they are disabled.
    return {std::move(Candidate), ownPicture_,
            PictureProportionsBtn->isChecked() ? BackgroundFit::PictureProportions : BackgroundFit::KeepCardSize};
}

std::optional<ChosenBackground> TNewFormDlg::Choose(QWidget* parent, const std::string& installDir)
{
    TNewFormDlg dialog(installDir, parent);
    // OK with no candidate counts as Cancel here.
    if (dialog.exec() != 1 || !dialog.Candidate)
        return std::nullopt;
    return dialog.Result();
}

std::unique_ptr<ImageObject> TNewFormDlg::Run(QWidget* parent, const std::string& installDir)
{
    TNewFormDlg dialog(installDir, parent);
    if (dialog.exec() != 1)
        return nullptr;
    // Run gives back only the picture, without where it came from or how it is to fit.
    return std::move(dialog.Candidate);
}

} // namespace morvaine
