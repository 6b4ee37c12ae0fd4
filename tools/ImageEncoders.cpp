// Image encoders. libpng and libjpeg report errors by longjmp; the functions that call them
// keep no objects with destructors between setjmp and the library calls.
#include "tools/ImageEncoders.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <jpeglib.h>
#include <png.h>
#include <squish.h>

namespace {

// Low byte first: 54 written as four bytes gives 0x36, 0, 0, 0.
void AppendLittleEndian(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// ---- PNG ----

struct TPngWriteState {
    // Destination of the encoded file; PngWrite appends to it.
    std::vector<std::uint8_t>* Out;
    // Filled by PngError, truncated to fit by snprintf.
    char Message[200];
};

// libpng hands over the encoded stream in pieces, and each piece is appended, so the whole file
// ends up in memory.
void PngWrite(png_structp png, png_bytep data, png_size_t length) {
    auto* state = static_cast<TPngWriteState*>(png_get_io_ptr(png));
    state->Out->insert(state->Out->end(), data, data + length);
}

// Nothing is buffered outside the vector, so there is nothing to flush.
void PngFlush(png_structp) {}

// Keeps the text, then jumps back to the setjmp in WritePng. libpng requires an error handler not
// to return.
void PngError(png_structp png, png_const_charp message) {
    auto* state = static_cast<TPngWriteState*>(png_get_error_ptr(png));
    std::snprintf(state->Message, sizeof state->Message, "%s", message);
    png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

// Returns false with state.Message set when libpng failed.
bool WritePng(TPngWriteState& state, png_bytep* rows, int width, int height, bool alpha) {
    // The state is passed as the error pointer so that PngError can reach Message.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, PngError, PngWarning);
    if (!png) {
        std::snprintf(state.Message, sizeof state.Message, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    // setjmp must run before any libpng call that can fail. Both the failed-info case and a later
    // longjmp land here and free the structures.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &state, PngWrite, PngFlush);
    // Eight bits per channel, with RGBA or RGB matching the 4 or 3 bytes per pixel that EncodePNG
    // packed.
    png_set_IHDR(png, info, width, height, 8, alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // The rows are top first, which is PNG's own order, so no flip is needed.
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// ---- JPEG ----

struct TJpegError {
    // Manager must stay the first member: libjpeg only knows info->err, which points at it, and
    // JpegErrorExit casts that pointer back to the whole struct.
    jpeg_error_mgr Manager;
    std::jmp_buf Jump;
};

// Replaces libjpeg's default error_exit, which ends the process, with a jump back to WriteJpeg.
void JpegErrorExit(j_common_ptr info) {
    auto* error = reinterpret_cast<TJpegError*>(info->err);
    std::longjmp(error->Jump, 1);
}

// Returns false with `message` filled when libjpeg failed. `out` receives malloc'ed bytes.
bool WriteJpeg(const std::uint8_t* rgb, int width, int height, int quality, unsigned char** out,
               unsigned long* outSize, char (&message)[JMSG_LENGTH_MAX]) {
    jpeg_compress_struct info;
    TJpegError error;
    info.err = jpeg_std_error(&error.Manager);
    error.Manager.error_exit = JpegErrorExit;
    // A longjmp returns here with the failing compress object. Its message is formatted into the
    // caller's buffer before the object is destroyed.
    if (setjmp(error.Jump)) {
        (*info.err->format_message)(reinterpret_cast<j_common_ptr>(&info), message);
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    // libjpeg allocates and grows the buffer itself with malloc. *out and *outSize hold the final
    // bytes after jpeg_finish_compress.
    jpeg_mem_dest(&info, out, outSize);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // jpeg_set_defaults reads in_color_space, so the colour space and component count must be set
    // before it.
    jpeg_set_defaults(&info);
    // TRUE forces baseline, which keeps quantisation tables within 8-bit values.
    jpeg_set_quality(&info, quality, TRUE);
    // Builds Huffman tables from the image for a smaller file, at the cost of an extra pass.
    info.optimize_coding = TRUE;
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // Row pointers point at the packed RGB, three bytes a pixel. The const_cast only satisfies
        // the JSAMPROW type, and libjpeg reads the samples.
        JSAMPROW row = const_cast<JSAMPROW>(rgb + static_cast<std::size_t>(info.next_scanline) * width * 3);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

// ---- TGA ----

void AppendTgaPixel(std::vector<std::uint8_t>& out, const std::uint8_t* rgba, bool alpha) {
    out.push_back(rgba[2]); // stored B, G, R(, A)
    out.push_back(rgba[1]);
    out.push_back(rgba[0]);
    if (alpha)
        out.push_back(rgba[3]);
}

// Without alpha only three bytes are compared, so pixels that differ only in alpha still join one
// run.
bool SamePixel(const std::uint8_t* a, const std::uint8_t* b, bool alpha) {
    return std::memcmp(a, b, alpha ? 4 : 3) == 0;
}

// ---- DDS ----

bool IsPowerOfTwo(int n) {
    // n & (n - 1) clears the lowest set bit: 256 gives 0, but 96 gives 64.
    return n > 0 && (n & (n - 1)) == 0;
}

int SquishFlags(EDxtFormat format) {
    // Range fit: on these textures its error is within a quarter of cluster fit's (RMS 2.0 against
    // 1.6 of 255 on the skin) at a twelfth of the time.
    return (format == EDxtFormat::Dxt1 ? squish::kDxt1 : squish::kDxt5) | squish::kColourRangeFit;
}

// DXT1 is stored opaque: libsquish would turn pixels with alpha below one half into
// transparent black, which the skin must never show.
TImage Opaque(const TImage& image) {
    // Only the alpha bytes change; colours are copied as they are.
    TImage opaque = image;
    for (std::size_t i = 3; i < opaque.Pixels().size(); i += 4)
        opaque.Pixels()[i] = 255;
    return opaque;
}

std::vector<std::uint8_t> CompressLevel(const TImage& source, EDxtFormat format) {
    const int flags = SquishFlags(format);
    // For DXT1 the conditional yields a temporary opaque copy. Binding it to the const reference
    // keeps it alive until the function returns.
    const TImage& level = format == EDxtFormat::Dxt1 ? Opaque(source) : source;
    // libsquish gives the size of the block data: 8 bytes per 4 x 4 block for DXT1 and 16 for
    // DXT5.
    std::vector<std::uint8_t> blocks(
        static_cast<std::size_t>(squish::GetStorageRequirements(level.Width(), level.Height(), flags)));
    squish::CompressImage(level.Pixels().data(), level.Width(), level.Height(), blocks.data(), flags);
    return blocks;
}

} // namespace

// Without alpha, each RGBA pixel is cut to its first three bytes so rows match PNG_COLOR_TYPE_RGB.
std::vector<std::uint8_t> EncodePNG(const TImage& image, bool alpha) {
    const int channels = alpha ? 4 : 3;
    std::vector<std::uint8_t> packed(static_cast<std::size_t>(image.Width()) * image.Height() * channels);
    for (std::size_t i = 0, n = static_cast<std::size_t>(image.Width()) * image.Height(); i < n; ++i)
        std::memcpy(&packed[i * channels], &image.Pixels()[i * 4], channels);
    // The row pointers point into packed, which must outlive WritePng.
    std::vector<png_bytep> rows(image.Height());
    for (int y = 0; y < image.Height(); ++y)
        rows[y] = &packed[static_cast<std::size_t>(y) * image.Width() * channels];

    std::vector<std::uint8_t> out;
    // The empty braces zero Message, so a failure without text still yields an ending string.
    TPngWriteState state{&out, {}};
    if (!WritePng(state, rows.data(), image.Width(), image.Height(), alpha))
        throw EImageEncodeError(std::string("PNG encoding failed: ") + state.Message);
    return out;
}

// JPEG has no alpha, so only R, G and B are kept.
std::vector<std::uint8_t> EncodeJPEG(const TImage& image, int quality) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(image.Width()) * image.Height() * 3);
    for (std::size_t i = 0, n = static_cast<std::size_t>(image.Width()) * image.Height(); i < n; ++i)
        std::memcpy(&rgb[i * 3], &image.Pixels()[i * 4], 3);

    // A null buffer and zero size let jpeg_mem_dest allocate the output.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    char message[JMSG_LENGTH_MAX] = {};
    const bool written =
        WriteJpeg(rgb.data(), image.Width(), image.Height(), quality, &buffer, &size, message);
    std::vector<std::uint8_t> out;
    if (written)
        out.assign(buffer, buffer + size);
    // Freed on both paths before any throw, so a failed encode does not leak the buffer; freeing a
    // null pointer does nothing.
    std::free(buffer);
    if (!written)
        throw EImageEncodeError(std::string("JPEG encoding failed: ") + message);
    return out;
}

std::vector<std::uint8_t> EncodeTGA(const TImage& image, bool alpha) {
    // The header stores width and height in 16 bits each.
    if (image.Width() > 0xFFFF || image.Height() > 0xFFFF)
        throw EImageEncodeError("TGA: picture larger than 65535 pixels");
    std::vector<std::uint8_t> out;
    out.push_back(0);              // no image ID
    out.push_back(0);              // no colour map
    // Image type 10 is run-length true colour, so every row below is written as packets.
    out.push_back(10);             // run-length true-colour
    out.insert(out.end(), 5, 0);   // colour-map specification
    AppendLittleEndian(out, 0, 2); // x origin
    AppendLittleEndian(out, 0, 2); // y origin
    AppendLittleEndian(out, static_cast<std::uint32_t>(image.Width()), 2);
    AppendLittleEndian(out, static_cast<std::uint32_t>(image.Height()), 2);
    out.push_back(alpha ? 32 : 24);
    out.push_back(alpha ? 8 : 0); // alpha bits; origin bits 0: lower left, rows bottom-up

    const int width = image.Width();
    // Rows go from the bottom of the picture up to match the lower-left origin in the descriptor
    // byte.
    for (int y = image.Height() - 1; y >= 0; --y) {
        const std::uint8_t* row = &image.Pixels()[static_cast<std::size_t>(y) * width * 4];
        auto pixel = [&](int x) { return row + static_cast<std::size_t>(x) * 4; };
        int x = 0;
        // Packets never cross a row's end, because both loops stop at width.
        while (x < width) {
            int run = 1;
            // A run packet counts up to 128 equal pixels, the most that 7 bits of count minus one
            // can hold.
            while (x + run < width && run < 128 && SamePixel(pixel(x), pixel(x + run), alpha))
                ++run;
            if (run >= 2) {
                // The set high bit marks a run, and the low bits hold run - 1: three equal pixels
                // give 130, followed by one pixel.
                out.push_back(static_cast<std::uint8_t>(128 + run - 1));
                AppendTgaPixel(out, pixel(x), alpha);
                x += run;
                continue;
            }
            // Raw packet: up to the next pair of equal pixels, at most 128 pixels.
            int count = 1;
            // A raw packet stops before a pair of equal pixels, so that pair can start a run. For
            // A A A B C D D this gives a run of 3 (130 A), then raw 1, B, C, then 129 D.
            while (x + count < width && count < 128 &&
                   !(x + count + 1 < width && SamePixel(pixel(x + count), pixel(x + count + 1), alpha)))
                ++count;
            // A raw header is count - 1 with the high bit clear, followed by count pixels.
            out.push_back(static_cast<std::uint8_t>(count - 1));
            for (int i = 0; i < count; ++i)
                AppendTgaPixel(out, pixel(x + i), alpha);
            x += count;
        }
    }
    return out;
}

std::vector<std::uint8_t> EncodeBMP(const TImage& image) {
    // 24-bit BMP rows are padded to 4 bytes. With the width a multiple of 4, width * 3 needs no
    // padding (256 gives 768 bytes); a width of 6 would need 2 pad bytes per row.
    if (image.Width() % 4 != 0)
        throw EImageEncodeError("BMP: the width must be a multiple of 4 (rows are stored unpadded)");
    const std::uint32_t dataSize = static_cast<std::uint32_t>(image.Width()) * image.Height() * 3;
    std::vector<std::uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    // 54 is the 14-byte file header plus the 40-byte information header, so the pixels start right
    // after them.
    AppendLittleEndian(out, 54 + dataSize, 4); // file size
    AppendLittleEndian(out, 0, 4);             // reserved
    AppendLittleEndian(out, 54, 4);            // pixel data offset
    AppendLittleEndian(out, 40, 4);            // information header size
    AppendLittleEndian(out, static_cast<std::uint32_t>(image.Width()), 4);
    AppendLittleEndian(out, static_cast<std::uint32_t>(image.Height()), 4); // positive: bottom-up
    AppendLittleEndian(out, 1, 2);                                          // planes
    AppendLittleEndian(out, 24, 2);                                         // bits per pixel
    AppendLittleEndian(out, 0, 4);                                          // uncompressed
    AppendLittleEndian(out, dataSize, 4);
    AppendLittleEndian(out, 2835, 4); // 72 dpi
    AppendLittleEndian(out, 2835, 4);
    AppendLittleEndian(out, 0, 4); // colours used: no colour table
    AppendLittleEndian(out, 0, 4); // important colours
    // Bottom row first to match the positive height, each pixel stored as B, G, R with alpha
    // dropped.
    for (int y = image.Height() - 1; y >= 0; --y)
        for (int x = 0; x < image.Width(); ++x) {
            const std::uint8_t* p = &image.Pixels()[(static_cast<std::size_t>(y) * image.Width() + x) * 4];
            out.push_back(p[2]);
            out.push_back(p[1]);
            out.push_back(p[0]);
        }
    return out;
}

std::vector<std::uint8_t> EncodeDDS(const TImage& image, EDxtFormat format) {
    // Each mipmap level halves both sides down to 1 x 1, which only powers of two do evenly.
    if (!IsPowerOfTwo(image.Width()) || !IsPowerOfTwo(image.Height()))
        throw EImageEncodeError("DDS: sides must be powers of two for a full mipmap chain");
    // One level per halving of the larger side plus the full one: 256 x 128 gives 9 levels, with
    // the smaller side held at 1 once it gets there.
    int levels = 1;
    for (int side = std::max(image.Width(), image.Height()); side > 1; side /= 2)
        ++levels;

    // Level 0 is compressed first because the header records its byte count.
    std::vector<std::uint8_t> level0 = CompressLevel(image, format);
    std::vector<std::uint8_t> out;
    AppendLittleEndian(out, 0x20534444, 4); // "DDS "
    AppendLittleEndian(out, 124, 4);        // header size
    // caps, height, width, pixel format, mipmap count, linear size
    AppendLittleEndian(out, 0x1 | 0x2 | 0x4 | 0x1000 | 0x20000 | 0x80000, 4);
    AppendLittleEndian(out, static_cast<std::uint32_t>(image.Height()), 4);
    AppendLittleEndian(out, static_cast<std::uint32_t>(image.Width()), 4);
    AppendLittleEndian(out, static_cast<std::uint32_t>(level0.size()), 4); // bytes of level 0
    AppendLittleEndian(out, 0, 4);                                         // depth
    // Must agree with the number of levels appended below, or a reader would look past the data or
    // miss levels.
    AppendLittleEndian(out, static_cast<std::uint32_t>(levels), 4);
    out.insert(out.end(), 11 * 4, 0); // reserved
    AppendLittleEndian(out, 32, 4);   // pixel format size
    AppendLittleEndian(out, 0x4, 4);  // four-character code
    out.push_back('D');
    out.push_back('X');
    out.push_back('T');
    out.push_back(format == EDxtFormat::Dxt1 ? '1' : '5');
    out.insert(out.end(), 5 * 4, 0);                     // bit count and masks: unused for DXT
    AppendLittleEndian(out, 0x1000 | 0x400000 | 0x8, 4); // texture, mipmap, complex
    out.insert(out.end(), 4 * 4, 0);                     // caps 2..4, reserved

    out.insert(out.end(), level0.begin(), level0.end());
    TImage level = image;
    // Each level is downsampled from the level before it, not from the original, and compressed
    // with the same format.
    for (int i = 1; i < levels; ++i) {
        level = level.Downsampled();
        const std::vector<std::uint8_t> blocks = CompressLevel(level, format);
        out.insert(out.end(), blocks.begin(), blocks.end());
    }
    return out;
}

// Returns what the compressed texture decodes to. A DXT1 result is opaque everywhere, because
// CompressLevel compressed an opaque copy.
TImage DxtRoundTrip(const TImage& image, EDxtFormat format) {
    const std::vector<std::uint8_t> blocks = CompressLevel(image, format);
    TImage decoded(image.Width(), image.Height());
    // Decoding only needs the format flag; the fit flag from SquishFlags matters only when
    // compressing.
    squish::DecompressImage(decoded.Pixels().data(), image.Width(), image.Height(), blocks.data(),
                            format == EDxtFormat::Dxt1 ? squish::kDxt1 : squish::kDxt5);
    return decoded;
}
