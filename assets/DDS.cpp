// DDS reader: the bytes to levels, without OpenGL.
#include "assets/DDS.h"

#include <algorithm>
#include <bit>

namespace {

// Every header field read below lies inside these 128 bytes, so one size check covers them all.
constexpr std::size_t HeaderBytes = 128;    // magic + 124-byte header
constexpr std::uint32_t Magic = 0x20534444; // "DDS "

// Header flag bits. Caps and pixel format must both be set. The mipmap-count and depth flags
// decide whether those fields are read at all.
constexpr std::uint32_t FlagCaps = 0x1;
constexpr std::uint32_t FlagPixelFormat = 0x1000;
constexpr std::uint32_t FlagMipmapCount = 0x20000;
constexpr std::uint32_t FlagDepth = 0x800000;

constexpr std::uint32_t PixelAlpha = 0x1;
constexpr std::uint32_t PixelFourCC = 0x4;
constexpr std::uint32_t PixelPalette8 = 0x20;
constexpr std::uint32_t PixelRGB = 0x40;

// Packs four characters with the first one in the low byte, so the result equals the 32-bit field
// as ReadLE32 reads it.
constexpr std::uint32_t FourCC(char a, char b, char c, char d) {
    return static_cast<std::uint32_t>(a) | (static_cast<std::uint32_t>(b) << 8) |
           (static_cast<std::uint32_t>(c) << 16) | (static_cast<std::uint32_t>(d) << 24);
}

// 256 entries of 4 bytes; each texel copies one entry in its stored byte order.
constexpr std::size_t PaletteBytes = 256 * 4;

// The pixel-format fields in file order from byte 80: flags, FourCC, bit count, then the four
// channel masks.
struct TPixelFormat {
    std::uint32_t Flags, FourCC, Bits, Red, Green, Blue, Alpha;
};

// The first matching row wins.
bool Classify(const TPixelFormat& f, TDDSKind& kind) {
    // FourCC tags are tested before any RGB layout. An uncompressed kind needs the bit count and
    // every listed mask to match exactly, so a format with the same bit count but other masks is
    // unsupported.
    const bool fourCC = (f.Flags & PixelFourCC) != 0;
    const bool rgb = (f.Flags & PixelRGB) != 0;
    const bool alpha = (f.Flags & PixelAlpha) != 0;
    if (fourCC && f.FourCC == FourCC('D', 'X', 'T', '1'))
        kind = TDDSKind::DXT1;
    else if (fourCC && f.FourCC == FourCC('D', 'X', 'T', '3'))
        kind = TDDSKind::DXT3;
    else if (fourCC && f.FourCC == FourCC('D', 'X', 'T', '5'))
        kind = TDDSKind::DXT5;
    else if (rgb && alpha && f.Bits == 32 && f.Red == 0xFF0000 && f.Green == 0xFF00 && f.Blue == 0xFF &&
             f.Alpha == 0xFF000000)
        kind = TDDSKind::BGRA8;
    else if (rgb && !alpha && f.Bits == 24 && f.Red == 0xFF0000 && f.Green == 0xFF00 && f.Blue == 0xFF)
        kind = TDDSKind::BGR8;
    else if (rgb && alpha && f.Bits == 16 && f.Red == 0x7C00 && f.Green == 0x3E0 && f.Blue == 0x1F &&
             f.Alpha == 0x8000)
        kind = TDDSKind::BGR5A1;
    else if (rgb && !alpha && f.Bits == 16 && f.Red == 0xF800 && f.Green == 0x7E0 && f.Blue == 0x1F)
        kind = TDDSKind::RGB565;
    else if ((f.Flags & PixelPalette8) != 0 && f.Bits == 8)
        kind = TDDSKind::Palette8;
    else
        return false;
    return true;
}

// Blocks cover 4 x 4 texels. Only LevelBytes calls this, and only for compressed kinds.
int BlockBytes(TDDSKind kind) {
    return kind == TDDSKind::DXT1 ? 8 : 16;
}

// The default covers the one-byte kinds; Palette8 levels are sized separately in ParseDDSData.
int PixelBytes(TDDSKind kind) {
    switch (kind) {
    case TDDSKind::BGRA8:
        return 4;
    case TDDSKind::BGR8:
        return 3;
    case TDDSKind::BGR5A1:
    case TDDSKind::RGB565:
        return 2;
    default:
        return 1;
    }
}

// A side below 4 still takes one whole block. A 2 x 2 DXT5 level is 16 bytes, and a 10 x 6 DXT1
// level is 3 x 2 blocks of 8 bytes, which is 48 bytes.
std::uint64_t LevelBytes(TDDSKind kind, std::uint32_t width, std::uint32_t height) {
    if (IsCompressed(kind)) {
        const std::uint64_t across = width < 4 ? 1 : (width + 3) / 4;
        const std::uint64_t down = height < 4 ? 1 : (height + 3) / 4;
        return across * down * BlockBytes(kind);
    }
    // For example, a 64 x 32 BGR8 level is 64 * 32 * 3 = 6144 bytes.
    return static_cast<std::uint64_t>(width) * height * PixelBytes(kind);
}

} // namespace

// Names each kind for messages; the final return is reached only by a value outside the
// enumerators.
const char* DDSKindName(TDDSKind kind) {
    switch (kind) {
    case TDDSKind::DXT1:
        return "DXT1";
    case TDDSKind::DXT3:
        return "DXT3";
    case TDDSKind::DXT5:
        return "DXT5";
    case TDDSKind::BGRA8:
        return "BGRA8";
    case TDDSKind::BGR8:
        return "BGR8";
    case TDDSKind::BGR5A1:
        return "BGR5A1";
    case TDDSKind::RGB565:
        return "RGB565";
    case TDDSKind::Palette8:
        return "palette8";
    case TDDSKind::Volume:
        return "volume-luminance8";
    }
    return "?";
}

bool IsCompressed(TDDSKind kind) {
    return kind == TDDSKind::DXT1 || kind == TDDSKind::DXT3 || kind == TDDSKind::DXT5;
}

// A DXT1 block can hold a transparent texel only when its first colour is not greater than its
// second; index 3 then means transparent. Every block of every level is scanned, and the function
// returns at the first such texel inside the level's sides.
bool HasTransparentDXT1Texels(const TDDSImage& image) {
    if (image.Kind != TDDSKind::DXT1)
        return false;
    constexpr std::size_t BlockBytes = 8; // two 16-bit colours, then a byte of 2-bit indices per row
    for (const TDDSLevel& level : image.Levels) {
        const std::size_t blocksAcross = (level.Width + 3) / 4;
        // Trailing bytes shorter than a block are skipped.
        for (std::size_t at = 0; at + BlockBytes <= level.Data.size(); at += BlockBytes) {
            const std::uint8_t* block = level.Data.data() + at;
            // Both colours are little-endian 16-bit values, compared as unsigned numbers.
            const unsigned colour0 = block[0] | (block[1] << 8), colour1 = block[2] | (block[3] << 8);
            if (colour0 > colour1)
                continue; // four opaque colours
            // Texels past the level's edge (a side that is not a multiple of 4) are never
            // sampled; encoders often mark them transparent.
            const std::size_t blockIndex = at / BlockBytes;
            // Blocks run left to right, then down. In a 10-wide level (3 blocks across), block 4
            // starts at x 4, y 4.
            const std::size_t left = blockIndex % blocksAcross * 4, top = blockIndex / blocksAcross * 4;
            // Row y's indices are in byte 4 + y, two bits per texel, with x 0 in the lowest bits.
            // In a 6 x 6 level, the blocks of the second block row cover only rows 4 and 5.
            for (std::size_t y = 0; y < 4 && top + y < level.Height; ++y)
                for (std::size_t x = 0; x < 4 && left + x < level.Width; ++x)
                    if (((block[4 + y] >> (2 * x)) & 3) == 3)
                        return true;
        }
    }
    return false;
}

namespace {

// The header is validated first, and every read of level data then goes through take. A volume
// returns early with its single level; otherwise the levels are read in chain order.
TDDSImage ParseDDSData(const std::uint8_t* data, std::size_t size, const std::string& fileName) {
    auto fail = [&](TImageFault fault, const std::string& detail) -> EImageError {
        return EImageError(fault, fileName, "DDS " + detail);
    };
    if (size < HeaderBytes)
        throw fail(TImageFault::Truncated,
                   "header truncated: the file has " + std::to_string(size) + " bytes, the header needs 128");
    if (ReadLE32(data) != Magic)
        throw fail(TImageFault::Unsupported, "magic missing: the file does not start with \"DDS \"");
    if (ReadLE32(data + 4) != 124)
        throw fail(TImageFault::Unsupported,
                   "header size " + std::to_string(ReadLE32(data + 4)) + " at byte 4 is not 124");
    const std::uint32_t flags = ReadLE32(data + 8);
    if ((flags & FlagCaps) == 0 || (flags & FlagPixelFormat) == 0)
        throw fail(TImageFault::Unsupported, "header flags at byte 8 lack the caps or pixel-format flag");

    TDDSImage image;
    image.Height = ReadLE32(data + 12);
    image.Width = ReadLE32(data + 16);
    const std::uint32_t pitch = ReadLE32(data + 20);
    // Depth is read only when the depth flag is set, so a leftover depth field in a flat texture
    // is ignored.
    image.Depth = (flags & FlagDepth) != 0 ? ReadLE32(data + 24) : 0;
    // Level 0 is always there: writers that set the mipmap flag with a count of 0 mean one level.
    const std::uint32_t levelCount =
        (flags & FlagMipmapCount) != 0 ? std::max<std::uint32_t>(1, ReadLE32(data + 28)) : 1;
    if (image.Width == 0 || image.Height == 0)
        throw fail(TImageFault::Malformed, "size " + std::to_string(image.Width) + " x " +
                                               std::to_string(image.Height) + " at byte 12 is not an image");
    if (image.Width > MaxImageSide || image.Height > MaxImageSide)
        throw fail(TImageFault::TooLarge, "size " + std::to_string(image.Width) + " x " +
                                              std::to_string(image.Height) + " is larger than " +
                                              std::to_string(MaxImageSide));

    const std::uint8_t* input = data + HeaderBytes;
    std::size_t available = size - HeaderBytes;
    // Hands out the next count bytes and moves past them, or throws Truncated naming the byte
    // offset reached. count is 64-bit, so a large product is compared as it is rather than
    // wrapped.
    auto take = [&](std::uint64_t count, const std::string& what) {
        if (count > available)
            throw fail(TImageFault::Truncated,
                       what + " truncated at byte " + std::to_string(size - available) + " (need " +
                           std::to_string(count) + " bytes, have " + std::to_string(available) + ")");
        const std::uint8_t* start = input;
        input += count;
        available -= count;
        return start;
    };

    if (image.Depth > 0) {
        // A volume: one level of width x height x depth luminance bytes.
        image.Kind = TDDSKind::Volume;
        const std::uint64_t slice = static_cast<std::uint64_t>(image.Width) * image.Height;
        // Dividing instead of multiplying keeps width x height x depth from overflowing. Asking
        // take for one byte more than remains then raises the usual truncation error.
        if (image.Depth > available / slice)
            take(available + 1, "volume data"); // the slices cannot all be there
        const std::uint64_t bytes = slice * image.Depth;
        const std::uint8_t* source = take(bytes, "volume data");
        image.Levels.push_back(
            {image.Width, image.Height, std::vector<std::uint8_t>(source, source + bytes)});
        return image;
    }

    // Each level halves the sides down to 1 x 1: a chain has floor(log2(max(w, h))) + 1 levels.
    const std::uint32_t chainLevels = std::bit_width(std::max(image.Width, image.Height));
    if (levelCount > chainLevels)
        throw fail(TImageFault::Malformed, "mipmap count " + std::to_string(levelCount) +
                                               " at byte 28 is more than the " + std::to_string(chainLevels) +
                                               " levels of a " + std::to_string(image.Width) + " x " +
                                               std::to_string(image.Height) + " image");

    // Offsets 80 to 104 are the fields after the pixel format's own size field at byte 76.
    const TPixelFormat format{ReadLE32(data + 80), ReadLE32(data + 84), ReadLE32(data + 88),
                              ReadLE32(data + 92), ReadLE32(data + 96), ReadLE32(data + 100),
                              ReadLE32(data + 104)};
    if (!Classify(format, image.Kind))
        throw fail(TImageFault::Unsupported, "pixel format at byte 76 is not supported (flags " +
                                                 std::to_string(format.Flags) + ", " +
                                                 std::to_string(format.Bits) + " bits)");

    const std::uint8_t* palette = nullptr;
    std::uint32_t levelZeroStride = image.Width;
    if (image.Kind == TDDSKind::Palette8) {
        // The palette sits right after the header, before level 0's indices.
        palette = take(PaletteBytes, "palette");
        // The row pitch of level 0 (0 when the writer left it out: rows are width bytes).
        if (pitch != 0 && pitch < image.Width)
            throw fail(TImageFault::Malformed, "row pitch " + std::to_string(pitch) +
                                                   " at byte 20 is shorter than " + "the width " +
                                                   std::to_string(image.Width));
        if (pitch != 0)
            levelZeroStride = pitch;
    }

    std::uint32_t width = image.Width, height = image.Height;
    // Every level holds at least one byte, so the data bounds the number of levels read.
    for (std::uint32_t level = 0; level < levelCount; ++level) {
        // Each level's sides are the chain's sides, even when level 0's stride is wider.
        TDDSLevel out{width, height, {}};
        const std::string what = "level " + std::to_string(level);
        if (image.Kind == TDDSKind::Palette8) {
            // Only level 0 uses the header's pitch; smaller levels are read as tightly packed rows
            // of width bytes.
            const std::uint32_t stride = level == 0 ? levelZeroStride : width;
            // The whole padded area is taken, so padding goes with the level. Width 10, pitch 12
            // and height 4 take 48 bytes but read only 40 indices.
            const std::uint8_t* indices = take(static_cast<std::uint64_t>(stride) * height, what);
            // Palette levels are expanded to 4 bytes per texel.
            out.Data.resize(static_cast<std::uint64_t>(width) * height * 4);
            std::uint8_t* target = out.Data.data();
            for (std::uint32_t y = 0; y < height; ++y)
                for (std::uint32_t x = 0; x < width; ++x, target += 4) {
                    const std::uint8_t* entry =
                        palette + 4 * indices[static_cast<std::uint64_t>(y) * stride + x];
                    target[0] = entry[0];
                    target[1] = entry[1];
                    target[2] = entry[2];
                    target[3] = entry[3];
                }
        } else {
            const std::uint64_t bytes = LevelBytes(image.Kind, width, height);
            const std::uint8_t* source = take(bytes, what);
            out.Data.assign(source, source + bytes);
        }
        image.Levels.push_back(std::move(out));
        // Each level halves both sides, rounding down, as the mipmap chain of OpenGL and of
        // the files' writers does.
        width = width > 1 ? width / 2 : 1;
        // A side that reaches 1 stays at 1: an 8 x 2 chain goes 8 x 2, 4 x 1, 2 x 1, 1 x 1.
        height = height > 1 ? height / 2 : 1;
    }
    return image;
}

} // namespace

// Only running out of memory is translated; the image errors from the checks pass through
// unchanged.
TDDSImage ParseDDS(const std::uint8_t* data, std::size_t size, const std::string& fileName) {
    try {
        return ParseDDSData(data, size, fileName);
    } catch (const std::bad_alloc&) {
        throw OutOfMemoryError("DDS", fileName);
    }
}

// Checks only the magic, the header size and the two required flags, without checking sizes or
// levels. It passes the field at byte 16 (ParseDDSData's width) before the one at byte 12 (its
// height), and gives nullopt for anything else.
std::optional<TDDSSize> DDSHeaderSize(const std::uint8_t* data, std::size_t size) {
    const std::uint32_t required = FlagCaps | FlagPixelFormat;
    if (size >= HeaderBytes && ReadLE32(data) == Magic && ReadLE32(data + 4) == 124 &&
        (ReadLE32(data + 8) & required) == required)
        return TDDSSize{ReadLE32(data + 16), ReadLE32(data + 12)};
    return std::nullopt;
}
