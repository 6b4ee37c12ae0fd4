// JPEG decoder on libjpeg-turbo. libjpeg reports errors through a callback that must not
// return, so it longjmps back; the decoding function keeps its C++ objects outside the part
// that can be jumped over.
#include "assets/JpegDecoder.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
// jpeglib.h needs FILE and size_t declared first.
#include <jerror.h>
#include <jpeglib.h>

namespace {

// Every 8 x 8 block costs at least one bit of Huffman code, so a byte of JPEG describes at
// most 512 pixels; twice that leaves room for rounding. (Arithmetic-coded images of a single
// colour can go beyond; they are refused rather than trusted.)
constexpr std::uint64_t MaxPixelsPerByte = 1024;
// Progressive images are decoded scan by scan; real encoders write at most a few dozen.
// A crafted file with thousands of tiny scans would take minutes to decode.
constexpr int MaxScans = 500;
// libjpeg's own working memory: a progressive image keeps all its coefficients (2 bytes per
// sample, 6 MB per megapixel of 4:4:4 colour), so this admits progressive images up to about
// 10 megapixels. Beyond it libjpeg would need a backing store, which it reports as an error.
constexpr long MaxLibjpegMemory = 64L * 1024 * 1024;

// Where the image ends: the byte after its end-of-image marker (FF D9), found by walking the
// marker segments and the entropy-coded data of each scan, or `size` when the data end first.
// Bytes after the marker (padding, appended files) describe no pixels.
std::size_t EndOfImage(const std::uint8_t* data, std::size_t size) {
    std::size_t at = 2; // after the start-of-image marker
    while (at + 1 < size) {
        if (data[at] != 0xFF)
            return size; // not at a marker: let libjpeg judge the data
        const std::uint8_t marker = data[at + 1];
        if (marker == 0xFF) { // fill byte before a marker
            ++at;
            continue;
        }
        if (marker == 0xD9)
            return at + 2;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) { // markers without a length
            at += 2;
            continue;
        }
        if (at + 3 >= size)
            return size;
        const std::size_t length = (static_cast<std::size_t>(data[at + 2]) << 8) | data[at + 3];
        at += 2 + length;
        if (marker == 0xDA) {
            // Entropy-coded data: FF is followed by 00 (a stuffed byte) or a restart marker
            // inside a scan; any other FF xx is the next marker.
            while (at + 1 < size && !(data[at] == 0xFF && data[at + 1] != 0x00 &&
                                      !(data[at + 1] >= 0xD0 && data[at + 1] <= 0xD7)))
                ++at;
        }
    }
    return size;
}

struct TJpegErrorManager {
    jpeg_error_mgr Base; // first: libjpeg hands back a pointer to it
    std::jmp_buf Jump;
    char Message[JMSG_LENGTH_MAX];
    bool Truncated;
    bool TooManyScans;
};

void OnError(j_common_ptr info) {
    auto* errors = reinterpret_cast<TJpegErrorManager*>(info->err);
    info->err->format_message(info, errors->Message);
    std::longjmp(errors->Jump, 1);
}

void OnMessage(j_common_ptr info, int level) {
    auto* errors = reinterpret_cast<TJpegErrorManager*>(info->err);
    // A warning (level -1) that the data ended means libjpeg would pad the picture with grey:
    // the file is cut short, which is an error here. Other warnings leave a usable image.
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) {
        errors->Truncated = true;
        info->err->format_message(info, errors->Message);
        std::longjmp(errors->Jump, 1);
    }
}

void OnProgress(j_common_ptr info) {
    auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
    if (decompress->is_decompressor && decompress->input_scan_number > MaxScans) {
        auto* errors = reinterpret_cast<TJpegErrorManager*>(info->err);
        errors->TooManyScans = true;
        std::snprintf(errors->Message, sizeof errors->Message, "more than %d scans", MaxScans);
        std::longjmp(errors->Jump, 1);
    }
}

struct TJpegJob {
    const std::uint8_t* Data;
    std::size_t Size;
    TDecodedImage* Image;
    std::size_t ImageBytes; // the data up to the end-of-image marker
    std::string Refusal;    // set when the header asks for more than the data can give
};

bool SizeImage(TJpegJob& job, std::uint64_t width, std::uint64_t height) {
    if (width > MaxImageSide || height > MaxImageSide) {
        job.Refusal = "size " + std::to_string(width) + " x " + std::to_string(height) + " is larger than " +
                      std::to_string(MaxImageSide);
        return false;
    }
    if (width * height > MaxPixelsPerByte * job.ImageBytes ||
        !WithinPixelBudget(width, height, job.ImageBytes)) {
        job.Refusal = "size " + std::to_string(width) + " x " + std::to_string(height) + " is more than " +
                      std::to_string(job.ImageBytes) + " bytes of JPEG data can describe";
        return false;
    }
    job.Image->Width = static_cast<int>(width);
    job.Image->Height = static_cast<int>(height);
    job.Image->Layout = TPixelLayout::RGBA;
    try {
        job.Image->Pixels.assign(width * height * 4, 0);
    } catch (const std::bad_alloc&) {
        job.Refusal = "image needs more memory than is free";
        return false;
    }
    return true;
}

// Returns false with errors.Message (or job.Refusal) set on failure.
bool DecodeWithLibjpeg(TJpegJob& job, TJpegErrorManager& errors) {
    jpeg_decompress_struct info;
    jpeg_progress_mgr progress;
    info.err = jpeg_std_error(&errors.Base);
    errors.Base.error_exit = OnError;
    errors.Base.emit_message = OnMessage;
    if (setjmp(errors.Jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    info.mem->max_memory_to_use = MaxLibjpegMemory;
    progress.progress_monitor = OnProgress;
    info.progress = &progress;
    jpeg_mem_src(&info, job.Data, static_cast<unsigned long>(job.Size));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_EXT_RGBA; // alpha filled with 255
    if (!SizeImage(job, info.image_width, info.image_height)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_start_decompress(&info);
    if (info.output_width != info.image_width || info.output_height != info.image_height ||
        info.output_components != 4)
        ERREXIT(&info, JERR_BAD_LENGTH);
    const std::size_t rowBytes = static_cast<std::size_t>(info.output_width) * 4;
    while (info.output_scanline < info.output_height) {
        // Picture row y (from the top) goes to row height - 1 - y of the bottom-up buffer.
        JSAMPROW row = job.Image->Pixels.data() + rowBytes * (info.output_height - 1 - info.output_scanline);
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

} // namespace

TDecodedImage DecodeJPEG(const std::uint8_t* data, std::size_t size, const std::string& fileName) {
    if (size < 3 || data[0] != 0xFF || data[1] != 0xD8 || data[2] != 0xFF)
        throw EImageError(TImageFault::Unsupported, fileName,
                          "JPEG start-of-image marker missing: not a JPEG file");
    TDecodedImage image;
    TJpegJob job{data, size, &image, EndOfImage(data, size), {}};
    TJpegErrorManager errors{};
    if (DecodeWithLibjpeg(job, errors))
        return image;
    if (!job.Refusal.empty())
        throw EImageError(TImageFault::TooLarge, fileName, "JPEG " + job.Refusal);
    if (errors.Base.msg_code == JERR_NO_BACKING_STORE || errors.Base.msg_code == JERR_OUT_OF_MEMORY)
        throw EImageError(TImageFault::TooLarge, fileName,
                          "JPEG image needs more memory than the decoder may use: " +
                              std::string(errors.Message));
    if (errors.Truncated)
        throw EImageError(TImageFault::Truncated, fileName,
                          "JPEG data truncated: the file ends at byte " + std::to_string(size) +
                              " before the image is complete");
    throw EImageError(TImageFault::Malformed, fileName,
                      "JPEG cannot be decoded: " + std::string(errors.Message));
}
