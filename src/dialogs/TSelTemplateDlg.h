// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "rules/TemplateListing.h"

#include <QDialog>
#include <QPixmap>

#include <array>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;
class QTreeWidget;
class QTreeWidgetItem;

namespace morvaine {

class DriveList;

// "Select Example": the tree of template folders and a grid of the chosen
// folder's templates with their thumbnails; Loading closes with OK and the
// chosen template's path.
class TSelTemplateDlg : public QDialog {
    Q_OBJECT
public:
    // Base folders below installDir (ending in "/") and on the example CD.
    explicit TSelTemplateDlg(const std::string& installDir, QWidget* parent = nullptr);
    TSelTemplateDlg(const std::string& installDir, const DriveList& drives, QWidget* parent = nullptr);

    // Shows the dialog: the path of the template Loading chose, nothing after
    // Close or without a template.
    static std::optional<std::string> Run(QWidget* parent, const std::string& installDir);

    QTreeWidget* TypeTreeView;
    QScrollArea* TemplateScrollBox;
    QWidget* TemplatePaint;
    QLabel* LabelWidth;
    QLabel* LabelHeight;
    QPushButton* LoadBtn;
    QPushButton* CloseBtn;

    // Path of the template chosen by Loading; empty after Close.
    std::string ChosenPath;

    // The templates of the listed folder (path, size texts, cell picture) and
    // their cells as pixmaps, in the same order.
    std::vector<TemplateEntry> Templates;
    std::vector<QPixmap> PreviewImageList;
    int SelectedIndex = 0;
    TemplateGrid Grid;
    std::array<std::string, 3> BaseFolders;

    // Folder a tree node stands for ("" for the CD node without a CD).
    std::string FolderOf(const QTreeWidgetItem* node) const;
    // Lists a folder into the grid, as a change of the tree selection does.
    void ListFolder(const std::string& folder);
    // Client width of the scroll box, the grid's width budget.
    int ScrollBoxClientWidth() const;
    // Selecting by a point of the paint box, as a mouse press does.
    void TemplatePaintMouseDown(int x, int y);
    void LoadBtnClick();
    void CloseBtnClick();
    QRect CellRect(int index) const;
    // Escape closes as Close does, with modal result Cancel (2).
    void reject() override { CloseBtnClick(); }

private:
    void Build(const std::string& installDir, const DriveList& drives);
    void FillTree();
    void TypeTreeViewChange();
    void TemplatePaintPaint(class QPainter& p, const QRect& clip);
};

} // namespace morvaine
