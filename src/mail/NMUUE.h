// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdint>
#include <functional>
#include <istream>
#include <string>

namespace morvaine {

enum UUMethods { uuMime = 0, uuCode = 1 };

// Encodes one attachment: base64 lines of 60 characters (uuMime), or
// uuencode-style lines led by a count character with a closing "`" line
// (uuCode). No begin or end lines in either method.
class TNMUUProcessor {
public:
    UUMethods Method = uuMime;
    std::function<void()> OnBeginEncode;
    std::function<void()> OnEndEncode;
    // Decoding is never done; the events exist for the component's users.
    std::function<void()> OnBeginDecode;
    std::function<void()> OnEndDecode;

    // Set by the user before Encode.
    std::istream* InputStream = nullptr;
    std::string* OutputStream = nullptr;

    // Encodes the whole input from its start and appends to the output.
    // Raises Error when the input cannot be read.
    void Encode();

    // The 64 characters of a method's table: value v is table[v].
    static const char* Table(UUMethods method);
    // Encodes one chunk of at most 45 bytes as one line with its CR LF.
    static void EncodeLine(const uint8_t* data, size_t size, UUMethods method, std::string& out);
};

} // namespace morvaine
