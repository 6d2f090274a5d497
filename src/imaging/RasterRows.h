// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the raster operations share: spreading rows over the cores, turning
// failures into Error, and the pixels of 15- and 16-bit pictures.
#include "platform/Dib.h"
#include "platform/Error.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <new>
#include <string>

namespace morvaine::raster {

// Runs work(begin, end) over [0, count) in chunks of `grain`, spread over the
// cores for jobs of at least a megabyte. Chunks are handed out as threads
// become free, so a core that is busy with another program does not hold the
// whole job up. Every chunk's work is independent of the others: results do
// not depend on how the chunks were shared out.
void ForChunks(int count, int grain, size_t bytes, const std::function<void(int, int)>& work);

// Pixel loops take this many rows at a time.
inline constexpr int kRowGrain = 64;

// Failures reach the caller as Error, whose message the command edge shows;
// the caller must know, as it may be about to change the object to match.
template <class F>
void RaisingErrors(const char* doing, F&& work)
{
    try {
        work();
    } catch (const Error&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw Error(std::string("There is not enough memory to ") + doing + ".");
    } catch (const std::exception& e) {
        throw Error(e.what());
    }
}

// ---------------------------------------------------------------------------
// 15- and 16-bit words.

struct Pack555 {
    static void Unpack(uint16_t w, int& r, int& g, int& b)
    {
        r = (w >> 7) & 0xF8;
        g = (w >> 2) & 0xF8;
        b = (w << 3) & 0xF8;
    }
    static uint16_t Pack(int r, int g, int b) { return uint16_t((b >> 3) | ((g << 2) & 0x3E0) | ((r << 7) & 0x7C00)); }
};

struct Pack565 {
    static void Unpack(uint16_t w, int& r, int& g, int& b)
    {
        r = (w >> 8) & 0xF8;
        g = (w >> 3) & 0xFC;
        b = (w << 3) & 0xF8;
    }
    static uint16_t Pack(int r, int g, int b) { return uint16_t((b >> 3) | ((g << 3) & 0x7E0) | ((r >> 3) << 11)); }
};

// Applies fn(r, g, b) (ints, changed in place) to every pixel of a 15/16-bit picture.
template <class Packing, class Fn>
void ForEachWord(Dib& dib, const Fn& fn)
{
    const int w = dib.Width();
    ForChunks(dib.Height(), kRowGrain, dib.ImageSize(), [&](int begin, int end) {
        // Memory order: the last row first.
        for (int y = dib.Height() - 1 - begin; y >= dib.Height() - end; --y) {
            uint8_t* p = dib.Row(y);
            for (int x = 0; x < w; ++x, p += 2) {
                uint16_t word;
                std::memcpy(&word, p, 2);
                int r, g, b;
                Packing::Unpack(word, r, g, b);
                fn(r, g, b);
                word = Packing::Pack(r, g, b);
                std::memcpy(p, &word, 2);
            }
        }
    });
}

} // namespace morvaine::raster
