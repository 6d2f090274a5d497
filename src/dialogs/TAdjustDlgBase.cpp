// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/TAdjustDlgBase.h"

#include "dialogs/DibImage.h"
#include "imaging/AdjustPreview.h"
#include "platform/Error.h"
#include "platform/ErrorDisplay.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

namespace morvaine {

TPreviewPaintBox::TPreviewPaintBox(QWidget* parent) : QWidget(parent)
{
    // The box is a fixed square of AdjustPreviewBoxSize on each side, matching the size the
    // preview is fitted to.
    setFixedSize(AdjustPreviewBoxSize, AdjustPreviewBoxSize);
}

void TPreviewPaintBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // With no handler set, the box paints nothing.
    if (OnPaint)
        OnPaint(painter);
}

TAdjustDlgBase::TAdjustDlgBase(QWidget* parent) : QDialog(parent)
{
    PreviewBox = new TPreviewPaintBox(this);
    PreviewBox->setObjectName("PreviewBox");
    // The box paints through the dialog's handler, so it shows AdjustedPreview whenever it
    // repaints.
    PreviewBox->OnPaint = [this](QPainter& p) { PreviewBoxPaint(p); };
    auto* frame = new QFrame(this);
    frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    frame->setLineWidth(1);
    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->setContentsMargins(1, 1, 1, 1);
    frameLayout->addWidget(PreviewBox);

    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName("OKBtn");
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName("CancelBtn");
    // Run tests for 1. Cancel, like reject(), gives 2.
    connect(OKBtn, &QPushButton::clicked, this, [this] { done(1); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(2); });

    auto* previewColumn = new QVBoxLayout;
    previewColumn->addWidget(new QLabel(QStringLiteral("Preview:"), this));
    previewColumn->addWidget(frame);
    previewColumn->addStretch(1);

    bars_ = new QGridLayout;
    bars_->setColumnStretch(1, 1);
    bars_->setVerticalSpacing(14);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    auto* controls = new QVBoxLayout;
    controls->addLayout(bars_);
    controls->addStretch(1);
    controls->addLayout(buttons);

    auto* row = new QHBoxLayout(this);
    row->addLayout(previewColumn);
    row->addSpacing(8);
    row->addLayout(controls, 1);

    // The first preview appears when the timer first fires.
    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TAdjustDlgBase::Timer1Timer);
    // The timer already runs when a derived constructor calls SetPicture. It first fires a second
    // later, when SourcePreview is filled.
    Timer1->start();
}

QSlider* TAdjustDlgBase::AddTrackBar(const QString& caption, int min, int max, QLabel*& positionLabel,
                                     const char* name)
{
    const int row = bars_->rowCount();
    auto* bar = new QSlider(Qt::Horizontal, this);
    bar->setObjectName(QLatin1String(name));
    bar->setRange(min, max);
    bar->setValue(0);
    bar->setPageStep(10);
    bar->setTickPosition(QSlider::TicksBelow);
    // Ten tick steps across the range: −100 … 100 gives 20, and 0 … 360 gives 36.
    bar->setTickInterval((max - min) / 10);
    bar->setMinimumWidth(260);
    positionLabel = new QLabel(QStringLiteral("0"), this);
    // Room for "-100" so the bars do not jump as the text grows.
    positionLabel->setMinimumWidth(positionLabel->fontMetrics().horizontalAdvance(QStringLiteral("-1000")));
    positionLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    bars_->addWidget(new QLabel(caption, this), row, 0);
    bars_->addWidget(bar, row, 1);
    // Columns are caption, bar, then position label. Only column 1 stretches, so the bars take the
    // spare width.
    bars_->addWidget(positionLabel, row, 2);
    return bar;
}

void TAdjustDlgBase::TrackBarMoved(QSlider* bar, QLabel* label)
{
    label->setText(QString::number(bar->value()));
    // A running timer is not restarted, so moves keep a recompute due every second and do not push
    // it back. When it fires, it reads the positions at that moment.
    if (!Timer1->isActive())
        Timer1->start();
}

void TAdjustDlgBase::SetPicture(const Dib& picture)
{
    SourcePreview = MakeAdjustPreview(picture);
}

void TAdjustDlgBase::Timer1Timer()
{
    // Each firing stops the timer; the next bar move starts it again. The timer never recomputes
    // while nothing changes.
    Timer1->stop();
    // With no preview source the timer stops and nothing is computed.
    if (SourcePreview.Empty())
        return;
    try {
        AdjustedPreview = Adjusted();
    } catch (const Error& e) {
        // On Error the message is shown and the old adjusted preview stays, and the count is not
        // raised.
        ShowError(e.what());
        return;
    }
    ++Recomputations;
    PreviewBox->update();
}

void TAdjustDlgBase::PreviewBoxPaint(QPainter& painter)
{
    if (AdjustedPreview.Empty())
        return;
    // The adjusted preview is placed at the origin AdjustPreviewOrigin gives for the box's size,
    // and converted afresh on each paint.
    const Point at = AdjustPreviewOrigin(AdjustedPreview, PreviewBox->width(), PreviewBox->height());
    painter.drawImage(QPoint(at.x, at.y), DibToImage(AdjustedPreview));
}

} // namespace morvaine
