// PNG decoder on libpng. libpng reports errors by longjmp, so the decoding function keeps
// every C++ object it owns outside the part that can be jumped over.
#include "assets/PngDecoder.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <png.h>

namespace {

// Deflate turns one compressed byte into at most 1032 bytes (a 258-byte match in two bits).
constexpr std::uint64_t MaxInflateRatio = 1032;
// The most memory libpng may take for one ancillary chunk; real text and ICC chunks are a few
// kilobytes.
constexpr png_alloc_size_t MaxChunkBytes = 8 * 1024 * 1024;

struct TPngSource {
    const std::uint8_t* Data;
    std::size_t Size;
    std::size_t Position;
    char Error[256];    // libpng's message for the last error
    bool OverUserLimit; // libpng warned that the header exceeds png_set_user_limits
};

void ReadFromMemory(png_structp png, png_bytep target, png_size_t count) {
    auto* source = static_cast<TPngSource*>(png_get_io_ptr(png));
    if (source->Size - source->Position < count)
        png_error(png, "data ends before the image is complete");
    std::memcpy(target, source->Data + source->Position, count);
    source->Position += count;
}

void OnError(png_structp png, png_const_charp message) {
    auto* source = static_cast<TPngSource*>(png_get_error_ptr(png));
    std::snprintf(source->Error, sizeof source->Error, "%s", message);
    png_longjmp(png, 1);
}

// Warnings are benign (the image still decodes), except the one that comes before libpng's
// "Invalid IHDR data" error for an image beyond the user limits.
void OnWarning(png_structp png, png_const_charp message) {
    if (std::strstr(message, "exceeds user limit") != nullptr)
        static_cast<TPngSource*>(png_get_error_ptr(png))->OverUserLimit = true;
}

// The first chunk whose declared length runs past the end of the data, as a message; empty
// when every chunk up to IEND (or the end) fits. libpng allocates a text chunk's declared
// length before it reads the chunk, so a 300-byte file declaring a 2 GB tEXt chunk made it
// allocate 2 GB; no chunk can hold more than the data that follow it.
std::string ChunkBeyondTheData(const std::uint8_t* data, std::size_t size) {
    std::size_t at = 8; // after the signature: length, type, data, CRC of each chunk
    while (size - at >= 8) {
        const std::uint64_t length = (std::uint64_t{data[at]} << 24) | (std::uint64_t{data[at + 1]} << 16) |
                                     (std::uint64_t{data[at + 2]} << 8) | data[at + 3];
        const std::string type(reinterpret_cast<const char*>(data + at + 4), 4);
        if (length + 12 > size - at) {
            std::string printable;
            for (char c : type)
                printable += (c >= 0x20 && c < 0x7F) ? c : '?';
            return "chunk '" + printable + "' at byte " + std::to_string(at) + " declares " +
                   std::to_string(length) + " bytes, more than the " + std::to_string(size - at - 8) +
                   " bytes after its header";
        }
        if (type == "IEND")
            break;
        at += static_cast<std::size_t>(length) + 12;
    }
    return {};
}

struct TPngHeader {
    png_uint_32 Width = 0, Height = 0;
    std::size_t RawRowBytes = 0;
};

// Everything that libpng can jump out of. Returns false with source.Error set on failure.
// `prepare` is called once the header is known and sizes `pixels`; it returns false to stop.
bool DecodeWithLibpng(TPngSource& source, TPngHeader& header, std::vector<png_bytep>& rows,
                      bool (*prepare)(const TPngHeader&, std::vector<png_bytep>&, void*), void* context) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, OnError, OnWarning);
    if (png == nullptr) {
        std::snprintf(source.Error, sizeof source.Error, "libpng could not start");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        std::snprintf(source.Error, sizeof source.Error, "libpng could not start");
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    // libpng's own limits: it refuses a larger image in the header, before allocating rows,
    // and an ancillary chunk (text, colour profile) that would inflate to more than 8 MB.
    png_set_user_limits(png, MaxImageSide, MaxImageSide);
    png_set_chunk_malloc_max(png, MaxChunkBytes);
    png_set_read_fn(png, &source, ReadFromMemory);
    png_read_info(png, info);

    int bitDepth = 0, colourType = 0, interlace = 0;
    png_get_IHDR(png, info, &header.Width, &header.Height, &bitDepth, &colourType, &interlace, nullptr,
                 nullptr);
    header.RawRowBytes = png_get_rowbytes(png, info);

    if (colourType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colourType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    if (bitDepth == 16)
        png_set_scale_16(png); // rounds, as other decoders do, rather than dropping the low byte
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    png_set_bgr(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER); // only takes effect where there is no alpha
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != static_cast<std::size_t>(header.Width) * 4)
        png_error(png, "unexpected row layout after conversion");

    if (!prepare(header, rows, context)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

struct TPrepareContext {
    TDecodedImage* Image;
    std::size_t FileSize;
    std::string Refusal; // set when the header asks for more than the data can give
};

bool Prepare(const TPngHeader& header, std::vector<png_bytep>& rows, void* context) {
    auto* prepare = static_cast<TPrepareContext*>(context);
    if (header.Width > MaxImageSide || header.Height > MaxImageSide) {
        prepare->Refusal = "size " + std::to_string(header.Width) + " x " + std::to_string(header.Height) +
                           " is larger than " + std::to_string(MaxImageSide);
        return false;
    }
    // Each row is stored with one filter byte in front.
    const std::uint64_t rawBytes = (static_cast<std::uint64_t>(header.RawRowBytes) + 1) * header.Height;
    if (rawBytes > MaxInflateRatio * prepare->FileSize ||
        !WithinPixelBudget(header.Width, header.Height, prepare->FileSize)) {
        prepare->Refusal = "size " + std::to_string(header.Width) + " x " + std::to_string(header.Height) +
                           " needs " + std::to_string(rawBytes) + " bytes of pixel data, more than " +
                           std::to_string(prepare->FileSize) + " bytes of PNG can hold";
        return false;
    }
    TDecodedImage& image = *prepare->Image;
    image.Width = static_cast<int>(header.Width);
    image.Height = static_cast<int>(header.Height);
    image.Layout = TPixelLayout::BGRA;
    const std::size_t rowBytes = static_cast<std::size_t>(header.Width) * 4;
    try {
        image.Pixels.assign(rowBytes * header.Height, 0);
        rows.resize(header.Height);
    } catch (const std::bad_alloc&) {
        // libpng's state is freed by the caller when this returns false.
        prepare->Refusal = "image needs more memory than is free";
        return false;
    }
    for (png_uint_32 y = 0; y < header.Height; ++y) // picture row y (from the top) goes to the bottom-up slot
        rows[y] = image.Pixels.data() + rowBytes * (header.Height - 1 - y);
    return true;
}

} // namespace

TDecodedImage DecodePNG(const std::uint8_t* data, std::size_t size, const std::string& fileName) {
    if (size < 8 || png_sig_cmp(data, 0, 8) != 0)
        throw EImageError(TImageFault::Unsupported, fileName, "PNG signature missing: not a PNG file");
    if (const std::string beyond = ChunkBeyondTheData(data, size); !beyond.empty())
        throw EImageError(TImageFault::Malformed, fileName, "PNG " + beyond);
    TDecodedImage image;
    TPngSource source{data, size, 0, {}, false};
    TPngHeader header;
    std::vector<png_bytep> rows;
    TPrepareContext context{&image, size, {}};
    if (DecodeWithLibpng(source, header, rows, Prepare, &context))
        return image;
    if (!context.Refusal.empty())
        throw EImageError(TImageFault::TooLarge, fileName, "PNG " + context.Refusal);
    if (source.OverUserLimit) {
        // libpng stopped inside the header chunk, whose size fields it had read: bytes 16 to 23.
        const auto bigEndian = [&](std::size_t at) {
            return (std::uint32_t{data[at]} << 24) | (std::uint32_t{data[at + 1]} << 16) |
                   (std::uint32_t{data[at + 2]} << 8) | data[at + 3];
        };
        throw EImageError(TImageFault::TooLarge, fileName,
                          "PNG size " + std::to_string(bigEndian(16)) + " x " +
                              std::to_string(bigEndian(20)) + " is larger than " +
                              std::to_string(MaxImageSide));
    }
    throw EImageError(TImageFault::Malformed, fileName,
                      "PNG cannot be decoded: " + std::string(source.Error) + " (at byte " +
                          std::to_string(source.Position) + ")");
}
