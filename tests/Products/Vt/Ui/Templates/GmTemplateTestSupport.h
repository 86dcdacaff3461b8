#pragma once
#include "AcctCliLocal.h"
#include "ExeTime.h"
#include "Prop.h"
#include <string>
#include <vector>
#include <windows.h>

// The template windows read the account's template store, the agents and
// the map state: contexts of a full set stand in while a test opens them,
// over a template folder of the test's own.
class TemplateWindowContexts {
public:
    TemplateWindowContexts() {
        m_full = PropContextCreate(kPropInteractive);
        auto* own = static_cast<PropContext*>(ExeThreadGetSlots());
        ExeThreadSetSlots(m_full);
        std::vector<void*> slots(kPropSlotCount);
        for (uint32_t i = 0; i < kPropSlotCount; ++i)
            slots[i] = PropGet(i);
        ExeThreadSetSlots(own);
        for (uint32_t i : {kPropSlotAgents, kPropSlotAccount, kPropSlotMission, kPropSlotParty})
            if (slots[i] && !PropGet(i)) {
                PropSet(i, slots[i]);
                m_borrowed.push_back(i);
            }
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        m_folder = std::wstring(temp) + L"GmViewNpcTemplates" + std::to_wstring(GetCurrentProcessId()) + L"\\";
        CreateDirectoryW(m_folder.c_str(), nullptr);
        AcctCliTestSetDataFolder(m_folder.c_str());
    }
    ~TemplateWindowContexts() {
        AcctCliTestSetDataFolder(nullptr);
        for (uint32_t i : m_borrowed)
            PropSet(i, nullptr);
        auto* own = static_cast<PropContext*>(ExeThreadGetSlots());
        ExeThreadSetSlots(m_full);
        PropContextDestroy(m_full);
        ExeThreadSetSlots(own);
        RemoveDirectoryW(m_folder.c_str());
    }

private:
    PropContext* m_full = nullptr;
    std::vector<uint32_t> m_borrowed;
    std::wstring m_folder;
};
