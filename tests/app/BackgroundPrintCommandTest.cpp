// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AppGlobals.h"
#include "app/TMainForm.h"
#include "app/WindowTestSupport.h"
#include "codecs/Codecs.h"
#include "dialogs/TNewFormDlg.h"
#include "print/TPreviewPrintDlg.h"
#include "widgets/TPictureButton.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <filesystem>
#include <functional>

using namespace morvaine;

namespace {

// Runs answer on the first modal dialog that opens while the call runs; any
// other dialog is rejected so a wrong question fails instead of hanging.
bool WithModal(const std::function<void()>& call, const std::function<void(QWidget*)>& answer)
{
    bool answered = false;
    QTimer timer;
    timer.setInterval(10);
    // call() blocks in the modal dialog's own event loop, so this 10 ms timer is what reaches the
    // dialog while it is open.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w)
            return;
        // After the first answer any further modal dialog is rejected, so an unexpected follow-up
        // question ends instead of hanging the test.
        if (answered) {
            if (auto* d = qobject_cast<QDialog*>(w))
                d->reject();
            return;
        }
        answered = true;
        answer(w);
    });
    timer.start();
    call();
    // True only if some modal dialog opened while call ran; the timer stops when it goes out of
    // scope.
    return answered;
}

} // namespace

class BackgroundPrintCommandTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;

private slots:
    void initTestCase()
    {
        // Set before any form is built, so the forms in these tests do not queue a start-up
        // command.
        TMainForm::QueueStartUpCommand = false;
        // Settings live in the temporary directory, so runs neither read nor change the user's
        // own.
        test::UsePrivateSettings(dir_.path());
        const std::string install = QFile::encodeName(dir_.path()).toStdString() + "/install/";
        std::filesystem::create_directories(install + "Form");
        Dib photo(100, 50, 24);
        // A 100 x 50 JPEG under install/Form; the first test expects the background to take
        // exactly these dimensions.
        codecs::EncodeJpegFile(photo, install + "Form/photo.jpg", 90, 0);
        InstallDir = install;
    }

    void changeBackgroundKeepsTheCardSize()
    {
        TMainForm form;
        form.ObjMgr.SetCardSize(900, 550);
        // Cleared so that the later Modified check shows the command itself set it.
        form.ObjMgr.SetModified(false);
        // Confirming the dialog with OK must give the background the photo's 100 x 50 size while
        // the card stays 900 x 550.
        const bool asked = WithModal([&] { form.CmChangeFormBitmap->trigger(); }, [](QWidget* w) {
            auto* d = qobject_cast<TNewFormDlg*>(w);
            QVERIFY(d);
            QVERIFY(d->OKBtn->isEnabled());
            d->OKBtn->click();
        });
        QVERIFY(asked);
        QCOMPARE(form.ObjMgr.CardWidth(), 900);
        QCOMPARE(form.ObjMgr.CardHeight(), 550);
        QCOMPARE(form.ObjMgr.Background().Picture.Width(), 100);
        QCOMPARE(form.ObjMgr.Background().Picture.Height(), 50);
        QVERIFY(form.ObjMgr.Modified());

        // Cancel changes nothing.
        ImageObject small;
        // A 3 x 3 background marks the starting state, so a cancelled dialog that still replaced
        // it would show a width of 100.
        small.Picture = Dib(3, 3, 24);
        small.Width = form.ObjMgr.CardWidth();
        small.Height = form.ObjMgr.CardHeight();
        form.ObjMgr.SetBackground(std::move(small));
        form.ObjMgr.SetModified(false);
        // Goes through the form's button rather than the action, and the answer rejects the
        // dialog.
        QVERIFY(WithModal([&] { form.ChangeFormBtn->click(); },
                          [](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); }));
        QCOMPARE(form.ObjMgr.Background().Picture.Width(), 3);
        QVERIFY(!form.ObjMgr.Modified());
    }

    void printOpensThePreviewOnTheCard()
    {
        TMainForm form;
        form.ObjMgr.SetCardSize(900, 550);
        QVERIFY(!AvailablePrinters().isEmpty()); // the PDF output at least
        QString width;
        QVERIFY(WithModal([&] { form.CmPrint->trigger(); }, [&](QWidget* w) {
            auto* d = qobject_cast<TPreviewPrintDlg*>(w);
            QVERIFY(d);
            QCOMPARE(&d->Card(), &form.ObjMgr);
            // The text is read inside the answer, while the dialog still exists.
            width = d->WidthEdit->text();
            d->CloseBtn->click();
        }));
        QCOMPARE(width, QString("9"));
    }
};

// QTEST_MAIN creates the application the widgets need and runs the private slots in turn,
// initTestCase first.
QTEST_MAIN(BackgroundPrintCommandTest)
#include "BackgroundPrintCommandTest.moc"
