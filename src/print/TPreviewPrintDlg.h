// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "document/CardView.h"
#include "print/PagePlan.h"
#include "print/PageRender.h"
#include "print/PrintLayout.h"
#include "print/PrinterJob.h"

#include <QDialog>
#include <QStringList>

#include <array>
#include <map>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPrinter;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTimer;
class QToolButton;
class QWidget;

namespace morvaine {

class ObjManager;

// The printers a print can go to: the system's, then the PDF file output.
QStringList AvailablePrinters();
// The PDF output's entry in that list.
QString PdfPrinterName();

// "Print Preview": the card laid out on the printer's sheet, once or as a grid
// of duplicates, previewed and printed.
class TPreviewPrintDlg : public QDialog {
    Q_OBJECT
public:
    // The card on the system's default printer, or the PDF output when there
    // is none. The card outlives the dialog.
    explicit TPreviewPrintDlg(const ObjManager& card, QWidget* parent = nullptr);
    // On a given printer (tests hand in a PDF printer).
    TPreviewPrintDlg(const ObjManager& card, std::unique_ptr<QPrinter> printer, QWidget* parent = nullptr);
    ~TPreviewPrintDlg() override;

    // The card it previews and prints.
    const ObjManager& Card() const { return document_; }

    CardView PreviewView;
    std::unique_ptr<QPrinter> Printer;

    double PaperWidth = 0, PaperHeight = 0;         // cm
    double PrintableWidth = 0, PrintableHeight = 0; // cm
    print::CopyGrid Copies;
    // The preview's page as the last ComputeLayout planned it.
    print::PagePlan PreviewPlan;
    Rect SheetRect, PrintableRect, RightShadow, BottomShadow;
    bool EditGuard = false;

    QPushButton* SetupBtn;
    QLineEdit* CopiesEdit;
    QWidget* CopiesUD;
    QComboBox* UnitCombo;
    QLineEdit* WidthEdit;
    QLineEdit* HeightEdit;
    QCheckBox* DupelicateBox;
    QCheckBox* ClippingBox;
    QGroupBox* PrintModeRadioGroup;
    QButtonGroup* PrintModeButtons;
    QGroupBox* DupeGroupBox;
    QRadioButton* DupeAutoRadio;
    QRadioButton* DupeManualRadio;
    QSpinBox* DupeXNumSpin;
    QSpinBox* DupeYNumSpin;
    QLineEdit* DupeXSpcEdit;
    QLineEdit* DupeYSpcEdit;
    QGroupBox* MarginsGroupBox;
    QCheckBox* KeepLimitBox;
    QRadioButton* AutomaticRadio;
    QRadioButton* ManualRadio;
    // MarginsTL, MarginsTop, MarginsTR, MarginsLeft, MarginsCenter,
    // MarginsRight, MarginsBL, MarginsBottom, MarginsBR.
    std::array<QToolButton*, 9> Anchors{};
    QLineEdit* LeftEdit;
    QLineEdit* TopEdit;
    QWidget* PaintClient;
    QPushButton* PrintBtn;
    QPushButton* CloseBtn;
    QTimer* UpdateTimer;

    // The fields read into numbers.
    print::LayoutFields Fields() const;
    // The sheet picture as last painted (tests look at it).
    const QImage& SheetPicture() const;

    void ComputeLayout();
    void FormShow();
    void UnitComboChange();
    void WidthEditChange();
    void HeightEditChange();
    void CopiesEditChange();
    // Editing done: a count out of range shows as the count the printer got.
    void CopiesEditFinished();
    void SetupBtnClick();
    // Prints one sheet; false when nothing was printed.
    bool PrintBtnClick();
    void CloseBtnClick();
    void UpdateTimerTimer();
    void DupelicateBoxClick();
    void AutomaticRadioClick();
    void DupeAutoRadioClick();
    void PrintModeRadioGroupClick();
    void PaintClientPaint();

    // Enables the timer unless it runs: a burst of changes is refreshed once,
    // 2000 ms after its first change.
    void StartTimer();
    // A preset or an option changed: lay out and draw the preview now; the
    // timer stays for typed values. A card that takes longer than
    // ProgressDelay ms to draw shows a progress window meanwhile.
    void RedrawNow();
    int ProgressDelay = 400;

protected:
    void showEvent(QShowEvent* e) override;

private:
    const ObjManager& document_;
    bool shown_ = false;
    bool applyingPreset_ = false; // one redraw for all the fields a preset writes
    bool preparing_ = false;      // the card is being drawn for the preview
    int copiesPosition_ = 1;
    std::unique_ptr<print::CopyPainter> previewPainter_;
    std::unique_ptr<QImage> sheet_;

    // What SetNumber last wrote into each field, with the value it came from.
    std::map<const QLineEdit*, std::pair<QString, double>> written_;

    void Build();
    void FormCreate();
    // Writes a length as the field shows it (two decimals at most).
    void SetNumber(QLineEdit* edit, double value);
    // The value behind a field: the unrounded one SetNumber wrote while the
    // text is still what it wrote, else the text read as a number.
    double ExactValue(const QLineEdit* edit) const;
    // The PDF file for this print, asked every time; empty when cancelled.
    QString AskPdfFile();
    void EnableForMode();
    void OptionChanged();
    // Draws the card at the preview's size unless that is done already.
    void PreparePainter();
    void StepCopies(int delta);
};

} // namespace morvaine
