// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/Dib.h"

#include <string>

namespace morvaine {

// The gateway to picture files: turns a file name into a 24-bit bitmap (with
// a transparency mask where the file has one) and writes bitmaps as JPEG or
// PNG. Failures raise Error with the codec's own message; the picture held
// before a failed load stays as it was.
class TPMultiImage {
public:
    // Shown when a codec fails in a way it does not report itself.
    static constexpr const char* CodecExceptionText =
        "An exception error occured in the imagelib dll. We recommend to exit the application and to restart it "
        "by clicking its icon!";

    // JPEG writing: quality 1..100 and libjpeg's smoothing factor 0..100, as
    // the main window uses them.
    int JpegQuality = 25;
    int JpegSmoothing = 5;
    // Page of a multi-page TIFF file, clamped to the pages the file has.
    int TiffPage = 0;

    // The file the picture came from; "" when there is none.
    const std::string& ImageName() const { return imageName_; }
    // Loads the named file, or clears the picture for "".
    void SetImageName(const std::string& name);

    // Picks the reader by the file's extension; other extensions are typed
    // from the file's first bytes.
    void LoadFromFile(const std::string& path);
    void SaveAsJpeg(const std::string& path) const;
    // Lossless; a non-empty mask becomes the alpha channel.
    void SaveAsPng(const std::string& path) const;
    void Clear();

    Dib& Picture() { return picture_; }
    const Dib& Picture() const { return picture_; }
    // Hands the component a bitmap to save; the mask becomes empty.
    void SetPicture(Dib picture);
    // One bit a pixel, white (1) where the picture is at least half opaque;
    // empty when the picture is opaque.
    const Dib& Mask() const { return mask_; }

private:
    std::string imageName_;
    Dib picture_;
    Dib mask_;
};

} // namespace morvaine
