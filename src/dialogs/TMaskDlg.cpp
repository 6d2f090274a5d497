// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/TMaskDlg.h"

#include "dialogs/DibImage.h"
#include "rules/MaskRules.h"
#include "dialogs/TMaskLoadDlg.h"
#include "imaging/MaskScale.h"
#include "imaging/ToleranceFill.h"
#include "platform/BusyCursor.h"
#include "platform/ErrorDisplay.h"
#include "platform/NumberFormat.h"

#include <QButtonGroup>
#include <QCursor>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace morvaine {

namespace {

// A 209 x 209 box that shows one preview at the display rectangle.
class PreviewBox : public QWidget {
public:
    // WA_OpaquePaintEvent is correct here because paintEvent fills the whole rectangle itself
    // before drawing.
    explicit PreviewBox(QWidget* parent) : QWidget(parent)
    {
        setFixedSize(MaskBoxSize, MaskBoxSize);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    // Image is drawn with its top-left corner at At; while it is null, only the background and the
    // frame are painted.
    QImage Image;
    QPoint At;
    // Only the picture box sets this, so presses on the mask box do nothing.
    std::function<void(QMouseEvent*)> OnMouseDown;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Window));
        if (!Image.isNull())
            p.drawImage(At, Image);
        p.setPen(palette().color(QPalette::Mid));
        // Shrunk by one pixel so the frame's right and bottom edges fall inside the widget.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        if (OnMouseDown)
            OnMouseDown(e);
    }
};

// A checkable, text-only tool button; the exclusive QButtonGroup in the constructor makes the pair
// behave as a two-way choice.
QToolButton* ToggleButton(QWidget* parent, const char* name, const QString& text, const QString& hint)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setToolTip(hint);
    b->setCheckable(true);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setMinimumWidth(64);
    return b;
}

} // namespace

TMaskDlg::TMaskDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Image Transparent"));
    auto* image = new PreviewBox(this);
    image->setObjectName("ImageBox");
    // The press position is truncated to whole pixels in box coordinates; ImageBoxMouseDown checks
    // it against DisplayRect.
    image->OnMouseDown = [this](QMouseEvent* e) {
        ImageBoxMouseDown(e->button(), int(e->position().x()), int(e->position().y()));
    };
    ImageBox = image;
    auto* mask = new PreviewBox(this);
    mask->setObjectName("MaskBox");
    MaskBox = mask;

    AddMaskBtn = ToggleButton(this, "AddMaskBtn", QStringLiteral("Transparent"),
                              QStringLiteral("Insert Transparent Color"));
    DelMaskBtn = ToggleButton(this, "DelMaskBtn", QStringLiteral("Opaque"), QStringLiteral("Erase Transparent Color"));
    auto* group = new QButtonGroup(this);
    group->addButton(AddMaskBtn);
    group->addButton(DelMaskBtn);
    group->setExclusive(true);
    // Transparent starts checked, so the first click on the picture adds transparency.
    AddMaskBtn->setChecked(true);

    // The tolerance starts at 10; the edit accepts any text, which is only parsed when a fill or a
    // step happens.
    FillRangeEdit = new QLineEdit(QStringLiteral("10"), this);
    FillRangeEdit->setObjectName("FillRangeEdit");
    FillRangeEdit->setFixedWidth(48);
    FillRangeUD = new QWidget(this);
    FillRangeUD->setObjectName("FillRangeUD");
    auto* upDown = new QVBoxLayout(FillRangeUD);
    upDown->setContentsMargins(0, 0, 0, 0);
    upDown->setSpacing(0);
    // Up adds 10 and down subtracts 10; with auto-repeat, holding a button keeps stepping.
    for (int delta : {10, -10}) {
        auto* step = new QToolButton(FillRangeUD);
        step->setArrowType(delta > 0 ? Qt::UpArrow : Qt::DownArrow);
        step->setFixedSize(16, 11);
        step->setAutoRepeat(true);
        connect(step, &QToolButton::clicked, this, [this, delta] { StepFillRange(delta); });
        upDown->addWidget(step);
    }

    LoadMaskBtn = new QPushButton(QStringLiteral("Load Mask"), this);
    LoadMaskBtn->setObjectName("LoadMaskBtn");
    ClearBtn = new QPushButton(QStringLiteral("Erase Mask"), this);
    ClearBtn->setObjectName("ClearBtn");
    OkBtn = new QPushButton(QStringLiteral("OK"), this);
    OkBtn->setObjectName("OkBtn");
    OkBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName("CancelBtn");

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Orginal Graphic:"), this), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Transparent:"), this), 0, 1);
    grid->addWidget(ImageBox, 1, 0);
    grid->addWidget(MaskBox, 1, 1);
    auto* tools = new QHBoxLayout;
    tools->addWidget(AddMaskBtn);
    tools->addWidget(DelMaskBtn);
    tools->addSpacing(16);
    tools->addWidget(new QLabel(QStringLiteral("Filling Area:"), this));
    tools->addWidget(FillRangeEdit);
    tools->addWidget(FillRangeUD);
    tools->addStretch();
    grid->addLayout(tools, 2, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(LoadMaskBtn);
    buttons->addWidget(ClearBtn);
    buttons->addStretch();
    buttons->addWidget(OkBtn);
    buttons->addWidget(CancelBtn);
    grid->addLayout(buttons, 3, 0, 1, 2);

    // Load Mask and Erase Mask close the dialog with code 1 right after acting, so Run returns the
    // mask as it then stands.
    connect(LoadMaskBtn, &QPushButton::clicked, this, [this] {
        LoadMaskBtnClick();
        done(1);
    });
    connect(ClearBtn, &QPushButton::clicked, this, [this] {
        ClearBtnClick();
        done(1);
    });
    connect(OkBtn, &QPushButton::clicked, this, [this] { done(1); });
    // Code 2 is cancel; reject is overridden to done(2), so Escape and closing the window match
    // this button, and Run accepts only 1.
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(2); });
}

// Builds the widgets first, then stores the picture and the mask; the previews are only computed
// in FormShow.
TMaskDlg::TMaskDlg(const Dib& picture, const Dib& mask, const std::string& maskFolder, QWidget* parent)
    : TMaskDlg(parent)
{
    SourcePicture = picture;
    MaskBitmap = mask;
    MaskFolder = maskFolder;
}

std::optional<Dib> TMaskDlg::Run(QWidget* parent, const Dib& picture, const Dib& mask,
                                 const std::string& maskFolder, const QCursor& fillCursor)
{
    TMaskDlg dialog(picture, mask, maskFolder, parent);
    // The fill cursor is set only on the picture box.
    dialog.ImageBox->setCursor(fillCursor);
    if (dialog.exec() != 1)
        return std::nullopt;
    return dialog.Result();
}

Dib TMaskDlg::Result() const
{
    // No mask gives an empty Dib; any other mask is converted to one bit per pixel.
    return MaskBitmap.Empty() ? Dib() : MaskBitmap.ToMonochrome();
}

void TMaskDlg::showEvent(QShowEvent* e)
{
    // Runs before the base handler on every show, so both previews are ready before the first
    // paint.
    FormShow();
    QDialog::showEvent(e);
}

void TMaskDlg::FormShow()
{
    // Both boxes share this rectangle, so the picture and its mask preview appear at the same
    // spot.
    DisplayRect = MaskDisplayRect(SourcePicture.Width(), SourcePicture.Height());
    PicturePreview = MakePicturePreview(SourcePicture, DisplayRect);
    auto* box = static_cast<PreviewBox*>(ImageBox);
    box->Image = DibToImage(PicturePreview);
    box->At = {DisplayRect.Left, DisplayRect.Top};
    box->update();
    RefreshMaskPreview();
}

void TMaskDlg::RefreshMaskPreview()
{
    // Built from the already-scaled picture preview rather than the full picture, together with
    // MaskBitmap, which may be empty.
    MaskPreview = MakeMaskPreview(PicturePreview, MaskBitmap);
    auto* box = static_cast<PreviewBox*>(MaskBox);
    box->Image = DibToImage(MaskPreview);
    box->At = {DisplayRect.Left, DisplayRect.Top};
    box->update();
}

void TMaskDlg::ImageBoxMouseDown(Qt::MouseButton button, int x, int y)
{
    // Only a left press inside DisplayRect fills; Right and Bottom are exclusive bounds.
    if (button != Qt::LeftButton || x < DisplayRect.Left || x >= DisplayRect.Right || y < DisplayRect.Top ||
        y >= DisplayRect.Bottom)
        return;
    try {
        // The tolerance is read before MaskBitmap is touched, so a failing read leaves the mask as
        // it was.
        const int tolerance = StrToInt(FillRangeEdit->text().toStdString());
        // With no mask, or one that is not one bit per pixel, fill starts from OpaqueMask at the
        // picture's size.
        if (MaskBitmap.Empty() || MaskBitmap.BitCount() != 1)
            MaskBitmap = OpaqueMask(SourcePicture.Width(), SourcePicture.Height());
        else if (MaskBitmap.Width() != SourcePicture.Width() || MaskBitmap.Height() != SourcePicture.Height())
            // A card saved after the picture changed size holds a mask of the
            // old size; it is shown stretched over the picture, and filled so.
            MaskBitmap = ScaleMask(MaskBitmap, SourcePicture.Width(), SourcePicture.Height());
        // Maps the box point back to a pixel of the full-size picture.
        const Point p = MaskPicturePoint(DisplayRect, SourcePicture.Width(), SourcePicture.Height(), x, y);
        BusyCursor busy;
        // The fill value depends on which toggle is checked; the busy cursor lasts until the scope
        // ends.
        ToleranceFill(SourcePicture, MaskBitmap, p.x, p.y, tolerance, AddMaskBtn->isChecked() ? 0 : 0xFFFFFF);
    } catch (const std::exception& e) {
        ShowError(e.what());
        return;
    }
    RefreshMaskPreview();
}

void TMaskDlg::LoadMaskBtnClick()
{
    // nullopt means the user cancelled or there was no file, and the mask stays unchanged.
    const std::optional<std::string> file = TMaskLoadDlg::Run(this, MaskFolder);
    if (!file)
        return;
    try {
        BusyCursor busy;
        // If loading throws, the assignment never happens, so MaskBitmap keeps its previous value.
        MaskBitmap = MaskFromFile(*file, SourcePicture.Width(), SourcePicture.Height());
    } catch (const std::exception& e) {
        ShowError(e.what());
        return;
    }
    RefreshMaskPreview();
}

void TMaskDlg::ClearBtnClick()
{
    // An already empty mask needs no repaint.
    if (MaskBitmap.Empty())
        return;
    // An empty Dib is how "no mask" is represented, and Result passes it on as empty.
    MaskBitmap = Dib();
    RefreshMaskPreview();
}

void TMaskDlg::StepFillRange(int delta)
{
    // The up-down keeps its own position in 0 ... 127 and writes it out.
    int position = 10;
    try {
        position = StrToInt(FillRangeEdit->text().toStdString());
    } catch (const Error&) {
    }
    // Clamped to the range 0 to 127: 120 stepped up gives 127, and 5 stepped down gives 0.
    FillRangeEdit->setText(QString::number(std::clamp(position + delta, 0, 127)));
}

} // namespace morvaine
