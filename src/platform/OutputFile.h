#pragma once
#include <cstdio>
#include <string>

namespace morvaine {

// Writes a file so that a failure never costs the old one. The bytes go to a
// temporary file with a short name in the target's folder; Commit flushes it
// to disk and renames it over the target. A symbolic link is followed: the
// file it points to is replaced and the link stays a link. When the folder
// takes no new files but the target itself may be written (a shared folder),
// the whole content is first gathered in an unnamed temporary file and only
// then copied over the target. Without Commit the target stays untouched.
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

// Lets a file-size limit surface as a write error instead of killing the
// process in the middle of a save.
void IgnoreFileSizeSignal();

} // namespace morvaine
