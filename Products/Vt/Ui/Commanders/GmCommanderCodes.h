#pragma once
#include <cstdint>
#include "FrPayload.h"

// The codes and notifications of the commander windows (the hero and pet
// commanders and their buttons, the posse roster, the mercenary roster),
// declared once with what they carry (FrPayload.h).

struct GmCommanderButtonState;

// The posse roster (GmPosseRosterProc).
inline constexpr FrCode<FrNone, uint32_t*> kGmPosseGetSelected{70};  // the selected agent
inline constexpr FrCode<uint32_t> kGmPosseSelect{71};               // the agent
inline constexpr FrNotice<uint32_t> kGmPosseNotifySelected{6};      // the newly selected agent

// The agent commander (GmAgentCommanderProc) and its buttons: the agent.
inline constexpr FrCode<uint32_t> kGmCommanderSetAgent{70};
inline constexpr FrCode<uint32_t> kGmCommanderModeSetMode{71};  // mode button: the mode 0 to 2
inline constexpr FrNotice<> kGmCommanderNotifyClosing{6};
inline constexpr FrNotice<> kGmCommanderNotifyCreated{7};
// The tests' questions: a button's state (answers 1), the window's agent
// (answered).
inline constexpr FrCode<GmCommanderButtonState*> kGmCommanderGetButtonState{0x7FFF0007};
inline constexpr FrCode<> kGmCommanderGetAgent{0x7FFF0008};

// The pet commander (GmPetCommanderProc) and its mode buttons.
inline constexpr FrCode<FrNone, uint32_t*> kGmPetGetAgent{70};  // the pet, when a word is given
inline constexpr FrCode<> kGmPetModeClick{70};                  // mode button: a click
// The tests' question: {pet, mode, target} (answers 1).
inline constexpr FrCode<uint32_t*> kGmPetGetWindowState{0x7FFF0009};
// What the mode buttons ask of their window; each answer word is preset
// to "no answer".
inline constexpr FrNotice<FrNone, uint32_t*> kGmPetNotifyGetPet{6};
inline constexpr FrNotice<uint32_t, uint32_t*> kGmPetNotifyGetMode{7};  // 1 while painting
inline constexpr FrNotice<FrNone, uint32_t*> kGmPetNotifyGetTarget{8};
inline constexpr FrNotice<uint32_t> kGmPetNotifySetTarget{9};  // the target

// The mercenary roster's slot picker and preview.
inline constexpr FrCode<uint32_t> kGmRosterPickerSelect{85};
inline constexpr FrCode<uint32_t> kGmRosterPickerSetCount{86};
inline constexpr FrCode<> kGmRosterPickerRebuild{87};
inline constexpr FrCode<FrNone, uint32_t*> kGmRosterPickerGetSelected{89};
inline constexpr FrCode<uint32_t> kGmRosterPreviewShow{85};  // the slot, 0 to 7
// The spinner: one down, one up.
inline constexpr FrNotice<> kGmRosterNotifyStepDown{6};
inline constexpr FrNotice<> kGmRosterNotifyStepUp{7};
// The dismiss dialog: confirmed (the hero's name), or cancelled.
inline constexpr FrNotice<const wchar_t*> kGmRosterDismissNotifyConfirm{6};
inline constexpr FrNotice<> kGmRosterDismissNotifyCancel{7};
