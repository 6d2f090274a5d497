// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace morvaine {

// Where mail passwords are kept: never in the settings file.
class SecretStore {
public:
    virtual ~SecretStore() = default;
    // Whether what is written outlives the program.
    virtual bool Persistent() = 0;
    virtual std::optional<std::string> Read(const std::string& key) = 0;
    virtual void Write(const std::string& key, const std::string& secret) = 0;
    virtual void Remove(const std::string& key) = 0;
};

// Kept only while the program runs.
class MemorySecretStore : public SecretStore {
public:
    bool Persistent() override { return false; }
    std::optional<std::string> Read(const std::string& key) override;
    void Write(const std::string& key, const std::string& secret) override;
    void Remove(const std::string& key) override;

private:
    std::map<std::string, std::string> secrets_;
};

// The desktop's secret store (Secret Service or KWallet through QtKeychain).
// When none answers, it keeps passwords in memory like MemorySecretStore and
// says so through Persistent.
class KeychainSecretStore : public SecretStore {
public:
    bool Persistent() override;
    std::optional<std::string> Read(const std::string& key) override;
    void Write(const std::string& key, const std::string& secret) override;
    void Remove(const std::string& key) override;

private:
    std::optional<bool> available_;
    MemorySecretStore fallback_;
};

// The key of the password of one account on one server.
std::string SecretKey(const std::string& server, const std::string& account);

// The program's store: the desktop's unless one was set (tests set a memory one).
SecretStore& Secrets();
void SetSecrets(std::unique_ptr<SecretStore> store);

} // namespace morvaine
