// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/TAboutBox.h"

#include "app/AppGlobals.h"
#include "app/StringTable.h"
#include "widgets/SvgArt.h"
#include "widgets/TLinkLabel.h"
#include "widgets/TScrollBanner.h"
#include "widgets/TTexturedPanel.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QUrl>

namespace morvaine {

QString FormatVersion(int major, int minor, int release, int build)
{
    return QString::asprintf("%2d.%02d.%02d.%02d", major, minor, release, build);
}

QString ProgramVersion()
{
    return FormatVersion(MORVAINE_VERSION_MAJOR, MORVAINE_VERSION_MINOR, MORVAINE_VERSION_PATCH, 0);
}

QString LinkTarget(const QString& labelText)
{
    // An '@' without ':' is taken as a bare mail address, so "name@host" opens "mailto:name@host".
    // A web address, or one already starting "mailto:", contains ':' and is opened as written.
    if (labelText.contains('@') && !labelText.contains(':'))
        return "mailto:" + labelText;
    return labelText;
}

namespace {

// Each label is a word-wrapped, top-left aligned child of parent at a fixed place; the parent owns
// it, and the default colour is the box's dark text colour.
QLabel* MakeLabel(QWidget* parent, const QString& text, QRect geometry, int pixelSize, bool bold = false,
                  QColor colour = QColor(0x2b, 0x36, 0x48))
{
    auto* label = new QLabel(text, parent);
    QFont f = label->font();
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    label->setFont(f);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, colour);
    label->setPalette(pal);
    label->setGeometry(geometry);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

} // namespace

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent)
{
    InitResources();
    setWindowTitle("About");
    // The size matches the fixed geometries below; the box has no layout, so moving a widget means
    // changing its rectangle.
    setFixedSize(297, 284);
    setModal(true);

    Background = new TTexturedPanel(this);
    // The textured panel fills the box and is the parent of every other widget, so they all paint
    // over its texture.
    Background->setGeometry(rect());
    const qreal dpr = devicePixelRatioF();
    Background->SetTexture(RenderSvg(":/images/paper.svg", QSize(32, 32), dpr));

    ProgramIcon = new QLabel(Background);
    ProgramIcon->setPixmap(RenderSvg(":/images/morvaine.svg", QSize(48, 48), dpr));
    ProgramIcon->setGeometry(16, 14, 48, 48);

    ProductName = MakeLabel(Background, AppTitle, QRect(76, 12, 200, 30), 24, true);
    MakeLabel(Background, "Version", QRect(77, 44, 52, 16), 12, false, QColor(0x5a, 0x66, 0x7a));
    // Design text, replaced by the program's version below.
    Version = MakeLabel(Background, "1.6", QRect(128, 44, 120, 16), 12, false, QColor(0x5a, 0x66, 0x7a));

    auto* rule = new QFrame(Background);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    rule->setGeometry(16, 68, 265, 2);

    Notice = MakeLabel(Background, "Copyright (C) Morvaine developers.\nFree software: GNU GPL version 3 or later.",
                       QRect(16, 74, 265, 34), 11);
    Maker = MakeLabel(Background, "Morvaine Works", QRect(16, 111, 265, 16), 12, true);
    PhoneFax = MakeLabel(Background, "Tel +1 555 0142    Fax +1 555 0143", QRect(16, 127, 265, 16), 11);
    MailLink = new TLinkLabel("hello@morvaine.example", Background);
    MailLink->setGeometry(16, 145, 265, 17);
    WebLink = new TLinkLabel("https://morvaine.example", Background);
    WebLink->setGeometry(16, 162, 265, 17);
    // A click passes the label's text through LinkTarget and hands the result to the desktop's
    // default handler.
    for (TLinkLabel* link : {MailLink, WebLink})
        connect(link, &TLinkLabel::Clicked, this,
                [](const QString& text) { QDesktopServices::openUrl(QUrl(LinkTarget(text))); });
    Credits =
        MakeLabel(Background, "Pictures are read and written with libjpeg-turbo, libpng, giflib, libtiff and libwebp.",
                  QRect(16, 182, 265, 28), 10, false, QColor(0x5a, 0x66, 0x7a));

    Banner = new TScrollBanner(Background);
    Banner->setGeometry(10, 213, 277, 29);

    OKButton = new QPushButton("OK", Background);
    OKButton->setGeometry(109, 250, 80, 26);
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

    // Centred on the primary screen's free area; without a screen it stays where the window system
    // puts it.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    Version->setText(ProgramVersion());
    Banner->SetText(LoadStr(107));
    // A repeating 1 ms timer steps the banner about as often as the event loop allows; as the
    // box's child it stops when the box is destroyed.
    idle_ = new QTimer(this);
    idle_->setInterval(1);
    connect(idle_, &QTimer::timeout, Banner, &TScrollBanner::Step);
    idle_->start();
}

} // namespace morvaine
