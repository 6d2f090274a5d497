// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's shell commands: the caption, the save question asked
// before a card is thrown away, closing, the manual and the about box.
#include "app/AppGlobals.h"
#include "app/CanvasController.h"
#include "app/ContentFolder.h"
#include "app/StringTable.h"
#include "app/TAboutBox.h"
#include "app/TMainForm.h"
#include "app/TManualForm.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>

namespace morvaine {

void TMainForm::UpdateCaption()
{
    if (!TitleDirty)
        return;
    const std::string file = DocumentFileName();
    QString name = file.empty() ? QStringLiteral("[Noname]") : QFile::decodeName(file.c_str());
    // "[*]" marks where Qt shows the modified mark; one in the name is escaped.
    name.replace(QLatin1String("[*]"), QLatin1String("[*][*]"));
    if (Folded)
        name += QStringLiteral(" [") +
                QString::fromUtf8(FaceTitle(ActiveFace).data(), qsizetype(FaceTitle(ActiveFace).size())) +
                QLatin1Char(']');
    // The zoom in effect, with its "%" also when the typed text has none.
    setWindowTitle(QString::fromLatin1(AppTitle) + " - " + name + "[*](" + QString::number(Controller->Zoom) + "%)");
    TitleDirty = false;
}

void TMainForm::paintEvent(QPaintEvent* e)
{
    UpdateCaption();
    QMainWindow::paintEvent(e);
}

bool TMainForm::QuerySave()
{
    if (!DocumentModified())
        return true;
    QMessageBox box(QMessageBox::Information, LoadStr(101), LoadStr(102),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::Cancel);
    switch (box.exec()) {
    case QMessageBox::Cancel:
        return false;
    case QMessageBox::Yes:
        // Only a card that was really written may be thrown away: after a
        // cancelled Save As, a failed save or a picture export it is still
        // modified, and the caller must stop.
        CmSaveClick();
        return !DocumentModified();
    default:
        return true;
    }
}

void TMainForm::CmExitClick()
{
    close();
}

void TMainForm::closeEvent(QCloseEvent* e)
{
    if (QuerySave())
        e->accept();
    else
        e->ignore();
}

QString TMainForm::HelpFilePath()
{
    const std::string dir = ManualDir(
        InstallDir.empty() ? InstallDirOf(QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString())
                           : InstallDir);
    return QFile::decodeName(dir.c_str()) + QStringLiteral("Morvaine.html");
}

void TMainForm::CmHelpClick()
{
    const QString path = HelpFilePath();
    if (!QFileInfo(path).isFile()) {
        QMessageBox::warning(this, AppTitle, QStringLiteral("The manual \"%1\" cannot be found.").arg(path));
        return;
    }
    // Our own window rather than a web browser, which the desktop may not have.
    auto* manual = findChild<TManualForm*>(QString(), Qt::FindDirectChildrenOnly);
    if (!manual)
        manual = new TManualForm(this);
    if (!manual->isVisible() && !manual->Load(path)) {
        QMessageBox::warning(this, AppTitle, QStringLiteral("The manual \"%1\" cannot be opened.").arg(path));
        return;
    }
    manual->show();
    manual->raise();
    manual->activateWindow();
}

void TMainForm::CmAboutClick()
{
    TAboutBox box(this);
    box.exec();
}

} // namespace morvaine
