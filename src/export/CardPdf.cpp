// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/CardPdf.h"
#include "export/PdfPainter.h"

#include "document/CardPicture.h"
#include "document/CardView.h"
#include "document/ImageObject.h"
#include "document/TextObject.h"
#include "platform/Error.h"
#include "platform/FontEngine.h"
#include "platform/OutputFile.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <tuple>
#include <utility>

namespace morvaine {

// Card units are 254 to the inch and PDF points 72 to the inch, so a side of 1000 units becomes
// 1000 / 254 x 72 ≈ 283.46 points.
PageSize CardPageSize(int32_t cardWidth, int32_t cardHeight)
{
    return {double(cardWidth) / 254 * 72, double(cardHeight) / 254 * 72};
}

namespace {

// These deleters let unique_ptr release cairo objects on every way out, including when a later
// step throws Error.
struct SurfaceFree {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceFree>;
struct PatternFree {
    void operator()(cairo_pattern_t* p) const { cairo_pattern_destroy(p); }
};
using Pattern = std::unique_ptr<cairo_pattern_t, PatternFree>;

// Synthetic italic shear of the font engine (about 12 degrees).
constexpr double ObliqueShear = 0x0366A / 65536.0;

void SetColor(cairo_t* cr, ColorRef c)
{
    cairo_set_source_rgb(cr, RedOf(c) / 255.0, GreenOf(c) / 255.0, BlueOf(c) / 255.0);
}

Surface PictureSurface(const Dib& picture)
{
    // RGB24 keeps 32 bits per pixel with the top byte unused, so ExpandRow's 32-bit pixels are
    // written straight into each row at the surface's own stride.
    Surface s(cairo_image_surface_create(CAIRO_FORMAT_RGB24, picture.Width(), picture.Height()));
    // A failed create gives an error surface rather than null, so its status is what shows the
    // failure.
    if (cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS)
        throw Error("Not enough memory for the picture.");
    // cairo requires a flush before its image memory is written directly and mark_dirty
    // afterwards; without mark_dirty cairo may keep using stale contents.
    cairo_surface_flush(s.get());
    uint8_t* data = cairo_image_surface_get_data(s.get());
    const int stride = cairo_image_surface_get_stride(s.get());
    for (int y = 0; y < picture.Height(); ++y)
        picture.ExpandRow(y, 0, picture.Width(), reinterpret_cast<uint32_t*>(data + ptrdiff_t(y) * stride));
    cairo_surface_mark_dirty(s.get());
    return s;
}

// Coverage of the picture: the masked blit keeps the card where the mask,
// drawn with a 1-bit mask's two entries exchanged, is white.
Surface MaskSurface(const Dib& mask)
{
    // Only a 1-bit mask gets the exchanged palette; masks of other depths are expanded with their
    // own colours.
    std::vector<RgbQuad> swapped = mask.Palette();
    if (mask.BitCount() == 1) {
        // resize(2) makes sure both entries exist before the swap, even if the palette held fewer.
        swapped.resize(2);
        std::swap(swapped[0], swapped[1]);
    }
    Surface s(cairo_image_surface_create(CAIRO_FORMAT_A8, mask.Width(), mask.Height()));
    if (cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS)
        throw Error("Not enough memory for the picture.");
    cairo_surface_flush(s.get());
    uint8_t* data = cairo_image_surface_get_data(s.get());
    const int stride = cairo_image_surface_get_stride(s.get());
    std::vector<uint32_t> row(size_t(mask.Width()));
    for (int y = 0; y < mask.Height(); ++y) {
        mask.ExpandRow(y, 0, mask.Width(), row.data(), mask.BitCount() == 1 ? &swapped : nullptr);
        uint8_t* out = data + ptrdiff_t(y) * stride;
        // Alpha is 255 minus the second byte of each expanded pixel, green in the xRGB layout
        // PictureSurface copies into RGB24: white gives alpha 0, so the card below stays, and
        // black gives 255, so the picture shows.
        for (int x = 0; x < mask.Width(); ++x)
            out[x] = uint8_t(255 - ((row[size_t(x)] >> 8) & 0xFF));
    }
    cairo_surface_mark_dirty(s.get());
    return s;
}

// A pattern showing `pixels` stretched over the device rectangle.
Pattern StretchedPattern(cairo_surface_t* pixels, int width, int height, const Rect& dest, cairo_filter_t filter,
                         bool padded = false)
{
    Pattern p(cairo_pattern_create_for_surface(pixels));
    cairo_matrix_t m;
    // The pattern matrix maps device space to picture pixels: it first subtracts dest's top-left,
    // then scales by pixels per device unit. With a 400-pixel-wide picture in a dest 200 wide at
    // Left 50, device x 250 becomes (250 - 50) x 2 = 400, the picture's right edge.
    cairo_matrix_init_scale(&m, double(width) / dest.Width(), double(height) / dest.Height());
    cairo_matrix_translate(&m, -dest.Left, -dest.Top);
    cairo_pattern_set_matrix(p.get(), &m);
    cairo_pattern_set_filter(p.get(), filter);
    // PAD repeats the outermost pixels beyond the picture instead of leaving them transparent,
    // which is what fills a spill area.
    if (padded)
        cairo_pattern_set_extend(p.get(), CAIRO_EXTEND_PAD);
    return p;
}

// spill (device pixels) runs the picture on past its edges, repeating them.
void DrawPicture(cairo_t* cr, const ImageObject& obj, const CardView& view, double spill = 0)
{
    if (obj.Picture.Empty())
        return;
    // Both corners go through the view, so dest is in device pixels, the space the caller's
    // transform scales onto the page.
    const Point p1 = view.CardToDevice(obj.Left, obj.Top);
    const Point p2 = view.CardToDevice(obj.Left + obj.Width, obj.Top + obj.Height);
    const Rect dest{p1.x, p1.y, p2.x, p2.y};
    // A picture that shrinks to nothing on the device is skipped, which also keeps
    // StretchedPattern from dividing by a zero width or height.
    if (dest.Width() <= 0 || dest.Height() <= 0)
        return;
    Surface picture = PictureSurface(obj.Picture);
    // When the object still holds the JPEG it was read from, that file is attached as mime data so
    // cairo can embed it rather than the expanded pixels; the lambda frees the copy when cairo
    // lets go of it.
    if (const std::vector<uint8_t>* jpeg = obj.SourceJpeg()) {
        // The copy stays alive with the surface: cairo reads it when the page is written.
        auto* bytes = new std::vector<uint8_t>(*jpeg);
        cairo_surface_set_mime_data(
            picture.get(), CAIRO_MIME_TYPE_JPEG, bytes->data(), bytes->size(),
            [](void* p) { delete static_cast<std::vector<uint8_t>*>(p); }, bytes);
    }
    // Padding is only needed when the clip reaches past dest; without spill the clip equals dest.
    const bool padded = spill > 0;
    const Pattern source =
        StretchedPattern(picture.get(), obj.Picture.Width(), obj.Picture.Height(), dest, CAIRO_FILTER_GOOD, padded);
    cairo_save(cr);
    // The clip is dest grown by spill on each side; outside dest the padded pattern repeats the
    // edge pixels.
    cairo_rectangle(cr, dest.Left - spill, dest.Top - spill, dest.Width() + 2 * spill, dest.Height() + 2 * spill);
    cairo_clip(cr);
    cairo_set_source(cr, source.get());
    if (obj.Mask.Empty()) {
        cairo_paint(cr);
    } else {
        // The mask stays at whole pixels: it selects exactly picture or card.
        Surface mask = MaskSurface(obj.Mask);
        const Pattern m =
            StretchedPattern(mask.get(), obj.Mask.Width(), obj.Mask.Height(), dest, CAIRO_FILTER_NEAREST, padded);
        // cairo_mask paints the source with the mask surface's alpha as coverage; both patterns
        // are stretched over the same dest, so each mask pixel lies on its picture pixel.
        cairo_mask(cr, m.get());
    }
    // restore drops the clip and source, so the next object starts from the caller's state.
    cairo_restore(cr);
}

} // namespace

// cairo font faces of the font files, opened once per export.
class PdfCardPainter::Fonts {
  public:
    Fonts()
    {
        // One library for the program's life: cairo's font caches may keep
        // faces, and so their FT_Faces, after the export.
        static FT_Library shared = [] {
            FT_Library l = nullptr;
            // FT_Init_FreeType returns nonzero on failure, leaving shared null, and each later
            // export then raises the same Error.
            return FT_Init_FreeType(&l) ? nullptr : l;
        }();
        if (!shared)
            throw Error("The font library cannot be started");
        library_ = shared;
    }
    ~Fonts()
    {
        for (auto& [key, face] : faces_)
            if (face)
                cairo_font_face_destroy(face); // its FT_Face goes with its last reference
    }
    Fonts(const Fonts&) = delete;
    Fonts& operator=(const Fonts&) = delete;

    // Null when the file cannot be opened.
    cairo_font_face_t* Get(const LaidFace& f)
    {
        // Faces are keyed by file, index within the file and emboldening, so one file asked for
        // both regular and bold gets two cairo faces, one synthesizing bold.
        auto key = std::make_tuple(f.File, f.Index, f.Embolden);
        auto it = faces_.find(key);
        if (it != faces_.end())
            return it->second;
        FT_Face ft = nullptr;
        cairo_font_face_t* face = nullptr;
        // FT_New_Face returns zero on success; a file that fails leaves face null.
        if (!FT_New_Face(library_, f.File.c_str(), f.Index, &ft)) {
            face = cairo_ft_font_face_create_for_ft_face(ft, 0);
            // The FT_Face is attached to the cairo face as user data with FT_Done_Face as its
            // destroy function, so it lives as long as the cairo face that draws from it.
            static const cairo_user_data_key_t owner{};
            // If attaching fails nothing would free the FT_Face later, so both are released here
            // and the file is treated as one that cannot be opened.
            if (cairo_font_face_set_user_data(face, &owner, ft, [](void* p) { FT_Done_Face(FT_Face(p)); })) {
                cairo_font_face_destroy(face);
                FT_Done_Face(ft);
                face = nullptr;
            } else if (f.Embolden) {
                cairo_ft_font_face_set_synthesize(face, CAIRO_FT_SYNTHESIZE_BOLD);
            }
        }
        // Null results are cached too, so a file that cannot be opened is tried only once per
        // Fonts.
        faces_.emplace(std::move(key), face);
        return face;
    }

  private:
    FT_Library library_ = nullptr;
    std::map<std::tuple<std::string, int, bool>, cairo_font_face_t*> faces_;
};

namespace {

using FontFaces = PdfCardPainter::Fonts;

// One laid-out line with its cell's top-left corner at the current origin.
void DrawLine(cairo_t* cr, const LaidLine& line, ColorRef color, FontFaces& faces)
{
    // One colour serves the glyph runs and the strokes below; pictures bring their own colours.
    SetColor(cr, color);
    // Glyphs go out in runs of one face and one turn.
    std::vector<cairo_glyph_t> run;
    size_t i = 0;
    while (i < line.Glyphs.size()) {
        const LaidGlyph& first = line.Glyphs[i];
        run.clear();
        size_t j = i;
        // A run ends at the first glyph whose face or turn differs, so each cairo_show_glyphs call
        // needs only one font and matrix.
        for (; j < line.Glyphs.size() && line.Glyphs[j].Face == first.Face && line.Glyphs[j].Turned == first.Turned;
             ++j)
            run.push_back({line.Glyphs[j].Id, line.Glyphs[j].X, line.Glyphs[j].Y});
        const LaidFace& f = line.Faces[size_t(first.Face)];
        // Glyphs of a face whose file cannot be opened are left out, and the rest of the line
        // still draws.
        if (cairo_font_face_t* face = faces.Get(f)) {
            const double s = f.EmPixels;
            const double k = f.Oblique ? ObliqueShear : 0;
            // Glyph space has y downwards: the shear leans tops to the right,
            // a turned glyph's top points back along the line.
            cairo_matrix_t m;
            // An upright glyph's point (x, y) goes to (s x - s k y, s y); a turned one's to (s y,
            // -s x + s k y), the same sheared glyph given a quarter turn.
            if (first.Turned)
                cairo_matrix_init(&m, 0, -s, s, s * k, 0, 0);
            else
                cairo_matrix_init(&m, s, 0, -s * k, s, 0, 0);
            cairo_set_font_face(cr, face);
            cairo_set_font_matrix(cr, &m);
            cairo_show_glyphs(cr, run.data(), int(run.size()));
        }
        i = j;
    }
    // Each stroke is a band the line's full advance wide, starting at row top and rows tall,
    // filled in the line's colour.
    for (const auto& [top, rows] : line.Strokes) {
        cairo_rectangle(cr, 0, top, line.Advance, rows);
        cairo_fill(cr);
    }
    for (const LaidPicture& p : line.Pictures) {
        // Colour glyphs are pictures: PDF fonts have one colour.
        // In cairo's own memory: the page is written after the line has gone.
        Surface s(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, p.PixelWidth, p.PixelHeight));
        // A picture cairo cannot allocate is skipped rather than failing the export.
        if (cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS)
            continue;
        cairo_surface_flush(s.get());
        uint8_t* data = cairo_image_surface_get_data(s.get());
        const int stride = cairo_image_surface_get_stride(s.get());
        // Pixels is read as rows of PixelWidth 4-byte pixels with no padding, copied row by row
        // because the surface's stride may be wider.
        for (int y = 0; y < p.PixelHeight; ++y)
            std::memcpy(data + ptrdiff_t(y) * stride, p.Pixels.data() + size_t(y) * size_t(p.PixelWidth),
                        size_t(p.PixelWidth) * 4);
        cairo_surface_mark_dirty(s.get());
        cairo_save(cr);
        cairo_translate(cr, p.Left, p.Top);
        // The scale stretches the picture's pixels over its Width by Height cell in line
        // coordinates, and GOOD filtering smooths that resize.
        cairo_scale(cr, p.Width / p.PixelWidth, p.Height / p.PixelHeight);
        cairo_set_source_surface(cr, s.get(), 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        cairo_paint(cr);
        cairo_restore(cr);
    }
}

void DrawText(cairo_t* cr, const TextObject& obj, const CardView& view, FontFaces& faces)
{
    if (obj.Lines.empty())
        return;
    // PlaceTextLines gives each line's place and the scaled style, so the lines break and land
    // where the picture export puts them.
    const TextPlacement place = PlaceTextLines(obj, view);
    FontEngine& engine = FontEngine::Instance();
    for (const TextLinePlace& at : place.Lines) {
        // Each line is laid out again at draw time, so the LaidLine and its picture pixels live
        // only for this pass of the loop.
        const LaidLine line = engine.LayOutLine(place.Scaled, obj.Lines[at.Index]);
        cairo_save(cr);
        if (place.Vertical) {
            // The line turned clockwise, its cell's top edge along the box's right edge.
            cairo_translate(cr, double(at.X + place.LineHeight), double(at.Y));
            // After the move to X + LineHeight, a quarter turn points the line's x axis down and
            // its y axis to the left, so the cell hangs back across the box from that edge.
            cairo_rotate(cr, M_PI / 2);
        } else {
            cairo_translate(cr, double(at.X), double(at.Y));
        }
        DrawLine(cr, line, place.Scaled.Color, faces);
        cairo_restore(cr);
    }
}

} // namespace

// The device is the card's picture size, so text placed on it breaks as in the picture. scale is
// the larger units-per-pixel ratio, so neither side exceeds its pixel count: a 2540 by 1270 card
// at 1500 by 750 pixels gives scale ≈ 1.693 and a device of about 1500 by 750, never below 1 on a
// side.
Point CardDevice(const ObjManager& card, int pixelsPerInch)
{
    // Pixel counts are kept in 64 bits so a huge card is compared with MaxSide before anything is
    // narrowed.
    const int64_t w = CardPixels(card.CardWidth(), pixelsPerInch), h = CardPixels(card.CardHeight(), pixelsPerInch);
    if (w <= 0 || h <= 0 || w > Dib::MaxSide || h > Dib::MaxSide)
        throw Error("The card is too small or too large to be saved as a picture.");
    const double scale = std::max(double(card.CardWidth()) / double(w), double(card.CardHeight()) / double(h));
    return {std::max(1, int32_t(card.CardWidth() / scale)), std::max(1, int32_t(card.CardHeight() / scale))};
}

PdfCardPainter::PdfCardPainter() : fonts_(std::make_unique<Fonts>()) {}
PdfCardPainter::~PdfCardPainter() = default;

void PdfCardPainter::Draw(cairo_t* cr, const ObjManager& card, Point device, const PdfBox& box, int quarterTurns,
                          double bleed)
{
    // An empty card, device or box draws nothing and leaves the page as it was.
    if (card.Count() == 0 || device.x <= 0 || device.y <= 0 || box.Width <= 0 || box.Height <= 0)
        return;
    CardView view;
    view.CardExtent = {card.CardWidth(), card.CardHeight()};
    view.DeviceExtent = device;
    // Brings any integer quarterTurns into 0..3, so -1 becomes 3.
    const int turn = ((quarterTurns % 4) + 4) % 4;
    // The box's extent along the card's own width and height.
    const bool across = turn % 2 == 1;
    const double alongWidth = across ? box.Height : box.Width, alongHeight = across ? box.Width : box.Height;
    cairo_save(cr);
    // Each case moves the origin to the box corner where the card's top-left lands once rotated:
    // top-left, top-right, bottom-right or bottom-left for 0 to 3 clockwise quarter turns.
    switch (turn) {
    case 0: cairo_translate(cr, box.Left, box.Top); break;
    case 1: cairo_translate(cr, box.Left + box.Width, box.Top); break;
    case 2: cairo_translate(cr, box.Left + box.Width, box.Top + box.Height); break;
    default: cairo_translate(cr, box.Left, box.Top + box.Height); break;
    }
    cairo_rotate(cr, turn * M_PI / 2);
    // Scaling last maps device pixels into the box: device.x pixels across the card's width become
    // alongWidth points.
    cairo_scale(cr, alongWidth / device.x, alongHeight / device.y);
    const auto visible = [&](const CardObject& o) {
        // Sums in 64 bits so Left plus Width cannot overflow before the right and bottom edges are
        // narrowed to 32 bits.
        return view.IntersectsView(o.Left, o.Top, int32_t(int64_t(o.Left) + o.Width), int32_t(int64_t(o.Top) + o.Height));
    };
    // With bleed, a first object that is a picture is drawn before the card clip, the bleed turned
    // into device pixels: 8.5 points with 600 pixels across 283.46 points is about 18 pixels of
    // spill.
    if (bleed > 0 && card.Item(0)->Kind == KindImage && visible(*card.Item(0)))
        DrawPicture(cr, static_cast<const ImageObject&>(*card.Item(0)), view, bleed * device.x / alongWidth);
    // The rest is clipped to the card's device rectangle, so overhanging objects never reach the
    // bleed or a neighbouring panel.
    cairo_rectangle(cr, 0, 0, device.x, device.y);
    cairo_clip(cr);
    for (int32_t i = bleed > 0 ? 1 : 0; i < card.Count(); ++i) {
        const CardObject& o = *card.Item(i);
        if (!visible(o))
            continue;
        // Objects of other kinds are not drawn in the PDF.
        if (o.Kind == KindImage)
            DrawPicture(cr, static_cast<const ImageObject&>(o), view);
        else if (o.Kind == KindText)
            DrawText(cr, static_cast<const TextObject&>(o), view, *fonts_);
    }
    cairo_restore(cr);
}

// cairo writes the PDF through Write into the output file; once keep is set the bytes are also
// collected, and before counts those written earlier, so before plus written's size is the file's
// length.
struct PdfFile::Sink {
    OutputFile out;
    int error = 0;
    // What was written, kept while the pages' boxes are to be added.
    bool keep = false;
    std::string written;
    size_t before = 0; // bytes written before keeping them
    explicit Sink(const std::string& path) : out(path) {}

    static cairo_status_t Write(void* closure, const unsigned char* data, unsigned int length)
    {
        auto* sink = static_cast<Sink*>(closure);
        // A short write records errno for Finish's message and returns an error status, which
        // cairo keeps as the surface's status.
        if (std::fwrite(data, 1, length, sink->out.Stream()) != length) {
            sink->error = errno;
            return CAIRO_STATUS_WRITE_ERROR;
        }
        if (sink->keep)
            sink->written.append(reinterpret_cast<const char*>(data), length);
        else
            sink->before += length;
        return CAIRO_STATUS_SUCCESS;
    }
};

PdfFile::PdfFile(const std::string& path, PageSize first) : sink_(std::make_unique<Sink>(path)), size_(first)
{
    // The surface writes through Sink::Write with the sink as closure; the PdfFile owns the sink,
    // and the destructor destroys the surface before its members go.
    surface_ = cairo_pdf_surface_create_for_stream(Sink::Write, sink_.get(), first.Width, first.Height);
    cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATOR, "Morvaine");
    cr_ = cairo_create(surface_);
}

PdfFile::~PdfFile()
{
    if (cr_)
        cairo_destroy(cr_);
    if (surface_)
        cairo_surface_destroy(surface_);
}

void PdfFile::NextPage(PageSize size)
{
    // show_page closes the current page; a size set after it applies to the page that follows.
    cairo_show_page(cr_);
    // cairo cuts a page it was given the size of to whole points: a page of
    // the size it has keeps its own.
    if (size.Width != size_.Width || size.Height != size_.Height)
        cairo_pdf_surface_set_size(surface_, size.Width, size.Height);
    size_ = size;
    ++pages_;
}

void PdfFile::SetPageBoxes(const PdfBox& trim, const PdfBox& bleed)
{
    // From before the first page is written on: its object is looked for there.
    if (boxes_.empty() && pages_ != 1)
        return;
    // From here on every written byte is kept, because PageBoxesUpdate must find each page's
    // object in them.
    sink_->keep = true;
    // PDF user space has y upward from the page's bottom, so a box's top and bottom are flipped
    // against the page height: a box 10 points from the top and 280 high on a 300-point page runs
    // from 10 to 290.
    const auto userSpace = [&](const PdfBox& b, double (&out)[4]) {
        out[0] = b.Left;
        out[1] = size_.Height - b.Top - b.Height;
        out[2] = b.Left + b.Width;
        out[3] = size_.Height - b.Top;
    };
    // boxes_ grows to pages_ entries, and the last, the current page's, takes this call's boxes.
    boxes_.resize(pages_);
    userSpace(trim, boxes_.back().Trim);
    userSpace(bleed, boxes_.back().Bleed);
}

void PdfFile::Finish()
{
    // The last page is shown here, since only NextPage shows the ones before it.
    cairo_show_page(cr_);
    cairo_destroy(cr_);
    // Cleared so the destructor does not destroy the context a second time.
    cr_ = nullptr;
    // The faces are written out (subset) when the surface finishes.
    cairo_surface_finish(surface_);
    const cairo_status_t status = cairo_surface_status(surface_);
    // The sink's errno names the system's failure and is preferred; otherwise cairo's status text
    // is given.
    if (status != CAIRO_STATUS_SUCCESS)
        throw Error("Cannot write file \"" + sink_->out.Path() + "\". " +
                    (sink_->error ? std::strerror(sink_->error) : cairo_status_to_string(status)));
    // The update goes on only when every page has its boxes; PageBoxesUpdate may also return
    // empty, which appends nothing.
    if (!boxes_.empty() && boxes_.size() == pages_) {
        const std::string update = PageBoxesUpdate(sink_->written, boxes_, sink_->before);
        if (std::fwrite(update.data(), 1, update.size(), sink_->out.Stream()) != update.size())
            throw Error("Cannot write file \"" + sink_->out.Path() + "\". " + std::strerror(errno));
    }
    // Commit comes after every write, the boxes' update included.
    sink_->out.Commit();
}

void WriteCardPdf(const ObjManager& card, const std::string& path, int pixelsPerInch)
{
    // CardDevice runs first, so a card too small or too large raises Error before the file is
    // opened.
    const Point device = CardDevice(card, pixelsPerInch);
    const PageSize page = CardPageSize(card.CardWidth(), card.CardHeight());
    PdfFile file(path, page);
    // Its fonts stay open until the file is finished: the subsets are made then.
    PdfCardPainter painter;
    // One page, the box covering all of it, with no turn and no bleed.
    painter.Draw(file.Page(), card, device, {0, 0, page.Width, page.Height});
    file.Finish();
}

} // namespace morvaine
