// SPDX-License-Identifier: GPL-3.0-or-later
// The external picture editor crashing, or deleting or spoiling its file: the
// card stays as it was, the window comes back and says what happened.
#include "app/TMainForm.h"
#include "document/ImageObject.h"
#include "platform/ErrorDisplay.h"
#include "widgets/TPictureButton.h"

#include "app/WindowTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace morvaine;
using morvaine::test::ModalAnswerer;
using morvaine::test::UsePrivateSettings;

// Runs the external picture editor as a shell script that fails in one of four ways, and checks
// that the card comes through unchanged. Each data row gives the script body and a piece of the
// one error message expected. The test method writes the script and a registry-format file naming
// it as the picture type's open command, points the program at that file, builds a shown window
// holding one picture, presses the editor button, and checks the picture, its size, the modified
// and undo state, the window and the temporary folder. initTestCase must run first.
class EditorFaultsTest : public QObject {
    Q_OBJECT

    QTemporaryDir scratch_;
    std::vector<std::string> errors_;

    QString Path(const QString& name) const { return scratch_.filePath(name); }

private slots:
    void initTestCase()
    {
        QVERIFY(scratch_.isValid());
        UsePrivateSettings(scratch_.path());
        QDir().mkpath(Path("tmp"));
        // Temporary files go under the scratch folder's tmp, so the last check can see that the
        // failed edit left nothing behind there.
        qputenv("TMPDIR", QFile::encodeName(Path("tmp")));
        TMainForm::QueueStartUpCommand = false;
        // Messages are collected instead of shown, so each row can count them; the list is cleared
        // just before the button is pressed.
        SetErrorHandler([this](const std::string& m) { errors_.push_back(m); });
    }

    void editorThatFailsChangesNothing_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("message");
        QTest::newRow("killed") << "kill -KILL $$" << "ended abnormally";
        // The script gets the picture's path as $1, the %1 of the command. This row cuts the file
        // to its first 100 bytes and then sends SIGSEGV to its own shell, so a crash and a spoiled
        // file come together.
        QTest::newRow("killed half-way through writing")
            << "head -c 100 \"$1\" > \"$1.part\"; mv \"$1.part\" \"$1\"; kill -SEGV $$" << "ended abnormally";
        QTest::newRow("deleted its file") << "rm -f \"$1\"" << "$QX$0012.bmp";
        QTest::newRow("left a cut file") << "head -c 100 \"$1\" > \"$1.part\"; mv \"$1.part\" \"$1\"" << "truncated";
    }

    void editorThatFailsChangesNothing()
    {
        QFETCH(QString, body);
        QFETCH(QString, message);
        const QString editor = Path("editor.sh");
        {
            QFile script(editor);
            QVERIFY(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
            script.write(("#!/bin/sh\n" + body + "\n").toUtf8());
        }
        QFile::setPermissions(editor, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        {
            QFile reg(Path("editor.reg"));
            QVERIFY(reg.open(QIODevice::WriteOnly | QIODevice::Truncate));
            reg.write(("Windows Registry Editor Version 5.00\n\n"
                       "[HKEY_CLASSES_ROOT\\Penmoor_BMP\\shell\\open\\command]\n@=\"\\\"" +
                       editor + "\\\" %1\"\n")
                          .toUtf8());
        }
        qputenv("MORVAINE_REGISTRY", QFile::encodeName(Path("editor.reg")));

        TMainForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto object = std::make_unique<ImageObject>();
        object->Picture = Dib(40, 30, 24);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                object->Picture.SetPixel(x, y, Rgb(x * 6, y * 8, 100));
        object->Width = 800;
        object->Height = 600;
        ImageObject* o = object.get();
        form.ObjMgr.Add(std::move(object));
        // No undo step and an unmodified card, so any change the failed edit made would show in
        // the checks below.
        form.ObjMgr.ClearUndo();
        form.ObjMgr.SetModified(false);
        form.RefreshCommands();
        const Dib before = o->Picture;

        errors_.clear();
        ModalAnswerer answers;
        form.PBrushBtn->click();
        QVERIFY(answers.Unexpected.isEmpty());
        QCOMPARE(errors_.size(), size_t(1));
        QVERIFY2(QString::fromStdString(errors_[0]).contains(message), errors_[0].c_str());
        QCOMPARE(o->Picture, before);
        QCOMPARE((QList<int>{o->Width, o->Height}), (QList<int>{800, 600}));
        QVERIFY(!form.ObjMgr.Modified());
        QVERIFY(!form.ObjMgr.CanUndo());
        QVERIFY(form.isEnabled());
        QVERIFY(!(form.windowState() & Qt::WindowMinimized));
        QVERIFY(QDir(Path("tmp")).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
};

QTEST_MAIN(EditorFaultsTest)
#include "EditorFaultsTest.moc"
