#include "codecs/Codecs.h"

#if MORVAINE_HAVE_LCMS
#include <lcms2.h>
#endif

#include <memory>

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
    const int width = picture.Width();
    for (int y = 0; y < picture.Height(); ++y) {
        uint8_t* row = picture.Row(y);
        cmsDoTransform(transform.get(), row, row, cmsUInt32Number(width));
    }
    return true;
}

#else

bool ConvertToSrgb(Dib&, std::span<const uint8_t>)
{
    return false;
}

#endif

} // namespace morvaine::codecs
