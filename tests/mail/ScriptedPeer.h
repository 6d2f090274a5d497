// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QCoreApplication>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace morvaine::test {

// The event loop the socket layer runs on.
inline void EnsureCoreApp()
{
    static int argc = 1;
    static char name[] = "morvaine-mail-tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

// A loopback server on its own thread that plays a script to the one client
// it accepts and records every byte that client sends. The client under test
// runs on the test's thread with its event loop.
class ScriptedPeer {
public:
    struct Step {
        enum Kind { Send, ReadLine, ReadData, Silence, Close } kind;
        std::string bytes; // Send: what to send
        int ms = 0;        // Silence: how long no byte may arrive
    };
    static Step Send(std::string bytes) { return {Step::Send, std::move(bytes)}; }
    // Waits for one line from the client.
    static Step ReadLine() { return {Step::ReadLine, {}}; }
    // Waits for the end of message data, a line holding one full stop.
    static Step ReadData() { return {Step::ReadData, {}}; }
    static Step Silence(int ms) { return {Step::Silence, {}, ms}; }
    static Step Close() { return {Step::Close, {}}; }
    // A command line answered with reply.
    static std::vector<Step> Answer(const std::string& reply) { return {ReadLine(), Send(reply)}; }

    explicit ScriptedPeer(std::vector<Step> script) : script_(std::move(script))
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(listener_, 1);
        socklen_t len = sizeof addr;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { Run(); });
    }
    ~ScriptedPeer()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (listener_ >= 0)
            ::close(listener_);
    }

    int Port() const { return port_; }
    // Waits (pumping the test's event loop) until the client has closed the
    // connection or a few seconds passed, then returns all it sent.
    std::string Finish()
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done_ && std::chrono::steady_clock::now() < end) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        stop_ = true;
        thread_.join();
        return Received();
    }
    std::string Received()
    {
        std::lock_guard lock(mutex_);
        return received_;
    }
    // Something arrived during a Silence step.
    bool SpokeTooEarly() const { return early_; }
    bool ScriptDone() const { return scriptDone_; }

private:
    std::vector<Step> script_;
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false}, done_{false}, early_{false}, scriptDone_{false};
    std::mutex mutex_;
    std::string received_;
    std::string pending_; // received but not yet consumed by a step

    // Reads what is there within ms; false at end of stream.
    bool Pump(int fd, int ms)
    {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0)
            return true;
        char buf[65536];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            return false;
        std::lock_guard lock(mutex_);
        received_.append(buf, size_t(n));
        pending_.append(buf, size_t(n));
        return true;
    }
    // Waits until pending_ holds marker; consumes through it.
    bool WaitFor(int fd, const std::string& marker)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            {
                std::lock_guard lock(mutex_);
                const size_t at = pending_.find(marker);
                if (at != std::string::npos) {
                    pending_.erase(0, at + marker.size());
                    return true;
                }
            }
            if (stop_ || std::chrono::steady_clock::now() > end || !Pump(fd, 20))
                return false;
        }
    }
    void Run()
    {
        pollfd p{listener_, POLLIN, 0};
        int fd = -1;
        while (!stop_ && fd < 0)
            if (::poll(&p, 1, 20) > 0)
                fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            done_ = true;
            return;
        }
        bool open = true;
        for (const Step& s : script_) {
            if (!open)
                break;
            switch (s.kind) {
            case Step::Send:
                ::send(fd, s.bytes.data(), s.bytes.size(), MSG_NOSIGNAL);
                break;
            case Step::ReadLine:
                open = WaitFor(fd, "\n");
                break;
            case Step::ReadData:
                open = WaitFor(fd, "\r\n.\r\n");
                break;
            case Step::Silence: {
                const size_t before = Received().size();
                const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(s.ms);
                while (std::chrono::steady_clock::now() < end && (open = Pump(fd, 10)))
                    ;
                if (Received().size() != before)
                    early_ = true;
                break;
            }
            case Step::Close:
                ::close(fd);
                fd = -1;
                open = false;
                break;
            }
        }
        scriptDone_ = true;
        // Record whatever else comes until the client closes.
        while (fd >= 0 && !stop_ && Pump(fd, 20))
            ;
        if (fd >= 0)
            ::close(fd);
        done_ = true;
    }
};

// Builds a script from pieces.
inline std::vector<ScriptedPeer::Step> Script(std::initializer_list<std::vector<ScriptedPeer::Step>> parts)
{
    std::vector<ScriptedPeer::Step> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

} // namespace morvaine::test
