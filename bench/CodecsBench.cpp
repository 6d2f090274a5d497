// SPDX-License-Identifier: GPL-3.0-or-later
// JPEG decoding and encoding of a 24 MP photo through the picture component,
// each beside the same work done with libjpeg-turbo's own API: the component
// should add no copies or conversions of its own.
#include "BenchData.h"

#include "codecs/TPMultiImage.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include <jpeglib.h>

namespace {

using morvaine::TPMultiImage;
using morvaine::bench::Photo24MP;

// Files in the temporary folder, removed when the run ends.
struct TempFiles {
    // Every path handed out is kept here so the destructor can delete the files.
    std::vector<std::string> paths;
    std::string Add(const std::string& name)
    {
        paths.push_back((std::filesystem::temp_directory_path() /
                         ("morvaine-bench-" + std::to_string(::getpid()) + "-" + name)).string());
        return paths.back();
    }
    ~TempFiles()
    {
        for (const std::string& p : paths)
            std::remove(p.c_str());
    }
};

TempFiles& Temp()
{
    // A function-local static is built on first use and destroyed at program exit, after all
    // benchmarks, which is when the files are removed.
    static TempFiles files;
    return files;
}

// The photo as a quality-90 JPEG file, written once.
const std::string& PhotoJpeg()
{
    // The file is written on the first call only, and both decode benchmarks then read the same
    // file.
    static const std::string path = [] {
        std::string p = Temp().Add("photo-q90.jpg");
        TPMultiImage writer;
        writer.SetPicture(Photo24MP());
        writer.JpegQuality = 90;
        writer.JpegSmoothing = 0;
        writer.SaveAsJpeg(p);
        return p;
    }();
    return path;
}

void BM_DecodeJpeg24MP(benchmark::State& state)
{
    const std::string& path = PhotoJpeg();
    for (auto _ : state) {
        // A fresh image is made each pass, so its allocation is part of the time, as the vector's
        // is on the libjpeg-turbo side.
        TPMultiImage image;
        image.LoadFromFile(path);
        benchmark::DoNotOptimize(image.Picture().Bits());
    }
}
BENCHMARK(BM_DecodeJpeg24MP)->Unit(benchmark::kMillisecond);

void BM_TurboDecodeJpeg24MP(benchmark::State& state)
{
    const std::string& path = PhotoJpeg();
    for (auto _ : state) {
        FILE* file = std::fopen(path.c_str(), "rb");
        jpeg_decompress_struct cinfo;
        jpeg_error_mgr err;
        cinfo.err = jpeg_std_error(&err);
        jpeg_create_decompress(&cinfo);
        jpeg_stdio_src(&cinfo, file);
        jpeg_read_header(&cinfo, TRUE);
        // JCS_EXT_BGR, a libjpeg-turbo extension, makes the library write three bytes per pixel in
        // B, G, R order, so no conversion pass follows.
        cinfo.out_color_space = JCS_EXT_BGR;
        jpeg_start_decompress(&cinfo);
        // Rows are packed with no padding and stored top-down.
        const size_t stride = size_t(cinfo.output_width) * 3;
        std::vector<uint8_t> pixels(stride * cinfo.output_height);
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW rows[16];
            // Up to 16 rows are read per call. output_scanline advances by what was actually read,
            // so a short read is simply asked for again; 4000 rows take 250 full batches.
            const JDIMENSION count = std::min<JDIMENSION>(16, cinfo.output_height - cinfo.output_scanline);
            for (JDIMENSION i = 0; i < count; ++i)
                rows[i] = pixels.data() + (cinfo.output_scanline + i) * stride;
            jpeg_read_scanlines(&cinfo, rows, count);
        }
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        std::fclose(file);
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_TurboDecodeJpeg24MP)->Unit(benchmark::kMillisecond);

void BM_EncodeJpeg24MP(benchmark::State& state)
{
    // Quality 25 and smoothing 5 match the jpeg_set_quality and smoothing_factor values of the
    // libjpeg-turbo encoder below, so both sides do the same work.
    const std::string path = Temp().Add("encode.jpg");
    TPMultiImage image;
    image.SetPicture(Photo24MP());
    image.JpegQuality = 25;
    image.JpegSmoothing = 5;
    for (auto _ : state)
        image.SaveAsJpeg(path);
}
BENCHMARK(BM_EncodeJpeg24MP)->Unit(benchmark::kMillisecond);

void BM_TurboEncodeJpeg24MP(benchmark::State& state)
{
    const std::string path = Temp().Add("turbo-encode.jpg");
    // The same pixels in a plain top-down BGR buffer.
    const morvaine::Dib& photo = Photo24MP();
    const size_t stride = size_t(photo.Width()) * 3;
    // The buffer is built before timing, so only compression is measured.
    std::vector<uint8_t> pixels(stride * size_t(photo.Height()));
    for (int y = 0; y < photo.Height(); ++y)
        std::copy_n(photo.Row(y), stride, pixels.data() + size_t(y) * stride);
    for (auto _ : state) {
        FILE* file = std::fopen(path.c_str(), "wb");
        jpeg_compress_struct cinfo;
        jpeg_error_mgr err;
        cinfo.err = jpeg_std_error(&err);
        jpeg_create_compress(&cinfo);
        jpeg_stdio_dest(&cinfo, file);
        cinfo.image_width = JDIMENSION(photo.Width());
        cinfo.image_height = JDIMENSION(photo.Height());
        cinfo.input_components = 3;
        cinfo.in_color_space = JCS_EXT_BGR;
        // jpeg_set_defaults needs in_color_space set first, which is why the four fields above
        // come before it.
        jpeg_set_defaults(&cinfo);
        // TRUE forces baseline-compatible quantization tables, with values capped at 255.
        jpeg_set_quality(&cinfo, 25, TRUE);
        cinfo.smoothing_factor = 5;
        // TRUE writes a complete datastream with all tables.
        jpeg_start_compress(&cinfo, TRUE);
        while (cinfo.next_scanline < cinfo.image_height) {
            JSAMPROW rows[16];
            // The same batching as the decoder: next_scanline advances by what was written.
            const JDIMENSION count = std::min<JDIMENSION>(16, cinfo.image_height - cinfo.next_scanline);
            for (JDIMENSION i = 0; i < count; ++i)
                rows[i] = pixels.data() + (cinfo.next_scanline + i) * stride;
            jpeg_write_scanlines(&cinfo, rows, count);
        }
        jpeg_finish_compress(&cinfo);
        jpeg_destroy_compress(&cinfo);
        std::fclose(file);
    }
}
BENCHMARK(BM_TurboEncodeJpeg24MP)->Unit(benchmark::kMillisecond);

} // namespace
