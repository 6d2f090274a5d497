// SPDX-License-Identifier: GPL-3.0-or-later
#include "rules/MaskRules.h"
#include "dialogs/TMaskDlg.h"
#include "dialogs/TMaskLoadDlg.h"
#include "platform/ErrorDisplay.h"

#include "RunDialogSupport.h"

#include <QCursor>

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

using namespace morvaine;

namespace {

// Left half red, right half blue.
Dib TwoColours(int w, int h)
{
    // The picture is 24 bits per pixel. At 100x50 the red half is x 0..49 and the blue half x
    // 50..99.
    Dib d(w, h, 24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            d.SetPixel(x, y, x < w / 2 ? Rgb(255, 0, 0) : Rgb(0, 0, 255));
    return d;
}

} // namespace

class MaskDialogsTest : public QObject {
    Q_OBJECT
private slots:
    void layoutFitsThePictureIntoTheBox()
    {
        // The box is 209 pixels square, and Rect holds left, top, right and bottom. 100x50 scales
        // to 209x104, centred at (209-104)/2 = 52, so the bottom is 156. 6000x4000 gives 209x139,
        // with top 35 and bottom 174.
        QCOMPARE(MaskDisplayRect(100, 50), (Rect{0, 52, 209, 156}));
        QCOMPARE(MaskDisplayRect(50, 100), (Rect{52, 0, 156, 209}));
        QCOMPARE(MaskDisplayRect(6000, 4000), (Rect{0, 35, 209, 174}));
        // Maps a box point back to the picture. (208-0)*100/209 = 99.5 and (155-52)*50/104 = 49.5
        // come out as 99 and 49, so the last box pixel stays inside the picture.
        QCOMPARE(MaskPicturePoint({0, 52, 209, 156}, 100, 50, 208, 155), (Point{99, 49}));
        QCOMPARE(MaskPicturePoint({0, 52, 209, 156}, 100, 50, 0, 52), (Point{0, 0}));
    }

    void maskPreviewShowsTransparentPartsInSilver()
    {
        const Dib picture = TwoColours(4, 2);
        // OpaqueMask starts fully opaque, and a mask value of 0 makes that pixel transparent.
        Dib mask = OpaqueMask(4, 2);
        mask.SetPixel(0, 0, 0);
        const Dib preview = MakeMaskPreview(MakePicturePreview(picture, {0, 0, 4, 2}), mask);
        // A transparent pixel shows silver 0xC0C0C0, while opaque pixels keep the picture's
        // colour.
        QCOMPARE(preview.GetPixel(0, 0), ColorRef(0xC0C0C0));
        QCOMPARE(preview.GetPixel(1, 0), Rgb(255, 0, 0));
        QCOMPARE(preview.GetPixel(3, 1), Rgb(0, 0, 255));
        // No mask: the picture as it is.
        QCOMPARE(MakeMaskPreview(preview, Dib()).GetPixel(1, 0), Rgb(255, 0, 0));
    }

    void clicksFillTransparencyAndOpacity()
    {
        TMaskDlg dialog;
        dialog.SourcePicture = TwoColours(100, 50);
        // FormShow derives DisplayRect and the 209x104 picture preview from SourcePicture.
        dialog.FormShow();
        QCOMPARE(dialog.DisplayRect, (Rect{0, 52, 209, 156}));
        QCOMPARE(dialog.PicturePreview.Width(), 209);
        QCOMPARE(dialog.PicturePreview.Height(), 104);

        // In the margin, or with the right button: nothing.
        dialog.ImageBoxMouseDown(Qt::LeftButton, 10, 20);
        dialog.ImageBoxMouseDown(Qt::RightButton, 10, 60);
        QVERIFY(dialog.MaskBitmap.Empty());

        // (10,60) maps into the red half. The first valid click creates a 1-bit mask, makes the
        // red area transparent (0) and leaves the blue half opaque.
        dialog.ImageBoxMouseDown(Qt::LeftButton, 10, 60);
        QCOMPARE(dialog.MaskBitmap.BitCount(), 1);
        QCOMPARE(dialog.MaskBitmap.GetPixel(0, 0), ColorRef(0));
        QCOMPARE(dialog.MaskBitmap.GetPixel(49, 49), ColorRef(0));
        QCOMPARE(dialog.MaskBitmap.GetPixel(50, 0), ColorRef(0xFFFFFF));
        // Preview pixel (5,5) lies over red and is now silver.
        QCOMPARE(dialog.MaskPreview.GetPixel(5, 5), ColorRef(0xC0C0C0));

        // Erasing makes the red half opaque again.
        dialog.DelMaskBtn->click();
        dialog.ImageBoxMouseDown(Qt::LeftButton, 10, 60);
        QCOMPARE(dialog.MaskBitmap.GetPixel(0, 0), ColorRef(0xFFFFFF));

        // A tolerance that is not a number is reported and fills nothing.
        std::vector<std::string> shown;
        // The handler is swapped for this step and then restored, so later code keeps the previous
        // one.
        const ErrorHandler previous = SetErrorHandler([&](const std::string& m) { shown.push_back(m); });
        // Clicks go back to adding transparency. A fill would turn red transparent, so the
        // unchanged 0xFFFFFF proves nothing was filled.
        dialog.AddMaskBtn->click();
        dialog.FillRangeEdit->setText("ten");
        dialog.ImageBoxMouseDown(Qt::LeftButton, 10, 60);
        SetErrorHandler(previous);
        QCOMPARE(shown, std::vector<std::string>{"'ten' is not a valid integer value"});
        QCOMPARE(dialog.MaskBitmap.GetPixel(0, 0), ColorRef(0xFFFFFF));
    }

    // A card saved after the external editor changed the picture's size
    // holds a mask of the old size: a click fills it brought to the picture's
    // size, where before every click said the mask did not fit.
    void clickOnAMaskOfAnotherSizeFillsIt()
    {
        TMaskDlg dialog;
        dialog.SourcePicture = TwoColours(100, 50);
        Dib old = OpaqueMask(4, 2);
        // Column 3 of 4 and row 0 of 2 cover x 75..99 and y 0..24 at 100x50, which includes
        // (80,10).
        old.SetPixel(3, 0, 0); // the top-right corner transparent
        dialog.MaskBitmap = old;
        dialog.FormShow();
        std::vector<std::string> shown;
        const ErrorHandler previous = SetErrorHandler([&](const std::string& m) { shown.push_back(m); });
        dialog.ImageBoxMouseDown(Qt::LeftButton, 10, 60); // the red half
        SetErrorHandler(previous);
        QVERIFY(shown.empty());
        // The mask is brought to the picture's 100x50 before the fill, keeping its old transparent
        // corner.
        QCOMPARE(QSize(dialog.MaskBitmap.Width(), dialog.MaskBitmap.Height()), QSize(100, 50));
        QCOMPARE(dialog.MaskBitmap.GetPixel(0, 0), ColorRef(0));      // filled
        QCOMPARE(dialog.MaskBitmap.GetPixel(60, 40), ColorRef(0xFFFFFF)); // blue, opaque as it was
        QCOMPARE(dialog.MaskBitmap.GetPixel(80, 10), ColorRef(0));     // the old corner, scaled
    }

    void eraseAndLoadMaskCloseWithOk()
    {
        TMaskDlg dialog;
        dialog.SourcePicture = TwoColours(100, 50);
        // Passing &dialog as context ties the timer to the dialog. ClearBtn empties the mask and
        // closes with 1.
        QTimer::singleShot(0, &dialog, [&] { dialog.ClearBtn->click(); });
        QCOMPARE(dialog.exec(), 1);
        QVERIFY(dialog.MaskBitmap.Empty());

        // A mask file: a white disc would do; a white left half shows the rule.
        QTemporaryDir dir;
        Dib file = TwoColours(20, 10);
        // The left half is made white, and the right half stays blue.
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x)
                file.SetPixel(x, y, 0xFFFFFF);
        file.SaveToFile(QFile::encodeName(dir.filePath("half.bmp")).toStdString());
        // The loaded mask is scaled to 100x50 and reduced to 1 bit. White becomes opaque and the
        // blue half transparent.
        const Dib loaded = MaskFromFile(QFile::encodeName(dir.filePath("half.bmp")).toStdString(), 100, 50);
        QCOMPARE(loaded.Width(), 100);
        QCOMPARE(loaded.BitCount(), 1);
        QCOMPARE(loaded.GetPixel(10, 10), ColorRef(0xFFFFFF));
        QCOMPARE(loaded.GetPixel(90, 10), ColorRef(0));

        // Lists the mask files in the given folder, with OK enabled only when there is one.
        // OKBtnClick stores the full path of the selected file.
        TMaskLoadDlg select(QFile::encodeName(dir.path()).toStdString());
        QCOMPARE(select.TemplateFileList->count(), 1);
        QVERIFY(select.OKBtn->isEnabled());
        select.OKBtnClick();
        QCOMPARE(QString::fromStdString(select.MaskFileName), dir.filePath("half.bmp"));

        // A folder that does not exist lists nothing, so OK is disabled and the name stays empty.
        TMaskLoadDlg empty(QFile::encodeName(dir.filePath("none")).toStdString());
        QVERIFY(!empty.OKBtn->isEnabled());
        empty.OKBtnClick();
        QVERIFY(empty.MaskFileName.empty());
    }

    void runReturnsTheMaskAsTheCardKeepsIt_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("given");  // the picture had a mask
        QTest::addColumn<bool>("result"); // a mask came back at all
        QTest::addColumn<bool>("empty");  // ... and it is "no mask"
        QTest::newRow("click and OK") << "click" << false << true << false;
        QTest::newRow("given mask, OK") << "ok" << true << true << false;
        QTest::newRow("no mask, OK") << "ok" << false << true << true;
        QTest::newRow("erase") << "erase" << true << true << true;
        QTest::newRow("click and Cancel") << "cancel" << true << false << false;
    }

    void runReturnsTheMaskAsTheCardKeepsIt()
    {
        QFETCH(QString, action);
        QFETCH(bool, given);
        QFETCH(bool, result);
        QFETCH(bool, empty);
        // A given mask at 24 bits: transparent left half.
        Dib mask;
        if (given) {
            mask = Dib(100, 50, 24);
            for (int y = 0; y < 50; ++y)
                for (int x = 0; x < 100; ++x)
                    mask.SetPixel(x, y, x < 50 ? 0 : 0xFFFFFF);
        }
        Qt::CursorShape pictureCursor = Qt::ArrowCursor;
        test::AnswerDialog<TMaskDlg> answer([&](TMaskDlg& d) {
            // Run puts the given cursor on the picture box before the dialog is answered.
            pictureCursor = d.ImageBox->cursor().shape();
            if (action == "erase") {
                d.ClearBtn->click();
                return;
            }
            if (action == "click" || action == "cancel")
                d.ImageBoxMouseDown(Qt::LeftButton, 10, 60); // the red half
            (action == "cancel" ? d.CancelBtn : d.OkBtn)->click();
        });
        // nullopt means cancelled, and an empty Dib means no mask. The fourth argument is the
        // folder the load dialog lists.
        const std::optional<Dib> kept =
            TMaskDlg::Run(nullptr, TwoColours(100, 50), mask, "/nonexistent", QCursor(Qt::CrossCursor));
        QVERIFY(answer.Answered && !answer.WrongDialog);
        QCOMPARE(pictureCursor, Qt::CrossCursor);
        QCOMPARE(kept.has_value(), result);
        if (!result)
            return;
        QCOMPARE(kept->Empty(), empty);
        if (empty)
            return;
        // One bit per pixel, transparent over the red half, opaque over the blue.
        QCOMPARE(kept->BitCount(), 1);
        QCOMPARE(QSize(kept->Width(), kept->Height()), QSize(100, 50));
        QCOMPARE(kept->GetPixel(0, 0), ColorRef(0));
        QCOMPARE(kept->GetPixel(49, 49), ColorRef(0));
        QCOMPARE(kept->GetPixel(60, 40), ColorRef(0xFFFFFF));
    }

    void runLoadsAMaskFromTheFolderGiven()
    {
        QTemporaryDir dir;
        Dib file = TwoColours(20, 10);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x)
                file.SetPixel(x, y, 0xFFFFFF);
        file.SaveToFile(QFile::encodeName(dir.filePath("half.bmp")).toStdString());
        // Kept outside the lambda so it outlives the answer and its Answered flag can be checked
        // after Run returns.
        std::unique_ptr<test::AnswerDialog<TMaskLoadDlg>> pick;
        test::AnswerDialog<TMaskDlg> answer([&](TMaskDlg& d) {
            // Made inside the first answer, so it answers the load dialog that LoadMaskBtn opens.
            pick = std::make_unique<test::AnswerDialog<TMaskLoadDlg>>([](TMaskLoadDlg& select) {
                select.TemplateFileList->setCurrentRow(0);
                select.OKBtn->click();
            });
            d.LoadMaskBtn->click(); // loads, then closes with OK
        });
        const std::optional<Dib> kept = TMaskDlg::Run(nullptr, TwoColours(100, 50), Dib(),
                                                      QFile::encodeName(dir.path()).toStdString(), QCursor());
        QVERIFY(answer.Answered && pick && pick->Answered);
        QVERIFY(kept.has_value());
        QCOMPARE(kept->BitCount(), 1);
        // This is the same rule as MaskFromFile: the white left half is opaque and the blue half
        // transparent.
        QCOMPARE(kept->GetPixel(10, 10), ColorRef(0xFFFFFF));
        QCOMPARE(kept->GetPixel(90, 10), ColorRef(0));
    }
};

QTEST_MAIN(MaskDialogsTest)
#include "MaskDialogsTest.moc"
