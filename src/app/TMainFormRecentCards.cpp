// SPDX-License-Identifier: GPL-3.0-or-later
// The cards last opened or saved, at the end of the File menu.
#include "app/StringTable.h"
#include "app/TMainForm.h"
#include "dialogs/FolderBrowsing.h"
#include "mail/Dudodade.h"
#include "mail/RecentCards.h"

#include <QAction>
#include <algorithm>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>

namespace morvaine {

namespace {

// "&3 ~/Cards/birthday.ziv": the home folder shortened, ampersands doubled so
// they do not turn into accelerators.
QString RecentCardCaption(int number, const std::string& path)
{
    QString shown = QDir::toNativeSeparators(Local(path));
    const QString home = QDir::homePath();
    if (home != QLatin1String("/") && shown.startsWith(home + QLatin1Char('/')))
        shown = QLatin1Char('~') + shown.mid(home.size());
    shown.replace(QLatin1Char('&'), QLatin1String("&&"));
    return QStringLiteral("&%1 %2").arg(number).arg(shown);
}

} // namespace

void TMainForm::RefreshRecentCards()
{
    for (QAction* a : RecentCardItems) {
        FileMenu->removeAction(a);
        // The entry may be the one whose click is running now.
        a->deleteLater();
    }
    RecentCardItems.clear();
    if (Dudodade::RecentCards.empty())
        return;
    RecentCardItems << FileMenu->addSeparator();
    for (size_t i = 0; i < Dudodade::RecentCards.size(); ++i) {
        auto* item = new QAction(RecentCardCaption(int(i) + 1, Dudodade::RecentCards[i]), FileMenu);
        item->setObjectName(QStringLiteral("CmRecentCard%1").arg(i + 1));
        item->setStatusTip(Local(Dudodade::RecentCards[i]));
        // The list may change before the queued click runs: go by the path.
        const std::string path = Dudodade::RecentCards[i];
        connect(item, &QAction::triggered, this, [this, path] {
            const auto& list = Dudodade::RecentCards;
            const auto found = std::find(list.begin(), list.end(), path);
            if (found != list.end())
                CmRecentCardClick(int(found - list.begin()));
        });
        FileMenu->addAction(item);
        RecentCardItems << item;
    }
}

void TMainForm::RememberRecentCard(const std::string& path)
{
    const std::string full = LocalPath(QFileInfo(Local(path)).absoluteFilePath());
    Dudodade::RecentCards = morvaine::RememberRecentCard(std::move(Dudodade::RecentCards), full);
    RefreshRecentCards();
}

void TMainForm::CmRecentCardClick(int index)
{
    if (index < 0 || size_t(index) >= Dudodade::RecentCards.size())
        return;
    const std::string path = Dudodade::RecentCards[size_t(index)];
    if (!QFileInfo(Local(path)).isFile()) {
        Dudodade::RecentCards = ForgetRecentCard(std::move(Dudodade::RecentCards), path);
        RefreshRecentCards();
        QMessageBox::information(this, LoadStr(101),
                                 QStringLiteral("The card \"%1\" cannot be found. It has been removed from the list "
                                                "of recent cards.")
                                     .arg(Local(path)),
                                 QMessageBox::Ok);
        return;
    }
    if (!QuerySave())
        return;
    // As a card chosen in the Open dialog: its folder is where Open starts next.
    Dudodade::OpenPath = LocalPath(QFileInfo(Local(path)).absolutePath());
    LoadCard(path);
    UpdateCaption();
    RefreshCommands();
}

} // namespace morvaine
