// One libFuzzer entry per image decoder: decode arbitrary bytes, accept EImageError, and check
// that what comes back is as large as its header says.
#pragma once

#include "assets/DecodedImage.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// `budgeted`: the decoder of a compressing format must keep to WithinPixelBudget.
template <TDecodedImage (*Decode)(const std::uint8_t*, std::size_t, const std::string&), bool budgeted = false>
int FuzzImageDecoder(const std::uint8_t* data, std::size_t size) {
    try {
        const TDecodedImage image = Decode(data, size, "fuzz");
        const std::size_t expected =
            static_cast<std::size_t>(image.Width) * image.Height * BytesPerPixel(image.Layout);
        if (image.Pixels.size() != expected || image.Width > MaxImageSide || image.Height > MaxImageSide)
            std::abort(); // a decoder that returns fewer or more pixels than it claims
        if (budgeted && !WithinPixelBudget(image.Width, image.Height, size))
            std::abort(); // more pixels than the data may declare
    } catch (const EImageError&) {
    }
    return 0;
}
