// SPDX-License-Identifier: GPL-3.0-or-later
#include "mail/NMUUE.h"

#include "platform/Error.h"

namespace morvaine {

namespace {

// One table for both methods: uuCode first ("`" then codes 33 to 95), then
// the base64 alphabet.
constexpr char Tables[] = "`!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_"
                          "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// 64 uuCode characters, 64 base64 characters and the closing NUL; the count keeps Table's offset
// of 64 right.
static_assert(sizeof(Tables) == 129);

// 45 bytes make 60 encoded characters a line, after uuCode's count character.
constexpr size_t ChunkSize = 45;

} // namespace

const char* TNMUUProcessor::Table(UUMethods method)
{
    return method == uuCode ? Tables : Tables + 64;
}

void TNMUUProcessor::EncodeLine(const uint8_t* d, size_t size, UUMethods method, std::string& out)
{
    const char* t = Table(method);
    // A uuCode line starts with its byte count as a table character, e.g. t[45] for a full line.
    if (method == uuCode)
        out += t[size & 63];
    size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        out += t[d[i] >> 2];
        out += t[((d[i] << 4) | (d[i + 1] >> 4)) & 63];
        out += t[((d[i + 1] << 2) | (d[i + 2] >> 6)) & 63];
        out += t[d[i + 2] & 63];
    }
    if (size - i == 1) {
        out += t[d[i] >> 2];
        out += t[(d[i] << 4) & 48];
        // Only uuMime pads with '='; a uuCode tail is just its two or three characters.
        if (method == uuMime)
            out += "==";
    } else if (size - i == 2) {
        out += t[d[i] >> 2];
        out += t[((d[i] << 4) & 48) | (d[i + 1] >> 4)];
        out += t[(d[i + 1] << 2) & 60];
        if (method == uuMime)
            out += '=';
    }
    out += "\r\n";
}

void TNMUUProcessor::Encode()
{
    // The guard's destructor raises OnEndEncode on every exit after OnBeginEncode, including the
    // missing-stream and read errors.
    struct EndEncode {
        TNMUUProcessor& p;
        ~EndEncode()
        {
            if (p.OnEndEncode)
                p.OnEndEncode();
        }
    };
    if (OnBeginEncode)
        OnBeginEncode();
    EndEncode end{*this};
    if (!InputStream || !OutputStream)
        throw Error("Encoding needs an input and an output stream");
    // Clearing the end-of-file and fail flags of an earlier read lets seekg(0) rewind, so each
    // call encodes from the start.
    InputStream->clear();
    InputStream->seekg(0);
    uint8_t chunk[ChunkSize];
    for (;;) {
        InputStream->read(reinterpret_cast<char*>(chunk), ChunkSize);
        const size_t got = size_t(InputStream->gcount());
        if (got > 0)
            EncodeLine(chunk, got, Method, *OutputStream);
        if (InputStream->bad())
            throw Error("Stream read error");
        // A short read ends the input; when its size is a multiple of 45, a final read gets 0
        // bytes and writes no line.
        if (got < ChunkSize)
            break;
    }
    if (Method == uuCode)
        *OutputStream += "`\r\n";
}

} // namespace morvaine
