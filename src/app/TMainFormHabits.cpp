// SPDX-License-Identifier: GPL-3.0-or-later
// What people who use desktop programs reach for: the usual shortcuts, the
// object's own popup menu, a word in the status bar.
#include "app/CanvasController.h"
#include "app/TMainForm.h"
#include "widgets/TPictureButton.h"

#include <QAction>
#include <QMenu>
#include <QStatusBar>

namespace morvaine {

namespace {

// How long a notice stays in the status bar.
constexpr int NoticeMs = 15000;

} // namespace

void TMainForm::AddStandardShortcuts()
{
    // The first key of each list is the one the menu shows; the menu items'
    // own keys (Alt+Backspace, Del, F1) keep working.
    const struct {
        QAction* command;
        QList<QKeySequence> keys;
    } table[] = {
        {CmNew, {Qt::CTRL | Qt::Key_N}},
        {CmOpen, {Qt::CTRL | Qt::Key_O}},
        {CmSave, {Qt::CTRL | Qt::Key_S}},
        {CmSaveAs, {Qt::CTRL | Qt::SHIFT | Qt::Key_S}},
        {CmPrint, {Qt::CTRL | Qt::Key_P}},
        {CmSendMail, {Qt::CTRL | Qt::Key_E}},
        {CmExit, {Qt::CTRL | Qt::Key_Q}},
        {CmUndo1, {Qt::CTRL | Qt::Key_Z, Qt::ALT | Qt::Key_Backspace}},
        {CmRedo, {Qt::CTRL | Qt::SHIFT | Qt::Key_Z, Qt::CTRL | Qt::Key_Y}},
        // Ctrl+= is Ctrl+plus without Shift on most layouts.
        {CmZoomIn, {Qt::CTRL | Qt::Key_Plus, Qt::CTRL | Qt::Key_Equal}},
        {CmZoomOut, {Qt::CTRL | Qt::Key_Minus}},
        {CmFitInWindow, {Qt::CTRL | Qt::Key_0}},
    };
    for (const auto& row : table)
        row.command->setShortcuts(row.keys);

    // Any command ends a run of arrow-key moves: the next one is a step of its own.
    for (QAction* action : findChildren<QAction*>())
        connect(action, &QAction::triggered, Controller.get(), &CanvasController::EndNudgeRun);
    for (TPictureButton* button : findChildren<TPictureButton*>())
        connect(button, &TPictureButton::clicked, Controller.get(), &CanvasController::EndNudgeRun);
}

QMenu* TMainForm::FillObjectPopup()
{
    if (!ObjectPopupMenu) {
        ObjectPopupMenu = new QMenu(this);
        ObjectPopupMenu->setObjectName("ObjectPopupMenu");
    }
    QMenu* menu = ObjectPopupMenu;
    menu->clear();
    // The popup menu's own items first, then what applies to this object.
    menu->addActions({CmUndo2, CmDelete2});
    menu->addSeparator();
    menu->addActions({CmCut, CmCopy});
    menu->addSeparator();
    menu->addActions({CmObjectUp2, CmObjectDown2, CmObjectTop2, CmObjectBottom2});
    menu->addSeparator();
    if (ObjMgr.SelectedText())
        menu->addAction(CmTextProperties);
    menu->addAction(CmResize);
    if (ObjMgr.SelectedImage()) {
        menu->addAction(CmRotate90);
        menu->addAction(CmHSV);
        menu->addAction(CmBC);
        menu->addAction(CmMask);
        menu->addAction(CmPBrush);
    }
    return menu;
}

void TMainForm::ShowNotice(const QString& text)
{
    // The window has no status bar of its own design: it shows only while it
    // has something to say.
    QStatusBar* bar = statusBar();
    if (bar->property("noticeOnly").isNull()) {
        bar->setProperty("noticeOnly", true);
        connect(bar, &QStatusBar::messageChanged, bar, [bar](const QString& now) { bar->setVisible(!now.isEmpty()); });
    }
    bar->showMessage(text, NoticeMs);
    bar->show();
}

} // namespace morvaine
