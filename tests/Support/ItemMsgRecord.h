#pragma once
#include "GameMsg.h"
#include "ItCli.h"
#include "ItemMsg.h"
#include <cstring>
#include <initializer_list>
#include <vector>

// A server item message as the game connection hands it to its receive
// routine: laid out by the message's format (ItemMsg.h), every field one
// word, a wide text its characters in place, a repeated group its count
// word and then its copies.
template <size_t N>
class ItemMsgRecord {
public:
    explicit ItemMsgRecord(const uint32_t (&format)[N]) : m_format(format), m_bytes(GameMsgRecordSize(format)) {
        Put(0, format[0]);
    }
    // Fields from field 1 on, in order.
    ItemMsgRecord(const uint32_t (&format)[N], std::initializer_list<uint32_t> fields) : ItemMsgRecord(format) {
        uint32_t field = 1;
        for (uint32_t value : fields)
            Set(field++, value);
    }
    ItemMsgRecord& Set(uint32_t field, uint32_t value) {
        Put(GameMsgFieldOffset(m_format, uint32_t(N), field), value);
        return *this;
    }
    // A wide text field; the text is cut to the field's room and ends with 0.
    ItemMsgRecord& Text(uint32_t field, const uint16_t* text) {
        uint32_t at = GameMsgFieldOffset(m_format, uint32_t(N), field);
        uint32_t room = (GameMsgFieldOffset(m_format, uint32_t(N), field + 1) - at) / 2;
        uint32_t n = 0;
        while (text && text[n] && n + 1 < room)
            ++n;
        if (n)
            memcpy(&m_bytes[at], text, 2 * n);
        memset(&m_bytes[at + 2 * n], 0, 2 * (room - n));
        return *this;
    }
    // The copies of the repeated group whose count is field; words holds
    // them one after another, group words each.
    ItemMsgRecord& Group(uint32_t field, uint32_t groupWords, const std::vector<uint32_t>& words) {
        Set(field, uint32_t(words.size() / groupWords));
        uint32_t at = GameMsgFieldOffset(m_format, uint32_t(N), field + 1);
        for (uint32_t i = 0; i < words.size(); ++i)
            Put(at + 4 * i, words[i]);
        return *this;
    }
    const void* Data() const { return m_bytes.data(); }

private:
    void Put(uint32_t offset, uint32_t value) { memcpy(&m_bytes[offset], &value, 4); }
    const uint32_t* m_format;
    std::vector<uint8_t> m_bytes;
};

// Enters an item with these looks as the game server does: a general
// update (message 0x162) without names or a file request. The item client
// of the current property set keeps it.
inline void ItCliTestPutItem(uint32_t item, const ItemClient::CItemModel& m) {
    ItemMsgRecord r(ItemMsgFormat::kRecv162,
                    {item, m.model & 0x7FFFFFFF, m.typeCode, m.dyeByte, m.dyeWord, 0, 0, m.flags, m.extra});
    ItCliOnMsg162(r.Data(), nullptr);
}
