// SPDX-License-Identifier: GPL-3.0-or-later
// Save and Save As when the disk is full or the folder has gone: the file on
// disk stays as it was, the card stays modified and the message names both
// the file and the reason.
#include "app/TMainForm.h"
#include "document/ImageObject.h"
#include "platform/ErrorDisplay.h"

#include "app/WindowTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <optional>
#include <sys/resource.h>

using namespace morvaine;
using namespace morvaine::test;

namespace {

std::string Local(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

QByteArray Contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A file size limit stands in for a full disk; it holds for root too. The
// program ignores SIGXFSZ as its main does, so the limit is a write error.
class FullDisk {
public:
    explicit FullDisk(rlim_t bytes)
    {
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old_);
        rlimit limited = old_;
        limited.rlim_cur = std::min(bytes, old_.rlim_max);
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FullDisk()
    {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, previous_);
    }

private:
    rlimit old_ {};
    void (*previous_)(int) = nullptr;
};

} // namespace

class SaveFaultsTest : public QObject {
    Q_OBJECT

    QTemporaryDir scratch_;

private slots:
    void initTestCase()
    {
        QVERIFY(scratch_.isValid());
        UsePrivateSettings(scratch_.path());
        TMainForm::QueueStartUpCommand = false;
    }

    void failedSaveLosesNothing_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("folderGone");
        QTest::addColumn<QString>("reason");
        QTest::newRow("save, disk full") << "CmSave" << "card.ziv" << false << "File too large";
        QTest::newRow("save, folder gone") << "CmSave" << "card.ziv" << true << "No such file or directory";
        QTest::newRow("save as, disk full") << "CmSaveAs" << "other.ziv" << false << "File too large";
        QTest::newRow("save as, folder gone") << "CmSaveAs" << "other.ziv" << true << "No such file or directory";
        QTest::newRow("save as png, disk full") << "CmSaveAs" << "card.png" << false << "File too large";
        QTest::newRow("save as bmp, disk full") << "CmSaveAs" << "card.bmp" << false << "File too large";
        QTest::newRow("save as jpeg, disk full") << "CmSaveAs" << "card.jpg" << false << "File too large";
        QTest::newRow("save as picture, folder gone")
            << "CmSaveAs" << "card.bmp" << true << "No such file or directory";
    }

    void failedSaveLosesNothing()
    {
        QFETCH(QString, command);
        QFETCH(QString, name);
        QFETCH(bool, folderGone);
        QFETCH(QString, reason);
        const QString folder = scratch_.filePath(QString(QTest::currentDataTag()).replace(' ', '-').remove(','));
        QVERIFY(QDir().mkpath(folder));
        // Save As goes to a folder of its own, where the dialog has no file
        // of the card's name to select.
        const QString into = command == "CmSave" ? folder : folder + "/saved";
        QVERIFY(QDir().mkpath(into));
        const QString titled = folder + "/card.ziv", target = into + "/" + name;
        // What was on disk before: a small card under the card's name, and
        // a stand-in for an earlier file under the chosen one.
        {
            ObjManager earlier;
            earlier.SetCardSize(800, 600);
            earlier.SaveToFile(Local(titled));
        }
        if (target != titled) {
            QFile f(target);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("earlier file");
        }
        const QByteArray before = Contents(target);

        std::vector<std::string> errors;
        ErrorHandler previous = SetErrorHandler([&](const std::string& m) { errors.push_back(m); });
        TMainForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(form.ObjMgr.LoadFromFile(Local(titled)));
        form.ObjMgr.SetFileName(Local(titled));
        const int32_t objects = form.ObjMgr.Count() + 1;
        auto big = std::make_unique<ImageObject>();
        big->Picture = Dib(400, 400, 24);
        // Noise: no picture format makes it small.
        uint32_t noise = 28;
        for (int y = 0; y < 400; ++y)
            for (int x = 0; x < 1200; ++x)
                big->Picture.Row(y)[x] = uint8_t((noise = noise * 1664525u + 1013904223u) >> 24);
        big->Width = big->Height = 400;
        form.ObjMgr.Add(std::move(big));
        QVERIFY(form.ObjMgr.Modified());

        std::optional<FullDisk> full;
        ModalAnswerer answerer;
        answerer.Answers.push_back([&](QWidget* w) {
            auto* d = qobject_cast<QFileDialog*>(w);
            QVERIFY(d);
            d->setOption(QFileDialog::DontConfirmOverwrite); // the earlier file is there on purpose
            d->setDirectory(into);
            // Typed last: the dialog may still apply its proposed name once the folder has loaded.
            if (auto* edit = d->findChild<QLineEdit*>("fileNameEdit"))
                edit->setText(name);
            static_cast<QDialog*>(d)->accept();
            // Between the answer and the save, as a removable disk may go
            // (or fill up: the dialog itself keeps its state in a file).
            if (folderGone)
                QDir(into).removeRecursively();
            else
                full.emplace(4096);
        });
        // A picture's resolution is asked next; the offered one is taken.
        const bool picture = !name.endsWith(".ziv");
        if (picture)
            answerer.Answers.push_back([](QWidget* w) {
                QCOMPARE(w->metaObject()->className(), "morvaine::TExportResolutionDlg");
                static_cast<QDialog*>(w)->accept();
            });
        if (folderGone && command == "CmSave")
            QVERIFY(QDir(into).removeRecursively());
        if (command == "CmSave" && !folderGone)
            full.emplace(4096);
        (command == "CmSave" ? form.CmSave : form.CmSaveAs)->trigger();
        full.reset();
        SetErrorHandler(std::move(previous));
        QVERIFY(answerer.Unexpected.isEmpty());
        QCOMPARE(answerer.Seen.size(), command == "CmSaveAs" ? (picture ? 2 : 1) : 0);

        QCOMPARE(errors.size(), size_t(1));
        const QString message = QString::fromStdString(errors[0]);
        QVERIFY2(message.contains(target) && message.contains(reason), qPrintable(message));
        QVERIFY(form.ObjMgr.Modified());
        QCOMPARE(form.ObjMgr.FileName(), Local(titled));
        QCOMPARE(form.ObjMgr.Count(), objects);
        if (folderGone) {
            QVERIFY(!QFileInfo::exists(into));
        } else {
            QCOMPARE(Contents(target), before);
            // Nothing of the failed save is left beside it.
            QCOMPARE(QDir(into).entryList(QDir::Files | QDir::Hidden), QStringList{name});
        }
        if (target != titled && QFileInfo::exists(titled)) {
            ObjManager untouched;
            QVERIFY(untouched.LoadFromFile(Local(titled)));
            QCOMPARE(untouched.CardWidth(), 800);
        }
    }
};

QTEST_MAIN(SaveFaultsTest)
#include "SaveFaultsTest.moc"
