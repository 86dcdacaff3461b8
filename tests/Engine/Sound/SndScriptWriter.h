#pragma once
#include "Riff.h"
#include <cstdint>
#include <string>
#include <vector>

// Assembles compiled sound scripts for tests: a container of file type 8
// with the string table (chunk 1, UTF-16LE, each string zero-ended) and the
// program (chunk 2).
struct SndScriptWriter {
    std::vector<uint8_t> code;
    std::vector<uint8_t> strings;
    bool hasCode = true;
    bool hasStrings = true;

    SndScriptWriter& Op(uint8_t op) {
        code.push_back(op);
        return *this;
    }
    SndScriptWriter& Push(int32_t v) {
        code.push_back(2);
        for (int i = 0; i < 4; ++i)
            code.push_back(uint8_t(uint32_t(v) >> (8 * i)));
        return *this;
    }
    SndScriptWriter& Local(uint8_t op, uint8_t index) {
        code.push_back(op);
        code.push_back(index);
        return *this;
    }
    SndScriptWriter& Jump(uint8_t op, uint16_t target) {
        code.push_back(op);
        code.push_back(uint8_t(target));
        code.push_back(uint8_t(target >> 8));
        return *this;
    }
    // Play string i, Wait t ms, Signal v: the common steps.
    SndScriptWriter& Play(int32_t i) { return Push(i).Op(13); }
    SndScriptWriter& Wait(int32_t ms) { return Push(ms).Op(11); }
    SndScriptWriter& Signal(int32_t v) { return Push(v).Op(29); }
    uint16_t Here() const { return uint16_t(code.size()); }

    // Characters as they stand, terminators included.
    SndScriptWriter& Raw(const std::wstring& text) {
        for (wchar_t c : text) {
            strings.push_back(uint8_t(c));
            strings.push_back(uint8_t(c >> 8));
        }
        return *this;
    }
    SndScriptWriter& String(const std::wstring& text) { return Raw(text + std::wstring(1, L'\0')); }

    std::vector<uint8_t> Bytes() const {
        HRiff riff = RiffCreate(8);
        if (hasStrings && !strings.empty()) {
            Array<uint8_t>* chunk = RiffBeginChunk(riff, 1);
            chunk->AddRange(strings.data(), uint32_t(strings.size()));
            RiffEndChunk(riff, 1);
        }
        if (hasCode && !code.empty()) {
            Array<uint8_t>* chunk = RiffBeginChunk(riff, 2);
            chunk->AddRange(code.data(), uint32_t(code.size()));
            RiffEndChunk(riff, 2);
        }
        Array<uint8_t> out{256};
        RiffWrite(riff, &out);
        HandleClose(riff);
        return std::vector<uint8_t>(out.begin(), out.begin() + out.count);
    }
    // An open container over the bytes, for SndScriptCodeCreate.
    HRiff Open() const {
        std::vector<uint8_t> bytes = Bytes();
        return RiffOpen(0, uint32_t(bytes.size()), bytes.data());
    }
};
