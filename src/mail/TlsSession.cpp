// SPDX-License-Identifier: GPL-3.0-or-later
#include "mail/TlsSession.h"

#include "mail/Psock.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>

#include <algorithm>

namespace morvaine {

struct TlsSession::Handles {
    SSL_CTX* ctx = nullptr;
    SSL* ssl = nullptr;
    BIO* in = nullptr;  // what the peer sent, for the session to read
    BIO* out = nullptr; // what the session wrote, for the socket to send
    ~Handles()
    {
        if (ssl)
            SSL_free(ssl); // frees both memory BIOs too
        if (ctx)
            SSL_CTX_free(ctx);
    }
};

namespace {

bool IsAddress(const std::string& host)
{
    // Sixteen bytes hold an IPv6 address, the larger of the two forms inet_pton may write.
    unsigned char buffer[16];
    return ::inet_pton(AF_INET, host.c_str(), buffer) == 1 || ::inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

// The oldest error on OpenSSL's queue in words, and the queue emptied.
std::string TakeErrorText()
{
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0)
        return {};
    const char* reason = ERR_reason_error_string(code);
    if (reason)
        return reason;
    // With no reason string, ERR_error_string_n writes the code's full text, cut to fit the
    // 256-byte buffer.
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

} // namespace

TlsSession::TlsSession(const std::string& host, const std::string& caFile) : h_(std::make_unique<Handles>()), host_(host)
{
    // Clearing the queue first keeps errors left by earlier OpenSSL calls out of the message
    // TakeErrorText builds.
    ERR_clear_error();
    h_->ctx = SSL_CTX_new(TLS_client_method());
    if (!h_->ctx)
        throw ESockError("TLS cannot be set up: " + TakeErrorText());
    // Peers below TLS 1.2 fail the handshake. SSL_VERIFY_PEER makes an untrusted certificate fail
    // it too, and Fail then reports the verify result.
    SSL_CTX_set_min_proto_version(h_->ctx, TLS1_2_VERSION);
    SSL_CTX_set_verify(h_->ctx, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_default_verify_paths(h_->ctx);
    // The CA file is loaded after the default paths, so it adds to the system store rather than
    // replacing it.
    if (!caFile.empty() && SSL_CTX_load_verify_locations(h_->ctx, caFile.c_str(), nullptr) != 1) {
        ERR_clear_error();
        throw ESockError("The CA file \"" + caFile + "\" cannot be read");
    }
    h_->ssl = SSL_new(h_->ctx);
    if (!h_->ssl)
        throw ESockError("TLS cannot be set up: " + TakeErrorText());
    h_->in = BIO_new(BIO_s_mem());
    h_->out = BIO_new(BIO_s_mem());
    if (!h_->in || !h_->out) {
        // Until SSL_set_bio takes them, the BIOs belong to this constructor, so they are freed
        // here.
        BIO_free(h_->in);
        BIO_free(h_->out);
        throw ESockError("TLS cannot be set up: out of memory");
    }
    // An empty read BIO means "wait for more", not end of file.
    BIO_set_mem_eof_return(h_->in, -1);
    // From here on the SSL object owns both BIOs, and Handles releases them through SSL_free.
    SSL_set_bio(h_->ssl, h_->in, h_->out);
    SSL_set_connect_state(h_->ssl);
    // An IP literal is matched against the certificate's address entries and sent without SNI. A
    // host name is sent as SNI and checked as a DNS name.
    if (IsAddress(host)) {
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(h_->ssl), host.c_str());
    } else {
        SSL_set_tlsext_host_name(h_->ssl, host.c_str());
        SSL_set1_host(h_->ssl, host.c_str());
    }
}

TlsSession::~TlsSession() = default;

void TlsSession::Drain(std::string& out)
{
    char block[16384];
    int n;
    // Drain appends everything waiting in the write BIO to out and leaves what out already held.
    while ((n = BIO_read(h_->out, block, sizeof block)) > 0)
        out.append(block, size_t(n));
}

void TlsSession::Fail(int sslResult)
{
    const int kind = SSL_get_error(h_->ssl, sslResult);
    state_ = State::Failed;
    const long verify = SSL_get_verify_result(h_->ssl);
    // A failed certificate check takes precedence over the handshake error, because its verify
    // code names the reason, such as an expired certificate.
    if (verify != X509_V_OK) {
        ERR_clear_error();
        failure_ = "The certificate of " + host_ + " is not trusted: " + X509_verify_cert_error_string(verify);
        return;
    }
    // A close_notify from the server leaves no queued error, so it gets its own wording; any other
    // empty queue falls back to "the connection broke off".
    std::string why = kind == SSL_ERROR_ZERO_RETURN ? "the server closed the connection" : TakeErrorText();
    if (why.empty())
        why = "the connection broke off";
    failure_ = "The TLS connection with " + host_ + " failed: " + why;
}

void TlsSession::Start(std::string& out)
{
    const int r = SSL_do_handshake(h_->ssl);
    // WANT_READ is the expected outcome here: the ClientHello is in the write BIO and no reply has
    // come yet. The state stays Handshaking until Feed completes it.
    if (r <= 0 && SSL_get_error(h_->ssl, r) != SSL_ERROR_WANT_READ)
        Fail(r);
    // Drain also runs after Fail, so an alert OpenSSL wrote still reaches out.
    Drain(out);
}

void TlsSession::ReadPlain(std::string& plain)
{
    char block[16384];
    // Reads continue until the session has no more decrypted bytes; WANT_READ then just means the
    // read BIO is empty.
    for (;;) {
        const int n = SSL_read(h_->ssl, block, sizeof block);
        if (n > 0) {
            plain.append(block, size_t(n));
            continue;
        }
        const int kind = SSL_get_error(h_->ssl, n);
        // A close_notify gives SSL_ERROR_ZERO_RETURN, which is neither WANT case, so it marks the
        // session Failed.
        if (kind != SSL_ERROR_WANT_READ && kind != SSL_ERROR_WANT_WRITE)
            Fail(n);
        return;
    }
}

void TlsSession::Feed(std::string_view received, std::string& plain, std::string& out)
{
    // Once Failed, received bytes are dropped and nothing is written to plain or out.
    if (state_ == State::Failed)
        return;
    // A memory BIO takes the whole block unless allocation fails, so a short write is reported as
    // out of memory.
    if (!received.empty() && BIO_write(h_->in, received.data(), int(received.size())) != int(received.size())) {
        state_ = State::Failed;
        failure_ = "The TLS connection with " + host_ + " failed: out of memory";
        return;
    }
    if (state_ == State::Handshaking) {
        // The handshake resumes with whatever is now in the read BIO. r == 1 means it finished in
        // this call; any result other than WANT_READ fails the session.
        const int r = SSL_do_handshake(h_->ssl);
        if (r == 1) {
            state_ = State::Open;
        } else if (SSL_get_error(h_->ssl, r) != SSL_ERROR_WANT_READ) {
            Fail(r);
        }
    }
    // The server may follow its last handshake message at once with its
    // greeting (implicit TLS) or session tickets.
    if (state_ == State::Open)
        ReadPlain(plain);
    // Drain runs last to collect whatever the steps above wrote: handshake messages, alerts or
    // responses to the server's data.
    Drain(out);
}

void TlsSession::Encrypt(std::string_view plain, std::string& out)
{
    // Before the handshake ends this throws the generic text; after a failure it repeats the
    // stored reason.
    if (state_ != State::Open)
        throw ESockError(failure_.empty() ? "The TLS connection is not open" : failure_);
    // Memory BIOs take everything, so a write is never partial.
    while (!plain.empty()) {
        // Chunks of at most 1 << 20 bytes keep the length within SSL_write's int argument.
        const int chunk = int(std::min<size_t>(plain.size(), 1 << 20));
        const int n = SSL_write(h_->ssl, plain.data(), chunk);
        if (n <= 0) {
            Fail(n);
            throw ESockError(failure_);
        }
        plain.remove_prefix(size_t(n));
        // Draining after each chunk keeps the write BIO from holding a whole large body at once.
        Drain(out);
    }
}

} // namespace morvaine
