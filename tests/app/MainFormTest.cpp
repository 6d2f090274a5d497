// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AppGlobals.h"
#include "app/CanvasController.h"
#include "app/ContentFolder.h"
#include "app/Cursors.h"
#include "app/TAboutBox.h"
#include "app/TManualForm.h"
#include "app/TMainForm.h"
#include "app/TPaintBox.h"
#include "codecs/TPMultiImage.h"
#include "dialogs/TMaskDlg.h"
#include "dialogs/TOpenZIVDlg.h"
#include "dialogs/TSelTemplateDlg.h"
#include "document/TextObject.h"
#include "platform/ErrorDisplay.h"
#include "document/ImageObject.h"
#include "mail/Dudodade.h"
#include "widgets/SvgArt.h"
#include "widgets/TPictureButton.h"
#include "widgets/TScrollBanner.h"
#include "widgets/TToolPanel.h"

#include "app/WindowTestSupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>
#include <QtTest>

#include <deque>
#include <functional>

using namespace morvaine;
using morvaine::test::Enabled;
using morvaine::test::ModalAnswerer;

namespace {

// What one QMessageBox showed (title, text, icon and its standard buttons), as recorded by the
// Press answer.
struct SeenBox {
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QList<QMessageBox::StandardButton> buttons;
};

// Builds a modal answer that notes what the message box showed and then clicks the given button.
// Any other widget is ignored, so a later answer in the queue can handle it. The buttons are
// appended, so one SeenBox is meant for one box.
std::function<void(QWidget*)> Press(QMessageBox::StandardButton button, SeenBox& seen)
{
    return [button, &seen](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box)
            return;
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        for (QAbstractButton* b : box->buttons())
            seen.buttons << box->standardButton(b);
        // The chosen button must be among the box's buttons; the click closes the box and ends its
        // exec with that button as the result.
        box->button(button)->click();
    };
}

// Builds a modal answer that rejects any QFileDialog and sets the flag, so a test can check
// whether Save As was shown at all. Other widgets pass through untouched.
std::function<void(QWidget*)> CancelFileDialog(bool& seen)
{
    return [&seen](QWidget* w) {
        if (auto* d = qobject_cast<QFileDialog*>(w)) {
            seen = true;
            d->reject();
        }
    };
}

// Menu texts in order, separators as "-".
QStringList Entries(const QMenu* menu)
{
    QStringList out;
    // Separators carry no text of their own, so "-" stands for them and keeps the comparison
    // against the expected layout in order.
    for (const QAction* a : menu->actions())
        out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

// Tool bar items in order: a button by its hint, the zoom combo as "[zoom]".
QStringList Items(const TToolPanel* panel)
{
    QStringList out;
    // The zoom combo has no hint to compare, so it is named "[zoom]"; every other item is matched
    // by its tool tip.
    for (const QWidget* w : panel->Items())
        out << (qobject_cast<const QComboBox*>(w) ? QStringLiteral("[zoom]") : w->toolTip());
    return out;
}

// True as soon as one pixel has any alpha, false for an empty or fully transparent image. For
// formats without alpha, pixel() reports opaque, so any non-empty image counts.
bool HasInk(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                return true;
    return false;
}

// Converts a Qt path to the local 8-bit file name encoding used by the std::string file APIs of
// the card code.
std::string Local(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

// Chooses a file in the Save As dialog and accepts it; notes what it offered.
struct SeenSaveDialog {
    // Folder, typed file name and filter list the dialog offered before the answer changed or
    // rejected it.
    QString directory, proposed;
    QStringList filters;
};
// Builds a modal answer for a QFileDialog. It records what was offered into seen when given, then
// rejects on an empty path, or else selects the path's folder and name and accepts.
std::function<void(QWidget*)> ChooseFile(const QString& path, SeenSaveDialog* seen = nullptr)
{
    return [path, seen](QWidget* w) {
        auto* d = qobject_cast<QFileDialog*>(w);
        if (!d)
            return;
        if (seen) {
            seen->directory = d->directory().absolutePath();
            // The name as the dialog proposes it, before the default extension.
            if (auto* edit = d->findChild<QLineEdit*>("fileNameEdit"))
                seen->proposed = edit->text();
            seen->filters = d->nameFilters();
        }
        // An empty path means "look but do not save": the dialog is rejected after it has been
        // recorded.
        if (path.isEmpty()) {
            d->reject();
            return;
        }
        // The dialog may still apply its proposed name once the folder has
        // loaded: the typed name is set last, as a user's typing would be.
        d->setDirectory(QFileInfo(path).absolutePath());
        if (auto* edit = d->findChild<QLineEdit*>("fileNameEdit"))
            edit->setText(QFileInfo(path).fileName());
        static_cast<QDialog*>(d)->accept();
    };
}

// Reads an unsigned 32-bit little-endian value at offset; the caller must make sure offset + 4
// does not pass the end of bytes.
uint32_t Le32At(const QByteArray& bytes, int offset)
{
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.constData() + offset);
    // Byte 0 is the least significant. For example, bytes 4E 02 00 00 give 0x024E = 590.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The card fits the paint box without scrolling, as the fit command leaves it.
bool Fitted(TMainForm& form)
{
    // All four must hold. Hidden scroll bars alone would also be true before the first layout, so
    // the zoomed card size is checked against the paint box as well.
    return !form.HScrollBar->isVisible() && !form.VScrollBar->isVisible() &&
           form.Controller->ZoomWidth <= form.PaintClient->width() &&
           form.Controller->ZoomHeight <= form.PaintClient->height();
}

} // namespace

// Widget tests for the main window and the dialogs and widgets it opens. Modal dialogs are handled
// by queued ModalAnswerer callbacks, and the tests check the card state through ObjMgr afterwards.
class MainFormTest : public QObject {
    Q_OBJECT

    QTemporaryDir scratch_;

    QString Path(const QString& name) const { return scratch_.filePath(name); }

    // Writes a card file that has only its size set, for tests that need a real card on disk to
    // open, load or protect.
    void WriteCard(const QString& path, int32_t width, int32_t height)
    {
        ObjManager card;
        card.SetCardSize(width, height);
        card.SaveToFile(Local(path));
    }

private slots:
    // Runs once before any TMainForm exists. That order matters because a form reads the settings
    // when it is constructed.
    void initTestCase()
    {
        QVERIFY(scratch_.isValid());
        test::UsePrivateSettings(scratch_.path());
        // No template dialog popping up in every test; the start-up test runs it.
        TMainForm::QueueStartUpCommand = false;
    }

    // SetZoom alone renews the title, while a new file name only appears after TitleDirty is set
    // and UpdateCaption runs. The "[*]" stays in windowTitle() because Qt keeps the placeholder in
    // the stored title.
    void captionFollowsNameAndZoom()
    {
        TMainForm form;
        form.UpdateCaption();
        QCOMPARE(form.windowTitle(), QStringLiteral("Morvaine - [Noname][*](100%)"));
        form.Controller->SetZoom(250);
        QCOMPARE(form.windowTitle(), QStringLiteral("Morvaine - [Noname][*](250%)"));
        form.ObjMgr.SetFileName("/cards/birthday.ziv");
        form.TitleDirty = true;
        form.UpdateCaption();
        QCOMPARE(form.windowTitle(), QStringLiteral("Morvaine - /cards/birthday.ziv[*](250%)"));
    }

    // Columns: opened means the card was loaded from the argument; newRuns means no card was
    // opened and the template dialog of New was shown.
    void initialCommandOpensOnlyCards_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<bool>("opened");
        QTest::addColumn<bool>("newRuns");
        QTest::newRow("card") << "tall.ziv" << true << false;
        // A file that exists but is not a card opens nothing and, unlike a missing file or a
        // folder, does not start New either.
        QTest::newRow("not a card") << "notes.txt" << false << false;
        QTest::newRow("missing file") << "absent.ziv" << false << true;
        QTest::newRow("folder") << "." << false << true;
    }

    // Writes both candidate files fresh each row, then passes the row's path as the first
    // command-line argument.
    void initialCommandOpensOnlyCards()
    {
        QFETCH(QString, argument);
        QFETCH(bool, opened);
        QFETCH(bool, newRuns);
        WriteCard(Path("tall.ziv"), 1000, 3000);
        {
            QFile notes(Path("notes.txt"));
            QVERIFY(notes.open(QIODevice::WriteOnly));
            notes.write("shopping list\n");
        }
        TMainForm form;
        form.resize(800, 600);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        // The window must be shown and exposed first, so the fit is computed for a real paint box
        // size.
        form.RunInitialCommand({Path(argument)});
        QVERIFY(form.isEnabled());
        form.UpdateCaption();
        if (opened) {
            QCOMPARE(QString::fromStdString(form.ObjMgr.FileName()), Path(argument));
            QCOMPARE(form.ObjMgr.CardHeight(), 3000);
            QVERIFY(!form.ObjMgr.Modified());
            QCOMPARE(form.windowTitle(),
                     "Morvaine - " + Path(argument) + "[*](" + form.RatioComboBox->currentText() + ")");
            // Fitted: the tall card needs no scrolling, as it would at 100%.
            QVERIFY(form.Controller->CurrentZoom() < 100);
            QVERIFY(!form.VScrollBar->isVisible());
            QVERIFY(form.Controller->ZoomHeight <= form.PaintClient->height());
        } else {
            // No file to open: New runs from the event loop and shows the templates.
            ModalAnswerer answerer;
            bool templatesShown = false;
            answerer.Answers.push_back([&](QWidget* w) {
                if (auto* d = qobject_cast<TSelTemplateDlg*>(w)) {
                    templatesShown = true;
                    d->CloseBtn->click();
                }
            });
            // New is posted to the event loop, so the test waits for the dialog. Where it must not
            // appear, a short wait gives a queued New the chance to show.
            if (newRuns)
                QTRY_VERIFY(templatesShown);
            else
                QTest::qWait(50);
            QCOMPARE(templatesShown, newRuns);
            QVERIFY(answerer.Unexpected.isEmpty());
            form.UpdateCaption();
            // Another file's name must not become the card's: a Save would overwrite it.
            QVERIFY(form.ObjMgr.FileName().empty());
            QVERIFY(form.windowTitle().startsWith("Morvaine - [Noname][*]("));
            // 1000 by 1500 is the size of the blank card these tests expect after New is closed
            // without a template.
            QCOMPARE(form.ObjMgr.CardWidth(), 1000);
            QCOMPARE(form.ObjMgr.CardHeight(), 1500);
        }
    }

    // The first fit is done at 500 by 400; a later resize before any user input must fit again at
    // the larger size.
    void startFitsToTheFinalWindowSizeAndFocusesTheCanvas()
    {
        WriteCard(Path("tall.ziv"), 1000, 3000);
        TMainForm form;
        form.resize(500, 400);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.RunInitialCommand({Path("tall.ziv")});
        // After start-up the keyboard goes to the canvas, not to the zoom combo or a tool button.
        QCOMPARE(form.focusWidget(), static_cast<QWidget*>(form.PaintClient));
        const int small = form.Controller->CurrentZoom();

        // The window manager maximises the window after the first fit.
        form.resize(1200, 1000);
        QTRY_VERIFY(form.Controller->CurrentZoom() > small);
        const int large = form.Controller->CurrentZoom();
        QVERIFY(form.Controller->ZoomHeight <= form.PaintClient->height());

        // Once the user has touched the window, a resize keeps the zoom.
        QTest::mouseClick(form.PaintClient, Qt::LeftButton, {}, QPoint(2, 2));
        form.resize(700, 600);
        // Waits until the smaller size has reached the paint box. Otherwise the zoom would be
        // compared before any resize had been handled.
        QTRY_COMPARE(form.PaintClient->width() < 1000, true);
        QCOMPARE(form.Controller->CurrentZoom(), large);
    }

    // Columns: the answer to the save question, whether the card has a file name, whether that
    // file is read-only, and the expected close result, Save As shown, and file written.
    void closingAsksAboutModifiedCard_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("titled");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<bool>("saveAsShown");
        QTest::addColumn<bool>("saved");
        QTest::newRow("cancel keeps the window")
            << int(QMessageBox::Cancel) << false << false << false << false << false;
        QTest::newRow("no closes without saving") << int(QMessageBox::No) << true << false << true << false << false;
        // A card the save did not write is never thrown away.
        QTest::newRow("yes on untitled, save as cancelled")
            << int(QMessageBox::Yes) << false << false << false << true << false;
        QTest::newRow("yes on a read-only card, save fails")
            << int(QMessageBox::Yes) << true << true << false << false << false;
        QTest::newRow("yes on titled saves") << int(QMessageBox::Yes) << true << false << true << false << true;
    }

    // Each row gives the card an unsaved size change and then closes. The first answer handles the
    // save question and the second cancels a Save As if one appears.
    void closingAsksAboutModifiedCard()
    {
        QFETCH(int, answer);
        QFETCH(bool, titled);
        QFETCH(bool, readOnly);
        QFETCH(bool, closes);
        QFETCH(bool, saveAsShown);
        QFETCH(bool, saved);
        // The data tag names the file, with spaces made dashes, so every row writes its own target
        // in the shared scratch folder.
        const QString target = Path(QString("close-%1.ziv").arg(QTest::currentDataTag()).replace(' ', '-'));
        // Removed first so that QFile::exists at the end tells whether this row wrote the file.
        QFile::remove(target);
        if (readOnly) {
            // As an installed template is: refused even for root.
            WriteCard(target, 1000, 1500);
            QFile::setPermissions(target, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        }
        std::vector<std::string> errors;
        // Errors are collected instead of shown, so a failed save can be counted without a modal
        // box.
        ErrorHandler previous = SetErrorHandler([&](const std::string& m) { errors.push_back(m); });

        TMainForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        if (titled)
            form.ObjMgr.SetFileName(Local(target));
        form.ObjMgr.SetCardSize(1200, 900);
        QVERIFY(form.ObjMgr.Modified());

        ModalAnswerer answerer;
        SeenBox box;
        bool fileDialogShown = false;
        answerer.Answers.push_back(Press(QMessageBox::StandardButton(answer), box));
        answerer.Answers.push_back(CancelFileDialog(fileDialogShown));

        // close() returns false when the close was refused, and the window then stays visible.
        QCOMPARE(form.close(), closes);
        QCOMPARE(form.isVisible(), !closes);
        SetErrorHandler(std::move(previous));
        // Only the failed save on the read-only file reports an error; a cancelled Save As reports
        // none.
        QCOMPARE(errors.size(), size_t(readOnly));
        if (!closes && answer == QMessageBox::Yes) {
            QVERIFY(form.ObjMgr.Modified());
            QCOMPARE(form.ObjMgr.CardWidth(), 1200);
        }
        // The refused save must have left the 1000-wide card on disk, not written the 1200-wide
        // one.
        if (readOnly) {
            ObjManager untouched;
            QVERIFY(untouched.LoadFromFile(Local(target)));
            QCOMPARE(untouched.CardWidth(), 1000);
        }
        QCOMPARE(box.title, QStringLiteral("Note"));
        QCOMPARE(box.text, QStringLiteral("Your file have been change. Do you want to save this file?"));
        QCOMPARE(box.icon, QMessageBox::Information);
        QCOMPARE(box.buttons.size(), 3);
        QVERIFY(box.buttons.contains(QMessageBox::Yes) && box.buttons.contains(QMessageBox::No) &&
                box.buttons.contains(QMessageBox::Cancel));
        QCOMPARE(fileDialogShown, saveAsShown);
        QVERIFY(answerer.Unexpected.isEmpty());
        // For example, "yes on untitled, save as cancelled" leaves no file, while the read-only
        // row keeps the file WriteCard made.
        QCOMPARE(QFile::exists(target), saved || readOnly);
        if (saved) {
            QVERIFY(!form.ObjMgr.Modified());
            ObjManager reread;
            QVERIFY(reread.LoadFromFile(Local(target)));
            QCOMPARE(reread.CardWidth(), 1200);
        }
    }

    // Each row runs New or Open on a modified card whose save is answered Yes but does not happen.
    void newAndOpenStopWhenTheCardWasNotSaved_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("new, save as cancelled") << "CmNew" << false;
        QTest::newRow("new, save fails") << "CmNew" << true;
        QTest::newRow("open, save as cancelled") << "CmOpen" << false;
        QTest::newRow("open, save fails") << "CmOpen" << true;
    }

    // Whatever the command, once the save did not happen the card keeps its size, its modified
    // flag and its name, and no template or open dialog follows.
    void newAndOpenStopWhenTheCardWasNotSaved()
    {
        QFETCH(QString, command);
        QFETCH(bool, readOnly);
        const QString target = Path("stop-" + command + ".ziv");
        QFile::remove(target);
        std::vector<std::string> errors;
        ErrorHandler previous = SetErrorHandler([&](const std::string& m) { errors.push_back(m); });

        TMainForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // A titled, read-only card makes Yes try a plain Save that fails. An untitled card makes
        // Yes open Save As, which is cancelled.
        if (readOnly) {
            WriteCard(target, 1000, 1500);
            QFile::setPermissions(target, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
            form.ObjMgr.SetFileName(Local(target));
        }
        form.ObjMgr.SetCardSize(1200, 900);

        // Yes to the question, then Cancel in Save As; any further dialog
        // (the template browser, the open dialog) is unexpected.
        ModalAnswerer answerer;
        SeenBox box;
        bool fileDialogShown = false;
        answerer.Answers.push_back(Press(QMessageBox::Yes, box));
        // No Save As is expected for the read-only card, so no answer is queued and a file dialog
        // would count as unexpected.
        if (!readOnly)
            answerer.Answers.push_back(CancelFileDialog(fileDialogShown));
        form.findChild<QAction*>(command)->trigger();

        SetErrorHandler(std::move(previous));
        QCOMPARE(box.text, QStringLiteral("Your file have been change. Do you want to save this file?"));
        QCOMPARE(fileDialogShown, !readOnly);
        QVERIFY2(answerer.Unexpected.isEmpty(), qPrintable(answerer.Unexpected.join(", ")));
        QCOMPARE(errors.size(), size_t(readOnly));
        QCOMPARE(form.ObjMgr.CardWidth(), 1200);
        QVERIFY(form.ObjMgr.Modified());
        // The untitled card stays untitled; the read-only one keeps its name.
        QCOMPARE(QString::fromStdString(form.ObjMgr.FileName()), readOnly ? target : QString());
    }

    // A card that was never changed closes at once; any question would land in Unexpected.
    void closingUnmodifiedCardAsksNothing()
    {
        TMainForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        ModalAnswerer answerer;
        QVERIFY(form.close());
        // Gives a dialog posted to the event loop time to appear before checking that none did.
        QTest::qWait(30);
        QVERIFY(answerer.Unexpected.isEmpty());
    }

    // Columns: action object name, menu text with its mnemonic, and all shortcuts joined by "; "
    // in portable form, empty where the item has none.
    void menusFollowCommandTable_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("shortcut");
        // The usual key first (the one the menu shows), then the item's own.
        QTest::newRow("undo") << "CmUndo1" << "&Undo" << "Ctrl+Z; Alt+Backspace";
        QTest::newRow("delete") << "CmDelete1" << "D&elete" << "Del";
        QTest::newRow("manual") << "CmHelp" << "&Manual..." << "F1";
        QTest::newRow("save as") << "CmSaveAs" << "Save &As..." << "Ctrl+Shift+S";
        QTest::newRow("background") << "CmChangeFormBitmap" << "&Change Layout(Background)..." << "";
        QTest::newRow("rotate") << "CmRotate90" << "&Revolve Image (Right 90 Degree)" << "";
        QTest::newRow("fit") << "CmFitInWindow" << "&Fill whole Window" << "Ctrl+0";
        QTest::newRow("popup bottom") << "CmObjectBottom2" << "Move Object to &Bottom Level" << "";
    }

    void menusFollowCommandTable()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QString, shortcut);
        TMainForm form;
        auto* action = form.findChild<QAction*>(name);
        QVERIFY(action);
        QCOMPARE(action->text(), caption);
        // listToString joins the sequences in the order the action holds them, so the first one is
        // the key the menu shows.
        QCOMPARE(QKeySequence::listToString(action->shortcuts(), QKeySequence::PortableText), shortcut);
    }

    // Checks the menu bar, the three menus, the pop-up menu and the three tool panels against
    // fixed lists, plus the sizes of the tool items.
    void commandLayout()
    {
        // The cards earlier tests opened would follow Exit.
        Dudodade::RecentCards.clear();
        // Saved before the form is built, because the File menu is made from the settings when the
        // form is constructed.
        Dudodade::SaveSettings();
        TMainForm form;
        QStringList titles;
        for (const QAction* a : form.menuBar()->actions())
            titles << a->text();
        QCOMPARE(titles, QStringList({"&File", "&Edit", "&Object", "&View", "&Help"}));

        QCOMPARE(Entries(form.findChild<QMenu*>("FileMenu")),
                 QStringList({"Initial (Hide)", "&New File...", "New &Folded Card...", "&Open File...", "&Save", "Save &As...", "-",
                              "&Layout setup (Size)...", "&Change Layout(Background)...", "-",
                              "Select &TWAIN Device...", "&Print...", "-", "Send &E-Mail...", "-", "E&xit"}));
        // The Initial item is in the menu but hidden.
        QVERIFY(!form.CmInitial->isVisible());
        QCOMPARE(Entries(form.findChild<QMenu*>("EditMenu")),
                 QStringList({"&Undo", "&Redo", "Cu&t", "&Copy", "&Paste", "D&elete", "-", "&Acquire Image File...", "Insert &Image File...",
                              "Insert Te&xt...", "-", "Move Object to &Upward Level", "Move Object to &Downward Level",
                              "Move Object to &Top Level", "Move Object to &Bottom Level"}));
        QCOMPARE(Entries(form.findChild<QMenu*>("ObjectMenu")),
                 QStringList({"Change &size...", "-", "Te&xt Property...", "-", "&Revolve Image (Right 90 Degree)",
                              "Image &Transparent...", "&Hue/Saturation Adjustment...",
                              "&Contrast/Brightness Adjustment...", "&Modify"}));
        QCOMPARE(Entries(form.PopupMenu1),
                 QStringList({"&Undo", "D&elete", "-", "Move Object to &Upward Level", "Move Object to &Downward Level",
                              "Move Object to &Top Level", "Move Object to &Bottom Level"}));

        QCOMPARE(Items(form.ToolPanel1),
                 QStringList({"New File", "Open File", "Save File", "Layout Setup (Size)", "Print", "Send E-Mail",
                              "Select TWAIN Device", "Delete", "Undo", "[zoom]", "Zoom In", "Zoom Out",
                              "Fill whole Screen"}));
        QCOMPARE(Items(form.ToolPanel2),
                 QStringList({"Input Image File from External Device", "Insert Image File", "Insert Text",
                              "Modify Text", "Right Revolve (90 Degree)", "Image Transparent",
                              "Hue/Saturation Adjustment", "Contrast/Brightness Adjustment", "Modify Image"}));
        QCOMPARE(Items(form.ToolPanel3),
                 QStringList({"Move Object to Top Level", "Move Object to Upward Level",
                              "Move Object to Downward Level", "Move Object to Bottom Level", "Change Objective Size",
                              "Chage Layout Background"}));
        QCOMPARE(form.ToolPanel1->height(), 45);
        QCOMPARE(form.RatioComboBox->width(), 66);
        QCOMPARE(form.RatioComboBox->currentText(), QStringLiteral("100%"));

        // Every button shows a picture of its own (a wrong resource path renders nothing).
        for (const auto* button : form.findChildren<TPictureButton*>()) {
            QCOMPARE(button->size(), QSize(40, 40));
            // Each button's picture is rendered at 28 by 28 and must draw something; the object
            // name in the message tells which one failed.
            QVERIFY2(HasInk(RenderSvgImage(button->Picture(), QSize(28, 28))), qPrintable(button->objectName()));
        }
    }

    // With a picture selected and the card modified, every command is on except the text ones, and
    // Save follows the modified flag.
    void commandsFollowTheSelectedPicture()
    {
        TMainForm form;
        auto picture = std::make_unique<ImageObject>();
        picture->Picture = Dib(4, 4, 24);
        picture->Width = picture->Height = 100;
        form.ObjMgr.Add(std::move(picture)); // selected, and the card is modified
        form.RefreshCommands();
        QVERIFY(form.CmSave->isEnabled());
        QVERIFY(form.SaveBtn->isEnabled());
        // A picture is selected: the text commands are the only ones off.
        for (QObject* o : std::initializer_list<QObject*>{form.CmTextProperties, form.TextPropertiesBtn})
            QVERIFY2(!Enabled(o), qPrintable(o->objectName()));
        for (QObject* o : std::initializer_list<QObject*>{form.CmZoomIn, form.ZoomOutBtn, form.CmFitInWindow,
                                                          form.CmSaveAs, form.CmExit, form.CmHelp, form.CmAbout,
                                                          form.CmNew, form.NewBtn, form.CmOpen, form.OpenBtn,
                                                          form.CmDelete1, form.CmDelete2, form.DeleteBtn,
                                                          form.CmRotate90, form.MaskBtn, form.CmObjectTop2,
                                                          form.CmPrint, form.PrintBtn, form.CmChangeFormBitmap,
                                                          form.ChangeFormBtn, form.CmSendMail, form.SendMailBtn,
                                                          form.CmInsertImage, form.CmInsertText, form.CmHSV,
                                                          form.CmInsertTWAIN, form.CmSelectTWAIN, form.CmResize})
            QVERIFY2(Enabled(o), qPrintable(o->objectName()));

        // Clearing the flag needs RefreshCommands before the states show it, because the states
        // are read at refresh.
        form.ObjMgr.SetModified(false);
        form.RefreshCommands();
        QVERIFY(!form.CmSave->isEnabled());
        QVERIFY(!form.SaveBtn->isEnabled());
    }

    // WantedCommandStates computes the five groups from the object manager alone: save, undo, any
    // selection, picture selected, text selected.
    void commandGroupsFollowTheSelection()
    {
        TMainForm form;
        auto states = [&] {
            const CommandStates c = WantedCommandStates(form.ObjMgr);
            return QList<bool>{c.Save, c.Undo, c.Selection, c.Picture, c.Text};
        };
        // Only the background.
        QCOMPARE(states(), (QList<bool>{false, false, false, false, false}));
        auto text = std::make_unique<TextObject>();
        text->Lines = {"Hello"};
        text->Width = text->Height = 200;
        form.ObjMgr.Add(std::move(text)); // an insertion can be undone
        // The new text is selected and modified and its insertion can be undone; the picture group
        // stays off.
        QCOMPARE(states(), (QList<bool>{true, true, true, false, true}));
        auto picture = std::make_unique<ImageObject>();
        picture->Picture = Dib(4, 4, 24);
        picture->Width = picture->Height = 100;
        form.ObjMgr.Add(std::move(picture));
        form.ObjMgr.MoveSelected(50, 50);
        QCOMPARE(states(), (QList<bool>{true, true, true, true, false}));
        // Index 0 is the background, so index 1 is the text that was added first; selecting it
        // turns the picture group off and the text group on.
        form.ObjMgr.Select(1);
        QCOMPARE(states(), (QList<bool>{true, true, true, false, true}));

        // The menu item and its button go together.
        form.RefreshCommands();
        QVERIFY(form.CmSave->isEnabled() && form.SaveBtn->isEnabled());
        form.ObjMgr.SetModified(false);
        form.RefreshCommands();
        QVERIFY(!form.CmSave->isEnabled() && !form.SaveBtn->isEnabled());
    }

    // Runs rotation, masking, stacking and deleting on a text below a 400 by 200 picture, each
    // step checked and then undone.
    void objectCommandsTurnMaskDeleteAndUndo()
    {
        TMainForm form;
        form.resize(800, 600);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto text = std::make_unique<TextObject>();
        text->Lines = {"below"};
        text->Width = text->Height = 300;
        form.ObjMgr.Add(std::move(text));
        auto picture = std::make_unique<ImageObject>();
        picture->Picture = Dib(400, 200, 24); // black
        picture->Left = 50;
        picture->Top = 60;
        picture->Width = 400;
        picture->Height = 200;
        form.ObjMgr.Add(std::move(picture));
        // Cleared so the rotation is what sets the flag again.
        form.ObjMgr.SetModified(false);
        auto selected = [&] { return form.ObjMgr.SelectedImage(); };
        // As after the repaint that follows every command.
        auto run = [&](QAction* command) {
            // Commands are refreshed before each trigger, because a command left disabled by an
            // old refresh would not run.
            form.RefreshCommands();
            command->trigger();
        };

        // A quarter turn about the top-left corner, undone whole.
        run(form.CmRotate90);
        // 400 by 200 turns into 200 by 400 about the top-left corner, so Left stays 50; the
        // picture data turns with it.
        QCOMPARE(selected()->Width, 200);
        QCOMPARE(selected()->Height, 400);
        QCOMPARE(selected()->Left, 50);
        QCOMPARE(selected()->Picture.Width(), 200);
        QVERIFY(form.ObjMgr.Modified());
        run(form.CmUndo1);
        QCOMPARE(selected()->Width, 400);
        QCOMPARE(selected()->Picture.Width(), 400);

        // A click on the picture in the mask dialog makes the black area transparent.
        ModalAnswerer answerer;
        answerer.Answers.push_back([](QWidget* w) {
            auto* d = qobject_cast<TMaskDlg*>(w);
            if (!d)
                return;
            // The click lands inside the black picture in the dialog's image box, which picks
            // black as the colour to mask.
            QTest::mouseClick(d->ImageBox, Qt::LeftButton, {}, QPoint(104, 104));
            d->OkBtn->click();
        });
        run(form.CmMask);
        QTRY_VERIFY(answerer.Answers.empty());
        QVERIFY(answerer.Unexpected.isEmpty());
        // The mask is one bit deep, and its pixel at 10,10 (inside the black area) reads 0.
        QCOMPARE(selected()->Mask.BitCount(), 1);
        QCOMPARE(selected()->Mask.GetPixel(10, 10), ColorRef(0));
        run(form.CmUndo1);
        QVERIFY(selected()->Mask.Empty());
        // Cancel changes nothing and records nothing.
        answerer.Answers.push_back([](QWidget* w) {
            if (auto* d = qobject_cast<TMaskDlg*>(w))
                d->CancelBtn->click();
        });
        run(form.CmMask);
        // Cancel leaves the mask empty; the next undo still has the stacking command to work on.
        QVERIFY(selected()->Mask.Empty());

        // Stacking, then Del in the zoom box edits its text, on the canvas deletes.
        run(form.CmObjectBottom1);
        // Bottom level is index 1, just above the background at 0, so the picture now lies under
        // the text.
        QCOMPARE(form.ObjMgr.SelectedIndex(), 1);
        QCOMPARE(form.ObjMgr.Item(1)->Kind, KindImage);
        // The window must be active before key clicks, so the Delete key reaches the focused
        // widget.
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        form.RatioComboBox->setFocus();
        form.RatioComboBox->lineEdit()->setCursorPosition(0);
        const QString zoom = form.RatioComboBox->currentText();
        // Through the window, where shortcuts are matched as a user's key would be.
        QTest::keyClick(form.windowHandle(), Qt::Key_Delete);
        // With the zoom combo's editor focused and the cursor at 0, Delete removes the first
        // character of its text, and no object is deleted.
        QCOMPARE(form.ObjMgr.Count(), 3);
        QCOMPARE(form.RatioComboBox->currentText(), zoom.mid(1));
        form.PaintClient->setFocus();
        // Refreshed so that the delete command is on before the key reaches the canvas.
        form.RefreshCommands();
        QTest::keyClick(form.windowHandle(), Qt::Key_Delete);
        // The selected picture is gone, so index 1 is now the text; the undo after it brings back
        // three objects.
        QCOMPARE(form.ObjMgr.Count(), 2);
        QCOMPARE(form.ObjMgr.Item(1)->Kind, KindText);
        run(form.CmUndo1);
        QCOMPARE(form.ObjMgr.Count(), 3);
    }

    // Points InstallDir at a scratch folder that holds one 3000 by 1000 template, so the list of
    // templates is known.
    void newThenCancelLeavesBlankUntitledCard()
    {
        InstallDir = Local(Path("install/"));
        QDir().mkpath(Path("install/Template"));
        WriteCard(Path("install/Template/wide.ziv"), 3000, 1000);
        WriteCard(Path("previous.ziv"), 1200, 900);

        TMainForm form;
        form.resize(800, 600);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(form.ObjMgr.LoadFromFile(Local(Path("previous.ziv"))));
        form.Controller->SetZoom(400);
        // 400% on the loaded 1200 by 900 card needs scrolling, so a later Fitted result must come
        // from New.
        QVERIFY(!Fitted(form));

        ModalAnswerer answerer;
        QStringList listed;
        answerer.Answers.push_back([&](QWidget* w) {
            auto* d = qobject_cast<TSelTemplateDlg*>(w);
            if (!d)
                return;
            for (const TemplateEntry& t : d->Templates)
                listed << QString::fromStdString(t.Path);
            d->CloseBtn->click();
        });
        // The loaded card was not modified, so New asks nothing; the only dialog is the template
        // list.
        form.CmNewClick();
        QVERIFY(answerer.Unexpected.isEmpty());
        QCOMPARE(listed, QStringList({Path("install/Template/wide.ziv")}));
        QCOMPARE(form.ObjMgr.CardWidth(), 1000);
        QCOMPARE(form.ObjMgr.CardHeight(), 1500);
        QVERIFY(!form.ObjMgr.Modified());
        // Untitled: a Save now must not overwrite the previous card.
        QVERIFY(form.ObjMgr.FileName().empty());
        QVERIFY(form.windowTitle().startsWith("Morvaine - [Noname][*]("));
        QVERIFY(Fitted(form));
        QVERIFY(form.Controller->CurrentZoom() < 400);
    }

    // Load picks the selected template, which is the only one in the folder, 3000 wide. It must
    // come in untitled so that a Save does not overwrite the template or previous.ziv.
    void newLoadsTemplateAsUntitledCard()
    {
        InstallDir = Local(Path("install/"));
        QDir().mkpath(Path("install/Template"));
        WriteCard(Path("install/Template/wide.ziv"), 3000, 1000);
        TMainForm form;
        form.resize(800, 600);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // A name is set by hand only to show that New drops it.
        form.ObjMgr.SetFileName(Local(Path("previous.ziv")));

        ModalAnswerer answerer;
        answerer.Answers.push_back([](QWidget* w) {
            if (auto* d = qobject_cast<TSelTemplateDlg*>(w))
                d->LoadBtn->click();
        });
        form.NewBtn->click();
        QVERIFY(answerer.Unexpected.isEmpty());
        QCOMPARE(form.ObjMgr.CardWidth(), 3000);
        QVERIFY(form.ObjMgr.FileName().empty());
        QVERIFY(!form.ObjMgr.Modified());
        QVERIFY(form.windowTitle().startsWith("Morvaine - [Noname][*]("));
        QVERIFY(Fitted(form));
    }

    void saveOnUntitledCardIsSaveAs()
    {
        QDir().mkpath(Path("cards"));
        // Dudodade::OpenPath is set after the form, because the constructor would overwrite it
        // with the stored setting.
        TMainForm form; // loads the settings, OpenPath among them
        Dudodade::OpenPath = Local(Path("cards"));
        form.ObjMgr.SetCardSize(1200, 900);
        form.RefreshCommands();
        ModalAnswerer answerer;
        SeenSaveDialog seen;
        // Rejects Save As after recording it, so the card stays unsaved.
        answerer.Answers.push_back(ChooseFile({}, &seen));
        form.SaveBtn->click();
        QVERIFY(answerer.Unexpected.isEmpty());
        QCOMPARE(seen.directory, Path("cards"));
        QCOMPARE(seen.proposed, QStringLiteral("Noname"));
        // The filter order is the order the dialog lists the formats in: card first, then the
        // picture formats and PDF.
        QCOMPARE(seen.filters, QStringList({"Object script(*.ziv)", "Bitmap file(*.bmp)", "JPEG file(*.jpg)",
                                            "PNG file(*.png)", "PDF file(*.pdf)"}));
        QVERIFY(form.ObjMgr.Modified());

        // A titled card proposes its own name in its own folder.
        form.ObjMgr.SetFileName(Local(Path("elsewhere/mine.ziv")));
        QDir().mkpath(Path("elsewhere"));
        // Recorded into the same SeenSaveDialog, whose fields this second dialog overwrites.
        answerer.Answers.push_back(ChooseFile({}, &seen));
        form.CmSaveAsClick();
        QCOMPARE(seen.directory, Path("elsewhere"));
        QCOMPARE(seen.proposed, QStringLiteral("mine.ziv"));
    }

    // Save As to a picture writes only the picture: the card keeps its name and its modified flag,
    // and kept.ziv is never created.
    void saveAsBitmapExportsAndKeepsTheCard()
    {
        QDir().mkpath(Path("export"));
        TMainForm form;
        form.ObjMgr.SetFileName(Local(Path("kept.ziv")));
        form.ObjMgr.SetModified(true);
        ModalAnswerer answerer;
        // The upper-case extension is chosen on purpose and must still be taken as a bitmap.
        answerer.Answers.push_back(ChooseFile(Path("export/card.BMP")));
        // The resolution asked for pictures, left at its default.
        answerer.Answers.push_back([](QWidget* w) {
            // The next modal after the file dialog is the picture resolution dialog; its OK button
            // accepts the default.
            if (auto* d = qobject_cast<QDialog*>(w))
                d->findChild<QPushButton*>("OKBtn")->click();
        });
        form.CmSaveAsClick();
        QVERIFY(answerer.Unexpected.isEmpty());

        QFile file(Path("export/card.BMP"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bmp = file.readAll();
        QCOMPARE(bmp.left(2), QByteArray("BM"));
        // In the bitmap info header, offset 18 holds the width and 22 the height. A blank card
        // gives 590 by 885, and an unsigned 885 also shows that the height is stored as positive.
        QCOMPARE(Le32At(bmp, 18), 590u);
        QCOMPARE(Le32At(bmp, 22), 885u);
        // Offsets 38 and 42 hold the pixels per metre across and down; 150 / 0.0254 = 5905.5,
        // which is written as 5905.
        QCOMPARE(Le32At(bmp, 38), 5905u);
        QCOMPARE(Le32At(bmp, 42), 5905u);
        // The card stays as it was: same name, still modified.
        QCOMPARE(QString::fromStdString(form.ObjMgr.FileName()), Path("kept.ziv"));
        QVERIFY(form.ObjMgr.Modified());
        // The export folder becomes the remembered folder even though the card was not saved
        // there.
        QCOMPARE(QString::fromStdString(Dudodade::OpenPath), Path("export"));
        QVERIFY(!QFile::exists(Path("kept.ziv")));
    }

    // SaveAsTo skips the file dialog, so each format can be written and read back directly.
    void saveAsPicturesAndOtherNames()
    {
        QDir().mkpath(Path("pictures"));
        std::vector<std::string> errors;
        ErrorHandler previous = SetErrorHandler([&](const std::string& m) { errors.push_back(m); });
        TMainForm form;
        form.ObjMgr.SetCardSize(1500, 1000);
        for (const char* name : {"card.png", "card.jpg", "card.jpeg"}) {
            form.SaveAsTo(Path("pictures/") + name);
            TPMultiImage written;
            written.LoadFromFile(Local(Path("pictures/") + name));
            // A 1500 by 1000 card at 150 dpi gives 1500 × 150 / 254 = 885.8 and 1000 × 150 / 254 =
            // 590.5, both truncated.
            QCOMPARE(written.Picture().Width(), 885);
            QCOMPARE(written.Picture().Height(), 590);
            // 150 pixels per inch; JPEG keeps whole dots per inch, read back as 5906 per metre.
            QVERIFY(std::abs(written.Picture().XPelsPerMeter - 5905) <= 1);
        }
        QVERIFY(errors.empty());
        QVERIFY(form.ObjMgr.FileName().empty());
        // A PDF of the card's own size, the card untouched.
        form.ObjMgr.SetModified(true);
        // Upper-case extension again; the PDF needs no resolution dialog.
        form.SaveAsTo(Path("pictures/card.PDF"));
        QVERIFY(errors.empty());
        QFile pdf(Path("pictures/card.PDF"));
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        const QByteArray bytes = pdf.readAll();
        QVERIFY(bytes.startsWith("%PDF-"));
        // The page size in points: 1500 × 72 / 254 = 425.19685 and 1000 × 72 / 254 = 283.464567.
        QVERIFY(bytes.contains("/MediaBox [ 0 0 425.19685 283.464567 ]"));
        QVERIFY(form.ObjMgr.FileName().empty());
        QVERIFY(form.ObjMgr.Modified());

        // Another extension: a clear message, no file, the folder still remembered.
        Dudodade::OpenPath = "/";
        // OpenPath was set to "/" just before, so the final check shows the refused save still
        // records the folder.
        form.SaveAsTo(Path("pictures/card.gif"));
        QCOMPARE(errors.size(), size_t(1));
        QVERIFY(QString::fromStdString(errors[0]).contains(".bmp, .jpg, .png or .pdf"));
        QVERIFY(!QFile::exists(Path("pictures/card.gif")));
        QCOMPARE(QString::fromStdString(Dudodade::OpenPath), Path("pictures"));
        SetErrorHandler(std::move(previous));
    }

    // Saving the card under a new .ziv name renames it; a failed save must not.
    void saveAsCardRenamesIt()
    {
        std::vector<std::string> errors;
        ErrorHandler previous = SetErrorHandler([&](const std::string& m) { errors.push_back(m); });
        TMainForm form;
        form.ObjMgr.SetCardSize(1500, 1000);
        form.SaveAsTo(Path("renamed.ziv"));
        QCOMPARE(QString::fromStdString(form.ObjMgr.FileName()), Path("renamed.ziv"));
        QVERIFY(!form.ObjMgr.Modified());
        QVERIFY(form.windowTitle().startsWith("Morvaine - " + Path("renamed.ziv") + "[*]("));
        ObjManager reread;
        QVERIFY(reread.LoadFromFile(Local(Path("renamed.ziv"))));
        QCOMPARE(reread.CardWidth(), 1500);

        // A save that fails keeps the name the card really has on disk.
        form.ObjMgr.SetCardSize(1000, 1000);
        // The folder does not exist, so writing fails and exactly one error is reported.
        form.SaveAsTo(Path("no/such/folder/card.ziv"));
        QCOMPARE(errors.size(), size_t(1));
        QCOMPARE(QString::fromStdString(form.ObjMgr.FileName()), Path("renamed.ziv"));
        QVERIFY(form.ObjMgr.Modified());
        SetErrorHandler(std::move(previous));
    }

    // The open dialog starts in the remembered folder. The first card listed is opened on OK, a
    // non-card file leaves a blank untitled card, and Cancel keeps everything as it was.
    void openLoadsTheChosenCard()
    {
        QDir().mkpath(Path("open"));
        WriteCard(Path("open/b.ziv"), 1500, 1000);
        // a.ziv is written after b.ziv, so taking it as the first card shows the list is not in
        // creation order.
        WriteCard(Path("open/a.ziv"), 900, 550);
        {
            QFile fake(Path("open/c.ziv"));
            QVERIFY(fake.open(QIODevice::WriteOnly));
            fake.write("no card");
        }
        TMainForm form;
        Dudodade::OpenPath = Local(Path("open"));
        form.resize(800, 600);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        ModalAnswerer answerer;
        QString shownFolder;
        // OK right away takes the first card of the remembered folder.
        answerer.Answers.push_back([&](QWidget* w) {
            if (auto* d = qobject_cast<TOpenZIVDlg*>(w)) {
                shownFolder = QString::fromStdString(d->Directory());
                d->OKBtn->click();
            }
        });
        form.OpenBtn->click();
        QCOMPARE(shownFolder, Path("open"));
        QCOMPARE(QString::fromStdString(form.ObjMgr.FileName()), Path("open/a.ziv"));
        QCOMPARE(form.ObjMgr.CardWidth(), 900);
        QVERIFY(Fitted(form));
        QVERIFY(form.windowTitle().startsWith("Morvaine - " + Path("open/a.ziv") + "[*]("));

        // A file that is not a card: blank and untitled, never the old name.
        answerer.Answers.push_back([&](QWidget* w) {
            if (auto* d = qobject_cast<TOpenZIVDlg*>(w)) {
                // Row 2 is the third entry, c.ziv, whose content is not a card.
                d->FileListBox1->setCurrentRow(2);
                d->OKBtn->click();
            }
        });
        form.CmOpen->trigger();
        QCOMPARE(form.ObjMgr.CardWidth(), 1000);
        QVERIFY(form.ObjMgr.FileName().empty());
        QVERIFY(form.windowTitle().startsWith("Morvaine - [Noname][*]("));

        // Cancel changes nothing, not even the remembered folder.
        form.ObjMgr.SetModified(false);
        // The flag was cleared just before, so Open asks no save question first. The dialog is
        // pointed at another folder and then cancelled.
        answerer.Answers.push_back([&](QWidget* w) {
            if (auto* d = qobject_cast<TOpenZIVDlg*>(w)) {
                d->SetDirectory(Local(scratch_.path()));
                d->CancelBtn->click();
            }
        });
        form.CmOpenClick();
        // The folder shown in a cancelled dialog is not remembered.
        QCOMPARE(QString::fromStdString(Dudodade::OpenPath), Path("open"));
        QVERIFY(answerer.Unexpected.isEmpty());
    }

    // Cursor numbers 1 to 5 are drawn bitmaps with visible pixels; number 6 falls back to the
    // arrow.
    void cursorsAreRegistered()
    {
        for (int number = 1; number <= 5; ++number) {
            const QCursor& c = Cursors::Get(number);
            QCOMPARE(c.shape(), Qt::BitmapCursor);
            QVERIFY(HasInk(c.pixmap().toImage()));
        }
        QCOMPARE(Cursors::Get(3).hotSpot(), QPoint(16, 16));
        QCOMPARE(Cursors::Get(6).shape(), Qt::ArrowCursor);
    }

    void aboutBox()
    {
        // The first field is padded to width two with a space and the others with zeros, as the 1
        // and the 12 show.
        QCOMPARE(FormatVersion(1, 2, 3, 4), QStringLiteral(" 1.02.03.04"));
        QCOMPARE(FormatVersion(12, 0, 17, 0), QStringLiteral("12.00.17.00"));
        // A bare mail address becomes a mailto link, while a web address is kept as given.
        QCOMPARE(LinkTarget("hello@morvaine.example"), QStringLiteral("mailto:hello@morvaine.example"));
        QCOMPARE(LinkTarget("https://morvaine.example"), QStringLiteral("https://morvaine.example"));

        TAboutBox box;
        QCOMPARE(box.windowTitle(), QStringLiteral("About"));
        QCOMPARE(box.size(), QSize(297, 284));
        QCOMPARE(box.Version->text(), ProgramVersion());
        QVERIFY(box.Notice->text().contains("GNU GPL version 3 or later"));
        QCOMPARE(box.Banner->size(), QSize(277, 29));
        // The banner text ends with a space, as SetText gives it in the scroll test below.
        QVERIFY(box.Banner->Text().endsWith(' '));
    }

    // Checks the banner's timing: the offset moves left one pixel every 31 steps, starting at the
    // banner width.
    void bannerScrollsOnePixelEvery31Steps()
    {
        TScrollBanner banner;
        banner.resize(277, 29);
        banner.SetText("Morvaine");
        QCOMPARE(banner.Text(), QStringLiteral("Morvaine "));
        // The text starts just past the right edge, at offset 277 for a 277-pixel banner.
        QCOMPARE(banner.Offset(), 277);
        for (int i = 0; i < 30; ++i)
            banner.Step();
        QCOMPARE(banner.Offset(), 277);
        banner.Step();
        QCOMPARE(banner.Offset(), 276);
        // Runs off the left edge, then starts again at the right one.
        const int pixels = 276 + banner.TextWidth();
        // For example, from 276, (276 + TextWidth) pixels at 31 steps each reach -TextWidth, where
        // the text has just left the left edge.
        for (int i = 0; i < pixels * 31; ++i)
            banner.Step();
        QCOMPARE(banner.Offset(), -banner.TextWidth());
        for (int i = 0; i < 31; ++i)
            banner.Step();
        // 31 more steps after that wrap the offset back to the full width.
        QCOMPARE(banner.Offset(), 277);
    }

    // The two rows put the templates either under InstallDir or under DataDir with InstallDir
    // elsewhere.
    void cardsOfAnInstalledProgramAreNotWrittenBack_data()
    {
        // The templates beside the program, or in a data folder of their own
        // as the package installs them.
        QTest::addColumn<bool>("separateData");
        QTest::newRow("beside the program") << false;
        QTest::newRow("in the data folder") << true;
    }

    // A modified card loaded from the installed templates must never be written into the installed
    // folder, by Save or by Save As to any name or format there.
    void cardsOfAnInstalledProgramAreNotWrittenBack()
    {
        QFETCH(bool, separateData);
        // Installed: no build tree above the program's folder; the tests run
        // as root, who could write there.
        QTemporaryDir installed;
        QTemporaryDir program;
        QVERIFY(installed.isValid() && program.isValid());
        // The globals are saved so they can be put back before the checks; a failing QCOMPARE
        // returns at once.
        const std::string previousInstallDir = InstallDir;
        const std::string previousDataDir = DataDir;
        InstallDir = Local(separateData ? program.path() : installed.path()) + "/";
        // An empty DataDir leaves the content in InstallDir.
        DataDir = separateData ? Local(installed.path()) + "/" : std::string();
        QDir().mkpath(installed.filePath("Template"));
        const QString shipped = installed.filePath("Template/birthday.ziv");
        WriteCard(shipped, 1000, 1500);
        QDir().mkpath(Path("mine"));
        std::vector<std::string> errors;
        ErrorHandler previous = SetErrorHandler([&](const std::string& m) { errors.push_back(m); });

        TMainForm form;
        Dudodade::OpenPath = Local(Path("mine"));
        QVERIFY(form.ObjMgr.LoadFromFile(Local(shipped)));
        form.ObjMgr.SetCardSize(1200, 900);
        // Save proposes the card's name in the user's folder.
        ModalAnswerer answerer;
        SeenSaveDialog seen;
        answerer.Answers.push_back(ChooseFile({}, &seen));
        // The card has a name, yet Save opens a dialog in the user's folder with the card's name
        // instead of writing over the template.
        form.CmSaveClick();
        QCOMPARE(seen.directory, Path("mine"));
        QCOMPARE(seen.proposed, QStringLiteral("birthday.ziv"));
        // Chosen in the program's folder anyway: refused.
        for (const QString& chosen : {shipped, installed.filePath("Template/copy.ziv"), installed.filePath("x.bmp")})
            form.SaveAsTo(chosen);
        // The handler and globals are put back before any check, so a failure here leaves no test
        // state changed.
        SetErrorHandler(std::move(previous));
        InstallDir = previousInstallDir;
        DataDir = previousDataDir;
        QVERIFY(answerer.Unexpected.isEmpty());
        // One error for each refused target: the template itself, a new name in Template, and a
        // bitmap at the top of the folder.
        QCOMPARE(errors.size(), size_t(3));
        QCOMPARE(QString::fromStdString(errors[0]),
                 "Cannot create file \"" + shipped + "\". Files are not saved in the program's folder \"" +
                     installed.path() + "/\"; choose another folder.");
        QVERIFY(form.ObjMgr.Modified());
        QCOMPARE(QString::fromStdString(form.ObjMgr.FileName()), shipped);
        ObjManager untouched;
        QVERIFY(untouched.LoadFromFile(Local(shipped)));
        QCOMPARE(untouched.CardWidth(), 1000);
        // Only the template remains in Template and no file at all at the top, so none of the
        // three refused saves left a file behind.
        QCOMPARE(QDir(installed.filePath("Template")).entryList(QDir::Files | QDir::Hidden), QStringList{"birthday.ziv"});
        QCOMPARE(QDir(installed.path()).entryList(QDir::Files | QDir::Hidden), QStringList{});
    }

    // Builds a small manual with a too-wide picture under a scratch InstallDir, then opens,
    // reopens and loses it.
    void helpShowsTheManualInItsOwnWindow()
    {
        const std::string previousInstallDir = InstallDir;
        InstallDir = Local(Path("help/"));
        QDir().mkpath(Path("help/Morvaine-manual"));
        QImage wide(1200, 300, QImage::Format_RGB32);
        wide.fill(Qt::darkCyan);
        QVERIFY(wide.save(Path("help/Morvaine-manual/wide.png")));
        {
            QFile page(Path("help/Morvaine.html"));
            QVERIFY(page.open(QIODevice::WriteOnly));
            page.write("<html><head><title>Morvaine manual</title></head><body><h1>Making cards</h1>"
                       "<p><a href=\"#print\">Printing</a></p><img src=\"Morvaine-manual/wide.png\">"
                       "<h2 id=\"print\">Printing</h2></body></html>");
        }
        TMainForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        ModalAnswerer answerer;
        // The manual opens as a separate, non-modal window that belongs to the form, so findChild
        // finds it.
        form.CmHelp->trigger();
        auto* manual = form.findChild<TManualForm*>();
        QVERIFY(manual);
        QVERIFY(manual->isVisible());
        QVERIFY(manual->isWindow());
        QVERIFY(manual->Browser->toPlainText().contains("Making cards"));
        // Its pictures come from beside the page, scaled to the page's width.
        const QVariant picture =
            manual->Browser->document()->resource(QTextDocument::ImageResource, QUrl("Morvaine-manual/wide.png"));
        // The 1200 by 300 picture keeps its shape when scaled down to MaxPictureWidth; the test
        // expects 190 as the height that results.
        QCOMPARE(picture.value<QImage>().size(), QSize(TManualForm::MaxPictureWidth, 190));
        // Asked again, the same window comes to the front.
        manual->close();
        form.CmHelpClick();
        // Help reuses the closed window instead of making a second one.
        QCOMPARE(form.findChildren<TManualForm*>().size(), 1);
        QVERIFY(manual->isVisible());

        // A manual that is not there is reported, and no window opens.
        manual->close();
        QFile::remove(Path("help/Morvaine.html"));
        SeenBox box;
        answerer.Answers.push_back(Press(QMessageBox::Ok, box));
        form.CmHelpClick();
        // Restored before the checks, as in the installed-program test.
        InstallDir = previousInstallDir;
        QVERIFY(answerer.Unexpected.isEmpty());
        QCOMPARE(box.text, "The manual \"" + Path("help/Morvaine.html") + "\" cannot be found.");
        QVERIFY(!manual->isVisible());
    }

    void installDirIsExecutableFolder()
    {
        // The folder keeps its trailing slash, and a program at the root gives "/".
        QCOMPARE(InstallDirOf("/opt/morvaine/bin/morvaine"), std::string("/opt/morvaine/bin/"));
        QCOMPARE(InstallDirOf("/morvaine"), std::string("/"));
        QVERIFY(TMainForm::HelpFilePath().endsWith("/Morvaine.html"));
    }

    // Columns: the configured data folder, empty in the build tree, and the content folder
    // expected from it.
    void contentFolderIsConfiguredOrInstallDir_data()
    {
        QTest::addColumn<QString>("configured");
        QTest::addColumn<QString>("expected");
        QTest::newRow("build tree") << "" << "/home/me/morvaine/build/";
        QTest::newRow("package") << "/usr/share/morvaine" << "/usr/share/morvaine/";
        QTest::newRow("trailing slash kept") << "/opt/cards/" << "/opt/cards/";
    }

    void contentFolderIsConfiguredOrInstallDir()
    {
        QFETCH(QString, configured);
        QFETCH(QString, expected);
        // An empty configured folder falls back to the given folder; otherwise a trailing slash is
        // added where missing.
        QCOMPARE(QString::fromStdString(ConfiguredDirOr(configured.toStdString(), "/home/me/morvaine/build/")),
                 expected);
        const std::string previous = InstallDir;
        InstallDir = "/home/me/morvaine/build/";
        // ContentDir must give the same answer when reading DataDir and InstallDir.
        DataDir = configured.toStdString();
        QCOMPARE(QString::fromStdString(ContentDir()), expected);
        DataDir.clear();
        InstallDir = previous;
    }

    // When DataDir is set, only its Template folder is listed, so the stray card beside the
    // program is not offered.
    void newListsTemplatesOfTheDataFolder()
    {
        // Installed: the program's folder has no content, the data folder has.
        InstallDir = Local(Path("bin/"));
        QDir().mkpath(Path("bin/Template"));
        WriteCard(Path("bin/Template/stray.ziv"), 3000, 1000);
        // Set without a trailing slash; the listed path still comes out with the separator in
        // place.
        DataDir = Local(Path("share/morvaine"));
        QDir().mkpath(Path("share/morvaine/Template"));
        WriteCard(Path("share/morvaine/Template/tall.ziv"), 1000, 3000);

        TMainForm form;
        ModalAnswerer answerer;
        QStringList listed;
        answerer.Answers.push_back([&](QWidget* w) {
            auto* d = qobject_cast<TSelTemplateDlg*>(w);
            if (!d)
                return;
            for (const TemplateEntry& t : d->Templates)
                listed << QString::fromStdString(t.Path);
            d->CloseBtn->click();
        });
        form.CmNewClick();
        DataDir.clear();
        QVERIFY(answerer.Unexpected.isEmpty());
        QCOMPARE(listed, QStringList({Path("share/morvaine/Template/tall.ziv")}));
    }
};

// Creates the QApplication and runs every private slot in order of declaration.
QTEST_MAIN(MainFormTest)
#include "MainFormTest.moc"
