#pragma once
#include "GrBackEnd.h"
#include "GrPacket.h"
#include <cstring>
#include <functional>
#include <vector>

// Stands in the null back end's place for a test: keeps a copy of every
// buffer handed to it, with the device index, and lets the test answer.
// One at a time; the null back end itself runs when the answer declines.
struct GrBackEndDouble {
    struct Packet {
        uint32_t device;
        uint32_t call;  // index of the buffer it came in
        std::vector<uint8_t> bytes;

        uint32_t Type() const { return Word(1); }
        uint32_t Word(size_t index) const {
            uint32_t word = 0;
            if (index * 4 + 4 <= bytes.size())
                memcpy(&word, bytes.data() + index * 4, 4);
            return word;
        }
        float Float(size_t index) const {
            uint32_t word = Word(index);
            float value;
            memcpy(&value, &word, 4);
            return value;
        }
        template <class T>
        T As() const {
            T record{};
            memcpy(&record, bytes.data(), bytes.size() < sizeof record ? bytes.size() : sizeof record);
            return record;
        }
    };

    // Sees the packets of one buffer before they are recorded; returns
    // true with the result to answer in the back end's place.
    using Answer = std::function<bool(uint32_t device, const std::vector<Packet>& packets, uint32_t* result)>;

    std::vector<Packet> packets;
    uint32_t calls = 0;
    std::vector<uint32_t> callDevices;
    Answer answer;

    GrBackEndDouble() {
        s_current = this;
        GrNullBackEndSetObserver(Observe);
    }
    ~GrBackEndDouble() {
        GrNullBackEndSetObserver(nullptr);
        s_current = nullptr;
    }
    GrBackEndDouble(const GrBackEndDouble&) = delete;
    GrBackEndDouble& operator=(const GrBackEndDouble&) = delete;

    std::vector<uint32_t> Types() const {
        std::vector<uint32_t> types;
        for (const Packet& p : packets)
            types.push_back(p.Type());
        return types;
    }
    std::vector<uint32_t> TypesOfCall(uint32_t call) const {
        std::vector<uint32_t> types;
        for (const Packet& p : packets)
            if (p.call == call)
                types.push_back(p.Type());
        return types;
    }
    const Packet* Last(uint32_t type) const {
        for (size_t i = packets.size(); i-- > 0;)
            if (packets[i].Type() == type)
                return &packets[i];
        return nullptr;
    }
    uint32_t Count(uint32_t type) const {
        uint32_t n = 0;
        for (const Packet& p : packets)
            n += p.Type() == type;
        return n;
    }
    void Clear() {
        packets.clear();
        callDevices.clear();
        calls = 0;
    }

private:
    static inline GrBackEndDouble* s_current;

    static bool Observe(uint32_t device, uint32_t size, const void* data, uint32_t* result) {
        GrBackEndDouble* self = s_current;
        std::vector<Packet> mine;
        auto* bytes = static_cast<const uint8_t*>(data);
        for (uint32_t at = 0; at + 8 <= size;) {
            uint32_t advance = GrPacketAdvance(reinterpret_cast<const GrPacket*>(bytes + at));
            if (advance < 8 || advance > size - at)
                break;
            mine.push_back({device, self->calls, std::vector<uint8_t>(bytes + at, bytes + at + advance)});
            at += advance;
        }
        ++self->calls;
        self->callDevices.push_back(device);
        self->packets.insert(self->packets.end(), mine.begin(), mine.end());
        return self->answer && self->answer(device, mine, result);
    }
};
