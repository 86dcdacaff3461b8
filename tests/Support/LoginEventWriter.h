#pragma once
#include "EvtApi.h"
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Login events (posted events, kind 35) as the account-server client posts
// them: the post header {code, target 0, size} and the payload, handed
// straight to a handler as the event pump would. Names go into fields of a
// fixed number of characters; a name that fills its field has no
// terminator, as a server may send it.
class LoginEventWriter {
public:
    explicit LoginEventWriter(uint32_t code) : m_code(code) {}

    LoginEventWriter& U32(uint32_t value) { return Raw(&value, 4); }
    LoginEventWriter& Bytes(const uint8_t* bytes, uint32_t size) {
        static const uint8_t kZero[64] = {};
        return Raw(bytes ? bytes : kZero, size);
    }
    LoginEventWriter& Field(const std::wstring& text, uint32_t characters) {
        std::vector<uint16_t> units(characters, 0);
        for (size_t i = 0; i < text.size() && i < characters; ++i)
            units[i] = uint16_t(text[i]);
        return Raw(units.data(), characters * 2);
    }
    // The text and its terminator, no more.
    LoginEventWriter& Text(const std::wstring& text) { return Field(text, uint32_t(text.size() + 1)); }
    LoginEventWriter& Raw(const void* data, uint32_t size) {
        const auto* p = static_cast<const uint8_t*>(data);
        m_payload.insert(m_payload.end(), p, p + size);
        return *this;
    }
    // The payload cut to size bytes (a short event).
    LoginEventWriter& Cut(uint32_t size) {
        m_payload.resize(size);
        return *this;
    }

    void To(EvtHandler handler) const {
        EvtPostHeader header = {m_code, 0, uint32_t(m_payload.size())};
        std::vector<uint8_t> event(sizeof header + m_payload.size());
        memcpy(event.data(), &header, sizeof header);
        if (!m_payload.empty())
            memcpy(event.data() + sizeof header, m_payload.data(), m_payload.size());
        EvtInfo info = {0, kEvtPosted, uint32_t(event.size()), nullptr, nullptr};
        handler(&info, event.data());
    }

    // Event 38: a friend-list change.
    static LoginEventWriter FriendChange(uint32_t result, uint32_t serverKind, const uint8_t* account,
                                         const std::wstring& characterName, const std::wstring& name) {
        LoginEventWriter w(38);
        w.U32(result).U32(serverKind).Bytes(account, 16).Field(characterName, 20).Field(name, 20);
        return w;
    }
    // Event 39: the answer to a rename.
    static LoginEventWriter FriendRename(uint32_t result, const uint8_t* account, const std::wstring& name) {
        LoginEventWriter w(39);
        w.U32(result).Bytes(account, 16).Field(name, 20);
        return w;
    }
    // Event 40: a friend's location, four numbers.
    static LoginEventWriter FriendLocation(const std::wstring& name, uint32_t first) {
        LoginEventWriter w(40);
        w.Field(name, 20).U32(first).U32(0).U32(0).U32(0);
        return w;
    }
    // Event 44: a friend's status.
    static LoginEventWriter FriendStatus(const uint8_t* account, const std::wstring& name,
                                         const std::wstring& characterName, uint32_t status) {
        LoginEventWriter w(44);
        w.Bytes(account, 16).Field(name, 20).Field(characterName, 20).U32(status);
        return w;
    }
    // Event 45: a whisper, the text with its terminator.
    static LoginEventWriter Whisper(const std::wstring& sender, const std::wstring& text, uint32_t word = 0) {
        LoginEventWriter w(45);
        w.U32(word).Field(sender, 20).Text(text);
        return w;
    }
    // Event 46: a server notice {value, kind, text 1, text 2}.
    static LoginEventWriter Notice(uint32_t value, uint32_t kind, const std::wstring& text1,
                                   const std::wstring& text2) {
        LoginEventWriter w(46);
        w.U32(value).U32(kind).Field(text1, 512).Field(text2, 512);
        return w;
    }

private:
    uint32_t m_code;
    std::vector<uint8_t> m_payload;
};
