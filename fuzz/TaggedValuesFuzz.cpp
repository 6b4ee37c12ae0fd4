// Reads tagged values of every kind from arbitrary bytes until the data or the reader gives up.
#include "assets/TaggedValues.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    // The first byte chooses the order of reads, so every read meets every kind of tag.
    TTaggedReader reader(data + 1, size - 1, "fuzz.dat");
    unsigned choice = data[0];
    try {
        while (reader.Remaining() > 0) {
            switch (choice % 6) {
            case 0:
                reader.ReadInteger();
                break;
            case 1:
                reader.ReadInt64();
                break;
            case 2:
                reader.ReadSingle();
                break;
            case 3:
                reader.ReadBoolean();
                break;
            case 4:
                reader.ReadString();
                break;
            case 5: {
                std::uint8_t raw[16];
                reader.ReadRaw(raw, reader.Remaining() < sizeof raw ? reader.Remaining() : sizeof raw,
                               "raw data");
                break;
            }
            }
            choice = choice * 7 + 3;
        }
    } catch (const ETaggedReadError&) {
    }
    return 0;
}
