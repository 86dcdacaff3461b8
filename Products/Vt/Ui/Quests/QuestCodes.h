#pragma once
#include <cstdint>
#include "FrPayload.h"

// The codes and notifications of the quest log's windows (the list, its
// groups and entries, the detail panes and their objective rows, the
// abandon question), declared once with what they carry; senders and
// receivers both go through these declarations (FrPayload.h).

struct QuestKey;
template <class T>
struct Array;

// ---- The list (QuestListProc; sent to the log's child 3, whose content
// answers) ------------------------------------------------------------------
inline constexpr FrCode<const QuestKey*> kQuestListAdd{70};
inline constexpr FrCode<FrNone, QuestKey*> kQuestListGetSelection{71};  // {2, ~0u} when none
inline constexpr FrCode<const QuestKey*> kQuestListRemove{72};
inline constexpr FrCode<const QuestKey*> kQuestListSelect{73};  // kind 2 clears the selection
// The list's notifications to the log.
inline constexpr FrNotice<const QuestKey*> kQuestListNotifyDeselected{6};
inline constexpr FrNotice<const QuestKey*> kQuestListNotifySelected{7};

// ---- A detail pane (QuestChallengeProc, QuestMissionProc; sent to the
// log's child 6, whose content answers): the pane's own key --------------
inline constexpr FrCode<FrNone, QuestKey*> kQuestPaneGetKey{70};

// ---- The abandon question (QuestAbandonDlgProc): the key it asks about --
inline constexpr FrCode<FrNone, QuestKey*> kQuestAbandonGetKey{80};
inline constexpr FrCode<const QuestKey*> kQuestAbandonSetKey{81};

// ---- A group of the list (QuestEntryGroupProc) ---------------------------
inline constexpr FrCode<> kQuestGroupDeselected{70};
inline constexpr FrCode<> kQuestGroupSelected{71};
inline constexpr FrCode<const QuestKey*> kQuestGroupAdd{72};
inline constexpr FrCode<FrNone, uint32_t*> kQuestGroupIsEmpty{73};
inline constexpr FrCode<FrNone, Array<wchar_t>*> kQuestGroupGetTitle{74};  // appends the title and its 0
inline constexpr FrCode<FrNone, QuestKey*> kQuestGroupGetSelection{75};
inline constexpr FrCode<FrNone, uint32_t*> kQuestGroupGetCategory{76};
inline constexpr FrCode<const QuestKey*> kQuestGroupRemove{77};
inline constexpr FrCode<const QuestKey*> kQuestGroupSelect{78};
// A group's notifications to the list (through the group list's item
// record); the group asks to be the selected item with the list's own
// kCtlRowNotifyWantSelect.
inline constexpr FrNotice<const QuestKey*> kQuestGroupNotifyDeselected{8};
inline constexpr FrNotice<const QuestKey*> kQuestGroupNotifySelected{9};
inline constexpr FrNotice<> kQuestGroupNotifyResort{10};

// ---- An entry of a group (QuestEntryProc and its two kinds) -------------
// 70 and 71 come from the group's selection (kCtlFrameListItem...).
inline constexpr FrCode<FrNone, uint32_t*> kQuestEntryGetSortFlag{72};
inline constexpr FrCode<FrNone, Array<wchar_t>*> kQuestEntryGetName{73};  // the displayed name
inline constexpr FrCode<FrNone, QuestKey*> kQuestEntryGetKey{74};
inline constexpr FrCode<> kQuestEntryRefresh{75};
// A kind's answers to the shared entry: its encoded name and its sort flag.
inline constexpr FrCode<FrNone, EncodedText*> kQuestEntryNameText{76};
inline constexpr FrCode<FrNone, uint32_t*> kQuestEntrySortFlag{77};
// An entry tells its group that its name was decoded (the group's list
// passes it on in its item record); it asks to be selected with the list's
// own kCtlRowNotifyWantSelect.
inline constexpr FrNotice<> kQuestEntryNotifyDecoded{8};

// ---- An objective row (QuestTaskProc) ------------------------------------
inline constexpr FrCode<uint32_t> kQuestTaskSetDone{70};     // 0 or 1
inline constexpr FrCode<EncodedText> kQuestTaskSetText{71};  // not empty
