// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QPixmap>
#include <QWidget>

namespace morvaine {

// A panel whose background is a picture repeated like tiles from its top-left
// corner. Its children are placed by whoever owns it (no layout of its own).
class TTexturedPanel : public QWidget {
    Q_OBJECT
public:
    explicit TTexturedPanel(QWidget* parent = nullptr);

    void SetTexture(const QPixmap& tile);
    const QPixmap& Texture() const { return tile_; }

signals:
    void Resized();

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    QPixmap tile_;
};

} // namespace morvaine
