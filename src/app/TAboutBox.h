// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QDialog>

class QLabel;
class QPushButton;
class QTimer;

namespace morvaine {

class TLinkLabel;
class TScrollBanner;
class TTexturedPanel;

// The four version parts as the about box shows them ("%2d.%02d.%02d.%02d").
QString FormatVersion(int major, int minor, int release, int build);
// This program's version: the project version with build number 0.
QString ProgramVersion();
// What a click on a link label opens: a mail address becomes a mailto: link.
QString LinkTarget(const QString& labelText);

// The about box: program picture, name, version, notice, the maker's
// addresses with two links, the credits and a scrolling banner.
class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent = nullptr);

    TTexturedPanel* Background;
    QLabel* ProgramIcon;
    QLabel* ProductName;
    QLabel* Version;
    QLabel* Notice;
    QLabel* Maker;
    QLabel* PhoneFax;
    TLinkLabel* MailLink;
    TLinkLabel* WebLink;
    QLabel* Credits;
    TScrollBanner* Banner;
    QPushButton* OKButton;

private:
    // Stands in for the application's idle cycles while the box is open.
    QTimer* idle_;
};

} // namespace morvaine
