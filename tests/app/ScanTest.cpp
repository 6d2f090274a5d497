// SPDX-License-Identifier: GPL-3.0-or-later
// The scanner commands of the main window: through SANE's test backend end
// to end, and the window's hook against a scripted manager.
#include "app/TMainForm.h"
#include "dialogs/TMaskDlg.h"
#include "dialogs/TScanSourceDlg.h"
#include "dialogs/TSelectSourceDlg.h"
#include "document/ImageObject.h"
#include "document/ObjectPlacement.h"
#include "mail/Dudodade.h"
#include "platform/ErrorDisplay.h"
#include "scan/FakeDsm.h"
#include "scan/SaneManager.h"
#include "scan/ScanDib.h"
#include "scan/SourceEvent.h"
#include "widgets/TPictureButton.h"

#include "app/WindowTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <deque>
#include <functional>

using namespace morvaine;
using morvaine::test::Enabled;

namespace {

// The scanner's own dialog is the test's to drive; every other one is answered.
struct ScanAnswerer : morvaine::test::ModalAnswerer {
    // Ignore matches only the scanner's source dialog, so the answerer passes it by and the test
    // itself sets its mode and resolution and presses Scan or Cancel.
    ScanAnswerer()
    {
        Ignore = [](QWidget* w) { return qobject_cast<TScanSourceDlg*>(w) != nullptr; };
    }
};

// The returned answer acts only on a TMaskDlg. It clicks OK when ok is true and Cancel otherwise,
// and leaves any other widget alone.
std::function<void(QWidget*)> MaskAnswer(bool ok)
{
    return [ok](QWidget* w) {
        if (auto* d = qobject_cast<TMaskDlg*>(w))
            (ok ? d->OkBtn : d->CancelBtn)->click();
    };
}

} // namespace

class ScanTest : public QObject {
    Q_OBJECT

    QTemporaryDir scratch_;

private slots:
    void initTestCase()
    {
        QVERIFY(scratch_.isValid());
        test::UsePrivateSettings(scratch_.path());
        TMainForm::QueueStartUpCommand = false;
        // SANE with only its test backend; the trailing colon lets the
        // backend find its own settings.
        QFile list(scratch_.filePath("dll.conf"));
        QVERIFY(list.open(QIODevice::WriteOnly));
        list.write("test\n");
        list.close();
        // initTestCase runs before every other slot, so each window built below finds SANE limited
        // to the test backend listed in dll.conf.
        qputenv("SANE_CONFIG_DIR", QFile::encodeName(scratch_.path()) + ":");
    }

    void commandsAreEnabled()
    {
        TMainForm form;
        // Both the menu actions and the toolbar buttons for choosing and inserting a source are
        // checked. A failure names the object that was disabled.
        for (QObject* o : std::initializer_list<QObject*>{form.CmSelectTWAIN, form.SelectTWAINBtn, form.CmInsertTWAIN,
                                                          form.InsertTWAINBtn}) {
            QVERIFY2(Enabled(o), qPrintable(o->objectName()));
        }
        QVERIFY(form.Twain);
    }

    void acquireInsertsTheScannedPicture_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("dpi");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("bits");
        // The test device scans 80 x 100 mm.
        QTest::newRow("Color") << "Color" << 75 << 236 << 295 << 24;
        // The pixel counts are the 80 x 100 mm area at the chosen resolution, truncated. At 75 dpi
        // that is 80 / 25.4 * 75 = 236.2 and 100 / 25.4 * 75 = 295.3; at 150 dpi it is 472.4 and
        // 590.5. Color gives 24 bits per pixel and gray 8.
        QTest::newRow("Gray") << "Gray" << 150 << 472 << 590 << 8;
    }

    void acquireInsertsTheScannedPicture()
    {
        QFETCH(QString, mode);
        QFETCH(int, dpi);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, bits);
        TMainForm form;
        form.resize(900, 700);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        // One answer is queued, OK for the mask dialog that follows the scan. The source dialog
        // itself is left to the test.
        ScanAnswerer answerer;
        answerer.Answers.push_back(MaskAnswer(true));
        form.InsertTWAINBtn->click();
        TScanSourceDlg* source = nullptr;
        // The source dialog is waited for rather than expected at once after the click.
        QTRY_VERIFY((source = form.findChild<TScanSourceDlg*>()) && source->isVisible());
        QVERIFY(source->DeviceLabel->text().contains("test:0"));
        // Lineart among the modes shows the list was filled from the backend's options.
        QCOMPARE(source->ModeComboBox->findText("Lineart") >= 0, true);
        source->ModeComboBox->setCurrentText(mode);
        // Resolution items carry their dpi as item data. A dpi the backend does not offer yields
        // -1 and fails here.
        const int index = source->ResolutionComboBox->findData(dpi);
        QVERIFY(index >= 0);
        source->ResolutionComboBox->setCurrentIndex(index);
        // The QPointer turns null when the dialog is deleted, which later proves the dialog was
        // destroyed after the scan.
        QPointer<TScanSourceDlg> watch(source);
        source->ScanBtn->click();

        // A new card holds one object, so a count of two means the scan added exactly one.
        QTRY_COMPARE(form.ObjMgr.Count(), 2);
        QTRY_VERIFY(answerer.Answers.empty());
        QCOMPARE(answerer.Seen, QStringList{"morvaine::TMaskDlg"});
        QVERIFY(answerer.Unexpected.isEmpty());
        QTRY_VERIFY(!watch);
        QVERIFY(!form.Twain->ManagerOpen() && !form.Twain->SourceOpen());
        // The shared scan buffer must be emptied once the picture is taken.
        QVERIFY(ScannedDib().empty());

        auto* picture = form.ObjMgr.SelectedImage();
        QVERIFY(picture && picture->Kind == KindImage);
        QCOMPARE(picture->Picture.Width(), width);
        QCOMPARE(picture->Picture.Height(), height);
        QCOMPARE(picture->Picture.BitCount(), bits);
        // Pixels per metre, truncated: 75 dpi gives 75 * 100 / 2.54 = 2952.76, so 2952. The
        // 236-pixel width then becomes 236 / 2952 * 10000 = 799, and the 295-pixel height becomes
        // 999.
        const double ppm = int32_t(dpi * 100 / 2.54);
        QCOMPARE(picture->Width, int32_t(width / ppm * 10000));
        QCOMPARE(picture->Height, int32_t(height / ppm * 10000));
        // The picture must sit where the shared placement rule puts an object of its size in the
        // current view.
        const Point at = PlaceNewObject(form.View, picture->Width, picture->Height);
        QCOMPARE(picture->Left, at.x);
        QCOMPARE(picture->Top, at.y);
        QVERIFY(form.ObjMgr.Modified());
    }

    void selectShowsTheSaneDevices()
    {
        TMainForm form;
        ScanAnswerer answerer;
        QStringList entries;
        // The answer records every device listed and picks the second row. Widgets that are not
        // the select dialog are skipped.
        answerer.Answers.push_back([&](QWidget* w) {
            auto* d = qobject_cast<TSelectSourceDlg*>(w);
            if (!d)
                return;
            for (int i = 0; i < d->SourceList->count(); ++i)
                entries << d->SourceList->item(i)->text();
            d->SourceList->setCurrentRow(1);
            d->SelectBtn->click();
        });
        form.CmSelectTWAIN->trigger();
        // The test backend offers exactly two devices, test:0 and test:1.
        QCOMPARE(entries.size(), 2);
        QVERIFY(entries[0].contains("test:0"));
        QVERIFY(entries[1].contains("test:1"));
        QCOMPARE(SaneManager::Instance().DefaultDevice, std::string("test:1"));

        // Cancel keeps the choice, and Acquire opens it.
        answerer.Answers.push_back([&](QWidget* w) {
            if (auto* d = qobject_cast<TSelectSourceDlg*>(w)) {
                // The dialog opens with the previous choice highlighted. Switching to row 0 and
                // cancelling must not change that choice.
                QCOMPARE(d->SourceList->currentRow(), 1);
                d->SourceList->setCurrentRow(0);
                d->CancelBtn->click();
            }
        });
        form.CmSelectTWAIN->trigger();
        QVERIFY(answerer.Answers.empty());
        QCOMPARE(SaneManager::Instance().DefaultDevice, std::string("test:1"));
        // Insert opens the source dialog on the remembered device. Cancelling it closes the
        // manager and inserts nothing.
        form.CmInsertTWAIN->trigger();
        auto* source = form.findChild<TScanSourceDlg*>();
        QVERIFY(source);
        QVERIFY(source->DeviceLabel->text().contains("test:1"));
        QPointer<TScanSourceDlg> watch(source);
        source->CancelBtn->click();
        QTRY_VERIFY(!watch);
        QVERIFY(!form.Twain->ManagerOpen());
        QCOMPARE(form.ObjMgr.Count(), 1);
        QVERIFY(answerer.Unexpected.isEmpty());
        // DefaultDevice lives on a process-wide singleton. It is cleared so the choice does not
        // carry into another test run in this process.
        SaneManager::Instance().DefaultDevice.clear();
    }

    // The window's hook against a scripted manager.
    void hookPlacesSizesAndMasksThePicture()
    {
        TMainForm form;
        form.resize(900, 700);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        test::FakeDsm fake;
        test::FakeLibrary library;
        // The fake must be installed before the link is built, and reset to null at the end
        // because it is a local.
        test::CurrentFake() = &fake;
        fake.MessageId = SourceEvent::Type();
        // 2550 x 3300 pixels at 300 dpi is 8.5 x 11 inches, a letter-size page of 215.9 x 279.4
        // mm.
        fake.SetPicture(2550, 3300, TWPT_GRAY, 1, 8, 300);
        std::vector<std::string> messages;
        // The window's link is replaced by one on the fake library. Its messages are collected and
        // must stay empty.
        form.Twain = std::make_unique<TwainLink>(static_cast<QObject*>(&form), "Morvaine", "Maker", library,
                                                 [&](const std::string& m) { messages.push_back(m); });

        // Cancel in the mask dialog keeps the picture, without a mask. A card
        // larger than the letter-size page takes the page at its physical size.
        form.ObjMgr.SetCardSize(3000, 4000);
        // Fitting the window after each card size change keeps the view that PlaceNewObject reads
        // matched to the card.
        form.CmFitInWindow->trigger();
        ScanAnswerer answerer;
        answerer.Answers.push_back(MaskAnswer(false));
        form.CmInsertTWAIN->trigger();
        QVERIFY(form.Twain->SourceEnabled());
        // The posted event stands for the source announcing an image. The QTRY checks wait for it
        // to be handled.
        QCoreApplication::postEvent(&form, new SourceEvent(MSG_XFERREADY, 0));
        QTRY_COMPARE(form.ObjMgr.Count(), 2);
        QTRY_VERIFY(answerer.Answers.empty());
        auto* picture = form.ObjMgr.SelectedImage();
        // 2159 x 2794 is the page's physical size in the card's units, since the 3000 x 4000 card
        // is larger.
        QCOMPARE(picture->Width, 2159);
        QCOMPARE(picture->Height, 2794);
        QVERIFY(picture->Mask.Empty());
        const Point at = PlaceNewObject(form.View, 2159, 2794);
        QCOMPARE(picture->Left, at.x);
        QCOMPARE(picture->Top, at.y);
        // After the transfer the link unloads the library as well as closing the manager.
        QVERIFY(!form.Twain->ManagerOpen() && !form.Twain->LibraryLoaded());

        // On a 10 x 15 cm card the page is scaled down to fit the card,
        // proportions kept, then placed the same way.
        form.ObjMgr.SetCardSize(1000, 1500);
        form.CmFitInWindow->trigger();
        // A fresh fake clears the calls and flags of the first scan, so the message id and picture
        // are set again.
        fake = test::FakeDsm();
        fake.MessageId = SourceEvent::Type();
        fake.SetPicture(2550, 3300, TWPT_GRAY, 1, 8, 300);
        answerer.Answers.push_back(MaskAnswer(false));
        form.CmInsertTWAIN->trigger();
        QCoreApplication::postEvent(&form, new SourceEvent(MSG_XFERREADY, 0));
        QTRY_COMPARE(form.ObjMgr.Count(), 3);
        QTRY_VERIFY(answerer.Answers.empty());
        picture = form.ObjMgr.SelectedImage();
        QCOMPARE(picture->Width, 1000);
        // The width is capped at the card's 1000 and the height scaled by the same ratio: 2794 *
        // 1000 / 2159 = 1294 in integer division, which fits the 1500-high card.
        QCOMPARE(picture->Height, 2794 * 1000 / 2159);
        const Point fitted = PlaceNewObject(form.View, picture->Width, picture->Height);
        QCOMPARE(picture->Left, fitted.x);
        QCOMPARE(picture->Top, fitted.y);

        // A transfer failing half-way inserts nothing and closes the link.
        fake = test::FakeDsm();
        fake.MessageId = SourceEvent::Type();
        fake.SetPicture(100, 250, TWPT_RGB, 3, 24);
        fake.FailTransfer = 1;
        form.CmInsertTWAIN->trigger();
        QCoreApplication::postEvent(&form, new SourceEvent(MSG_XFERREADY, 0));
        // No mask answer is queued for this scan. A single ENDXFER shows the transfer was ended,
        // and the card keeps its three objects.
        QTRY_COMPARE(fake.Count("ENDXFER"), 1);
        QCOMPARE(form.ObjMgr.Count(), 3);
        QVERIFY(!form.Twain->ManagerOpen() && !form.Twain->SourceOpen());
        QVERIFY(ScannedDib().empty());
        QVERIFY(messages.empty());
        QVERIFY(answerer.Unexpected.isEmpty());
        // The link is dropped before the local fake and library go out of scope.
        form.Twain.reset();
        test::CurrentFake() = nullptr;
    }

    // A source that fails part-way through the transfer, or sends nothing:
    // the card stays as it was and the window goes on answering.
    void sourceFailingMidTransferLeavesTheCard_data()
    {
        QTest::addColumn<bool>("sendsNothing");
        QTest::newRow("second strip fails") << false;
        QTest::newRow("no rows at all") << true;
    }

    void sourceFailingMidTransferLeavesTheCard()
    {
        QFETCH(bool, sendsNothing);
        TMainForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        test::FakeDsm fake;
        test::FakeLibrary library;
        test::CurrentFake() = &fake;
        fake.SetPicture(100, 250, TWPT_RGB, 3, 24);
        // One row is 100 pixels * 3 bytes = 300 bytes, so a 30000-byte buffer carries 100 rows.
        // The 250-row picture needs three strips.
        fake.MaxBufSize = 300 * 100; // several strips
        fake.FailTransfer = sendsNothing ? -1 : 1;
        fake.SendsNothing = sendsNothing;
        // The link is built on the fake library before the command opens the source.
        form.CreateTwainLink(&library);
        const int32_t objects = form.ObjMgr.Count();

        ScanAnswerer answerer;
        form.CmInsertTWAIN->trigger();
        QVERIFY(form.Twain->SourceOpen());
        SourceEvent ready(MSG_XFERREADY, 0);
        fake.MessageId = MessageOf(&form, &ready).Message;
        // sendEvent delivers at once, so every check below runs after the failed transfer without
        // waiting.
        QCoreApplication::sendEvent(&form, &ready);

        QVERIFY2(answerer.Unexpected.isEmpty(), qPrintable(answerer.Unexpected.join(", ")));
        // The transfer really began, and was ended.
        QVERIFY(fake.Transfers.size() >= (sendsNothing ? 1u : 2u));
        QCOMPARE(fake.Count("ENDXFER"), 1);
        QCOMPARE(form.ObjMgr.Count(), objects);
        QVERIFY(!form.ObjMgr.Modified());
        // A failed scan must leave no undo step as well as no change.
        QVERIFY(!form.ObjMgr.CanUndo());
        QVERIFY(!form.Twain->SourceOpen() && !form.Twain->ManagerOpen());
        QVERIFY(ScannedDib().empty());
        // The window must not stay disabled after the source fails.
        QVERIFY(form.isEnabled());
        // And it answers: the next command still works.
        form.CmFitInWindow->trigger();
        form.Twain.reset();
        test::CurrentFake() = nullptr;
    }

    void errorBoxesAreOwnedByTheWindow()
    {
        TMainForm form;
        test::FakeDsm fake;
        test::FakeLibrary library;
        test::CurrentFake() = &fake;
        // Opening the data source fails, so the window's own message function reports it as a box.
        fake.OpenDs = TWRC_FAILURE;
        QWidget* owner = nullptr;
        QString title, text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        // The window's own message function, on the scripted manager.
        ScanAnswerer answerer;
        // The answer records the box's owner, title, text and icon before accepting it.
        answerer.Answers.push_back([&](QWidget* w) {
            if (auto* box = qobject_cast<QMessageBox*>(w)) {
                owner = box->parentWidget();
                title = box->windowTitle();
                text = box->text();
                icon = box->icon();
                box->accept();
            }
        });
        form.CreateTwainLink(&library);
        // The form is never shown, yet the box must still be parented to it.
        form.CmInsertTWAIN->trigger();
        QVERIFY(answerer.Answers.empty());
        QCOMPARE(owner, static_cast<QWidget*>(&form));
        QCOMPARE(title, QString("Morvaine"));
        // The text is the one reported for the failed open of the data source, shown with the
        // Critical icon.
        QCOMPARE(text, QString("Open DS error"));
        QCOMPARE(icon, QMessageBox::Critical);
        form.Twain.reset();
        test::CurrentFake() = nullptr;
    }
};

QTEST_MAIN(ScanTest)
#include "ScanTest.moc"
