// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/TSelTemplateDlg.h"

#include "dialogs/FolderBrowsing.h"

#include "dialogs/DibImage.h"
#include "platform/ErrorDisplay.h"
#include "platform/BusyCursor.h"
#include "platform/Drives.h"

#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <strings.h>

#include <filesystem>
#include <functional>

namespace morvaine {

namespace {

// Silver is the grid's background and the unselected name band; Navy is the selected band.
const QColor Silver(192, 192, 192);
const QColor Navy(0, 0, 128);

// The grid's paint box: painting and mouse presses go to the dialog.
class TemplatePaintBox : public QWidget {
public:
    using QWidget::QWidget;
    std::function<void(QPainter&, const QRect&)> OnPaint;
    std::function<void(QMouseEvent*)> OnMouseDown, OnDoubleClick;

protected:
    void paintEvent(QPaintEvent* e) override
    {
        QPainter p(this);
        // The damaged area is filled silver before OnPaint, so space outside the cells stays
        // silver.
        p.fillRect(e->rect(), Silver);
        if (OnPaint)
            OnPaint(p, e->rect());
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        if (OnMouseDown)
            OnMouseDown(e);
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        if (OnDoubleClick)
            OnDoubleClick(e);
    }
};

// Recurses so that each FolderNode becomes an item with its own children below it, mirroring the
// tree that ListFolderTree returns.
void AddNodes(QTreeWidgetItem* parent, const std::vector<FolderNode>& nodes)
{
    for (const FolderNode& node : nodes) {
        auto* item = new QTreeWidgetItem(parent, {Local(node.Name)});
        AddNodes(item, node.Children);
    }
}

// Returns true at the first non-directory entry whose name ends in ".ziv" in any case. Example:
// "Card.ZIV" counts, but ".ziv" alone is too short. An error opening or advancing the listing ends
// the loop and gives false. An entry whose type cannot be read counts as a file.
bool HasTemplates(const std::string& folder)
{
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code typeEc;
        if (name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".ziv") == 0 && !it->is_directory(typeEc))
            return true;
    }
    return false;
}

} // namespace

TSelTemplateDlg::TSelTemplateDlg(const std::string& installDir, QWidget* parent) : QDialog(parent)
{
    Build(installDir, DriveList::System());
}

TSelTemplateDlg::TSelTemplateDlg(const std::string& installDir, const DriveList& drives, QWidget* parent)
    : QDialog(parent)
{
    Build(installDir, drives);
}

void TSelTemplateDlg::Build(const std::string& installDir, const DriveList& drives)
{
    setObjectName("SelTemplateDlg");
    setWindowTitle(QStringLiteral("Select Example"));

    TypeTreeView = new QTreeWidget(this);
    TypeTreeView->setObjectName("TypeTreeView");
    TypeTreeView->setHeaderHidden(true);
    TypeTreeView->setIndentation(15);
    TypeTreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TypeTreeView->setMinimumWidth(220);
    // The three children stay in this fixed order, so child i matches BaseFolders[i]. FillTree and
    // FolderOf both rely on that match.
    auto* root = new QTreeWidgetItem(TypeTreeView, {QStringLiteral("ZIV Template")});
    for (const char* text : {"Hard Disk Examples", "CD Examples", "Empty Examples"})
        new QTreeWidgetItem(root, {QString::fromLatin1(text)});

    TemplateScrollBox = new QScrollArea(this);
    TemplateScrollBox->setObjectName("TemplateScrollBox");
    TemplateScrollBox->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    TemplateScrollBox->setLineWidth(2);
    TemplateScrollBox->setFixedWidth(350);
    TemplateScrollBox->setMinimumHeight(350);
    TemplateScrollBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    TemplateScrollBox->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    TemplateScrollBox->setBackgroundRole(QPalette::Window);
    QPalette silver = TemplateScrollBox->palette();
    silver.setColor(QPalette::Window, Silver);
    TemplateScrollBox->viewport()->setPalette(silver);
    TemplateScrollBox->viewport()->setAutoFillBackground(true);
    // Scrolling by whole rows of cells is too coarse for a wheel notch.
    TemplateScrollBox->verticalScrollBar()->setSingleStep(TemplateCellHeight / 4);

    auto* paint = new TemplatePaintBox;
    paint->setObjectName("TemplatePaint");
    // The paint box has no size until ListFolder sizes it to the grid.
    paint->resize(0, 0);
    paint->OnPaint = [this](QPainter& p, const QRect& clip) { TemplatePaintPaint(p, clip); };
    // Event positions are in the paint box's own coordinates, so the scroll offset is already
    // included.
    paint->OnMouseDown = [this](QMouseEvent* e) { TemplatePaintMouseDown(e->position().toPoint().x(), e->position().toPoint().y()); };
    // A double-click first selects the cell under the mouse, then loads it as the Loading button
    // would.
    paint->OnDoubleClick = [this](QMouseEvent* e) {
        TemplatePaintMouseDown(e->position().toPoint().x(), e->position().toPoint().y());
        LoadBtnClick();
    };
    TemplatePaint = paint;
    TemplateScrollBox->setWidget(TemplatePaint);

    LabelWidth = new QLabel(QStringLiteral("0"), this);
    LabelWidth->setObjectName("LabelWidth");
    LabelHeight = new QLabel(QStringLiteral("0"), this);
    LabelHeight->setObjectName("LabelHeight");
    for (QLabel* l : {LabelWidth, LabelHeight})
        l->setMinimumWidth(70);
    LoadBtn = new QPushButton(QStringLiteral("Loading"), this);
    LoadBtn->setObjectName("LoadBtn");
    LoadBtn->setDefault(true);
    CloseBtn = new QPushButton(QStringLiteral("Close"), this);
    CloseBtn->setObjectName("CloseBtn");

    auto* typeLabel = new QLabel(QStringLiteral("Type:"), this);
    typeLabel->setBuddy(TypeTreeView);
    auto* previewLabel = new QLabel(QStringLiteral("Preview:"), this);

    auto* sizes = new QHBoxLayout;
    sizes->addWidget(new QLabel(QStringLiteral("Width:"), this));
    sizes->addWidget(LabelWidth);
    sizes->addSpacing(12);
    sizes->addWidget(new QLabel(QStringLiteral("Height:"), this));
    sizes->addWidget(LabelHeight);
    sizes->addStretch(1);
    sizes->addWidget(LoadBtn);
    sizes->addWidget(CloseBtn);

    auto* grid = new QGridLayout(this);
    grid->addWidget(typeLabel, 0, 0);
    grid->addWidget(previewLabel, 0, 1);
    grid->addWidget(TypeTreeView, 1, 0);
    grid->addWidget(TemplateScrollBox, 1, 1);
    grid->addLayout(sizes, 2, 0, 1, 2);
    grid->setColumnStretch(0, 1);
    grid->setRowStretch(1, 1);

    connect(LoadBtn, &QPushButton::clicked, this, &TSelTemplateDlg::LoadBtnClick);
    connect(CloseBtn, &QPushButton::clicked, this, &TSelTemplateDlg::CloseBtnClick);
    connect(TypeTreeView, &QTreeWidget::currentItemChanged, this, &TSelTemplateDlg::TypeTreeViewChange);

    // FormCreate: the base folders, then the tree below them.
    std::string cdRoot;
    const bool haveCd = FindExampleCD(drives, cdRoot);
    // BaseFolders must be set here, before FillTree and the start search below, because both read
    // it.
    BaseFolders = TemplateBaseFolders(installDir, haveCd, cdRoot);
    FillTree();
    // Show templates at once: the hard disk's own, or those of its first
    // folder that has any when they all lie in subfolders.
    QTreeWidgetItem* start = root->child(0);
    // Walks the hard disk subtree in preorder and stops on reaching the next top-level child. When
    // no folder there has templates, start stays on the hard disk node.
    for (QTreeWidgetItemIterator it(root->child(0)); *it; ++it) {
        QTreeWidgetItem* node = *it;
        if (node->parent() == root && node != root->child(0))
            break;
        if (HasTemplates(FolderOf(node))) {
            start = node;
            break;
        }
    }
    // Making an item current fires currentItemChanged, so TypeTreeViewChange lists its folder
    // before the dialog is first shown.
    TypeTreeView->setCurrentItem(start);
    resize(sizeHint().expandedTo(QSize(640, 460)));
}

void TSelTemplateDlg::FillTree()
{
    BusyCursor busy;
    QTreeWidgetItem* root = TypeTreeView->topLevelItem(0);
    for (int i = 0; i < 3; ++i) {
        std::error_code ec;
        // A missing or non-folder base is skipped, and its node keeps the children it already has.
        if (BaseFolders[size_t(i)].empty() || !std::filesystem::is_directory(BaseFolders[size_t(i)], ec))
            continue;
        QTreeWidgetItem* node = root->child(i);
        // takeChildren detaches the old items and qDeleteAll frees them, so refilling never
        // duplicates nodes.
        qDeleteAll(node->takeChildren());
        AddNodes(node, ListFolderTree(BaseFolders[size_t(i)]));
    }
    TypeTreeView->expandAll();
}

std::string TSelTemplateDlg::FolderOf(const QTreeWidgetItem* node) const
{
    // A null item or the root item both map to the hard disk's base folder.
    if (!node || !node->parent())
        return BaseFolders[0];
    std::vector<std::string> names;
    // Climbs to the item just under the root, collecting names from the top down. Example: Hard
    // Disk > Cards > Birthday gives {"Cards", "Birthday"} and base 0.
    while (node->parent() && node->parent()->parent()) {
        names.insert(names.begin(), QFile::encodeName(node->text(0)).toStdString());
        node = node->parent();
    }
    const int base = node->parent()->indexOfChild(const_cast<QTreeWidgetItem*>(node));
    // A base with no folder, such as the CD when none was found, gives an empty path.
    if (base < 0 || base > 2 || BaseFolders[size_t(base)].empty())
        return {};
    return NodeFolder(BaseFolders[size_t(base)], names);
}

void TSelTemplateDlg::TypeTreeViewChange()
{
    ListFolder(FolderOf(TypeTreeView->currentItem()));
}

int TSelTemplateDlg::ScrollBoxClientWidth() const
{
    // The viewport's width with no scroll bar showing, which is the width the grid lays cells out
    // across.
    return TemplateScrollBox->maximumViewportSize().width();
}

void TSelTemplateDlg::ListFolder(const std::string& folder)
{
    {
        BusyCursor busy;
        // The busy cursor lasts only for this block, so the error messages below appear with the
        // normal cursor.
        Templates = ListTemplates(folder, UserNumberSeparators());
        PreviewImageList.clear();
        PreviewImageList.reserve(Templates.size());
        for (const TemplateEntry& t : Templates)
            PreviewImageList.push_back(QPixmap::fromImage(DibToImage(t.Cell)));
    }
    // Each template that failed to read reports its error in turn, after the whole folder has been
    // listed.
    for (const TemplateEntry& t : Templates)
        if (!t.ReadError.empty())
            ShowError(t.ReadError);
    // Each listing selects the first cell again.
    SelectedIndex = 0;
    // GridFor chooses the column count and the paint box's total size from the template count and
    // the viewport width.
    Grid = GridFor(int(Templates.size()), ScrollBoxClientWidth());
    TemplatePaint->resize(Grid.Width, Grid.Height);
    TemplateScrollBox->verticalScrollBar()->setValue(0);
    TemplateScrollBox->horizontalScrollBar()->setValue(0);
    TemplatePaint->update();
}

QRect TSelTemplateDlg::CellRect(int index) const
{
    if (Grid.Columns <= 0)
        return {};
    // Cells fill row by row. Example: with 3 columns, index 4 sits in column 1 of row 1.
    return QRect((index % Grid.Columns) * TemplateCellWidth, (index / Grid.Columns) * TemplateCellHeight,
                 TemplateCellWidth, TemplateCellHeight);
}

void TSelTemplateDlg::TemplatePaintPaint(QPainter& p, const QRect& clip)
{
    QFont font = p.font();
    font.setPixelSize(12);
    p.setFont(font);
    const QFontMetrics metrics(font);
    const int count = int(Templates.size());
    for (int i = 0; i < count; ++i) {
        const QRect cell = CellRect(i);
        // Cells outside the damaged area are skipped, so a partial repaint draws only what it
        // must.
        if (!cell.intersects(clip))
            continue;
        p.drawPixmap(cell.topLeft(), PreviewImageList[size_t(i)]);
        const QRect band(cell.left(), cell.top() + TemplateThumbHeight, TemplateCellWidth, TemplateBandHeight);
        const bool selected = i == SelectedIndex;
        p.fillRect(band, selected ? Navy : Silver);
        p.setPen(selected ? QColor(Qt::yellow) : QColor(Qt::black));
        const QString name = Local(TemplateName(Templates[size_t(i)].Path));
        // Long names are cut with an ellipsis so they fit the cell width less 4 pixels.
        const QString shown = metrics.elidedText(name, Qt::ElideRight, TemplateCellWidth - 4);
        const int x = NameTextLeft(cell.left(), metrics.horizontalAdvance(shown));
        p.drawText(QRect(x, band.top(), TemplateCellWidth, TemplateBandHeight), Qt::AlignLeft | Qt::AlignVCenter,
                   shown);
    }
}

void TSelTemplateDlg::TemplatePaintMouseDown(int x, int y)
{
    // A click that hits no cell gives -1 and changes nothing.
    const int index = TemplateAt(Grid, int(Templates.size()), x, y);
    if (index < 0)
        return;
    // Only the old and new cells are repainted.
    TemplatePaint->update(CellRect(SelectedIndex));
    TemplatePaint->update(CellRect(index));
    SelectedIndex = index;
    LabelWidth->setText(Local(Templates[size_t(index)].WidthText));
    LabelHeight->setText(Local(Templates[size_t(index)].HeightText));
}

void TSelTemplateDlg::LoadBtnClick()
{
    // ChosenPath is cleared first, so any failure leaves Run an empty path.
    ChosenPath.clear();
    int result = 2;
    std::error_code ec;
    // The selection must be in range and its file must still be a regular file. Otherwise the
    // dialog closes with 2, as Close does.
    if (SelectedIndex >= 0 && SelectedIndex < int(Templates.size()) &&
        std::filesystem::is_regular_file(Templates[size_t(SelectedIndex)].Path, ec)) {
        ChosenPath = Templates[size_t(SelectedIndex)].Path;
        result = 1;
    }
    done(result);
}

void TSelTemplateDlg::CloseBtnClick()
{
    done(2);
}

std::optional<std::string> TSelTemplateDlg::Run(QWidget* parent, const std::string& installDir)
{
    TSelTemplateDlg dialog(installDir, parent);
    // Only code 1 with a non-empty path counts as a choice.
    if (dialog.exec() != 1 || dialog.ChosenPath.empty())
        return std::nullopt;
    return dialog.ChosenPath;
}

} // namespace morvaine
