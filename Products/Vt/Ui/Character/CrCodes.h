#pragma once
#include <cstdint>
#include "FrPayload.h"

// The codes and notifications of character select and character creation,
// declared once with what they carry (FrPayload.h).

struct CharCreatePlayRecord;
struct CharRenameResult;
struct CharSelectPlayRecord;
struct CharSelectorAddRecord;
struct CharSelectorPick;
struct CharSelectorRenameRecord;
struct UiCardAddRecord;
struct UiCardMaterialRecord;
struct UiCardTextRecord;
struct UiCardState;

// CharCreate
inline constexpr FrNotice<> kCharCreateNotifyLogout{6};  // playing the new character failed
inline constexpr FrNotice<> kCharCreateNotifyCancelled{7};
inline constexpr FrNotice<const CharCreatePlayRecord*> kCharCreateNotifyPlay{8};  // created: play it

// CrAppearance
// To an option, from its picker: the picker's height, where the option
// places itself.
inline constexpr FrCode<const float*> kCrOptionPlace{0x7FFF0011};
inline constexpr FrCode<uint32_t> kCrPickSetActive{70};  // to a picker: 1 active (under the mouse), 0 not
inline constexpr FrCode<uint32_t> kCrOptionSetWord{71};  // to an option: the appearance word its head shows
inline constexpr FrCode<uint32_t> kCrOptionSetSelected{84};  // to an option: 1 selected, 0 not
inline constexpr FrCode<const float*> kCrOptionFade{85};  // to an option: {from, to, seconds}
inline constexpr FrCode<FrNone, uint32_t*> kCrOptionGetWord{0x7FFF0010};  // an option's own: the word it shows

// CrBodyScale
// From its slider: the gauge model, a reference the page takes.
inline constexpr FrCode<HHandle> kCrBodyScaleGaugeModel{71};

// CrDownload
inline constexpr FrCode<uint32_t> kCrDownloadStart{70};  // the equipment slot 0-8: its files started loading
inline constexpr FrCode<uint32_t> kCrDownloadFinish{71};  // the equipment slot 0-8: its files are there

// CrItemColor
inline constexpr FrCode<uint32_t> kCrItemColorSetColour{70};  // the dye colour
inline constexpr FrCode<uint32_t> kCrItemColorSetItem{71};  // the item or 0
inline constexpr FrCode<> kCrItemColorRepaint{72};
inline constexpr FrNotice<uint32_t> kCrItemColorNotifyHeadgear{6};  // 1 show, 0 hide
inline constexpr FrNotice<uint32_t, uint32_t> kCrItemColorNotifyColour{7};  // the slot, and the colour's index
// A picker's or the group's layout name: the last one set.
inline constexpr FrCode<FrNone, const wchar_t**> kCrItemColorGetLayout{0x7FFF0030};
// A picker's layout, as the group chooses it on a profession change.
inline constexpr FrCode<const wchar_t*> kCrItemColorSetLayout{0x7FFF0031};

// CrPages
// A strip page's card was chosen for good (double click or its value): on
// to the next page, as the Next button's click does.
inline constexpr FrNotice<> kCrPageNotifyNext{6};
inline constexpr FrCode<> kCrPageShown{76};  // to a strip page when it is shown: the strip plays its flip-in
inline constexpr FrCode<uint32_t, wchar_t*> kCrNameGetText{70};  // name page: the capacity, the buffer
inline constexpr FrCode<uint32_t> kCrStepSetPage{70};  // step button: the current page
inline constexpr FrNotice<FrNone, uint32_t> kCrStepNotifyPick{6};  // step button clicked: its page
// The profession page's card list: the list's address, and its count.
inline constexpr FrCode<const uint32_t**, uint32_t*> kCrProfessionGetList{0x7FFF0001};
// The sex page's figure picture of a card (0 or 1).
inline constexpr FrCode<uint32_t, HHandle*> kCrSexGetFace{0x7FFF0002};

// UiCardPage
inline constexpr FrNotice<> kUiCardPageNotifyBack{6};
inline constexpr FrNotice<uint32_t> kUiCardPageNotifyNext{7};  // the card: 0 role-playing, 1 player versus player

// UiCardSelect
inline constexpr FrCode<const UiCardAddRecord*> kUiCardAdd{70};
inline constexpr FrCode<> kUiCardClear{71};
inline constexpr FrCode<uint32_t> kUiCardDisable{72};  // the index
inline constexpr FrCode<uint32_t> kUiCardEnable{73};  // the index
inline constexpr FrCode<FrNone, int32_t*> kUiCardGetSelected{74};  // -1 none
inline constexpr FrCode<uint32_t, uint32_t*> kUiCardIsOnScreen{75};  // the index
inline constexpr FrCode<> kUiCardRestart{76};  // the flip-in again, from the first card
// the index, or -1 for none: selected without a notification or the selected mark
inline constexpr FrCode<int32_t> kUiCardPreselect{77};
inline constexpr FrCode<const UiCardMaterialRecord*> kUiCardSetMaterial{78};
inline constexpr FrCode<const UiCardTextRecord*> kUiCardSetText{79};
// The selector's own readers: a card's state (answers 1), the scroll now.
inline constexpr FrCode<uint32_t, UiCardState*> kUiCardGetState{0x7FFFFFF0};
inline constexpr FrCode<FrNone, float*> kUiCardGetScroll{0x7FFFFFF1};
inline constexpr FrNotice<uint32_t, uint32_t> kUiCardNotifyHighlight{6};  // 1 highlighted or 0, and the index
inline constexpr FrNotice<uint32_t, uint32_t> kUiCardNotifySelected{7};  // the value (0 a plain choice), and the index
inline constexpr FrNotice<uint32_t> kUiCardNotifyDisabledClick{8};  // the index

// UiChDelete
inline constexpr FrNotice<const wchar_t*> kCharDeleteNotifyConfirmed{6};  // the name
inline constexpr FrNotice<> kCharDeleteNotifyCancelled{7};

// UiChInfo
inline constexpr FrCode<FrNone, int32_t*> kCharInfoGetChapter{70};  // -1 while the summary is unusable
inline constexpr FrCode<FrNone, uint32_t*> kCharInfoGetKind{71};
inline constexpr FrCode<FrNone, uint32_t*> kCharInfoGetPrimary{72};  // 11 while the summary is unusable
inline constexpr FrCode<FrNone, uint32_t*> kCharInfoGetSecondary{73};  // 11 while the summary is unusable
inline constexpr FrCode<FrNone, uint32_t*> kCharInfoGetUsable{74};
inline constexpr FrCode<const wchar_t*> kCharInfoShow{75};  // the name

// UiChRename
inline constexpr FrNotice<const CharRenameResult*> kCharRenameNotifyDone{6};
inline constexpr FrNotice<> kCharRenameNotifyCancelled{7};

// UiChSelect
inline constexpr FrCode<> kCharSelectGetSelectedIndex{70};  // answers the selected slot
inline constexpr FrCode<const wchar_t*> kCharSelectPlayName{71};  // selected without telling the parent, then played
inline constexpr FrCode<const wchar_t*> kCharSelectSelectName{72};  // selected without telling the parent
inline constexpr FrCode<> kCharSelectRefreshList{73};  // the list again, in the current sort mode
inline constexpr FrNotice<> kCharSelectNotifyEditAccount{6};
inline constexpr FrNotice<const CharSelectorAddRecord*> kCharSelectNotifyAddEntry{7};  // dress the model
inline constexpr FrNotice<int32_t> kCharSelectNotifyCreate{8};  // the slot
inline constexpr FrNotice<> kCharSelectNotifyRefill{9};
inline constexpr FrNotice<const wchar_t*> kCharSelectNotifyDeleted{10};  // the name
inline constexpr FrNotice<> kCharSelectNotifyLogout{11};
inline constexpr FrNotice<const CharRenameResult*> kCharSelectNotifyRenamed{13};
inline constexpr FrNotice<const CharSelectPlayRecord*> kCharSelectNotifyPlay{14};
inline constexpr FrNotice<const wchar_t*> kCharSelectNotifySelected{15};  // the name or null
// Passed on by the pre-game scene unread (as its 10 and 13): the sort
// strip's notifications from 12 up travel the same way.
inline constexpr FrNotice<uintptr_t> kCharSelectNotifyRelayed{12};
inline constexpr FrNotice<const wchar_t*> kCharSelectNotifyEmail{16};  // the account's e-mail address
// What the screen's notice children tell it: child 3, the notice badge
// (6 opened: the panel, child 4, fades in; 7 the count of notices waiting),
// and child 4, the panel (8 closed: nonzero when one notice was read). The
// screen does not make these children and no window of the client is one:
// they are declared here so that the screen reads them by name when a
// notice window is given to it.
inline constexpr FrNotice<> kCharSelectNoticeNotifyOpened{6};
inline constexpr FrNotice<uint32_t> kCharSelectNoticeNotifyCount{7};
inline constexpr FrNotice<uint32_t> kCharSelectNoticeNotifyClosed{8};

// UiChSelector
inline constexpr FrCode<const CharSelectorAddRecord*> kCharSelectorAdd{70};
inline constexpr FrCode<> kCharSelectorClear{71};
inline constexpr FrCode<const wchar_t*> kCharSelectorSelectName{72};  // the name, or null for none
inline constexpr FrCode<FrNone, int32_t*> kCharSelectorGetSelected{73};  // the selected card, -1 none
inline constexpr FrCode<const wchar_t*> kCharSelectorRemoveName{74};  // the name
inline constexpr FrCode<const CharSelectorRenameRecord*> kCharSelectorRename{75};
// The strip's own readers: the entry count, an entry's name (null past the
// entries), whether portraits show.
inline constexpr FrCode<FrNone, uint32_t*> kCharSelectorGetEntryCount{0x7FFFFFF0};
inline constexpr FrCode<uint32_t, const wchar_t**> kCharSelectorGetEntryName{0x7FFFFFF1};
inline constexpr FrCode<FrNone, uint32_t*> kCharSelectorGetPortraits{0x7FFFFFF2};
inline constexpr FrNotice<const CharSelectorPick*> kCharSelectorNotifyPick{7};
