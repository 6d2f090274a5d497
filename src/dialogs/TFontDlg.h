// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "dialogs/DialogValues.h"
#include "platform/Font.h"

#include <QDialog>

#include <optional>
#include <string>
#include <vector>

class QButtonGroup;
class QColorDialog;
class QComboBox;
class QCursor;
class QFrame;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace morvaine {

class TSamplePaintBox;

// "Font Style": the lines of a text object with its face, size, style, colour
// and arrangement, and a sample of the first line placed as the arrangement
// places it. It starts from a text's properties (or the fresh font for a new
// text) and returns the properties chosen.
class TFontDlg : public QDialog {
    Q_OBJECT
public:
    explicit TFontDlg(QWidget* parent = nullptr);
    // A given face list (sorted), for tests.
    TFontDlg(const std::vector<std::string>& faces, QWidget* parent = nullptr);
    // Editing a text's properties.
    TFontDlg(const TextProperties& text, QWidget* parent);

    // Shows the dialog for a new text (the fresh font, arranged left, no
    // lines), with the pointer colorCursor over the colour swatch and the
    // recently used faces on top of the list: the properties chosen,
    // nothing on Cancel.
    static std::optional<TextProperties> Run(QWidget* parent, const QCursor& colorCursor,
                                             const std::vector<std::string>& recentFaces = {});
    // The same for a text's properties.
    static std::optional<TextProperties> Run(QWidget* parent, const TextProperties& text, const QCursor& colorCursor,
                                             const std::vector<std::string>& recentFaces = {});
    // The memo's lines, the working font and the arrangement.
    TextProperties Result() const;

    QComboBox* FontCB;
    // Filters the face list as one types.
    QLineEdit* FaceSearch;
    QComboBox* FontSizeCB;
    QToolButton* BoldBtn;
    QToolButton* ItalicBtn;
    QToolButton* UnderLineBtn;
    QToolButton* StrikeOutBtn;
    QToolButton* LeftJustifyBtn;
    QToolButton* CenterJustifyBtn;
    QToolButton* RightJustifyBtn;
    QToolButton* VerJustifyBtn;
    QFrame* ColorSample;
    QPlainTextEdit* TextMemo;
    TSamplePaintBox* SamplePaintBox;
    QPushButton* OkBtn;
    QPushButton* CancelBtn;
    QColorDialog* ColorDialog1;

    // The working font: size 8, window-text colour, no style and the
    // desktop's text face until the caller copies a font in. Screen pixels
    // per inch.
    Font WorkFont;
    // What the sample shows: the first memo line, or the face name.
    std::string SampleTxt;

    // The memo's lines (a final line break does not start a line) and the
    // text that gives back exactly these lines.
    std::vector<std::string> MemoLines() const;
    void SetMemoLines(const std::vector<std::string>& lines);
    // 0 Left, 1 Center, 2 Right, 3 Vertical, by the button that is down.
    int Arrangement() const;
    // Presses the button of an arrangement down, without its click handler.
    void SetArrangement(int arrangement);

    void FormShow();
    void UpdateSample();
    void LeftJustifyBtnClick();
    void VerJustifyBtnClick();
    void ColorSampleClick();
    void SamplePaintBoxPaint();

    void reject() override { done(2); }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

public:
    // Puts these faces (most recent first) at the top of the face list, those installed.
    void SetRecentFaces(const std::vector<std::string>& recent);

private:
    std::vector<std::string> faces_;
    void FilterFaces(const QString& search);
    QButtonGroup* arrangementGroup_ = nullptr;
    bool controlsLoaded_ = false;

    void FormCreate();
    void ShowColor();
};

} // namespace morvaine
