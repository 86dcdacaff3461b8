#pragma once
#include "Crc.h"
#include <cstdint>
#include <cstring>
#include <string>

// The reconnect file as the map client keeps it in the archive: 73 bytes,
// little-endian, packed, its CRC-32 (from 0) over the first 69. Tests fill
// one in, change what the case needs and write Bytes() to the archive; or
// Parse() what the client wrote.
struct ReconnectFileWriter {
    uint8_t version = 1;
    uint32_t build = 36882;
    uint32_t serverKey = 0;
    uint32_t mapId = 0;
    uint32_t townFlag = 1;
    uint8_t address[24] = {};
    uint32_t valueA = 0;
    uint32_t valueB = 0;
    uint8_t characterId[16] = {};
    uint32_t minutes = 0;  // since 2001-01-01 UTC
    bool breakCrc = false;

    std::string Bytes() const {
        std::string out;
        out.push_back(char(version));
        Put(&out, build);
        Put(&out, serverKey);
        Put(&out, mapId);
        Put(&out, townFlag);
        out.append(reinterpret_cast<const char*>(address), 24);
        Put(&out, valueA);
        Put(&out, valueB);
        out.append(reinterpret_cast<const char*>(characterId), 16);
        Put(&out, minutes);
        uint32_t crc = CrcCompute(0, out.data(), uint32_t(out.size()));
        Put(&out, breakCrc ? crc ^ 1 : crc);
        return out;
    }
    // False unless bytes are 73 with a matching CRC.
    bool Parse(const std::string& bytes) {
        if (bytes.size() != 73)
            return false;
        const char* b = bytes.data();
        version = uint8_t(b[0]);
        memcpy(&build, b + 1, 4);
        memcpy(&serverKey, b + 5, 4);
        memcpy(&mapId, b + 9, 4);
        memcpy(&townFlag, b + 13, 4);
        memcpy(address, b + 17, 24);
        memcpy(&valueA, b + 41, 4);
        memcpy(&valueB, b + 45, 4);
        memcpy(characterId, b + 49, 16);
        memcpy(&minutes, b + 65, 4);
        uint32_t crc;
        memcpy(&crc, b + 69, 4);
        return crc == CrcCompute(0, b, 69);
    }

private:
    static void Put(std::string* out, uint32_t v) {
        char w[4];
        memcpy(w, &v, 4);
        out->append(w, 4);
    }
};
