// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "codecs/TPMultiImage.h"
#include "document/CardView.h"
#include "document/FoldedCard.h"
#include "document/ObjManager.h"
#include "export/CardExport.h"
#include "scan/TwainLink.h"

#include <QMainWindow>
#include <QSet>
#include <QStringList>

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>

class QAction;
class QComboBox;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QMenu;
class QScrollBar;
class QTabBar;

namespace morvaine {

class CanvasController;
class TPaintBox;
class TPictureButton;
class TTexturedPanel;
class TToolPanel;

// The enabled state each command group wants for the card as it is.
struct CommandStates {
    bool Save = false;      // the card is modified
    bool Undo = false;      // there is something to undo
    bool Redo = false;      // ... or to do again
    bool Selection = false; // an object is selected
    bool Picture = false;   // ... and it is a picture
    bool Text = false;      // ... and it is a text
};
CommandStates WantedCommandStates(ObjManager& card);

// The one editor window. It holds the open card from construction to
// destruction, its menus, tool bars and canvas, and asks before a modified
// card is thrown away.
class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    ObjManager ObjMgr;
    CardView View;
    // The caption is rebuilt at the next paint (or UpdateCaption).
    bool TitleDirty = true;

    TToolPanel* ToolPanel1; // top
    TToolPanel* ToolPanel2; // left
    TToolPanel* ToolPanel3; // right
    TTexturedPanel* EditPanel;
    TPaintBox* PaintClient;
    QScrollBar* HScrollBar;
    QScrollBar* VScrollBar;
    QComboBox* RatioComboBox;
    QMenu* PopupMenu1;
    // A right press on the selected object: the popup menu's commands and the
    // object's own (filled at each press).
    QMenu* ObjectPopupMenu = nullptr;
    std::unique_ptr<CanvasController> Controller;
    // Writes exported JPEG and PNG files; holds a picture only while it does.
    TPMultiImage IOImage1;

    // Menu items.
    QAction *CmInitial, *CmNew, *CmOpen, *CmSave, *CmSaveAs, *CmChangeFormSize, *CmChangeFormBitmap, *CmSelectTWAIN,
        *CmPrint, *CmSendMail, *CmExit;
    QAction *CmUndo1, *CmRedo, *CmDelete1, *CmInsertTWAIN, *CmInsertImage, *CmInsertText, *CmObjectUp1, *CmObjectDown1,
        *CmObjectTop1, *CmObjectBottom1;
    QAction *CmResize, *CmTextProperties, *CmRotate90, *CmMask, *CmHSV, *CmBC, *CmPBrush;
    QAction *CmZoomIn, *CmZoomOut, *CmFitInWindow;
    QAction *CmHelp, *CmAbout;
    // Popup menu items.
    QAction *CmUndo2, *CmDelete2, *CmObjectUp2, *CmObjectDown2, *CmObjectTop2, *CmObjectBottom2;
    // Tool bar buttons.
    TPictureButton *NewBtn, *OpenBtn, *SaveBtn, *ChangeFormSizeBtn, *PrintBtn, *SendMailBtn, *SelectTWAINBtn,
        *DeleteBtn, *UndoBtn, *ZoomInBtn, *ZoomOutBtn, *FitInWindowBtn;
    TPictureButton *InsertTWAINBtn, *InsertImageBtn, *CmInsertTextBtn, *TextPropertiesBtn, *Rotate90Btn, *MaskBtn,
        *HSVBtn, *BCBtn, *PBrushBtn;
    TPictureButton *ObjectTopBtn, *ObjectUpBtn, *ObjectDownBtn, *ObjectBottomBtn, *ResizeBtn, *ChangeFormBtn;

    // Whether a new window queues the start-up command (opening the card
    // given on the command line, or New). Window tests turn it off and run
    // RunInitialCommand themselves.
    static inline bool QueueStartUpCommand = true;

    // False when the user cancelled: the caller must not discard the card.
    bool QuerySave();
    // Enables the command groups that depend on the card's state.
    void RefreshCommands();
    void UpdateCaption();
    // The start-up command with the given program arguments: opens a card
    // named by the first one, otherwise starts a new card.
    void RunInitialCommand(const QStringList& arguments);

    void CmInitialClick();
    void CmNewClick();
    void CmOpenClick();
    void CmSaveClick();
    void CmSaveAsClick();
    // Save As after its dialog: a card file for ".ziv" (".zivf" while a folded
    // card is open), a picture otherwise, drawn at pixelsPerInch.
    void SaveAsTo(const QString& chosen, int pixelsPerInch = ExportPixelsPerInch);
    // The resolution a file chosen in Save As is written at: asked for
    // pictures, nothing when that question is cancelled (TMainFormFileCommands.cpp).
    std::optional<int> ExportResolutionFor(const QString& chosen);
    // The filters of the Save As dialog, card files first (folded card
    // files while a folded card is open).
    static QStringList SaveAsFilters(bool folded = false);
    void CmChangeFormBitmapClick();
    void CmPrintClick();
    // Mails the card as "Picture.jpg" through the send dialog.
    void CmSendMailClick();
    void CmExitClick();
    void CmHelpClick();
    void CmAboutClick();
    void CmChangeFormSizeClick();
    void CmResizeClick();
    void CmHSVClick();
    void CmBCClick();
    void CmPBrushClick();

    // Commands on objects (TMainFormObjectCommands.cpp).
    void CmUndo1Click();
    void CmRedoClick();
    void CmDelete1Click();
    void CmObjectTop1Click();
    void CmObjectBottom1Click();
    void CmObjectUp1Click();
    void CmObjectDown1Click();
    void CmRotate90Click();
    void CmMaskClick();
    void CmInsertImageClick();
    void CmInsertTextClick();
    void CmTextPropertiesClick();
    // Shows the mask dialog on copies of the object's picture and mask; on OK
    // the object's mask is replaced. False when cancelled.
    bool EditMask(ImageObject& object);
    // Makes the selected picture of this picture and mask, keeping its size,
    // as one step named `name`.
    void ReplaceSelectedPicture(Dib picture, Dib mask, const char* name);
    // A picture file read into an object as Insert Image File reads it: a BMP
    // at its own resolution, anything else at 300 pixels per inch with the
    // transparency it carries as the mask. Null, the reason shown, when the
    // file gives no picture.
    static std::unique_ptr<ImageObject> PictureObjectFromFile(const std::string& path);
    // Insert Image File's last steps: the transparency dialog, then the
    // picture fitted inside the card, centred on `centre` (card units) or,
    // without one, where new objects go. False when the dialog was cancelled.
    bool InsertPictureObject(std::unique_ptr<ImageObject> object, std::optional<Point> centre = std::nullopt);

    // Clipboard commands (TMainFormClipboard.cpp). A card object travels as
    // its card-file record under ObjectMimeType, and for other programs as a
    // picture with its mask as alpha (a text as its lines).
    static constexpr const char* ObjectMimeType = "application/x-morvaine-card-object";
    QAction *CmCut = nullptr, *CmCopy = nullptr, *CmPaste = nullptr;
    void CmCutClick();
    void CmCopyClick();
    void CmPasteClick();

    // Files dropped on the window (TMainFormDrop.cpp): a card file opens,
    // after the save question; otherwise each picture is inserted as Insert
    // Image File inserts it, centred on `centre` when given, or with
    // `asBackground` the first becomes the background.
    void OpenOrInsertFiles(const QStringList& paths, std::optional<Point> centre, bool asBackground);

    // Scanner commands and the hook that takes a scanned picture
    // (TMainFormScanCommands.cpp).
    void CmSelectTWAINClick();
    void CmInsertTWAINClick();
    // Turns the finished transfer into a picture object on the card.
    void InsertScannedPicture();
    // Creates the scanner link on a manager (ours over SANE when none is
    // given), with the window's error boxes.
    void CreateTwainLink(DsmLibrary* manager = nullptr);
    // The scanner link; none when it could not be created.
    std::unique_ptr<TwainLink> Twain;

    // Habits of desktop programs (TMainFormHabits.cpp): the usual shortcuts
    // beside the menu items' own, the object's popup menu, notices in the
    // status bar.
    void AddStandardShortcuts();
    QMenu* FillObjectPopup();
    void ShowNotice(const QString& text);

    // The cards last opened or saved, numbered at the end of the File menu
    // (TMainFormRecentCards.cpp).
    QMenu* FileMenu;
    QList<QAction*> RecentCardItems;
    // Rebuilds the menu's entries from the remembered list.
    void RefreshRecentCards();
    // Puts a card opened or saved on top of the list.
    void RememberRecentCard(const std::string& path);
    // Opens entry `index` as Open does; a card that is gone leaves the list.
    void CmRecentCardClick(int index);

    // A folded card (TMainFormFolded.cpp). Its active face's card is in
    // ObjMgr, so every command, the canvas and the undo history work on it as
    // on a flat card; the folded card's own slot for that face meanwhile
    // holds whatever ObjMgr held before (parked). Null while a flat card is
    // open.
    std::unique_ptr<FoldedCard> Folded;
    Face ActiveFace = Face::Front;
    // Under the canvas, shown only while a folded card is open.
    QTabBar* FaceBar = nullptr;
    QAction* CmNewFolded = nullptr;
    QAction* CmFoldPreview = nullptr;
    // Shows a face of the folded card in the canvas (Ctrl+PgDown and
    // Ctrl+PgUp go to the next and previous one).
    void ShowFace(Face face);
    // The face bar's names, a star after each modified face.
    void RefreshFaceBar();
    // Makes the card the window's document, front first.
    void TakeFoldedCard(std::unique_ptr<FoldedCard> card);
    // Opens a .zivf file; false, the open card kept as it is, when it cannot.
    bool LoadFoldedCard(const std::string& path);
    // Puts the card parked under the folded card back into ObjMgr and drops
    // the folded card; nothing while a flat card is open.
    void LeaveFoldedCard();
    // The open document's file name and modified state: the folded card's
    // when one is open (modified when any face is), else ObjMgr's.
    std::string DocumentFileName() const;
    bool DocumentModified() const;
    // Writes the open document (flat or folded) as a card file; raises Error.
    void SaveDocumentTo(const std::string& path);
    // A folded card's PDF: its printed sheets, every face on them.
    void ExportFoldedPdf(const std::string& path);
    // Runs `use` on the folded card with the face being edited in its place.
    void WithFacesTogether(const std::function<void(FoldedCard&)>& use);
    // Whether a card file name fits the open document (.zivf for a folded
    // card, .ziv for a flat one); says why not when it does not.
    bool IsCardNameFor(const std::string& path);
    // New > Folded card: asks the fold and panel, then four blank faces.
    void CmNewFoldedClick();
    void CmFoldPreviewClick();

    // Where the manual is looked for: beside the executable.
    static QString HelpFilePath();

protected:
    void closeEvent(QCloseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    // Every message goes to the scanner source first.
    bool event(QEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    // Until the user first touches the window, a new window size (the window
    // manager maximising it, say) fits the card again instead of keeping the
    // zoom the first fit chose for a window size nobody saw.
    bool fitOnResize_ = true;

    void EditPanelResized();

    void BuildMenus();
    // Cut, Copy and Paste in the Edit menu, and the window taking drops.
    void BuildClipboardCommands();
    // Cut and Copy follow the selection; Paste follows the clipboard alone.
    void RefreshClipboardCommands();
    // Copies the selected object; false when there is none or it failed.
    bool CopySelected();
    void BuildToolPanels();
    void BuildEditPanel();
    // The face bar and the folded card's menu items.
    QWidget* BuildFaceBar();
    void BindCommands();
    void FormCreate();
    void FormDestroy();
    void SetGroup(std::initializer_list<QObject*> group, bool wanted);
    // Runs the fit command as its menu item does.
    void FitInWindow();
    // Opens a card file in the window and fits it; false when it is no card.
    // An untitled card (one made from a template) does not take the name.
    bool LoadCard(const std::string& path, bool untitled = false);
};

} // namespace morvaine
