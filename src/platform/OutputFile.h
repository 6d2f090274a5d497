// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdio>
#include <string>
#include <sys/types.h>

namespace morvaine {

// Writes a file so that a failure never costs the old one. The bytes go to a
// temporary file with a short name in the target's folder; Commit flushes it
// to disk and renames it over the target. A symbolic link is followed: the
// file it points to is replaced and the link stays a link. When the folder
// takes no new files but the target itself may be written (a shared folder),
// the whole content is first gathered in an unnamed temporary file and only
// then copied over the target (OverwriteInPlace). Without Commit the target
// stays untouched.
//
// The temporary file is locked (flock) while it is written, and creating one
// removes the folder's temporary files of ours that a killed save left: those
// that no one holds locked and that are older than an hour.
class OutputFile {
public:
    // Raises Error "Cannot create file "<path>". <reason>"; a target marked
    // read-only is refused with "Permission denied", even for root.
    explicit OutputFile(const std::string& path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    const std::string& Path() const { return path_; }
    // Buffered, seekable output.
    std::FILE* Stream() const { return stream_; }
    int Fd() const;
    // Raises Error "Cannot write file "<path>". <reason>".
    void Commit();

private:
    std::string path_;   // as the user named it, for messages
    std::string target_; // the regular file really replaced
    std::string temp_;   // named temporary file, empty when writing in place
    std::FILE* stream_ = nullptr;
    bool committed_ = false;

    void Discard();
    void CommitByRename();
    void CommitInPlace();
};

// Writes the first `size` bytes of `source` over the regular file `target`
// without a new name in its folder. The new length is reserved first, so a
// full disk fails with the old content whole; the old content is copied to a
// folder of its own under DataFolder() and kept there until the new content
// is complete, and a failure after that names the copy in its message:
// "Cannot write file "<path>". <reason>. The old file is kept in "<copy>"."
// `path` is the name shown in messages.
void OverwriteInPlace(const std::string& path, const std::string& target, int source, off_t size);

// Age after which a temporary file nobody holds is a leftover.
inline constexpr long LeftoverSeconds = 3600;

// Lets a file-size limit surface as a write error instead of killing the
// process in the middle of a save.
void IgnoreFileSizeSignal();

} // namespace morvaine
