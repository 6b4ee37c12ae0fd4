// vorkatt-assets info: what a file holds, read by the program's own parsers without OpenGL.
#pragma once

#include "tools/AssetToolCommand.h"

#include <cstdint>

// The file kinds info tells apart, by content first and then by name.
enum class TAssetFileKind { Unknown, Bmp, Jpeg, Tga, Png, Dds, Model, Package, Settings };

// Content: "DDS ", the PNG signature, a JPEG start marker, "BM". Name (letters in any case):
// .tga, .3df, .bmp, .png, .jpg, .jpeg, .dds, "settings.dat", other .dat files (packages).
TAssetFileKind DetectAssetFileKind(const std::string& fileName, const std::uint8_t* data, std::size_t size);

// info FILE: prints one summary line (a model also one line per mesh):
//   image <kind> <width>x<height> <layout> levels=<n>
//   model textures=<n> meshes=<n>, then mesh <name> vertices=<n> faces=<n> materials=<n> open-edges=<n>
//   package entries=<n>
//   settings fullscreen=<0|1> shadows=<0|1> device="<name>" axes=<left>,<right> buttons=<left>,<right>
int RunInfoCommand(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& error);
