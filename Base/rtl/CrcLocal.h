#pragma once
#include <cstdint>

// The table-only form of CrcCompute, which processors without carry-less
// multiplication run; visible so that both forms can be checked on any host.
uint32_t CrcComputeTable(uint32_t crc, const void* bytes, uint32_t length);
