#pragma once
#include "GameMsg.h"
#include "MissionMsgLocal.h"
#include "MsCli.h"
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Map client records in the form the receive routines take them: every
// scalar field a 32-bit word, pos two floats, wstr(n) n wide characters,
// blobs as their bytes, at the offsets of the message's format.
class MsCliRecord {
public:
    template <size_t N>
    explicit MsCliRecord(const uint32_t (&format)[N])
        : m_format(format), m_count(uint32_t(N)), m_bytes(GameMsgRecordSize(format)) {
        memcpy(m_bytes.data(), &format[0], 4);
    }
    MsCliRecord& U32(uint32_t field, uint32_t value) { return Put(field, &value, 4); }
    MsCliRecord& F32(uint32_t field, float value) { return Put(field, &value, 4); }
    MsCliRecord& Pos(uint32_t field, float x, float y) {
        const float xy[2] = {x, y};
        return Put(field, xy, 8);
    }
    MsCliRecord& Text(uint32_t field, const std::wstring& text) {
        return Put(field, text.c_str(), uint32_t((text.size() + 1) * sizeof(wchar_t)));
    }
    MsCliRecord& Bytes(uint32_t field, const void* bytes, uint32_t size) { return Put(field, bytes, size); }
    MsCliRecord& U64(uint32_t field, uint64_t value) { return Put(field, &value, 8); }
    const void* Data() const { return m_bytes.data(); }

private:
    MsCliRecord& Put(uint32_t field, const void* bytes, uint32_t size) {
        memcpy(m_bytes.data() + GameMsgFieldOffset(m_format, m_count, field), bytes, size);
        return *this;
    }
    const uint32_t* m_format;
    uint32_t m_count;
    std::vector<uint8_t> m_bytes;
};

// A map entry (0x1A9) of map file fileId with the rest at plain values.
struct MsCliEntry {
    uint32_t player = 3;
    uint32_t map = 40;
    uint32_t missionMap = 0;
    uint32_t district = 2;
    uint32_t language = 4;
    uint32_t entryFlag = 0;
    uint32_t fileId = 0x20000;
    float x = 100.5f, y = -25.25f;
    uint32_t plane = 1;
    uint32_t facing = 0;
    uint32_t loadFlags = 0;
    std::wstring name = L"Kestrel";
    uint64_t serverTime = 0;

    MsCliRecord Record() const {
        MsCliRecord r(MissionMsg::k1A9);
        r.U32(1, player).U32(2, map).U32(3, missionMap).U32(4, district).U32(5, language).U32(6, entryFlag);
        r.U32(7, fileId).Pos(8, x, y).U32(9, plane).U32(10, facing).U32(11, loadFlags).Text(12, name);
        r.U64(13, serverTime);
        return r;
    }
};

// What the announcement of a map file said, copied out of the broadcast.
struct MsCliAnnounced {
    std::wstring fileName;
    uint32_t mapId, missionMap;
    float x, y, facing;
    uint32_t loadFlags;
};
