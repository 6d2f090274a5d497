// SPDX-License-Identifier: GPL-3.0-or-later
// Files dropped on the main window, and Cut, Copy and Paste.
#include "app/AppGlobals.h"
#include "app/TMainForm.h"
#include "app/TPaintBox.h"
#include "codecs/Codecs.h"
#include "dialogs/TMaskDlg.h"
#include "document/ObjectPlacement.h"
#include "document/TextObject.h"
#include "mail/Dudodade.h"
#include "platform/ErrorDisplay.h"

#include "app/WindowTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

using namespace morvaine;
using morvaine::test::ModalAnswerer;

namespace {

// Converts a Qt path to the local 8-bit file name encoding, which the std::string file APIs below
// expect.
std::string Local(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

// The pattern varies with x and y, so comparisons can tell pixels apart; the uint8_t casts wrap
// the sums into 0..255.
Dib Colourful(int width, int height)
{
    Dib d(width, height, 24);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            d.SetPixel(x, y, Rgb(uint8_t(x * 7 + y), uint8_t(y * 13 + 50), uint8_t((x ^ y) * 3)));
    return d;
}

// The mask dialog as the user leaves it with OK.
std::function<void(QWidget*)> MaskOk()
{
    // Accepts the mask dialog with OK and rejects any other dialog, so an unexpected modal cannot
    // block the test.
    return [](QWidget* w) {
        if (auto* d = qobject_cast<TMaskDlg*>(w))
            d->OkBtn->click();
        else if (auto* any = qobject_cast<QDialog*>(w))
            any->reject();
    };
}

// Drags files over the paint box and drops them at `at` (paint-box pixels).
bool DropFiles(TMainForm& form, const QStringList& files, QPoint at, Qt::KeyboardModifiers mods = {})
{
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& f : files)
        urls << QUrl::fromLocalFile(f);
    data.setUrls(urls);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, mods);
    QApplication::sendEvent(form.PaintClient, &enter);
    // A refused drag-enter means the window takes nothing, so the move and drop are not sent and
    // the result is false.
    if (!enter.isAccepted())
        return false;
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, mods);
    QApplication::sendEvent(form.PaintClient, &move);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, mods);
    // sendEvent delivers the events synchronously, so the drop's accepted state can be read as
    // soon as it returns.
    QApplication::sendEvent(form.PaintClient, &drop);
    return drop.isAccepted();
}

ImageObject* AddPicture(TMainForm& form, int32_t left, int32_t top)
{
    auto object = std::make_unique<ImageObject>();
    object->Picture = Colourful(6, 4);
    // The 1-bit mask is set only in columns 3 to 5, so columns 0 to 2 are hidden and 3 to 5 shown;
    // the copy test reads this back as alpha 0 at x = 1 and 255 at x = 4.
    object->Mask = Dib(6, 4, 1);
    for (int y = 0; y < 4; ++y)
        for (int x = 3; x < 6; ++x)
            object->Mask.SetPixel(x, y, 1);
    object->Left = left;
    object->Top = top;
    object->Width = 300;
    object->Height = 200;
    auto* raw = object.get();
    // The manager takes ownership; the returned pointer stays valid only while it holds the
    // object.
    form.ObjMgr.Add(std::move(object));
    return raw;
}

QList<int> Bounds(const CardObject& o)
{
    return {o.Left, o.Top, o.Width, o.Height};
}

} // namespace

class DropPasteTest : public QObject {
    Q_OBJECT

    QTemporaryDir scratch_;
    std::vector<std::string> errors_;

    QString Path(const QString& name) const { return scratch_.path() + "/" + name; }

    // A shown window with the card fitted, as the user sees it.
    static void Show(TMainForm& form)
    {
        form.resize(900, 700);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Fitting the card gives every test the same known mapping between card and device.
        form.CmFitInWindow->trigger();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(scratch_.isValid());
        // Keeps settings written by the form in the scratch directory.
        test::UsePrivateSettings(scratch_.path());
        TMainForm::QueueStartUpCommand = false;
        // Collects error messages instead of showing them, so tests can check that none arose.
        SetErrorHandler([this](const std::string& m) { errors_.push_back(m); });
    }

    void init()
    {
        errors_.clear();
        // Each test starts with an empty clipboard, so the Paste action's enabled state depends
        // only on what the test itself puts there.
        QGuiApplication::clipboard()->clear();
    }

    // A PNG with transparency arrives as Insert Image File brings it: 300
    // ppi, its alpha as the mask, through the mask dialog, one step, but
    // centred on the point it was dropped at.
    void droppedPngIsInsertedCentredWithItsAlphaAsMask()
    {
        const QString file = Path("clip.png");
        Dib mask(40, 20, 1);
        // The mask covers columns 10 to 39; after the mask dialog those read back as 0xFFFFFF, and
        // the uncovered columns as 0.
        for (int y = 0; y < 20; ++y)
            for (int x = 10; x < 40; ++x)
                mask.SetPixel(x, y, 1);
        codecs::EncodePngFile(Colourful(40, 20), mask, Local(file));

        TMainForm form;
        Show(form);
        const Point device = form.View.CardToDevice(300, 500);
        // The centre is taken through device and back, so it carries the same rounding the drop
        // point gets.
        const Point centre = form.View.DeviceToCard(device.x, device.y);
        ModalAnswerer answers;
        answers.Answers.push_back(MaskOk());
        QVERIFY(DropFiles(form, {file}, QPoint(device.x, device.y)));
        // The form starts with one item, so one inserted picture makes a count of 2; QTRY waits
        // because the insert happens after the drop event returns.
        QTRY_COMPARE(form.ObjMgr.Count(), 2);
        QCOMPARE(answers.Seen, QStringList{"morvaine::TMaskDlg"});
        QVERIFY(errors_.empty());
        const ImageObject* o = form.ObjMgr.SelectedImage();
        QVERIFY(o);
        QCOMPARE(o->Mask.Width(), 40);
        QCOMPARE(o->Mask.GetPixel(5, 10), ColorRef(0));
        QCOMPARE(o->Mask.GetPixel(20, 10), ColorRef(0xFFFFFF));
        const int w = CardUnitsAt300Ppi(40), h = CardUnitsAt300Ppi(20);
        // The picture's bounds are centred on the drop point, with integer halves of its 300 ppi
        // size.
        QCOMPARE(Bounds(*o), (QList<int>{centre.x - w / 2, centre.y - h / 2, w, h}));
        QCOMPARE(form.ObjMgr.UndoDepth(), size_t(1));
        QCOMPARE(QString::fromStdString(form.ObjMgr.UndoName()), QStringLiteral("Insert Image File"));
    }

    // Two JPEGs make two pictures, each a step of its own, both centred on
    // the drop point; a picture larger than the card is fitted inside it.
    void twoDroppedJpegsMakeTwoPictures()
    {
        const QString small = Path("small.jpg"), large = Path("large.jpg");
        codecs::EncodeJpegFile(Colourful(60, 30), Local(small), 90, 0);
        codecs::EncodeJpegFile(Colourful(3000, 1500), Local(large), 90, 0);

        TMainForm form;
        Show(form);
        const Point device = form.View.CardToDevice(500, 900);
        const Point centre = form.View.DeviceToCard(device.x, device.y);
        ModalAnswerer answers;
        answers.Answers.push_back(MaskOk());
        // One answer per picture, since each dropped file goes through its own mask dialog.
        answers.Answers.push_back(MaskOk());
        QVERIFY(DropFiles(form, {small, large}, QPoint(device.x, device.y)));
        QTRY_COMPARE(form.ObjMgr.Count(), 3);
        QVERIFY(answers.Unexpected.isEmpty());
        const int w = CardUnitsAt300Ppi(60), h = CardUnitsAt300Ppi(30);
        QCOMPARE(Bounds(*form.ObjMgr.Item(1)), (QList<int>{centre.x - w / 2, centre.y - h / 2, w, h}));
        // 3000 x 1500 pixels are 2539 x 1269 units: fitted to the card's width.
        QCOMPARE(Bounds(*form.ObjMgr.Item(2)), (QList<int>{centre.x - 500, centre.y - 249, 1000, 499}));
        // A JPEG has no alpha, so the picture gets no mask.
        QVERIFY(static_cast<const ImageObject*>(form.ObjMgr.Item(2))->Mask.Empty());
        QCOMPARE(form.ObjMgr.UndoDepth(), size_t(2));
        // Each file is its own undo step, so one Undo removes only the second picture.
        form.CmUndo1->trigger();
        QCOMPARE(form.ObjMgr.Count(), 2);
    }

    // Files that are neither pictures nor cards are refused at the door.
    void otherFilesAreRefused()
    {
        QFile notes(Path("notes.txt"));
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write("hello");
        notes.close();
        TMainForm form;
        Show(form);
        QVERIFY(!DropFiles(form, {Path("notes.txt")}, QPoint(50, 50)));
        // Gives any queued handling time to run before checking that no object was added.
        QTest::qWait(20);
        QCOMPARE(form.ObjMgr.Count(), 1);
    }

    void droppedCardOpensAfterTheSaveQuestion_data()
    {
        QTest::addColumn<bool>("modified");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("opened");
        QTest::newRow("unmodified: no question") << false << int(QMessageBox::NoButton) << true;
        QTest::newRow("modified, No") << true << int(QMessageBox::No) << true;
        QTest::newRow("modified, Cancel keeps the card") << true << int(QMessageBox::Cancel) << false;
    }

    void droppedCardOpensAfterTheSaveQuestion()
    {
        QFETCH(bool, modified);
        QFETCH(int, answer);
        QFETCH(bool, opened);
        const QString card = Path("dropped.ziv");
        {
            // Writes a card of 1200 x 900 with one text object, both different from the form's
            // default card, so the checks below can tell which card is open.
            ObjManager m;
            m.SetCardSize(1200, 900);
            auto t = std::make_unique<TextObject>();
            t->Lines = {"Hello"};
            t->Width = t->Height = 100;
            m.Add(std::move(t));
            m.SaveToFile(Local(card));
        }
        TMainForm form;
        Show(form);
        if (modified)
            AddPicture(form, 10, 10);
        QCOMPARE(form.ObjMgr.Modified(), modified);
        const int countBefore = form.ObjMgr.Count();

        ModalAnswerer answers;
        QString question;
        if (modified)
            answers.Answers.push_back([&](QWidget* w) {
                if (auto* box = qobject_cast<QMessageBox*>(w)) {
                    question = box->text();
                    // The row's answer is stored as an int and turned back into a standard button
                    // here to click it.
                    box->button(QMessageBox::StandardButton(answer))->click();
                }
            });
        // Dropped anywhere on the window, not only on the canvas.
        QVERIFY(DropFiles(form, {card}, QPoint(2, 2)));
        if (opened)
            QTRY_COMPARE(QString::fromStdString(form.ObjMgr.FileName()), card);
        else
            QTRY_COMPARE(answers.Seen.size(), 1);
        QTest::qWait(20);
        QVERIFY(answers.Unexpected.isEmpty());
        // The question is asked only when the card has unsaved changes.
        QCOMPARE(question.isEmpty(), !modified);
        // The default card is 1000 units wide; Cancel keeps it, together with its extra picture
        // and its modified flag.
        QCOMPARE(form.ObjMgr.CardWidth(), opened ? 1200 : 1000);
        QCOMPARE(form.ObjMgr.Count(), opened ? 2 : countBefore);
        QCOMPARE(form.ObjMgr.Modified(), !opened);
    }

    // With Shift held the picture becomes the background, stretched to the
    // card, which keeps its size; Undo brings the old background back.
    void shiftDropSetsTheBackgroundUndoably()
    {
        const QString file = Path("photo.png");
        const Dib photo = Colourful(30, 50);
        codecs::EncodePngFile(photo, Dib(), Local(file));
        TMainForm form;
        Show(form);
        AddPicture(form, 10, 10);
        const Dib before = form.ObjMgr.Background().Picture;
        const size_t steps = form.ObjMgr.UndoDepth();
        ModalAnswerer answers;
        const Point device = form.View.CardToDevice(500, 500);
        QVERIFY(DropFiles(form, {file}, QPoint(device.x, device.y), Qt::ShiftModifier));
        // With Shift the picture becomes the background instead of a new object, and no mask
        // dialog is shown.
        QTRY_COMPARE(form.ObjMgr.Background().Picture, photo);
        QVERIFY(answers.Seen.isEmpty());
        QCOMPARE(form.ObjMgr.Count(), 2);
        // The card keeps its size instead of taking the photo's.
        QCOMPARE((QList<int>{form.ObjMgr.CardWidth(), form.ObjMgr.CardHeight()}), (QList<int>{1000, 1500}));
        QCOMPARE(form.ObjMgr.UndoDepth(), steps + 1);
        QVERIFY(form.CmUndo1->isEnabled());
        form.CmUndo1->trigger();
        QCOMPARE(form.ObjMgr.Background().Picture, before);
        QCOMPARE(form.ObjMgr.Count(), 2);
    }

    // Copy then Paste gives the same object beside the original, one step;
    // the picture goes out with its mask as alpha, a text as its lines.
    void copyAndPasteRoundTrip_data()
    {
        QTest::addColumn<bool>("text");
        QTest::newRow("picture") << false;
        QTest::newRow("text") << true;
    }

    void copyAndPasteRoundTrip()
    {
        QFETCH(bool, text);
        TMainForm form;
        Show(form);
        // With no object selected, Cut, Copy and Paste all start disabled.
        QVERIFY(!form.CmCopy->isEnabled());
        QVERIFY(!form.CmCut->isEnabled());
        QVERIFY(!form.CmPaste->isEnabled());
        if (text) {
            auto t = std::make_unique<TextObject>();
            t->Lines = {"Happy", "Birthday"};
            t->Font.Name = "DejaVu Sans";
            t->Font.Size = 24;
            t->Left = 100;
            t->Top = 200;
            t->Width = 400;
            t->Height = 150;
            form.ObjMgr.Add(std::move(t));
        } else {
            AddPicture(form, 100, 200);
        }
        const CardObject& original = *form.ObjMgr.Item(1);
        // The serialized form of the object, used at the end to compare the pasted copy field by
        // field.
        const std::vector<uint8_t> record = ObjectRecord(original);
        QVERIFY(form.CmCopy->isEnabled());
        form.CmCopy->trigger();
        // Paste is enabled through the clipboard's change notice, which may arrive later, hence
        // the wait.
        QTRY_VERIFY(form.CmPaste->isEnabled());
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        QVERIFY(data->hasFormat(TMainForm::ObjectMimeType));
        if (text) {
            QCOMPARE(data->text(), QStringLiteral("Happy\nBirthday"));
            // And drawn, clear around the letters, for picture programs.
            const QImage image = qvariant_cast<QImage>(data->imageData());
            // The text is drawn into an image of 472 x 177 pixels for its 400 x 150 units.
            QCOMPARE(image.size(), QSize(472, 177));
            QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
            int covered = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    covered += qAlpha(image.pixel(x, y)) == 255;
            // Fully opaque pixels must cover a real share of the image, so the letters were drawn
            // and not only a transparent frame.
            QVERIFY(covered > 500);
        } else {
            const QImage image = qvariant_cast<QImage>(data->imageData());
            QCOMPARE(image.size(), QSize(6, 4));
            QVERIFY(image.hasAlphaChannel());
            // Column 1 lies in the hidden part of the mask and comes out transparent; column 4 is
            // shown and keeps its colour.
            QCOMPARE(qAlpha(image.pixel(1, 1)), 0);
            const QRgb shown = image.pixel(4, 1);
            QCOMPARE(qAlpha(shown), 255);
            QCOMPARE(Rgb(uint8_t(qRed(shown)), uint8_t(qGreen(shown)), uint8_t(qBlue(shown))),
                     Colourful(6, 4).GetPixel(4, 1));
        }
        // Copying is no step.
        QCOMPARE(form.ObjMgr.UndoDepth(), size_t(1));

        form.CmPaste->trigger();
        QCOMPARE(form.ObjMgr.Count(), 3);
        QCOMPARE(form.ObjMgr.UndoDepth(), size_t(2));
        QCOMPARE(QString::fromStdString(form.ObjMgr.UndoName()), QStringLiteral("Paste"));
        const CardObject& pasted = *form.ObjMgr.Item(2);
        QCOMPARE(form.ObjMgr.SelectedIndex(), 2);
        const int dx = pasted.Left - original.Left;
        QVERIFY(dx > 0);
        // A paste is offset by the same amount right and down from the original.
        QCOMPARE(pasted.Top - original.Top, dx);
        // A few screen pixels, whatever the zoom.
        const int pixels = form.View.CardToDevice(dx, 0).x - form.View.CardToDevice(0, 0).x;
        // The offset is measured in device pixels, so it stays small at any zoom.
        QVERIFY2(pixels >= 4 && pixels <= 30, qPrintable(QString::number(pixels)));
        // Apart from its place, the very same object.
        auto moved = ObjectFromRecord(record);
        moved->Left = pasted.Left;
        moved->Top = pasted.Top;
        // Moving a copy of the original's record to the pasted place must give the identical
        // record, so nothing but the place changed.
        QVERIFY(ObjectRecord(*moved) == ObjectRecord(pasted));

        // A second paste steps on past the first.
        form.CmPaste->trigger();
        QCOMPARE(form.ObjMgr.Item(3)->Left - pasted.Left, dx);
        form.CmUndo1->trigger();
        form.CmUndo1->trigger();
        QCOMPARE(form.ObjMgr.Count(), 2);
    }

    // Cut takes the object off as one step and keeps it on the clipboard;
    // Undo puts it back, and Paste with the place free puts it where it was.
    void cutIsOneStepAndPastesInPlace()
    {
        TMainForm form;
        Show(form);
        AddPicture(form, 100, 200);
        // Clearing undo leaves the cut as the only step.
        form.ObjMgr.ClearUndo();
        const std::vector<uint8_t> record = ObjectRecord(*form.ObjMgr.Item(1));
        form.CmCut->trigger();
        QCOMPARE(form.ObjMgr.Count(), 1);
        QCOMPARE(form.ObjMgr.UndoDepth(), size_t(1));
        QCOMPARE(QString::fromStdString(form.ObjMgr.UndoName()), QStringLiteral("Cut"));
        // Cut leaves nothing selected, so Cut is disabled afterwards.
        QVERIFY(!form.CmCut->isEnabled());
        form.CmUndo1->trigger();
        QCOMPARE(form.ObjMgr.Count(), 2);
        QVERIFY(ObjectRecord(*form.ObjMgr.Item(1)) == record);

        // After Delete the original place is free again, so the paste lands exactly there, with a
        // record identical to the original's.
        form.CmDelete1->trigger();
        form.CmPaste->trigger();
        QCOMPARE(form.ObjMgr.Count(), 2);
        QVERIFY(ObjectRecord(*form.ObjMgr.Item(1)) == record);
    }

    // A picture another program put on the clipboard becomes a picture
    // object: 300 ppi, placed where new objects go, its alpha as the mask.
    void pictureFromAnotherProgramIsPasted()
    {
        TMainForm form;
        Show(form);
        QVERIFY(!form.CmPaste->isEnabled());
        // Plain text is no picture or object, so Paste stays disabled; the short wait gives the
        // clipboard's change notice time to arrive.
        QGuiApplication::clipboard()->setText(QStringLiteral("just words"));
        QTest::qWait(10);
        QVERIFY(!form.CmPaste->isEnabled());

        QImage image(30, 10, QImage::Format_ARGB32);
        image.fill(qRgba(200, 30, 40, 255));
        // The left 10 columns are made fully transparent and come back as mask 0; the opaque rest
        // comes back as 0xFFFFFF.
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x)
                image.setPixel(x, y, qRgba(0, 0, 0, 0));
        QGuiApplication::clipboard()->setImage(image);
        QTRY_VERIFY(form.CmPaste->isEnabled());
        form.CmPaste->trigger();
        QVERIFY(errors_.empty());
        QCOMPARE(form.ObjMgr.Count(), 2);
        QCOMPARE(form.ObjMgr.UndoDepth(), size_t(1));
        const ImageObject* o = form.ObjMgr.SelectedImage();
        QVERIFY(o);
        QCOMPARE(o->Picture.Width(), 30);
        QCOMPARE(o->Picture.GetPixel(20, 5), Rgb(200, 30, 40));
        QCOMPARE(o->Mask.GetPixel(5, 5), ColorRef(0));
        QCOMPARE(o->Mask.GetPixel(20, 5), ColorRef(0xFFFFFF));
        const int w = CardUnitsAt300Ppi(30), h = CardUnitsAt300Ppi(10);
        // The pasted picture goes where PlaceNewObject puts any new object of that size, not at a
        // drop point.
        const Point at = PlaceNewObject(form.View, w, h);
        QCOMPARE(Bounds(*o), (QList<int>{at.x, at.y, w, h}));
        form.CmUndo1->trigger();
        QCOMPARE(form.ObjMgr.Count(), 1);
    }

    // The Edit menu shows the three with the usual keys, which reach them.
    void editMenuKeysReachTheCommands()
    {
        TMainForm form;
        Show(form);
        AddPicture(form, 100, 200);
        const auto* edit = form.menuBar()->findChild<QMenu*>("EditMenu");
        QVERIFY(edit->actions().contains(form.CmCut) && edit->actions().contains(form.CmCopy) &&
                edit->actions().contains(form.CmPaste));
        QCOMPARE(form.CmCut->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_X));
        QCOMPARE(form.CmCopy->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_C));
        QCOMPARE(form.CmPaste->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_V));
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        // Keys are sent to the window handle while the paint box has focus, so the shortcuts reach
        // the actions the way a user's key presses would.
        form.PaintClient->setFocus();
        QTest::keyClick(form.windowHandle(), Qt::Key_C, Qt::ControlModifier);
        QTRY_VERIFY(QGuiApplication::clipboard()->mimeData()->hasFormat(TMainForm::ObjectMimeType));
        QTest::keyClick(form.windowHandle(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(form.ObjMgr.Count(), 3);
        // Ctrl+X cuts the selected object, which is the pasted copy, leaving two items.
        QTest::keyClick(form.windowHandle(), Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(form.ObjMgr.Count(), 2);

        // In the zoom box the keys copy and paste its text, not objects.
        form.RatioComboBox->setFocus();
        form.RatioComboBox->lineEdit()->selectAll();
        QTest::keyClick(form.windowHandle(), Qt::Key_C, Qt::ControlModifier);
        // In the zoom box Ctrl+C copies the selected text instead of the object.
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), form.RatioComboBox->currentText());
        QImage picture(4, 4, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QGuiApplication::clipboard()->setImage(picture);
        QTRY_VERIFY(form.CmPaste->isEnabled());
        // Even with a picture on the clipboard and Paste enabled, Ctrl+V in the zoom box adds no
        // object.
        QTest::keyClick(form.windowHandle(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(form.ObjMgr.Count(), 2);
    }
};

QTEST_MAIN(DropPasteTest)
#include "DropPasteTest.moc"
