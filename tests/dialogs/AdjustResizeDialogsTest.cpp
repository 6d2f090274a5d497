// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/DibImage.h"
#include "dialogs/TAdjustBCDlg.h"
#include "dialogs/TAdjustHSVDlg.h"
#include "dialogs/TResizeDlg.h"
#include "imaging/AdjustPreview.h"
#include "imaging/RasterOps.h"
#include "platform/NumberFormat.h"

#include "RunDialogSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QtTest>

using namespace morvaine;

namespace {

// Builds a 24-bit test picture whose three channels vary differently with x and y, so any hue,
// saturation, brightness or contrast change alters most pixels. The uint8_t casts wrap large
// values: at x = 40, y = 0 the red value 280 becomes 24.
Dib Colourful(int width, int height)
{
    Dib d(width, height, 24);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            d.SetPixel(x, y, Rgb(uint8_t(x * 7 + y), uint8_t(y * 13 + 50), uint8_t((x ^ y) * 3)));
    return d;
}

// Runs the dialog modally and presses a button once it is up.
int ExecAndPress(QDialog& dialog, QPushButton* button)
{
    // A zero-delay single shot only runs once exec() has started the dialog's event loop, so the
    // click lands on a dialog that is already up. The button is the context object, so the call is
    // dropped if the button is destroyed first.
    QTimer::singleShot(0, button, [button] { button->click(); });
    return dialog.exec();
}

// Types into an edit as the user would: the whole text replaced.
void Type(QLineEdit* edit, const QString& text)
{
    // Selecting everything first makes the typed keys replace the old text instead of being added
    // to it. For an empty string keyClicks types nothing, so Backspace is what clears the
    // selection.
    edit->selectAll();
    QTest::keyClicks(edit, text);
    if (text.isEmpty())
        QTest::keyClick(edit, Qt::Key_Backspace);
}

} // namespace

// QtTest runs each private slot as a test, in declaration order. Slots ending in _data supply
// rows, and the slot of the same name without the suffix runs once per row.
class AdjustResizeDialogsTest : public QObject {
    Q_OBJECT

private slots:
    // initTestCase runs once, before every other slot and before any dialog is built.
    void initTestCase()
    {
        // Lengths in the C locale's format: "." and no grouping.
        qputenv("LC_ALL", "C");
    }

    // The exec() results give the button codes these dialogs use: 1 for OK, and 2 for both Cancel
    // and Escape.
    void adjustDialogsStartAtZero()
    {
        TAdjustHSVDlg hsv;
        QCOMPARE(hsv.windowTitle(), QStringLiteral("Hue/Saturation Adjustment"));
        QCOMPARE((QList<int>{hsv.HueTrackBar->minimum(), hsv.HueTrackBar->maximum(), hsv.SatTrackBar->minimum(),
                             hsv.SatTrackBar->maximum(), hsv.ValTrackBar->minimum(), hsv.ValTrackBar->maximum()}),
                 (QList<int>{0, 360, -100, 100, -100, 100}));
        // The preview timer is already running right after construction, before any picture or
        // slider move.
        QVERIFY(hsv.Timer1->isActive());
        QCOMPARE(hsv.Timer1->interval(), 1000);
        QVERIFY(hsv.OKBtn->isDefault());
        hsv.SetPicture(Colourful(40, 30));
        QCOMPARE(ExecAndPress(hsv, hsv.OKBtn), 1);
        QCOMPARE((QList<int>{hsv.HueTrackBar->value(), hsv.SatTrackBar->value(), hsv.ValTrackBar->value()}),
                 (QList<int>{0, 0, 0}));
        for (QLabel* l : {hsv.LabelHue, hsv.LabelSaturation, hsv.LabelValue})
            QCOMPARE(l->text(), QStringLiteral("0"));

        TAdjustBCDlg bc;
        QCOMPARE(bc.windowTitle(), QStringLiteral("Contrast/Brightness Adjustment"));
        QCOMPARE((QList<int>{bc.BrightTrackBar->minimum(), bc.BrightTrackBar->maximum(), bc.ConTrackBar->minimum(),
                             bc.ConTrackBar->maximum()}),
                 (QList<int>{-100, 100, -100, 100}));
        bc.SetPicture(Colourful(40, 30));
        QCOMPARE(ExecAndPress(bc, bc.CancelBtn), 2);
        QCOMPARE((QList<int>{bc.BrightTrackBar->value(), bc.ConTrackBar->value()}), (QList<int>{0, 0}));
        // A fresh dialog is used because the first one has already closed through Cancel.
        TAdjustBCDlg escaped;
        QTimer::singleShot(0, &escaped, [&escaped] { QTest::keyClick(&escaped, Qt::Key_Escape); });
        QCOMPARE(escaped.exec(), 2);
    }

    // A 400 x 100 picture is halved to a 200 x 50 preview. Rendered into a 200 x 200 box, it sits
    // in rows (200 - 50) / 2 = 75 to 124 and fills the full width, which the four probed pixels
    // confirm.
    void previewIsCentredInTheBox()
    {
        TAdjustBCDlg dialog;
        Dib picture(400, 100, 24);
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 400; ++x)
                picture.SetPixel(x, y, Rgb(10, 200, 30));
        dialog.SetPicture(picture);
        QCOMPARE(dialog.SourcePreview.Width(), 200);
        QCOMPARE(dialog.SourcePreview.Height(), 50);
        // Nothing is shown until the timer first fires.
        QVERIFY(dialog.AdjustedPreview.Empty());
        // Invoking the timeout signal has the same effect as the timer firing. The timer then
        // stops, and because every slider is still at 0 the adjusted preview equals the source.
        QMetaObject::invokeMethod(dialog.Timer1, "timeout");
        QVERIFY(!dialog.Timer1->isActive());
        QCOMPARE(dialog.AdjustedPreview, dialog.SourcePreview);

        QImage shot(200, 200, QImage::Format_RGB32);
        shot.fill(Qt::magenta);
        dialog.PreviewBox->render(&shot, QPoint(), QRegion(), QWidget::RenderFlags());
        const QRgb green = qRgb(10, 200, 30);
        QCOMPARE(shot.pixel(0, 75), green);
        QCOMPARE(shot.pixel(199, 124), green);
        QVERIFY(shot.pixel(0, 74) != green);
        QVERIFY(shot.pixel(0, 125) != green);
    }

    // Several slider moves within one timer period lead to a single recomputation, while the value
    // labels update at once.
    void movesWithinOnePeriodRecomputeOnce()
    {
        TAdjustHSVDlg dialog;
        dialog.SetPicture(Colourful(120, 80));
        dialog.Timer1Timer(); // the first preview
        QCOMPARE(dialog.Recomputations, 1);
        QVERIFY(!dialog.Timer1->isActive());

        dialog.HueTrackBar->setValue(30);
        QVERIFY(dialog.Timer1->isActive());
        // The id is recorded so the test can show that later moves do not restart the timer.
        // Restarting it would push the recomputation back with every move.
        const int timerId = dialog.Timer1->timerId();
        dialog.SatTrackBar->setValue(-40);
        dialog.HueTrackBar->setValue(200);
        dialog.ValTrackBar->setValue(15);
        // The period is not restarted by the later moves.
        QCOMPARE(dialog.Timer1->timerId(), timerId);
        QCOMPARE(dialog.LabelHue->text(), QStringLiteral("200"));
        QCOMPARE(dialog.LabelSaturation->text(), QStringLiteral("-40"));
        QCOMPARE(dialog.LabelValue->text(), QStringLiteral("15"));
        QCOMPARE(dialog.Recomputations, 1);

        QMetaObject::invokeMethod(dialog.Timer1, "timeout");
        QCOMPARE(dialog.Recomputations, 2);
        QVERIFY(!dialog.Timer1->isActive());
        // The preview matches the last positions (200, -40, 15). The first hue position, 30, is
        // not applied on top of them.
        QCOMPARE(dialog.AdjustedPreview, HsvPreview(dialog.SourcePreview, 200, -40, 15));

        // Each tick starts again from the unadjusted preview.
        dialog.HueTrackBar->setValue(360);
        dialog.SatTrackBar->setValue(0);
        dialog.ValTrackBar->setValue(0);
        dialog.Timer1Timer();
        QCOMPARE(dialog.Recomputations, 3);
        QCOMPARE(dialog.AdjustedPreview, HsvPreview(dialog.SourcePreview, 0, 0, 0));
    }

    void timerRecomputesBrightnessContrastOnItsOwn()
    {
        TAdjustBCDlg dialog;
        dialog.SetPicture(Colourful(64, 64));
        // QTRY_COMPARE below keeps processing events and polls until the count reaches 1, so the
        // real single-shot timer is what triggers the recomputation.
        dialog.Timer1->setInterval(20); // keeps the real timer's behaviour, faster
        dialog.BrightTrackBar->setValue(-30);
        dialog.ConTrackBar->setValue(45);
        QTRY_COMPARE(dialog.Recomputations, 1);
        QCOMPARE(dialog.AdjustedPreview, BrightnessContrastPreview(dialog.SourcePreview, -30, 45));
        QCOMPARE(dialog.LabelBright->text(), QStringLiteral("-30"));
        QCOMPARE(dialog.LabelContrast->text(), QStringLiteral("45"));
        // 60 ms is three 20 ms periods. The count stays 1 because the tick stopped the timer and
        // no move has restarted it.
        QTest::qWait(60);
        QCOMPARE(dialog.Recomputations, 1); // no moves, no more ticks
    }

    // An empty picture gives an empty preview, and the tick is not counted as a recomputation.
    void emptyPictureShowsNothing()
    {
        TAdjustHSVDlg dialog;
        dialog.SetPicture(Dib());
        dialog.Timer1Timer();
        QVERIFY(dialog.AdjustedPreview.Empty());
        QCOMPARE(dialog.Recomputations, 0);
    }

    void resizeOpensInCentimetres()
    {
        TResizeDlg dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Chage Size"));
        // Before show() the edit still holds its initial "10.0". Showing the dialog replaces it
        // with WidthCm formatted as "10".
        QCOMPARE(dialog.WidthEdit->text(), QStringLiteral("10.0"));
        QVERIFY(dialog.SizeLinkBox->isChecked());
        QCOMPARE(dialog.SizeLinkBox->text(), QStringLiteral("Proportion Adjustment"));
        QCOMPARE(dialog.UnitCB->count(), 2);
        QCOMPARE(dialog.UnitCB->itemText(0), QStringLiteral("CM"));
        QCOMPARE(dialog.UnitCB->itemText(1), QStringLiteral("Inch"));

        dialog.WidthCm = 1000 * 0.01;
        dialog.HeightCm = 1500 * 0.01;
        dialog.show();
        QCOMPARE(dialog.UnitCB->currentText(), QStringLiteral("CM"));
        QCOMPARE(dialog.WidthEdit->text(), QStringLiteral("10"));
        QCOMPARE(dialog.HeightEdit->text(), QStringLiteral("15"));
        QVERIFY(!dialog.InChange);

        // The link keeps the proportions whichever edit is typed in.
        Type(dialog.WidthEdit, "20");
        // With the link on, the ratio comes from the current edits. Width 10 to 20 doubles height
        // 15 to 30. Height 4.5 then gives width 4.5 × 20 / 30 = 3. Width 0.5 gives height 0.5 ×
        // 4.5 / 3 = 0.75, shown without a leading zero.
        QCOMPARE(dialog.HeightEdit->text(), QStringLiteral("30"));
        Type(dialog.HeightEdit, "4.5");
        QCOMPARE(dialog.WidthEdit->text(), QStringLiteral("3"));
        Type(dialog.WidthEdit, "0.5");
        QCOMPARE(dialog.HeightEdit->text(), QStringLiteral(".75"));
        // Text that is not a positive number leaves the other edit alone.
        Type(dialog.WidthEdit, "abc");
        QCOMPARE(dialog.HeightEdit->text(), QStringLiteral(".75"));
        Type(dialog.WidthEdit, "-4");
        QCOMPARE(dialog.HeightEdit->text(), QStringLiteral(".75"));
        // Re-ticking the link fits the height to the width.
        Type(dialog.WidthEdit, "10");
        dialog.SizeLinkBox->click();
        Type(dialog.HeightEdit, "99");
        QCOMPARE(dialog.WidthEdit->text(), QStringLiteral("10"));
        dialog.SizeLinkBox->click();
        QCOMPARE(dialog.HeightEdit->text(), QStringLiteral("15"));
    }

    void unitSwitchConvertsTheShownValues()
    {
        TResizeDlg dialog;
        dialog.WidthCm = 10;
        dialog.HeightCm = 15;
        dialog.show();
        dialog.UnitCB->setCurrentIndex(1);
        // Converting to inches divides by 2.54 and shows two decimals: 10 / 2.54 = 3.937 gives
        // 3.94, and 15 / 2.54 = 5.906 gives 5.91.
        QCOMPARE(dialog.WidthEdit->text(), QStringLiteral("3.94"));
        QCOMPARE(dialog.HeightEdit->text(), QStringLiteral("5.91"));
        // Back again from the two-decimal texts, not from the exact sizes.
        dialog.UnitCB->setCurrentIndex(0);
        // 3.94 × 2.54 = 10.0076 gives 10.01. With the link on, the height is then recomputed from
        // the width in proportion, 10.01 × 15 / 10 = 15.015, instead of converting 5.91 on its
        // own.
        QCOMPARE(dialog.WidthEdit->text(), QStringLiteral("10.01"));
        QCOMPARE(dialog.HeightEdit->text(), QString::fromStdString(FormatNumber(10.01 * 15 / 10)));

        // Without the link each edit is converted on its own.
        dialog.SizeLinkBox->setChecked(false);
        // Unlinked, 2.54 cm becomes exactly 1 inch and 25.4 cm becomes 10 inches.
        Type(dialog.WidthEdit, "2.54");
        Type(dialog.HeightEdit, "25.4");
        dialog.UnitCB->setCurrentIndex(1);
        QCOMPARE(dialog.WidthEdit->text(), QStringLiteral("1"));
        QCOMPARE(dialog.HeightEdit->text(), QStringLiteral("10"));
        // A text that is no number stays as it is.
        Type(dialog.WidthEdit, "x");
        dialog.UnitCB->setCurrentIndex(0);
        QCOMPARE(dialog.WidthEdit->text(), QStringLiteral("x"));
        QCOMPARE(dialog.HeightEdit->text(), QStringLiteral("25.4"));
    }

    // Each row gives the link state, the unit index (0 for cm, 1 for inch), the typed texts and
    // the sizes expected after OK. A null QString means the edit is left untouched, while ""
    // clears it. Rejected texts ("abc", "0", "-3", "") keep the old size. Text after a leading
    // number, as in "7.25cm", still reads as that number. Two inches store 5.08 cm.
    void okTakesOnlyPositiveSizes_data()
    {
        QTest::addColumn<bool>("link");
        QTest::addColumn<int>("unit");
        QTest::addColumn<QString>("width");
        QTest::addColumn<QString>("height");
        QTest::addColumn<double>("widthCm");
        QTest::addColumn<double>("heightCm");
        QTest::newRow("unchanged") << true << 0 << QString() << QString() << 10.0 << 15.0;
        QTest::newRow("half a centimetre") << false << 0 << ".5" << "7.25cm" << 0.5 << 7.25;
        QTest::newRow("not a number") << false << 0 << "abc" << "12" << 10.0 << 12.0;
        QTest::newRow("zero") << false << 0 << "0" << "-3" << 10.0 << 15.0;
        QTest::newRow("empty") << false << 0 << "" << "8" << 10.0 << 8.0;
        QTest::newRow("inches") << false << 1 << "2" << "0" << 5.08 << 15.0;
        QTest::newRow("linked") << true << 0 << "20" << QString() << 20.0 << 30.0;
    }

    void okTakesOnlyPositiveSizes()
    {
        QFETCH(bool, link);
        QFETCH(int, unit);
        QFETCH(QString, width);
        QFETCH(QString, height);
        QFETCH(double, widthCm);
        QFETCH(double, heightCm);
        TResizeDlg dialog;
        dialog.WidthCm = 10;
        dialog.HeightCm = 15;
        // The edits are made from inside the dialog's own event loop. Return in an edit activates
        // the default OK button, so exec() returns 1.
        QTimer::singleShot(0, &dialog, [&] {
            dialog.SizeLinkBox->setChecked(link);
            dialog.UnitCB->setCurrentIndex(unit);
            if (!width.isNull())
                Type(dialog.WidthEdit, width);
            if (!height.isNull())
                Type(dialog.HeightEdit, height);
            QTest::keyClick(dialog.WidthEdit, Qt::Key_Return); // the default button
        });
        QCOMPARE(dialog.exec(), 1);
        QCOMPARE(dialog.WidthCm, widthCm);
        QCOMPARE(dialog.HeightCm, heightCm);
    }

    // Text typed before Cancel is not written back, so WidthCm and HeightCm keep their values.
    void cancelKeepsTheSizes()
    {
        TResizeDlg dialog;
        dialog.WidthCm = 10;
        dialog.HeightCm = 15;
        QTimer::singleShot(0, &dialog, [&] {
            Type(dialog.WidthEdit, "40");
            dialog.CancelBtn->click();
        });
        QCOMPARE(dialog.exec(), 2);
        QCOMPARE(dialog.WidthCm, 10.0);
        QCOMPARE(dialog.HeightCm, 15.0);
    }

    void adjustRunsReturnThePositionsOnOkOnly_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::newRow("OK") << true;
        QTest::newRow("Cancel") << false;
    }

    // Run returns the chosen positions only when OK closes the dialog, and an empty optional
    // otherwise. The callback receives the dialog Run opens, so it can check that the preview was
    // built by MakeAdjustPreview from the picture passed in.
    void adjustRunsReturnThePositionsOnOkOnly()
    {
        QFETCH(bool, ok);
        const Dib picture = Colourful(40, 30);
        const Dib preview = MakeAdjustPreview(picture);

        test::AnswerDialog<TAdjustHSVDlg> hsvAnswer([&](TAdjustHSVDlg& d) {
            // Built from the picture it was given.
            QCOMPARE(d.SourcePreview.Width(), preview.Width());
            QCOMPARE(d.SourcePreview.GetPixel(3, 2), preview.GetPixel(3, 2));
            d.HueTrackBar->setValue(120);
            d.SatTrackBar->setValue(-40);
            d.ValTrackBar->setValue(25);
            (ok ? d.OKBtn : d.CancelBtn)->click();
        });
        const std::optional<HsvAdjustment> hsv = TAdjustHSVDlg::Run(nullptr, picture);
        QVERIFY(hsvAnswer.Answered && !hsvAnswer.WrongDialog);
        QCOMPARE(hsv.has_value(), ok);
        if (ok)
            QCOMPARE((QList<int>{hsv->Hue, hsv->Saturation, hsv->Value}), (QList<int>{120, -40, 25}));

        test::AnswerDialog<TAdjustBCDlg> bcAnswer([&](TAdjustBCDlg& d) {
            QCOMPARE(d.SourcePreview.Height(), preview.Height());
            QCOMPARE(d.SourcePreview.GetPixel(5, 7), preview.GetPixel(5, 7));
            d.BrightTrackBar->setValue(-70);
            d.ConTrackBar->setValue(33);
            (ok ? d.OKBtn : d.CancelBtn)->click();
        });
        const std::optional<BrightnessContrast> bc = TAdjustBCDlg::Run(nullptr, picture);
        QVERIFY(bcAnswer.Answered && !bcAnswer.WrongDialog);
        QCOMPARE(bc.has_value(), ok);
        if (ok)
            QCOMPARE((QList<int>{bc->Brightness, bc->Contrast}), (QList<int>{-70, 33}));
    }

    void resizeRunShowsTheSizeAndReturnsTheOneChosen_data()
    {
        QTest::addColumn<QString>("width");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<double>("widthCm");
        QTest::addColumn<double>("heightCm");
        // Linked: the height follows the width in proportion.
        QTest::newRow("typed") << "12" << true << 12.0 << 18.0;
        QTest::newRow("not positive keeps the size") << "0" << true << 8.0 << 12.0;
        QTest::newRow("cancelled") << "12" << false << 0.0 << 0.0;
    }

    void resizeRunShowsTheSizeAndReturnsTheOneChosen()
    {
        QFETCH(QString, width);
        QFETCH(bool, ok);
        QFETCH(double, widthCm);
        QFETCH(double, heightCm);
        QString shownWidth, shownHeight;
        test::AnswerDialog<TResizeDlg> answer([&](TResizeDlg& d) {
            shownWidth = d.WidthEdit->text();
            shownHeight = d.HeightEdit->text();
            Type(d.WidthEdit, width);
            (ok ? d.OKBtn : d.CancelBtn)->click();
        });
        // The dialog shows the given size as "8" and "12", with no trailing decimals.
        const std::optional<SizeCm> size = TResizeDlg::Run(nullptr, {8.0, 12.0});
        QVERIFY(answer.Answered && !answer.WrongDialog);
        QCOMPARE(shownWidth, QStringLiteral("8"));
        QCOMPARE(shownHeight, QStringLiteral("12"));
        QCOMPARE(size.has_value(), ok);
        if (ok) {
            QCOMPARE(size->Width, widthCm);
            QCOMPARE(size->Height, heightCm);
        }
    }
};

// QTEST_MAIN supplies main(), creating the application object the dialogs need. The moc include is
// needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(AdjustResizeDialogsTest)
#include "AdjustResizeDialogsTest.moc"
