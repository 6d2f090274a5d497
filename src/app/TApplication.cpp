// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/TApplication.h"

#include "app/AppGlobals.h"
#include "platform/BusyCursor.h"

#include <QIcon>
#include <QMessageBox>

namespace morvaine {

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    InitResources();
    setApplicationName(AppTitle);
    setWindowIcon(QIcon(":/images/morvaine.svg"));
    // Lets the desktop match our windows to the installed desktop entry.
    setDesktopFileName(QStringLiteral("org.morvaine.Morvaine"));
    // Errors reported through the error handler show in the same message box; the handler this one
    // replaces is kept and put back by the destructor.
    previousHandler_ =
        SetErrorHandler([](const std::string& message) { ShowException(QString::fromStdString(message)); });
    // Busy on sets the wait cursor over the whole application; busy off takes it away again. Calls
    // must come in pairs, since override cursors stack.
    BusyCursor::SetHandler([](bool busy) {
        if (busy)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QGuiApplication::restoreOverrideCursor();
    });
}

TApplication::~TApplication()
{
    BusyCursor::SetHandler(nullptr);
    SetErrorHandler(std::move(previousHandler_));
}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ShowException(QString::fromStdString(e.what()));
    } catch (...) {
        ShowException(QStringLiteral("Unexpected error"));
    }
    // Reached only after an exception: the event counts as not handled and the loop goes on.
    return false;
}

void TApplication::ShowException(const QString& message)
{
    // The box is parented to an open modal dialog first, else to the active window, else to
    // nothing.
    QWidget* owner = QApplication::activeModalWidget();
    if (!owner)
        owner = QApplication::activeWindow();
    // An error raised under the hourglass still gets a normal pointer.
    const bool busy = QGuiApplication::overrideCursor() != nullptr;
    if (busy)
        QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    QMessageBox::critical(owner, AppTitle, message, QMessageBox::Ok);
    if (busy)
        QGuiApplication::restoreOverrideCursor();
}

} // namespace morvaine
