// SPDX-License-Identifier: GPL-3.0-or-later
#include "mail/SecretCommand.h"

#include "platform/Error.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

namespace morvaine {

namespace {

std::string FirstLine(const QByteArray& bytes)
{
    std::string text = bytes.toStdString();
    // With no line feed, find gives npos and substr keeps the whole text.
    text = text.substr(0, text.find('\n'));
    if (!text.empty() && text.back() == '\r')
        text.pop_back();
    return text;
}

} // namespace

std::string RunSecretCommand(const std::string& command, const std::string& what, int timeoutMs)
{
    QProcess process;
    process.setProgram("/bin/sh");
    process.setArguments({"-c", QString::fromStdString(command)});
    // Standard input is the null device, so a command that reads it gets end-of-file at once
    // instead of waiting for input.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(10000))
        throw Error(what + " could not be started");
    QElapsedTimer clock;
    clock.start();
    // Waits in 10 ms slices and runs the event loop between them.
    while (!process.waitForFinished(10)) {
        QCoreApplication::processEvents();
        // A process that ended (waitForFinished can return false then as well) leaves the loop;
        // its outcome is judged below.
        if (process.state() == QProcess::NotRunning)
            break;
        if (clock.elapsed() > timeoutMs) {
            process.kill();
            // After the kill, a short wait lets the process be reaped before the error is raised.
            process.waitForFinished(1000);
            // Integer division: 60000 ms reads "60 seconds", 1500 ms reads "1 seconds".
            throw Error(what + " did not finish within " + std::to_string(timeoutMs / 1000) + " seconds");
        }
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::string text = what + " failed";
        // A crashed process has no meaningful exit code, so only a normal exit adds one.
        if (process.exitStatus() == QProcess::NormalExit)
            text += " (exit status " + std::to_string(process.exitCode()) + ")";
        const std::string reason = FirstLine(process.readAllStandardError());
        if (!reason.empty())
            text += ": " + reason;
        throw Error(text);
    }
    const std::string secret = FirstLine(process.readAllStandardOutput());
    if (secret.empty())
        throw Error(what + " printed nothing");
    return secret;
}

} // namespace morvaine
