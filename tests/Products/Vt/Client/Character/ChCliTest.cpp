/*
 * Tests that the character client sends client data only while a sender is attached, as message
 * 0x4B holding a 4-byte count followed by a 256-byte area, and that it refuses and logs anything
 * over 256 bytes. The local Send copies each outgoing code and its bytes into s_sent, which each
 * test clears first.
 */
#include "ChCli.h"
#include "LogWatch.h"
#include <gtest/gtest.h>
#include <cstring>
#include <vector>

namespace {

struct Sent {
    uint32_t code;
    std::vector<uint8_t> bytes;
};
std::vector<Sent> s_sent;

void Send(uint32_t code, uint32_t size, const void* data) {
    auto* b = static_cast<const uint8_t*>(data);
    s_sent.push_back({code, std::vector<uint8_t>(b, b + size)});
}

// Message 0x4B's fields as its record holds them: the byte count, then
// the bytes in room for 256.
std::vector<uint8_t> Data(uint32_t count, const uint8_t* bytes) {
    // The 4 + 256 = 260 bytes start at zero so that the unused room matches the sent record; for
    // the 5-byte blob, bytes 9 onward stay zero.
    std::vector<uint8_t> fields(4 + 256, 0);
    std::memcpy(fields.data(), &count, 4);
    std::memcpy(fields.data() + 4, bytes, count);
    return fields;
}

TEST(ChCli, ClientDataGoesOnlyWithACharacter) {
    s_sent.clear();
    const uint8_t blob[] = {5, 0, 'f', 0, 0};
    EXPECT_EQ(0u, ChCliIsCharacterPresent());
    ChCliSendClientData(sizeof blob, blob);
    EXPECT_TRUE(s_sent.empty());
    ChCliAttach(Send);
    EXPECT_EQ(1u, ChCliIsCharacterPresent());
    ChCliSendClientData(sizeof blob, blob);
    ASSERT_EQ(1u, s_sent.size());
    EXPECT_EQ(0x4Bu, s_sent[0].code);
    EXPECT_EQ(Data(sizeof blob, blob), s_sent[0].bytes);
    ChCliDetach();
    ChCliSendClientData(sizeof blob, blob);
    EXPECT_EQ(1u, s_sent.size());
}

TEST(ChCli, ClientDataAbove256BytesIsRefused) {
    s_sent.clear();
    static uint8_t big[257];
    ChCliAttach(Send);
    // big is static and so starts zeroed; setting byte 255 marks the last byte that fits, so the
    // comparison shows that it was carried.
    big[255] = 0xA5;
    ChCliSendClientData(256, big);  // the most that fits
    ASSERT_EQ(1u, s_sent.size());
    EXPECT_EQ(Data(256, big), s_sent[0].bytes);
    LogWatch log;
    ChCliSendClientData(257, big);
    ChCliDetach();
    EXPECT_EQ(1u, s_sent.size());
    EXPECT_EQ(1, log.Count(L"ChCliApi: ChCliSendClientData(): 257 bytes, more than 256"));
}

}  // namespace
