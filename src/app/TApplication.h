// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/ErrorDisplay.h"

#include <QApplication>

namespace morvaine {

// The application object: names the program, shows every error in one kind
// of message box and shows the hourglass for long operations. An exception
// that escapes an event handler ends up here and is shown; the program goes on.
class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    bool notify(QObject* receiver, QEvent* event) override;

    // A critical message box titled with the program's name, with an OK button.
    static void ShowException(const QString& message);

private:
    ErrorHandler previousHandler_;
};

} // namespace morvaine
