#pragma once
#include "CptApi.h"
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <string>
#include <vector>

// Builds the bytes of a string file: one record per string id of the file's
// range, in id order, with no header. A record is, little-endian,
// {u16 length of the whole record, u16 character base, u8 code width in
// bits, u8 unused, body}; a base of 0 with width 16 holds plain UTF-16.
//
// Packed bodies hold one code per character, least significant bit first:
// codes 1 to 31 stand for the characters of kPackTable, a code c of 32 or
// more for (base + c - 32) modulo 65,536; the bits after the last code are
// 0. An enciphered body is the packed body run through RC4 with the key
// that the 8 bytes of the string's security value (low word first) fold
// to.
class StringFileWriter {
public:
    static constexpr wchar_t kPackTable[31] = {
        L' ', L'%', L'[', L']', L'<', L'>', L'"', L':', L'/', L'=', L'#', L'.', L',', L'\'', L'!', L'?',
        L'-', L'(', L')', L'\n', L'0', L'1', L'2', L'3', L'4', L'5', L'6', L'7', L'8', L'9', L'_',
    };

    // The narrowest packing: the base is the lowest character outside the
    // table, the width the fewest bits for the highest code.
    StringFileWriter& Packed(const std::wstring& text, uint64_t security = 0) {
        uint16_t base = 0;
        uint8_t width = 0;
        std::string body = PackedBody(text, &base, &width);
        if (security)
            body = Encipher(body, security);
        return Record(base, width, body);
    }
    static std::string PackedBody(const std::wstring& text, uint16_t* base, uint8_t* width) {
        uint32_t low = 0xFFFF;
        for (wchar_t c : text) {
            if (!TableCode(c) && uint32_t(c) < low)
                low = c;
        }
        *base = low == 0xFFFF ? 0 : uint16_t(low);
        std::vector<uint32_t> codes;
        uint32_t high = 1;
        for (wchar_t c : text) {
            uint32_t code = TableCode(c) ? TableCode(c) : uint32_t(c) - *base + 32;
            if (code > 0xFFFF)
                abort();  // the text spans too wide a range for one record
            codes.push_back(code);
            high = code > high ? code : high;
        }
        *width = 1;
        while ((1u << *width) <= high)
            ++*width;
        std::string body;
        uint32_t bits = 0, pending = 0;
        for (uint32_t code : codes) {
            for (uint8_t b = 0; b < *width; ++b) {
                pending |= ((code >> b) & 1) << bits;
                if (++bits == 8) {
                    body += char(pending);
                    bits = pending = 0;
                }
            }
        }
        if (bits)
            body += char(pending);
        return body;
    }
    static std::string Encipher(const std::string& body, uint64_t security) {
        uint8_t value[8];
        for (int i = 0; i < 8; ++i)
            value[i] = uint8_t(security >> (8 * i));
        Array<uint8_t> key;
        CptKeyFold(kCptRc4, 8, value, &key);
        // RC4, written out here so that the reader's cipher is checked
        // against another.
        uint8_t s[256];
        for (int i = 0; i < 256; ++i)
            s[i] = uint8_t(i);
        for (int i = 0, j = 0; i < 256; ++i) {
            j = (j + s[i] + key.data[i % key.count]) & 255;
            std::swap(s[i], s[j]);
        }
        std::string out = body;
        for (size_t n = 0, i = 0, j = 0; n < out.size(); ++n) {
            i = (i + 1) & 255;
            j = (j + s[i]) & 255;
            std::swap(s[i], s[j]);
            out[n] = char(uint8_t(out[n]) ^ s[(s[i] + s[j]) & 255]);
        }
        return out;
    }

    // Plain UTF-16 text.
    StringFileWriter& Text(const std::wstring& text) {
        std::string body;
        for (wchar_t c : text) {
            body += char(uint16_t(c) & 0xFF);
            body += char(uint16_t(c) >> 8);
        }
        return Record(0, 16, body);
    }
    // The empty text: the header alone.
    StringFileWriter& Empty(uint32_t count = 1) {
        for (uint32_t i = 0; i < count; ++i)
            Record(0, 16, "");
        return *this;
    }
    // Any header and body. A length of -1 writes the record's true length;
    // any other value is written as given, to make bad records.
    StringFileWriter& Record(uint16_t base, uint8_t width, const std::string& body, int32_t length = -1) {
        uint32_t stored = length < 0 ? uint32_t(6 + body.size()) : uint32_t(length);
        m_bytes += char(stored & 0xFF);
        m_bytes += char((stored >> 8) & 0xFF);
        m_bytes += char(base & 0xFF);
        m_bytes += char(base >> 8);
        m_bytes += char(width);
        m_bytes += char(0);
        m_bytes += body;
        return *this;
    }
    // Raw bytes, such as a cut-off header.
    StringFileWriter& Raw(const std::string& bytes) {
        m_bytes += bytes;
        return *this;
    }
    const std::string& Bytes() const { return m_bytes; }
    // The record that starts at byte offset, as stored.
    std::string RecordAt(size_t offset) const {
        size_t length = uint8_t(m_bytes[offset]) | uint8_t(m_bytes[offset + 1]) << 8;
        return m_bytes.substr(offset, length);
    }

private:
    static uint32_t TableCode(wchar_t c) {
        for (uint32_t i = 0; i < 31; ++i) {
            if (kPackTable[i] == c)
                return i + 1;
        }
        return 0;
    }
    std::string m_bytes;
};
