// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <memory>
#include <string>
#include <string_view>

namespace morvaine {

// One TLS client session that never touches a socket: the socket layer feeds
// it what arrives and sends what it produces, so TLS runs on the same
// non-blocking, event-loop-driven socket as plain SMTP.
class TlsSession {
public:
    enum class State { Handshaking, Open, Failed };

    // host: checked against the certificate and sent as SNI (unless it is an
    // address). caFile: trusted beside the system's store; empty for none.
    // Raises ESockError when the CA file cannot be read.
    TlsSession(const std::string& host, const std::string& caFile);
    ~TlsSession();
    TlsSession(const TlsSession&) = delete;
    TlsSession& operator=(const TlsSession&) = delete;

    // Starts the handshake; its first bytes go to out.
    void Start(std::string& out);
    // Bytes from the peer: plain text for the application goes to plain,
    // bytes the session must send (handshake, alerts) to out.
    void Feed(std::string_view received, std::string& plain, std::string& out);
    // Plain text to send, encrypted into out. Only while Open.
    void Encrypt(std::string_view plain, std::string& out);

    State GetState() const { return state_; }
    // Why the session failed, in words for the user.
    const std::string& FailureText() const { return failure_; }

private:
    struct Handles;
    std::unique_ptr<Handles> h_;
    std::string host_;
    State state_ = State::Handshaking;
    std::string failure_;

    void Drain(std::string& out);
    void Fail(int sslResult);
    void ReadPlain(std::string& plain);
};

} // namespace morvaine
