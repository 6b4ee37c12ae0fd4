// Pictures of what the program draws: the back buffer read into memory and PNG files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// 8-bit RGB pixels, rows from top to bottom.
struct TScreenshot {
    int Width = 0;
    int Height = 0;
    std::vector<std::uint8_t> Rgb;
};

// The back buffer of the current GL context (read before the swap: what a swap shows next).
TScreenshot ReadBackBuffer(int width, int height);

// Writes an 8-bit RGB PNG. The file is replaced atomically; throws EFileError
// (base/FileBytes.h) naming the file when it cannot be written.
void WritePngFile(const std::filesystem::path& path, const TScreenshot& picture);

// "vorkatt-NNNN<extension>" in the folder, numbered one past the highest number of that
// extension already there (from 0001), so that earlier files are never overwritten.
std::filesystem::path NextNumberedPath(const std::filesystem::path& folder, const std::string& extension);
// The screenshots' names: vorkatt-NNNN.png.
std::filesystem::path NextScreenshotPath(const std::filesystem::path& folder);
