// SPDX-License-Identifier: GPL-3.0-or-later
// Files: the cards last used in the File menu, the export resolution, the
// system file dialog's answers and backgrounds from the user's own pictures.
#include "app/AppGlobals.h"
#include "app/TMainForm.h"
#include "dialogs/SystemFileDialog.h"
#include "dialogs/TInsImageDlg.h"
#include "dialogs/TNewFormDlg.h"
#include "dialogs/TOpenZIVDlg.h"
#include "mail/Dudodade.h"
#include "platform/ErrorDisplay.h"

#include "app/WindowTestSupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QFileSystemModel>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QFileDialog>
#include <QLineEdit>
#include <QRadioButton>
#include <QtEndian>
#include <QMenu>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QtTest>

using namespace morvaine;
using morvaine::test::ModalAnswerer;

namespace {

// Checks how the main window handles files: the numbered recent-card entries at the end of the
// File menu, the resolution asked before a picture export, backgrounds taken from the user's own
// photos, the preview pane of the system file dialog, and the Browse buttons of the open and
// insert dialogs. Local turns a Qt path into the local 8-bit encoding that the program's
// std::string calls take. RecentEntries reads the captions of the recent items, skipping
// separators. Each test builds its own TMainForm, answers its modal dialogs with callbacks pushed
// onto a ModalAnswerer, and checks that its Unexpected list stays empty. initTestCase gives every
// window private settings and a HOME inside the scratch folder.
std::string Local(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

// The File menu's numbered entries, in order.
QStringList RecentEntries(const TMainForm& form)
{
    QStringList out;
    for (const QAction* a : form.RecentCardItems)
        if (!a->isSeparator())
            out << a->text();
    return out;
}

} // namespace

class FilesTest : public QObject {
    Q_OBJECT

    QTemporaryDir scratch_;

    QString Path(const QString& name) const { return scratch_.filePath(name); }

    // Writes an empty card of the given size; the tests tell cards apart by width alone. For
    // example, c6 is 1006 wide.
    void WriteCard(const QString& path, int32_t width, int32_t height)
    {
        ObjManager card;
        card.SetCardSize(width, height);
        card.SaveToFile(Local(path));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(scratch_.isValid());
        test::UsePrivateSettings(scratch_.path());
        // A HOME inside the scratch folder lets the last test see recent-card captions shortened
        // to ~/.
        qputenv("HOME", QFile::encodeName(Path("home")));
        TMainForm::QueueStartUpCommand = false;
    }

    void recentCardsOutliveTheWindowAndLoseMissingFiles()
    {
        // Ten cards, c1 to c10, each 1000 + i wide; c10 is never opened.
        QDir().mkpath(Path("cards"));
        for (int i = 1; i <= 10; ++i)
            WriteCard(Path("cards/c%1.ziv").arg(i), 1000 + i, 1500);
        {
            TMainForm form;
            QVERIFY(form.RecentCardItems.isEmpty());
            // Saved, then opened: each goes on top; the third is opened twice.
            form.SaveAsTo(Path("cards/c1.ziv"));
            // Loaded straight through ObjMgr and not through the window, c2 never reaches the
            // list, and the expected list below skips it.
            QVERIFY(form.ObjMgr.LoadFromFile(Local(Path("cards/c2.ziv"))));
            for (int i : {3, 4, 5, 6, 7, 8, 9, 3})
                form.RunInitialCommand({Path("cards/c%1.ziv").arg(i)});
            // A picture export is not a card.
            form.SaveAsTo(Path("cards/picture.png"));
            // The list is newest first. c3, opened again last, moves to the top instead of
            // appearing twice, giving 3, 9, 8, 7, 6, 5, 4 and then c1 from the save. Each caption
            // is "&n " and the path, with n counting from 1.
            QStringList expected;
            for (int i : {3, 9, 8, 7, 6, 5, 4, 1})
                expected << QStringLiteral("&%1 ").arg(expected.size() + 1) + Path("cards/c%1.ziv").arg(i);
            QCOMPARE(RecentEntries(form), expected);
            // At the end of the File menu, behind a separator.
            QCOMPARE(form.FileMenu->actions().mid(form.FileMenu->actions().size() - 9),
                     QList<QAction*>(form.RecentCardItems));
            // RecentCardItems holds the separator first and then the eight entries, which is why
            // the menu's last nine actions equal it.
            QVERIFY(form.RecentCardItems.first()->isSeparator());
        } // the window closes and writes the settings

        // Removed only after the first window wrote its settings, so the second window still lists
        // c9 at &2.
        QVERIFY(QFile::remove(Path("cards/c9.ziv")));
        TMainForm form;
        QCOMPARE(RecentEntries(form).size(), 8);
        QCOMPARE(RecentEntries(form)[1], "&2 " + Path("cards/c9.ziv"));

        // The missing card: a message, and it leaves the list.
        ModalAnswerer answerer;
        QString message;
        answerer.Answers.push_back([&](QWidget* w) {
            if (auto* box = qobject_cast<QMessageBox*>(w)) {
                message = box->text();
                box->accept();
            }
        });
        // Index 0 is the separator, so index 2 is the &2 entry, c9.
        form.RecentCardItems[2]->trigger();
        QVERIFY(answerer.Unexpected.isEmpty());
        QCOMPARE(message, "The card \"" + Path("cards/c9.ziv") +
                              "\" cannot be found. It has been removed from the list of recent cards.");
        QCOMPARE(RecentEntries(form).size(), 7);
        QCOMPARE(RecentEntries(form)[1], "&2 " + Path("cards/c8.ziv"));
        // The failed open leaves the window's card alone, still 1000 wide.
        QCOMPARE(form.ObjMgr.CardWidth(), 1000);

        // A card that is there opens as Open opens it, and moves to the top.
        form.RecentCardItems[4]->trigger(); // &4: c6
        QCOMPARE(QString::fromStdString(form.ObjMgr.FileName()), Path("cards/c6.ziv"));
        QCOMPARE(form.ObjMgr.CardWidth(), 1006);
        QCOMPARE(RecentEntries(form).first(), "&1 " + Path("cards/c6.ziv"));
        // Opening from the list also moves the folder the Open dialog starts in, as
        // Dudodade::OpenPath shows.
        QCOMPARE(QString::fromStdString(Dudodade::OpenPath), Path("cards"));

        // A modified card asks first; Cancel keeps it.
        form.ObjMgr.SetCardSize(700, 700);
        answerer.Answers.push_back([&](QWidget* w) {
            if (auto* box = qobject_cast<QMessageBox*>(w))
                box->button(QMessageBox::Cancel)->click();
        });
        form.RecentCardItems[2]->trigger();
        // Seen still counts the missing-card message, so two means the save question was the only
        // new dialog.
        QCOMPARE(answerer.Seen.size(), 2);
        QCOMPARE(form.ObjMgr.CardWidth(), 700);
        QVERIFY(answerer.Unexpected.isEmpty());
    }

    void saveAsPictureAsksTheResolution_data()
    {
        QTest::addColumn<QString>("button"); // pressed in the resolution dialog
        QTest::addColumn<int>("width");      // 0: nothing written
        QTest::addColumn<int>("height");
        QTest::addColumn<uint32_t>("pelsPerMeter");
        // The card is 508 x 254 units, two inches by one, so 150 pixels per inch gives 300 x 150.
        // The BMP header stores pixels per metre: 150 / 0.0254 = 5905.5, kept as 5905. In the same
        // way, 300 and 600 per inch give 11811 and 23622.
        QTest::newRow("default") << "OKBtn" << 300 << 150 << 5905u;
        QTest::newRow("300") << "Resolution300" << 600 << 300 << 11811u;
        QTest::newRow("600") << "Resolution600" << 1200 << 600 << 23622u;
        // Cancel in the resolution dialog writes no file and leaves the Open folder where it was.
        QTest::newRow("cancelled") << "CancelBtn" << 0 << 0 << 0u;
    }

    void saveAsPictureAsksTheResolution()
    {
        QFETCH(QString, button);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(uint32_t, pelsPerMeter);
        // Each row writes its own file, named after its data tag, so a file from an earlier row
        // cannot pass a later row's checks.
        const QString file = Path("export-%1.bmp").arg(QTest::currentDataTag());
        TMainForm form;
        form.ObjMgr.SetCardSize(508, 254); // two inches by one
        const QString before = QString::fromStdString(Dudodade::OpenPath);
        ModalAnswerer answerer;
        // First the save dialog: the name is typed into its own line edit and the dialog accepted,
        // as a user would.
        answerer.Answers.push_back([&](QWidget* w) {
            if (auto* d = qobject_cast<QFileDialog*>(w)) {
                d->setDirectory(QFileInfo(file).absolutePath());
                d->findChild<QLineEdit*>("fileNameEdit")->setText(QFileInfo(file).fileName());
                static_cast<QDialog*>(d)->accept();
            }
        });
        QStringList offered;
        // Then the resolution dialog: its radio buttons are recorded, the checked one marked with
        // "* ", before the row's button is pressed.
        answerer.Answers.push_back([&](QWidget* w) {
            const auto* dialog = qobject_cast<QDialog*>(w);
            QVERIFY(dialog);
            for (const QRadioButton* r : dialog->findChildren<QRadioButton*>())
                offered << (r->isChecked() ? "* " : "") + r->text();
            auto* b = w->findChild<QAbstractButton*>(button);
            b->click();
            // A resolution button only selects; OK still has to be pressed.
            if (button != "OKBtn" && button != "CancelBtn")
                w->findChild<QAbstractButton*>("OKBtn")->click();
        });
        form.CmSaveAsClick();
        QVERIFY(answerer.Unexpected.isEmpty());
        // The 1200 is formatted with the current locale, since the dialog may group its digits.
        QCOMPARE(offered, QStringList({"* 150 pixels per inch (300 x 150 pixels)",
                                       "300 pixels per inch (600 x 300 pixels)",
                                       "600 pixels per inch (" + QLocale().toString(1200) + " x 600 pixels)"}));
        if (width == 0) {
            QVERIFY(!QFile::exists(file));
            QCOMPARE(QString::fromStdString(Dudodade::OpenPath), before);
            return;
        }
        QFile written(file);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QByteArray bmp = written.readAll();
        // Little-endian 32-bit fields of the BMP headers: width at byte 18, height at 22, and
        // horizontal and vertical pixels per metre at 38 and 42.
        auto le32 = [&](int at) { return qFromLittleEndian<uint32_t>(bmp.constData() + at); };
        QCOMPARE(le32(18), uint32_t(width));
        QCOMPARE(le32(22), uint32_t(height));
        QCOMPARE(le32(38), pelsPerMeter);
        QCOMPARE(le32(42), pelsPerMeter);
        // A picture export does not give the card a name: it stays untitled.
        QVERIFY(form.ObjMgr.FileName().empty());
    }

    void backgroundFromOwnPicture_data()
    {
        QTest::addColumn<bool>("proportions");
        QTest::addColumn<int>("cardWidth");
        QTest::addColumn<int>("cardHeight");
        QTest::addColumn<int>("pictureWidth"); // what the background keeps of the 80 x 60 photo
        QTest::addColumn<int>("pictureHeight");
        QTest::addColumn<bool>("viaList"); // "My Pictures..." in the folder box, else Browse
        // A landscape photo on a 10 x 15 cm portrait card.
        QTest::newRow("keep the card's size") << false << 1000 << 1500 << 40 << 60 << true;
        QTest::newRow("take the picture's proportions") << true << 1500 << 1125 << 80 << 60 << false;
    }

    void backgroundFromOwnPicture()
    {
        QFETCH(bool, proportions);
        QFETCH(int, cardWidth);
        QFETCH(int, cardHeight);
        QFETCH(int, pictureWidth);
        QFETCH(int, pictureHeight);
        QFETCH(bool, viaList);
        // A template in the program's folder, and a photo of the user's elsewhere.
        QDir().mkpath(Path("install/Form"));
        QImage(30, 20, QImage::Format_RGB32).save(Path("install/Form/plain.png"));
        QDir().mkpath(Path("photos"));
        QImage photo(80, 60, QImage::Format_RGB32);
        photo.fill(QColor(0, 128, 255));
        QVERIFY(photo.save(Path("photos/beach.jpg")));
        const std::string previousInstallDir = InstallDir;
        // InstallDir is a global. It is set back right after the command so later tests see the
        // old folder.
        InstallDir = Local(Path("install/"));

        TMainForm form;
        form.ObjMgr.SetModified(false);
        const size_t depth = form.ObjMgr.UndoDepth();
        ModalAnswerer answerer;
        // The file dialog opens while the first answer runs, which holds the
        // first answerer's timer: a second one answers it.
        ModalAnswerer files;
        files.Ignore = [](QWidget* w) { return !qobject_cast<QFileDialog*>(w); };
        // The template flag starts true and the photo flag false, so each check below fails if the
        // dialog never set it.
        bool fitOfferedForTemplate = true, fitOfferedForPhoto = false;
        answerer.Answers.push_back([&](QWidget* w) {
            auto* d = qobject_cast<TNewFormDlg*>(w);
            QVERIFY(d);
            fitOfferedForTemplate = d->PictureProportionsBtn->isEnabled();
            // Opens the desktop's file dialog, answered below.
            if (viaList) {
                // The folder box's last entry is the one that opens the desktop's file dialog.
                // setCurrentIndex does not emit activated, so the signal is emitted by hand.
                d->TemplateDirList->setCurrentIndex(d->TemplateDirList->count() - 1);
                d->TemplateDirList->activated(d->TemplateDirList->currentIndex());
            }
            else
                d->BrowseBtn->click();
            // Read after the file dialog has returned, when the photo is the chosen picture.
            fitOfferedForPhoto = d->PictureProportionsBtn->isEnabled() && d->OwnPicture();
            (proportions ? d->PictureProportionsBtn : d->KeepSizeBtn)->click();
            d->OKBtn->click();
        });
        files.Answers.push_back([&](QWidget* w) {
            auto* d = qobject_cast<QFileDialog*>(w);
            QVERIFY(d);
            d->setDirectory(Path("photos"));
            d->findChild<QLineEdit*>("fileNameEdit")->setText("beach.jpg");
            static_cast<QDialog*>(d)->accept();
        });
        form.CmChangeFormBitmap->trigger();
        InstallDir = previousInstallDir;
        QVERIFY(answerer.Unexpected.isEmpty());
        // The second answerer ignores every dialog except file dialogs, so its Seen holds only the
        // one it answered.
        QCOMPARE(files.Seen, QStringList{"QFileDialog"});
        QVERIFY(!fitOfferedForTemplate);
        QVERIFY(fitOfferedForPhoto);
        QCOMPARE(form.ObjMgr.CardWidth(), cardWidth);
        QCOMPARE(form.ObjMgr.CardHeight(), cardHeight);
        const Dib& picture = form.ObjMgr.Background().Picture;
        QCOMPARE(picture.Width(), pictureWidth);
        QCOMPARE(picture.Height(), pictureHeight);
        // The photo was filled with blue 255, and JPEG may shift that a little; hence the
        // tolerance of 8.
        QVERIFY(qAbs(int(BlueOf(picture.GetPixel(5, 5))) - 255) < 8);
        QVERIFY(form.ObjMgr.Modified());

        // One step takes picture and size back together.
        QCOMPARE(form.ObjMgr.UndoDepth(), depth + 1);
        // Undo brings back both the card size and the fresh window's background, which is 10
        // pixels wide.
        form.CmUndo1->trigger();
        QCOMPARE(form.ObjMgr.CardWidth(), 1000);
        QCOMPARE(form.ObjMgr.CardHeight(), 1500);
        QCOMPARE(form.ObjMgr.Background().Picture.Width(), 10);
    }

    void systemFileDialogShowsAPreview()
    {
        // One picture and one text file, so the preview can be seen both filled and cleared.
        QDir().mkpath(Path("preview"));
        QImage(64, 32, QImage::Format_RGB32).save(Path("preview/wide.png"));
        QFile notes(Path("preview/notes.txt"));
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write("no picture");
        notes.close();
        ModalAnswerer answerer;
        QSize shown, afterText;
        QStringList filters;
        answerer.Answers.push_back([&](QWidget* w) {
            auto* d = qobject_cast<QFileDialog*>(w);
            QVERIFY(d);
            filters = d->nameFilters();
            auto* pane = d->findChild<QLabel*>("FilePreview");
            QVERIFY(pane);
            // Going to a file in the list, as a click or the arrow keys do.
            auto* list = d->findChild<QListView*>("listView");
            auto* model = qobject_cast<QFileSystemModel*>(list->model());
            auto goTo = [&](const QString& file) { list->setCurrentIndex(model->index(file)); };
            goTo(Path("preview/wide.png"));
            shown = pane->pixmap().size();
            goTo(Path("preview/notes.txt"));
            afterText = pane->pixmap().size();
            // Rejecting the dialog makes ChooseExistingFile return an empty string, checked below.
            d->reject();
        });
        QCOMPARE(ChooseExistingFile(nullptr, "Pick", Local(Path("preview")), PictureNameFilters(), FilePreview::Picture),
                 std::string());
        QVERIFY(answerer.Unexpected.isEmpty());
        QCOMPARE(shown, QSize(64, 32));
        QVERIFY(afterText.isEmpty());
        // The picture filter comes first, and "All files" last.
        QVERIFY(filters.first().startsWith("Pictures (*.bmp *.jpg *.gif *.png"));
        QCOMPARE(filters.last(), QStringLiteral("All files (*)"));
    }

    void browseTakesTheFileChosenInTheSystemDialog_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("file");  // chosen in the desktop's dialog; empty: cancelled
        QTest::addColumn<int>("result");    // of the program's dialog
        QTest::addColumn<QString>("chosen"); // its chosen path afterwards
        QTest::addColumn<QString>("error");  // the start of the one message shown, or none
        // Every row starts in near. The program's dialog is expected to return 1,
        // QDialog::Accepted, when Browse picks a usable file, and 2 otherwise; its chosen path is
        // then the picked file, or what it showed before.
        QTest::newRow("open a card") << "open" << "far/b.ziv" << 1 << "far/b.ziv" << "";
        QTest::newRow("open, cancelled") << "open" << "" << 2 << "near/a.ziv" << "";
        QTest::newRow("insert a picture") << "insert" << "far/rose.png" << 1 << "far/rose.png" << "";
        QTest::newRow("insert, cancelled") << "insert" << "" << 2 << "near/tulip.png" << "";
        // As a typed path: its folder is shown, with its first picture.
        QTest::newRow("insert what is no picture")
            << "insert" << "far/b.ziv" << 2 << "far/rose.png" << "\"" + Path("far/b.ziv") + "\" is not one of";
    }

    void browseTakesTheFileChosenInTheSystemDialog()
    {
        QFETCH(QString, dialog);
        QFETCH(QString, file);
        QFETCH(int, result);
        QFETCH(QString, chosen);
        QFETCH(QString, error);
        QDir().mkpath(Path("near"));
        QDir().mkpath(Path("far"));
        WriteCard(Path("near/a.ziv"), 1000, 1500);
        WriteCard(Path("far/b.ziv"), 1500, 1000);
        QImage(12, 8, QImage::Format_RGB32).save(Path("near/tulip.png"));
        QImage(16, 9, QImage::Format_RGB32).save(Path("far/rose.png"));
        std::vector<std::string> errors;
        // The previous handler is put back right after exec, so other tests keep their own.
        ErrorHandler previous = SetErrorHandler([&](const std::string& m) { errors.push_back(m); });

        std::unique_ptr<QDialog> d;
        QPushButton* browse = nullptr;
        std::function<std::string()> chosenPath;
        if (dialog == "open") {
            auto* open = new TOpenZIVDlg;
            open->SetDirectory(Local(Path("near")));
            browse = open->BrowseBtn;
            chosenPath = [open] { return open->ChosenPath; };
            d.reset(open);
        } else {
            auto* insert = new TInsImageDlg(Local(Path("install/")));
            insert->SetDirectory(Local(Path("near")));
            browse = insert->BrowseBtn;
            chosenPath = [insert] { return insert->ChosenPath; };
            d.reset(insert);
        }
        ModalAnswerer answerer;
        // The program dialog is answered by clicking Browse. The file dialog then runs modally
        // inside this callback, and the second answerer handles it.
        answerer.Answers.push_back([&](QWidget*) {
            browse->click();
            // Still open: closed here.
            if (d->isVisible())
                d->reject();
        });
        ModalAnswerer files;
        files.Ignore = [](QWidget* w) { return !qobject_cast<QFileDialog*>(w); };
        QString offeredFolder;
        files.Answers.push_back([&](QWidget* w) {
            auto* f = qobject_cast<QFileDialog*>(w);
            QVERIFY(f);
            offeredFolder = f->directory().absolutePath();
            if (file.isEmpty()) {
                f->reject();
                return;
            }
            // "All files" lets anything be chosen.
            f->selectNameFilter(f->nameFilters().last());
            f->setDirectory(QFileInfo(Path(file)).absolutePath());
            f->findChild<QLineEdit*>("fileNameEdit")->setText(QFileInfo(file).fileName());
            static_cast<QDialog*>(f)->accept();
        });
        const int got = d->exec();
        SetErrorHandler(std::move(previous));
        QCOMPARE(got, result);
        // In every row the file dialog starts in the folder the program dialog was showing.
        QCOMPARE(offeredFolder, Path("near"));
        QCOMPARE(QString::fromStdString(chosenPath()), Path(chosen));
        if (error.isEmpty()) {
            QCOMPARE(errors.size(), size_t(0));
        } else {
            QCOMPARE(errors.size(), size_t(1));
            QVERIFY2(QString::fromStdString(errors[0]).startsWith(error), errors[0].c_str());
        }
        if (dialog == "insert" && result == 1)
            QCOMPARE(static_cast<TInsImageDlg*>(d.get())->Result().Picture.Width(), 16);
        if (dialog == "open" && result == 1)
            QCOMPARE(QString::fromStdString(static_cast<TOpenZIVDlg*>(d.get())->Result().Folder), Path("far"));
    }

    void recentCardCaptionsShortenHomeAndKeepAmpersands()
    {
        // A folder under HOME with an ampersand in its name.
        QDir().mkpath(Path("home/R&D"));
        WriteCard(Path("home/R&D/a.ziv"), 1000, 1500);
        TMainForm form;
        form.RunInitialCommand({Path("home/R&D/a.ziv")});
        // Index 1 is the first entry after the separator. HOME shows as ~, and & is doubled to &&
        // so the menu shows it rather than taking it as a shortcut marker.
        QCOMPARE(form.RecentCardItems[1]->text(), QStringLiteral("&1 ~/R&&D/a.ziv"));
    }
};

QTEST_MAIN(FilesTest)
#include "FilesTest.moc"
