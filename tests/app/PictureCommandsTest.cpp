// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AppGlobals.h"
#include "app/CanvasController.h"
#include "app/TPaintBox.h"
#include "app/TMainForm.h"
#include "codecs/Codecs.h"
#include "dialogs/TAdjustBCDlg.h"
#include "dialogs/TAdjustHSVDlg.h"
#include "dialogs/TInsImageDlg.h"
#include "dialogs/TMaskDlg.h"
#include "dialogs/TResizeDlg.h"
#include "document/ImageObject.h"
#include "document/ObjectPlacement.h"
#include "document/TextObject.h"
#include "mail/Dudodade.h"
#include "platform/ErrorDisplay.h"
#include "widgets/TPictureButton.h"

#include "app/WindowTestSupport.h"

#include "AddressSpaceLimit.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <sys/resource.h>

#include <cstdio>
#include <deque>
#include <functional>

using namespace morvaine;
using morvaine::test::Enabled;
using morvaine::test::ModalAnswerer;

namespace {

// Builds a ModalAnswerer callback for one dialog type. A window of type Dialog gets act. Any other
// dialog that opens in its place is rejected, so the command returns instead of waiting in a modal
// loop. Other windows are left alone.
template <typename Dialog>
std::function<void(QWidget*)> With(std::function<void(Dialog&)> act)
{
    return [act](QWidget* w) {
        if (auto* d = qobject_cast<Dialog*>(w))
            act(*d);
        else if (auto* any = qobject_cast<QDialog*>(w))
            any->reject();
    };
}

std::function<void(QWidget*)> NoteMessage(QString& text)
{
    // The string is captured by reference, so it must outlive the callback. Windows that are not
    // message boxes are ignored.
    return [&text](QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            text = box->text();
            box->button(QMessageBox::Ok)->click();
        }
    };
}

std::string Local(const QString& path)
{
    // Converts a Qt path to the local 8-bit file-name encoding that the std::string file functions
    // take, such as SaveToFile, LoadFromFile and SetExecutablePath.
    return QFile::encodeName(path).toStdString();
}

Dib Solid(int width, int height, ColorRef colour)
{
    // A single colour means that reading one pixel shows whether a whole-picture adjustment ran.
    Dib d(width, height, 24);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            d.SetPixel(x, y, colour);
    return d;
}

Dib Colourful(int width, int height)
{
    Dib d(width, height, 24);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            d.SetPixel(x, y, Rgb(uint8_t(x * 7 + y), uint8_t(y * 13 + 50), uint8_t((x ^ y) * 3)));
    return d;
}

ImageObject* AddPicture(TMainForm& form, Dib picture, int32_t width = 1000, int32_t height = 1500)
{
    // Places the picture at (100, 200) with the given size in card units, 1000 x 1500 by default.
    // The returned pointer is owned by ObjMgr and stays valid while the form lives.
    auto object = std::make_unique<ImageObject>();
    object->Picture = std::move(picture);
    // A 2 x 2 one-bit mask with only the top-left pixel set. The tests follow this quarter as the
    // mask is scaled or turned with the picture.
    object->Mask = Dib(2, 2, 1);
    object->Mask.SetPixel(0, 0, 1);
    object->Left = 100;
    object->Top = 200;
    object->Width = width;
    object->Height = height;
    ImageObject* raw = object.get();
    form.ObjMgr.Add(std::move(object));
    // Each test starts with no undo record and an unmodified document. Any later record or
    // modified flag can therefore only come from the command under test.
    form.ObjMgr.ClearUndo();
    form.ObjMgr.SetModified(false);
    // Command states follow the selection, so they must be refreshed after the object is added.
    form.RefreshCommands();
    return raw;
}

void SetTrackBars(std::initializer_list<std::pair<QSlider*, int>> moves)
{
    // The sliders are set in list order. Each setValue emits valueChanged when the value changes,
    // so the dialog's handlers run before the next move.
    for (auto [bar, value] : moves)
        bar->setValue(value);
}

// Sets an environment variable for a test and restores it after.
class ScopedEnvVar {
public:
    // Records whether the variable existed, and its old value, before overwriting it. The
    // destructor can then restore either the value or its absence.
    ScopedEnvVar(const char* name, const QByteArray& value) : name_(name), had_(qEnvironmentVariableIsSet(name))
    {
        old_ = qgetenv(name);
        qputenv(name, value);
    }
    ~ScopedEnvVar()
    {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive the object. String literals are passed
    // here.
    const char* name_;
    bool had_;
    QByteArray old_;
};

} // namespace

// Each test builds a TMainForm, adds objects and queues dialog answers in a ModalAnswerer. It then
// triggers a command or button and checks the document, its undo history and its modified flag.
// Errors go to errors_ instead of being shown.
class PictureCommandsTest : public QObject {
    Q_OBJECT

    QTemporaryDir scratch_;
    // Filled by the handler installed in initTestCase and emptied by init before each test.
    std::vector<std::string> errors_;

    QString Path(const QString& name) const { return scratch_.filePath(name); }

    // A registry file whose open command for the editor's file type is `command`.
    void UseRegistryCommand(const QString& command)
    {
        // Writes a registry export whose default value for the Penmoor_BMP open command is the
        // given command, then points MORVAINE_REGISTRY at it. init resets that variable before
        // every test.
        QFile reg(Path("editor.reg"));
        QVERIFY(reg.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QString escaped = command;
        // Backslashes are doubled before quotes are escaped. In the other order, the backslash
        // added for each quote would be doubled again. For example, a"b becomes a\"b.
        escaped.replace("\\", "\\\\").replace("\"", "\\\"");
        reg.write(("Windows Registry Editor Version 5.00\n\n"
                   "[HKEY_CLASSES_ROOT\\Penmoor_BMP\\shell\\open\\command]\n@=\"" +
                   escaped + "\"\n")
                      .toUtf8());
        reg.close();
        qputenv("MORVAINE_REGISTRY", QFile::encodeName(Path("editor.reg")));
    }

    // A shell script standing in for the editor.
    QString WriteEditor(const QString& name, const QString& body)
    {
        const QString path = Path(name);
        QFile script(path);
        // Returns an empty string if the script cannot be created. The owner-only execute
        // permission is what lets the shell run it as a command.
        if (!script.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return {};
        script.write(("#!/bin/sh\n" + body + "\n").toUtf8());
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return path;
    }

    // The fixed path the command writes the picture to. TMPDIR is pointed into the scratch folder
    // in initTestCase, so QDir::tempPath resolves there.
    QString WorkingFile() const { return QDir::tempPath() + QStringLiteral("/$QX$0012.bmp"); }

private slots:
    void initTestCase()
    {
        QVERIFY(scratch_.isValid());
        Dudodade::SetExecutablePath(Local(Path("morvaine")));
        // The configuration folder and the C locale are fixed, so the window starts the same on
        // any machine.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(Path("config")));
        qputenv("LC_ALL", "C");
        // The working file lands in our scratch folder.
        QDir().mkpath(Path("tmp"));
        qputenv("TMPDIR", QFile::encodeName(Path("tmp")));
        // Set before any form is built, so no test form queues its start-up command.
        TMainForm::QueueStartUpCommand = false;
        // Errors are collected rather than displayed, so tests can count them. The lambda captures
        // this, which lives through every test function.
        SetErrorHandler([this](const std::string& m) { errors_.push_back(m); });
    }

    void init()
    {
        errors_.clear();
        // No test writes this file, so only tests that call UseRegistryCommand have a registry
        // command.
        qputenv("MORVAINE_REGISTRY", QFile::encodeName(Path("absent.reg")));
    }

    void commandsFollowTheSelection()
    {
        // With nothing on the card, only the card-size commands are enabled. Adding a text enables
        // the selection commands, and adding a picture enables the picture commands.
        TMainForm form;
        form.RefreshCommands();
        const std::initializer_list<QObject*> picture{form.CmHSV, form.HSVBtn, form.CmBC, form.BCBtn,
                                                      form.CmPBrush, form.PBrushBtn};
        const std::initializer_list<QObject*> selection{form.CmResize, form.ResizeBtn};
        for (QObject* o : std::initializer_list<QObject*>{form.CmChangeFormSize, form.ChangeFormSizeBtn}) {
            QVERIFY2(Enabled(o), qPrintable(o->objectName()));
        }
        for (QObject* o : picture)
            QVERIFY2(!Enabled(o), qPrintable(o->objectName()));
        for (QObject* o : selection)
            QVERIFY2(!Enabled(o), qPrintable(o->objectName()));

        auto text = std::make_unique<TextObject>();
        text->Lines = {"Hi"};
        text->Width = text->Height = 300;
        form.ObjMgr.Add(std::move(text));
        form.RefreshCommands();
        for (QObject* o : picture)
            QVERIFY2(!Enabled(o), qPrintable(o->objectName()));
        for (QObject* o : selection)
            QVERIFY2(Enabled(o), qPrintable(o->objectName()));

        AddPicture(form, Solid(4, 4, Rgb(1, 2, 3)));
        form.RefreshCommands();
        for (QObject* o : picture)
            QVERIFY2(Enabled(o), qPrintable(o->objectName()));

        // The picture commands do nothing for a text.
        form.ObjMgr.Select(1);
        // The handlers are called directly, which bypasses the disabled actions. The handlers
        // themselves must therefore ignore a text selection: no dialog opens and no undo record
        // appears.
        ModalAnswerer answers;
        form.CmHSVClick();
        form.CmBCClick();
        form.CmPBrushClick();
        QVERIFY(answers.Unexpected.isEmpty());
        QVERIFY(!form.ObjMgr.CanUndo());
    }

    void brightnessContrastOkAtOnceChangesNothing()
    {
        TMainForm form;
        ImageObject* o = AddPicture(form, Colourful(30, 20));
        const Dib before = o->Picture;
        ModalAnswerer answers;
        answers.Answers.push_back(With<TAdjustBCDlg>([](TAdjustBCDlg& d) { d.OKBtn->click(); }));
        form.BCBtn->click();
        QVERIFY(answers.Unexpected.isEmpty());
        // An empty queue shows that the dialog did open and took the queued answer.
        QVERIFY(answers.Answers.empty());
        QCOMPARE(o->Picture, before);
        // Still a recorded change of the object.
        QCOMPARE(form.ObjMgr.UndoKind(), uint8_t(UndoContent));
        QVERIFY(form.ObjMgr.Modified());
    }

    void adjustmentsApplyTheChosenValuesUndoably()
    {
        TMainForm form;
        ImageObject* o = AddPicture(form, Solid(40, 30, Rgb(255, 0, 0)));
        const Dib mask = o->Mask;
        ModalAnswerer answers;

        // Cancel changes nothing and records nothing.
        answers.Answers.push_back(With<TAdjustHSVDlg>([](TAdjustHSVDlg& d) {
            // The hue is moved before Cancel, so any change the slider left behind would show in
            // the pixel read below.
            d.HueTrackBar->setValue(120);
            d.CancelBtn->click();
        }));
        form.CmHSV->trigger();
        QCOMPARE(o->Picture.GetPixel(5, 5), Rgb(255, 0, 0));
        QVERIFY(!form.ObjMgr.CanUndo());
        QVERIFY(!form.ObjMgr.Modified());

        answers.Answers.push_back(With<TAdjustHSVDlg>([](TAdjustHSVDlg& d) {
            // The dialog previews the object's picture.
            QCOMPARE(d.SourcePreview.Width(), 200);
            // Together with the width check, the 40 x 30 picture is previewed at 200 x 150: five
            // times larger, with its 4:3 proportion kept.
            QCOMPARE(d.SourcePreview.Height(), 150);
            d.HueTrackBar->setValue(120);
            d.OKBtn->click();
        }));
        form.HSVBtn->click();
        // A hue setting of 120 turns pure red into pure green. Size and mask stay untouched.
        QCOMPARE(o->Picture.GetPixel(5, 5), Rgb(0, 255, 0));
        QCOMPARE(o->Picture.Width(), 40);
        QCOMPARE(o->Mask, mask);
        QVERIFY(form.ObjMgr.Modified());
        QVERIFY(form.CmUndo1 != nullptr && form.ObjMgr.CanUndo());

        answers.Answers.push_back(With<TAdjustBCDlg>([](TAdjustBCDlg& d) {
            // Full brightness with this contrast turns the green picture white. Undo then reverses
            // only this last step, back to the green from the hue change.
            SetTrackBars({{d.BrightTrackBar, 100}, {d.ConTrackBar, 20}});
            d.OKBtn->click();
        }));
        form.CmBC->trigger();
        QCOMPARE(o->Picture.GetPixel(39, 29), Rgb(255, 255, 255));
        form.ObjMgr.Undo();
        QCOMPARE(o->Picture.GetPixel(39, 29), Rgb(0, 255, 0));
        QVERIFY(answers.Unexpected.isEmpty());
    }

    void resizeSetsPicturesAndRefitsTexts()
    {
        TMainForm form;
        ImageObject* o = AddPicture(form, Solid(4, 6, 0), 1000, 1500);
        ModalAnswerer answers;
        answers.Answers.push_back(With<TResizeDlg>([](TResizeDlg& d) {
            // 1000 x 1500 units show as 10 and 15, a hundred units per displayed unit. With the
            // size link on, a width of 20 sets the height to 30, keeping the 1000:1500 proportion.
            QCOMPARE(d.WidthEdit->text(), QStringLiteral("10"));
            QCOMPARE(d.HeightEdit->text(), QStringLiteral("15"));
            d.WidthEdit->setText("20");
            QCOMPARE(d.HeightEdit->text(), QStringLiteral("30"));
            d.OKBtn->click();
        }));
        form.ResizeBtn->click();
        // Resizing keeps the top-left corner at (100, 200).
        QCOMPARE(o->Width, 2000);
        QCOMPARE(o->Height, 3000);
        QCOMPARE((QList<int>{o->Left, o->Top}), (QList<int>{100, 200}));
        form.ObjMgr.Undo();
        QCOMPARE(o->Width, 1000);
        QCOMPARE(o->Height, 1500);

        // OK on the sizes as shown keeps them to the tenth of a millimetre.
        form.ObjMgr.ResizeSelected(1007, 29);
        // The direct resize is cleared from history, so the dialog's OK is the only recorded step.
        // 1007 shows as 10.07 and 29 as .29, with no leading zero. OK must give back exactly 1007
        // and 29.
        form.ObjMgr.ClearUndo();
        answers.Answers.push_back(With<TResizeDlg>([](TResizeDlg& d) {
            QCOMPARE(d.WidthEdit->text(), QStringLiteral("10.07"));
            QCOMPARE(d.HeightEdit->text(), QStringLiteral(".29"));
            d.OKBtn->click();
        }));
        form.CmResize->trigger();
        QCOMPARE(o->Width, 1007);
        QCOMPARE(o->Height, 29);

        auto text = std::make_unique<TextObject>();
        text->Lines = {"Happy", "birthday"};
        text->Font.Name = "DejaVu Sans";
        text->Font.Size = 12;
        FitTextToSize(*text, 600, 300);
        // The size and font the text was fitted to at 600 x 300, kept to compare after the resize.
        const int32_t textWidth = text->Width, fontSize = text->Font.Size;
        TextObject* t = text.get();
        form.ObjMgr.Add(std::move(text));
        form.RefreshCommands();
        answers.Answers.push_back(With<TResizeDlg>([](TResizeDlg& d) {
            // 12 is twice the 6 displayed for the 600-unit width, and the link keeps the
            // proportion.
            d.WidthEdit->setText("12");
            d.OKBtn->click();
        }));
        form.CmResize->trigger();
        // Twice the width: about twice the font, and the measured size, not the typed one.
        QVERIFY(t->Font.Size > fontSize * 3 / 2);
        QVERIFY(t->Width > textWidth * 3 / 2);
        // A text resize is recorded as a content change, and undoing it restores the old font
        // size.
        QCOMPARE(form.ObjMgr.UndoKind(), uint8_t(UndoContent));
        form.ObjMgr.Undo();
        QCOMPARE(t->Font.Size, fontSize);
        QVERIFY(answers.Unexpected.isEmpty());
    }

    void cardSizeIsUndoableAndFitted()
    {
        TMainForm form;
        // The window is shown and exposed so that the paint area has a real size for the zoom
        // checks.
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        ModalAnswerer answers;
        answers.Answers.push_back(With<TResizeDlg>([](TResizeDlg& d) {
            QCOMPARE(d.WidthEdit->text(), QStringLiteral("10"));
            QCOMPARE(d.HeightEdit->text(), QStringLiteral("15"));
            // Unit index 1 with width 8 gives 2032, which is 8 inches at 254 units per inch. With
            // the link off, the height text "x" is not a number and leaves the height at 1500.
            d.UnitCB->setCurrentIndex(1);
            d.SizeLinkBox->setChecked(false);
            d.WidthEdit->setText("8");
            d.HeightEdit->setText("x");
            d.OKBtn->click();
        }));
        form.ChangeFormSizeBtn->click();
        QCOMPARE(form.ObjMgr.CardWidth(), 2032);
        QCOMPARE(form.ObjMgr.CardHeight(), 1500);
        QVERIFY(form.ObjMgr.Modified());
        // The zoomed card lies inside the paint area and fills more than two thirds of it in at
        // least one direction. This shows the view was refitted to the new card.
        QVERIFY(form.Controller->ZoomWidth <= form.PaintClient->width());
        QVERIFY(form.Controller->ZoomHeight <= form.PaintClient->height());
        QVERIFY(form.Controller->ZoomWidth * 3 > form.PaintClient->width() * 2 ||
                form.Controller->ZoomHeight * 3 > form.PaintClient->height() * 2);
        form.ObjMgr.Undo();
        QCOMPARE(form.ObjMgr.CardWidth(), 1000);

        // A length below a tenth of a millimetre still leaves a card.
        answers.Answers.push_back(With<TResizeDlg>([](TResizeDlg& d) {
            // .0001 is below one unit, yet the width comes out as 1, not 0. With the link off, the
            // height stays at 1500.
            d.SizeLinkBox->setChecked(false);
            d.WidthEdit->setText(".0001");
            d.OKBtn->click();
        }));
        form.CmChangeFormSize->trigger();
        QCOMPARE(form.ObjMgr.CardWidth(), 1);
        QCOMPARE(form.ObjMgr.CardHeight(), 1500);

        // Cancel leaves the card and its undo record alone.
        form.ObjMgr.ClearUndo();
        // Cancel is checked against an empty history and an unmodified document, so any record or
        // flag afterwards would have come from the dialog.
        form.ObjMgr.SetModified(false);
        answers.Answers.push_back(With<TResizeDlg>([](TResizeDlg& d) {
            d.WidthEdit->setText("30");
            d.CancelBtn->click();
        }));
        form.CmChangeFormSize->trigger();
        QCOMPARE(form.ObjMgr.CardWidth(), 1);
        QVERIFY(!form.ObjMgr.CanUndo());
        QVERIFY(!form.ObjMgr.Modified());
        QVERIFY(answers.Unexpected.isEmpty());
    }

    void undoAndRedoWalkTheHistoryByName()
    {
        TMainForm form;
        ImageObject* o = AddPicture(form, Solid(4, 6, 0), 1000, 1500);
        // With nothing to undo, the tooltip is the bare word. Once there is an undo step, it also
        // names that action.
        QCOMPARE(form.UndoBtn->toolTip(), QStringLiteral("Undo"));
        QVERIFY(!form.CmRedo->isEnabled());
        // Redo answers to both Ctrl+Shift+Z and Ctrl+Y, in this order.
        QCOMPARE(form.CmRedo->shortcuts(), (QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z),
                                                                  QKeySequence(Qt::CTRL | Qt::Key_Y)}));
        ModalAnswerer answers;
        answers.Answers.push_back(With<TResizeDlg>([](TResizeDlg& d) {
            d.WidthEdit->setText("20");
            d.OKBtn->click();
        }));
        form.ResizeBtn->click();
        answers.Answers.push_back(With<TResizeDlg>([](TResizeDlg& d) {
            d.SizeLinkBox->setChecked(false);
            d.WidthEdit->setText("8");
            d.OKBtn->click();
        }));
        form.ChangeFormSizeBtn->click();
        // The latest step, the card size, names the tooltip. Undoing it exposes the object
        // resize's name next.
        QCOMPARE(form.UndoBtn->toolTip(), QStringLiteral("Undo Layout Setup (Size)"));

        form.UndoBtn->click();
        QCOMPARE(form.ObjMgr.CardWidth(), 1000);
        QCOMPARE(form.UndoBtn->toolTip(), QStringLiteral("Undo Change Size"));
        QVERIFY(form.CmRedo->isEnabled());
        form.CmUndo1->trigger();
        QCOMPARE(o->Width, 1000);
        QCOMPARE(form.UndoBtn->toolTip(), QStringLiteral("Undo"));
        // After both undos the history is at its start. Redo then replays the two steps in their
        // original order until it is disabled.
        QVERIFY(!form.UndoBtn->isEnabled());

        form.CmRedo->trigger();
        QCOMPARE(o->Width, 2000);
        form.CmRedo->trigger();
        QCOMPARE(form.ObjMgr.CardWidth(), 800);
        QVERIFY(!form.CmRedo->isEnabled());
        QVERIFY(answers.Unexpected.isEmpty());
    }

    void externalEditorEditsThePicture_data()
    {
        // One row names the editor in the registry. The other has no registry entry and finds
        // editor scripts on PATH.
        QTest::addColumn<bool>("fromRegistry");
        QTest::newRow("registry") << true;
        QTest::newRow("default on the path") << false;
    }

    void externalEditorEditsThePicture()
    {
        QFETCH(bool, fromRegistry);
        const QString edited = Path("edited.bmp");
        Solid(7, 5, Rgb(0, 0, 255)).SaveToFile(Local(edited));
        const QString argsFile = Path("args.txt");
        QFile::remove(argsFile);
        // The script writes each argument, followed by |, to argsFile. It then waits 0.3 s so the
        // sampler can watch the window, and copies edited.bmp over its first argument. sleep and
        // cp are given full paths because one row replaces PATH.
        const QString body = QStringLiteral("printf '%s|' \"$@\" > '%1'\n/bin/sleep 0.3\n/bin/cp '%2' \"$1\"")
                                 .arg(argsFile, edited);
        QString editor;
        std::unique_ptr<ScopedEnvVar> path;
        if (fromRegistry) {
            editor = WriteEditor("my editor.sh", body);
            // The script's path contains a space, so it is quoted. %1 stands for the working file.
            UseRegistryCommand("\"" + editor + "\" %1");
        } else {
            QDir().mkpath(Path("bin"));
            // Two scripts sit on PATH. Only this one produces the edited picture; the other exits
            // with status 3. The checks below therefore pass only if this one is run.
            WriteEditor("bin/kolourpaint", body);
            editor = WriteEditor("bin/pinta", "exit 3");
            editor = Path("bin/kolourpaint");
            // PATH is restored when this pointer is destroyed at the end of the test.
            path = std::make_unique<ScopedEnvVar>("PATH", QFile::encodeName(Path("bin")));
        }

        TMainForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        ImageObject* o = AddPicture(form, Colourful(20, 10), 1200, 600);
        const Dib before = o->Picture, mask = o->Mask;

        // What the window looks like while the editor runs.
        bool sawDisabled = false, sawMinimised = false, editorHadFile = false;
        QTimer sampler;
        // The timer fires every 20 ms only while the command keeps the event loop running as it
        // waits for the editor. It records whether the window was disabled and minimised, and
        // whether the working file held the original picture.
        connect(&sampler, &QTimer::timeout, this, [&] {
            if (!form.isEnabled())
                sawDisabled = true;
            if (form.windowState() & Qt::WindowMinimized)
                sawMinimised = true;
            if (QFile::exists(WorkingFile()) && Dib::LoadFromFile(Local(WorkingFile())) == before)
                editorHadFile = true;
        });
        sampler.start(20);
        ModalAnswerer answers;
        form.PBrushBtn->click();
        sampler.stop();

        QVERIFY(answers.Unexpected.isEmpty());
        QVERIFY(errors_.empty());
        QVERIFY(sawDisabled);
        QVERIFY(sawMinimised);
        QVERIFY(editorHadFile);
        QVERIFY(form.isEnabled());
        QVERIFY(!(form.windowState() & Qt::WindowMinimized));
        // The working file was the one argument, whole.
        QFile args(argsFile);
        QVERIFY(args.open(QIODevice::ReadOnly));
        // Exactly the working file and one separator were written. The editor therefore received a
        // single argument, neither split nor changed despite the dollar signs in its name.
        QCOMPARE(QString::fromUtf8(args.readAll()), WorkingFile() + "|");
        // The edited picture, at the old size; undoable.
        QCOMPARE(o->Picture, Dib::LoadFromFile(Local(edited)));
        // The object keeps its 1200 x 600 card size, although the picture is now 7 x 5 pixels.
        QCOMPARE((QList<int>{o->Width, o->Height}), (QList<int>{1200, 600}));
        // The mask (2 x 2, its top-left pixel showing) came along to the new
        // 7 x 5 pixels by whole pixels, covering the picture as before.
        QCOMPARE(QSize(o->Mask.Width(), o->Mask.Height()), QSize(7, 5));
        // The mask stays one bit deep. Spreading 2 columns over 7 gives each source column 3.5
        // columns, so whole columns 0 to 2 take the set pixel. Spreading 2 rows over 5 likewise
        // gives rows 0 and 1.
        QCOMPARE(o->Mask.BitCount(), 1);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x)
                QCOMPARE(o->Mask.GetPixel(x, y), (x < 3 && y < 2) ? ColorRef(0xFFFFFF) : ColorRef(0));
        QVERIFY(form.ObjMgr.Modified());
        QVERIFY(!QFile::exists(WorkingFile()));
        // One undo restores both picture and mask, so they were recorded as one step.
        form.ObjMgr.Undo();
        QCOMPARE(o->Picture, before);
        QCOMPARE(o->Mask, mask);

        // Edited again: a click in the mask dialog fills the mask that came
        // along, with no complaint.
        form.PBrushBtn->click();
        QCOMPARE(o->Mask.Width(), 7);
        answers.Answers.push_back(With<TMaskDlg>([](TMaskDlg& d) {
            // The click lands one pixel inside the displayed image's top-left corner, on the shown
            // part of the mask. The fill must stay within the 7 x 5 mask without an error.
            QTest::mouseClick(d.ImageBox, Qt::LeftButton, {}, QPoint(d.DisplayRect.Left + 1, d.DisplayRect.Top + 1));
            d.OkBtn->click();
        }));
        form.CmMask->trigger();
        QVERIFY(answers.Unexpected.isEmpty());
        QVERIFY(errors_.empty());
        QCOMPARE(QSize(o->Mask.Width(), o->Mask.Height()), QSize(7, 5));
        // The part that showed is transparent now, like the rest.
        QCOMPARE(o->Mask.GetPixel(0, 0), ColorRef(0));
        // (2, 1) is the bottom-right pixel of the 3 x 2 block that showed before.
        QCOMPARE(o->Mask.GetPixel(2, 1), ColorRef(0));
    }

    // Out of memory half-way through a quarter turn: the caller hears of it
    // and the object keeps its size, picture, mask and undo record.
    void quarterTurnThatFailsKeepsTheObject()
    {
#ifdef MORVAINE_ASAN
        // Under the sanitizer, a failed allocation aborts the process instead of returning, so the
        // failure path cannot be reached.
        QSKIP("the address sanitizer aborts on failed allocations");
#else
        TMainForm form;
        Dib big(6000, 4000, 24); // 72 MB; its turn needs as much again
        big.SetPixel(0, 0, Rgb(9, 8, 7));
        // 1200 x 900 keeps the picture's 6000:4000 proportion.
        ImageObject* o = AddPicture(form, std::move(big), 1200, 900);
        const Dib mask = o->Mask;
        form.RefreshCommands();
        QVERIFY(form.CmRotate90->isEnabled());

        {
            // Room for what the window does on the way, not for the turn.
            AddressSpaceLimit limit(40u << 20);
            // The limit must be in force; otherwise the turn would succeed and the failure path
            // would go untested.
            QVERIFY(limit.Active());
            form.CmRotate90->trigger();
        }

        QCOMPARE(QString::fromStdString(errors_.empty() ? std::string() : errors_.front()),
                 QStringLiteral("There is not enough memory to turn the picture."));
        // The failure is reported exactly once.
        QCOMPARE(errors_.size(), size_t(1));
        QCOMPARE((QList<int>{o->Width, o->Height}), (QList<int>{1200, 900}));
        QCOMPARE(QSize(o->Picture.Width(), o->Picture.Height()), QSize(6000, 4000));
        QCOMPARE(o->Picture.GetPixel(0, 0), Rgb(9, 8, 7));
        QCOMPARE(o->Mask, mask);
        QVERIFY(!form.ObjMgr.CanUndo());
        QVERIFY(!form.ObjMgr.Modified());

        // With the memory back, the same command turns it.
        form.CmRotate90->trigger();
        QCOMPARE((QList<int>{o->Width, o->Height}), (QList<int>{900, 1200}));
        // A quarter turn moves the top-left pixel to column 3999, the last column of the 4000-wide
        // result. Width and height swap, and the square 2 x 2 mask keeps its size.
        QCOMPARE(o->Picture.GetPixel(3999, 0), Rgb(9, 8, 7));
        QCOMPARE(QSize(o->Mask.Width(), o->Mask.Height()), QSize(2, 2));
        QVERIFY(form.ObjMgr.CanUndo());
#endif
    }

    // A picture larger than the card (a phone photo at 300 pixels per inch,
    // a BMP at its own resolution) arrives scaled down to fit inside the
    // 10 x 15 cm card, proportions kept, placed by the usual rule; one that
    // fits keeps its size.
    void insertPictureLargerThanTheCardIsFittedInside_data()
    {
        // Expected sizes are in card units on the 1000 x 1500 card. For example, 1200 pixels at
        // 300 per inch are 4 inches, about 1016 units, which is too wide. The width therefore
        // becomes 1000 and the height about a third of that, 333.
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("pixelWidth");
        QTest::addColumn<int>("pixelHeight");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("wide photo, 300 ppi") << "wide.png" << 1200 << 400 << 1000 << 333;
        QTest::newRow("tall photo, 300 ppi") << "tall.jpg" << 400 << 2400 << 249 << 1500;
        QTest::newRow("BMP at 72 dpi") << "scan.bmp" << 300 << 100 << 1000 << 332;
        QTest::newRow("fits the card") << "small.png" << 600 << 300 << 507 << 253;
    }

    void insertPictureLargerThanTheCardIsFittedInside()
    {
        QFETCH(QString, file);
        QFETCH(int, pixelWidth);
        QFETCH(int, pixelHeight);
        QFETCH(int, width);
        QFETCH(int, height);
        QDir().mkpath(Path("pictures"));
        const std::string path = Local(Path("pictures/" + file));
        const Dib picture = Solid(pixelWidth, pixelHeight, Rgb(30, 60, 90));
        if (file.endsWith(".bmp"))
            picture.SaveToFile(path);
        else if (file.endsWith(".jpg"))
            codecs::EncodeJpegFile(picture, path, 90, 0);
        else
            codecs::EncodePngFile(picture, Dib(), path);
        // The insert dialog lists this folder, where each row's file is picked by its exact name.
        PictureDir = Local(Path("pictures"));

        TMainForm form;
        form.resize(900, 700);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        ModalAnswerer answers;
        answers.Answers.push_back(With<TInsImageDlg>([&](TInsImageDlg& d) {
            // If the file is not listed, OK is still clicked, so the checks below fail instead of
            // the test waiting.
            const auto found = d.FileListBox1->findItems(file, Qt::MatchExactly);
            if (found.size() == 1)
                d.FileListBox1->setCurrentItem(found[0]);
            d.OKBtn->click();
        }));
        // The mask dialog follows the insert dialog and is accepted as it stands.
        answers.Answers.push_back(With<TMaskDlg>([](TMaskDlg& d) { d.OkBtn->click(); }));
        form.CmInsertImage->trigger();
        QVERIFY(answers.Unexpected.isEmpty());
        QVERIFY(errors_.empty());
        QCOMPARE(form.ObjMgr.Count(), 2);
        const auto* o = form.ObjMgr.SelectedImage();
        QCOMPARE(QSize(o->Picture.Width(), o->Picture.Height()), QSize(pixelWidth, pixelHeight));
        QCOMPARE((QList<int>{o->Width, o->Height}), (QList<int>{width, height}));
        // The position is recomputed with the same placement rule from the fitted size. The object
        // must lie wholly on the card.
        const Point at = PlaceNewObject(form.View, width, height);
        QCOMPARE((QList<int>{o->Left, o->Top}), (QList<int>{at.x, at.y}));
        QVERIFY(o->Left >= 0 && o->Top >= 0 && o->Left + o->Width <= 1000 && o->Top + o->Height <= 1500);
        // A photo keeps its JPEG file's bytes for the PDF export.
        QCOMPARE(o->SourceJpeg() != nullptr, file.endsWith(".jpg"));
        // Only the JPEG row keeps source bytes, and their count equals the file's size on disk.
        if (o->SourceJpeg())
            QCOMPARE(o->SourceJpeg()->size(), size_t(QFileInfo(QString::fromStdString(path)).size()));
    }

    void externalEditorNotFound_data()
    {
        // A null string means no registry file is written, so the absent file set by init stays in
        // force.
        QTest::addColumn<QString>("registryCommand"); // null: no key
        QTest::addColumn<QString>("fileMenu");
        QTest::addColumn<QString>("message");
        const QString english = QStringLiteral("Not found image edit program");
        const QString chinese = QStringLiteral("\u627E\u4E0D\u5230\u5F71\u50CF\u7DE8\u8F2F\u7A0B\u5F0F");
        QTest::newRow("none on the path") << QString() << QString() << english;
        QTest::newRow("registry names a missing program") << Path("no-such-editor") + " %1" << QString() << english;
        QTest::newRow("registry value too short") << QStringLiteral("%1") << QString() << english;
        QTest::newRow("chinese menu") << QString() << QStringLiteral("\u6A94\u6848(&F)") << chinese;
    }

    void externalEditorNotFound()
    {
        QFETCH(QString, registryCommand);
        QFETCH(QString, fileMenu);
        QFETCH(QString, message);
        if (!registryCommand.isNull())
            UseRegistryCommand(registryCommand);
        // An empty PATH leaves no default editor to find, and no registry row names anything
        // runnable.
        ScopedEnvVar path("PATH", "");
        TMainForm form;
        if (!fileMenu.isNull())
            form.menuBar()->findChild<QMenu*>("FileMenu")->setTitle(fileMenu);
        ImageObject* o = AddPicture(form, Colourful(8, 8));
        const Dib before = o->Picture;
        QString seen;
        ModalAnswerer answers;
        answers.Answers.push_back(NoteMessage(seen));
        form.CmPBrush->trigger();
        QCOMPARE(seen, message);
        QVERIFY(answers.Unexpected.isEmpty());
        QVERIFY(errors_.empty());
        QCOMPARE(o->Picture, before);
        QVERIFY(!form.ObjMgr.CanUndo());
        QVERIFY(!form.ObjMgr.Modified());
        QVERIFY(form.isEnabled());
        // After a failed lookup, the window is enabled again and no working file is left behind.
        QVERIFY(!QFile::exists(WorkingFile()));
    }

    void externalEditorNeverWritesThroughAPlantedLink()
    {
        const QString victim = Path("victim.txt");
        QFile v(victim);
        QVERIFY(v.open(QIODevice::WriteOnly | QIODevice::Truncate));
        v.write("keep me");
        v.close();
        QFile::remove(WorkingFile());
        // A symbolic link to victim.txt is placed at the working file's path before the command
        // runs. The target's text must survive, and the link must be gone afterwards.
        QVERIFY(QFile::link(victim, WorkingFile()));
        // The script does nothing, so any change to the target could only come from the form
        // writing the working file.
        const QString editor = WriteEditor("noop.sh", "exit 0");
        UseRegistryCommand(editor + " %1");
        TMainForm form;
        ImageObject* o = AddPicture(form, Colourful(8, 8));
        const Dib before = o->Picture;
        ModalAnswerer answers;
        form.CmPBrush->trigger();
        QVERIFY(errors_.empty());
        QCOMPARE(o->Picture, before);
        QVERIFY(v.open(QIODevice::ReadOnly));
        QCOMPARE(v.readAll(), QByteArray("keep me"));
        // Both checks are needed. exists follows links and reports false for a dangling one, while
        // isSymLink sees the link itself.
        QVERIFY(!QFileInfo::exists(WorkingFile()) && !QFileInfo(WorkingFile()).isSymLink());
    }

    void externalEditorLeavingNoPictureChangesNothing()
    {
        // The editor replaces the file with something that is not a picture.
        const QString editor = WriteEditor("spoil.sh", "echo spoilt > \"$1\"");
        // The script overwrites its argument with text, so the picture cannot be read back.
        UseRegistryCommand(editor + " %1");
        TMainForm form;
        ImageObject* o = AddPicture(form, Colourful(8, 8));
        const Dib before = o->Picture;
        ModalAnswerer answers;
        form.CmPBrush->trigger();
        // One error is reported, and the object, history and window stay as they were. The working
        // file is still removed.
        QCOMPARE(errors_.size(), size_t(1));
        QCOMPARE(o->Picture, before);
        QVERIFY(!form.ObjMgr.CanUndo());
        QVERIFY(form.isEnabled());
        QVERIFY(!QFile::exists(WorkingFile()));
        QVERIFY(answers.Unexpected.isEmpty());
    }
};

QTEST_MAIN(PictureCommandsTest)
#include "PictureCommandsTest.moc"
