/*
 * Runs the HUD compass. CompassFrameProc creates one CCompass per frame on the create code, keeps
 * it in the frame's user data and in s_live, registers the broadcasts, and frees it on destroy. A
 * paint builds or resizes the parts (buttons, markers, rose, map, targets, canvas) and adds their
 * content; each draw update eases the centre toward the followed position and passes centre and
 * rotation to every part. Mouse input draws on the canvas and arms a flag mode from the buttons;
 * arming starts a sticky drag whose drop places or clears flags, and key commands arm after a
 * short wait or clear a flag on a double press. The rest builds flat quad and disc models for the
 * parts.
 */
#include "CompassLocal.h"
#include "EdError.h"
#include "File.h"
#include "FrBroadcast.h"
#include "FrCodes.h"
#include "FrContent.h"
#include "FrCursor.h"
#include "FrMouse.h"
#include "FrTime.h"
#include "FrTimer.h"
#include "FrTip.h"
#include "GrTransform.h"
#include "FrModel.h"
#include "GrGeoset.h"
#include "GrModel.h"
#include "Log.h"
#include <algorithm>
#include <new>
#include "PyCli.h"
#include "ChCli.h"
#include "ChCliHero.h"
#include "PrApi.h"

namespace {

enum : uint32_t {
};

// In the order the compass registers them; frame code 67 comes first so
// that the compass is called before every render.
const uint32_t kBroadcasts[] = {
    kFrEvtDrawUpdate.code, kChCliEventCompassPath.code, kChCliEventCompassPing.code, kPyCliEventTarget.code, kPyCliEventHenchmanAdd.code, kPyCliEventHenchmanRemove.code, kPyCliEventHeroAdd.code, kPyCliEventHeroRemove.code,
    kPyCliEventLeader.code, kPrEvtFlagChanged.code, kChCliEventExplored.code, kChCliEventMarker.code, kChCliEventHeroMoveTo.code, kChCliEventMapFocus.code, kChCliEventQuest.code,
    kChCliEventActiveQuestCleared.code, kChCliEventQuestMove.code, kChCliEventQuestRemoved.code, kChCliEventQuestActivated.code, kChCliEventQuestMarker.code,
};

// Id of the single timer that delays a key-armed mode by kDoublePress seconds.
constexpr uint32_t kKeyTimer = 0;
constexpr float kDoublePress = 0.2f;
// 1 / 1.1, matching the 1.1 height-over-width ratio used in Measure and Build.
constexpr float kAspect = 0.9090909f;  // width over height of the frame

// Drag cursors by armed mode.
const uint32_t kCursors[kCompassFlagCount + 1] = {0x40D40, 0x40D42, 0x40D44, 0x40D46, 0x40D42,
                                                  0x40D42, 0x40D42, 0x40D42, 0x40D40};
// Shown over the mode cursor while the drag under the pointer is unanswered.
constexpr uint32_t kRefusedCursor = 0x15EDC;

// The live compasses and their frames: there is one in play, none before.
struct Live {
    HFrame frame;
    CCompass* compass;
};
// CompassFromFrame searches this array, and Destroy removes entries by unordered removal, so the
// order means nothing.
Array<Live> s_live{2};

// Codes 4 to 6 reach the procedure without a frame or a handler word.
CCompass* Self(const FrMessage* message) {
    // Returns the CCompass stored in the user data word on create; after destroy that word is 0,
    // so the result is null.
    return message->userData ? reinterpret_cast<CCompass*>(*message->userData) : nullptr;
}

// Sets no mode and clears the frame's content; ending the drag is left to callers, several of
// which follow with FrDragCancel.
void Disarm(CCompass* c) {
    c->armed = kCompassModeNone;
    FrClearContent(c->frame);
}

// Only arming from no mode asks for a drag, so switching modes keeps the running drag; the drag
// starts at the next Update.
void Arm(CCompass* c, uint32_t mode) {
    if (c->armed == kCompassModeNone)
        c->startDrag = 1;
    c->armed = mode;
    FrClearContent(c->frame);
}

// Resetting hoveredMarker makes the next DragOver treat any marker as new and show its tip again.
void ClearMarkerHover(CCompass* c) {
    c->hoveredMarker = 0;
    if (c->markers)
        c->markers->Highlight(0);
    FrClearTip(c->frame);
}

// A pending drag request is started and cleared even before the map exists.
void Update(CCompass* c, float dt) {
    const CompassServices* s = CompassGetServices();
    if (c->startDrag) {
        // Sticky: the drag outlives the button and ends at its next press.
        FrDragBegin(c->frame, 0, 1, kCompassDrag);
        FrClearContent(c->frame);
    }
    c->startDrag = 0;
    // map is set only inside Build, which creates every part before returning, so past this check
    // all parts exist.
    if (!c->map)
        return;
    // The target is the player's view position when there is one, else the followed agent's
    // position; with neither, the previous target stays.
    AgentId a = s->playerAgent();
    ChCliMarkerCopy info;
    if (a && s->hasView(a)) {
        Vec3 p = s->viewPosition(a);
        c->target[0] = p.x, c->target[1] = p.y;
    } else if ((a = s->followAgent()) != 0 && s->agentInfo(a, &info)) {
        c->target[0] = info.x, c->target[1] = info.y;
    }
    if (s->mapEntryFlag()) {
        // A critically damped spring: no overshoot, settles in about the
        // smoothing time.
        float w0 = 2.0f / c->smoothing, x = w0 * dt;
        // k approximates e^-x by its first four series terms: with smoothing 0.5 and dt 0.1, w0 =
        // 4, x = 0.4 and k = 1 / 1.4907 ≈ 0.671. At dt 0, as in the Update from Build, k is 1 and
        // centre and velocity stay unchanged.
        float k = 1.0f / (1.0f + x + x * x * 0.5f + x * x * x / 6.0f);
        for (int i = 0; i < 2; ++i) {
            float change = c->centre[i] - c->target[i];
            float temp = (c->velocity[i] + w0 * change) * dt;
            c->velocity[i] = (c->velocity[i] - w0 * temp) * k;
            c->centre[i] = c->target[i] + (change + temp) * k;
        }
    } else {
        // Without the map entry flag the centre jumps straight to the target, and velocity is left
        // as it was.
        c->centre[0] = c->target[0], c->centre[1] = c->target[1];
    }
    Vec3 look = s->lookVector();
    float lengthSq = look.x * look.x + look.y * look.y;
    // Looking straight down leaves no direction on the ground: keep the last.
    if (lengthSq > 0.001f) {
        float inv = 1.0f / sqrtf(lengthSq);
        c->heading[0] = look.x * inv, c->heading[1] = look.y * inv;
    }
    // A fixed orientation uses rotation (0, 1) so that the parts do not turn with the camera;
    // otherwise the rotation follows the heading.
    if (s->fixedOrientation())
        c->rotation[0] = 0, c->rotation[1] = 1;
    else
        c->rotation[0] = c->heading[0], c->rotation[1] = c->heading[1];
    c->canvas->Update(c->centre, c->rotation);
    c->rose->Update(c->rotation);
    c->map->Update(c->centre, c->rotation);
    c->targets->Update(c->centre, c->rotation, c->heading, dt);
    c->markers->Update(c->centre, c->rotation);
}

// Buttons need a mission map and either a hero, or partyBit7 set with at least one henchman or
// hero in the own party.
bool ButtonsWanted() {
    const CompassServices* s = CompassGetServices();
    if (!s->missionMap())
        return false;
    if (s->heroCount())
        return true;
    if (!s->partyBit7())
        return false;
    uint32_t party = s->ownPartyId();
    return s->partyHenchmen(party) > 0 || s->partyHeroes(party) > 0;
}

// m is the compass size, limited by the width and by height times kAspect, and rect spans the
// bottom m of the frame. For w 300 and h 220: m = min(300, 200) = 200, and 330 is not 220, so
// right = 200 and rect = {0, 20, 200, 220}.
void Build(CCompass* c, float w, float h, uint32_t layers) {
    float m = std::min(w, h * kAspect);
    float right = w * 1.1f == h ? w : h * kAspect;
    FrRect rect = {0, h - m, right, h};
    // Buttons are made once, when first wanted, and are afterwards only resized; they stay even
    // when no longer wanted.
    if (!c->buttons && ButtonsWanted()) {
        c->buttons = new CCompassAIControl(c->frame, m, m);
        // From now on the player places flags: their models are asked for
        // ahead, so that the first placed stands in the world at once.
        CompassGetServices()->flagReadAhead();
    } else if (c->buttons) {
        c->buttons->SetSize(m, m);
    }
    if (!c->markers)
        c->markers = new CCompassMarker(rect);
    else
        c->markers->SetRect(rect);
    if (!c->rose)
        c->rose = new CCompassModel(rect);
    else
        c->rose->SetRect(rect);
    if (!c->map)
        c->map = new CCompassMap(rect);
    else
        c->map->SetRect(rect);
    if (!c->targets)
        c->targets = new CCompassTarget(c->frame, rect);
    else
        c->targets->SetRect(rect);
    if (!c->canvas)
        c->canvas = new CCompassCanvas(c->frame, rect);
    else
        c->canvas->SetRect(rect);
    // Each part adds its content for the requested layers; CompassAddModel adds a model only when
    // its layer's bit is set.
    if (c->buttons)
        c->buttons->AddContent(c->frame, layers);
    c->markers->AddContent(c->frame, layers);
    c->canvas->AddContent(c->frame, layers);
    c->rose->AddContent(c->frame, layers);
    c->map->AddContent(c->frame, layers);
    c->targets->AddContent(c->frame, layers);
    // Update with dt 0 places the new parts without moving the centre.
    Update(c, 0);
}

// Keeps height over width at 1.1 within the available room. For 300 by 200, 330 exceeds 200, so w
// = 200 × kAspect ≈ 181.8; for 100 by 200, 110 does not exceed 200 and 100 < 181.8, so h = 110.
void Measure(const FrMeasureRecord* record) {
    float w = record->availableWidth, h = record->availableHeight;
    if (w * 1.1f > h)
        w = h * kAspect;
    else if (w < h * kAspect)
        h = w * 1.1f;
    record->size->x = w, record->size->y = h;
}

// kCompassInf marks a missing coordinate, and the mouse handlers ignore such points.
bool IsPoint(float x, float y) { return x != kCompassInf && y != kCompassInf; }

// Without buttons, key commands do nothing. kCompassModeNone cancels any pending press and any
// armed drag. A first press of an available mode only starts the timer and records the mode as
// pending, and KeyTimer acts on it after kDoublePress seconds. A second press of the same mode
// before then kills the timer, so the mode is not toggled, and clears that mode's flag if one is
// placed.
void KeyCommand(CCompass* c, uint32_t mode) {
    ASSERT(mode <= kCompassModeNone);
    if (!c->buttons)
        return;
    if (mode == kCompassModeNone) {
        FrTimerKill(c->frame, kKeyTimer);
        if (c->armed != kCompassModeNone) {
            Disarm(c);
            FrDragCancel();
        }
        c->pending = kCompassModeNone;
        return;
    }
    if (!c->buttons->Available(mode))
        return;
    FrTimerKill(c->frame, kKeyTimer);
    if (mode != c->pending) {
        FrTimerSet(c->frame, kKeyTimer, kDoublePress);
        c->pending = mode;
        return;
    }
    // The second press within the double-press time clears the flag.
    if (CompassIsFlagPlaced(mode)) {
        c->canvas->Clear(mode);
        Disarm(c);
        FrDragCancel();
    }
    c->pending = kCompassModeNone;
}

// A single press toggles: if its mode is already armed it disarms and cancels the drag, otherwise
// it arms the mode, asking for a drag only when nothing was armed.
void KeyTimer(CCompass* c) {
    if (c->armed == c->pending) {
        Disarm(c);
        FrDragCancel();
    } else {
        if (c->armed == kCompassModeNone)
            c->startDrag = 1;
        c->armed = c->pending;
        FrClearContent(c->frame);
    }
    c->pending = kCompassModeNone;
}

// The frame claims the point when it is on the button ring, when hovered is not 8, when the clear
// control is hovered, when a marker is near or when the canvas disc holds it; anywhere else it
// returns 0.
uint32_t HitTest(CCompass* c, Vec2 point) {
    if (c->buttons && (c->buttons->RingTest(point) || c->buttons->hovered != 8 || c->buttons->clearHovered))
        return 1;
    if (c->markers && c->markers->NearestToPoint(point, nullptr))
        return 1;
    return c->canvas && c->canvas->DiscTest(point) ? 1 : 0;
}

// A release cancels any pending key press. On an unavailable button it disarms; on the clear
// control it clears all flags; off the buttons it cancels the drag; on a button it arms that mode.
void ButtonUp(CCompass* c, Vec2 point) {
    c->pending = kCompassModeNone;
    FrTimerKill(c->frame, kKeyTimer);
    if (!c->buttons)
        return;
    bool onClear = false, unavailable = false;
    uint32_t a = c->buttons->Hit(point, &onClear, &unavailable);
    if (unavailable) {
        Disarm(c);
    } else if (onClear) {
        c->canvas->Clear(kCompassModeNone);
        Disarm(c);
    } else if (a == kCompassModeNone) {
        FrDragCancel();
        Disarm(c);
    } else {
        Arm(c, a);
    }
}

// Only compass drags are answered. The nearest marker is highlighted on every move, but the tip
// changes only when the hovered marker changes.
void DragOver(CCompass* c, const FrDragMsg* msg) {
    if (FrDragIs(kCompassDrag, msg))
        FrDragAnswer(msg, 1);
    Vec2 point = {msg->x, msg->y};
    if (c->buttons)
        c->buttons->Hover(point);
    if (!c->markers)
        return;
    Vec2 at{};
    AgentId agent = c->markers->NearestToPoint(point, &at);
    c->markers->Highlight(agent);
    if (agent == c->hoveredMarker)
        return;
    c->hoveredMarker = agent;
    ChCliMarkerCopy info;
    if (!agent) {
        FrClearTip(c->frame);
    } else if (CompassGetServices()->agentInfo(agent, &info) && info.label && info.label[0]) {
        // Beside the marker, on the side of the screen's middle.
        Vec2 origin{}, root{};
        FrGetPlacementInfo(c->frame, &origin, nullptr, nullptr, nullptr);
        FrGetPlacementInfo(0, nullptr, &root, nullptr, nullptr);
        // A frame whose origin is at x 100 on a root 1920 wide lies left of 960, so the tip is
        // aligned by its left edge and set 12 to the right of the marker.
        bool right = origin.x < root.x * 0.5f, up = origin.y <= root.y * 0.5f;
        uint32_t align = (right ? kFrTipLeft : kFrTipRight) | (up ? kFrTipBottom : kFrTipTop);
        Vec2 offset = {at.x + (right ? 12.0f : -12.0f), at.y + (up ? 12.0f : -12.0f)};
        CompassGetServices()->setNameTip(c->frame, info.label);
        FrSetTipPlacement(c->frame, kFrTipBottom | kFrTipLeft, align, offset);
    }
}

// Cases are checked in this order: an unavailable button, a double click clearing that button's
// flag, the clear control, a drop off the buttons, and a drop on a button. Off the buttons, a drop
// on a marker sends the flag for all (mode 0) or the armed hero to the marker's position, and a
// drop elsewhere places on the canvas; either way the mode ends. A drop on the armed button
// disarms, and a drop on another button arms that mode.
void Drop(CCompass* c, const FrDragMsg* msg) {
    const CompassServices* s = CompassGetServices();
    Vec2 point = {msg->x, msg->y};
    bool onClear = false, unavailable = false;
    uint32_t a = c->buttons ? c->buttons->Hit(point, &onClear, &unavailable) : kCompassModeNone;
    if (unavailable) {
        Disarm(c);
        return;
    }
    if (msg->doubleClick & 1) {
        c->canvas->Clear(a);
        Disarm(c);
        return;
    }
    if (onClear) {
        c->canvas->Clear(kCompassModeNone);
        Disarm(c);
        return;
    }
    if (a == kCompassModeNone) {
        AgentId marker = c->markers ? c->markers->NearestToPoint(point, nullptr) : 0;
        ChCliMarkerCopy info;
        if (marker && s->agentInfo(marker, &info)) {
            ChCliPoint at = {info.x, info.y, info.plane};
            if (c->armed == 0) {
                s->flagAll(at);
            } else if (c->armed < kCompassModeNone) {
                // Hero modes pick the nth hero; if the player has no such hero, nothing is placed.
                if (const AgentId hero = CompassIntGetHeroAgent(c->armed))
                    s->flagHero(hero, at);
            }
        } else {
            c->canvas->PlaceAtPoint(point);
        }
        Disarm(c);
        return;
    }
    if (a == c->armed)
        Disarm(c);
    else
        Arm(c, a);
}

// Only the compass drag is handled; an end without an answer disarms.
void DragEnded(CCompass* c, const FrDragMsg* msg) {
    if (!FrDragIs(kCompassDrag, msg))
        return;
    FrClearCursor(c->frame);
    ClearMarkerHover(c);
    if (!msg->answer)
        Disarm(c);
}

// armed is clamped to kCompassModeNone to pick the drag cursor, and the refused cursor replaces it
// while unanswered.
void DragFeedback(CCompass* c, const FrDragMsg* msg) {
    wchar_t name[4];
    FileIdToName(kCursors[std::min<uint32_t>(c->armed, kCompassModeNone)], name);
    FrSetCursorImage(c->frame, name, 0, 0);
    if (!msg->answer) {
        FileIdToName(kRefusedCursor, name);
        FrSetCursorByName(c->frame, name);
    }
}

// Each case checks that its part exists, so events before the first paint are dropped. A path is
// accepted only with a count within kChCliCompassPointsMax and with points present unless the
// count is 0. Pings scale e->x and e->y by 96: (2, 3) lands at (192, 288).
uintptr_t OnEvent(CCompass* c, uint32_t code, uintptr_t wparam) {
    switch (code) {
    case kChCliEventExplored.code:
        if (c->markers)
            c->markers->RefreshVisibility();
        break;
    case kChCliEventMarker.code: {
        ChCliMarkerCopy info;
        if (c->markers && CompassGetServices()->agentInfo(FrWParam(kChCliEventMarker, wparam), &info))
            c->markers->AddOrUpdate(info);
        break;
    }
    case kChCliEventCompassPath.code:
        if (const ChCliCompassPathEvent* e = FrWParam(kChCliEventCompassPath, wparam); c->canvas && e) {
            // The character client keeps a drawing message to its 16 points.
            if (e->count <= kChCliCompassPointsMax && (e->points || !e->count))
                c->canvas->Receive(e->value16, e->value, e->count, e->points);
        }
        break;
    case kChCliEventCompassPing.code:
        if (const ChCliCompassPingEvent* e = FrWParam(kChCliEventCompassPing, wparam); c->canvas && e)
            c->canvas->PingAt({float(e->x) * 96.0f, float(e->y) * 96.0f}, e->colour);
        break;
    case kPyCliEventTarget.code:
        if (const PyCliTargetEvent* e = FrWParam(kPyCliEventTarget, wparam); c->canvas && e && e->target)
            c->canvas->PingAgent(e->target, CCompassCanvas::kRed);
        break;
    case kChCliEventHeroMoveTo.code:
        if (const ChCliHeroFlagEvent* e = FrWParam(kChCliEventHeroMoveTo, wparam); c->canvas && e) {
            const float position[2] = {e->x, e->y};
            c->canvas->OnFlagEvent(e->agent, position, e->plane);
        }
        break;
    case kChCliEventMapFocus.code:
        if (const ChCliMapFocusEvent* e = FrWParam(kChCliEventMapFocus, wparam); c->canvas && e) {
            const float position[2] = {e->x, e->y};
            c->canvas->OnFlagEvent(0, position, e->plane);
        }
        break;
    case kPyCliEventHenchmanAdd.code:
    case kPyCliEventHenchmanRemove.code:
    case kPyCliEventHeroAdd.code:
    case kPyCliEventHeroRemove.code:
    // Party changes can change ButtonsWanted; they clear the frame's content.
    case kPyCliEventLeader.code:
        FrClearContent(c->frame);
        break;
    case kChCliEventQuest.code:
    case kChCliEventActiveQuestCleared.code:
    case kChCliEventQuestMove.code:
    case kChCliEventQuestRemoved.code:
    case kChCliEventQuestActivated.code:
    case kChCliEventQuestMarker.code:
        if (c->targets)
            c->targets->OnQuestEvent(code, wparam);
        break;
    default:
        break;
    }
    return 0;
}

// Requests sent to the compass frame; any code not listed here goes on to OnEvent. PlaceAtScreen
// writes whether a mode was armed into the lparam target when one is given, and places only when
// armed and given a click.
uintptr_t OnControl(CCompass* c, uint32_t code, uintptr_t wparam, uintptr_t lparam) {
    switch (code) {
    case kCompassPlaceAtScreen.code: {
        bool armed = c->armed != kCompassModeNone;
        if (uint32_t* answer = FrLParam(kCompassPlaceAtScreen, lparam))
            *answer = armed;
        const FrMouseMsg* click = FrWParam(kCompassPlaceAtScreen, wparam);
        if (armed && click) {
            c->canvas->PlaceAtScreen(click->x, click->y);
            Disarm(c);
        }
        return 0;
    }
    case kCompassPlaceAtWorld.code:
        if (c->armed != kCompassModeNone) {
            const float* p = FrWParam(kCompassPlaceAtWorld, wparam);
            c->canvas->PlaceAtWorld({p[0], p[1]});
            Disarm(c);
        }
        return 0;
    case kCompassIsArmed.code:
        *FrLParam(kCompassIsArmed, lparam) = c->armed != kCompassModeNone;
        return 0;
    case kCompassShowPath.code:
        if (c->canvas) {
            const CompassPath* path = FrWParam(kCompassShowPath, wparam);
            c->canvas->ShowPath(path->count, path->points);
        }
        return 0;
    case kCompassKeyCommand.code:
        KeyCommand(c, FrWParam(kCompassKeyCommand, wparam));
        return 0;
    case kCompassClearAll.code:
        if (c->canvas)
            c->canvas->Clear(kCompassModeNone);
        Disarm(c);
        FrDragCancel();
        return 0;
    case kCompassGetArmed.code:
        *FrLParam(kCompassGetArmed, lparam) = c->armed;
        return 0;
    case kCompassIsFlagPlaced.code:
        *FrLParam(kCompassIsFlagPlaced, lparam) = CompassIsFlagPlaced(FrWParam(kCompassIsFlagPlaced, wparam));
        return 0;
    default:
        return OnEvent(c, code, wparam);
    }
}

// Parts never built are null, and deleting null does nothing. The s_live entry is dropped before
// the compass is freed, so CompassFromFrame cannot return it afterwards.
void Destroy(CCompass* c) {
    delete c->canvas;
    delete c->rose;
    delete c->map;
    delete c->targets;
    delete c->markers;
    delete c->buttons;
    HandleCloseIfSet(c->buttonImages);
    HandleCloseIfSet(c->flagImages);
    for (uint32_t i = 0; i < s_live.Count(); ++i)
        if (s_live[i].compass == c) {
            s_live.RemoveAtUnordered(i);
            break;
        }
    delete c;
}

// FileIdToName turns fileId into the texture name that the image list is created from.
HFrameImageList ImageList(uint32_t format, ImgSize cell, ImgSize page, uint32_t fileId, uint32_t count) {
    wchar_t name[4];
    FileIdToName(fileId, name);
    return FrImageListCreateFromTexture(format, 7, 18, cell, page, name, count);
}

}  // namespace

namespace {
// Position then texture coordinates, the layout GrGeosetCreate receives as 257.
struct FlatVertex {
    float x, y, z, u, v;
};
// Wraps the vertices in a model with one geoset, tagged and layered for frames; the world
// transform is reset to identity before GrModelSetTransform.
HGrModel FlatModel(FlatVertex* vertices, uint32_t vertexCount, uint16_t* indices, uint32_t indexCount,
                   HGrMaterial material) {
    HHandle geoset = GrGeosetCreate(vertexCount, 257, vertices, indexCount, indices, 0);
    ASSERT(geoset && material);
    HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    ASSERT(model);
    HandleClose(geoset);
    GrModelSetUserTag(model, kFrModelTag);
    GrModelSetLayer(model, kFrModelLayer);
    GrTransformIdentity(kGrTransformWorld);
    GrModelSetTransform(model, 0);
    return model;
}
}  // namespace

HGrModel CompassBuildQuad(float x0, float y0, float x1, float y1, uint32_t mode, HGrMaterial material) {
    // Mode 1: the whole texture, v growing down from y1; else -1 to 1.
    float u0 = mode == 1 ? 0 : -1, u1 = 1, vTop = mode == 1 ? 0 : 1, vBottom = mode == 1 ? 1 : -1;
    // Vertices go top-left, top-right, bottom-left, bottom-right with y1 as the top; indices 0,1,2
    // and 2,1,3 make the two triangles.
    FlatVertex v[4] = {{x0, y1, 0, u0, vTop}, {x1, y1, 0, u1, vTop}, {x0, y0, 0, u0, vBottom}, {x1, y0, 0, u1, vBottom}};
    uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    return FlatModel(v, 4, indices, 6, material);
}

// A fan of segments triangles around vertex 0 at the origin, with rim vertex k + 1 at angle 2πk /
// segments; (k + 1) % segments + 1 wraps the last triangle back to vertex 1. With 3 segments the
// triangles are (0,2,1), (0,3,2) and (0,1,3). The arrays fit the 64-segment maximum: 65 vertices
// and 192 indices. u and v are the cosine and sine, from -1 to 1.
HGrModel CompassBuildDisc(uint32_t segments, float radius, HGrMaterial material) {
    ASSERT(segments >= 3 && segments <= 64);
    FlatVertex v[65];
    uint16_t indices[3 * 64];
    v[0] = {0, 0, 0, 0, 0};
    for (uint32_t k = 0; k < segments; ++k) {
        float a = 6.2831855f * float(k) / float(segments), c = cosf(a), s = sinf(a);
        v[k + 1] = {radius * c, radius * s, 0, c, s};
        indices[3 * k] = 0;
        indices[3 * k + 1] = uint16_t((k + 1) % segments + 1);
        indices[3 * k + 2] = uint16_t(k + 1);
    }
    return FlatModel(v, segments + 1, indices, 3 * segments, material);
}

// The same fan moved to centre, with u and v mapping the disc onto the unit square: the centre at
// (0.5, 0.5), the rim point at angle 0 at (1, 0.5), and v falling as y grows.
HGrModel CompassBuildDiscMapped(Vec2 centre, uint32_t segments, float radius, HGrMaterial material) {
    ASSERT(segments >= 3 && segments <= 64);
    FlatVertex v[65];
    uint16_t indices[3 * 64];
    v[0] = {centre.x, centre.y, 0, 0.5f, 0.5f};
    for (uint32_t k = 0; k < segments; ++k) {
        float a = 6.2831855f * float(k) / float(segments), c = cosf(a), s = sinf(a);
        v[k + 1] = {centre.x + radius * c, centre.y + radius * s, 0, (c + 1) * 0.5f, 0.5f - s * 0.5f};
        indices[3 * k] = 0;
        indices[3 * k + 1] = uint16_t((k + 1) % segments + 1);
        indices[3 * k + 2] = uint16_t(k + 1);
    }
    return FlatModel(v, segments + 1, indices, 3 * segments, material);
}

// Scales the world transform in x and y only, leaving z at 1.
void CompassScaleFlat(float scale) { GrTransformScale3(kGrTransformWorld, {scale, scale, 1}); }

// layers is a bitmask: with layers 5 (bits 0 and 2), only models for layers 0 and 2 are added.
void CompassAddModel(HFrame frame, uint32_t layers, HGrModel model, uint32_t layer) {
    if (layers & 1u << layer)
        FrAddModels(frame, 1, &model, layer);
}

// Searches s_live in order and returns null for a frame with no compass.
CCompass* CompassFromFrame(HFrame frame) {
    for (const Live& live : s_live)
        if (live.frame == frame)
            return live.compass;
    return nullptr;
}

// Calls nextHero hero times starting from index 0, so hero n is the nth record; with fewer heroes
// it logs and returns 0.
AgentId CompassIntGetHeroAgent(uint32_t hero) {
    ASSERT(hero >= 1 && hero <= 7);
    uint32_t index = 0;
    const ChCliHeroRecord* record = nullptr;
    for (uint32_t n = 0; n < hero; ++n)
        record = CompassGetServices()->nextHero(&index);
    if (!record) {
        LogPrintfA(2, "CompassIntGetHeroAgent(): the player has no hero %u now", hero);
        return 0;
    }
    return record->agent;
}

// Flag 0 is the flag for all: its position is the first two words from allFlag read as floats, and
// it counts as placed unless both are kCompassInf. Other flags below kCompassFlagCount are heroes,
// found as in CompassIntGetHeroAgent; a missing hero or an out-of-range flag reports not placed.
uint32_t CompassIsFlagPlaced(uint32_t flag) {
    const CompassServices* s = CompassGetServices();
    if (flag == 0) {
        uint32_t words[4];
        s->allFlag(words);
        float x, y;
        memcpy(&x, &words[0], 4), memcpy(&y, &words[1], 4);
        return x != kCompassInf || y != kCompassInf ? 1 : 0;
    }
    if (flag >= kCompassFlagCount)
        return 0;
    uint32_t index = 0;
    const ChCliHeroRecord* record = nullptr;
    for (uint32_t n = 0; n < flag; ++n)
        if (!(record = s->nextHero(&index)))
            return 0;
    return record->x != kCompassInf || record->y != kCompassInf ? 1 : 0;
}

// Messages before create or after destroy find no compass and return 0; codes of 70 and above that
// are not listed here go to OnControl.
uintptr_t CompassFrameProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam) {
    CCompass* c = Self(message);
    switch (message->code) {
    case kFrCodeCreate.code: {
        c = new CCompass;
        c->frame = message->frame;
        c->buttonImages = ImageList(2, {64, 64}, {256, 512}, 0x3EAA9, 27);
        c->flagImages = ImageList(17, {32, 32}, {128, 64}, 0x3EAAA, 8);
        *message->userData = reinterpret_cast<uintptr_t>(c);
        // Registration in s_live is what lets CompassFromFrame find this compass by its frame.
        s_live.Add({message->frame, c});
        for (uint32_t code : kBroadcasts)
            FrRegisterBroadcast(message->frame, code);
        FrMouseSetFlags(message->frame, kFrMouseDropTarget, 0);
        return 0;
    }
    case kFrCodeDestroy.code:
        if (c)
            Destroy(c);
        *message->userData = 0;
        return 0;
    default:
        break;
    }
    if (!c)
        return 0;
    switch (message->code) {
    case kFrCodePaint.code: {
        const FrPaintInfo* paint = FrWParam(kFrCodePaint, wparam);
        // Each paint rebuilds content at the painted size and layers.
        Build(c, paint->width, paint->height, paint->layers);
        return 0;
    }
    case kFrCodeMeasure.code:
        Measure(FrWParam(kFrCodeMeasure, wparam));
        return 0;
    case kFrEvtDrawUpdate.code:
        Update(c, *FrWParam(kFrEvtDrawUpdate, wparam));
        return 0;
    case kFrCodeHitClient.code: {
        FrHitRecord* hit = FrWParam(kFrCodeHitClient, wparam);
        *hit->result = int32_t(HitTest(c, {hit->x, hit->y}));
        return 0;
    }
    case kFrCodeMouseDown.code: {
        const FrMouseMsg* m = FrWParam(kFrCodeMouseDown, wparam);
        // Only button 0 at a real point can start a canvas stroke.
        if (m->button != 0 || !IsPoint(m->x, m->y))
            return 0;
        // On the button ring the press is the buttons'.
        if (!(c->buttons && c->buttons->RingTest({m->x, m->y})) && c->canvas)
            c->canvas->Begin({m->x, m->y});
        return 0;
    }
    case kFrCodeMouseOver.code:
        // A zero wparam ends the buttons' hover through Leave.
        if (!wparam && c->buttons)
            c->buttons->Leave();
        return 0;
    case kFrCodeMouseMove.code: {
        const FrMouseMsg* m = FrWParam(kFrCodeMouseMove, wparam);
        if (!IsPoint(m->x, m->y))
            return 0;
        if (c->buttons)
            c->buttons->Hover({m->x, m->y});
        if (c->canvas)
            c->canvas->Extend({m->x, m->y});
        return 0;
    }
    case kFrCodeMouseUp.code: {
        const FrMouseMsg* m = FrWParam(kFrCodeMouseUp, wparam);
        // A release first settles the armed mode from the buttons, then finishes the canvas
        // stroke.
        if (IsPoint(m->x, m->y)) {
            ButtonUp(c, {m->x, m->y});
            if (c->canvas)
                c->canvas->Finish({m->x, m->y});
        }
        return 0;
    }
    case kFrCodeDragEnd.code:
        DragEnded(c, FrWParam(kFrCodeDragEnd, wparam));
        return 0;
    case kFrCodeDragUpdate.code:
        DragFeedback(c, FrWParam(kFrCodeDragUpdate, wparam));
        return 0;
    case kFrCodeDropTarget.code:
        // A zero wparam clears the marker highlight and tip.
        if (!wparam)
            ClearMarkerHover(c);
        return 0;
    case kFrCodeDragOver.code:
        DragOver(c, FrWParam(kFrCodeDragOver, wparam));
        return 0;
    case kFrCodeDrop.code:
        Drop(c, FrWParam(kFrCodeDrop, wparam));
        return 0;
    case kFrCodeTimer.code:
        // Only kKeyTimer is acted on; it completes a single key press.
        if (FrWParam(kFrCodeTimer, wparam)->id == kKeyTimer)
            KeyTimer(c);
        return 0;
    default:
        if (message->code >= 70)
            return OnControl(c, message->code, wparam, lparam);
        return 0;
    }
}
