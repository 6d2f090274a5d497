// SPDX-License-Identifier: GPL-3.0-or-later
#include "mail/SecretStore.h"

#include <QEventLoop>
#include <QTimer>

#include <qt6keychain/keychain.h>

namespace morvaine {

namespace {

const QString Service = QStringLiteral("Morvaine");

std::unique_ptr<SecretStore>& Current()
{
    // Function-local static: null until Secrets or SetSecrets fills it.
    static std::unique_ptr<SecretStore> store;
    return store;
}

// Runs a keychain job to its end, the event loop running meanwhile; a
// service that does not answer within a few seconds counts as none.
QKeychain::Error RunJob(QKeychain::Job& job)
{
    // The job lives on the caller's stack, so it must not delete itself after finishing.
    job.setAutoDelete(false);
    QEventLoop loop;
    bool finished = false;
    // Connected before start so that no finished signal is missed.
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    // The timer quits the loop after 5000 ms; finished stays false and the result is
    // NoBackendAvailable.
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    job.start();
    // A job that finishes inside start has already quit a loop that was not running; exec would
    // then wait for the timer.
    if (!finished)
        loop.exec();
    return finished ? job.error() : QKeychain::NoBackendAvailable;
}

bool Unavailable(QKeychain::Error error)
{
    // EntryNotFound still means a store answered.
    return error != QKeychain::NoError && error != QKeychain::EntryNotFound;
}

} // namespace

std::optional<std::string> MemorySecretStore::Read(const std::string& key)
{
    const auto it = secrets_.find(key);
    if (it == secrets_.end())
        return std::nullopt;
    return it->second;
}

void MemorySecretStore::Write(const std::string& key, const std::string& secret)
{
    secrets_[key] = secret;
}

void MemorySecretStore::Remove(const std::string& key)
{
    secrets_.erase(key);
}

bool KeychainSecretStore::Persistent()
{
    // Probed once; the answer, false included, is cached, so a silent store costs the five-second
    // wait only on the first call.
    if (!available_) {
        // Reading a key nobody wrote tells whether a store answers at all.
        QKeychain::ReadPasswordJob probe(Service);
        probe.setKey(QStringLiteral("probe"));
        available_ = !Unavailable(RunJob(probe));
    }
    return *available_;
}

std::optional<std::string> KeychainSecretStore::Read(const std::string& key)
{
    if (!Persistent())
        return fallback_.Read(key);
    QKeychain::ReadPasswordJob job(Service);
    job.setKey(QString::fromStdString(key));
    // Any error, not found included, falls back to memory, which holds what a refused Write kept
    // there.
    if (RunJob(job) != QKeychain::NoError)
        return fallback_.Read(key);
    return job.textData().toStdString();
}

void KeychainSecretStore::Write(const std::string& key, const std::string& secret)
{
    if (Persistent()) {
        QKeychain::WritePasswordJob job(Service);
        job.setKey(QString::fromStdString(key));
        job.setTextData(QString::fromStdString(secret));
        if (RunJob(job) == QKeychain::NoError) {
            // The keychain now has it, so a memory copy from an earlier refusal is dropped.
            fallback_.Remove(key);
            return;
        }
    }
    // Refused (a locked wallet, say): at least this session has it.
    fallback_.Write(key, secret);
}

void KeychainSecretStore::Remove(const std::string& key)
{
    // Removed from memory first, whether or not a keychain answers.
    fallback_.Remove(key);
    if (!Persistent())
        return;
    QKeychain::DeletePasswordJob job(Service);
    job.setKey(QString::fromStdString(key));
    // The result is ignored; a missing entry is not an error here.
    RunJob(job);
}

std::string SecretKey(const std::string& server, const std::string& account)
{
    return "smtp://" + account + "@" + server;
}

SecretStore& Secrets()
{
    // The desktop store is made on first use.
    if (!Current())
        Current() = std::make_unique<KeychainSecretStore>();
    return *Current();
}

void SetSecrets(std::unique_ptr<SecretStore> store)
{
    // The store held before is destroyed here, so references Secrets returned earlier no longer
    // refer to it; a null store makes the next Secrets call create a desktop one.
    Current() = std::move(store);
}

} // namespace morvaine
