#pragma once
// The check that a unit's sends reach the game server double whole: each
// case's send ran in order, and the double decoded one record per case,
// the id followed by the case's fields.
#include "GameServerDouble.h"
#include <gtest/gtest.h>
#include <cstdint>
#include <cstring>
#include <vector>

inline const std::vector<uint8_t>& GameSendFieldBytes(const std::vector<uint8_t>& bytes) { return bytes; }

// Cases carry id and fields (each field's bytes through GameSendFieldBytes,
// which a test may overload for a field type of its own). Only the
// double's messages with ids first to last are looked at.
template <class Case, size_t n>
void ExpectGameSendsDecoded(GameServerDouble& game, const Case (&cases)[n], uint32_t first, uint32_t last) {
    ASSERT_FALSE(game.ParseFailed());
    std::vector<AuthMessage> got;
    for (const AuthMessage& m : game.Messages()) {
        if (m.id >= first && m.id <= last)
            got.push_back(m);
    }
    ASSERT_EQ(n, got.size());
    for (size_t i = 0; i < n; ++i) {
        SCOPED_TRACE(testing::Message() << "id 0x" << std::hex << cases[i].id << ", case " << std::dec << i);
        EXPECT_EQ(cases[i].id, got[i].id);
        std::vector<uint8_t> expected(4);
        std::memcpy(expected.data(), &cases[i].id, 4);
        for (const auto& field : cases[i].fields) {
            const std::vector<uint8_t>& bytes = GameSendFieldBytes(field);
            expected.insert(expected.end(), bytes.begin(), bytes.end());
        }
        EXPECT_EQ(expected, got[i].record);
    }
}
