// SPDX-License-Identifier: GPL-3.0-or-later
#include "codecs/Codecs.h"

#if MORVAINE_HAVE_LCMS
#include <lcms2.h>
#endif

#include <cstring>
#include <memory>
#include <vector>

namespace morvaine::codecs {

#if MORVAINE_HAVE_LCMS

namespace {

struct ProfileCloser {
    void operator()(void* p) const { cmsCloseProfile(p); }
};
struct TransformDeleter {
    void operator()(void* t) const { cmsDeleteTransform(t); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;
using Transform = std::unique_ptr<void, TransformDeleter>;

// Little CMS reports through a global handler; a profile it cannot use is
// simply left unapplied, so its complaints go nowhere.
void Quiet(cmsContext, cmsUInt32Number, const char*) {}

} // namespace

bool ConvertToSrgb(Dib& picture, std::span<const uint8_t> icc)
{
    if (icc.empty() || picture.Empty() || picture.BitCount() != 24)
        return false;
    cmsSetLogErrorHandler(Quiet);
    Profile source(cmsOpenProfileFromMem(icc.data(), cmsUInt32Number(icc.size())));
    // Our pictures are BGR by now; a grey or CMYK profile describes data we
    // no longer hold, so only RGB profiles apply.
    if (!source || cmsGetColorSpace(source.get()) != cmsSigRgbData)
        return false;
    Profile srgb(cmsCreate_sRGBProfile());
    Transform transform(cmsCreateTransform(source.get(), TYPE_BGR_8, srgb.get(), TYPE_BGR_8, INTENT_PERCEPTUAL, 0));
    if (!transform)
        return false;
    // Most camera files carry plain sRGB: a grid of colours that comes
    // through unchanged spares the whole picture a pass.
    uint8_t grid[6 * 6 * 6 * 3], mapped[sizeof grid];
    for (int i = 0; i < 6 * 6 * 6; ++i) {
        grid[3 * i + 0] = uint8_t(i % 6 * 51);
        grid[3 * i + 1] = uint8_t(i / 6 % 6 * 51);
        grid[3 * i + 2] = uint8_t(i / 36 * 51);
    }
    cmsDoTransform(transform.get(), grid, mapped, 6 * 6 * 6);
    if (std::memcmp(grid, mapped, sizeof grid) == 0)
        return false;
    const int width = picture.Width();
    for (int y = 0; y < picture.Height(); ++y) {
        uint8_t* row = picture.Row(y);
        cmsDoTransform(transform.get(), row, row, cmsUInt32Number(width));
    }
    return true;
}

bool ConvertPrimariesToSrgb(Dib& picture, const double (&xy)[8])
{
    const cmsCIExyY white = {xy[6], xy[7], 1.0};
    const cmsCIExyYTRIPLE primaries = {{xy[0], xy[1], 1.0}, {xy[2], xy[3], 1.0}, {xy[4], xy[5], 1.0}};
    const double srgbCurve[] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, srgbCurve);
    if (!curve)
        return false;
    cmsToneCurve* curves[3] = {curve, curve, curve};
    Profile profile(cmsCreateRGBProfile(&white, &primaries, curves));
    cmsFreeToneCurve(curve);
    cmsUInt32Number size = 0;
    if (!profile || !cmsSaveProfileToMem(profile.get(), nullptr, &size) || size == 0)
        return false;
    std::vector<uint8_t> icc(size);
    if (!cmsSaveProfileToMem(profile.get(), icc.data(), &size))
        return false;
    return ConvertToSrgb(picture, icc);
}

#else

bool ConvertToSrgb(Dib&, std::span<const uint8_t>)
{
    return false;
}

bool ConvertPrimariesToSrgb(Dib&, const double (&)[8])
{
    return false;
}

#endif

} // namespace morvaine::codecs
