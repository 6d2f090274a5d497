// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/TMainForm.h"

#include "app/AppGlobals.h"
#include "app/ContentFolder.h"
#include "app/CanvasController.h"
#include "app/Cursors.h"
#include "app/TPaintBox.h"
#include "dialogs/TOpenZIVDlg.h"
#include "dialogs/TSelTemplateDlg.h"
#include "export/CardExport.h"
#include "mail/Dudodade.h"
#include "platform/BusyCursor.h"
#include "platform/ConfigFolder.h"
#include "platform/Error.h"
#include "platform/ErrorDisplay.h"
#include "widgets/SvgArt.h"
#include "widgets/TPictureButton.h"
#include "widgets/TTexturedPanel.h"
#include "widgets/TToolPanel.h"

#include <QAction>
#include <cstdio>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QScrollBar>

namespace morvaine {

namespace {

// Resource path of a command picture: "save" gives ":/icons/save.svg".
QString IconPath(const char* name)
{
    return QStringLiteral(":/icons/%1.svg").arg(QLatin1String(name));
}

// Renders the picture at 16, 24 and 32 pixels, each with a greyed copy for the disabled state, so
// Qt can pick the size nearest to each use.
QIcon CommandIcon(const char* name)
{
    QIcon icon;
    for (int size : {16, 24, 32}) {
        const QImage image = RenderSvgImage(IconPath(name), QSize(size, size));
        icon.addPixmap(QPixmap::fromImage(image), QIcon::Normal);
        icon.addPixmap(QPixmap::fromImage(DisabledLook(image)), QIcon::Disabled);
    }
    return icon;
}

// The action is owned by the menu it is added to; with no picture or an empty key sequence it gets
// no icon or no shortcut.
QAction* AddCommand(QMenu* menu, const char* name, const QString& caption, const char* icon = nullptr,
                    const QKeySequence& shortcut = {})
{
    auto* action = new QAction(caption, menu);
    action->setObjectName(QLatin1String(name));
    if (icon)
        action->setIcon(CommandIcon(icon));
    if (!shortcut.isEmpty())
        action->setShortcut(shortcut);
    menu->addAction(action);
    return action;
}

// Buttons take their picture straight from the resource path and are placed on the panel in the
// order they are added.
TPictureButton* AddButton(TToolPanel* panel, const char* name, const char* icon, const QString& hint)
{
    auto* button = new TPictureButton(IconPath(icon), hint, panel);
    button->setObjectName(QLatin1String(name));
    panel->AddWidget(button);
    return button;
}

// Anything that is not an action is taken to be a widget; the groups given to SetGroup hold only
// actions and picture buttons.
bool IsEnabled(QObject* o)
{
    if (auto* a = qobject_cast<QAction*>(o))
        return a->isEnabled();
    return static_cast<QWidget*>(o)->isEnabled();
}

void SetEnabled(QObject* o, bool on)
{
    if (auto* a = qobject_cast<QAction*>(o))
        a->setEnabled(on);
    else
        static_cast<QWidget*>(o)->setEnabled(on);
}

// The panel texture, repeated into a larger tile so filling a big area
// copies long runs of pixels.
QImage PanelTexture()
{
    const QImage tile = RenderSvgImage(QStringLiteral(":/images/texture.svg"));
    // Builds a 64 x 64 tile by repeating the smaller texture picture; the same image is used for
    // the edit panel and for the paint box's backdrop.
    QImage texture(64, 64, QImage::Format_RGB32);
    QPainter p(&texture);
    p.drawTiledPixmap(texture.rect(), QPixmap::fromImage(tile));
    return texture;
}

std::string LocalPath(const QString& path)
{
    // Turns a QString path into the local 8-bit file name, the reverse of the QFile::decodeName
    // calls here.
    return QFile::encodeName(path).toStdString();
}

} // namespace

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent)
{
    InitResources();
    // Shown as "Morvaine"; the placeholder takes the modified mark until the
    // first caption with the card's name.
    setWindowTitle(QString::fromLatin1(AppTitle) + "[*]");
    setWindowIcon(QIcon(QStringLiteral(":/images/morvaine.svg")));
    // The size is 618 x 421 for the client area, plus the menu bar's height.
    resize(618, 421 + menuBar()->sizeHint().height());

    // Widgets are built before the grid places them and before the controller is given pointers to
    // them.
    BuildMenus();
    BuildClipboardCommands();
    BuildEditPanel();
    BuildToolPanels();

    auto* client = new QWidget(this);
    auto* grid = new QGridLayout(client);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    // Row 0 holds the horizontal tool panel across all three columns. Row 1 holds the vertical
    // panels either side of the edit panel, and row 2 the face bar under it. Row 1 and column 1
    // stretch, so the edit panel takes any extra room.
    grid->addWidget(ToolPanel1, 0, 0, 1, 3);
    grid->addWidget(ToolPanel2, 1, 0);
    grid->addWidget(EditPanel, 1, 1);
    grid->addWidget(BuildFaceBar(), 2, 1);
    grid->addWidget(ToolPanel3, 1, 2);
    grid->setRowStretch(1, 1);
    grid->setColumnStretch(1, 1);
    setCentralWidget(client);

    // The controller works on the card, the view, the edit panel, the paint box, both scroll bars,
    // the zoom box and the popup menu built above.
    Controller = std::make_unique<CanvasController>(ObjMgr, View, EditPanel, PaintClient, HScrollBar, VScrollBar,
                                                    RatioComboBox, PopupMenu1);
    Controller->PixelsPerInch = logicalDpiX();
    // The command states and the caption's modified mark follow every change of the card.
    ObjMgr.AddListener([this](const CardChange&) {
        RefreshCommands();
        setWindowModified(DocumentModified());
    });
    Controller->TitleChanged = [this] {
        TitleDirty = true;
        UpdateCaption();
    };
    // A double click edits the object as its tool button would.
    Controller->EditObject = [this](const CardObject&) {
        // Text is checked first; an image opens the transparency command, and any other selection
        // does nothing.
        if (ObjMgr.SelectedText())
            CmTextProperties->trigger();
        else if (ObjMgr.SelectedImage())
            CmMask->trigger();
    };

    // The controller asks for the popup's contents through FillObjectPopup each time it needs
    // them.
    Controller->ObjectMenu = [this] { return FillObjectPopup(); };

    // This must follow the controller's creation, because the zoom commands, the zoom box and the
    // scroll bars are connected to Controller.get().
    BindCommands();
    AddStandardShortcuts();
    // Runs last, as it sets the controller's frame cursor and may queue the start-up command.
    FormCreate();
}

TMainForm::~TMainForm()
{
    // Settings are saved and the scanner link closed while every member still exists.
    FormDestroy();
    // The controller goes before the card and the view it refers to.
    Controller.reset();
}

void TMainForm::BuildMenus()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName("FileMenu");
    FileMenu = file;
    // Hidden from the menu: it runs the start-up command when FormCreate triggers it.
    CmInitial = AddCommand(file, "CmInitial", QStringLiteral("Initial (Hide)"));
    CmInitial->setVisible(false);
    CmNew = AddCommand(file, "CmNew", QStringLiteral("&New File..."), "new");
    CmOpen = AddCommand(file, "CmOpen", QStringLiteral("&Open File..."), "open");
    CmSave = AddCommand(file, "CmSave", QStringLiteral("&Save"), "save");
    CmSaveAs = AddCommand(file, "CmSaveAs", QStringLiteral("Save &As..."));
    file->addSeparator();
    CmChangeFormSize = AddCommand(file, "CmChangeFormSize", QStringLiteral("&Layout setup (Size)..."), "layoutsize");
    CmChangeFormBitmap =
        AddCommand(file, "CmChangeFormBitmap", QStringLiteral("&Change Layout(Background)..."), "background");
    file->addSeparator();
    CmSelectTWAIN = AddCommand(file, "CmSelectTWAIN", QStringLiteral("Select &TWAIN Device..."), "twainselect");
    CmPrint = AddCommand(file, "CmPrint", QStringLiteral("&Print..."), "print");
    file->addSeparator();
    CmSendMail = AddCommand(file, "CmSendMail", QStringLiteral("Send &E-Mail..."), "sendmail");
    file->addSeparator();
    CmExit = AddCommand(file, "CmExit", QStringLiteral("E&xit"));

    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    edit->setObjectName("EditMenu");
    // Undo is on Alt+Backspace; Redo, below, is on Ctrl+Shift+Z or Ctrl+Y.
    CmUndo1 = AddCommand(edit, "CmUndo1", QStringLiteral("&Undo"), "undo", QKeySequence(Qt::ALT | Qt::Key_Backspace));
    CmRedo = AddCommand(edit, "CmRedo", QStringLiteral("&Redo"));
    CmRedo->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    CmDelete1 = AddCommand(edit, "CmDelete1", QStringLiteral("D&elete"), "delete", QKeySequence(Qt::Key_Delete));
    edit->addSeparator();
    CmInsertTWAIN = AddCommand(edit, "CmInsertTWAIN", QStringLiteral("&Acquire Image File..."), "acquire");
    CmInsertImage = AddCommand(edit, "CmInsertImage", QStringLiteral("Insert &Image File..."), "insertimage");
    CmInsertText = AddCommand(edit, "CmInsertText", QStringLiteral("Insert Te&xt..."), "inserttext");
    edit->addSeparator();
    CmObjectUp1 = AddCommand(edit, "CmObjectUp1", QStringLiteral("Move Object to &Upward Level"), "up");
    CmObjectDown1 = AddCommand(edit, "CmObjectDown1", QStringLiteral("Move Object to &Downward Level"), "down");
    CmObjectTop1 = AddCommand(edit, "CmObjectTop1", QStringLiteral("Move Object to &Top Level"), "totop");
    CmObjectBottom1 = AddCommand(edit, "CmObjectBottom1", QStringLiteral("Move Object to &Bottom Level"), "tobottom");

    QMenu* object = menuBar()->addMenu(QStringLiteral("&Object"));
    object->setObjectName("ObjectMenu");
    CmResize = AddCommand(object, "CmResize", QStringLiteral("Change &size..."), "resize");
    object->addSeparator();
    CmTextProperties = AddCommand(object, "CmTextProperties", QStringLiteral("Te&xt Property..."), "textproperties");
    object->addSeparator();
    CmRotate90 = AddCommand(object, "CmRotate90", QStringLiteral("&Revolve Image (Right 90 Degree)"), "rotate90");
    CmMask = AddCommand(object, "CmMask", QStringLiteral("Image &Transparent..."), "mask");
    CmHSV = AddCommand(object, "CmHSV", QStringLiteral("&Hue/Saturation Adjustment..."), "hsv");
    CmBC = AddCommand(object, "CmBC", QStringLiteral("&Contrast/Brightness Adjustment..."), "bc");
    CmPBrush = AddCommand(object, "CmPBrush", QStringLiteral("&Modify"), "pbrush");

    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    view->setObjectName("ViewMenu");
    CmZoomIn = AddCommand(view, "CmZoomIn", QStringLiteral("Zoom &In"), "zoomin");
    CmZoomOut = AddCommand(view, "CmZoomOut", QStringLiteral("Zoom &Out"), "zoomout");
    CmFitInWindow = AddCommand(view, "CmFitInWindow", QStringLiteral("&Fill whole Window"), "fit");

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->setObjectName("HelpMenu");
    CmHelp = AddCommand(help, "CmHelp", QStringLiteral("&Manual..."), nullptr, QKeySequence(Qt::Key_F1));
    CmAbout = AddCommand(help, "CmAbout", QStringLiteral("&About..."));

    // The popup repeats Undo, Delete and the four level moves under names ending in 2;
    // BindCommands ties them to the same handlers as the Edit menu's commands ending in 1.
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    CmUndo2 = AddCommand(PopupMenu1, "CmUndo2", QStringLiteral("&Undo"), "undo");
    CmDelete2 = AddCommand(PopupMenu1, "CmDelete2", QStringLiteral("D&elete"), "delete");
    PopupMenu1->addSeparator();
    CmObjectUp2 = AddCommand(PopupMenu1, "CmObjectUp2", QStringLiteral("Move Object to &Upward Level"), "up");
    CmObjectDown2 = AddCommand(PopupMenu1, "CmObjectDown2", QStringLiteral("Move Object to &Downward Level"), "down");
    CmObjectTop2 = AddCommand(PopupMenu1, "CmObjectTop2", QStringLiteral("Move Object to &Top Level"), "totop");
    CmObjectBottom2 =
        AddCommand(PopupMenu1, "CmObjectBottom2", QStringLiteral("Move Object to &Bottom Level"), "tobottom");
}

void TMainForm::BuildToolPanels()
{
    ToolPanel1 = new TToolPanel(Qt::Horizontal, this);
    ToolPanel1->setObjectName("ToolPanel1");
    NewBtn = AddButton(ToolPanel1, "NewBtn", "new", QStringLiteral("New File"));
    OpenBtn = AddButton(ToolPanel1, "OpenBtn", "open", QStringLiteral("Open File"));
    SaveBtn = AddButton(ToolPanel1, "SaveBtn", "save", QStringLiteral("Save File"));
    ChangeFormSizeBtn = AddButton(ToolPanel1, "ChangeFormSizeBtn", "layoutsize", QStringLiteral("Layout Setup (Size)"));
    ToolPanel1->AddGap();
    PrintBtn = AddButton(ToolPanel1, "PrintBtn", "print", QStringLiteral("Print"));
    SendMailBtn = AddButton(ToolPanel1, "SendMailBtn", "sendmail", QStringLiteral("Send E-Mail"));
    SelectTWAINBtn = AddButton(ToolPanel1, "SelectTWAINBtn", "twainselect", QStringLiteral("Select TWAIN Device"));
    ToolPanel1->AddGap();
    DeleteBtn = AddButton(ToolPanel1, "DeleteBtn", "delete", QStringLiteral("Delete"));
    UndoBtn = AddButton(ToolPanel1, "UndoBtn", "undo", QStringLiteral("Undo"));
    ToolPanel1->AddSpacing(6);

    RatioComboBox = new QComboBox(ToolPanel1);
    RatioComboBox->setObjectName("RatioComboBox");
    // Editable so that any zoom can be typed.
    RatioComboBox->setEditable(true);
    // Typed zooms are applied, never added to the list of steps.
    RatioComboBox->setInsertPolicy(QComboBox::NoInsert);
    // Inline completion would turn a typed "1" into "100%" before the user goes on.
    RatioComboBox->setCompleter(nullptr);
    // These are the fixed zoom steps; index 3, "100%", is selected to start, and all seven fit
    // without scrolling.
    RatioComboBox->addItems({"25%", "50%", "75%", "100%", "200%", "300%", "400%"});
    RatioComboBox->setCurrentIndex(3);
    RatioComboBox->setFixedWidth(66);
    RatioComboBox->setMaxVisibleItems(7);
    ToolPanel1->AddWidget(RatioComboBox);
    ToolPanel1->AddSpacing(6);

    ZoomInBtn = AddButton(ToolPanel1, "ZoomInBtn", "zoomin", QStringLiteral("Zoom In"));
    ZoomOutBtn = AddButton(ToolPanel1, "ZoomOutBtn", "zoomout", QStringLiteral("Zoom Out"));
    FitInWindowBtn = AddButton(ToolPanel1, "FitInWindowBtn", "fit", QStringLiteral("Fill whole Screen"));

    ToolPanel2 = new TToolPanel(Qt::Vertical, this);
    ToolPanel2->setObjectName("ToolPanel2");
    InsertTWAINBtn =
        AddButton(ToolPanel2, "InsertTWAINBtn", "acquire", QStringLiteral("Input Image File from External Device"));
    InsertImageBtn = AddButton(ToolPanel2, "InsertImageBtn", "insertimage", QStringLiteral("Insert Image File"));
    CmInsertTextBtn = AddButton(ToolPanel2, "CmInsertTextBtn", "inserttext", QStringLiteral("Insert Text"));
    TextPropertiesBtn = AddButton(ToolPanel2, "TextPropertiesBtn", "textproperties", QStringLiteral("Modify Text"));
    Rotate90Btn = AddButton(ToolPanel2, "Rotate90Btn", "rotate90", QStringLiteral("Right Revolve (90 Degree)"));
    MaskBtn = AddButton(ToolPanel2, "MaskBtn", "mask", QStringLiteral("Image Transparent"));
    HSVBtn = AddButton(ToolPanel2, "HSVBtn", "hsv", QStringLiteral("Hue/Saturation Adjustment"));
    BCBtn = AddButton(ToolPanel2, "BCBtn", "bc", QStringLiteral("Contrast/Brightness Adjustment"));
    PBrushBtn = AddButton(ToolPanel2, "PBrushBtn", "pbrush", QStringLiteral("Modify Image"));

    ToolPanel3 = new TToolPanel(Qt::Vertical, this);
    ToolPanel3->setObjectName("ToolPanel3");
    ObjectTopBtn = AddButton(ToolPanel3, "ObjectTopBtn", "totop", QStringLiteral("Move Object to Top Level"));
    ObjectUpBtn = AddButton(ToolPanel3, "ObjectUpBtn", "up", QStringLiteral("Move Object to Upward Level"));
    ObjectDownBtn = AddButton(ToolPanel3, "ObjectDownBtn", "down", QStringLiteral("Move Object to Downward Level"));
    ObjectBottomBtn =
        AddButton(ToolPanel3, "ObjectBottomBtn", "tobottom", QStringLiteral("Move Object to Bottom Level"));
    ResizeBtn = AddButton(ToolPanel3, "ResizeBtn", "resize", QStringLiteral("Change Objective Size"));
    ChangeFormBtn = AddButton(ToolPanel3, "ChangeFormBtn", "background", QStringLiteral("Chage Layout Background"));
}

void TMainForm::BuildEditPanel()
{
    const QImage texture = PanelTexture();
    EditPanel = new TTexturedPanel(this);
    EditPanel->setObjectName("EditPanel");
    EditPanel->SetTexture(QPixmap::fromImage(texture));
    // The canvas controller places these three; the panel has no layout.
    PaintClient = new TPaintBox(EditPanel);
    PaintClient->setObjectName("PaintClient");
    PaintClient->Backdrop = QBrush(texture);
    HScrollBar = new QScrollBar(Qt::Horizontal, EditPanel);
    HScrollBar->setObjectName("HScrollBar");
    HScrollBar->setGeometry(0, 0, 100, 17);
    HScrollBar->hide();
    VScrollBar = new QScrollBar(Qt::Vertical, EditPanel);
    VScrollBar->setObjectName("VScrollBar");
    VScrollBar->setGeometry(0, 0, 18, 100);
    VScrollBar->hide();
}

void TMainForm::BindCommands()
{
    // Connects each action's triggered signal, or each picture button's clicked signal, to one
    // form slot. Any member that is not an action is cast to a picture button, so only those two
    // kinds may be passed.
    auto bind = [this](std::initializer_list<QObject*> members, void (TMainForm::*handler)()) {
        for (QObject* o : members) {
            if (auto* a = qobject_cast<QAction*>(o))
                connect(a, &QAction::triggered, this, handler);
            else
                connect(static_cast<TPictureButton*>(o), &TPictureButton::clicked, this, handler);
        }
    };
    // Does the same for slots of the canvas controller, which must exist by now; each connection
    // ends when either side is destroyed.
    auto bindCanvas = [this](std::initializer_list<QObject*> members, void (CanvasController::*handler)()) {
        CanvasController* c = Controller.get();
        for (QObject* o : members) {
            if (auto* a = qobject_cast<QAction*>(o))
                connect(a, &QAction::triggered, c, handler);
            else
                connect(static_cast<TPictureButton*>(o), &TPictureButton::clicked, c, handler);
        }
    };
    bind({CmInitial}, &TMainForm::CmInitialClick);
    bind({CmNew, NewBtn}, &TMainForm::CmNewClick);
    bind({CmOpen, OpenBtn}, &TMainForm::CmOpenClick);
    bind({CmSave, SaveBtn}, &TMainForm::CmSaveClick);
    bind({CmSaveAs}, &TMainForm::CmSaveAsClick);
    bind({CmSendMail, SendMailBtn}, &TMainForm::CmSendMailClick);
    bind({CmExit}, &TMainForm::CmExitClick);
    bind({CmHelp}, &TMainForm::CmHelpClick);
    bind({CmAbout}, &TMainForm::CmAboutClick);
    bind({CmChangeFormBitmap, ChangeFormBtn}, &TMainForm::CmChangeFormBitmapClick);
    bind({CmPrint, PrintBtn}, &TMainForm::CmPrintClick);
    bind({CmChangeFormSize, ChangeFormSizeBtn}, &TMainForm::CmChangeFormSizeClick);
    bind({CmResize, ResizeBtn}, &TMainForm::CmResizeClick);
    bind({CmHSV, HSVBtn}, &TMainForm::CmHSVClick);
    bind({CmBC, BCBtn}, &TMainForm::CmBCClick);
    bind({CmPBrush, PBrushBtn}, &TMainForm::CmPBrushClick);
    bind({CmUndo1, CmUndo2, UndoBtn}, &TMainForm::CmUndo1Click);
    bind({CmRedo}, &TMainForm::CmRedoClick);
    bind({CmDelete1, CmDelete2, DeleteBtn}, &TMainForm::CmDelete1Click);
    bind({CmObjectTop1, CmObjectTop2, ObjectTopBtn}, &TMainForm::CmObjectTop1Click);
    bind({CmObjectBottom1, CmObjectBottom2, ObjectBottomBtn}, &TMainForm::CmObjectBottom1Click);
    bind({CmObjectUp1, CmObjectUp2, ObjectUpBtn}, &TMainForm::CmObjectUp1Click);
    bind({CmObjectDown1, CmObjectDown2, ObjectDownBtn}, &TMainForm::CmObjectDown1Click);
    bind({CmRotate90, Rotate90Btn}, &TMainForm::CmRotate90Click);
    bind({CmMask, MaskBtn}, &TMainForm::CmMaskClick);
    bind({CmInsertImage, InsertImageBtn}, &TMainForm::CmInsertImageClick);
    bind({CmInsertText, CmInsertTextBtn}, &TMainForm::CmInsertTextClick);
    bind({CmTextProperties, TextPropertiesBtn}, &TMainForm::CmTextPropertiesClick);
    bind({CmSelectTWAIN, SelectTWAINBtn}, &TMainForm::CmSelectTWAINClick);
    bind({CmInsertTWAIN, InsertTWAINBtn}, &TMainForm::CmInsertTWAINClick);
    bindCanvas({CmZoomIn, ZoomInBtn}, &CanvasController::CmZoomInClick);
    bindCanvas({CmZoomOut, ZoomOutBtn}, &CanvasController::CmZoomOutClick);
    bindCanvas({CmFitInWindow, FitInWindowBtn}, &CanvasController::CmFitInWindowClick);

    // textEdited fires only for the user's typing, not for text set by code, so each typed change
    // is applied without echoes from the controller's own updates. textActivated covers a step
    // picked from the list or Enter.
    connect(RatioComboBox->lineEdit(), &QLineEdit::textEdited, Controller.get(),
            &CanvasController::RatioComboBoxChange);
    connect(RatioComboBox, &QComboBox::textActivated, Controller.get(), &CanvasController::RatioComboBoxChange);
    connect(HScrollBar, &QScrollBar::valueChanged, Controller.get(), &CanvasController::HScrollBarChange);
    connect(VScrollBar, &QScrollBar::valueChanged, Controller.get(), &CanvasController::VScrollBarChange);
    // Panel resizes go through the form, which chooses between fitting the card and keeping the
    // zoom.
    connect(EditPanel, &TTexturedPanel::Resized, this, &TMainForm::EditPanelResized);
    // Sets the commands' first states before any card change has been heard.
    RefreshCommands();
}

void TMainForm::FormCreate()
{
    // A failure to read the settings is shown but does not stop start-up.
    try {
        Dudodade::LoadSettings();
    } catch (const std::exception& e) {
        ShowError(e.what());
    }
    RefreshRecentCards();
    CreateTwainLink();
    Cursors::Register();
    Controller->FrameCursor = Cursors::Get(Cursors::CrossArrow);
    // Keys typed at start belong to the card, not to the zoom box, which
    // takes the focus only when clicked.
    RatioComboBox->setFocusPolicy(Qt::ClickFocus);
    // Watches every object's events until the first user input; see eventFilter.
    qApp->installEventFilter(this);
    // Runs once the window is up, from the event loop.
    if (QueueStartUpCommand)
        QMetaObject::invokeMethod(CmInitial, &QAction::trigger, Qt::QueuedConnection);
}

void TMainForm::FormDestroy()
{
    // Closes a source left open and the scanner manager.
    Twain.reset();
    // Errors cannot leave a destructor, so a failed save is only shown.
    try {
        Dudodade::SaveSettings();
    } catch (const std::exception& e) {
        ShowError(e.what());
    }
}

// group must not be empty, because its first member is read without a check. Members are changed
// only together here, so the first stands for all: with Save wanted on and CmSave already on,
// SaveBtn is not touched either.
void TMainForm::SetGroup(std::initializer_list<QObject*> group, bool wanted)
{
    // The group is set as a whole, and only when its first member differs.
    if (IsEnabled(*group.begin()) == wanted)
        return;
    for (QObject* o : group)
        SetEnabled(o, wanted);
}

// Reads the card only: Save follows Modified, Undo and Redo follow the card's history, Selection
// any selected object, and Picture and Text the kind selected.
CommandStates WantedCommandStates(ObjManager& card)
{
    const CardObject* selected = card.GetSelected();
    const bool picture = card.SelectedImage() != nullptr, text = card.SelectedText() != nullptr;
    CommandStates s;
    s.Save = card.Modified();
    s.Undo = card.CanUndo();
    s.Redo = card.CanRedo();
    s.Selection = selected != nullptr;
    s.Picture = picture;
    s.Text = text;
    return s;
}

void TMainForm::RefreshCommands()
{
    const CommandStates wanted = WantedCommandStates(ObjMgr);
    // A folded card is modified when any of its faces is.
    SetGroup({CmSave, SaveBtn}, wanted.Save || DocumentModified());
    SetGroup({CmUndo1, CmUndo2, UndoBtn}, wanted.Undo);
    SetGroup({CmRedo}, wanted.Redo);
    // The button names the step it takes back.
    const std::string step = ObjMgr.UndoName();
    // A step named "Delete" gives "Undo Delete"; with no step to take back, the tip is just
    // "Undo".
    UndoBtn->setToolTip(step.empty() ? QStringLiteral("Undo") : QStringLiteral("Undo ") + QString::fromStdString(step));
    SetGroup({CmDelete1, CmDelete2, DeleteBtn, CmResize, ResizeBtn, CmObjectTop1, CmObjectTop2, ObjectTopBtn,
              CmObjectBottom1, CmObjectBottom2, ObjectBottomBtn, CmObjectUp1, CmObjectUp2, ObjectUpBtn, CmObjectDown1,
              CmObjectDown2, ObjectDownBtn},
             wanted.Selection);
    // Picture commands need a selected image, and text properties need a selected text.
    SetGroup({CmRotate90, CmMask, CmHSV, CmBC, Rotate90Btn, MaskBtn, HSVBtn, BCBtn, CmPBrush, PBrushBtn},
             wanted.Picture);
    SetGroup({CmTextProperties, TextPropertiesBtn}, wanted.Text);
    // Clipboard commands are refreshed on every call, since their state is not part of
    // CommandStates.
    RefreshClipboardCommands();
}

void TMainForm::FitInWindow()
{
    // Goes through the action, so the fit runs in the controller slot bound to it.
    CmFitInWindow->trigger();
}

void TMainForm::EditPanelResized()
{
    // FormResize: a new panel size re-lays out the card at the combo's zoom.
    if (fitOnResize_)
        Controller->CmFitInWindowClick();
    else
        Controller->RatioComboBoxChange();
}

bool TMainForm::eventFilter(QObject* watched, QEvent* e)
{
    // The first mouse press, key press or wheel turn anywhere switches fit-on-resize off for good
    // and removes the filter, so the filter costs nothing afterwards; the event itself is passed
    // on unchanged.
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::KeyPress:
    case QEvent::Wheel:
        fitOnResize_ = false;
        qApp->removeEventFilter(this);
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, e);
}

void TMainForm::CmInitialClick()
{
    // The first argument is the program itself.
    QStringList arguments = QCoreApplication::arguments();
    if (!arguments.isEmpty())
        arguments.removeFirst();
    RunInitialCommand(arguments);
}

void TMainForm::RunInitialCommand(const QStringList& arguments)
{
    // Queued, so the fit runs from the event loop once this method has returned and the window is
    // enabled again.
    QMetaObject::invokeMethod(CmFitInWindow, &QAction::trigger, Qt::QueuedConnection);
    setEnabled(false);
    // The guard re-enables the window and gives the canvas the focus on every way out, an
    // exception included.
    struct Reenable {
        TMainForm* form;
        ~Reenable()
        {
            form->setEnabled(true);
            form->PaintClient->setFocus(Qt::OtherFocusReason);
        }
    } reenable{this};
    // Only an existing file opens; a missing name or a folder starts a new card instead, also
    // queued.
    if (!arguments.isEmpty() && QFileInfo(arguments.first()).isFile()) {
        // The full path, so the name stays right whatever the current folder
        // becomes later.
        const std::string path = LocalPath(QFileInfo(arguments.first()).absoluteFilePath());
        LoadCard(path);
    } else {
        QMetaObject::invokeMethod(CmNew, &QAction::trigger, Qt::QueuedConnection);
    }
}

bool TMainForm::LoadCard(const std::string& path, bool untitled)
{
    // A folded card is recognised by its name or by its contents; any other file first leaves
    // folded mode.
    if (IsFoldedCardName(path) || LooksLikeFoldedCard(path))
        return LoadFoldedCard(path);
    LeaveFoldedCard();
    bool loaded = false;
    try {
        // The hourglass lasts only for the load, not for the error box.
        BusyCursor busy;
        loaded = ObjMgr.LoadFromFile(path);
    } catch (const std::exception& e) {
        // A load that throws counts as not loaded.
        ShowError(e.what());
    }
    // A file that is not a card leaves a blank card, which must not keep the
    // name of the card open before: a later Save would write over it.
    if (!loaded || untitled)
        ObjMgr.SetFileName({});
    else
        RememberRecentCard(path);
    TitleDirty = true;
    // The title and the fit are refreshed whether or not the load worked.
    FitInWindow();
    return loaded;
}

void TMainForm::CmNewClick()
{
    // When QuerySave gives false, nothing changes.
    if (!QuerySave())
        return;
    LeaveFoldedCard();
    ObjMgr.Clear();
    // The blank card is untitled: a later Save must not write it over the
    // card that was open before.
    ObjMgr.SetFileName({});
    TitleDirty = true;
    FitInWindow();
    // Cancelling the template dialog leaves the blank untitled card; an error from the dialog is
    // shown, and the blank card also stays.
    try {
        // A card made from a template is untitled.
        if (const std::optional<std::string> chosen = TSelTemplateDlg::Run(this, ContentDir()))
            LoadCard(*chosen, true);
    } catch (const std::exception& e) {
        ShowError(e.what());
    }
    UpdateCaption();
    RefreshCommands();
}

void TMainForm::CmOpenClick()
{
    if (!QuerySave())
        return;
    // Changes the process's current folder to the program's, which then holds for every relative
    // path afterwards.
    if (!InstallDir.empty())
        QDir::setCurrent(QFile::decodeName(InstallDir.c_str()));
    try {
        if (const std::optional<ChosenFile> chosen = TOpenZIVDlg::Run(this, Dudodade::OpenPath)) {
            // The folder is remembered even when no file was picked in it.
            Dudodade::OpenPath = chosen->Folder;
            if (!chosen->Path.empty())
                LoadCard(chosen->Path);
        }
    } catch (const std::exception& e) {
        ShowError(e.what());
    }
    UpdateCaption();
    RefreshCommands();
}

// The installed program's own folder, or its content folder when the package
// keeps that apart: where templates come from and cards are never written.
static std::string ProgramFolderHolding(const std::string& path)
{
    // InstallDir is checked before the content folder; the first that holds path is returned, or
    // an empty string when neither does. With DataDir empty, both are the same folder.
    for (const std::string& folder : {InstallDir, ContentDir()})
        if (InInstalledProgramFolder(path, folder))
            return folder;
    return {};
}

void TMainForm::CmSaveClick()
{
    // A card opened from an installed program's own folder (a template) is
    // never written back there: it is saved as a new card.
    const std::string name = DocumentFileName();
    // An untitled card has no name to write to, so it also goes through Save As.
    if (name.empty() || !ProgramFolderHolding(name).empty()) {
        CmSaveAsClick();
        return;
    }
    try {
        BusyCursor busy;
        SaveDocumentTo(name);
        // Reached only when the save did not throw.
        RememberRecentCard(name);
    } catch (const std::exception& e) {
        ShowError(e.what());
    }
    // Runs after success and failure alike.
    RefreshCommands();
}

QStringList TMainForm::SaveAsFilters(bool folded)
{
    // The card format comes first, so it is the filter selected when the dialog opens; a folded
    // card gets five filters: .zivf, .bmp, .jpg, .png and .pdf.
    const QStringList pictures = {QStringLiteral("Bitmap file(*.bmp)"), QStringLiteral("JPEG file(*.jpg)"),
                                  QStringLiteral("PNG file(*.png)")};
    // A folded card's pictures are of the face shown; its PDF holds the
    // printed sheets with every face.
    const QString pdf = QStringLiteral("PDF file(*.pdf)");
    if (folded)
        return QStringList{QStringLiteral("Folded card(*.zivf)")} + pictures + QStringList{pdf};
    return QStringList{QStringLiteral("Object script(*.ziv)")} + pictures + QStringList{pdf};
}

void TMainForm::CmSaveAsClick()
{
    QFileDialog dialog(this, QStringLiteral("Save As"));
    dialog.setObjectName("SaveDialog1");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(SaveAsFilters(Folded != nullptr));
    // A name typed without an extension becomes a card file.
    dialog.setDefaultSuffix(Folded ? QStringLiteral("zivf") : QStringLiteral("ziv"));
    const std::string name = DocumentFileName();
    // An untitled card starts in the last folder used, named "Noname". A card from a program
    // folder also starts in the last folder, with its own file name. Any other card starts in its
    // own folder.
    if (name.empty()) {
        dialog.setDirectory(QFile::decodeName(Dudodade::OpenPath.c_str()));
        dialog.selectFile(QStringLiteral("Noname"));
    } else {
        const QFileInfo current(QFile::decodeName(name.c_str()));
        dialog.setDirectory(!ProgramFolderHolding(name).empty() ? QFile::decodeName(Dudodade::OpenPath.c_str())
                                                                : current.absolutePath());
        dialog.selectFile(current.fileName());
    }
    // Cancelling, or a dialog that returns no file, saves nothing.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString chosen = dialog.selectedFiles().first();
    // With no resolution the save is dropped; otherwise the resolution is passed on to the picture
    // writer.
    if (const std::optional<int> pixelsPerInch = ExportResolutionFor(chosen))
        SaveAsTo(chosen, *pixelsPerInch);
}

void TMainForm::SaveAsTo(const QString& chosen, int pixelsPerInch)
{
    const std::string path = LocalPath(chosen);
    // A name is refused, with the folder named, when it falls in the program's or the content
    // folder, whatever the format.
    if (const std::string folder = ProgramFolderHolding(path); !folder.empty()) {
        ShowError("Cannot create file \"" + path + "\". Files are not saved in the program's folder \"" +
                  folder + "\"; choose another folder.");
        return;
    }
    // The extension is compared in lower case, so "CARD.ZIV" counts as a card file; IsCardNameFor
    // can still turn the name down, which saves nothing.
    if (const QString suffix = QFileInfo(chosen).suffix().toLower();
        suffix == QLatin1String("ziv") || suffix == QLatin1String("zivf")) {
        if (!IsCardNameFor(path))
            return;
        BusyCursor busy;
        const std::string previous = ObjMgr.FileName();
        // A plain card takes the new name before saving; a folded card leaves ObjMgr's name as it
        // is.
        if (!Folded)
            ObjMgr.SetFileName(path);
        try {
            SaveDocumentTo(path);
            RememberRecentCard(path);
        } catch (const std::exception& e) {
            // Nothing was written: the card keeps the name it really has on disk.
            ObjMgr.SetFileName(previous);
            ShowError(e.what());
        }
        TitleDirty = true;
    } else {
        // The card keeps its name and its modified state.
        try {
            BusyCursor busy;
            // A folded card's PDF holds every face; every other case, a plain card's PDF included,
            // writes the card in ObjMgr.
            if (Folded && ExportFormatOf(path) == ExportFormat::Pdf)
                ExportFoldedPdf(path);
            else
                ExportCard(ObjMgr, path, IOImage1, pixelsPerInch);
        } catch (const std::exception& e) {
            ShowError(e.what());
        }
    }
    // The chosen folder becomes the next starting folder even when saving failed.
    Dudodade::OpenPath = LocalPath(QFileInfo(chosen).absolutePath());
    // Runs for every outcome except a refused folder or a turned-down card name.
    UpdateCaption();
    RefreshCommands();
}

} // namespace morvaine
