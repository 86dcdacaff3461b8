#pragma once
#include "Mp3Api.h"
#include <cstdint>
#include <string>
#include <vector>

// The whole decode of data by the decoder alone, every frame's PCM in turn:
// what a sound played through the devices must be heard as.
inline std::vector<uint8_t> SndTestDecodeAll(const std::string& data) {
    Mp3InitTables();
    static Mp3Decoder decoder;
    std::vector<uint8_t> out;
    if (!Mp3Open(&decoder, data.data(), uint32_t(data.size()), nullptr))
        return out;
    uint8_t frame[4608];
    for (int guard = 0; guard < 1000000; ++guard) {
        uint8_t* p = frame;
        uint32_t room = sizeof(frame);
        int result = Mp3DecodeFrame(&decoder, &p, &room);
        if (result == 1)
            out.insert(out.end(), frame, frame + (sizeof(frame) - room));
        else if (Mp3AtEnd(&decoder))
            break;
    }
    return out;
}
