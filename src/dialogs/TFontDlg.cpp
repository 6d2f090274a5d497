// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/TFontDlg.h"

#include "dialogs/FaceListDelegate.h"
#include "rules/FontDlgRules.h"
#include "dialogs/TSamplePaintBox.h"
#include "document/TextObject.h"
#include "platform/Error.h"
#include "platform/ErrorDisplay.h"
#include "platform/FontEngine.h"

#include <QButtonGroup>
#include <QColorDialog>
#include <QComboBox>
#include <QCursor>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace morvaine {

namespace {

// The size, in pixels, of the sample the dialog renders the font into.
constexpr int SampleWidth = 289;
constexpr int SampleHeight = 109;

// ColorRef keeps red in the low byte, then green, then blue in bits 16 to 23. For example,
// 0x0000FF is pure red.
QColor ToQColor(ColorRef c)
{
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// The inverse of ToQColor; alpha is dropped.
ColorRef ToColorRef(const QColor& c)
{
    return ColorRef(c.red()) | ColorRef(c.green()) << 8 | ColorRef(c.blue()) << 16;
}

// Four text lines as an arrangement shows them: left, centred, right, or as
// columns for vertical writing.
QIcon ArrangementIcon(int arrangement, const QColor& ink)
{
    // Each line is 2 pixels thick with a 4-pixel pitch. Left starts at x 3, centred adds half the
    // shortfall from 14 (length 9 gives x 5), and right ends at x 17. Vertical draws the same
    // lengths as columns at x 15, 11, 7 and 3.
    QPixmap pixmap(20, 20);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    static const int lengths[] = {14, 9, 14, 7};
    for (int i = 0; i < 4; ++i) {
        const int n = lengths[i];
        if (arrangement == 3) {
            p.drawRect(15 - 4 * i, 3, 2, n);
            continue;
        }
        const int x = arrangement == 0 ? 3 : arrangement == 1 ? 3 + (14 - n) / 2 : 17 - n;
        p.drawRect(x, 3 + 4 * i, n, 2);
    }
    return QIcon(pixmap);
}

QToolButton* ToggleButton(QWidget* parent, const char* name, const QString& hint)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setCheckable(true);
    b->setToolTip(hint);
    b->setAutoRaise(false);
    b->setFixedSize(28, 26);
    b->setIconSize(QSize(20, 20));
    return b;
}

} // namespace

// faces_ is sorted by FaceListOrder in the initializer list, before FormCreate fills the combo
// from it.
TFontDlg::TFontDlg(QWidget* parent) : QDialog(parent), faces_(FaceListOrder(FontEngine::Instance().Families()))
{
    FormCreate();
}

TFontDlg::TFontDlg(const std::vector<std::string>& faces, QWidget* parent) : QDialog(parent), faces_(FaceListOrder(faces))
{
    FormCreate();
}

void TFontDlg::FormCreate()
{
    setObjectName("FontDlg");
    setWindowTitle(QStringLiteral("Font Style"));

    TextMemo = new QPlainTextEdit(this);
    TextMemo->setObjectName("TextMemo");
    TextMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    TextMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    TextMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    TextMemo->setMinimumHeight(110);

    FontCB = new QComboBox(this);
    FontCB->setObjectName("FontCB");
    // NoInsert keeps typed names out of the list. Combo row i must stay faces_[i], because
    // FilterFaces hides rows and FindFace returns indices by faces_.
    FontCB->setEditable(true);
    FontCB->setInsertPolicy(QComboBox::NoInsert);
    FontCB->setMaxVisibleItems(16);
    FontCB->setMinimumContentsLength(22);
    FontCB->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // Sorted without regard to case, plain faces before the vertical ones.
    for (const std::string& f : faces_)
        FontCB->addItem(QString::fromStdString(f));
    // Each name drawn in its own face.
    auto* faceView = new QListView(FontCB);
    // The delegate draws each name in its own face. Uniform sizes let the view size every row
    // alike instead of measuring each face.
    faceView->setUniformItemSizes(true);
    FontCB->setView(faceView);
    FontCB->setItemDelegate(new FaceListDelegate(FontCB));
    FaceSearch = new QLineEdit(this);
    FaceSearch->setObjectName("FaceSearch");
    FaceSearch->setPlaceholderText(QStringLiteral("Search faces"));
    FaceSearch->setClearButtonEnabled(true);
    connect(FaceSearch, &QLineEdit::textChanged, this, &TFontDlg::FilterFaces);

    FontSizeCB = new QComboBox(this);
    FontSizeCB->setObjectName("FontSizeCB");
    FontSizeCB->setEditable(true);
    FontSizeCB->setInsertPolicy(QComboBox::NoInsert);
    FontSizeCB->setMinimumContentsLength(5);
    FontSizeCB->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    for (int size : FontSizeList())
        FontSizeCB->addItem(QString::number(size));
    // A placeholder; FormShow replaces it with the working font's size.
    FontSizeCB->setEditText(QStringLiteral("30"));

    BoldBtn = ToggleButton(this, "BoldBtn", QStringLiteral("Bold"));
    ItalicBtn = ToggleButton(this, "ItalicBtn", QStringLiteral("Italic"));
    UnderLineBtn = ToggleButton(this, "UnderLineBtn", QStringLiteral("Underline"));
    StrikeOutBtn = ToggleButton(this, "StrikeOutBtn", QStringLiteral("Strike Line"));
    // Each style button shows its letter in the style it toggles, at 1.15 times the button's own
    // font size, through the QFont setter given by the member pointer.
    const struct {
        QToolButton* button;
        const char* letter;
        void (QFont::*set)(bool);
    } styles[] = {{BoldBtn, "B", &QFont::setBold},
                  {ItalicBtn, "I", &QFont::setItalic},
                  {UnderLineBtn, "U", &QFont::setUnderline},
                  {StrikeOutBtn, "S", &QFont::setStrikeOut}};
    for (const auto& s : styles) {
        s.button->setText(QString::fromLatin1(s.letter));
        QFont f = s.button->font();
        f.setPointSizeF(f.pointSizeF() * 1.15);
        (f.*s.set)(true);
        s.button->setFont(f);
    }

    LeftJustifyBtn = ToggleButton(this, "LeftJustifyBtn", QStringLiteral("Align Left"));
    CenterJustifyBtn = ToggleButton(this, "CenterJustifyBtn", QStringLiteral("Algn Center"));
    RightJustifyBtn = ToggleButton(this, "RightJustifyBtn", QStringLiteral("Align Right"));
    VerJustifyBtn = ToggleButton(this, "VerJustifyBtn", QStringLiteral("Vertical Arrangement"));
    // The exclusive group keeps exactly one arrangement down. The ids 0 to 3 match the values
    // Arrangement returns and SetArrangement accepts.
    arrangementGroup_ = new QButtonGroup(this);
    arrangementGroup_->setExclusive(true);
    QToolButton* arrangements[] = {LeftJustifyBtn, CenterJustifyBtn, RightJustifyBtn, VerJustifyBtn};
    // The icons take the palette's button-text colour, so they stay visible on light and dark
    // themes.
    const QColor ink = palette().color(QPalette::ButtonText);
    for (int i = 0; i < 4; ++i) {
        arrangements[i]->setIcon(ArrangementIcon(i, ink));
        arrangementGroup_->addButton(arrangements[i], i);
    }
    LeftJustifyBtn->setChecked(true);

    ColorSample = new QFrame(this);
    ColorSample->setObjectName("ColorSample");
    ColorSample->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    ColorSample->setFixedSize(44, 24);
    ColorSample->setAutoFillBackground(true);
    ColorSample->setCursor(Qt::PointingHandCursor);
    // A QFrame has no clicked signal; eventFilter turns a left-button release on the swatch into
    // ColorSampleClick.
    ColorSample->installEventFilter(this);

    SamplePaintBox = new TSamplePaintBox(SampleWidth, SampleHeight, this);
    SamplePaintBox->setObjectName("SamplePaintBox");
    // The paint box calls back for every repaint; the canvas argument is unused because
    // SamplePaintBoxPaint fetches it itself.
    SamplePaintBox->OnPaint = [this](Canvas&) { SamplePaintBoxPaint(); };

    OkBtn = new QPushButton(QStringLiteral("OK"), this);
    OkBtn->setObjectName("OkBtn");
    OkBtn->setDefault(true);
    OkBtn->setAutoDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName("CancelBtn");
    CancelBtn->setAutoDefault(false);

    ColorDialog1 = new QColorDialog(this);
    ColorDialog1->setObjectName("ColorDialog1");
    ColorDialog1->setOption(QColorDialog::DontUseNativeDialog);

    // Layout: the memo on top, then face and size, the style and arrangement
    // buttons with the colour, the sample, and the buttons.
    auto* fontRow = new QHBoxLayout;
    fontRow->addWidget(new QLabel(QStringLiteral("Font:"), this));
    fontRow->addWidget(FontCB, 1);
    fontRow->addWidget(FaceSearch);
    fontRow->addSpacing(8);
    fontRow->addWidget(new QLabel(QStringLiteral("Size:"), this));
    fontRow->addWidget(FontSizeCB);

    auto* buttonRow = new QHBoxLayout;
    buttonRow->setSpacing(2);
    for (QToolButton* b : {BoldBtn, ItalicBtn, UnderLineBtn, StrikeOutBtn})
        buttonRow->addWidget(b);
    buttonRow->addSpacing(12);
    for (QToolButton* b : arrangements)
        buttonRow->addWidget(b);
    buttonRow->addStretch(1);
    auto* colorLabel = new QLabel(QStringLiteral("Font Color:"), this);
    buttonRow->addWidget(colorLabel);
    buttonRow->addSpacing(4);
    buttonRow->addWidget(ColorSample);

    auto* example = new QGroupBox(QStringLiteral("Example"), this);
    auto* exampleLayout = new QHBoxLayout(example);
    auto* sampleFrame = new QFrame(example);
    sampleFrame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto* sampleFrameLayout = new QVBoxLayout(sampleFrame);
    sampleFrameLayout->setContentsMargins(1, 1, 1, 1);
    sampleFrameLayout->addWidget(SamplePaintBox);
    exampleLayout->addStretch(1);
    exampleLayout->addWidget(sampleFrame);
    exampleLayout->addStretch(1);

    auto* okRow = new QHBoxLayout;
    okRow->addStretch(1);
    okRow->addWidget(OkBtn);
    okRow->addWidget(CancelBtn);

    auto* column = new QVBoxLayout(this);
    column->addWidget(TextMemo, 1);
    column->addLayout(fontRow);
    column->addLayout(buttonRow);
    column->addWidget(example);
    column->addLayout(okRow);

    setTabOrder(TextMemo, FontCB);
    setTabOrder(FontCB, FontSizeCB);
    setTabOrder(FontSizeCB, BoldBtn);
    setTabOrder(BoldBtn, ItalicBtn);
    setTabOrder(ItalicBtn, UnderLineBtn);
    setTabOrder(UnderLineBtn, StrikeOutBtn);
    setTabOrder(StrikeOutBtn, LeftJustifyBtn);
    setTabOrder(LeftJustifyBtn, CenterJustifyBtn);
    setTabOrder(CenterJustifyBtn, RightJustifyBtn);
    setTabOrder(RightJustifyBtn, VerJustifyBtn);
    setTabOrder(VerJustifyBtn, OkBtn);
    setTabOrder(OkBtn, CancelBtn);
    TextMemo->setFocus();

    // The platform's fresh font: size 8 in the window-text colour, no style,
    // in the desktop's text face (the last face of a sorted list is as
    // likely a symbol or CJK face that shows Latin text as boxes).
    WorkFont.Size = 8;
    WorkFont.Style = 0;
    WorkFont.Color = ToColorRef(palette().color(QPalette::WindowText));
    WorkFont.PixelsPerInch = 96;
    WorkFont.CellHeight = 0;
    WorkFont.Name = DefaultFace(faces_, FontEngine::Instance().DefaultTextFace());
    // Shows the default colour in the swatch before the first show.
    ShowColor();

    // Every change handler ends in UpdateSample, which does nothing until FormShow has loaded the
    // controls.
    connect(FontCB, &QComboBox::currentTextChanged, this, [this] { UpdateSample(); });
    connect(FontSizeCB, &QComboBox::currentTextChanged, this, [this] { UpdateSample(); });
    for (QToolButton* b : {BoldBtn, ItalicBtn, UnderLineBtn, StrikeOutBtn})
        connect(b, &QToolButton::clicked, this, [this] { UpdateSample(); });
    // Left, centre and right share one handler, since each only needs a face that is not a
    // vertical one.
    for (QToolButton* b : {LeftJustifyBtn, CenterJustifyBtn, RightJustifyBtn})
        connect(b, &QToolButton::clicked, this, [this] { LeftJustifyBtnClick(); });
    connect(VerJustifyBtn, &QToolButton::clicked, this, [this] { VerJustifyBtnClick(); });
    connect(TextMemo, &QPlainTextEdit::textChanged, this, [this] { UpdateSample(); });
    connect(OkBtn, &QPushButton::clicked, this, [this] { done(1); });
    connect(CancelBtn, &QPushButton::clicked, this, &TFontDlg::reject);

    // At least 440 pixels wide, and as tall as the layout asks.
    resize(sizeHint().expandedTo(QSize(440, 0)));
}

// The delegating constructor has already built the controls. The memo's textChanged fires here,
// but UpdateSample returns early, so WorkFont is copied last without being overwritten.
TFontDlg::TFontDlg(const TextProperties& text, QWidget* parent) : TFontDlg(parent)
{
    SetMemoLines(text.Lines);
    SetArrangement(text.Arrangement);
    WorkFont = text.Font;
}

namespace {
// The cursor and recent faces are set before exec, so the list already holds them when the show
// handler runs FormShow.
std::optional<TextProperties> RunFontDialog(TFontDlg& dialog, const QCursor& colorCursor,
                                           const std::vector<std::string>& recentFaces)
{
    dialog.ColorSample->setCursor(colorCursor);
    dialog.SetRecentFaces(recentFaces);
    if (dialog.exec() != 1)
        return std::nullopt;
    return dialog.Result();
}
} // namespace

std::optional<TextProperties> TFontDlg::Run(QWidget* parent, const QCursor& colorCursor,
                                            const std::vector<std::string>& recentFaces)
{
    TFontDlg dialog(parent);
    // A new text starts explicitly arranged left with an empty memo.
    dialog.SetArrangement(ArrangeLeft);
    dialog.SetMemoLines({});
    return RunFontDialog(dialog, colorCursor, recentFaces);
}

std::optional<TextProperties> TFontDlg::Run(QWidget* parent, const TextProperties& text, const QCursor& colorCursor,
                                            const std::vector<std::string>& recentFaces)
{
    TFontDlg dialog(text, parent);
    return RunFontDialog(dialog, colorCursor, recentFaces);
}

TextProperties TFontDlg::Result() const
{
    return {WorkFont, MemoLines(), Arrangement()};
}

std::vector<std::string> TFontDlg::MemoLines() const
{
    // Qualified, because the member MemoLines hides the free function of the same name.
    return morvaine::MemoLines(TextMemo->toPlainText().toStdString());
}

void TFontDlg::SetMemoLines(const std::vector<std::string>& lines)
{
    TextMemo->setPlainText(QString::fromStdString(MemoText(lines)));
}

int TFontDlg::Arrangement() const
{
    // Checked in order, with Vertical as the fall-back when none of the first three is down.
    if (LeftJustifyBtn->isChecked())
        return 0;
    if (CenterJustifyBtn->isChecked())
        return 1;
    if (RightJustifyBtn->isChecked())
        return 2;
    return 3;
}

void TFontDlg::SetArrangement(int arrangement)
{
    QToolButton* buttons[] = {LeftJustifyBtn, CenterJustifyBtn, RightJustifyBtn, VerJustifyBtn};
    // Out-of-range values press Left. setChecked emits no clicked signal, so the face-switching
    // click handlers do not run.
    buttons[arrangement >= 0 && arrangement <= 3 ? arrangement : 0]->setChecked(true);
}

void TFontDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only the program's own show loads the controls. A show from the window system (for example,
    // restoring the window) would otherwise reload WorkFont over the user's choices.
    if (!event->spontaneous())
        FormShow();
}

void TFontDlg::FormShow()
{
    {
        // Loading the controls runs no change handler; the update comes last.
        const QSignalBlocker blockSize(FontSizeCB), blockFace(FontCB);
        FontSizeCB->setEditText(QString::fromStdString(FontSizeText(WorkFont.Size)));
        // A face that is not listed (not installed) keeps its name: the text
        // still draws through the substitute, and OK must not change it.
        const int face = FindFace(faces_, WorkFont.Name);
        // For an unlisted face this is -1, which clears the selection; the edit text then shows
        // the stored name.
        FontCB->setCurrentIndex(face);
        FontCB->setEditText(face >= 0 ? FontCB->itemText(face) : QString::fromStdString(WorkFont.Name));
    }
    BoldBtn->setChecked(WorkFont.Style & fsBold);
    ItalicBtn->setChecked(WorkFont.Style & fsItalic);
    UnderLineBtn->setChecked(WorkFont.Style & fsUnderline);
    StrikeOutBtn->setChecked(WorkFont.Style & fsStrikeOut);
    ShowColor();
    // UpdateSample now reads the loaded controls back into WorkFont and refreshes the sample.
    controlsLoaded_ = true;
    UpdateSample();
}

void TFontDlg::UpdateSample()
{
    // Until the controls show the working font, a change (the caller filling
    // the memo) would take their design-time face and size into it.
    if (!controlsLoaded_)
        return;
    // The edit text, not the selection, so a typed or unlisted face name is kept.
    WorkFont.Name = FontCB->currentText().toStdString();
    try {
        // The current size is passed as the fall-back for text that gives no size. An Error leaves
        // the new name in WorkFont but the style and sample unchanged until the next change.
        WorkFont.Size = FontSizeFromText(FontSizeCB->currentText().toStdString(), WorkFont.Size);
    } catch (const Error& e) {
        // The rest of this update waits for the next change.
        ShowError(e.what());
        return;
    }
    // Bits other than the four toggled flags are kept as they were.
    uint8_t style = WorkFont.Style & ~uint8_t(fsBold | fsItalic | fsUnderline | fsStrikeOut);
    if (BoldBtn->isChecked())
        style |= fsBold;
    if (ItalicBtn->isChecked())
        style |= fsItalic;
    if (UnderLineBtn->isChecked())
        style |= fsUnderline;
    if (StrikeOutBtn->isChecked())
        style |= fsStrikeOut;
    WorkFont.Style = style;
    SampleTxt = SampleText(MemoLines(), FontCB->currentText().toStdString());
    SamplePaintBox->update();
}

void TFontDlg::SetRecentFaces(const std::vector<std::string>& recent)
{
    // Last first, so the most recent ends on top.
    for (auto it = recent.rbegin(); it != recent.rend(); ++it) {
        const int at = FindFace(faces_, *it);
        if (at < 0)
            continue;
        const std::string face = faces_[size_t(at)];
        faces_.insert(faces_.begin(), face);
        FontCB->insertItem(0, QString::fromStdString(face));
    }
}

void TFontDlg::FilterFaces(const QString& search)
{
    auto* view = qobject_cast<QListView*>(FontCB->view());
    const std::string words = search.toStdString();
    int first = -1;
    // Row i of the view is faces_[i]; each row is hidden unless the face matches the search words.
    for (int i = 0; i < int(faces_.size()); ++i) {
        const bool shown = FaceMatches(faces_[size_t(i)], words);
        view->setRowHidden(i, !shown);
        if (shown && first < 0)
            first = i;
    }
    // The face follows the search while the one chosen is filtered out.
    const int current = FindFace(faces_, FontCB->currentText().toStdString());
    // The selection moves to the first match only when the current face is hidden or unlisted. If
    // nothing matches, it stays.
    if (first >= 0 && (current < 0 || !FaceMatches(faces_[size_t(current)], words)))
        FontCB->setCurrentIndex(first);
}

void TFontDlg::LeftJustifyBtnClick()
{
    // Switches to the face FaceForArrangement pairs with the current one for horizontal text; -1
    // keeps the face.
    const int face = FaceForArrangement(faces_, WorkFont.Name, false);
    if (face >= 0)
        FontCB->setCurrentIndex(face);
    UpdateSample();
}

void TFontDlg::VerJustifyBtnClick()
{
    // The same for vertical text.
    const int face = FaceForArrangement(faces_, WorkFont.Name, true);
    if (face >= 0)
        FontCB->setCurrentIndex(face);
    UpdateSample();
}

void TFontDlg::ColorSampleClick()
{
    ColorDialog1->setCurrentColor(ToQColor(WorkFont.Color));
    // On Cancel, the colour and swatch stay unchanged.
    if (ColorDialog1->exec() != QDialog::Accepted)
        return;
    WorkFont.Color = ToColorRef(ColorDialog1->currentColor());
    ShowColor();
    SamplePaintBox->update();
}

void TFontDlg::ShowColor()
{
    QPalette p = ColorSample->palette();
    p.setColor(QPalette::Window, ToQColor(WorkFont.Color));
    // The swatch fills its background from the Window role, because autoFillBackground was set in
    // FormCreate.
    ColorSample->setPalette(p);
}

void TFontDlg::SamplePaintBoxPaint()
{
    Canvas& canvas = SamplePaintBox->SampleCanvas();
    try {
        canvas.font = WorkFont;
        // The sample is rendered at the canvas's size and copied over it. Errors are reported here
        // instead of leaving the paint event.
        const Dib sample = RenderSample(WorkFont, SampleTxt, canvas.Width(), canvas.Height(), Arrangement());
        canvas.StretchBlt({0, 0, canvas.Width(), canvas.Height()}, sample, Rop::SrcCopy);
    } catch (const Error& e) {
        ShowError(e.what());
    }
}

bool TFontDlg::eventFilter(QObject* watched, QEvent* event)
{
    // Acting on the release only inside the swatch lets a press dragged off it cancel. Returning
    // true consumes the event.
    if (watched == ColorSample && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
        ColorSample->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
        ColorSampleClick();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace morvaine
