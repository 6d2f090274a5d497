// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Helpers shared by the main window's tests.
#include "mail/Dudodade.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <functional>

namespace morvaine::test {

// Answers the modal dialogs that open while a call runs, one answer per
// dialog, in order. A dialog nobody expected is rejected and noted, so a
// wrong question fails the test instead of hanging it.
class ModalAnswerer : public QObject {
public:
    std::deque<std::function<void(QWidget*)>> Answers;
    // Class names of the dialogs answered or rejected, in order.
    QStringList Seen, Unexpected;
    // Dialogs the test drives itself.
    std::function<bool(QWidget*)> Ignore;

    ModalAnswerer()
    {
        timer_.setInterval(10);
        connect(&timer_, &QTimer::timeout, this, [this] { Poll(); });
        timer_.start();
    }

private:
    QTimer timer_;
    QPointer<QWidget> last_;

    void Poll()
    {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || w == last_ || (Ignore && Ignore(w)))
            return;
        last_ = w;
        Seen << w->metaObject()->className();
        if (Answers.empty()) {
            Unexpected << w->metaObject()->className();
            if (auto* d = qobject_cast<QDialog*>(w))
                d->reject();
            return;
        }
        auto answer = std::move(Answers.front());
        Answers.pop_front();
        answer(w);
    }
};

// Points the program's settings (the INI file, the registry file, the folder
// it runs from) into `folder`, so a window test never writes beside its own
// executable or reads the user's settings.
inline void UsePrivateSettings(const QString& folder)
{
    Dudodade::SetExecutablePath(QFile::encodeName(folder + "/morvaine").toStdString());
    qputenv("MORVAINE_REGISTRY", QFile::encodeName(folder + "/absent.reg"));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder + "/config"));
}

// Whether a command (menu item or button) is enabled.
inline bool Enabled(const QObject* o)
{
    if (const auto* a = qobject_cast<const QAction*>(o))
        return a->isEnabled();
    return static_cast<const QWidget*>(o)->isEnabled();
}

} // namespace morvaine::test
