// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/EditorProcess.h"

#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QWidget>

namespace morvaine {

bool RunEditorAndWait(QWidget* window, const std::vector<std::string>& commandLine, bool* crashed)
{
    // Without a program name nothing is started and the window is not touched.
    if (commandLine.empty() || commandLine.front().empty())
        return false;
    QProcess process;
    // decodeName turns the local 8-bit file names into QStrings.
    process.setProgram(QFile::decodeName(QByteArray::fromStdString(commandLine.front())));
    QStringList arguments;
    for (size_t i = 1; i < commandLine.size(); ++i)
        arguments << QFile::decodeName(QByteArray::fromStdString(commandLine[i]));
    process.setArguments(arguments);
    // Whatever the editor prints goes where ours goes, not into a buffer that
    // grows while we wait.
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    // An editor that reads standard input gets end of file at once instead of waiting on ours.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(-1))
        return false;

    const Qt::WindowStates before = window->windowState();
    window->setWindowState((before & ~Qt::WindowActive) | Qt::WindowMinimized);
    window->setEnabled(false);
    if (process.state() != QProcess::NotRunning) {
        QEventLoop loop;
        QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
        // errorOccurred also fires for errors while the program runs on; only one that leaves it
        // stopped ends the wait.
        QObject::connect(&process, &QProcess::errorOccurred, &loop, [&loop, &process] {
            if (process.state() == QProcess::NotRunning)
                loop.quit();
        });
        // It may have ended before the connections were made.
        if (process.state() != QProcess::NotRunning)
            loop.exec();
    }
    // Read after the wait, when the exit status is final.
    if (crashed)
        *crashed = process.exitStatus() == QProcess::CrashExit;
    window->setEnabled(true);
    // The window returns to its earlier state without the minimised flag, so one that was
    // minimised before comes back restored; it is then raised and activated.
    window->setWindowState(before & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
    return true;
}

} // namespace morvaine
