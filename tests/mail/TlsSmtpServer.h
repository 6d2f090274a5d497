// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Debian's SMTP server with TLS and logins on a free loopback port, and the
// test certificates it serves; shared by the mail and card tool tests.
#include "platform/ScratchFolder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace morvaine::test {

inline int FreeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

inline bool LoopbackAccepts(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(uint16_t(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

// A test authority and server certificates (see make_test_certs.sh), made
// once per test program.
inline const std::string& TestCertificates()
{
    static ScratchFolder folder;
    static const bool made = [] {
        const std::string command = "sh '" + std::string(MORVAINE_MAIL_SCRIPTS) + "/make_test_certs.sh' '" +
                                    folder.Path() + "' >/dev/null 2>&1";
        return std::system(command.c_str()) == 0;
    }();
    static const std::string path = made ? folder.Path() : std::string();
    return path;
}

// The login the server knows.
inline const std::string TestUser = "ann@example.org";
inline const std::string TestPassword = "s3cret-Pa55";
inline const std::string TestToken = "ya29.test-token";

// smtp_tls_server.py in a mode ("starttls", "tls", "plain") serving the
// named certificate ("good", "wrong", "self"); killed with the object.
class TlsSmtpServer {
public:
    TlsSmtpServer(const std::string& folder, const std::string& mode, const std::string& cert,
                  const std::string& excluded = "")
        : folder_(folder), port_(FreeLoopbackPort())
    {
        const std::string& certs = TestCertificates();
        if (!certs.empty())
            Start({"smtp_tls_server.py", folder, std::to_string(port_), mode, certs + "/" + cert + ".pem",
                   certs + "/" + cert + ".key", TestUser, TestPassword, TestToken, excluded});
    }
    // Another script of the mail tests, given its arguments after the port
    // (which comes first).
    TlsSmtpServer(const std::string& script, const std::vector<std::string>& args) : port_(FreeLoopbackPort())
    {
        std::vector<std::string> all = {script, std::to_string(port_)};
        all.insert(all.end(), args.begin(), args.end());
        Start(all);
    }
    ~TlsSmtpServer()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    TlsSmtpServer(const TlsSmtpServer&) = delete;
    TlsSmtpServer& operator=(const TlsSmtpServer&) = delete;

    int Port() const { return port_; }
    bool Up() const { return pid_ > 0 && LoopbackAccepts(port_); }
    // The path of the n-th message received ("N.eml"; "N.json" beside it),
    // waiting a little for it.
    std::string Message(int n) const
    {
        const std::string path = folder_ + "/" + std::to_string(n) + ".eml";
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!std::filesystem::exists(path) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return path;
    }

private:
    std::string folder_;
    int port_;
    pid_t pid_ = -1;

    void Start(std::vector<std::string> args)
    {
        args[0] = std::string(MORVAINE_MAIL_SCRIPTS) + "/" + args[0];
        args.insert(args.begin(), "/usr/bin/python3");
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (pid_ > 0 && !LoopbackAccepts(port_) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
};

} // namespace morvaine::test
