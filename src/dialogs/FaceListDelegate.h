// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The text dialog's face list: each face's name drawn in that face (or,
// for a face without Latin letters, its name and a sample of what it draws).
#include <QStyledItemDelegate>

namespace morvaine {

class FaceListDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace morvaine
