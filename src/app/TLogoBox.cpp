// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/TLogoBox.h"

#include "app/AppGlobals.h"
#include "widgets/SvgArt.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTimer>

namespace morvaine {

TLogoBox::TLogoBox(QWidget* parent) : QDialog(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    InitResources();
    setFixedSize(320, 240);
    // The paint event covers every pixel with the picture, so the background need not be cleared
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    const qreal dpr = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->devicePixelRatio() : 1.0;
    picture_ = RenderSvg(":/images/splash.svg", size(), dpr);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
    // One shot after ShowMilliseconds accepts the dialog, which ends logo.exec() in main; the
    // timer is the box's child and goes with it.
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setInterval(ShowMilliseconds);
    connect(timer, &QTimer::timeout, this, &QDialog::accept);
    timer->start();
}

void TLogoBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawPixmap(rect(), picture_);
}

} // namespace morvaine
