/*
 * Checks that ChCliSendClientData hands its blob to the attached send callback only while a
 * character is present, and only up to 256 bytes. Send records each call's code and a copy of its
 * bytes in s_sent, which each test clears first. ChCliAttach installs Send and makes a character
 * present; ChCliDetach ends both.
 */
#include "ChCli.h"
#include "LogWatch.h"
#include <gtest/gtest.h>
#include <vector>

namespace {

struct Sent {
    uint32_t code;
    std::vector<uint8_t> bytes;
};
std::vector<Sent> s_sent;

// Copies the bytes at once, so the checks don't depend on the caller's buffer.
void Send(uint32_t code, uint32_t size, const void* data) {
    auto* b = static_cast<const uint8_t*>(data);
    s_sent.push_back({code, std::vector<uint8_t>(b, b + size)});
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
    // Client data goes out under code 0x4B with the blob unchanged.
    EXPECT_EQ(0x4Bu, s_sent[0].code);
    EXPECT_EQ(std::vector<uint8_t>(blob, blob + sizeof blob), s_sent[0].bytes);
    ChCliDetach();
    // After the detach nothing more is sent.
    ChCliSendClientData(sizeof blob, blob);
    EXPECT_EQ(1u, s_sent.size());
}

TEST(ChCli, ClientDataAbove256BytesIsRefused) {
    s_sent.clear();
    static uint8_t big[257];
    ChCliAttach(Send);
    ChCliSendClientData(256, big);  // the most that fits
    ASSERT_EQ(1u, s_sent.size());
    EXPECT_EQ(256u, s_sent[0].bytes.size());
    LogWatch log;
    // 257 bytes are refused with a log line, and nothing is added to s_sent.
    ChCliSendClientData(257, big);
    ChCliDetach();
    EXPECT_EQ(1u, s_sent.size());
    EXPECT_EQ(1, log.Count(L"ChCliApi: ChCliSendClientData(): 257 bytes, more than 256"));
}

}  // namespace
