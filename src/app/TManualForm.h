// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QWidget>

class QTextBrowser;

namespace morvaine {

// The manual in a window of the program's own, so that Help works on a
// desktop without a web browser: the generated HTML page with its pictures,
// links inside the manual followed in place, web and mail addresses handed
// to the desktop.
class TManualForm : public QWidget {
    Q_OBJECT
  public:
    // Pictures wider than this are shown scaled down to it.
    static constexpr int MaxPictureWidth = 760;

    explicit TManualForm(QWidget* parent = nullptr);

    // Shows the page at `path`; false when it cannot be read.
    bool Load(const QString& path);

    QTextBrowser* Browser;
};

} // namespace morvaine
