// SPDX-License-Identifier: GPL-3.0-or-later
// The editor with a folded card: opening .zivf files every way a card opens,
// the face bar, each face's own history, saving, the save question, New >
// Folded card and the fold preview.
#include "app/TMainForm.h"
#include "app/TPaintBox.h"
#include "dialogs/TNewFoldedDlg.h"
#include "dialogs/TOpenZIVDlg.h"
#include "mail/Dudodade.h"
#include "platform/ErrorDisplay.h"
#include "rules/OpenCardRules.h"

#include "app/WindowTestSupport.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QDragEnterEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTabBar>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <zip.h>

#include <map>

using namespace morvaine;
using morvaine::test::ModalAnswerer;

namespace {

// Tests the main window with a folded card: a .zivf archive of four faces, each kept as its own
// card. WriteFolded makes the test files. Each face gets a plain background in its own colour and
// index + 1 small pictures, so a face's Count() is its index + 2, and its colour names it in
// previews. While a face is being edited the window holds it in ObjMgr and keeps the others in
// Folded; FaceShown picks between them. ReadZip reads the archive's entries by name, DropFiles
// feeds a drag and drop to the paint area, FaceTexts reads the face bar's captions, and ColourOf
// turns a ColorRef into a QColor.
std::string Local(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

// Each face told apart by its background colour and its number of objects:
// face i holds i + 1 pictures.
constexpr ColorRef FaceColours[4] = {Rgb(200, 30, 30), Rgb(30, 160, 30), Rgb(30, 30, 200), Rgb(220, 200, 20)};

// A 24-bit picture in a single colour. The backgrounds made from it are only 4 x 4 pixels, with
// the panel's size given through Width and Height.
Dib Plain(int w, int h, ColorRef colour)
{
    Dib dib(w, h, 24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            dib.SetPixel(x, y, colour);
    return dib;
}

std::unique_ptr<ImageObject> SmallPicture(int32_t left)
{
    auto o = std::make_unique<ImageObject>();
    o->Picture = Plain(3, 3, Rgb(0, 0, 0));
    o->Left = left;
    o->Top = 20;
    o->Width = o->Height = 30;
    return o;
}

// The default panel is 1050 x 1480 in the card's tenths of a millimetre, an A6 panel of 105 x 148
// mm, folded in four.
void WriteFolded(const QString& path, FoldKind kind = FoldKind::Quarter, Point panel = {1050, 1480})
{
    FoldedCard card;
    card.Reset(kind, panel);
    for (Face face : AllFaces) {
        ObjManager& m = card.FaceCard(face);
        ImageObject background;
        background.Picture = Plain(4, 4, FaceColours[size_t(face)]);
        background.Width = panel.x;
        background.Height = panel.y;
        m.SetBackground(background);
        // i runs from 0 up to the face's index, so face k gets k + 1 pictures, 40 units apart, on
        // top of its background.
        for (int i = 0; i <= int(face); ++i)
            m.Add(SmallPicture(40 * i));
    }
    card.SaveToFile(Local(path));
}

// The archive's entries by name.
std::map<std::string, QByteArray> ReadZip(const QString& path)
{
    std::map<std::string, QByteArray> out;
    int error = 0;
    zip_t* z = zip_open(Local(path).c_str(), ZIP_RDONLY, &error);
    // An archive that cannot be opened gives an empty map, so a size check on the result then
    // fails.
    if (!z)
        return out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(z, zip_uint64_t(i), 0, &st);
        // Sized from the entry's uncompressed size, then read in a single call.
        QByteArray bytes(qsizetype(st.size), '\0');
        zip_file_t* f = zip_fopen_index(z, zip_uint64_t(i), 0);
        zip_fread(f, bytes.data(), zip_uint64_t(bytes.size()));
        zip_fclose(f);
        out[st.name] = bytes;
    }
    // zip_discard closes the read-only archive without writing anything back.
    zip_discard(z);
    return out;
}

bool DropFiles(TMainForm& form, const QStringList& files)
{
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& f : files)
        urls << QUrl::fromLocalFile(f);
    data.setUrls(urls);
    const QPoint at(20, 20);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(form.PaintClient, &enter);
    // A refused drag enter means the window would not take these files, so the drop is not sent.
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(form.PaintClient, &drop);
    return drop.isAccepted();
}

// The card the window shows for a face: the one in ObjMgr while it is the
// face being edited.
const ObjManager& FaceShown(const TMainForm& form, Face face)
{
    return face == form.ActiveFace ? form.ObjMgr : form.Folded->FaceCard(face);
}

QStringList FaceTexts(const TMainForm& form)
{
    QStringList texts;
    for (int i = 0; i < form.FaceBar->count(); ++i)
        texts << form.FaceBar->tabText(i);
    return texts;
}

QColor ColourOf(ColorRef c)
{
    // ColorRef keeps red in the low byte, green in bits 8 to 15 and blue in bits 16 to 23. For
    // example, Rgb(30, 160, 30) becomes QColor(30, 160, 30).
    return QColor(RedOf(c), (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

} // namespace

class FoldedEditorTest : public QObject {
    Q_OBJECT

    QTemporaryDir scratch_;

    QString Path(const QString& name) const { return scratch_.filePath(name); }

    // QVERIFY returns only from this helper, so a failure here is logged but the calling test goes
    // on.
    static void Show(TMainForm& form)
    {
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
    }

  private slots:
    void initTestCase()
    {
        QVERIFY(scratch_.isValid());
        test::UsePrivateSettings(scratch_.path());
        qputenv("HOME", QFile::encodeName(Path("home")));
        TMainForm::QueueStartUpCommand = false;
    }

    void opensAFoldedCardEveryWayACardOpens_data()
    {
        QTest::addColumn<QString>("way");
        for (const char* way : {"command line", "open dialog", "drop", "recent card"})
            QTest::newRow(way) << QString::fromLatin1(way);
    }

    void opensAFoldedCardEveryWayACardOpens()
    {
        QFETCH(QString, way);
        QDir().mkpath(Path("open"));
        const QString file = Path("open/greeting.zivf");
        WriteFolded(file);
        {
            ObjManager flat;
            flat.SaveToFile(Local(Path("open/flat.ziv")));
        }
        TMainForm form;
        Show(form);
        // A fresh window has a flat card, and so no face bar.
        QVERIFY(!form.FaceBar->isVisible());

        ModalAnswerer answers;
        QStringList listed;
        if (way == "command line") {
            form.RunInitialCommand({file});
        } else if (way == "open dialog") {
            // The open dialog starts in Dudodade::OpenPath, set here to the folder holding both
            // cards.
            Dudodade::OpenPath = Local(Path("open"));
            answers.Answers.push_back([&](QWidget* w) {
                auto* dialog = qobject_cast<TOpenZIVDlg*>(w);
                QVERIFY(dialog);
                for (int i = 0; i < dialog->FileListBox1->count(); ++i)
                    listed << dialog->FileListBox1->item(i)->text();
                const auto found = dialog->FileListBox1->findItems("greeting.zivf", Qt::MatchExactly);
                QCOMPARE(found.size(), 1);
                dialog->FileListBox1->setCurrentItem(found.first());
                // The preview shows the front and the panel size.
                QVERIFY(!dialog->PreviewBox->pixmap().isNull());
                QVERIFY(!dialog->LabelWidth->text().isEmpty());
                dialog->OKBtn->click();
            });
            form.CmOpen->trigger();
        } else if (way == "drop") {
            QVERIFY(DropFiles(form, {file}));
        } else {
            form.RememberRecentCard(Local(file));
            form.RecentCardItems.last()->trigger();
        }
        // QTRY_VERIFY keeps the event loop running until Folded is set or the wait times out,
        // which covers an open that finishes after an event.
        QTRY_VERIFY(form.Folded != nullptr);
        QVERIFY(answers.Unexpected.isEmpty());
        if (way == "open dialog")
            QCOMPARE(listed, QStringList({"flat.ziv", "greeting.zivf"}));

        QCOMPARE(QString::fromStdString(form.Folded->FileName()), file);
        QCOMPARE(form.ActiveFace, Face::Front);
        // The front holds its background and one picture, so 2 objects, and it is the panel's 1050
        // wide.
        QCOMPARE(form.ObjMgr.Count(), 2);
        QCOMPARE(form.ObjMgr.CardWidth(), 1050);
        QVERIFY(!form.ObjMgr.CanUndo());
        QVERIFY(form.FaceBar->isVisible());
        QCOMPARE(form.FaceBar->currentIndex(), 0);
        form.UpdateCaption();
        // The caption names the file and then the face in brackets; [*] is Qt's placeholder for
        // the modified mark.
        QVERIFY2(form.windowTitle().startsWith("Morvaine - " + file + " [Front][*]("), qPrintable(form.windowTitle()));
        QVERIFY(!form.isWindowModified());
        // The recent cards list it as any card.
        QVERIFY(form.RecentCardItems.size() >= 2);
        // Entry 0 is the separator, so entry 1 is the newest card.
        QVERIFY(form.RecentCardItems[1]->text().endsWith(file));
    }

    void aFlatCardAfterAFoldedOneHasNoFaceBar()
    {
        const QString folded = Path("before.zivf"), flat = Path("after.ziv");
        WriteFolded(folded);
        {
            ObjManager m;
            m.SetCardSize(777, 888);
            m.SaveToFile(Local(flat));
        }
        TMainForm form;
        Show(form);
        form.RunInitialCommand({folded});
        // Face bar indices follow the faces: 0 front, 1 inside left, 2 inside right, 3 back.
        form.FaceBar->setCurrentIndex(2);
        QCOMPARE(form.ActiveFace, Face::InsideRight);
        form.RunInitialCommand({flat});
        // Opening a flat card drops the folded card entirely.
        QVERIFY(!form.Folded);
        QVERIFY(!form.FaceBar->isVisible());
        QCOMPARE(form.ObjMgr.CardWidth(), 777);
        QCOMPARE(QString::fromStdString(form.ObjMgr.FileName()), flat);
        form.UpdateCaption();
        QVERIFY2(form.windowTitle().startsWith("Morvaine - " + flat + "[*]("), qPrintable(form.windowTitle()));
    }

    void eachFaceKeepsItsOwnHistory()
    {
        const QString file = Path("history.zivf");
        WriteFolded(file);
        TMainForm form;
        Show(form);
        form.RunInitialCommand({file});

        // The second argument names the undo step, read back later through UndoName.
        form.ObjMgr.Add(SmallPicture(500), "Insert Image File");
        QCOMPARE(form.ObjMgr.Count(), 3);
        QVERIFY(test::Enabled(form.CmUndo1));

        // From the front, the previous face is the back.
        QTest::keyClick(&form, Qt::Key_PageUp, Qt::ControlModifier);
        QCOMPARE(form.ActiveFace, Face::Back);
        QCOMPARE(form.FaceBar->currentIndex(), 3);
        // The back holds its background and four pictures.
        QCOMPARE(form.ObjMgr.Count(), 5);
        // The back has nothing to undo, though the card is modified.
        QVERIFY(!test::Enabled(form.CmUndo1));
        QVERIFY(test::Enabled(form.CmSave));
        QVERIFY(form.isWindowModified());
        form.UpdateCaption();
        QVERIFY(form.windowTitle().contains(" [Back][*]("));

        // Commands act on the face shown.
        form.ObjMgr.Select(1);
        form.CmDelete1->trigger();
        QCOMPARE(form.ObjMgr.Count(), 4);

        form.FaceBar->setCurrentIndex(0);
        // Switching back puts the front's own card in ObjMgr, together with its undo step.
        QCOMPARE(form.ObjMgr.Count(), 3);
        QCOMPARE(form.ObjMgr.UndoName(), "Insert Image File");
        form.CmUndo1->trigger();
        QCOMPARE(form.ObjMgr.Count(), 2);
        QVERIFY(!test::Enabled(form.CmUndo1));

        form.FaceBar->setCurrentIndex(3);
        QCOMPARE(form.ObjMgr.Count(), 4);
        // The back's own undo step, the delete done above.
        QCOMPARE(form.ObjMgr.UndoName(), "Delete");
        form.CmUndo1->trigger();
        QCOMPARE(form.ObjMgr.Count(), 5);
        // The faces never seen are as they were read.
        QCOMPARE(form.Folded->FaceCard(Face::InsideLeft).Count(), 3);
        QCOMPARE(form.Folded->FaceCard(Face::InsideRight).Count(), 4);
    }

    void savingWritesEveryFaceAndLeavesTheOthersAsTheyWere()
    {
        const QString file = Path("save.zivf");
        WriteFolded(file);
        const auto before = ReadZip(file);
        // Four face entries and one more; only the face entries are compared below.
        QCOMPARE(before.size(), size_t(5));
        TMainForm form;
        Show(form);
        form.RunInitialCommand({file});
        // Edits inside right, then moves to inside left, so the save happens while an unchanged
        // face is shown.
        form.FaceBar->setCurrentIndex(2);
        form.ObjMgr.Add(SmallPicture(600), "Insert Image File");
        form.FaceBar->setCurrentIndex(1);
        QVERIFY(test::Enabled(form.CmSave));

        form.CmSave->trigger();
        QVERIFY(!form.DocumentModified());
        QVERIFY(!form.isWindowModified());
        QVERIFY(!test::Enabled(form.CmSave));
        // The face being edited stays the one shown, its history kept.
        QCOMPARE(form.ActiveFace, Face::InsideLeft);
        QCOMPARE(form.ObjMgr.Count(), 3);

        const auto after = ReadZip(file);
        // The unchanged faces come out byte for byte as they were read.
        for (const char* entry : {"front.ziv", "inside-left.ziv", "back.ziv"})
            QVERIFY2(after.at(entry) == before.at(entry), entry);
        QVERIFY(after.at("inside-right.ziv") != before.at("inside-right.ziv"));
        FoldedCard reread;
        reread.LoadFromFile(Local(file));
        // Inside right had 4 objects and gained one picture.
        QCOMPARE(reread.FaceCard(Face::InsideRight).Count(), 5);
        QCOMPARE(reread.FaceCard(Face::InsideLeft).Count(), 3);

        // Save As keeps it folded under the new name; a flat card name is refused.
        QCOMPARE(TMainForm::SaveAsFilters(true).first(), "Folded card(*.zivf)");
        const QString copy = Path("copy.zivf");
        form.SaveAsTo(copy);
        QCOMPARE(QString::fromStdString(form.DocumentFileName()), copy);
        QCOMPARE(ReadZip(copy).at("inside-right.ziv"), after.at("inside-right.ziv"));
        QString refusal;
        // The refusal goes through the error handler, captured here and put back after the call.
        const ErrorHandler previous =
            SetErrorHandler([&](const std::string& m) { refusal = QString::fromStdString(m); });
        form.SaveAsTo(Path("flat.ziv"));
        SetErrorHandler(previous);
        QVERIFY(refusal.contains(".zivf"));
        QVERIFY(!QFile::exists(Path("flat.ziv")));
        QVERIFY(form.Folded);
        QCOMPARE(QString::fromStdString(form.DocumentFileName()), copy);

        // Its PDF is the printed sheet, not the face shown: a page of the
        // sheet's size. The face being edited stays as it was.
        QVERIFY(TMainForm::SaveAsFilters(true).contains("PDF file(*.pdf)"));
        const QString pdf = Path("sheet.pdf");
        form.SaveAsTo(pdf);
        QCOMPARE(form.ActiveFace, Face::InsideLeft);
        QCOMPARE(form.ObjMgr.Count(), 3);
        QCOMPARE(QString::fromStdString(form.DocumentFileName()), copy);
        QFile written(pdf);
        QVERIFY(written.open(QIODevice::ReadOnly));
        // Every PDF file begins with %PDF-.
        QVERIFY(written.read(5) == "%PDF-");
        const QString pdfinfo = QStandardPaths::findExecutable("pdfinfo");
        if (pdfinfo.isEmpty())
            QSKIP("pdfinfo (poppler-utils) is not installed");
        QProcess info;
        info.start(pdfinfo, {pdf});
        QVERIFY(info.waitForFinished(60000));
        const QString out = QString::fromUtf8(info.readAllStandardOutput());
        QVERIFY2(out.contains(QRegularExpression("Pages:\\s+1\\n")), qPrintable(out));
        // An A6 panel is 298 x 420 points; its quarter-fold sheet is A4.
        const QRegularExpressionMatch size = QRegularExpression("Page size:\\s+([\\d.]+) x ([\\d.]+)").match(out);
        QVERIFY2(size.hasMatch(), qPrintable(out));
        // A4 is about 595 x 842 points, so a page over 500 x 800 can only be the sheet and not the
        // 298 x 420 panel.
        QVERIFY2(size.captured(1).toDouble() > 500 && size.captured(2).toDouble() > 800, qPrintable(out));
    }

    void theSaveQuestionCoversEveryFace_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<bool>("saved");
        // Yes and No both let the window close; only Yes writes the back with its extra picture.
        QTest::newRow("Cancel keeps the window") << int(QMessageBox::Cancel) << false << false;
        QTest::newRow("Yes saves the back") << int(QMessageBox::Yes) << true << true;
        QTest::newRow("No throws it away") << int(QMessageBox::No) << true << false;
    }

    void theSaveQuestionCoversEveryFace()
    {
        QFETCH(int, answer);
        QFETCH(bool, closed);
        QFETCH(bool, saved);
        const QString file = Path("question.zivf");
        WriteFolded(file);
        TMainForm form;
        Show(form);
        form.RunInitialCommand({file});
        form.FaceBar->setCurrentIndex(3);
        // The back now holds 6 objects, unsaved.
        form.ObjMgr.Add(SmallPicture(700), "Insert Image File");
        // Back on the front, which itself is unchanged: the face bar says
        // which face is.
        QTest::keyClick(&form, Qt::Key_PageDown, Qt::ControlModifier);
        QCOMPARE(form.ActiveFace, Face::Front);
        QVERIFY(!form.ObjMgr.Modified());
        // Only the changed face carries the " *" mark.
        QCOMPARE(FaceTexts(form), QStringList({"Front", "Inside left", "Inside right", "Back *"}));

        ModalAnswerer answers;
        answers.Answers.push_back([&](QWidget* w) {
            if (auto* box = qobject_cast<QMessageBox*>(w))
                box->button(QMessageBox::StandardButton(answer))->click();
        });
        // The close event is sent straight to the window, so whether it was accepted can be read
        // afterwards.
        QCloseEvent close;
        QApplication::sendEvent(&form, &close);
        // One question for the whole card, though the face shown is unchanged.
        QCOMPARE(answers.Seen.size(), 1);
        QVERIFY(answers.Unexpected.isEmpty());
        QCOMPARE(close.isAccepted(), closed);
        FoldedCard reread;
        reread.LoadFromFile(Local(file));
        // The back had 5 objects and has 6 only if Yes saved it.
        QCOMPARE(reread.FaceCard(Face::Back).Count(), saved ? 6 : 5);
        if (saved)
            QCOMPARE(FaceTexts(form), QStringList({"Front", "Inside left", "Inside right", "Back"}));
    }

    void newFoldedCardMakesFourBlankFacesOfThePanel_data()
    {
        QTest::addColumn<int>("kind");       // index in the dialog's list
        QTest::addColumn<QString>("preset"); // empty: a typed size
        QTest::addColumn<int>("unit");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<int>("wantKind");
        QTest::addColumn<QPoint>("panel");
        QTest::addColumn<bool>("switchUnits");
        // Kind is the dialog's list index: 0 quarter, 1 half-side, 2 half-top, as the rows pair
        // them. Panels are in tenths of a millimetre, so A6 is 1050 x 1480.
        QTest::newRow("quarter, A6 from A4") << 0 << "A6 folded from A4 (quarter-fold)" << 0 << 0.0 << 0.0
                                             << int(FoldKind::Quarter) << QPoint(1050, 1480) << false;
        // A tent turns the book panel.
        QTest::newRow("half-top, A5 from A4")
            << 2 << "A5 folded from A4" << 0 << 0.0 << 0.0 << int(FoldKind::HalfTop) << QPoint(2100, 1480) << false;
        // Unit 1 is inches: 4 x 6 inches is 101.6 x 152.4 mm, stored as 1016 x 1524.
        QTest::newRow("half-side, typed inches")
            << 1 << QString() << 1 << 4.0 << 6.0 << int(FoldKind::HalfSide) << QPoint(1016, 1524) << false;
        // Unit 0 is centimetres: 9.5 x 12 cm gives 950 x 1200.
        QTest::newRow("quarter, typed cm")
            << 0 << QString() << 0 << 9.5 << 12.0 << int(FoldKind::Quarter) << QPoint(950, 1200) << false;
        // Ends shown in the other unit, yet the lengths must still come back as exactly 1000 x
        // 1500.
        QTest::newRow("typed cm, shown in inches")
            << 1 << QString() << 0 << 10.0 << 15.0 << int(FoldKind::HalfSide) << QPoint(1000, 1500) << true;
        // The same A5 panel as the half-top row, upright for a half-side fold: 1480 x 2100.
        QTest::newRow("A5 preset, shown in inches")
            << 1 << "A5 folded from A4" << 0 << 0.0 << 0.0 << int(FoldKind::HalfSide) << QPoint(1480, 2100) << true;
    }

    void newFoldedCardMakesFourBlankFacesOfThePanel()
    {
        QFETCH(int, kind);
        QFETCH(QString, preset);
        QFETCH(int, unit);
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(int, wantKind);
        QFETCH(QPoint, panel);
        QFETCH(bool, switchUnits);
        TMainForm form;
        Show(form);
        ModalAnswerer answers;
        answers.Answers.push_back([&](QWidget* w) {
            auto* dialog = qobject_cast<TNewFoldedDlg*>(w);
            QVERIFY(dialog);
            dialog->KindCB->setCurrentIndex(kind);
            // An empty preset picks the last entry, the one for a typed size; the size fields are
            // enabled only for that entry.
            const int index = preset.isEmpty() ? dialog->PresetCB->count() - 1 : dialog->PresetCB->findText(preset);
            QVERIFY(index >= 0);
            dialog->PresetCB->setCurrentIndex(index);
            QCOMPARE(dialog->WidthEdit->isEnabled(), preset.isEmpty());
            dialog->UnitCB->setCurrentIndex(unit);
            if (preset.isEmpty()) {
                dialog->WidthEdit->setValue(width);
                dialog->HeightEdit->setValue(height);
            }
            // Looking at the lengths in the other unit and back changes nothing.
            if (switchUnits) {
                // The three switches leave the dialog showing the other unit when OK is pressed.
                dialog->UnitCB->setCurrentIndex(1 - unit);
                dialog->UnitCB->setCurrentIndex(unit);
                dialog->UnitCB->setCurrentIndex(1 - unit);
            }
            dialog->OKBtn->click();
        });
        form.CmNewFolded->trigger();
        QVERIFY(answers.Unexpected.isEmpty());
        QVERIFY(form.Folded);
        QCOMPARE(int(form.Folded->Kind()), wantKind);
        QCOMPARE(form.Folded->Panel().x, panel.x());
        QCOMPARE(form.Folded->Panel().y, panel.y());
        for (Face face : AllFaces) {
            // FaceShown reads the face being edited from ObjMgr and the others from the folded
            // card.
            const ObjManager& card = FaceShown(form, face);
            QCOMPARE(card.CardWidth(), panel.x());
            QCOMPARE(card.CardHeight(), panel.y());
            // Each face holds only its background, which is white.
            QCOMPARE(card.Count(), 1);
            QCOMPARE(card.Background().Picture.GetPixel(0, 0), Rgb(255, 255, 255));
        }
        QVERIFY(form.FaceBar->isVisible());
        QVERIFY(!form.DocumentModified());
        form.UpdateCaption();
        QVERIFY(form.windowTitle().startsWith("Morvaine - [Noname] [Front][*]("));
        // An untitled folded card asks for a name, offering .zivf.
        QCOMPARE(QString::fromStdString(form.DocumentFileName()), QString());
    }

    void foldPreviewShowsTheCardClosedAndOpen_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("stacked");
        QTest::newRow("quarter") << int(FoldKind::Quarter) << false;
        QTest::newRow("half-side") << int(FoldKind::HalfSide) << false;
        QTest::newRow("half-top") << int(FoldKind::HalfTop) << true;
    }

    void foldPreviewShowsTheCardClosedAndOpen()
    {
        QFETCH(int, kind);
        QFETCH(bool, stacked);
        const QString file = Path("preview.zivf");
        // A half-top card uses the landscape panel, 1480 x 1050.
        WriteFolded(file, FoldKind(kind), stacked ? Point{1480, 1050} : Point{1050, 1480});
        TMainForm form;
        Show(form);
        // Fold preview is off while the card is flat.
        QVERIFY(!form.CmFoldPreview->isEnabled());
        form.RunInitialCommand({file});
        QVERIFY(form.CmFoldPreview->isEnabled());
        // Drawn from the faces as edited, the one shown included.
        form.FaceBar->setCurrentIndex(1);

        ModalAnswerer answers;
        QImage closed, open;
        answers.Answers.push_back([&](QWidget* w) {
            // The preview dialog's two labels are read before the dialog is rejected.
            if (auto* label = w->findChild<QLabel*>("ClosedPicture"))
                closed = label->pixmap().toImage();
            if (auto* label = w->findChild<QLabel*>("OpenPicture"))
                open = label->pixmap().toImage();
            static_cast<QDialog*>(w)->reject();
        });
        form.CmFoldPreview->trigger();
        QVERIFY(answers.Unexpected.isEmpty());
        QVERIFY(!closed.isNull() && !open.isNull());
        // Three pixels in from the closed card's bottom right corner shows the front's colour.
        QCOMPARE(closed.pixelColor(closed.width() - 3, closed.height() - 3), ColourOf(FaceColours[0]));
        // Opened, inside left and inside right lie one above the other for a half-top card and
        // side by side otherwise. These points sit three pixels inside the first and the second of
        // those panels.
        const QPoint first = stacked ? QPoint(open.width() - 3, 3) : QPoint(3, open.height() - 3);
        const QPoint second = QPoint(open.width() - 3, open.height() - 3);
        QCOMPARE(open.pixelColor(first), ColourOf(FaceColours[1]));
        QCOMPARE(open.pixelColor(second), ColourOf(FaceColours[2]));
        // Only the half-top card opens taller than it is wide.
        QCOMPARE(stacked, open.height() > open.width());
    }

    void cardFilesInListsFoldedCards()
    {
        QDir().mkpath(Path("listing"));
        // Empty files are enough, since only the names are listed.
        for (const char* name : {"b.ZIVF", "a.ziv", "c.zivfx", "d.txt"})
            QFile(Path("listing/") + name).open(QIODevice::WriteOnly);
        const std::vector<std::string> names = CardFilesIn(Local(Path("listing")));
        // The extension's case does not matter, only .ziv and .zivf match exactly, and the names
        // come back with a before b, though b was made first.
        QCOMPARE(names, (std::vector<std::string>{"a.ziv", "b.ZIVF"}));
    }
};

QTEST_MAIN(FoldedEditorTest)
#include "FoldedEditorTest.moc"
