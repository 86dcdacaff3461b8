#pragma once
#include "ChCli.h"
#include "ChCliCharacterAgents.h"
#include "ExeTime.h"
#include "Prop.h"
#include "TextApi.h"
#include <gtest/gtest.h>
#include <map>
#include <string>

// A name as the client libraries hand names out: encoded, the name the
// argument of text 8 ("%str1%") that shows it as it stands. Kept for the
// run, so that a double may return the pointer.
inline const wchar_t* UiTestEncodedName(const wchar_t* name) {
    static std::map<std::wstring, std::wstring> made;
    auto it = made.find(name);
    if (it == made.end())
        it = made.emplace(name, reinterpret_cast<const wchar_t*>(TextEncodeStringArgs(8, 7, name, 0))).first;
    return it->second.c_str();
}

// A character of the real character client, named by the servers: player
// kPlayer's agent kAgent, whose name the client hands out as the encoded
// text 2729 with the raw name (tests give 2729 a text). For windows that
// read the client libraries from a set made without them: the agent
// engine's and the character client's contexts of a full set serve the
// current one for the object's life.
class UiTestNamedCharacter {
public:
    static constexpr uint32_t kPlayer = 4;
    static constexpr AgentId kAgent = 44;

    explicit UiTestNamedCharacter(const wchar_t* rawName) {
        EXPECT_FALSE(PropGet(kPropSlotAgents) || PropGet(kPropSlotCharacter)) << "the set has its own";
        m_own = static_cast<PropContext*>(ExeThreadGetSlots());
        m_full = PropContextCreate(kPropInteractive);
        ExeThreadSetSlots(m_full);
        void* agents = PropGet(kPropSlotAgents);
        void* characters = PropGet(kPropSlotCharacter);
        ExeThreadSetSlots(m_own);
        PropSet(kPropSlotAgents, agents);
        PropSet(kPropSlotCharacter, characters);
        ChCliTestSetMapBounds();
        EXPECT_TRUE(ChCliRecvPlayer(kPlayer, kAgent, 0, 0, 0, 0, rawName));
        ChCliTestMakeCharacter(kAgent, kChCliRefPlayer + kPlayer);
    }
    ~UiTestNamedCharacter() {
        PropSet(kPropSlotAgents, nullptr);
        PropSet(kPropSlotCharacter, nullptr);
        ExeThreadSetSlots(m_full);
        PropContextDestroy(m_full);
        ExeThreadSetSlots(m_own);
    }
    UiTestNamedCharacter(const UiTestNamedCharacter&) = delete;
    UiTestNamedCharacter& operator=(const UiTestNamedCharacter&) = delete;

private:
    PropContext* m_own = nullptr;
    PropContext* m_full = nullptr;
};
