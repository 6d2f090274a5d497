#pragma once
#include "mail/NMsmtp.h"

#include <QWidget>

#include <memory>

class QLabel;
class QProgressBar;

namespace morvaine {

// "Sending Displayt": shows the progress of one send through the events of
// the SMTP client it carries. It has no close button; it lives for one send.
class TSendStatBox : public QWidget {
    Q_OBJECT
public:
    explicit TSendStatBox(QWidget* parent = nullptr);
    ~TSendStatBox() override;

    QLabel* StatusLabel;
    QProgressBar* ProgressBar1;
    std::unique_ptr<TNMSMTP> NMSMTP1;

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
    void SetStatus(const QString& text);
    void Inform(const QString& text);
};

} // namespace morvaine
