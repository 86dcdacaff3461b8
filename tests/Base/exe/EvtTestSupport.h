/*
 * Shared helpers for the event tests: ByteString builds a byte string from a list of ints,
 * kRecordingHeader is what a saved recording must start with, and EvtDrain reads every record of a
 * queue into EvtRecordCopy values that own copies of their payloads.
 */
#pragma once
#include "EvtBareContext.h"
#include "EvtLocal.h"
#include "ExeTime.h"
#include "Prop.h"
#include <gtest/gtest.h>
#include <initializer_list>
#include <string>
#include <vector>

inline std::string ByteString(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes)
        s += char(b);
    return s;
}

// What a recording file starts with: build id 36882 = 0x9012, little-endian
// after "rtve".
inline const std::string kRecordingHeader = "rtve" + ByteString({0x12, 0x90, 0, 0});

struct EvtRecordCopy {
    uint32_t kind;
    bool external;
    std::vector<uint8_t> payload;
    template <class T>
    T As() const {
        T value{};
        EXPECT_EQ(sizeof(T), payload.size());
        memcpy(&value, payload.data(), payload.size() < sizeof(T) ? payload.size() : sizeof(T));
        return value;
    }
};

// Every record of the queue, in order; the queue is left read.
inline std::vector<EvtRecordCopy> EvtDrain(EvtQueue* queue) {
    std::vector<EvtRecordCopy> records;
    EvtQueueReader reader;
    EvtQueueReaderAttach(&reader, queue);
    const void* payload;
    uint32_t kind, size;
    bool external;
    while (EvtQueueReaderNext(&reader, &payload, &kind, &size, &external)) {
        // Every payload must start on a 4-byte boundary.
        EXPECT_EQ(0u, uintptr_t(payload) % 4);
        auto* bytes = static_cast<const uint8_t*>(payload);
        records.push_back({kind, external, std::vector<uint8_t>(bytes, bytes + size)});
    }
    EvtQueueReaderClose(&reader);
    return records;
}
