// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Answers a dialog that a static Run builds, shows and ends by itself.
#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <functional>

namespace morvaine::test {

// Once a modal dialog of type D is up, calls the answer with it (once). A
// modal dialog of another type is rejected and noted, so a wrong dialog fails
// the test instead of hanging it.
template <class D>
class AnswerDialog : public QObject {
public:
    bool Answered = false;
    bool WrongDialog = false;

    explicit AnswerDialog(std::function<void(D&)> answer) : answer_(std::move(answer))
    {
        timer_.setInterval(5);
        connect(&timer_, &QTimer::timeout, this, [this] { Poll(); });
        timer_.start();
    }

private:
    std::function<void(D&)> answer_;
    QTimer timer_;

    void Poll()
    {
        QWidget* w = QApplication::activeModalWidget();
        if (!w)
            return;
        if (auto* d = qobject_cast<D*>(w)) {
            timer_.stop();
            Answered = true;
            answer_(*d);
        } else if (auto* other = qobject_cast<QDialog*>(w)) {
            WrongDialog = true;
            other->reject();
        }
    }
};

} // namespace morvaine::test
