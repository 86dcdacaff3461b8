#pragma once
#include <cstdint>
#include "AcctTemplate.h"
#include "Agent.h"
#include "Array.h"
#include "FrPayload.h"

// The codes and notifications of the template windows (the storage menu,
// the summary, the folder list and its items, the manager, the code, load
// and save dialogs, the deck builder), declared once with what they carry;
// senders and receivers both go through these declarations (FrPayload.h).
// Template entries are the account client's ids; 0 is none.

// ---- Storage menu (TemplatesStorageMenuProc) ---------------------------
inline constexpr FrCode<uint32_t> kTemplatesMenuSetAgent{70};
inline constexpr FrCode<uint32_t> kTemplatesMenuSetKind{71};  // the kind, at most kTemplateKindNone

// ---- Summary (TemplatesSummaryProc) -------------------------------------
inline constexpr FrCode<EncodedText> kTemplatesSummarySetHeader{70};    // or null
inline constexpr FrCode<const wchar_t*> kTemplatesSummarySetCaption{71};  // or null
inline constexpr FrCode<uint32_t> kTemplatesSummarySetAgent{72};
inline constexpr FrCode<const AcctEquipTemplate*> kTemplatesSummarySetEquip{73};
inline constexpr FrCode<uint32_t> kTemplatesSummarySetEntry{74};  // 0 empties the summary
inline constexpr FrCode<const AcctSkillTemplate*> kTemplatesSummarySetSkill{75};
inline constexpr FrCode<> kTemplatesSummaryGetView{76};  // answers the view shown: 0 skill, 1 equipment, 2 none

// ---- The summary's skill and equipment views ----------------------------
inline constexpr FrCode<uint32_t> kTemplatesViewSetAgent{70};
inline constexpr FrCode<const AcctSkillTemplate*> kTemplatesSkillViewSet{71};
inline constexpr FrCode<const AcctEquipTemplate*> kTemplatesEquipViewSet{71};

// ---- Template list (TemplatesListProc) ----------------------------------
// Item ids: a folder entry e is 2e (".." is 0), a template entry e is 2e + 1.
struct TemplatesSelection {
    uint32_t entry;
    uint32_t isTemplate;
};
static_assert(sizeof(TemplatesSelection) == 8);
// Writes the folder as the list keeps it, a backslash at both ends, into a
// buffer of kAcctCliTemplateNameMax.
inline constexpr FrCode<wchar_t*> kTemplatesListGetFolder{70};
inline constexpr FrCode<TemplatesSelection*> kTemplatesListGetSelection{71};  // none gives {0, 1}
inline constexpr FrCode<> kTemplatesListOpen{72};  // answers 1 for a template, 0 otherwise
inline constexpr FrCode<> kTemplatesListRescan{73};
inline constexpr FrCode<const TemplatesSelection*> kTemplatesListSelect{74};
inline constexpr FrCode<uint32_t> kTemplatesListSetAgent{75};
inline constexpr FrCode<uint32_t> kTemplatesListSetKind{76};
// Notifications to the embedding window.
inline constexpr FrNotice<uint32_t> kTemplatesListNotifyChanged{6};  // entered a folder (0) or a template's selection cleared (entry)
inline constexpr FrNotice<int32_t> kTemplatesListNotifyOpen{7};      // a template double-clicked (item id)
inline constexpr FrNotice<const TemplatesSelection*> kTemplatesListNotifySelected{8};

// ---- The list's items (TemplatesFolderItemProc, TemplatesTemplateItemProc)
// Beside the selection's 70 and 71 (CtlFrameList.h).
inline constexpr FrCode<> kTemplatesItemIsFolder{72};                  // answers 1 for a folder
inline constexpr FrCode<Array<wchar_t>*> kTemplatesItemFullName{73};   // appends the name and its 0
inline constexpr FrCode<> kTemplatesItemValue{74};  // answers a folder's entry, a template's unusable flag
inline constexpr FrCode<uint32_t> kTemplatesItemSetAgent{75};
// Item notifications to the scroll list.
inline constexpr FrNotice<> kTemplatesItemNotifyClicked{7};
inline constexpr FrNotice<uint32_t> kTemplatesItemNotifyDoubleClicked{8};  // always 1
inline constexpr FrNotice<> kTemplatesItemNotifyUnusableChanged{9};

// ---- Manager page (TemplatesManagePageProc) and rename dialog -----------
inline constexpr FrNotice<> kTemplatesPageNotifyClose{6};
// The rename dialog asks its page for what it needs to rename.
inline constexpr FrNotice<FrNone, wchar_t*> kTemplatesRenameAskFolder{6};  // the list's folder, as its code 70
inline constexpr FrNotice<FrNone, uint32_t*> kTemplatesRenameAskKind{7};           // the page's kind

// ---- Deck builder --------------------------------------------------------
// The pool's, the attribute header's and the bar list's code.
inline constexpr FrCode<AgentId> kGmDeckSetAgent{70};
