// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/TSelectSourceDlg.h"

#include "dialogs/TScanSourceDlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace morvaine {

namespace {

QString EntryText(const ScanDeviceInfo& d)
{
    // The display text is vendor and model joined by a space and trimmed; when both are empty only
    // the device name is shown, otherwise the name follows in brackets, e.g. vendor "V", model
    // "M", name "d0" gives "V M (d0)".
    QString text = QString::fromStdString(d.Vendor + " " + d.Model).trimmed();
    if (text.isEmpty())
        return QString::fromStdString(d.Name);
    return text + " (" + QString::fromStdString(d.Name) + ")";
}

// The scanner manager passes its window as an untyped pointer; it is read as a QObject and cast
// down, giving null when it is not a widget.
QWidget* WidgetOf(void* window)
{
    return qobject_cast<QWidget*>(static_cast<QObject*>(window));
}

// Answers the scanner manager's requests with this program's dialogs.
class ScanDialogs : public ScanUserInterface {
public:
    // On Cancel or without a device the answer is false and chosen keeps its old value; otherwise
    // chosen becomes the picked name.
    bool SelectDevice(void* parent, const std::vector<ScanDeviceInfo>& devices, std::string& chosen) override
    {
        const std::optional<std::string> device = TSelectSourceDlg::Run(WidgetOf(parent), devices, chosen);
        if (!device)
            return false;
        chosen = *device;
        return true;
    }

    void ShowSource(void* parent, ScanSource& source) override
    {
        // A source dialog still open is removed first, so at most one exists at a time.
        HideSource();
        QWidget* owner = WidgetOf(parent);
        dialog_ = new TScanSourceDlg(source, owner);
        // Closing by the user only hides the dialog; deleting it is left to HideSource.
        dialog_->setAttribute(Qt::WA_DeleteOnClose, false);
        // Modal to its window, but not run in a loop of its own: the picture
        // arrives through the window's messages.
        dialog_->setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
        // show() returns at once, unlike exec(), so the caller keeps running while the dialog is
        // up.
        dialog_->show();
    }

    void HideSource() override
    {
        // The guarded pointer is null before the first ShowSource and after the dialog was
        // destroyed by other means.
        if (!dialog_)
            return;
        dialog_->hide();
        // deleteLater defers destruction to the event loop, so a call made while the dialog is
        // handling one of its own events does not delete it under itself.
        dialog_->deleteLater();
        dialog_ = nullptr;
    }

private:
    QPointer<TScanSourceDlg> dialog_;
};

} // namespace

TSelectSourceDlg::TSelectSourceDlg(const std::vector<ScanDeviceInfo>& devices, const std::string& current,
                                   QWidget* parent)
    : QDialog(parent), devices_(devices)
{
    setObjectName("TSelectSourceDlg");
    setWindowTitle(QStringLiteral("Select Source"));

    auto* caption = new QLabel(QStringLiteral("Sources:"), this);
    SourceList = new QListWidget(this);
    SourceList->setObjectName("SourceList");
    // If several devices carry the current name, the last of them ends up selected.
    for (const ScanDeviceInfo& d : devices_) {
        SourceList->addItem(EntryText(d));
        if (d.Name == current)
            SourceList->setCurrentRow(SourceList->count() - 1);
    }
    // Falls back to the first entry when the current device is not in the list; an empty list
    // keeps row -1.
    if (SourceList->currentRow() < 0 && SourceList->count() > 0)
        SourceList->setCurrentRow(0);
    EmptyLabel = new QLabel(QStringLiteral("No scanner was found."), this);
    EmptyLabel->setObjectName("EmptyLabel");
    EmptyLabel->setVisible(devices_.empty());

    auto* buttons = new QDialogButtonBox(this);
    SelectBtn = buttons->addButton(QStringLiteral("Select"), QDialogButtonBox::AcceptRole);
    SelectBtn->setObjectName("SelectBtn");
    SelectBtn->setDefault(true);
    SelectBtn->setEnabled(!devices_.empty());
    CancelBtn = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    CancelBtn->setObjectName("CancelBtn");
    // Result codes: 1 for Select, 2 for Cancel; Run treats only 1 as a choice.
    connect(SelectBtn, &QPushButton::clicked, this, [this] { done(1); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(2); });
    connect(SourceList, &QListWidget::itemDoubleClicked, this, [this] { done(1); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(caption);
    layout->addWidget(SourceList, 1);
    layout->addWidget(EmptyLabel);
    layout->addWidget(buttons);
    resize(360, 240);
}

std::string TSelectSourceDlg::ChosenDevice() const
{
    const int row = SourceList->currentRow();
    // Row -1 or a row past the device list yields an empty name.
    return row >= 0 && size_t(row) < devices_.size() ? devices_[size_t(row)].Name : std::string();
}

void InstallScanDialogs()
{
    // A function-local static lives until the program ends, so the pointer handed to the manager
    // stays valid; repeated calls install the same object again.
    static ScanDialogs dialogs;
    SaneManager::Instance().SetUserInterface(&dialogs);
}

std::optional<std::string> TSelectSourceDlg::Run(QWidget* parent, const std::vector<ScanDeviceInfo>& devices,
                                                 const std::string& current)
{
    TSelectSourceDlg dialog(devices, current, parent);
    // A device whose name is empty counts as no choice, like Cancel.
    if (dialog.exec() != 1 || dialog.ChosenDevice().empty())
        return std::nullopt;
    return dialog.ChosenDevice();
}

} // namespace morvaine
