// SPDX-License-Identifier: GPL-3.0-or-later
// The main window with a folded card: the face bar, opening and saving .zivf
// files, New > Folded card and the fold preview.
//
// The window's one ObjMgr, which the canvas, the commands and their
// listeners all hold on to, always holds the face being edited: switching
// faces exchanges cards between ObjMgr and the folded card's slots, so
// nothing else has to learn about faces, and each face keeps its own undo
// history because the history travels with its card.
#include "app/CanvasController.h"
#include "app/TMainForm.h"
#include "dialogs/DibImage.h"
#include "dialogs/TFoldPreviewDlg.h"
#include "dialogs/TNewFoldedDlg.h"
#include "export/CardExport.h"
#include "export/FoldedPdf.h"
#include "platform/BusyCursor.h"
#include "platform/ErrorDisplay.h"
#include "print/FoldPresets.h"
#include "print/Imposition.h"

#include <QComboBox>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QTabBar>

namespace morvaine {

namespace {

QString Title(Face face)
{
    const std::string_view title = FaceTitle(face);
    return QString::fromUtf8(title.data(), qsizetype(title.size()));
}

} // namespace

QWidget* TMainForm::BuildFaceBar()
{
    FaceBar = new QTabBar(this);
    FaceBar->setObjectName("FaceBar");
    FaceBar->setShape(QTabBar::RoundedSouth);
    FaceBar->setExpanding(false);
    for (Face face : AllFaces)
        FaceBar->addTab(Title(face));
    FaceBar->hide();
    // Which faces are changed since the card was saved: a star after the name.
    ObjMgr.AddListener([this](const CardChange&) { RefreshFaceBar(); });
    // The next and previous face from the keyboard, as in tabbed windows.
    auto* next = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageDown), this);
    connect(next, &QShortcut::activated, this, [this] {
        if (Folded)
            ShowFace(AllFaces[(size_t(ActiveFace) + 1) % AllFaces.size()]);
    });
    auto* previous = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageUp), this);
    connect(previous, &QShortcut::activated, this, [this] {
        if (Folded)
            ShowFace(AllFaces[(size_t(ActiveFace) + AllFaces.size() - 1) % AllFaces.size()]);
    });
    connect(FaceBar, &QTabBar::currentChanged, this, [this](int index) {
        if (index >= 0 && index < int(AllFaces.size()))
            ShowFace(AllFaces[size_t(index)]);
    });

    CmNewFolded = new QAction(QStringLiteral("New &Folded Card..."), FileMenu);
    CmNewFolded->setObjectName("CmNewFolded");
    FileMenu->insertAction(CmOpen, CmNewFolded);
    connect(CmNewFolded, &QAction::triggered, this, [this] { CmNewFoldedClick(); });
    if (auto* view = menuBar()->findChild<QMenu*>("ViewMenu")) {
        view->addSeparator();
        CmFoldPreview = view->addAction(QStringLiteral("Fold &Preview..."));
        CmFoldPreview->setObjectName("CmFoldPreview");
        CmFoldPreview->setEnabled(false);
        connect(CmFoldPreview, &QAction::triggered, this, [this] { CmFoldPreviewClick(); });
    }
    return FaceBar;
}

void TMainForm::RefreshFaceBar()
{
    if (!Folded)
        return;
    for (Face face : AllFaces) {
        const bool modified = face == ActiveFace ? ObjMgr.Modified() : Folded->FaceCard(face).Modified();
        const QString text = Title(face) + (modified ? QStringLiteral(" *") : QString());
        if (FaceBar->tabText(int(face)) != text)
            FaceBar->setTabText(int(face), text);
    }
}

void TMainForm::ShowFace(Face face)
{
    if (!Folded || face == ActiveFace)
        return;
    // The face shown goes back to its slot and the parked card comes out;
    // then the new face comes in and the parked card takes its slot.
    ObjMgr.Exchange(Folded->FaceCard(ActiveFace));
    ObjMgr.Exchange(Folded->FaceCard(face));
    ActiveFace = face;
    // The exchanges announced while the face was changing hands.
    setWindowModified(DocumentModified());
    RefreshFaceBar();
    if (FaceBar->currentIndex() != int(face)) {
        const QSignalBlocker quiet(FaceBar);
        FaceBar->setCurrentIndex(int(face));
    }
    // Faces are the panel's size, but one read from a file may not be.
    Controller->RatioComboBoxChange();
    TitleDirty = true;
    UpdateCaption();
    RefreshCommands();
}

void TMainForm::TakeFoldedCard(std::unique_ptr<FoldedCard> card)
{
    LeaveFoldedCard();
    Folded = std::move(card);
    ActiveFace = Face::Front;
    ObjMgr.Exchange(Folded->FaceCard(Face::Front));
    {
        const QSignalBlocker quiet(FaceBar);
        FaceBar->setCurrentIndex(0);
    }
    FaceBar->show();
    if (CmFoldPreview)
        CmFoldPreview->setEnabled(true);
    TitleDirty = true;
    FitInWindow();
    setWindowModified(DocumentModified());
    RefreshFaceBar();
    RefreshCommands();
}

void TMainForm::LeaveFoldedCard()
{
    if (!Folded)
        return;
    ObjMgr.Exchange(Folded->FaceCard(ActiveFace));
    Folded.reset();
    ActiveFace = Face::Front;
    FaceBar->hide();
    if (CmFoldPreview)
        CmFoldPreview->setEnabled(false);
    setWindowModified(ObjMgr.Modified());
    TitleDirty = true;
}

bool TMainForm::LoadFoldedCard(const std::string& path)
{
    auto card = std::make_unique<FoldedCard>();
    try {
        BusyCursor busy;
        card->LoadFromFile(path);
    } catch (const std::exception& e) {
        ShowError(e.what());
        return false;
    }
    TakeFoldedCard(std::move(card));
    RememberRecentCard(path);
    return true;
}

std::string TMainForm::DocumentFileName() const
{
    return Folded ? Folded->FileName() : ObjMgr.FileName();
}

bool TMainForm::DocumentModified() const
{
    if (ObjMgr.Modified())
        return true;
    if (!Folded)
        return false;
    for (Face face : AllFaces)
        if (face != ActiveFace && Folded->FaceCard(face).Modified())
            return true;
    return false;
}

void TMainForm::WithFacesTogether(const std::function<void(FoldedCard&)>& use)
{
    // The face being edited goes back into the folded card while it is
    // used, and comes out again whatever happens.
    struct Parked {
        TMainForm& form;
        ~Parked() { form.ObjMgr.Exchange(form.Folded->FaceCard(form.ActiveFace)); }
    };
    ObjMgr.Exchange(Folded->FaceCard(ActiveFace));
    const Parked back{*this};
    use(*Folded);
}

void TMainForm::SaveDocumentTo(const std::string& path)
{
    if (!Folded) {
        ObjMgr.SaveToFile(path);
        return;
    }
    WithFacesTogether([&](FoldedCard& card) { card.SaveToFile(path); });
}

void TMainForm::ExportFoldedPdf(const std::string& path)
{
    WithFacesTogether([&](FoldedCard& card) {
        const Point sheet = print::SheetFor(card.Kind(), card.Panel(), print::PaperFor(card.Kind(), card.Panel()));
        WriteImposedPdf(card, print::Impose(card.Kind(), card.Panel(), sheet), path, ExportPixelsPerInch);
    });
}

bool TMainForm::IsCardNameFor(const std::string& path)
{
    if (Folded && !IsFoldedCardName(path)) {
        ShowError("Cannot save \"" + path + "\": a folded card is saved as a .zivf file.");
        return false;
    }
    if (!Folded && IsFoldedCardName(path)) {
        ShowError("Cannot save \"" + path + "\": a .zivf file holds a folded card; save this card as a .ziv file.");
        return false;
    }
    return true;
}

void TMainForm::CmNewFoldedClick()
{
    if (!QuerySave())
        return;
    std::optional<NewFoldedChoice> choice;
    try {
        choice = TNewFoldedDlg::Run(this);
    } catch (const std::exception& e) {
        ShowError(e.what());
    }
    if (!choice)
        return;
    auto card = std::make_unique<FoldedCard>();
    card->Reset(choice->Kind, choice->Panel);
    TakeFoldedCard(std::move(card));
    UpdateCaption();
}

void TMainForm::CmFoldPreviewClick()
{
    if (!Folded)
        return;
    std::array<QImage, 4> faces;
    for (Face face : AllFaces) {
        const ObjManager& card = face == ActiveFace ? ObjMgr : Folded->FaceCard(face);
        faces[size_t(face)] = FacePicture(card, Folded->Panel());
    }
    TFoldPreviewDlg dialog(Folded->Kind(), faces, this);
    dialog.exec();
}

} // namespace morvaine
