#pragma once
#include <cstdint>
#include <string>

// Builds the bytes of a string file: one record per string id of the file's
// range, in id order, with no header. A record is, little-endian,
// {u16 length of the whole record, u16 character base, u8 code width in
// bits, u8 unused, body}; a base of 0 with width 16 holds plain UTF-16.
class StringFileWriter {
public:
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
    std::string m_bytes;
};
