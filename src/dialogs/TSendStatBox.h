// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "mail/NMsmtp.h"

#include <QWidget>

#include <memory>

class QEventLoop;
class QLabel;
class QProgressBar;
class QPushButton;

namespace morvaine {

// "Sending Displayt": shows the progress of one send through the events of
// the SMTP client it carries. It has no close button, but a Cancel button
// that ends the send at once; it lives for one send. It is modal so that its
// Cancel button still works while the send dialog is the modal window.
class TSendStatBox : public QWidget {
    Q_OBJECT
public:
    explicit TSendStatBox(QWidget* parent = nullptr);
    ~TSendStatBox() override;

    QLabel* StatusLabel;
    QProgressBar* ProgressBar1;
    QPushButton* CancelBtn;
    std::unique_ptr<TNMSMTP> NMSMTP1;

    void CancelBtnClick();
    // Whether the user ended the send with Cancel.
    bool Cancelled() const { return cancelled_; }
    // After a successful send: closes the connection and shows text with the
    // progress bar full until ms have passed or the user presses Close.
    void ShowSent(const QString& text, int ms);

    void NMSMTP1HostResolved();
    void NMSMTP1InvalidHost(bool& handled);
    void NMSMTP1ConnectionFailed();
    void NMSMTP1Connect();
    void NMSMTP1Disconnect();
    void NMSMTP1ConnectionRequired(bool& handled);
    void NMSMTP1EncodeStart(const std::string& filename);
    void NMSMTP1EncodeEnd(const std::string& filename);
    void NMSMTP1AttachmentNotFound(const std::string& filename);
    void NMSMTP1SendStart();
    void NMSMTP1PacketSent();
    void NMSMTP1RecipientNotFound(const std::string& recipient);
    void NMSMTP1Failure();
    void NMSMTP1Success();
    void NMSMTP1Status(const std::string& status);

signals:
    // Every text the status label shows, in order (for whoever watches).
    void StatusShown(const QString& text);

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    bool cancelled_ = false;
    QEventLoop* noticeLoop_ = nullptr;

    void SetStatus(const QString& text);
    void Inform(const QString& text);
};

} // namespace morvaine
