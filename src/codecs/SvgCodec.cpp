// SPDX-License-Identifier: GPL-3.0-or-later
#include "codecs/Codecs.h"

#if MORVAINE_HAVE_SVG
#include <cairo.h>
#include <librsvg/rsvg.h>
#endif

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

namespace morvaine::codecs {

namespace {
// SVG's own unit: CSS pixels at 96 to the inch.
constexpr double CssPixelsPerInch = 96;
// 300 / 96 gives a scale of 3.125 picture pixels to each CSS pixel.
constexpr double PicturePixelsPerInch = 300;
} // namespace

// The !(x > 0) form also rejects NaN. Example: 800x600 CSS pixels gives 2500x1875. When the longer
// side would pass SvgMaxSide, the scale shrinks so that side lands on SvgMaxSide, and
// PixelsPerInch reports that lower resolution.
SvgPixelSize SvgSizeAt300Ppi(double cssWidth, double cssHeight)
{
    if (!(cssWidth > 0) || !(cssHeight > 0) || !std::isfinite(cssWidth) || !std::isfinite(cssHeight))
        throw Error("SVG: the drawing has no size");
    double scale = PicturePixelsPerInch / CssPixelsPerInch;
    const double longer = std::max(cssWidth, cssHeight) * scale;
    if (longer > SvgMaxSide)
        scale *= SvgMaxSide / longer;
    SvgPixelSize out;
    // The clamp keeps a very thin drawing at least 1 pixel wide; for example 0.1 CSS pixels rounds
    // to 0 and becomes 1.
    out.Width = std::clamp(int(std::lround(cssWidth * scale)), 1, SvgMaxSide);
    out.Height = std::clamp(int(std::lround(cssHeight * scale)), 1, SvgMaxSide);
    out.PixelsPerInch = scale * CssPixelsPerInch;
    return out;
}

#if MORVAINE_HAVE_SVG

namespace {

// Deleters that let unique_ptr release the GObject, the surface and the context on every exit,
// thrown errors included.
struct Unref {
    void operator()(void* object) const { g_object_unref(object); }
};
struct SurfaceDestroy {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct CairoDestroy {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};

// Takes ownership of error and frees it. When librsvg gives no error or no message, the fallback
// text is used.
Error SvgError(GError* error, const char* fallback)
{
    const std::string text = std::string("SVG: ") + (error && error->message ? error->message : fallback);
    if (error)
        g_error_free(error);
    return Error(text);
}

} // namespace

DecodedPicture DecodeSvg(std::span<const uint8_t> data)
{
    GError* error = nullptr;
    std::unique_ptr<RsvgHandle, Unref> handle(rsvg_handle_new_from_data(data.data(), data.size(), &error));
    if (!handle)
        throw SvgError(error, "the file is not a drawing");
    // At 96 dpi, physical units such as mm or in convert to CSS pixels at CSS's own ratio.
    rsvg_handle_set_dpi(handle.get(), CssPixelsPerInch);
    double cssWidth = 0, cssHeight = 0;
    if (!rsvg_handle_get_intrinsic_size_in_pixels(handle.get(), &cssWidth, &cssHeight)) {
        // Only a viewBox (or sizes in percent): its units are taken as pixels.
        gboolean hasWidth = false, hasHeight = false, hasViewBox = false;
        RsvgLength w{}, h{};
        RsvgRectangle viewBox{};
        // Without a viewBox, both sizes stay 0 and SvgSizeAt300Ppi throws "the drawing has no
        // size".
        rsvg_handle_get_intrinsic_dimensions(handle.get(), &hasWidth, &w, &hasHeight, &h, &hasViewBox, &viewBox);
        if (hasViewBox) {
            cssWidth = viewBox.width;
            cssHeight = viewBox.height;
        }
    }
    const SvgPixelSize size = SvgSizeAt300Ppi(cssWidth, cssHeight);
    CheckPictureSize(size.Width, size.Height, uint64_t(size.Width) * uint64_t(size.Height) * 4);

    std::unique_ptr<cairo_surface_t, SurfaceDestroy> surface(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size.Width, size.Height));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        throw Error("SVG: out of memory");
    {
        std::unique_ptr<cairo_t, CairoDestroy> cr(cairo_create(surface.get()));
        // The viewport covers the whole surface, so the drawing is scaled to the computed size.
        const RsvgRectangle viewport = {0, 0, double(size.Width), double(size.Height)};
        if (!rsvg_handle_render_document(handle.get(), cr.get(), &viewport, &error))
            throw SvgError(error, "the drawing cannot be rendered");
    }
    // Cairo must finish drawing before its pixel data is read directly.
    cairo_surface_flush(surface.get());

    DecodedPicture out;
    out.Picture = Dib(size.Width, size.Height, 24);
    out.Picture.XPelsPerMeter = out.Picture.YPelsPerMeter = PelsPerMeterFromInch(size.PixelsPerInch);
    // Cairo's ARGB32 is premultiplied, blue first in memory on our machines.
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);
    AlphaRows alphaRows(out.Picture);
    const uint8_t* pixels = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    for (int y = 0; y < size.Height; ++y)
        alphaRows.AddRow(y, pixels + size_t(y) * size_t(stride), true);
    out.Mask = alphaRows.TakeMask();
    return out;
}

#endif

} // namespace morvaine::codecs
