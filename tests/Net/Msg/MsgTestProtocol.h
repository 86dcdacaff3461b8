#pragma once
#include "MsgChannel.h"
#include "ServerDouble.h"
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

// One protocol of test messages, registered once for both sides before the
// first connection takes its channels.
constexpr uint32_t kTestProtocol = 70;

constexpr uint32_t Code(uint32_t kind, uint32_t shift = 0, uint32_t n = 0) {
    return MsgFieldCode(kind, shift, n);
}

// Every kind once: ids 7 (client to server) and 9 (server to client).
#define TEST_ALL_KINDS(id)                                                                                  \
    {id, Code(0), Code(2), Code(3), MsgFieldU16, Code(5, 0, 5), Code(11, 1, 4), Code(6), MsgFieldWstr20,   \
     MsgFieldHash20, Code(12, 0, 3), MsgFieldU8, MsgFieldWstr20}
inline const uint32_t kFormat5[] = {5, MsgFieldU32, MsgFieldWstr20};
inline const uint32_t kFormat6[] = {6, MsgFieldU16};
inline const uint32_t kFormat7[] = TEST_ALL_KINDS(7);
inline const uint32_t kFormat8[] = {8, Code(11, 0, 500), Code(6)};
inline const uint32_t kFormat9[] = TEST_ALL_KINDS(9);
inline const uint32_t kFormat10[] = {10, MsgFieldU32};
inline const uint32_t kFormat12[] = {12, MsgFieldU8};
constexpr uint32_t kAllKindsWords = 13;
// The sending record of the all-kinds message: room for 3 repetitions.
constexpr uint32_t kAllKindsRecordSize = 4 + 4 + 8 + 12 + 4 + 5 + 4 + 8 + 40 + 20 + 4 + 3 * (4 + 40);

// What the client's handlers received, in order.
struct TestReceived {
    std::mutex lock;
    std::vector<std::vector<uint8_t>> records;
    void Clear() {
        std::lock_guard<std::mutex> hold(lock);
        records.clear();
    }
    size_t Count() {
        std::lock_guard<std::mutex> hold(lock);
        return records.size();
    }
    std::vector<uint8_t> At(size_t i) {
        std::lock_guard<std::mutex> hold(lock);
        return i < records.size() ? records[i] : std::vector<uint8_t>();
    }
};
inline TestReceived g_received;

// A copy of size bytes of the record, which lives only during the call.
template <uint32_t size, uint32_t result = 1>
uint32_t TestKeep(const void* record, void*) {
    std::lock_guard<std::mutex> hold(g_received.lock);
    const auto* p = static_cast<const uint8_t*>(record);
    g_received.records.emplace_back(p, p + size);
    return result;
}

inline uint32_t TestAccept(const void*, void*) {
    return 1;
}

// The double answers message 10 with the same value.
inline uint32_t TestServerEcho(const void* record, void* user) {
    uint32_t value;
    memcpy(&value, static_cast<const uint8_t*>(record) + 4, 4);
    static_cast<ServerDouble*>(user)->Send({10, value});
    return 1;
}

inline void TestRegisterProtocol() {
    static const MsgSendRow kClientSend[] = {
        {kFormat5, 3}, {kFormat7, kAllKindsWords}, {kFormat8, 3}, {kFormat10, 2}};
    static const MsgRecvRow kClientRecv[] = {
        {kFormat6, 2, TestKeep<8>},
        {kFormat9, kAllKindsWords, TestKeep<kAllKindsRecordSize + 44>},
        {kFormat10, 2, TestKeep<8>},
        {kFormat12, 2, TestKeep<8, 0>},  // its handler refuses
    };
    static const MsgSendRow kServerSend[] = {
        {kFormat6, 2}, {kFormat9, kAllKindsWords}, {kFormat10, 2}, {kFormat12, 2}};
    static const MsgRecvRow serverRecv[] = {
        {kFormat5, 3, TestAccept}, {kFormat7, kAllKindsWords, TestAccept}, {kFormat8, 3, TestAccept},
        {kFormat10, 2, TestServerEcho}};
        MsgChannelRegister(kTestProtocol, kMsgSideClient, kClientSend, 4, kClientRecv, 4);
    MsgChannelRegister(kTestProtocol, kMsgSideServer, kServerSend, 4, serverRecv, 4);
}

inline void TestRegisterProtocolOnce() {
    static std::once_flag once;
    std::call_once(once, [] { TestRegisterProtocol(); });
}

// Little-endian byte builders for expected wire bytes and records, written
// from the format rules by hand.
struct TestBytes {
    std::vector<uint8_t> b;
    TestBytes& U8(uint32_t v) { b.push_back(uint8_t(v)); return *this; }
    TestBytes& U16(uint32_t v) { return U8(v).U8(v >> 8); }
    TestBytes& U32(uint32_t v) { return U16(v).U16(v >> 16); }
    TestBytes& Raw(const void* p, size_t n) {
        const auto* q = static_cast<const uint8_t*>(p);
        b.insert(b.end(), q, q + n);
        return *this;
    }
    TestBytes& Zeros(size_t n) { b.resize(b.size() + n, 0); return *this; }
    // A wire string: u16 length and the units.
    TestBytes& WireString(const std::u16string& s) {
        U16(uint32_t(s.size()));
        for (char16_t c : s)
            U16(c);
        return *this;
    }
    // A record string: the units, a zero, zeros to the room of n units.
    TestBytes& RecordString(const std::u16string& s, uint32_t n) {
        for (char16_t c : s)
            U16(c);
        return Zeros(2 * (n - s.size()));
    }
};

// Sample values of the all-kinds message.
struct TestAllKinds {
    uint32_t a = 0xA1A2A3A4, b[2] = {0xB1, 0xB2B2B2B2}, c[3] = {1, 2, 3};
    uint32_t u16 = 0xC1C2;
    uint8_t blob5[5] = {1, 2, 3, 4, 5};
    uint32_t count = 3;  // of 16-bit elements, at most 4
    uint8_t array[8] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0, 0};
    std::u16string text = u"Hello";
    uint8_t hash[20] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
    uint32_t repeats = 2;
    uint32_t small[3] = {0x71, 0x72, 0x73};
    std::u16string texts[3] = {u"ab", u"", u"xyz"};

    std::vector<uint8_t> Wire(uint32_t id) const {
        TestBytes w;
        w.U16(id).U32(a).U32(b[0]).U32(b[1]).U32(c[0]).U32(c[1]).U32(c[2]).U16(u16).Raw(blob5, 5);
        w.U16(count).Raw(array, 2 * count).WireString(text).Raw(hash, 20).U8(repeats);
        for (uint32_t r = 0; r < repeats; ++r)
            w.U8(small[r]).WireString(texts[r]);
        return w.b;
    }
    // room: the repetitions the record has room for (3 when sending, the
    // count itself in a parsed record).
    std::vector<uint8_t> Record(uint32_t id, uint32_t room) const {
        TestBytes r;
        r.U32(id).U32(a).U32(b[0]).U32(b[1]).U32(c[0]).U32(c[1]).U32(c[2]).U32(u16).Raw(blob5, 5);
        r.U32(count).Raw(array, 2 * count).Zeros(8 - 2 * count).RecordString(text, 20).Raw(hash, 20).U32(repeats);
        for (uint32_t k = 0; k < room; ++k) {
            if (k < repeats)
                r.U32(small[k]).RecordString(texts[k], 20);
            else
                r.Zeros(44);
        }
        return r.b;
    }
};
