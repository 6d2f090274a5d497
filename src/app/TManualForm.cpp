// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/TManualForm.h"

#include "app/AppGlobals.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QShortcut>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace morvaine {

namespace {

// Screenshots of the whole window are wider than the page: they come scaled
// down instead of making the reader scroll sideways.
class ManualBrowser : public QTextBrowser {
  public:
    using QTextBrowser::QTextBrowser;

  protected:
    QVariant loadResource(int type, const QUrl& name) override
    {
        QVariant data = QTextBrowser::loadResource(type, name);
        if (type != QTextDocument::ImageResource)
            return data;
        QImage image;
        if (data.typeId() == QMetaType::QByteArray)
            image.loadFromData(data.toByteArray());
        else if (data.typeId() == QMetaType::QImage)
            image = data.value<QImage>();
        if (image.isNull() || image.width() <= TManualForm::MaxPictureWidth)
            return data;
        return image.scaledToWidth(TManualForm::MaxPictureWidth, Qt::SmoothTransformation);
    }
};

} // namespace

TManualForm::TManualForm(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName("ManualForm");
    setWindowTitle(QString::fromLatin1(AppTitle) + QStringLiteral(" - Manual"));
    resize(880, 720);
    Browser = new ManualBrowser(this);
    Browser->setObjectName("Browser");
    Browser->setOpenExternalLinks(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Browser);
    auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(close, &QShortcut::activated, this, &QWidget::close);
}

bool TManualForm::Load(const QString& path)
{
    // The browser shows an empty page for a file it cannot read; we want to know.
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return false;
    file.close();
    const QUrl url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    if (Browser->source() == url)
        Browser->reload(); // the page may have been rebuilt meanwhile
    else
        Browser->setSource(url, QTextDocument::HtmlResource);
    return true;
}

} // namespace morvaine
