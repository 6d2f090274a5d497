// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace morvaine {

// Reads a whole regular file of at most maxBytes bytes. A file that does not
// exist gives nullopt; anything else that stops the read (no permission, a
// folder or device in its place, more than maxBytes) raises Error, so a
// settings file we could not read is never mistaken for an empty one.
std::optional<std::string> ReadSmallFile(const std::string& path, size_t maxBytes);

// Replaces the file's content in one step: the bytes go to a temporary file in
// the same folder, which is flushed to disk and renamed over the target, so a
// crash leaves either the old file or the new one, never a mix. An existing
// file keeps its permission bits; a symbolic link is followed and stays a link.
// Failure raises Error "Unable to write to <path>" and leaves the target as it was.
void ReplaceFileAtomically(const std::string& path, std::string_view bytes);

// True when a file can really be created in the folder (tried, not guessed
// from permission bits, which say nothing for root or read-only mounts).
bool FolderIsWritable(const std::string& folder);

} // namespace morvaine
