// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "mail/TThreadTimer.h"
#include "platform/Error.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QSocketNotifier;

namespace morvaine {

class TlsSession;

class ESockError : public Error {
public:
    using Error::Error;
};

class EAbortError : public ESockError {
public:
    using ESockError::ESockError;
};

// A TCP client socket for the thread that owns the event loop, with no
// worker thread: the socket is non-blocking, its notifications and the host
// lookup arrive through the event loop, and every wait is a loop of a 2 ms
// sleep and one pass of the event loop, so the program stays responsive (and
// re-entrant) while it waits.
class TPowersock {
public:
    TPowersock();
    virtual ~TPowersock();
    TPowersock(const TPowersock&) = delete;
    TPowersock& operator=(const TPowersock&) = delete;

    using Clock = std::chrono::steady_clock;

    // Largest block of one receive or send call.
    static constexpr size_t BlockSize = 16383;
    // A server that sends more than this without a line feed is not
    // speaking SMTP; ReadLn gives up instead of buffering without end.
    static constexpr size_t MaxLineLength = size_t(1) << 20;

    std::string Host;     // host name or dotted IPv4 address
    int32_t Port = 0;     // TCP port
    int32_t TimeOut = 0;  // ms for lookup and connection set-up; 0: no limit
    int32_t ReportLevel = 1;
    // How long ReadLn waits for a line before it gives up, in ms (the SMTP
    // client: for a whole reply, counted from its command); 0: no limit.
    int32_t ReadLnTimeOut = 120000;

    std::function<void()> OnDisconnect;
    std::function<void()> OnConnect;
    std::function<void(bool& handled)> OnInvalidHost;
    std::function<void()> OnHostResolved;
    std::function<void(const std::string& status)> OnStatus;
    std::function<void()> OnConnectionFailed;
    std::function<void(bool& handled)> OnConnectionRequired;
    std::function<void()> OnPacketSent;

    virtual void Connect();
    virtual void Disconnect();
    // Writeln the command, ReadLn the reply, take its code.
    virtual std::string Transaction(const std::string& command);
    virtual void Abort() {}

    void Writeln(const std::string& text);
    // Sends the whole text, however long, zero bytes included.
    void Write(const std::string& text);
    // length 0: up to the first zero byte.
    void SendBuffer(const char* bytes, size_t length);
    void SendStream(std::string_view stream);
    std::string ReadLn();
    void Cancel();
    void CheckConnected();

    bool Connected() const { return connected_; }
    bool Canceled() const { return canceled_; }
    bool TimedOut() const { return timedOut_; }
    uint32_t RemoteIP() const { return remoteIP_; } // host byte order; 0 unresolved
    int16_t ReplyCode = 0;
    std::string ReplyText;
    std::string StatusText;
    int32_t BytesSent = 0;
    int32_t BytesTotal = 0;
    int32_t BytesRecvd = 0;
    int32_t LastError = 0;
    std::vector<std::string> WinsockInfo;
    // Whether the time-out timer is counting (tests look at it).
    bool TimerRunning() const { return timer_.Running(); }
    // Whether the connection runs through an open TLS session.
    bool Encrypted() const;
    // This end's address as an SMTP address literal, "[192.0.2.1]".
    std::string LocalAddressLiteral() const;

protected:
    void Status(int level, const std::string& text);
    // When ReadLnTimeOut ms from now have passed (far away for no limit).
    Clock::time_point ReplyDeadline() const;
    // One line through its line feed, which must come within limit bytes and
    // before deadline: ESockError tooLong or "Socket readln timed out".
    std::string ReadLnWithin(Clock::time_point deadline, size_t limit, const char* tooLong);
    // Closes the socket; unless destroying, a fresh one takes its place.
    void CloseSocket();
    // Runs the TLS handshake on the connected socket, checking the server's
    // certificate against Host; from then on everything sent and received
    // goes through the session. Raises ESockError with the reason when the
    // handshake fails, the server closes or ReadLnTimeOut passes.
    void StartTls(const std::string& caFile);
    // Called when data arrives after a cancel.
    std::function<void()> OnAfterCancelRead;
    std::string receiveBuffer_;
    bool canceled_ = false;
    bool destroying_ = false;

private:
    class SocketWindow;
    friend class SocketWindow;

    int fd_ = -1;
    std::unique_ptr<SocketWindow> window_;
    std::unique_ptr<QSocketNotifier> readNotifier_;
    std::unique_ptr<QSocketNotifier> writeNotifier_;
    TThreadTimer timer_;
    uint32_t remoteIP_ = 0;
    int lookupId_ = -1;
    int lookupGeneration_ = 0;
    uint32_t lookupIP_ = 0;
    bool connected_ = false;
    bool connecting_ = false;
    // A connection was tried on this socket: the next Connect needs a new one.
    bool socketUsed_ = false;
    bool peerClosed_ = false;
    bool timedOut_ = false;
    bool lookupDone_ = false;
    bool lastOK_ = true;
    bool ioActive_ = false;
    bool sendComplete_ = false;
    bool reporting_ = false;
    std::string sendBuffer_;
    std::unique_ptr<TlsSession> tls_;
    // The stream being sent: its bytes and what they became on the wire
    // (more under TLS), so that BytesSent counts the stream's own bytes.
    size_t streamPlain_ = 0, streamWire_ = 0, streamWireSent_ = 0;

    void CreateSocket(bool linger);
    void DropNotifiers();
    // Closes the socket quietly and makes a fresh one.
    void RenewSocket();
    void ResolveHost();
    void TimerOn();
    void TimerOff();
    void TimeOutHandler();
    template <class Stop> void WaitUntil(Stop stop);
    void WaitSent();
    // Puts bytes on the send buffer, encrypted when TLS runs; the number of
    // bytes that will travel.
    size_t Queue(std::string_view bytes);
    void PostWriteMore();
    void PostReadMore();
    void ReadHandling();
    void WriteHandling();
    void ConnectDone();
    void PeerClosed();
    void CheckError();
};

} // namespace morvaine
