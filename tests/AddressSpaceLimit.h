// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Holds the process's address space to what it maps now plus some headroom,
// so that a big allocation fails the way it does on a machine short of
// memory; the old limit comes back when the object goes.
// The address sanitizer aborts on a failed allocation instead of throwing,
// so tests that need one to fail skip under it.
#if defined(__SANITIZE_ADDRESS__)
#define MORVAINE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MORVAINE_ASAN 1
#endif
#endif

#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>

class AddressSpaceLimit {
  public:
    explicit AddressSpaceLimit(std::size_t headroom)
    {
        long pages = 0;
        if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1)
                pages = 0;
            std::fclose(statm);
        }
        if (pages <= 0 || getrlimit(RLIMIT_AS, &saved_) != 0)
            return;
        rlimit tight = saved_;
        tight.rlim_cur = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + headroom;
        active_ = setrlimit(RLIMIT_AS, &tight) == 0;
    }
    ~AddressSpaceLimit() { Release(); }
    AddressSpaceLimit(const AddressSpaceLimit&) = delete;
    AddressSpaceLimit& operator=(const AddressSpaceLimit&) = delete;

    bool Active() const { return active_; }
    void Release()
    {
        if (active_)
            setrlimit(RLIMIT_AS, &saved_);
        active_ = false;
    }

  private:
    rlimit saved_{};
    bool active_ = false;
};
