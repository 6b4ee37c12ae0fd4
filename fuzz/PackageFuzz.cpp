// Reads arbitrary bytes as a package directory and checks each entry against the input's size,
// as vorkatt-assets info does.
#include "assets/TaggedValues.h"
#include "assets/VirtualFileSystem.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TTaggedReader reader(data, size, "fuzz.dat");
    try {
        for (const TVirtualFileHeader& header : ParsePackageDirectory(reader)) {
            try {
                CheckEntryBounds(header, size, "fuzz.dat");
            } catch (const EPackageError&) {
            }
            PackageNamesMatch(header.FullName(), "textures/detail.png");
        }
    } catch (const ETaggedReadError&) {
    }
    return 0;
}
