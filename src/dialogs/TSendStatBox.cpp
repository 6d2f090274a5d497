// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/TSendStatBox.h"

#include "mail/MailTexts.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QFontMetrics>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

namespace morvaine {

namespace {

// Looks up the message text with this id in MailTexts and reads it as UTF-8.
QString Str(int id)
{
    return QString::fromUtf8(MailTexts::Text(id));
}

// Converts using the string's explicit length, so every byte of the std::string is read as UTF-8,
// including any embedded zero bytes.
QString Local(const std::string& s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

} // namespace

// The window flags set no close-button hint, so only Cancel can act. Each client event is
// forwarded to the member handler of the same name. Every lambda captures this, so the client must
// not outlive the box.
TSendStatBox::TSendStatBox(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint)
{
    setObjectName("SendStatBox");
    setWindowTitle("Sending Displayt");
    setFixedSize(362, 60);
    setWindowModality(Qt::ApplicationModal);
    StatusLabel = new QLabel(this);
    StatusLabel->setObjectName("StatusLabel");
    StatusLabel->setGeometry(10, 8, 342, 18);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setGeometry(10, 35, 262, 16);
    // This 0..100 range only applies until NMSMTP1SendStart sets the maximum to the byte total.
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    CancelBtn = new QPushButton("Cancel", this);
    CancelBtn->setObjectName("CancelBtn");
    CancelBtn->setGeometry(280, 30, 72, 26);
    CancelBtn->setAutoDefault(false);
    connect(CancelBtn, &QPushButton::clicked, this, &TSendStatBox::CancelBtnClick);

    NMSMTP1 = std::make_unique<TNMSMTP>();
    TNMSMTP& s = *NMSMTP1;
    s.Port = 25;
    s.ReportLevel = 0;
    s.EncodeType = uuMime;
    s.ClearParams = true;
    // From here on, the client drives the box. Each status handler ends in SetStatus, and each
    // error handler ends in a message box.
    s.OnHostResolved = [this] { NMSMTP1HostResolved(); };
    s.OnInvalidHost = [this](bool& handled) { NMSMTP1InvalidHost(handled); };
    s.OnConnectionFailed = [this] { NMSMTP1ConnectionFailed(); };
    s.OnConnect = [this] { NMSMTP1Connect(); };
    s.OnDisconnect = [this] { NMSMTP1Disconnect(); };
    s.OnConnectionRequired = [this](bool& handled) { NMSMTP1ConnectionRequired(handled); };
    s.OnEncodeStart = [this](const std::string& f) { NMSMTP1EncodeStart(f); };
    s.OnEncodeEnd = [this](const std::string& f) { NMSMTP1EncodeEnd(f); };
    s.OnAttachmentNotFound = [this](const std::string& f) { NMSMTP1AttachmentNotFound(f); };
    s.OnSendStart = [this] { NMSMTP1SendStart(); };
    s.OnPacketSent = [this] { NMSMTP1PacketSent(); };
    s.OnRecipientNotFound = [this](const std::string& r) { NMSMTP1RecipientNotFound(r); };
    s.OnFailure = [this] { NMSMTP1Failure(); };
    s.OnSuccess = [this] { NMSMTP1Success(); };
    s.OnStatus = [this](const std::string& t) { NMSMTP1Status(t); };
}

TSendStatBox::~TSendStatBox()
{
    // The client closes its connection as it goes; the box is past showing it.
    NMSMTP1->OnDisconnect = nullptr;
    NMSMTP1->OnStatus = nullptr;
    // Resetting here destroys the client while the box is still whole, before its members and
    // child widgets are torn down.
    NMSMTP1.reset();
}

// Every close request is refused, whether from the window system or from close().
void TSendStatBox::closeEvent(QCloseEvent* e)
{
    // No way to close it by hand: the send owns it.
    e->ignore();
}

// The button has two roles. During ShowSent's wait it reads Close and ends that wait. Otherwise
// the first press marks the send as cancelled and disables the button.
void TSendStatBox::CancelBtnClick()
{
    if (noticeLoop_) {
        noticeLoop_->quit();
        return;
    }
    // A second press, queued before the button was disabled, has no effect.
    if (cancelled_)
        return;
    cancelled_ = true;
    CancelBtn->setEnabled(false);
    // Ends whatever wait the client is in: lookup, connection, send or reply.
    NMSMTP1->Cancel();
}

// OnDisconnect is cleared before Abort. Otherwise, closing the connection would replace the
// success text with the disconnect status.
void TSendStatBox::ShowSent(const QString& text, int ms)
{
    // Nothing more to say to the server; the box is about to go.
    NMSMTP1->OnDisconnect = nullptr;
    try {
        NMSMTP1->Abort();
    } catch (const std::exception&) {
        // A socket that will not close is closed again when the client goes.
    }
    CancelBtn->setText("Close");
    CancelBtn->setEnabled(true);
    // A zero-byte send leaves the range at 0..0, which QProgressBar shows as a busy indicator.
    // Raising the maximum to 1 and setting the value to 1 shows a full bar instead.
    ProgressBar1->setMaximum(std::max(1, ProgressBar1->maximum()));
    ProgressBar1->setValue(ProgressBar1->maximum());
    SetStatus(text);
    // The local loop keeps the box responsive and holds the caller here until the timer or Close
    // quits it. noticeLoop_ is how CancelBtnClick reaches the loop.
    QEventLoop loop;
    noticeLoop_ = &loop;
    // The timer is tied to the loop, so it cannot fire after the loop is gone. A negative ms is
    // treated as 0.
    QTimer::singleShot(std::max(0, ms), &loop, &QEventLoop::quit);
    loop.exec();
    noticeLoop_ = nullptr;
}

// The tool tip is cleared whenever the text fits. The signal carries the full text, not the elided
// one.
void TSendStatBox::SetStatus(const QString& text)
{
    // Long paths and recipient lists end in "..." with the whole text as
    // the tool tip, rather than being cut off mid-word by the box's edge.
    const QString fits = StatusLabel->fontMetrics().elidedText(text, Qt::ElideRight, StatusLabel->width());
    StatusLabel->setText(fits);
    StatusLabel->setToolTip(fits == text ? QString() : text);
    emit StatusShown(text);
}

// Blocks in a modal message box titled like the window, so the client's event waits until the user
// dismisses it.
void TSendStatBox::Inform(const QString& text)
{
    QMessageBox::information(this, windowTitle(), text);
}

void TSendStatBox::NMSMTP1HostResolved()
{
    SetStatus(Str(126));
}

// On OK, the typed host is stored and handled is set, even if the text is empty. On Cancel,
// handled keeps the value the client passed in.
void TSendStatBox::NMSMTP1InvalidHost(bool& handled)
{
    bool ok = false;
    const QString host = QInputDialog::getText(this, Str(127), Str(128), QLineEdit::Normal, QString(), &ok);
    if (ok) {
        NMSMTP1->Host = host.toStdString();
        handled = true;
    }
}

void TSendStatBox::NMSMTP1ConnectionFailed()
{
    // The error display names the reason next: one box, not two.
    SetStatus(Str(121));
}

void TSendStatBox::NMSMTP1Connect()
{
    SetStatus(Str(120));
}

void TSendStatBox::NMSMTP1Disconnect()
{
    SetStatus(Str(122));
}

// Always reports the event as handled.
void TSendStatBox::NMSMTP1ConnectionRequired(bool& handled)
{
    handled = true;
}

void TSendStatBox::NMSMTP1EncodeStart(const std::string& filename)
{
    SetStatus(Str(124) + Local(filename));
}

void TSendStatBox::NMSMTP1EncodeEnd(const std::string& filename)
{
    SetStatus(Local(filename) + Str(123));
}

void TSendStatBox::NMSMTP1AttachmentNotFound(const std::string& filename)
{
    Inform(Local(filename) + Str(119));
}

// A negative byte total is clamped to 0. The value starts again at 0 for the new send.
void TSendStatBox::NMSMTP1SendStart()
{
    SetStatus(Str(130));
    ProgressBar1->setMaximum(std::max(0, int(NMSMTP1->BytesTotal)));
    ProgressBar1->setMinimum(0);
    ProgressBar1->setValue(0);
}

void TSendStatBox::NMSMTP1PacketSent()
{
    // QProgressBar ignores values outside its range, so the count is capped. With a total of 1000
    // and 1200 sent, the bar shows 1000 (full) rather than staying at its last value.
    ProgressBar1->setValue(std::min(int(NMSMTP1->BytesSent), ProgressBar1->maximum()));
}

void TSendStatBox::NMSMTP1RecipientNotFound(const std::string& recipient)
{
    Inform(Local(recipient) + Str(129));
}

// A failure is reported in a message box rather than in the status line.
void TSendStatBox::NMSMTP1Failure()
{
    Inform(Str(125));
}

void TSendStatBox::NMSMTP1Success()
{
    SetStatus(Str(131));
}

// Text reported by the client is shown as it is.
void TSendStatBox::NMSMTP1Status(const std::string& status)
{
    SetStatus(Local(status));
}

} // namespace morvaine
