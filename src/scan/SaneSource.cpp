// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/SaneSource.h"

#include "platform/Error.h"
#include "platform/PictureLimits.h"

#include <sane/saneopts.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace morvaine {

namespace {

// Calls SANE's cancel on the handle when the scope ends, so a scan that stops on a thrown Error
// leaves the device idle, and so does one that finishes normally. Scan creates it only after the
// first start has succeeded.
struct CancelOnExit {
    const SaneApi& api;
    SANE_Handle handle;
    ~CancelOnExit() { api.cancel(handle); }
};

// Exact, case-sensitive match against the whole string.
bool Contains(const std::vector<std::string>& list, const std::string& s)
{
    return std::find(list.begin(), list.end(), s) != list.end();
}

} // namespace

SaneSource::SaneSource(const SaneApi& api, const std::string& deviceName) : api_(api), name_(deviceName)
{
    // Fail always throws, so an object exists only with an open handle. The handle is cleared
    // first so nothing open may have written is kept.
    const SANE_Status status = api_.open(deviceName.c_str(), &handle_);
    if (status != SANE_STATUS_GOOD) {
        handle_ = nullptr;
        Fail("The scanner \"" + deviceName + "\" cannot be opened", status);
    }
}

// Cancels any operation still running before the device is closed.
SaneSource::~SaneSource()
{
    if (handle_) {
        api_.cancel(handle_);
        api_.close(handle_);
    }
}

// Always throws an Error whose text is `what`, a colon, SANE's text for the status and a full
// stop.
void SaneSource::Fail(const std::string& what, SANE_Status status) const
{
    throw Error(what + ": " + api_.strstatus(status) + ".");
}

// Option 0 holds SANE's option count, so its value bounds the search, which starts at 1. Returns
// the first index whose descriptor name matches exactly. Returns -1 when option 0 has no
// descriptor, when the count cannot be read or when nothing matches. Each call walks the list
// anew, which is why callers that need the index for a control call look it up again.
int SaneSource::FindOption(const char* name) const
{
    SANE_Int count = 0;
    const SANE_Option_Descriptor* first = api_.getOptionDescriptor(handle_, 0);
    if (!first || api_.controlOption(handle_, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD)
        return -1;
    for (SANE_Int i = 1; i < count; ++i) {
        const SANE_Option_Descriptor* d = api_.getOptionDescriptor(handle_, i);
        if (d && d->name && std::strcmp(d->name, name) == 0)
            return i;
    }
    return -1;
}

// An option that is present but inactive is reported as missing, so every helper below treats it
// like an absent option.
const SANE_Option_Descriptor* SaneSource::Option(const char* name) const
{
    const int i = FindOption(name);
    if (i < 0)
        return nullptr;
    const SANE_Option_Descriptor* d = api_.getOptionDescriptor(handle_, i);
    return d && SANE_OPTION_IS_ACTIVE(d->cap) ? d : nullptr;
}

// SetNumber and SetString skip any option that is not active and software-settable, so a missing
// option is never an error.
bool SaneSource::Settable(const char* name) const
{
    const SANE_Option_Descriptor* d = Option(name);
    return d && SANE_OPTION_IS_SETTABLE(d->cap);
}

// Yields values only for a string option constrained by a string list. The list ends at its first
// null entry. Any other option gives an empty vector.
std::vector<std::string> SaneSource::StringList(const char* name) const
{
    std::vector<std::string> out;
    const SANE_Option_Descriptor* d = Option(name);
    if (d && d->type == SANE_TYPE_STRING && d->constraint_type == SANE_CONSTRAINT_STRING_LIST)
        for (const SANE_String_Const* s = d->constraint.string_list; s && *s; ++s)
            out.emplace_back(*s);
    return out;
}

// A SANE word list keeps its length in element 0, so the values are list[1] through list[list[0]];
// for example, {3, 1, 8, 16} gives 1, 8, 16. Fixed-point values are unfixed and truncated toward
// zero.
std::vector<int> SaneSource::WordList(const char* name) const
{
    std::vector<int> out;
    const SANE_Option_Descriptor* d = Option(name);
    if (!d || d->constraint_type != SANE_CONSTRAINT_WORD_LIST || !d->constraint.word_list)
        return out;
    const SANE_Word* list = d->constraint.word_list;
    for (SANE_Word i = 1; i <= list[0]; ++i)
        out.push_back(d->type == SANE_TYPE_FIXED ? int(SANE_UNFIX(list[i])) : int(list[i]));
    return out;
}

// Reads the first word of the option. For an array option the buffer holds all size/word elements
// plus a spare one. Returns 0 when the option is missing, inactive, not numeric, smaller than one
// word, or when the read fails, so callers take 0 as unknown.
double SaneSource::GetNumber(const char* name) const
{
    const SANE_Option_Descriptor* d = Option(name);
    if (!d || (d->type != SANE_TYPE_INT && d->type != SANE_TYPE_FIXED) || d->size < SANE_Int(sizeof(SANE_Word)))
        return 0;
    std::vector<SANE_Word> value(size_t(d->size) / sizeof(SANE_Word) + 1);
    if (api_.controlOption(handle_, FindOption(name), SANE_ACTION_GET_VALUE, value.data(), nullptr) !=
        SANE_STATUS_GOOD)
        return 0;
    return d->type == SANE_TYPE_FIXED ? SANE_UNFIX(value[0]) : double(value[0]);
}

// An array option gets the same value in every element; the buffer holds size/word words and at
// least one. An INT option truncates the double, and a FIXED one converts it to SANE fixed point.
// A refusal throws through Fail.
void SaneSource::SetNumber(const char* name, double number)
{
    if (!Settable(name))
        return;
    const SANE_Option_Descriptor* d = Option(name);
    if (d->type != SANE_TYPE_INT && d->type != SANE_TYPE_FIXED)
        return;
    std::vector<SANE_Word> value(size_t(std::max<SANE_Int>(d->size, sizeof(SANE_Word))) / sizeof(SANE_Word));
    std::fill(value.begin(), value.end(), d->type == SANE_TYPE_FIXED ? SANE_FIX(number) : SANE_Word(number));
    const SANE_Status status =
        api_.controlOption(handle_, FindOption(name), SANE_ACTION_SET_VALUE, value.data(), nullptr);
    if (status != SANE_STATUS_GOOD)
        Fail(std::string("The scanner refuses the setting \"") + name + "\"", status);
}

// The buffer is zero-filled and is the larger of the option's size and the text plus one byte, so
// the text always carries a terminating null.
void SaneSource::SetString(const char* name, const std::string& text)
{
    if (!Settable(name))
        return;
    const SANE_Option_Descriptor* d = Option(name);
    if (d->type != SANE_TYPE_STRING)
        return;
    std::vector<char> value(size_t(std::max<SANE_Int>(d->size, SANE_Int(text.size()) + 1)), 0);
    std::memcpy(value.data(), text.data(), text.size());
    const SANE_Status status =
        api_.controlOption(handle_, FindOption(name), SANE_ACTION_SET_VALUE, value.data(), nullptr);
    if (status != SANE_STATUS_GOOD)
        Fail(std::string("The scanner refuses the setting \"") + name + "\"", status);
}

// Keeps the fixed order Color, Gray, Lineart, and only the names the device's mode list holds
// exactly. A device with Gray but no Lineart, whose bit-depth list includes 1, is still offered
// Lineart; Scan then produces it through Gray at 1 bit.
std::vector<std::string> SaneSource::Modes() const
{
    const std::vector<std::string> device = StringList(SANE_NAME_SCAN_MODE);
    std::vector<std::string> out;
    for (const char* mode : {ModeColor, ModeGray, ModeLineart})
        if (Contains(device, mode))
            out.emplace_back(mode);
    if (!Contains(out, ModeLineart) && Contains(device, ModeGray)) {
        const std::vector<int> depths = WordList(SANE_NAME_BIT_DEPTH);
        if (std::find(depths.begin(), depths.end(), 1) != depths.end())
            out.emplace_back(ModeLineart);
    }
    return out;
}

std::string SaneSource::CurrentMode() const
{
    const SANE_Option_Descriptor* d = Option(SANE_NAME_SCAN_MODE);
    if (!d || d->type != SANE_TYPE_STRING || d->size <= 0)
        return {};
    // One byte longer than the option's size, so the string is terminated even when the device
    // fills every byte.
    std::vector<char> value(size_t(d->size) + 1, 0);
    if (api_.controlOption(handle_, FindOption(SANE_NAME_SCAN_MODE), SANE_ACTION_GET_VALUE, value.data(), nullptr) !=
        SANE_STATUS_GOOD)
        return {};
    return value.data();
}

// A word list is taken as the device states it. A range is reduced to the common values inside it:
// a range of 75..600 gives 75, 100, 150, 200, 300, 400 and 600, and a range such as 10..40, which
// holds none of them, gives its lower end rounded up, 10. Any other constraint offers only the
// current resolution. The result is then sorted, with duplicates and values of zero or less
// removed, so an unreadable current resolution (0) leaves the list empty.
std::vector<int> SaneSource::Resolutions() const
{
    const SANE_Option_Descriptor* d = Option(SANE_NAME_SCAN_RESOLUTION);
    if (!d)
        return {};
    std::vector<int> out;
    if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST) {
        out = WordList(SANE_NAME_SCAN_RESOLUTION);
    } else if (d->constraint_type == SANE_CONSTRAINT_RANGE && d->constraint.range) {
        const bool fixed = d->type == SANE_TYPE_FIXED;
        const double lo = fixed ? SANE_UNFIX(d->constraint.range->min) : d->constraint.range->min;
        const double hi = fixed ? SANE_UNFIX(d->constraint.range->max) : d->constraint.range->max;
        for (int dpi : {50, 75, 100, 150, 200, 300, 400, 600, 1200, 2400, 4800})
            if (dpi >= lo && dpi <= hi)
                out.push_back(dpi);
        if (out.empty())
            out.push_back(int(std::ceil(lo)));
    } else {
        out.push_back(CurrentResolution());
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    out.erase(std::remove_if(out.begin(), out.end(), [](int v) { return v <= 0; }), out.end());
    return out;
}

int SaneSource::CurrentResolution() const
{
    // Rounded to the nearest integer; 0 when the value is unknown.
    return int(std::lround(GetNumber(SANE_NAME_SCAN_RESOLUTION)));
}

ScanFrame SaneSource::Scan(const std::string& mode, int dotsPerInch)
{
    // Lineart on a device without that mode is emulated: Gray is set here, and the depth step
    // below asks for 1 bit.
    const bool emulatedLineart = mode == ModeLineart && !Contains(StringList(SANE_NAME_SCAN_MODE), ModeLineart);
    if (!mode.empty())
        SetString(SANE_NAME_SCAN_MODE, emulatedLineart ? ModeGray : mode);
    // Eight bits a sample is what the picture takes; a device that only
    // offers more is refused later by the picture's mode check.
    if (Settable(SANE_NAME_BIT_DEPTH)) {
        const std::vector<int> depths = WordList(SANE_NAME_BIT_DEPTH);
        const int wanted = mode == ModeLineart ? 1 : 8;
        if (std::find(depths.begin(), depths.end(), wanted) != depths.end())
            SetNumber(SANE_NAME_BIT_DEPTH, wanted);
    }
    // A value of zero or less keeps whatever resolution the device already holds.
    if (dotsPerInch > 0)
        SetNumber(SANE_NAME_SCAN_RESOLUTION, dotsPerInch);

    ScanFrame frame;
    SANE_Status status = api_.start(handle_);
    if (status != SANE_STATUS_GOOD)
        Fail("The scan cannot start", status);
    CancelOnExit cancel{api_, handle_};
    // Each pass reads one frame. A three-pass colour device sends red, green and blue as separate
    // frames, each begun by its own start, until one reports last_frame.
    for (;;) {
        SANE_Parameters p;
        status = api_.getParameters(handle_, &p);
        if (status != SANE_STATUS_GOOD)
            Fail("The scanner gives no picture size", status);
        ReadFrame(frame, p);
        if (p.last_frame)
            break;
        status = api_.start(handle_);
        if (status != SANE_STATUS_GOOD)
            Fail("The scan cannot go on", status);
    }
    if (frame.Channels == 0)
        throw Error("The scanner delivered no picture.");
    // The resolution is read back rather than the requested one being reused, since SANE devices
    // may adjust a value they are given; an unreadable resolution leaves both to be 0.
    const double dpi = GetNumber(SANE_NAME_SCAN_RESOLUTION);
    frame.XDpi = frame.YDpi = dpi;
    return frame;
}

void SaneSource::ReadFrame(ScanFrame& frame, const SANE_Parameters& p)
{
    // Red, green and blue frames are single colours of a multi-pass scan and are merged below.
    const bool separate = p.format == SANE_FRAME_RED || p.format == SANE_FRAME_GREEN || p.format == SANE_FRAME_BLUE;
    if (p.format != SANE_FRAME_GRAY && p.format != SANE_FRAME_RGB && !separate)
        throw Error("The scanner delivers a picture format this program cannot read.");
    if (p.depth != 1 && p.depth != 8 && p.depth != 16)
        throw Error("The scanner delivers " + std::to_string(p.depth) + " bits per sample, which this program cannot read.");
    if ((p.format != SANE_FRAME_GRAY) && p.depth == 1)
        throw Error("The scanner delivers 1-bit colour, which this program cannot read.");
    const int samples = p.format == SANE_FRAME_RGB ? 3 : 1;
    // The fewest bytes a row can take. For 100 RGB pixels at 8 bits it is (2400+7)/8 = 300, and
    // for 100 grey pixels at 1 bit it is (100+7)/8 = 13. The device's bytes_per_line may be larger
    // because of padding, but never smaller.
    const size_t lineBytes = (size_t(std::max(p.pixels_per_line, 0)) * samples * p.depth + 7) / 8;
    if (p.pixels_per_line <= 0 || p.bytes_per_line <= 0 || size_t(p.bytes_per_line) < lineBytes)
        throw Error("The scanner reports an invalid picture size.");
    // With a known line count the whole picture is checked before anything is read. With an
    // unknown count, such as a hand scanner's, the width alone is checked, and only when it
    // exceeds MaxPictureSide.
    if (p.lines > 0)
        CheckPictureSize(p.pixels_per_line, p.lines, 0, samples * p.depth);
    else if (p.pixels_per_line > MaxPictureSide)
        CheckPictureSize(p.pixels_per_line, 1, 0, samples * p.depth);

    // The raw frame: known length, or read until the end for a hand scanner.
    std::vector<uint8_t> raw;
    if (p.lines > 0)
        raw.reserve(size_t(p.lines) * size_t(p.bytes_per_line));
    // A read may return fewer bytes than asked for. The count is clamped to the chunk, so a bad
    // count never copies past it.
    std::vector<uint8_t> chunk(65536);
    for (;;) {
        SANE_Int got = 0;
        const SANE_Status status = api_.read(handle_, chunk.data(), SANE_Int(chunk.size()), &got);
        if (status == SANE_STATUS_EOF)
            break;
        if (status != SANE_STATUS_GOOD)
            Fail("The scan failed", status);
        raw.insert(raw.end(), chunk.begin(), chunk.begin() + std::clamp<SANE_Int>(got, 0, SANE_Int(chunk.size())));
        // Checked after each chunk, so an endless stream stops once the total passes
        // MaxPictureBytes.
        if (raw.size() > MaxPictureBytes)
            throw Error("The scanned picture would need more than 1 GiB of memory.");
    }
    // Only whole rows count. With bytes_per_line 300 and 90150 bytes read, this gives 300 lines,
    // and the half row is dropped. A known line count also caps the result.
    int lines = int(raw.size() / size_t(p.bytes_per_line));
    if (p.lines > 0)
        lines = std::min(lines, int(p.lines));
    if (lines <= 0)
        throw Error("The scanner delivered no picture.");
    CheckPictureSize(p.pixels_per_line, lines, 0, samples * p.depth);

    // A single-pass frame keeps the device's bytes_per_line, padding included; raw is cut to whole
    // rows and moved in.
    if (!separate) {
        frame.Width = p.pixels_per_line;
        frame.Height = lines;
        frame.Channels = samples;
        frame.Depth = p.depth;
        frame.BytesPerLine = size_t(p.bytes_per_line);
        raw.resize(size_t(lines) * frame.BytesPerLine);
        frame.Pixels = std::move(raw);
        return;
    }
    // One colour of a three-pass scan: woven into interleaved rows.
    const int channel = p.format == SANE_FRAME_RED ? 0 : p.format == SANE_FRAME_GREEN ? 1 : 2;
    // Either 1 or 2, because 1-bit colour was refused above and leaves only 8 or 16 bits.
    const size_t sampleBytes = size_t(p.depth / 8);
    // The first colour pass sizes the frame. Later passes must match its width and depth, and only
    // the rows both passes have are copied.
    if (frame.Channels == 0) {
        frame.Width = p.pixels_per_line;
        frame.Height = lines;
        frame.Channels = 3;
        frame.Depth = p.depth;
        // Merged rows carry no padding: 100 pixels at 16 bits take 100×3×2 = 600 bytes.
        frame.BytesPerLine = size_t(frame.Width) * 3 * sampleBytes;
        frame.Pixels.assign(frame.BytesPerLine * size_t(lines), 0);
    } else if (frame.Channels != 3 || frame.Width != p.pixels_per_line || frame.Depth != p.depth) {
        throw Error("The scanner's colour passes do not match.");
    }
    const int rows = std::min(lines, frame.Height);
    // Each sample of this pass goes to its channel's slot: pixel x lands at
    // (x*3+channel)*sampleBytes, so green (1) of pixel 2 at 8 bits is byte 7.
    for (int y = 0; y < rows; ++y) {
        const uint8_t* src = raw.data() + size_t(y) * size_t(p.bytes_per_line);
        uint8_t* dst = frame.Pixels.data() + size_t(y) * frame.BytesPerLine;
        for (int x = 0; x < frame.Width; ++x)
            std::memcpy(dst + (size_t(x) * 3 + size_t(channel)) * sampleBytes, src + size_t(x) * sampleBytes,
                        sampleBytes);
    }
}

} // namespace morvaine
