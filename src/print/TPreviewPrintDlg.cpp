// SPDX-License-Identifier: GPL-3.0-or-later
#include "print/TPreviewPrintDlg.h"

#include "document/ObjManager.h"
#include "platform/BusyCursor.h"
#include "platform/Canvas.h"
#include "platform/ErrorDisplay.h"
#include "platform/NumberFormat.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace morvaine {

namespace {

// The paint box: its paint event runs the dialog's paint handler.
class SheetBox : public QWidget {
public:
    // Runs before Picture is drawn, so the handler can refill the image that the same event then
    // shows.
    std::function<void()> OnPaint;
    const QImage* Picture = nullptr;
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (OnPaint)
            OnPaint();
        // Stays null until the first PaintClientPaint, so early paint events only clear the box.
        if (Picture) {
            QPainter p(this);
            p.drawImage(0, 0, *Picture);
        }
    }
};

std::string Text(const QLineEdit* e)
{
    return e->text().toStdString();
}

} // namespace

// Uses the default printer when one exists; otherwise it prints to a PDF file at 300 dpi.
TPreviewPrintDlg::TPreviewPrintDlg(const ObjManager& card, QWidget* parent) : QDialog(parent), document_(card)
{
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (!info.isNull()) {
        Printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
    } else {
        Printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        Printer->setOutputFormat(QPrinter::PdfFormat);
        // Enough for cards; the high-resolution default would make huge files.
        Printer->setResolution(300);
    }
    Build();
}

// The caller supplies the printer, which must not be null: FormCreate calls setCopyCount on it at
// once.
TPreviewPrintDlg::TPreviewPrintDlg(const ObjManager& card, std::unique_ptr<QPrinter> printer, QWidget* parent)
    : QDialog(parent), Printer(std::move(printer)), document_(card)
{
    Build();
}

TPreviewPrintDlg::~TPreviewPrintDlg() = default;

// Creates the widgets, lays them out and connects them, then calls FormCreate. FormCreate relies
// on every widget and connection already existing.
void TPreviewPrintDlg::Build()
{
    setObjectName("PreviewPrintDlg");
    setWindowTitle(QStringLiteral("Print Preview"));

    SetupBtn = new QPushButton(QStringLiteral("Printer Setup"), this);
    SetupBtn->setObjectName("SetupBtn");
    CopiesEdit = new QLineEdit(QStringLiteral("1"), this);
    CopiesEdit->setObjectName("CopiesEdit");
    CopiesEdit->setFixedWidth(48);
    CopiesUD = new QWidget(this);
    CopiesUD->setObjectName("CopiesUD");
    {
        auto* l = new QVBoxLayout(CopiesUD);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
        auto* up = new QToolButton(CopiesUD);
        up->setArrowType(Qt::UpArrow);
        up->setFixedSize(16, 11);
        auto* down = new QToolButton(CopiesUD);
        down->setArrowType(Qt::DownArrow);
        down->setFixedSize(16, 11);
        l->addWidget(up);
        l->addWidget(down);
        // Each arrow steps the copy count by one in its direction.
        connect(up, &QToolButton::clicked, this, [this] { StepCopies(1); });
        connect(down, &QToolButton::clicked, this, [this] { StepCopies(-1); });
    }
    UnitCombo = new QComboBox(this);
    UnitCombo->setObjectName("UnitCombo");
    WidthEdit = new QLineEdit(QStringLiteral("9.0"), this);
    WidthEdit->setObjectName("WidthEdit");
    HeightEdit = new QLineEdit(QStringLiteral("5.5"), this);
    HeightEdit->setObjectName("HeightEdit");
    DupelicateBox = new QCheckBox(QStringLiteral("Duplicate Printing"), this);
    DupelicateBox->setObjectName("DupelicateBox");
    ClippingBox = new QCheckBox(QStringLiteral("Cutting Line"), this);
    ClippingBox->setObjectName("ClippingBox");

    PrintModeRadioGroup = new QGroupBox(QStringLiteral("Printing Mode"), this);
    PrintModeRadioGroup->setObjectName("PrintModeRadioGroup");
    PrintModeButtons = new QButtonGroup(this);
    {
        auto* l = new QVBoxLayout(PrintModeRadioGroup);
        l->setSpacing(1);
        // One radio per preset, whose id is the preset index, so checkedId leads straight back to
        // PresetAt. Id 0 is the mode that applies no preset and leaves the fields editable.
        for (int i = 0; i < print::PresetCount; ++i) {
            auto* r = new QRadioButton(QString::fromLatin1(print::PresetAt(i).Text), PrintModeRadioGroup);
            r->setObjectName(QStringLiteral("PrintMode%1").arg(i));
            PrintModeButtons->addButton(r, i);
            l->addWidget(r);
        }
        PrintModeButtons->button(0)->setChecked(true);
    }

    DupeGroupBox = new QGroupBox(QStringLiteral("Duplicate Printing Setup"), this);
    DupeGroupBox->setObjectName("DupeGroupBox");
    DupeAutoRadio = new QRadioButton(QStringLiteral("Automatic"), DupeGroupBox);
    DupeAutoRadio->setObjectName("DupeAutoRadio");
    DupeManualRadio = new QRadioButton(QStringLiteral("Manual"), DupeGroupBox);
    DupeManualRadio->setObjectName("DupeManualRadio");
    DupeAutoRadio->setChecked(true);
    DupeXNumSpin = new QSpinBox(DupeGroupBox);
    DupeXNumSpin->setObjectName("DupeXNumSpin");
    DupeYNumSpin = new QSpinBox(DupeGroupBox);
    DupeYNumSpin->setObjectName("DupeYNumSpin");
    // Counts from 1 to 999; 1 by 1 is a single copy.
    for (QSpinBox* s : {DupeXNumSpin, DupeYNumSpin}) {
        s->setRange(1, 999);
        s->setValue(1);
    }
    DupeXSpcEdit = new QLineEdit(QStringLiteral("0"), DupeGroupBox);
    DupeXSpcEdit->setObjectName("DupeXSpcEdit");
    DupeYSpcEdit = new QLineEdit(QStringLiteral("0"), DupeGroupBox);
    DupeYSpcEdit->setObjectName("DupeYSpcEdit");
    {
        auto* g = new QGridLayout(DupeGroupBox);
        g->addWidget(new QLabel(QStringLiteral("Pieces:"), DupeGroupBox), 0, 0);
        g->addWidget(DupeAutoRadio, 0, 1);
        g->addWidget(DupeManualRadio, 0, 2, 1, 2);
        g->addWidget(new QLabel(QStringLiteral("Horizontal:"), DupeGroupBox), 1, 0);
        g->addWidget(DupeXNumSpin, 1, 1);
        g->addWidget(new QLabel(QStringLiteral("Vertical:"), DupeGroupBox), 1, 2);
        g->addWidget(DupeYNumSpin, 1, 3);
        g->addWidget(new QLabel(QStringLiteral("Graphic Interval:"), DupeGroupBox), 2, 0, 1, 4);
        g->addWidget(new QLabel(QStringLiteral("Horizontal:"), DupeGroupBox), 3, 0);
        g->addWidget(DupeXSpcEdit, 3, 1);
        g->addWidget(new QLabel(QStringLiteral("Vertical:"), DupeGroupBox), 3, 2);
        g->addWidget(DupeYSpcEdit, 3, 3);
    }

    MarginsGroupBox = new QGroupBox(QStringLiteral("Margine Setup"), this);
    MarginsGroupBox->setObjectName("MarginsGroupBox");
    KeepLimitBox = new QCheckBox(QStringLiteral("Available Area"), MarginsGroupBox);
    KeepLimitBox->setObjectName("KeepLimitBox");
    KeepLimitBox->setChecked(true);
    AutomaticRadio = new QRadioButton(QStringLiteral("Automatic"), MarginsGroupBox);
    AutomaticRadio->setObjectName("AutomaticRadio");
    ManualRadio = new QRadioButton(QStringLiteral("Manual"), MarginsGroupBox);
    ManualRadio->setObjectName("ManualRadio");
    AutomaticRadio->setChecked(true);
    auto* anchorBox = new QWidget(MarginsGroupBox);
    {
        // The three tables are parallel and row-major over a 3x3 grid. Button i goes to row i/3,
        // column i%3; for example, 5 ("MarginsRight") lands at row 1, column 2. The index is also
        // the value Fields stores as Anchor.
        static const char* const names[9] = {"MarginsTL", "MarginsTop", "MarginsTR", "MarginsLeft", "MarginsCenter",
                                             "MarginsRight", "MarginsBL", "MarginsBottom", "MarginsBR"};
        static const char* const hints[9] = {"Left-Top", "Upward", "Right-Top", "Left", "Center",
                                             "Right", "Left-bottom", "Bottom", "Righ-bottom"};
        static const char16_t glyphs[9] = {u'\u2196', u'\u2191', u'\u2197', u'\u2190', u'\u25CF',
                                           u'\u2192', u'\u2199', u'\u2193', u'\u2198'};
        auto* g = new QGridLayout(anchorBox);
        g->setContentsMargins(0, 0, 0, 0);
        g->setSpacing(1);
        // Exclusive, so at most one anchor is checked, and Fields finds a single one.
        auto* group = new QButtonGroup(this);
        group->setExclusive(true);
        for (int i = 0; i < 9; ++i) {
            auto* b = new QToolButton(anchorBox);
            b->setObjectName(QLatin1String(names[i]));
            b->setToolTip(QLatin1String(hints[i]));
            b->setText(QString(QChar(glyphs[i])));
            b->setCheckable(true);
            b->setFixedSize(22, 22);
            group->addButton(b, i);
            g->addWidget(b, i / 3, i % 3);
            Anchors[size_t(i)] = b;
            // Anchors redraw at once rather than through the timer.
            connect(b, &QToolButton::clicked, this, [this] { OptionChanged(); });
        }
        Anchors[print::AnchorCenter]->setChecked(true);
    }
    LeftEdit = new QLineEdit(MarginsGroupBox);
    LeftEdit->setObjectName("LeftEdit");
    TopEdit = new QLineEdit(MarginsGroupBox);
    TopEdit->setObjectName("TopEdit");
    {
        auto* g = new QGridLayout(MarginsGroupBox);
        g->addWidget(KeepLimitBox, 0, 0, 1, 3);
        g->addWidget(AutomaticRadio, 1, 0);
        g->addWidget(anchorBox, 1, 1, 2, 1);
        g->addWidget(ManualRadio, 3, 0);
        g->addWidget(new QLabel(QStringLiteral("Left Margin:"), MarginsGroupBox), 4, 0);
        g->addWidget(LeftEdit, 4, 1, 1, 2);
        g->addWidget(new QLabel(QStringLiteral("Top Margin:"), MarginsGroupBox), 5, 0);
        g->addWidget(TopEdit, 5, 1, 1, 2);
    }

    auto* sheetBox = new SheetBox(this);
    sheetBox->setObjectName("PaintClient");
    // ComputeLayout scales the sheet to this box's size. Keeping it fixed means sheet_ is
    // allocated once.
    sheetBox->setFixedSize(285, 409);
    sheetBox->OnPaint = [this] { PaintClientPaint(); };
    PaintClient = sheetBox;
    PrintBtn = new QPushButton(QStringLiteral("Print"), this);
    PrintBtn->setObjectName("PrintBtn");
    CloseBtn = new QPushButton(QStringLiteral("Close"), this);
    CloseBtn->setObjectName("CloseBtn");

    UpdateTimer = new QTimer(this);
    UpdateTimer->setObjectName("UpdateTimer");
    // Not single-shot, but UpdateTimerTimer stops it after each refresh.
    UpdateTimer->setInterval(2000);

    // Left: printer, size and modes; middle: duplicates and margins; right: the sheet.
    auto* sizes = new QGridLayout;
    sizes->addWidget(SetupBtn, 0, 0, 1, 4);
    sizes->addWidget(new QLabel(QStringLiteral("Copies"), this), 1, 0);
    auto* copiesRow = new QHBoxLayout;
    copiesRow->setSpacing(0);
    copiesRow->addWidget(CopiesEdit);
    copiesRow->addWidget(CopiesUD);
    copiesRow->addStretch(1);
    sizes->addLayout(copiesRow, 1, 1, 1, 3);
    sizes->addWidget(new QLabel(QStringLiteral("Scale"), this), 2, 0);
    sizes->addWidget(UnitCombo, 2, 1, 1, 3);
    sizes->addWidget(new QLabel(QStringLiteral("Width"), this), 3, 0);
    sizes->addWidget(WidthEdit, 3, 1);
    sizes->addWidget(new QLabel(QStringLiteral("Height"), this), 3, 2);
    sizes->addWidget(HeightEdit, 3, 3);
    sizes->addWidget(DupelicateBox, 4, 0, 1, 4);
    sizes->addWidget(ClippingBox, 5, 0, 1, 4);

    auto* left = new QVBoxLayout;
    left->addLayout(sizes);
    left->addWidget(PrintModeRadioGroup);
    left->addStretch(1);

    auto* middle = new QVBoxLayout;
    middle->addWidget(DupeGroupBox);
    middle->addWidget(MarginsGroupBox);
    middle->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(PrintBtn);
    buttons->addWidget(CloseBtn);
    middle->addLayout(buttons);

    auto* row = new QHBoxLayout(this);
    row->addLayout(left);
    row->addLayout(middle);
    row->addWidget(PaintClient, 0, Qt::AlignTop);

    connect(SetupBtn, &QPushButton::clicked, this, &TPreviewPrintDlg::SetupBtnClick);
    connect(PrintBtn, &QPushButton::clicked, this, [this] { PrintBtnClick(); });
    connect(CloseBtn, &QPushButton::clicked, this, &TPreviewPrintDlg::CloseBtnClick);
    connect(UpdateTimer, &QTimer::timeout, this, &TPreviewPrintDlg::UpdateTimerTimer);
    connect(UnitCombo, &QComboBox::currentIndexChanged, this, &TPreviewPrintDlg::UnitComboChange);
    connect(WidthEdit, &QLineEdit::textChanged, this, &TPreviewPrintDlg::WidthEditChange);
    connect(HeightEdit, &QLineEdit::textChanged, this, &TPreviewPrintDlg::HeightEditChange);
    connect(CopiesEdit, &QLineEdit::textChanged, this, &TPreviewPrintDlg::CopiesEditChange);
    connect(CopiesEdit, &QLineEdit::editingFinished, this, &TPreviewPrintDlg::CopiesEditFinished);
    connect(DupelicateBox, &QCheckBox::toggled, this, &TPreviewPrintDlg::DupelicateBoxClick);
    // Checkboxes redraw at once through OptionChanged; typed fields go through StartTimer.
    connect(ClippingBox, &QCheckBox::toggled, this, &TPreviewPrintDlg::OptionChanged);
    connect(KeepLimitBox, &QCheckBox::toggled, this, &TPreviewPrintDlg::OptionChanged);
    connect(LeftEdit, &QLineEdit::textChanged, this, &TPreviewPrintDlg::StartTimer);
    connect(TopEdit, &QLineEdit::textChanged, this, &TPreviewPrintDlg::StartTimer);
    connect(AutomaticRadio, &QRadioButton::toggled, this, &TPreviewPrintDlg::AutomaticRadioClick);
    connect(DupeAutoRadio, &QRadioButton::toggled, this, &TPreviewPrintDlg::DupeAutoRadioClick);
    connect(DupeXSpcEdit, &QLineEdit::textChanged, this, &TPreviewPrintDlg::StartTimer);
    connect(DupeYSpcEdit, &QLineEdit::textChanged, this, &TPreviewPrintDlg::StartTimer);
    // Counts are typed values too.
    connect(DupeXNumSpin, &QSpinBox::valueChanged, this, &TPreviewPrintDlg::StartTimer);
    connect(DupeYNumSpin, &QSpinBox::valueChanged, this, &TPreviewPrintDlg::StartTimer);
    // idClicked fires only on user clicks, not on setChecked, so code that checks a mode button
    // does not apply a preset.
    connect(PrintModeButtons, &QButtonGroup::idClicked, this, &TPreviewPrintDlg::PrintModeRadioGroupClick);

    // Runs after every connection, so its own changes reach only the handlers it does not block.
    FormCreate();
}

void TPreviewPrintDlg::FormCreate()
{
    Printer->setCopyCount(1);
    CopiesEdit->setText(QStringLiteral("1"));
    {
        // Blocked so that filling the combo does not run UnitComboChange and convert an empty
        // width.
        const QSignalBlocker block(UnitCombo);
        UnitCombo->addItems({QStringLiteral("CM"), QStringLiteral("Inch")});
        UnitCombo->setCurrentIndex(0);
    }
    // These match the defaults set in Build: duplicates off, automatic pieces and automatic
    // margins.
    DupeGroupBox->setEnabled(false);
    DupeXNumSpin->setEnabled(false);
    DupeYNumSpin->setEnabled(false);
    LeftEdit->setEnabled(false);
    TopEdit->setEnabled(false);
    // Gives a first refresh after 2000 ms even if nothing is edited.
    UpdateTimer->start();
}

void TPreviewPrintDlg::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // FormShow runs on the first show only, so hiding and reshowing keeps the user's fields.
    if (!shown_) {
        shown_ = true;
        FormShow();
    }
}

void TPreviewPrintDlg::StartTimer()
{
    if (!UpdateTimer->isActive())
        UpdateTimer->start();
}

void TPreviewPrintDlg::OptionChanged()
{
    // While a preset writes many fields, each of their signals skips the redraw;
    // PrintModeRadioGroupClick redraws once at the end.
    if (!applyingPreset_)
        RedrawNow();
}

void TPreviewPrintDlg::RedrawNow()
{
    // Stopped so a pending timer refresh does not repeat the same layout and drawing.
    UpdateTimer->stop();
    ComputeLayout();
    PreparePainter();
    PaintClient->update();
}

void TPreviewPrintDlg::PreparePainter()
{
    // There are three cases with nothing to do. Drawing may already be running: a modal progress
    // dialog processes events in setValue, and this can re-enter. There may be no layout yet. Or
    // the card may already be drawn at this extent.
    if (preparing_ || SheetRect.IsEmpty() || (previewPainter_ && previewPainter_->Extent() == PreviewPlan.Extent))
        return;
    preparing_ = true;
    BusyCursor busy;
    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<QProgressDialog> progress;
    // The progress window appears only once ProgressDelay ms have passed and work remains. With
    // 400, a card drawn in 300 ms never shows it, while a slower one shows from its next step on.
    auto step = [&](int done, int total) {
        if (!progress && done < total && clock.elapsed() >= ProgressDelay) {
            // No cancel button: the preview needs the whole card.
            progress = std::make_unique<QProgressDialog>(QStringLiteral("Drawing the preview..."), QString(), 0,
                                                         total, this);
            progress->setWindowModality(Qt::WindowModal);
            progress->setMinimumDuration(0);
        }
        if (progress)
            progress->setValue(done);
    };
    try {
        // The old painter is freed before the new one is built, so both caches never coexist. If
        // the construction throws, no painter is left.
        previewPainter_.reset();
        previewPainter_ = std::make_unique<print::CopyPainter>(document_, PreviewPlan.Extent, PreviewView.CardOrigin,
                                                               PreviewView.CardExtent,
                                                               print::CopyPainter::MaxCachedPixels, step);
    } catch (...) {
        // The flag is cleared before rethrowing; otherwise every later paint and prepare would
        // return early.
        preparing_ = false;
        throw;
    }
    preparing_ = false;
}

print::LayoutFields TPreviewPrintDlg::Fields() const
{
    print::LayoutFields f;
    // Index 1 is "Inch", matching the order in FormCreate's addItems.
    f.Inch = UnitCombo->currentIndex() == 1;
    f.Width = print::ReadLength(Text(WidthEdit));
    f.Height = print::ReadLength(Text(HeightEdit));
    f.Duplicate = DupelicateBox->isChecked();
    f.Clipping = ClippingBox->isChecked();
    f.DupeManual = DupeManualRadio->isChecked();
    f.DupeXNum = DupeXNumSpin->value();
    f.DupeYNum = DupeYNumSpin->value();
    f.GapX = print::ReadLength(Text(DupeXSpcEdit));
    f.GapY = print::ReadLength(Text(DupeYSpcEdit));
    f.KeepLimit = KeepLimitBox->isChecked();
    f.ManualMargins = ManualRadio->isChecked();
    f.Left = print::ReadLength(Text(LeftEdit));
    f.Top = print::ReadLength(Text(TopEdit));
    // The exclusive group leaves one checked button; its grid index becomes Anchor.
    for (int i = 0; i < 9; ++i)
        if (Anchors[size_t(i)]->isChecked())
            f.Anchor = i;
    return f;
}

const QImage& TPreviewPrintDlg::SheetPicture() const
{
    // A static empty image, so the reference stays valid before the first paint.
    static const QImage none;
    return sheet_ ? *sheet_ : none;
}

void TPreviewPrintDlg::ComputeLayout()
{
    // With no usable printer, all layout members keep their old values. SheetRect stays empty
    // until a first success, which keeps PreparePainter and the painting of the card off.
    if (!Printer->isValid())
        return;
    const print::PrinterFacts p = ReadPrinterFacts(*Printer);
    if (p.PX <= 0 || p.PY <= 0 || p.DX <= 0 || p.DY <= 0)
        return;
    // Paper and printable area are scaled to fit the paint box.
    const print::PreviewGeometry g = print::ComputePreviewGeometry(p, PaintClient->width(), PaintClient->height());
    PaperWidth = g.PaperWidth;
    PaperHeight = g.PaperHeight;
    PrintableWidth = g.PrintableWidth;
    PrintableHeight = g.PrintableHeight;
    SheetRect = g.Sheet;
    PrintableRect = g.Printable;
    RightShadow = g.RightShadow;
    BottomShadow = g.BottomShadow;

    const print::LayoutFields f = Fields();
    // The preview sheet goes through the same PlanPage as the printed page, so both place the
    // copies alike.
    PreviewPlan = print::PlanPage(f, print::PreviewSheet(g));
    // Without duplicates the counts stay as they were.
    if (f.Duplicate)
        Copies = PreviewPlan.Grid;
    // The whole card is shown: from its origin across its full width and height.
    PreviewView.CardOrigin = {0, 0};
    PreviewView.CardExtent = {document_.CardWidth(), document_.CardHeight()};
    PreviewView.DeviceExtent = PreviewPlan.Extent;
    PreviewView.DeviceOrigin = PreviewPlan.Origins.front();
}

void TPreviewPrintDlg::PaintClientPaint()
{
    // While the card is drawn for a new size, the sheet keeps its last picture.
    if (preparing_)
        return;
    BusyCursor busy;
    const int CW = PaintClient->width(), CH = PaintClient->height();
    // The image is reallocated only when the box's size changes.
    if (!sheet_ || sheet_->size() != QSize(CW, CH))
        sheet_ = std::make_unique<QImage>(CW, CH, QImage::Format_RGB32);
    sheet_->fill(palette().color(QPalette::Window));
    // The picture is set before the empty-layout return, so the box at least shows the window
    // colour.
    static_cast<SheetBox*>(PaintClient)->Picture = sheet_.get();
    if (SheetRect.IsEmpty())
        return;
    Canvas canvas(reinterpret_cast<uint32_t*>(sheet_->bits()), CW, CH, sheet_->bytesPerLine());
    canvas.FillRect(SheetRect, Rgb(255, 255, 255));
    canvas.FillRect(RightShadow, 0);
    canvas.FillRect(BottomShadow, 0);

    // Clipped to the printable area, so copies past it do not appear on the preview paper.
    canvas.SetClipRect(PrintableRect);
    // The card is drawn once per size and copied to every place.
    if (!previewPainter_ || previewPainter_->Extent() != PreviewPlan.Extent)
        previewPainter_ = std::make_unique<print::CopyPainter>(document_, PreviewPlan.Extent, PreviewView.CardOrigin,
                                                               PreviewView.CardExtent);
    previewPainter_->Draw(canvas, {0, 0}, PreviewPlan.Origins, PreviewPlan.CutLines);

    canvas.ResetClip();
    // A dotted XOR outline stays visible on white paper and on dark card content alike. The pen is
    // reset afterwards so later drawing does not XOR.
    canvas.pen = Pen{Rgb(255, 255, 255), 1, PenStyle::Dot, PenMode::Xor};
    const Rect& r = PrintableRect;
    const Point outline[] = {{r.Left, r.Top}, {r.Right, r.Top}, {r.Right, r.Bottom}, {r.Left, r.Bottom}, {r.Left, r.Top}};
    canvas.Polyline(outline);
    canvas.pen = Pen{};
}

void TPreviewPrintDlg::SetNumber(QLineEdit* edit, double value)
{
    const QString text = QString::fromStdString(print::WriteLength(value));
    // Records the text and the unrounded value so ExactValue can recover the value.
    written_[edit] = {text, value};
    edit->setText(text);
}

double TPreviewPrintDlg::ExactValue(const QLineEdit* edit) const
{
    const auto it = written_.find(edit);
    // The stored value is used only while the field still shows the text SetNumber wrote. Any user
    // edit falls back to parsing the text.
    if (it != written_.end() && it->second.first == edit->text())
        return it->second.second;
    return print::ReadLength(Text(edit));
}

void TPreviewPrintDlg::FormShow()
{
    // The card width times 0.01 is taken as centimetres. For example, 900 gives 9.00 cm, or 3.54
    // shown in inches. Writing the width also sets the height through WidthEditChange.
    const double cm = document_.CardWidth() * 0.01;
    SetNumber(WidthEdit, UnitCombo->currentIndex() == 0 ? cm : cm / 2.54);
    ComputeLayout();
    PaintClient->update();
}

void TPreviewPrintDlg::UnitComboChange()
{
    // From the width as it was computed, so that switching units back and
    // forth does not wear the shown number down by its rounding.
    const double w = ExactValue(WidthEdit);
    // The combo already shows the new unit: index 1 means centimetres to inches. For example, 9 cm
    // becomes 3.5433, shown as 3.54. Switching back multiplies 3.5433 and yields 9.00 rather than
    // the 8.99 that the shown 3.54 would give.
    SetNumber(WidthEdit, UnitCombo->currentIndex() == 1 ? w / 2.54 : w * 2.54);
    OptionChanged();
}

void TPreviewPrintDlg::WidthEditChange()
{
    // SetNumber on the height fires HeightEditChange, which would write the width back. The guard
    // stops that echo.
    if (EditGuard)
        return;
    EditGuard = true;
    const double w = print::ReadLength(Text(WidthEdit));
    // Zero, unreadable and huge entries leave the height alone. For a 900 by 550 card, a width of
    // 9 gives a height of 5.5.
    if (w > 0 && w < 9999)
        SetNumber(HeightEdit, double(document_.CardHeight()) * w / document_.CardWidth());
    EditGuard = false;
    StartTimer();
}

void TPreviewPrintDlg::HeightEditChange()
{
    if (EditGuard)
        return;
    EditGuard = true;
    const double h = print::ReadLength(Text(HeightEdit));
    // This is the reverse of WidthEditChange: the card's aspect ratio sets the width from the
    // height.
    if (h > 0 && h < 9999)
        SetNumber(WidthEdit, double(document_.CardWidth()) * h / document_.CardHeight());
    EditGuard = false;
    StartTimer();
}

void TPreviewPrintDlg::CloseBtnClick()
{
    close();
}

void TPreviewPrintDlg::UpdateTimerTimer()
{
    ComputeLayout();
    PreparePainter();
    PaintClient->update();
    // Stopping here makes each burst of edits cause one refresh.
    UpdateTimer->stop();
}

void TPreviewPrintDlg::DupelicateBoxClick()
{
    StartTimer();
    // The duplicate settings are editable only while duplicate printing is on.
    DupeGroupBox->setEnabled(DupelicateBox->isChecked());
    OptionChanged();
}

void TPreviewPrintDlg::AutomaticRadioClick()
{
    // Radios in one parent are exclusive, so this toggle also reports switches to Manual. Anchors
    // serve automatic margins, and the edits serve manual ones.
    for (QToolButton* b : Anchors)
        b->setEnabled(AutomaticRadio->isChecked());
    LeftEdit->setEnabled(ManualRadio->isChecked());
    TopEdit->setEnabled(ManualRadio->isChecked());
    StartTimer();
    OptionChanged();
}

void TPreviewPrintDlg::DupeAutoRadioClick()
{
    DupeXNumSpin->setEnabled(DupeManualRadio->isChecked());
    DupeYNumSpin->setEnabled(DupeManualRadio->isChecked());
    OptionChanged();
}

void TPreviewPrintDlg::PrintModeRadioGroupClick()
{
    // Entry 0 applies no preset; it only re-enables the fields and redraws.
    const int entry = PrintModeButtons->checkedId();
    applyingPreset_ = true;
    if (entry >= 1 && entry < print::PresetCount) {
        const print::Preset& preset = print::PresetAt(entry);
        {
            // Blocked so UnitComboChange does not convert the width; the preset's values are
            // written in centimetres.
            const QSignalBlocker block(UnitCombo);
            UnitCombo->setCurrentIndex(0);
        }
        const print::PresetFields v = print::ApplyPreset(preset, document_.CardWidth(), document_.CardHeight());
        SetNumber(WidthEdit, v.Width);
        SetNumber(HeightEdit, v.Height);
        // These setters fire their toggle handlers. OptionChanged skips the redraw while
        // applyingPreset_ is set, and the final RedrawNow stops any timer they started.
        DupelicateBox->setChecked(preset.Duplicates);
        ClippingBox->setChecked(false);
        KeepLimitBox->setChecked(false);
        ManualRadio->setChecked(true);
        SetNumber(LeftEdit, v.Left);
        SetNumber(TopEdit, v.Top);
        (preset.Duplicates ? DupeManualRadio : DupeAutoRadio)->setChecked(true);
        DupeXNumSpin->setValue(preset.NX);
        DupeYNumSpin->setValue(preset.NY);
        SetNumber(DupeXSpcEdit, v.GapX);
        SetNumber(DupeYSpcEdit, v.GapY);
        // Orientation changes the paper facts that the next ComputeLayout reads.
        Printer->setPageOrientation(preset.Landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    }
    // Runs after the preset's fields are set, so its enables override those that the toggle
    // handlers set meanwhile.
    EnableForMode();
    applyingPreset_ = false;
    RedrawNow();
}

void TPreviewPrintDlg::EnableForMode()
{
    // Only the mode with id 0 leaves the fields editable; presets lock them.
    const bool E = PrintModeButtons->checkedId() == 0;
    for (QWidget* w : std::initializer_list<QWidget*>{UnitCombo, WidthEdit, HeightEdit, DupelicateBox, ClippingBox,
                                                      KeepLimitBox, AutomaticRadio, ManualRadio})
        w->setEnabled(E);
    for (QToolButton* b : Anchors)
        b->setEnabled(E && AutomaticRadio->isChecked());
    LeftEdit->setEnabled(E && ManualRadio->isChecked());
    TopEdit->setEnabled(E && ManualRadio->isChecked());
    // The spacing edits follow the duplicate box; they are always locked under a preset.
    DupeXSpcEdit->setEnabled(E && DupelicateBox->isChecked());
    DupeYSpcEdit->setEnabled(E && DupelicateBox->isChecked());
}

} // namespace morvaine
