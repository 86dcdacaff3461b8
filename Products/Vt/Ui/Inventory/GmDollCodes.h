#pragma once
#include <cstdint>
#include "FrPayload.h"
#include "Handle.h"

// The codes and notifications of the equipment doll and the agent doll,
// declared once with what they carry; senders and receivers both go
// through these declarations (FrPayload.h). The records live beside the
// doll (GmDoll.h).

struct CompositeCapeRecord;
struct GmDollColour;
struct GmDollFraming;
struct GmDollItem;
struct GmDollModel;
struct GmDollOptions;
struct GmDollPose;

// ---- Equipment doll (GmDollProc) ---------------------------------------
inline constexpr FrCode<const float*> kGmDollHoldTime{70};  // seconds the animation stands still
inline constexpr FrCode<uint32_t> kGmDollSetWord{71};       // the appearance word (0: the default look)
inline constexpr FrCode<const GmDollColour*> kGmDollSetColour{72};  // needs kGmDollGlow
inline constexpr FrCode<uint32_t> kGmDollSetPartMask{73};   // the parts hidden; 0xFFFFFFFF also stops the animation
// A composite shown instead of the own, or null for the own again.
inline constexpr FrCode<const HHandle*> kGmDollSetModel{74};
inline constexpr FrCode<const HHandle*> kGmDollSetModelFixed{75};  // as 74, with the view angle held at 10 degrees
inline constexpr FrCode<const GmDollItem*> kGmDollSetItem{76};
inline constexpr FrCode<const GmDollFraming*> kGmDollSetFraming{77};
inline constexpr FrCode<const float*> kGmDollSetOpacity{78};  // 0 to 1
inline constexpr FrCode<const CompositeCapeRecord*> kGmDollSetCape{79};        // or null
inline constexpr FrCode<const CompositeCapeRecord*> kGmDollSetCapeSource{80};  // or null
inline constexpr FrCode<const GmDollOptions*> kGmDollSetOptions{81};
inline constexpr FrCode<const GmDollPose*> kGmDollSetPose{82};
inline constexpr FrCode<const GmDollModel*> kGmDollAddModel{83};
inline constexpr uint32_t kGmDollFirstCode = 70, kGmDollLastCode = 83;
inline constexpr FrNotice<const FrMouseMsg*> kGmDollNotifyPressed{6};
inline constexpr FrNotice<uint32_t> kGmDollNotifyHover{7};  // 1 the mouse came, 0 it went

// ---- Agent doll (GmAgentDollProc); codes 70 to 83 are the doll's ---------
inline constexpr FrCode<uint32_t> kGmAgentDollSetAgent{84};  // the agent, 0 for none
inline constexpr FrCode<const GmDollColour*> kGmAgentDollSetColour{85};  // needs kGmAgentDollGlow
inline constexpr FrCode<uint32_t> kGmAgentDollHighlightA{86};  // on or off: the highlight's first bit
inline constexpr FrCode<uint32_t> kGmAgentDollHighlightB{87};  // on or off: the second bit
inline constexpr FrCode<const GmDollFraming*> kGmAgentDollSetFraming{88};
inline constexpr FrCode<const CompositeCapeRecord*> kGmAgentDollSetCape{89};  // or null
inline constexpr FrCode<const GmDollPose*> kGmAgentDollSetPose{90};
inline constexpr FrNotice<const FrMouseMsg*> kGmAgentDollNotifyPressed{8};
inline constexpr FrNotice<uint32_t> kGmAgentDollNotifyHover{9};  // 1 the mouse came, 0 it went
// The agent doll's highlight frame: one bit each, on or off.
inline constexpr FrCode<uint32_t> kGmAgentDollFrameSetA{70};
inline constexpr FrCode<uint32_t> kGmAgentDollFrameSetB{71};
