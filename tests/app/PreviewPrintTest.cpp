// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/WindowTestSupport.h"
#include "document/ObjManager.h"
#include "platform/ErrorDisplay.h"
#include "print/PrintLayout.h"
#include "print/TPreviewPrintDlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrinter>
#include <QProcess>
#include <QProgressDialog>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

using namespace morvaine;

namespace {

// A 900 x 550 card: plain red.
std::unique_ptr<ObjManager> RedCard()
{
    // The 9 x 5 picture is stretched to the 900 x 550 size set below, so every pixel of a drawn
    // copy reads as red under IsRed. The dialog opens this size as 9 by 5.5 in its first unit,
    // which the tests treat as centimetres. The file name is what the PDF test expects as the
    // printer's document name.
    auto card = std::make_unique<ObjManager>();
    ImageObject bg;
    bg.Picture = Dib(9, 5, 24);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 9; ++x)
            bg.Picture.SetPixel(x, y, Rgb(255, 0, 0));
    bg.Width = 900;
    bg.Height = 550;
    card->SetBackground(bg);
    card->SetFileName("/cards/red.ziv");
    return card;
}

// Qt's PDF output, A4, 300 pixels per inch.
std::unique_ptr<QPrinter> PdfPrinter(const QString& file)
{
    // The resolution is fixed at 300 so that printer pixels and a pdftocairo render at -r 300
    // share one scale. A point computed in printer pixels plus the printable offset then lands on
    // the same pixel of the rendered page.
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setResolution(300);
    printer->setPageSize(QPageSize(QPageSize::A4));
    // 18 points are 75 pixels: the printable area starts on a whole pixel of the page picture.
    printer->setPageMargins(QMarginsF(18, 18, 18, 18), QPageLayout::Point);
    // Opened() passes an empty name, for tests that never print; the PDF tests pass a file in a
    // temporary folder.
    printer->setOutputFileName(file);
    return printer;
}

// card is declared before dialog, so it is built first and destroyed last. The dialog is given
// *card and is gone before the card. The printer's unique_ptr is handed to the dialog. show()
// makes the widgets visible, which the enabled and exposure checks rely on.
struct Opened {
    std::unique_ptr<ObjManager> card = RedCard();
    std::unique_ptr<TPreviewPrintDlg> dialog;
    explicit Opened(const QString& pdf = QString())
    {
        dialog = std::make_unique<TPreviewPrintDlg>(*card, PdfPrinter(pdf));
        dialog->show();
    }
};

// Loose thresholds classify a pixel by colour, so that small shifts from scaling or PDF rendering
// still count. A pixel may be none of the three.
bool IsBlack(QRgb c)
{
    return qRed(c) < 80 && qGreen(c) < 80 && qBlue(c) < 80;
}

bool IsRed(QRgb c)
{
    return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60;
}

bool IsWhite(QRgb c)
{
    return qRed(c) > 230 && qGreen(c) > 230 && qBlue(c) > 230;
}

// An answer for the PDF file dialog: notes the name it proposes, then saves
// under `name`.
std::function<void(QWidget*)> SaveAs(const QString& name, QStringList* proposed = nullptr)
{
    // name is captured by value; proposed is a pointer and must outlive the answer. The lambda
    // returns void, so a failing QVERIFY2 or QCOMPARE inside it only returns from the lambda.
    return [name, proposed](QWidget* w) {
        auto* files = qobject_cast<QFileDialog*>(w);
        QVERIFY2(files, w->metaObject()->className());
        // The first selected file when the dialog appears is the name the print path proposes;
        // eachPdfPrintAsksForItsFile compares these.
        if (proposed)
            *proposed << files->selectedFiles().value(0);
        // QDialog's accept runs the file dialog's own, whose overwrite question
        // is answered by the next answer: run it after this one returns. The
        // name is typed as a user would, just before OK: the dialog selects
        // the proposed file late, once its folder is read, and only typing
        // replaces that selection.
        QTimer::singleShot(0, files, [files, name] {
            // When the dialog has no child with this object name, nothing is typed and only the
            // selection check below decides.
            auto* edit = files->findChild<QLineEdit*>("fileNameEdit");
            if (edit) {
                edit->selectAll();
                QTest::keyClicks(edit, name);
            }
            // On a wrong selection the dialog is rejected first, so the print is abandoned rather
            // than written to another file. The QCOMPARE then records the failure and returns
            // before accept is reached.
            if (files->selectedFiles() != QStringList(name)) {
                files->reject();
                QCOMPARE(files->selectedFiles(), QStringList(name));
            }
            static_cast<QDialog*>(files)->accept();
        });
    };
}

// A file that cannot be opened and an empty file both give an empty array; the tests treat either
// as "nothing printed".
QByteArray Bytes(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The page count pdfinfo reports; -1 when it cannot tell.
int PdfPages(const QString& pdfinfo, const QString& pdf)
{
    // The wait is capped at 60 seconds. A timeout or a nonzero exit gives -1, which never equals
    // an expected page count, so the comparison fails rather than hangs.
    QProcess p;
    p.start(pdfinfo, {pdf});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return -1;
    // MultilineOption lets ^ and $ match at each line of pdfinfo's output, so only the line that
    // is exactly "Pages:" plus a number is read.
    const QRegularExpressionMatch m =
        QRegularExpression("^Pages:\\s+(\\d+)$", QRegularExpression::MultilineOption).match(p.readAllStandardOutput());
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// Black within one pixel of (x, y).
bool BlackNear(const QImage& img, int x, int y)
{
    // The 3 x 3 neighbourhood absorbs a one-pixel rounding of where an outline falls. valid()
    // keeps points at the image edge from reading outside it.
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (img.valid(x + dx, y + dy) && IsBlack(img.pixel(x + dx, y + dy)))
                return true;
    return false;
}

// Hands every event of the application to `seen` while it lives.
class EventWatch : public QObject {
public:
    // The filter is installed on the whole application in the constructor and removed in the
    // destructor, so the watch covers exactly the scope it lives in.
    explicit EventWatch(std::function<void(QObject*, QEvent*)> seen) : seen_(std::move(seen))
    {
        qApp->installEventFilter(this);
    }
    ~EventWatch() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        seen_(watched, e);
        // Returning false passes every event on unchanged; the watch only observes.
        return false;
    }

private:
    std::function<void(QObject*, QEvent*)> seen_;
};

} // namespace

class PreviewPrintTest : public QObject {
    Q_OBJECT
private slots:
    void fieldsOpenWithTheCardSizeAndKeepItsProportions()
    {
        // A 900 x 550 card opens as 9 by 5.5 with one copy, and the unit box holds two entries.
        Opened o;
        TPreviewPrintDlg& d = *o.dialog;
        QCOMPARE(d.WidthEdit->text(), QString("9"));
        QCOMPARE(d.HeightEdit->text(), QString("5.5"));
        QCOMPARE(d.CopiesEdit->text(), QString("1"));
        QCOMPARE(d.Printer->copyCount(), 1);
        QCOMPARE(d.UnitCombo->count(), 2);

        // The height follows the width at 550 / 900: 18 × 550 / 900 = 11. The reverse case is 2.2
        // × 900 / 550 = 3.6.
        d.WidthEdit->setText("18");
        QCOMPARE(d.HeightEdit->text(), QString("11"));
        d.HeightEdit->setText("2.2");
        QCOMPARE(d.WidthEdit->text(), QString("3.6"));
        // Text or 0 leaves the height; the width prints at 1.
        d.WidthEdit->setText("abc");
        QCOMPARE(d.HeightEdit->text(), QString("2.2"));
        double w = 0, h = 0;
        // CardPrintSize reads the fields into w and h: the unreadable width prints at 1 while the
        // height keeps 2.2.
        print::CardPrintSize(d.Fields(), w, h);
        QCOMPARE(w, 1.0);
        QCOMPARE(h, 2.2);

        // Inch: 2.54 becomes 1, the height follows; margins are not converted.
        d.WidthEdit->setText("2.54");
        d.LeftEdit->setText("2");
        // Entry 1 is inches. 2.54 cm becomes 1, and the height is 1 × 550 / 900 = 0.611, shown as
        // 0.61. The margin text "2" stays as typed.
        d.UnitCombo->setCurrentIndex(1);
        QCOMPARE(d.WidthEdit->text(), QString("1"));
        QCOMPARE(d.HeightEdit->text(), QString("0.61"));
        QCOMPARE(d.LeftEdit->text(), QString("2"));
        QVERIFY(d.Fields().Inch);
        d.UnitCombo->setCurrentIndex(0);
        QCOMPARE(d.WidthEdit->text(), QString("2.54"));
    }

    // The handler captures errors by reference. The previous one is restored before any check can
    // return from the test, so it never outlives the list.
    void copiesGoToThePrinterAndBadTextIsReported()
    {
        Opened o;
        TPreviewPrintDlg& d = *o.dialog;
        QStringList errors;
        const ErrorHandler previous = SetErrorHandler([&](const std::string& m) { errors << QString::fromStdString(m); });
        d.CopiesEdit->setText("3");
        QCOMPARE(d.Printer->copyCount(), 3);
        // "x2" is reported, and the count keeps the last good value of 3.
        d.CopiesEdit->setText("x2");
        SetErrorHandler(previous);
        QCOMPARE(errors, QStringList{"'x2' is not a valid integer value"});
        QCOMPARE(d.Printer->copyCount(), 3);
    }

    void changesRefreshOnceAfterTheFirstChange()
    {
        Opened o;
        TPreviewPrintDlg& d = *o.dialog;
        // Running from creation; a tick stops it.
        QVERIFY(d.UpdateTimer->isActive());
        QCOMPARE(d.UpdateTimer->interval(), 2000);
        d.UpdateTimerTimer();
        QVERIFY(!d.UpdateTimer->isActive());
        // Typed values wait for it.
        d.DupeYSpcEdit->setText("0.3");
        QVERIFY(d.UpdateTimer->isActive());
        // After 60 ms the second edit finds less time left than the first. Later changes therefore
        // do not restart a timer that is already running, and the refresh fires once, 2000 ms
        // after the first change.
        const int first = d.UpdateTimer->remainingTime();
        QTest::qWait(60);
        d.DupeXSpcEdit->setText("0.5");
        QVERIFY(d.UpdateTimer->remainingTime() < first);
        // Piece mode is an option: drawn at once, nothing left for the timer.
        d.UpdateTimerTimer();
        // Switching the duplicate mode draws at once and leaves the timer stopped.
        d.DupeManualRadio->setChecked(true);
        QVERIFY(!d.UpdateTimer->isActive());
        // isEnabledTo judges the spin box relative to its group box only, ignoring the state of
        // the group box's own ancestors.
        QVERIFY(d.DupeXNumSpin->isEnabledTo(d.DupeGroupBox));
        // A count typed into the spin box goes back to the timer.
        d.DupeXNumSpin->setValue(3);
        QVERIFY(d.UpdateTimer->isActive());
    }

    void presetsAndOptionsRedrawAtOnce()
    {
        Opened o;
        TPreviewPrintDlg& d = *o.dialog;
        QVERIFY(QTest::qWaitForWindowExposed(&*o.dialog));
        d.UpdateTimerTimer();
        QCoreApplication::processEvents();
        // copy() takes a deep copy, so later comparisons are against the first drawing even if the
        // dialog repaints into the same image.
        const QImage single = d.SheetPicture().copy();
        QCOMPARE(d.PreviewPlan.Origins.size(), size_t(1));

        // Each change is laid out and painted before the next event; the
        // plan then is what the fields give.
        const struct {
            const char* name;
            std::function<void()> change;
            // "customize" is marked false because it keeps the preset's values, so the plan may
            // stay where it was.
            bool moves; // the copies move or change size
        } changes[] = {
            {"preset", [&] { d.PrintModeButtons->button(5)->click(); }, true}, // Business Card(Landscape)
            {"customize", [&] { d.PrintModeButtons->button(0)->click(); }, false},
            {"duplicates off", [&] { d.DupelicateBox->click(); }, true},
            {"automatic margins", [&] { d.AutomaticRadio->click(); }, true},
            {"anchor", [&] { d.Anchors[0]->click(); }, true},
            {"duplicates on", [&] { d.DupelicateBox->click(); }, true},
            {"manual margins", [&] { d.ManualRadio->click(); }, true},
        };
        // For each change the test checks four things. The timer is idle, so drawing happened at
        // once. A fresh ComputeLayout gives the plan already shown. A change marked as moving
        // altered origins or extent. The painted sheet differs from the single-copy one.
        for (const auto& c : changes) {
            const print::PagePlan before = d.PreviewPlan;
            c.change();
            QVERIFY2(!d.UpdateTimer->isActive(), c.name);
            const print::PagePlan shown = d.PreviewPlan;
            d.ComputeLayout();
            QVERIFY2(shown.Origins == d.PreviewPlan.Origins && shown.Extent == d.PreviewPlan.Extent, c.name);
            QVERIFY2(!c.moves || shown.Origins != before.Origins || shown.Extent != before.Extent, c.name);
            QCoreApplication::processEvents();
            QVERIFY2(d.SheetPicture() != single, c.name);
        }
        // Ten business cards, painted without the timer.
        d.PrintModeButtons->button(5)->click();
        QCoreApplication::processEvents();
        QCOMPARE(d.PreviewPlan.Origins.size(), size_t(10));
        const Point second = d.PreviewPlan.Origins[1], e = d.PreviewPlan.Extent;
        QVERIFY(IsRed(d.SheetPicture().pixel(second.x + e.x / 2, second.y + e.y / 2)));
    }

    void aSlowRedrawShowsItsProgress()
    {
        // Six 300 x 300 pictures, stepped 100 apart and overlapping, give the redraw more to paint
        // than the plain card.
        auto card = RedCard();
        for (int i = 0; i < 6; ++i) {
            auto o = std::make_unique<ImageObject>();
            o->Picture = Dib(4, 4, 24);
            o->Left = o->Top = 100 * i;
            o->SetSize(300, 300);
            card->Add(std::move(o));
        }
        TPreviewPrintDlg d(*card, PdfPrinter(QString()));
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        // Every draw counts as slow here.
        d.ProgressDelay = 0;
        int shown = 0;
        // The watch counts Show events of any progress dialog during the click; it is removed when
        // the test returns.
        EventWatch watch([&](QObject* w, QEvent* e) {
            if (e->type() == QEvent::Show && qobject_cast<QProgressDialog*>(w))
                ++shown;
        });
        d.PrintModeButtons->button(5)->click();
        QVERIFY(shown > 0);
        // The progress dialog has been shown, yet none is left as a child once the click returns.
        QVERIFY(!d.findChild<QProgressDialog*>());
        QCOMPARE(d.PreviewPlan.Origins.size(), size_t(10));
    }

    void presetsFillTheFieldsTurnThePaperAndLockTheControls()
    {
        Opened o;
        TPreviewPrintDlg& d = *o.dialog;
        d.UnitCombo->setCurrentIndex(1);
        // The portrait business card preset switches the unit back to centimetres and turns the
        // paper to landscape. It fills a 5 x 2 grid with manual margins and manual duplication,
        // and turns the limit box off.
        d.PrintModeButtons->button(4)->click(); // Business Card(Portrait)
        QCOMPARE(d.UnitCombo->currentIndex(), 0);
        QCOMPARE(d.Printer->pageLayout().orientation(), QPageLayout::Landscape);
        QVERIFY(d.DupelicateBox->isChecked());
        QVERIFY(!d.KeepLimitBox->isChecked());
        QVERIFY(d.ManualRadio->isChecked());
        QVERIFY(d.DupeManualRadio->isChecked());
        QCOMPARE(d.DupeXNumSpin->value(), 5);
        QCOMPARE(d.DupeYNumSpin->value(), 2);
        // 900 x 550 in a 5.4 x 9 cell: the width fills.
        QCOMPARE(print::ReadLength(d.WidthEdit->text().toStdString()), 5.4);
        QVERIFY(qAbs(print::ReadLength(d.HeightEdit->text().toStdString()) - 5.4 * 550 / 900) < 1e-9);
        // While a preset is active each of these controls is disabled.
        for (QWidget* w : std::initializer_list<QWidget*>{d.UnitCombo, d.WidthEdit, d.HeightEdit, d.DupelicateBox,
                                                          d.ClippingBox, d.KeepLimitBox, d.AutomaticRadio,
                                                          d.ManualRadio, d.LeftEdit, d.TopEdit, d.DupeXSpcEdit,
                                                          d.Anchors[0]})
            QVERIFY2(!w->isEnabled(), qPrintable(w->objectName()));

        // The envelope preset turns the paper back to portrait, turns duplicates off and sets a 1
        // cm left margin.
        d.PrintModeButtons->button(8)->click(); // Envelope
        QCOMPARE(d.Printer->pageLayout().orientation(), QPageLayout::Portrait);
        QVERIFY(!d.DupelicateBox->isChecked());
        QVERIFY(d.DupeAutoRadio->isChecked());
        QCOMPARE(print::ReadLength(d.LeftEdit->text().toStdString()), 1.0);

        // Customize keeps the values and frees the controls.
        d.PrintModeButtons->button(0)->click();
        QCOMPARE(print::ReadLength(d.LeftEdit->text().toStdString()), 1.0);
        QVERIFY(d.WidthEdit->isEnabled());
        QVERIFY(d.LeftEdit->isEnabled());
        // These two stay disabled under the envelope's options even after Customize lifts the
        // preset lock.
        QVERIFY(!d.Anchors[4]->isEnabled());
        QVERIFY(!d.DupeXSpcEdit->isEnabled());
    }

    void previewShowsTheCopiesInsideThePrintableArea()
    {
        Opened o;
        TPreviewPrintDlg& d = *o.dialog;
        // One copy: the printable area's outline inverts the white sheet in dots.
        d.UpdateTimerTimer();
        d.PaintClient->grab();
        const Rect p = d.PrintableRect;
        // The 18-point margins keep the printable area strictly inside the sheet.
        QVERIFY(!p.IsEmpty() && p.Left > d.SheetRect.Left);
        // Along the top edge, pixels alternate black, white, black, which is the dotted outline. A
        // pixel three in from the corner is plain white sheet.
        QVERIFY(IsBlack(d.SheetPicture().pixel(p.Left, p.Top)));
        QVERIFY(IsWhite(d.SheetPicture().pixel(p.Left + 1, p.Top)));
        QVERIFY(IsBlack(d.SheetPicture().pixel(p.Left + 2, p.Top)));
        QVERIFY(IsWhite(d.SheetPicture().pixel(p.Left + 3, p.Top + 3)));

        d.DupelicateBox->setChecked(true);
        d.ClippingBox->setChecked(true);
        d.UpdateTimerTimer();
        d.PaintClient->grab();
        const QImage& sheet = d.SheetPicture();
        QVERIFY(!sheet.isNull());
        // The printable width is 21 − 2 × 0.635 = 19.73 cm, room for two 9 cm copies across. The
        // height of 28.43 cm holds five 5.5 cm copies down.
        QCOMPARE(d.Copies.Across, 2);
        QVERIFY(d.Copies.Down >= 5);
        // DeviceOrigin and DeviceExtent locate the first copy on the sheet. Its centre is red and
        // the midpoint of its left edge is black.
        const Point o0 = d.PreviewView.DeviceOrigin, e = d.PreviewView.DeviceExtent;
        QVERIFY(IsRed(sheet.pixel(o0.x + e.x / 2, o0.y + e.y / 2)));
        QVERIFY(IsBlack(sheet.pixel(o0.x, o0.y + e.y / 2)));
        // The shadow is black, the sheet outside the printable area white.
        QVERIFY(IsBlack(sheet.pixel(d.RightShadow.Left + 2, d.RightShadow.Top + 20)));
        QVERIFY(IsWhite(sheet.pixel(d.SheetRect.Left + 1, d.SheetRect.Top + 1)));
    }

    void previewAndPrintedPagePlaceCopiesAtTheSamePoints()
    {
        Opened o;
        TPreviewPrintDlg& d = *o.dialog;
        d.PrintModeButtons->button(5)->click(); // Business Card(Landscape)
        d.UpdateTimerTimer();
        d.PaintClient->grab();
        const print::PagePlan shown = d.PreviewPlan;
        const print::PagePlan printed = PlanPrinterPage(*d.Printer, d.Fields());
        QCOMPARE(printed.Origins.size(), size_t(10));
        QCOMPARE(shown.Origins.size(), printed.Origins.size());
        const print::PrinterFacts f = ReadPrinterFacts(*d.Printer);
        // Centimetres from the sheet's corner; the preview truncates every
        // pitch to whole pixels, so a copy may be a pixel further off for
        // each copy before it.
        const double previewCm = d.PaperWidth / d.SheetRect.Width();
        // The tolerance is two preview pixels plus one for each column and row, in centimetres. A
        // 2 by 5 grid allows 9 pixels.
        const double tolerance = (2 + shown.Grid.Across + shown.Grid.Down) * previewCm;
        for (size_t i = 0; i < shown.Origins.size(); ++i) {
            const Point s = shown.Origins[i], p = printed.Origins[i];
            const double sx = (s.x - d.SheetRect.Left) * previewCm, sy = (s.y - d.SheetRect.Top) * previewCm;
            // Printer origins are measured from the printable corner. Adding OFX and OFY moves
            // them to the sheet's corner, and scaling by PaperWidth / PX and PaperHeight / PY
            // turns pixels into centimetres.
            const double px = (p.x + f.OFX) * d.PaperWidth / f.PX, py = (p.y + f.OFY) * d.PaperHeight / f.PY;
            const QString at = QString("copy %1: preview %2, %3 cm, printed %4, %5 cm").arg(i).arg(sx).arg(sy).arg(px).arg(py);
            QVERIFY2(qAbs(sx - px) <= tolerance && qAbs(sy - py) <= tolerance, qPrintable(at));
            // And the preview shows the card there.
            QVERIFY2(IsRed(d.SheetPicture().pixel(s.x + shown.Extent.x / 2, s.y + shown.Extent.y / 2)), qPrintable(at));
        }
    }

    void printsBusinessCardsToPdfWhereTheLayoutSays()
    {
        // Cairo maps the page's pictures pixel for pixel; pdftoppm's own
        // rasteriser stretches them by a fraction of a pixel.
        const QString pdftocairo = QStandardPaths::findExecutable("pdftocairo");
        if (pdftocairo.isEmpty())
            QSKIP("pdftocairo (poppler-utils) is not installed");
        QTemporaryDir dir;
        const QString pdf = dir.filePath("sheet.pdf");
        Opened o(pdf);
        TPreviewPrintDlg& d = *o.dialog;
        d.PrintModeButtons->button(5)->click(); // Business Card(Landscape)
        // The preset fills the fields; Customize keeps them but frees the clipping box, which the
        // preset disables.
        d.PrintModeButtons->button(0)->click();
        d.ClippingBox->setChecked(true);
        // The answerer meets the modal file dialog that printing to PDF opens; anything it has no
        // answer for lands in Unexpected.
        test::ModalAnswerer answerer;
        answerer.Answers.push_back(SaveAs(pdf));
        QVERIFY(d.PrintBtnClick());
        QCOMPARE(answerer.Unexpected, QStringList());
        QCOMPARE(d.Printer->docName(), QString("/cards/red.ziv"));

        QProcess p;
        // -r 300 matches the printer's resolution, and -singlefile writes page.png without a page
        // number.
        p.start(pdftocairo, {"-r", "300", "-png", "-singlefile", pdf, dir.filePath("page")});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        const QImage page(dir.filePath("page.png"));
        // Setting KEEP_PAGE saves the rendered page and a copy of the PDF under that name, for
        // looking at by hand.
        if (qEnvironmentVariableIsSet("KEEP_PAGE"))
            page.save(qEnvironmentVariable("KEEP_PAGE")), QFile::copy(pdf, qEnvironmentVariable("KEEP_PAGE") + ".pdf");
        QVERIFY(!page.isNull());
        // 595 x 842 points.
        QVERIFY(qAbs(page.width() - 2479) <= 1);
        QVERIFY(qAbs(page.height() - 3508) <= 1);

        // Where the layout puts the copies, in printer pixels from the printable corner.
        const print::PrinterFacts f = ReadPrinterFacts(*d.Printer);
        const print::LayoutFields fields = d.Fields();
        double w = 0, h = 0;
        print::CardPrintSize(fields, w, h);
        // The card size in centimetres is scaled by printable pixels per centimetre, PGW /
        // PrintableWidth, to give one copy's extent in printer pixels.
        const Point extent{int(f.PGW * w / d.PrintableWidth), int(f.PGH * h / d.PrintableHeight)};
        print::CopyGrid grid;
        // PlaceCopies fills grid and returns the first copy's origin. CopyOrigins then steps from
        // it by the extent and the gap in pixels.
        const Point origin = print::PlaceCopies(fields, d.PaperWidth, d.PaperHeight, extent, 0, 0, f.PX, f.PY, f.OFX,
                                                f.OFY, f.PGW, f.PGH, grid);
        const int gx = print::GapPixels(fields.GapX, f.PX, d.PaperWidth);
        const std::vector<Point> copies = print::CopyOrigins(fields, grid, origin, extent, gx, 0);
        QCOMPARE(copies.size(), size_t(10));
        // A 9 x 5.5 card in a 9 x 5.4 cell: 5.4 cm high, 1.5 + half the spare width in.
        QVERIFY(qAbs(extent.y - 5.4 / 2.54 * 300) <= 1);
        // The card's width is w = 5.4 × 900 / 550 = 8.84 cm, leaving 0.16 cm spare in the 9 cm
        // cell. The first copy starts 1.5 + 0.08 = 1.58 cm in, or 187 pixels. The 0.7 cm top is 83
        // pixels.
        QVERIFY(qAbs(copies[0].x + f.OFX - (1.5 + (9 - w) / 2) / 2.54 * 300) <= 1);
        QVERIFY(qAbs(copies[0].y + f.OFY - 0.7 / 2.54 * 300) <= 1);
        for (const Point& c : copies) {
            const int x = c.x + f.OFX, y = c.y + f.OFY; // on the sheet
            const QString at = QString("copy at %1, %2").arg(x).arg(y);
            // The centre and a point four pixels inside the corner are red. An outline lies within
            // a pixel of each edge's midpoint.
            QVERIFY2(IsRed(page.pixel(x + extent.x / 2, y + extent.y / 2)), qPrintable(at));
            QVERIFY2(IsRed(page.pixel(x + 4, y + 4)), qPrintable(at));
            QVERIFY2(BlackNear(page, x, y + extent.y / 2), qPrintable(at + " left"));
            QVERIFY2(BlackNear(page, x + extent.x, y + extent.y / 2), qPrintable(at + " right"));
            QVERIFY2(BlackNear(page, x + extent.x / 2, y), qPrintable(at + " top"));
            QVERIFY2(BlackNear(page, x + extent.x / 2, y + extent.y), qPrintable(at + " bottom"));
            // Left of the left column and in the gap between columns: paper.
            QVERIFY2(IsWhite(page.pixel(x - 3, y + extent.y / 2)), qPrintable(at + " outside"));
        }
        // Just below the last copy is paper.
        QVERIFY(IsWhite(page.pixel(copies[9].x + f.OFX + extent.x / 2, copies[9].y + f.OFY + extent.y + 3)));
    }

    void lengthsShowAtMostTwoDecimals()
    {
        Opened o;
        TPreviewPrintDlg& d = *o.dialog;
        // A length shows as an integer or with one or two decimals.
        const QRegularExpression shown("^\\d+(\\.\\d{1,2})?$");
        // The presets' lengths, in the cells of a 900 x 550 card.
        for (int entry = 1; entry < print::PresetCount; ++entry) {
            d.PrintModeButtons->button(entry)->click();
            const print::PresetFields exact = print::ApplyPreset(print::PresetAt(entry), 900, 550);
            const std::pair<QLineEdit*, double> fields[] = {{d.WidthEdit, exact.Width},  {d.HeightEdit, exact.Height},
                                                            {d.LeftEdit, exact.Left},    {d.TopEdit, exact.Top},
                                                            {d.DupeXSpcEdit, exact.GapX}, {d.DupeYSpcEdit, exact.GapY}};
            for (const auto& [edit, value] : fields) {
                const QString where = QString("entry %1, %2: \"%3\"").arg(entry).arg(edit->objectName(), edit->text());
                QVERIFY2(shown.match(edit->text()).hasMatch(), qPrintable(where));
                // The shown text may differ from the exact value by half of the last decimal
                // place, 0.005, plus 1e-9 for floating rounding.
                QVERIFY2(qAbs(print::ReadLength(edit->text().toStdString()) - value) <= 0.005 + 1e-9, qPrintable(where));
            }
        }
        // Switching units and back comes home to the same numbers.
        d.PrintModeButtons->button(0)->click();
        // 9 / 2.54 = 3.543 shows as 3.54. Back in centimetres the width is 9, not 3.54 × 2.54 =
        // 8.99, so returning does not go through the rounded inch text.
        d.WidthEdit->setText("9");
        d.UnitCombo->setCurrentIndex(1);
        QCOMPARE(d.WidthEdit->text(), QString("3.54"));
        QCOMPARE(d.HeightEdit->text(), QString("2.16"));
        d.UnitCombo->setCurrentIndex(0);
        QCOMPARE(d.WidthEdit->text(), QString("9"));
        QCOMPARE(d.HeightEdit->text(), QString("5.5"));
        // What is printed is what is shown.
        d.UnitCombo->setCurrentIndex(1);
        double w = 0, h = 0;
        print::CardPrintSize(d.Fields(), w, h);
        // In inches the printed size is the shown text times 2.54, so what prints matches the
        // fields.
        QCOMPARE(w, 3.54 * 2.54);
        QCOMPARE(h, 2.16 * 2.54);
    }

    void copiesAreHeldToTheUpDownRange_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("shown");
        QTest::newRow("in range") << "7" << 7 << "7";
        QTest::newRow("the top") << "100" << 100 << "100";
        // The copies range is 0 to 100: anything above prints 100, including the largest int, and
        // anything below prints 0.
        QTest::newRow("one over") << "101" << 100 << "100";
        QTest::newRow("the largest int") << "2147483647" << 100 << "100";
        QTest::newRow("negative") << "-5" << 0 << "0";
        QTest::newRow("zero") << "0" << 0 << "0";
    }

    void copiesAreHeldToTheUpDownRange()
    {
        QFETCH(QString, typed);
        QFETCH(int, count);
        QFETCH(QString, shown);
        Opened o;
        TPreviewPrintDlg& d = *o.dialog;
        d.CopiesEdit->setText(typed);
        QCOMPARE(d.Printer->copyCount(), count);
        // Typing alone sets the count. Finishing the edit rewrites the text to the value held in
        // range, and the count stays the same.
        emit d.CopiesEdit->editingFinished();
        QCOMPARE(d.CopiesEdit->text(), shown);
        QCOMPARE(d.Printer->copyCount(), count);
    }

    void eachPdfPrintAsksForItsFile()
    {
        QTemporaryDir dir;
        const QString first = dir.filePath("first.pdf"), second = dir.filePath("second.pdf");
        Opened o(first);
        TPreviewPrintDlg& d = *o.dialog;
        test::ModalAnswerer answerer;
        QStringList proposed;
        answerer.Answers.push_back(SaveAs(first, &proposed));
        QVERIFY(d.PrintBtnClick());
        const QByteArray printed = Bytes(first);
        QVERIFY(!printed.isEmpty());

        // Another preset, Print again: the last file is proposed, and the
        // dialog's own question keeps it when the answer is No.
        d.PrintModeButtons->button(8)->click();
        QString question;
        // The file dialog proposes the first file and is asked to save there. The overwrite
        // question is answered No, which keeps the file dialog open; the third answer rejects it,
        // so nothing prints.
        answerer.Answers.push_back(SaveAs(first, &proposed));
        answerer.Answers.push_back([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            QVERIFY2(box, w->metaObject()->className());
            question = box->text();
            box->button(QMessageBox::No)->click();
        });
        answerer.Answers.push_back([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
        QVERIFY(!d.PrintBtnClick());
        QVERIFY2(question.contains("already exists"), qPrintable(question));
        QCOMPARE(Bytes(first), printed);

        // A new name takes the new sheet; the first file stays as it was.
        answerer.Answers.push_back(SaveAs(second, &proposed));
        QVERIFY(d.PrintBtnClick());
        QCOMPARE(Bytes(first), printed);
        QVERIFY(!Bytes(second).isEmpty() && Bytes(second) != printed);
        // Each of the three prints proposed the first file: the cancelled attempt left the last
        // name chosen in place.
        QCOMPARE(proposed, QStringList({first, first, first}));
        QCOMPARE(answerer.Unexpected, QStringList());
        // All answers were used, so each expected dialog appeared.
        QVERIFY(answerer.Answers.empty());
    }

    void pdfRepeatsThePageForEachCopy_data()
    {
        QTest::addColumn<QString>("copies");
        QTest::addColumn<int>("pages");
        QTest::newRow("three") << "3" << 3;
        QTest::newRow("one") << "1" << 1;
        // A count of 0 still prints one page.
        QTest::newRow("none prints one") << "0" << 1;
    }

    void pdfRepeatsThePageForEachCopy()
    {
        QFETCH(QString, copies);
        QFETCH(int, pages);
        const QString pdfinfo = QStandardPaths::findExecutable("pdfinfo");
        const QString pdftocairo = QStandardPaths::findExecutable("pdftocairo");
        if (pdfinfo.isEmpty() || pdftocairo.isEmpty())
            QSKIP("pdfinfo and pdftocairo (poppler-utils) are not installed");
        QTemporaryDir dir;
        const QString pdf = dir.filePath("copies.pdf");
        Opened o(pdf);
        TPreviewPrintDlg& d = *o.dialog;
        d.CopiesEdit->setText(copies);
        test::ModalAnswerer answerer;
        answerer.Answers.push_back(SaveAs(pdf));
        QVERIFY(d.PrintBtnClick());
        QCOMPARE(PdfPages(pdfinfo, pdf), pages);

        // Every page is the same sheet with the card on it.
        QProcess p;
        // A resolution of 20 keeps the images small; each page renders to its own numbered file.
        p.start(pdftocairo, {"-r", "20", "-png", pdf, dir.filePath("page")});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        const QStringList files = QDir(dir.path()).entryList({"page*.png"}, QDir::Files, QDir::Name);
        QCOMPARE(files.size(), pages);
        const QImage sheet(dir.filePath(files.first()));
        int red = 0;
        for (int y = 0; y < sheet.height(); ++y)
            for (int x = 0; x < sheet.width(); ++x)
                red += IsRed(sheet.pixel(x, y));
        // More than 50 red pixels show that the card is on the sheet. Each page must then equal
        // the first exactly.
        QVERIFY(red > 50);
        for (const QString& f : files)
            QCOMPARE(QImage(dir.filePath(f)), sheet);
    }
};

QTEST_MAIN(PreviewPrintTest)
#include "PreviewPrintTest.moc"
