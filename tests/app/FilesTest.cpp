// SPDX-License-Identifier: GPL-3.0-or-later
// Files: the cards last used in the File menu, the export resolution, the
// system file dialog's answers and backgrounds from the user's own pictures.
#include "app/TMainForm.h"
#include "mail/Dudodade.h"
#include "platform/ErrorDisplay.h"

#include "app/WindowTestSupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QFile>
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
        // Settings and registry stay inside the scratch folder.
        Dudodade::SetExecutablePath(Local(Path("morvaine")));
        qputenv("MORVAINE_REGISTRY", QFile::encodeName(Path("absent.reg")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(Path("config")));
        qputenv("HOME", QFile::encodeName(Path("home")));
        TMainForm::QueueStartUpCommand = false;
    }

    void recentCardsOutliveTheWindowAndLoseMissingFiles()
    {
        QDir().mkpath(Path("cards"));
        for (int i = 1; i <= 10; ++i)
            WriteCard(Path("cards/c%1.ziv").arg(i), 1000 + i, 1500);
        {
            TMainForm form;
            QVERIFY(form.RecentCardItems.isEmpty());
            // Saved, then opened: each goes on top; the third is opened twice.
            form.SaveAsTo(Path("cards/c1.ziv"));
            QVERIFY(form.ObjMgr.LoadFromFile(Local(Path("cards/c2.ziv"))));
            for (int i : {3, 4, 5, 6, 7, 8, 9, 3})
                form.RunInitialCommand({Path("cards/c%1.ziv").arg(i)});
            // A picture export is not a card.
            form.SaveAsTo(Path("cards/picture.png"));
            QStringList expected;
            for (int i : {3, 9, 8, 7, 6, 5, 4, 1})
                expected << QStringLiteral("&%1 ").arg(expected.size() + 1) + Path("cards/c%1.ziv").arg(i);
            QCOMPARE(RecentEntries(form), expected);
            // At the end of the File menu, behind a separator.
            QCOMPARE(form.FileMenu->actions().mid(form.FileMenu->actions().size() - 9),
                     QList<QAction*>(form.RecentCardItems));
            QVERIFY(form.RecentCardItems.first()->isSeparator());
        } // the window closes and writes the settings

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
        form.RecentCardItems[2]->trigger();
        QVERIFY(answerer.Unexpected.isEmpty());
        QCOMPARE(message, "The card \"" + Path("cards/c9.ziv") +
                              "\" cannot be found. It has been removed from the list of recent cards.");
        QCOMPARE(RecentEntries(form).size(), 7);
        QCOMPARE(RecentEntries(form)[1], "&2 " + Path("cards/c8.ziv"));
        QCOMPARE(form.ObjMgr.CardWidth(), 1000);

        // A card that is there opens as Open opens it, and moves to the top.
        form.RecentCardItems[4]->trigger(); // &4: c6
        QCOMPARE(QString::fromStdString(form.ObjMgr.FileName()), Path("cards/c6.ziv"));
        QCOMPARE(form.ObjMgr.CardWidth(), 1006);
        QCOMPARE(RecentEntries(form).first(), "&1 " + Path("cards/c6.ziv"));
        QCOMPARE(QString::fromStdString(Dudodade::OpenPath), Path("cards"));

        // A modified card asks first; Cancel keeps it.
        form.ObjMgr.SetCardSize(700, 700);
        answerer.Answers.push_back([&](QWidget* w) {
            if (auto* box = qobject_cast<QMessageBox*>(w))
                box->button(QMessageBox::Cancel)->click();
        });
        form.RecentCardItems[2]->trigger();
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
        QTest::newRow("default") << "OKBtn" << 300 << 150 << 5905u;
        QTest::newRow("300") << "Resolution300" << 600 << 300 << 11811u;
        QTest::newRow("600") << "Resolution600" << 1200 << 600 << 23622u;
        QTest::newRow("cancelled") << "CancelBtn" << 0 << 0 << 0u;
    }

    void saveAsPictureAsksTheResolution()
    {
        QFETCH(QString, button);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(uint32_t, pelsPerMeter);
        const QString file = Path("export-%1.bmp").arg(QTest::currentDataTag());
        TMainForm form;
        form.ObjMgr.SetCardSize(508, 254); // two inches by one
        const QString before = QString::fromStdString(Dudodade::OpenPath);
        ModalAnswerer answerer;
        answerer.Answers.push_back([&](QWidget* w) {
            if (auto* d = qobject_cast<QFileDialog*>(w)) {
                d->setDirectory(QFileInfo(file).absolutePath());
                d->findChild<QLineEdit*>("fileNameEdit")->setText(QFileInfo(file).fileName());
                static_cast<QDialog*>(d)->accept();
            }
        });
        QStringList offered;
        answerer.Answers.push_back([&](QWidget* w) {
            const auto* dialog = qobject_cast<QDialog*>(w);
            QVERIFY(dialog);
            for (const QRadioButton* r : dialog->findChildren<QRadioButton*>())
                offered << (r->isChecked() ? "* " : "") + r->text();
            auto* b = w->findChild<QAbstractButton*>(button);
            b->click();
            if (button != "OKBtn" && button != "CancelBtn")
                w->findChild<QAbstractButton*>("OKBtn")->click();
        });
        form.CmSaveAsClick();
        QVERIFY(answerer.Unexpected.isEmpty());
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
        auto le32 = [&](int at) { return qFromLittleEndian<uint32_t>(bmp.constData() + at); };
        QCOMPARE(le32(18), uint32_t(width));
        QCOMPARE(le32(22), uint32_t(height));
        QCOMPARE(le32(38), pelsPerMeter);
        QCOMPARE(le32(42), pelsPerMeter);
        QVERIFY(form.ObjMgr.FileName().empty());
    }

    void recentCardCaptionsShortenHomeAndKeepAmpersands()
    {
        QDir().mkpath(Path("home/R&D"));
        WriteCard(Path("home/R&D/a.ziv"), 1000, 1500);
        TMainForm form;
        form.RunInitialCommand({Path("home/R&D/a.ziv")});
        QCOMPARE(form.RecentCardItems[1]->text(), QStringLiteral("&1 ~/R&&D/a.ziv"));
    }
};

QTEST_MAIN(FilesTest)
#include "FilesTest.moc"
