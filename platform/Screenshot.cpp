// Back-buffer read-back and the PNG writer on libpng.
#include "platform/Screenshot.h"

#include "base/FileBytes.h"

#include <GL/gl.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <string>

// A zero or negative size gives an empty picture with Width and Height 0 and no pixels.
TScreenshot ReadBackBuffer(int width, int height) {
    TScreenshot picture;
    if (width <= 0 || height <= 0)
        return picture;
    picture.Width = width;
    picture.Height = height;
    // Three bytes per pixel, e.g. width 1024 gives 3072 bytes per row; the product is taken in
    // size_t so large sizes do not overflow int.
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    std::vector<std::uint8_t> bottomUp(rowBytes * height);
    // The caller's pack settings are saved and restored around the read. Alignment 1 keeps rows
    // unpadded so they match rowBytes: width 5 gives 15 bytes, which alignment 4 would pad to 16.
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, bottomUp.data());
    glPopClientAttrib();
    picture.Rgb.resize(bottomUp.size());
    // GL returns rows bottom-up, so output row 0 comes from GL row height - 1.
    for (int row = 0; row < height; ++row)
        std::copy_n(bottomUp.begin() + (height - 1 - row) * rowBytes, rowBytes,
                    picture.Rgb.begin() + row * rowBytes);
    return picture;
}

namespace {

// Collects the encoded file in memory; AppendBytes is libpng's write callback and receives this
// object through the io pointer.
struct TPngOutput {
    std::vector<std::uint8_t> Bytes;
};

void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* output = static_cast<TPngOutput*>(png_get_io_ptr(png));
    output->Bytes.insert(output->Bytes.end(), data, data + length);
}

// Nothing to flush, because the bytes only go to memory.
void FlushNothing(png_structp) {}

[[noreturn]] void PngError(png_structp png, png_const_charp message) {
    // libpng must not return from here; the jump leads back to the setjmp below.
    std::fprintf(stderr, "PNG writer: %s\n", message);
    png_longjmp(png, 1);
}

// Warnings are dropped; only errors stop the encoding.
void PngWarning(png_structp, png_const_charp) {}

// Kept free of C++ objects: libpng reports errors by longjmp back into this frame.
bool EncodePng(int width, int height, png_bytep* rows, TPngOutput* output) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    // setjmp returns nonzero when PngError jumps back, and both structs are freed on that path
    // too.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, output, AppendBytes, FlushNothing);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_rows(png, info, rows);
    // The identity transform writes the rows exactly as given: 8-bit RGB, top to bottom.
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

void WritePngFile(const std::filesystem::path& path, const TScreenshot& picture) {
    const std::size_t rowBytes = static_cast<std::size_t>(picture.Width) * 3;
    // The pixel count must match the size exactly, e.g. a 2x2 picture needs 12 bytes.
    if (picture.Width <= 0 || picture.Height <= 0 || picture.Rgb.size() != rowBytes * picture.Height)
        throw EFileError("PNG [" + path.string() + "]: no picture to write");
    std::vector<png_bytep> rows(picture.Height);
    for (int row = 0; row < picture.Height; ++row)
        rows[row] = const_cast<png_bytep>(picture.Rgb.data() + row * rowBytes);
    TPngOutput output;
    if (!EncodePng(picture.Width, picture.Height, rows.data(), &output))
        throw EFileError("PNG [" + path.string() + "]: cannot encode the picture");
    // The file is touched only after encoding succeeded, so an encoding failure leaves any
    // existing file as it was.
    WriteFileReplacing(path, output.Bytes);
}

std::filesystem::path NextNumberedPath(const std::filesystem::path& folder, const std::string& extension) {
    int highest = 0;
    std::error_code error;
    const std::size_t fixed = 8 + extension.size(); // "vorkatt-" and the extension
    // With the error_code overload a missing or unreadable folder yields no entries, so numbering
    // starts at 0001.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        // vorkatt-NNNN<extension> with any number of digits
        if (name.size() < fixed + 1 || name.rfind("vorkatt-", 0) != 0 ||
            name.substr(name.size() - extension.size()) != extension)
            continue;
        const std::string digits = name.substr(8, name.size() - fixed);
        // At most nine digits keeps std::stoi and highest + 1 within int.
        if (digits.empty() || digits.size() > 9 ||
            digits.find_first_not_of("0123456789") != std::string::npos)
            continue;
        highest = std::max(highest, std::stoi(digits));
    }
    char number[16];
    // Padded to at least four digits: highest 12 gives "0013", and 9999 gives "10000".
    std::snprintf(number, sizeof number, "%04d", highest + 1);
    return folder / ("vorkatt-" + std::string(number) + extension);
}

std::filesystem::path NextScreenshotPath(const std::filesystem::path& folder) {
    return NextNumberedPath(folder, ".png");
}
