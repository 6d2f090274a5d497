// SPDX-License-Identifier: GPL-3.0-or-later
#include "mail/Psock.h"

#include "mail/SmtpText.h"
#include "mail/TlsSession.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHostInfo>
#include <QObject>
#include <QSocketNotifier>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace morvaine {

namespace {

// Live socket objects in the process.
int liveSockets = 0;

// Custom event types in Qt's user range; posting them lets a read or a write continue on a later
// pass of the event loop instead of looping or recursing inside the current handler.
const QEvent::Type WriteMoreEvent = QEvent::Type(QEvent::User + 103);
const QEvent::Type ReadMoreEvent = QEvent::Type(QEvent::User + 104);

// EINPROGRESS is what a non-blocking connect reports while the handshake is pending, and EINTR is
// retried like a full buffer, so none of these count as failures.
bool WouldBlock(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR || error == EINPROGRESS;
}

} // namespace

// Receives what the object posts to itself and is the context of the lookup,
// so that nothing reaches a destroyed socket object.
class TPowersock::SocketWindow : public QObject {
public:
    // The window is owned by the socket object and dies with it; Qt discards events still posted
    // to a destroyed receiver, so none reaches a dead owner.
    explicit SocketWindow(TPowersock& owner) : owner_(owner) {}

    // Both custom events are reported as handled even when the handler throws; any other event
    // goes to QObject's own handling.
    bool event(QEvent* e) override
    {
        // Errors inside the notification handling are swallowed.
        try {
            if (e->type() == WriteMoreEvent) {
                owner_.WriteHandling();
                return true;
            }
            if (e->type() == ReadMoreEvent) {
                owner_.ReadHandling();
                return true;
            }
        } catch (...) {
            return true;
        }
        return QObject::event(e);
    }

private:
    TPowersock& owner_;
};

// The window is created in the initializer list, before CreateSocket connects the notifiers with
// it as their context.
TPowersock::TPowersock() : window_(std::make_unique<SocketWindow>(*this))
{
    timer_.SetEnabled(false);
    timer_.SetOnTimer([this] { TimeOutHandler(); });
    // A status text is passed on only when ReportLevel is at least its level, so level-8 traces
    // like these appear only at the most verbose settings.
    Status(8, "Create");
    Status(8, "Initializing Winsock");
    // Counted before the socket is made, and counted back if that fails, so a failed construction
    // leaves the count as it was.
    ++liveSockets;
    try {
        // Only this first socket gets the zero linger; sockets made later by CloseSocket and
        // RenewSocket do not.
        CreateSocket(true);
    } catch (const Error&) {
        --liveSockets;
        throw ESockError("Initializaton of windows sockets failed");
    }
    WinsockInfo = {"Version= 1.1",
                   "High Version= 2.2",
                   "Description= POSIX sockets",
                   "System= Running",
                   "Max Sockets= " + std::to_string(sysconf(_SC_OPEN_MAX)),
                   "Max Udp pack size= 65507",
                   "Vendor Information= "};
}

// Abort is virtual, but in a destructor the call cannot reach a derived class's override, as that
// part is already gone.
TPowersock::~TPowersock()
{
    Abort();
    Status(8, "Destroy");
    // No pass of the event loop here: whatever owns this object is being
    // torn down around it.
    canceled_ = true;
    timer_.SetEnabled(false);
    // Set before CloseSocket so that it neither fires OnDisconnect nor creates a replacement
    // socket, and so that DropNotifiers deletes at once rather than through the event loop.
    destroying_ = true;
    // A destructor must not throw, so a failing close is ignored here.
    try {
        CloseSocket();
    } catch (...) {
    }
    --liveSockets;
}

void TPowersock::CreateSocket(bool linger)
{
    // Non-blocking IPv4 TCP, closed on exec; every wait afterwards polls through the event loop
    // instead of blocking.
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd_ < 0)
        CheckError();
    // A fresh socket may attempt one connect; Connect renews it after that.
    socketUsed_ = false;
    if (linger) {
        // Closing resets the connection at once.
        const struct linger l = {1, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    }
    // Both notifiers start disabled: reading is enabled in ConnectDone, writing only while a
    // connect is pending or a send would block.
    readNotifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    writeNotifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Write);
    readNotifier_->setEnabled(false);
    writeNotifier_->setEnabled(false);
    QObject::connect(readNotifier_.get(), &QSocketNotifier::activated, window_.get(), [this] {
        try {
            ReadHandling();
        } catch (...) {
        }
    });
    QObject::connect(writeNotifier_.get(), &QSocketNotifier::activated, window_.get(), [this] {
        try {
            // While a connect is pending, writability means the attempt ended either way;
            // ConnectDone reads SO_ERROR to tell which.
            if (connecting_) {
                ConnectDone();
            } else if (!ioActive_) {
                // Writability is a level: listen again only after a send would block.
                writeNotifier_->setEnabled(false);
                // Skipped while a read or write is already in progress, so a notification arriving
                // from inside processEvents does not nest a second send.
                WriteHandling();
            }
        } catch (...) {
        }
    });
}

void TPowersock::DropNotifiers()
{
    // This may run inside one of the notifiers' own signals (a read after a
    // cancel): let the event loop delete them once that has returned.
    for (auto* n : {&readNotifier_, &writeNotifier_}) {
        if (!*n)
            continue;
        (*n)->setEnabled(false);
        // During destruction no event loop pass will follow, so the notifier is deleted now;
        // otherwise deleteLater defers it past a signal that may still be running.
        if (destroying_)
            n->reset();
        else
            n->release()->deleteLater();
    }
}

// Unlike CloseSocket this fires no OnDisconnect and also empties the receive buffer, so nothing
// from the previous connection or TLS session reaches the next one.
void TPowersock::RenewSocket()
{
    DropNotifiers();
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    tls_.reset();
    sendBuffer_.clear();
    receiveBuffer_.clear();
    CreateSocket(false);
}

void TPowersock::Status(int level, const std::string& text)
{
    if (ReportLevel < level)
        return;
    StatusText = text;
    if (OnStatus)
        OnStatus(text);
}

// Sleeps 2 ms and runs pending events before checking the condition, so at least one pass always
// happens; all socket I/O, timer expiry and lookup callbacks progress only inside such passes, and
// any handler may run during them.
template <class Stop> void TPowersock::WaitUntil(Stop stop)
{
    do {
        ::usleep(2000);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    } while (!stop());
}

void TPowersock::TimerOn()
{
    Status(8, "Timer On");
    timedOut_ = false;
    // A negative TimeOut is passed as 0; timedOut_ is cleared so an expiry from an earlier wait
    // does not end this one.
    timer_.SetInterval(TimeOut > 0 ? uint32_t(TimeOut) : 0);
    timer_.SetEnabled(true);
}

void TPowersock::TimerOff()
{
    Status(8, "Timer Off");
    timer_.SetEnabled(false);
}

// Marks the timeout before Abort so the wait loops, which test timedOut_, end on their next pass.
void TPowersock::TimeOutHandler()
{
    TimerOff();
    timedOut_ = true;
    Abort();
    Status(8, "Timer Triggered");
}

void TPowersock::ResolveHost()
{
    Status(8, "Resolve Host");
    in_addr literal{};
    if (::inet_pton(AF_INET, Host.c_str(), &literal) == 1) {
        // A dotted literal needs no lookup; the address is kept in host order and turned back with
        // htonl in Connect.
        remoteIP_ = ntohl(literal.s_addr);
        return;
    }
    remoteIP_ = 0;
    TimerOn();
    lookupDone_ = false;
    lastOK_ = true;
    lookupIP_ = 0;
    // Each lookup gets a number; raising the counter when a lookup is given up makes its late
    // answer be ignored.
    const int generation = ++lookupGeneration_;
    lookupId_ = QHostInfo::lookupHost(QString::fromStdString(Host), window_.get(), [this, generation](const QHostInfo& info) {
        // An answer to a lookup given up on is no answer to this one.
        if (generation != lookupGeneration_)
            return;
        uint32_t found = 0;
        lookupDone_ = true;
        lookupId_ = -1;
        // IPv4 only, as the remote address has no room for more.
        for (const QHostAddress& a : info.addresses()) {
            bool ok = false;
            const quint32 v4 = a.toIPv4Address(&ok);
            // Zero is skipped because it is also what the conversion yields on failure, and a
            // remote address of 0 means "none" to Connect.
            if (ok && v4 != 0) {
                found = v4;
                break;
            }
        }
        lastOK_ = info.error() == QHostInfo::NoError && found != 0;
        lookupIP_ = found;
    });
    WaitUntil([this] { return lookupDone_ || timedOut_ || canceled_; });
    TimerOff();
    // The lookup is given up on timeout or cancel, so its callback will not overwrite the result
    // of a later one.
    if (!lookupDone_) {
        ++lookupGeneration_;
        if (lookupId_ >= 0)
            QHostInfo::abortHostLookup(lookupId_);
        lookupId_ = -1;
    }
    if (timedOut_)
        throw ESockError("Host Lookup Timed Out");
    if (canceled_)
        throw ESockError("Host Lookup Canceled");
    if (!lastOK_)
        throw ESockError("Host Lookup Failed");
    remoteIP_ = lookupIP_;
    if (OnHostResolved)
        OnHostResolved();
}

void TPowersock::Connect()
{
    canceled_ = false;
    if (connected_)
        throw ESockError("Already connected");
    // At most two rounds: if the first address is 0 and OnInvalidHost sets handled (it may change
    // Host), the host is resolved once more; a second failure, or none of that, throws "Null
    // Remote Address". Timeouts and cancels are rethrown at once.
    for (int attempt = 0;; ++attempt) {
        try {
            ResolveHost();
        } catch (const ESockError& e) {
            // The two failures that end the attempt are told apart by their message text only.
            const std::string what = e.what();
            if (what == "Host Lookup Timed Out" || what == "Host Lookup Canceled")
                throw;
            remoteIP_ = 0;
        }
        if (remoteIP_ != 0)
            break;
        if (attempt == 1 || !OnInvalidHost)
            throw ESockError("Null Remote Address");
        bool handled = false;
        OnInvalidHost(handled);
        if (!handled)
            throw ESockError("Null Remote Address");
    }
    Status(8, "Connecting");
    // A socket that has been connected once, or tried, cannot connect again
    // (the server may have closed it, or a set-up may still be pending).
    if (socketUsed_ || fd_ < 0)
        RenewSocket();
    socketUsed_ = true;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(Port));
    addr.sin_addr.s_addr = htonl(remoteIP_);
    // lastOK_ now carries the connect outcome, set false by an immediate refusal or by
    // ConnectDone.
    lookupDone_ = false;
    lastOK_ = true;
    peerClosed_ = false;
    connecting_ = true;
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 && !WouldBlock(errno)) {
        // Refused at once (loopback does that): the outcome is already known.
        LastError = errno;
        lastOK_ = false;
        connecting_ = false;
    } else {
        writeNotifier_->setEnabled(true);
    }
    TimerOn();
    WaitUntil([this] { return connected_ || timedOut_ || canceled_ || !lastOK_; });
    TimerOff();
    // Success needs all three: no timeout, no cancel and no refusal; connected_ was set by
    // ConnectDone during the wait.
    if (!timedOut_ && !canceled_ && lastOK_)
        return;
    // Cleanup shared by every failure path; OnConnectionFailed fires before whichever error is
    // thrown.
    connecting_ = false;
    writeNotifier_->setEnabled(false);
    if (OnConnectionFailed)
        OnConnectionFailed();
    if (timedOut_)
        throw ESockError("Connection Timed Out");
    if (canceled_)
        throw ESockError("Connection Canceled");
    throw ESockError("Connection Failed");
}

void TPowersock::ConnectDone()
{
    int error = 0;
    socklen_t len = sizeof error;
    // SO_ERROR holds the result of the non-blocking connect; 0 means it succeeded.
    if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &len) != 0)
        error = errno;
    connecting_ = false;
    writeNotifier_->setEnabled(false);
    lastOK_ = error == 0;
    if (!lastOK_) {
        LastError = error;
        return;
    }
    connected_ = true;
    readNotifier_->setEnabled(true);
    if (OnConnect)
        OnConnect();
    // Bytes queued before the connection completed, or by the OnConnect handler, are pushed now.
    if (!sendBuffer_.empty())
        PostWriteMore();
}

void TPowersock::PeerClosed()
{
    // Both notifiers go off first: a closed socket stays readable, and a level-triggered notifier
    // would fire without end.
    readNotifier_->setEnabled(false);
    writeNotifier_->setEnabled(false);
    // OnDisconnect fires only for a connection that was up, and once, since connected_ is cleared
    // here.
    if (!connected_)
        return;
    connected_ = false;
    peerClosed_ = true;
    if (OnDisconnect)
        OnDisconnect();
}

void TPowersock::PostWriteMore()
{
    // Qt takes ownership of the posted event and deletes it after delivery.
    QCoreApplication::postEvent(window_.get(), new QEvent(WriteMoreEvent));
}

void TPowersock::PostReadMore()
{
    QCoreApplication::postEvent(window_.get(), new QEvent(ReadMoreEvent));
}

void TPowersock::ReadHandling()
{
    // After a cancel nothing more is read; pending bytes stay in the socket and OnAfterCancelRead
    // fires instead.
    if (canceled_) {
        readNotifier_->setEnabled(false);
        if (OnAfterCancelRead)
            OnAfterCancelRead();
        return;
    }
    // ioActive_ is shared with WriteHandling, so a read and a write never run inside each other
    // through processEvents.
    if (ioActive_ || fd_ < 0)
        return;
    ioActive_ = true;
    Status(8, "ReadToStream");
    char block[BlockSize];
    const ssize_t got = ::recv(fd_, block, BlockSize, 0);
    ioActive_ = false;
    if (got > 0) {
        // Ciphertext goes to the TLS session, which appends the plaintext to the receive buffer
        // and may produce records to answer, such as handshake messages; those are queued and
        // sent.
        if (tls_) {
            const bool wasOpen = tls_->GetState() == TlsSession::State::Open;
            std::string out;
            tls_->Feed(std::string_view(block, size_t(got)), receiveBuffer_, out);
            if (!out.empty()) {
                sendBuffer_ += out;
                PostWriteMore();
            }
            // A broken session cannot carry another byte.
            if (wasOpen && tls_->GetState() == TlsSession::State::Failed)
                PeerClosed();
        } else {
            receiveBuffer_.append(block, size_t(got));
        }
        // Counts bytes off the wire, only during SendStream, so encrypted traffic counts its TLS
        // overhead.
        if (reporting_)
            BytesRecvd += int32_t(got);
        // A full block suggests more is waiting; another read is posted rather than looping,
        // letting other events run in between.
        if (size_t(got) == BlockSize)
            PostReadMore();
    } else if (got == 0) {
        PeerClosed();
    } else if (!WouldBlock(errno)) {
        // A reset connection is a closed one; a level-triggered notifier
        // would otherwise call again for ever.
        LastError = errno;
        PeerClosed();
    }
}

// Sends at most BlockSize bytes per call; any remainder gets a posted event, so a large buffer
// goes out over several event-loop passes.
void TPowersock::WriteHandling()
{
    if (ioActive_ || fd_ < 0)
        return;
    ioActive_ = true;
    Status(8, "WriteFromStream");
    // After a cancel nothing is sent and the buffer is kept.
    if (!sendBuffer_.empty() && !canceled_) {
        const size_t n = std::min(sendBuffer_.size(), BlockSize);
        // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of a
        // process-ending signal.
        const ssize_t sent = ::send(fd_, sendBuffer_.data(), n, MSG_NOSIGNAL);
        if (sent < 0) {
            LastError = errno;
            ioActive_ = false;
            if (WouldBlock(errno) && connected_) {
                // Kept for the socket's next sign that it takes more.
                writeNotifier_->setEnabled(true);
            } else {
                PeerClosed();
            }
            return;
        }
        if (size_t(sent) == sendBuffer_.size()) {
            sendBuffer_.clear();
            // sendComplete_ is set only when the buffer is empty, which is what WaitSent waits
            // for.
            sendComplete_ = true;
        } else {
            sendBuffer_.erase(0, size_t(sent));
            PostWriteMore();
        }
        // Under TLS more bytes go out than the caller gave, so progress is scaled back. Example:
        // 1000 plaintext bytes encrypted to 1100, after 550 sent BytesSent is 550 × 1000 / 1100 =
        // 500.
        if (reporting_ && streamWire_ > 0) {
            // The stream's share of what went out; exact at its end.
            streamWireSent_ = std::min(streamWireSent_ + size_t(sent), streamWire_);
            BytesSent = int32_t(std::min<uint64_t>(uint64_t(streamWireSent_) * streamPlain_ / streamWire_, INT32_MAX));
        } else {
            BytesSent += int32_t(sent);
        }
        // ioActive_ is reset before an exception from the handler propagates; otherwise every
        // later read and write would be refused.
        if (reporting_ && OnPacketSent) {
            try {
                OnPacketSent();
            } catch (...) {
                ioActive_ = false;
                throw;
            }
        }
    }
    ioActive_ = false;
}

// Throws only when the connection is lost; after a cancel it returns quietly and leaves the check
// to the caller.
void TPowersock::WaitSent()
{
    // Nothing to send is sent at once.
    if (sendBuffer_.empty())
        sendComplete_ = true;
    WaitUntil([this] { return sendComplete_ || canceled_ || !connected_; });
    if (!sendComplete_ && !canceled_)
        throw ESockError(peerClosed_ ? "Connection closed by server" : "Not Connected");
}

// Returns the bytes added to the buffer: the input size in the clear, the ciphertext size under
// TLS.
size_t TPowersock::Queue(std::string_view bytes)
{
    if (!tls_) {
        sendBuffer_.append(bytes);
        return bytes.size();
    }
    const size_t before = sendBuffer_.size();
    tls_->Encrypt(bytes, sendBuffer_);
    return sendBuffer_.size() - before;
}

bool TPowersock::Encrypted() const
{
    return tls_ && tls_->GetState() == TlsSession::State::Open;
}

std::string TPowersock::LocalAddressLiteral() const
{
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    char text[INET_ADDRSTRLEN] = "127.0.0.1";
    if (fd_ >= 0 && ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        ::inet_ntop(AF_INET, &addr.sin_addr, text, sizeof text);
    return std::string("[") + text + "]";
}

void TPowersock::StartTls(const std::string& caFile)
{
    Status(8, "Start TLS");
    if (!connected_)
        throw ESockError(peerClosed_ ? "Connection closed by server" : "Not Connected");
    // One deadline, taken before the handshake starts, covers the whole exchange.
    const Clock::time_point deadline = ReplyDeadline();
    tls_ = std::make_unique<TlsSession>(Host, caFile);
    // Whatever came before the handshake was sent in the clear and cannot be
    // trusted to belong to the encrypted conversation.
    receiveBuffer_.clear();
    std::string hello;
    // The client hello goes straight into the send buffer; passing it through Queue would encrypt
    // it.
    tls_->Start(hello);
    sendBuffer_ += hello;
    sendComplete_ = false;
    PostWriteMore();
    auto handshaking = [this] { return tls_ && tls_->GetState() == TlsSession::State::Handshaking; };
    // Handshaking ends in Open or Failed; the server's records are fed to the session by
    // ReadHandling during this wait.
    WaitUntil([&] { return !handshaking() || canceled_ || !connected_ || Clock::now() >= deadline; });
    // Checked in order: a handshake failure with its own text, a cancel, success, a closed
    // connection, and only then a timeout.
    if (tls_ && tls_->GetState() == TlsSession::State::Failed)
        throw ESockError(tls_->FailureText());
    if (canceled_)
        throw EAbortError("The TLS handshake was canceled");
    if (tls_ && tls_->GetState() == TlsSession::State::Open)
        return;
    if (!connected_)
        throw ESockError("The TLS connection with " + Host + " failed: the server closed the connection");
    throw ESockError("The TLS handshake with " + Host + " timed out");
}

void TPowersock::Writeln(const std::string& text)
{
    if (canceled_)
        return;
    Status(8, "Writeln");
    // After a cancel nothing is queued; otherwise the line with CR LF is queued and this call
    // blocks until all of it has gone.
    Queue(text + "\r\n");
    sendComplete_ = false;
    PostWriteMore();
    WaitSent();
}

void TPowersock::Write(const std::string& text)
{
    Status(8, "Write");
    // All of it: a long header cut short would run into the body.
    if (!text.empty())
        SendBuffer(text.data(), text.size());
}

void TPowersock::SendBuffer(const char* bytes, size_t length)
{
    if (canceled_)
        return;
    Status(4, "Sending Buffer");
    // A length of 0 means a NUL-terminated buffer; Write never passes empty text, so it never
    // takes this path.
    if (length == 0)
        length = std::strlen(bytes);
    Queue(std::string_view(bytes, length));
    sendComplete_ = false;
    PostWriteMore();
    WaitSent();
}

// Progress reporting is on only for this call and is reset on every path; a cancel is cleared and
// turned into EAbortError, so the socket can be used again afterwards.
void TPowersock::SendStream(std::string_view stream)
{
    reporting_ = true;
    Status(8, "SendStream");
    try {
        if (!canceled_) {
            Status(8, "SendFile");
            BytesSent = 0;
            // Clamped, as the counters are 32-bit while the stream may be larger.
            BytesTotal = int32_t(std::min<size_t>(stream.size(), INT32_MAX));
            streamPlain_ = stream.size();
            streamWireSent_ = 0;
            streamWire_ = Queue(stream);
            sendComplete_ = false;
            PostWriteMore();
            WaitSent();
        }
    } catch (...) {
        reporting_ = false;
        streamWire_ = 0;
        throw;
    }
    reporting_ = false;
    streamWire_ = 0;
    if (canceled_) {
        canceled_ = false;
        throw EAbortError("Socket send aborted");
    }
}

TPowersock::Clock::time_point TPowersock::ReplyDeadline() const
{
    // ReadLnTimeOut is in milliseconds; zero or less means wait with no deadline.
    if (ReadLnTimeOut <= 0)
        return Clock::time_point::max();
    return Clock::now() + std::chrono::milliseconds(ReadLnTimeOut);
}

std::string TPowersock::ReadLn()
{
    return ReadLnWithin(ReplyDeadline(), MaxLineLength, "Reply line too long");
}

std::string TPowersock::ReadLnWithin(Clock::time_point deadline, size_t limit, const char* tooLong)
{
    Status(8, "ReadLn");
    // A line feed beyond limit comes too late as well.
    auto hasLine = [&] { return receiveBuffer_.find('\n') < limit; };
    auto overflow = [&] { return !hasLine() && receiveBuffer_.size() >= limit; };
    WaitUntil([&] { return hasLine() || overflow() || canceled_ || !connected_ || Clock::now() >= deadline; });
    if (canceled_)
        throw EAbortError("Socket readln aborted");
    // Checked after a cancel but before the connection state, so a line already received is still
    // returned after the peer has closed.
    if (hasLine())
        return *smtp::TakeLine(receiveBuffer_);
    if (overflow()) {
        receiveBuffer_.clear();
        throw ESockError(tooLong);
    }
    if (!connected_)
        throw ESockError(peerClosed_ ? "Connection closed by server" : "Not Connected");
    throw ESockError("Socket readln timed out");
}

std::string TPowersock::Transaction(const std::string& command)
{
    Status(8, "Transaction");
    // Reads a single reply line; ReplyCode stays 0 when that line is empty.
    ReplyCode = 0;
    Writeln(command);
    ReplyText = ReadLn();
    if (!ReplyText.empty()) {
        Status(1, ReplyText);
        ReplyCode = smtp::ParseReplyCode(ReplyText);
    }
    return ReplyText;
}

void TPowersock::Cancel()
{
    Status(8, "Canceling");
    // One event-loop pass after the flag is set lets pending waits and handlers see the cancel.
    canceled_ = true;
    ::usleep(2000);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void TPowersock::CheckConnected()
{
    if (connected_)
        return;
    if (OnConnectionRequired) {
        bool handled = false;
        OnConnectionRequired(handled);
        // The handler may connect; its answer counts only if the socket really is connected
        // afterwards.
        if (handled && connected_)
            return;
    }
    throw Error("Not Connected");
}

void TPowersock::Disconnect()
{
    Status(8, "Disconnecting");
    CloseSocket();
}

void TPowersock::CloseSocket()
{
    Status(4, "Request Close Socket");
    // The flags are cleared even when there is no socket to close.
    connected_ = false;
    connecting_ = false;
    if (fd_ < 0)
        return;
    DropNotifiers();
    const int result = ::close(fd_);
    fd_ = -1;
    tls_.reset();
    sendBuffer_.clear();
    // A failed close throws before a fresh socket is made, leaving fd_ at -1; the next Connect
    // renews it for that reason.
    if (result != 0)
        CheckError();
    if (OnDisconnect && !destroying_)
        OnDisconnect();
    if (!destroying_)
        CreateSocket(false);
}

void TPowersock::CheckError()
{
    // errno is read first, before Status can run code that changes it; would-block codes are
    // recorded in LastError but not thrown.
    const int code = errno;
    Status(16, "Checking Error In Error Manager");
    LastError = code;
    if (WouldBlock(code))
        return;
    const std::string text = "Unknown Error No. " + std::to_string(code);
    Status(8, "Looking Up Error Message" + text);
    throw ESockError(text);
}

} // namespace morvaine
