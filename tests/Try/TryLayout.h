#pragma once
// A layout check over the client's frame tree (TryFrames.h): every visible
// control lies inside its parent's client area, no two visible siblings
// overlap, and every visible button and label says something (a text or a
// picture). A structural check over rectangles, not pixels: it finds what
// a player sees as a control cut off by its panel, two controls drawn over
// each other, or a bare box.
//
// Some windows place controls so on purpose (a caption over the panel it
// names, a window that reaches past the view's edge while the player drags
// it): those are rows of the table of intended placements, each with its
// reason, matched by the controls' kinds and texts.
#include "TryFrames.h"
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

namespace TryLayout {

enum class Check { Outside, Overlap, Empty };

// A placement the windows intend. kind and text name the frame (text null:
// any text); for an overlap, otherKind and otherText name the sibling it
// lies over (in either order), otherwise otherKind, when not null, a kind
// of sibling the frame stands beside; parentKind, when not null, the
// parent's kind; holds, when not null, a text that a frame inside it
// shows, whole or in part (a text with arguments is named by a part that
// no argument changes).
struct Intended {
    Check check;
    const char* kind;
    const wchar_t* text;
    const char* otherKind;
    const wchar_t* otherText;
    const char* parentKind;
    int maxSide;  // when not 0: frames no wider and no higher than this (pixels)
    const char* reason;
    const wchar_t* holds = nullptr;
    int minSide = 0;  // when not 0: frames at least this wide and high (pixels)
};

struct Finding {
    Check check;
    TryFrames::Frame frame, other;
};

namespace Detail {

inline bool Matches(const TryFrames::Frame& f, const char* kind, const wchar_t* text) {
    return (!kind || f.kind == kind) && (!text || f.text == text);
}

inline const TryFrames::Frame* Find(const std::vector<TryFrames::Frame>& frames, uint32_t id) {
    for (const TryFrames::Frame& f : frames)
        if (f.id == id)
            return &f;
    return nullptr;
}

// Shown or not: a window's parts name it in every state.
inline bool HasSibling(const std::vector<TryFrames::Frame>& frames, const TryFrames::Frame& f, const char* kind) {
    for (const TryFrames::Frame& s : frames)
        if (s.parent == f.parent && s.id != f.id && s.kind == kind)
            return true;
    return false;
}

// The rectangles share more than a pixel's seam on both axes.
inline bool Overlap(const TryFrames::Rect& a, const TryFrames::Rect& b) {
    const int w = std::min(a.right, b.right) - std::max(a.left, b.left);
    const int h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    return w > 1 && h > 1;
}

// Rounding to whole pixels may put an edge a pixel out.
inline bool Inside(const TryFrames::Rect& r, const TryFrames::Rect& area) {
    return r.left >= area.left - 1 && r.top >= area.top - 1 && r.right <= area.right + 1 &&
           r.bottom <= area.bottom + 1;
}

// Frames come after their parents, so one pass in order reaches every
// frame below f.
inline bool Holds(const std::vector<TryFrames::Frame>& frames, const TryFrames::Frame& f, const wchar_t* text) {
    std::vector<uint32_t> inside{f.id};
    for (const TryFrames::Frame& d : frames) {
        if (d.id == f.id || std::find(inside.begin(), inside.end(), d.parent) == inside.end())
            continue;
        if (d.visible && d.text.find(text) != std::wstring::npos)
            return true;
        inside.push_back(d.id);
    }
    return false;
}

inline bool SaysSomething(const TryFrames::Frame& f) {
    return f.picture || f.text.find_first_not_of(L" \t\r\n") != std::wstring::npos;
}

// A frame that fills its parent's client area is a layer of it (a screen
// on the window, a window's body), not a control placed in it.
inline bool Layer(const TryFrames::Frame& f, const TryFrames::Frame* parent) {
    if (!parent)
        return true;
    const TryFrames::Rect& r = f.rect;
    const TryFrames::Rect& c = parent->client;
    return std::abs(r.left - c.left) <= 1 && std::abs(r.top - c.top) <= 1 && std::abs(r.right - c.right) <= 1 &&
           std::abs(r.bottom - c.bottom) <= 1;
}

// A control of the control library, which the dump names by its kind;
// the windows and panels that hold controls are not described ("-").
inline bool Control(const TryFrames::Frame& f) { return f.kind != "-"; }

// Frames that only place what they hold and draw nothing of their own: the
// placement container (and the frame queues built on it), which gives each
// child its measured size whatever its own, and the mission status window,
// which is at least that size and centres its chart below its lines however
// wide the chart is. Nothing of them is there to cut off what reaches past
// them, so what they hold is checked against the nearest frame around them
// that is not one of them, and they lie over nothing.
inline bool Structural(const TryFrames::Frame& f) {
    return f.kind == "UiPlacementContainer" || f.kind == "GmMissionStatus";
}

// The kinds a player reads as a button or a label.
inline bool ButtonOrLabel(const TryFrames::Frame& f) {
    return f.kind == "CtlBtn" || f.kind == "CtlTextBtn" || f.kind == "CtlText" || f.kind == "CtlTextMl";
}

inline std::string Narrow(const std::wstring& w) {
    std::string out;
    for (wchar_t c : w)
        out += c < 128 ? char(c) : '?';
    return out;
}

}  // namespace Detail

inline bool IsIntended(const Finding& f, const std::vector<TryFrames::Frame>& frames, const Intended* table,
                       size_t rows) {
    const TryFrames::Frame* parent = Detail::Find(frames, f.frame.parent);
    for (size_t i = 0; i < rows; ++i) {
        const Intended& row = table[i];
        if (row.check != f.check)
            continue;
        if (row.parentKind && (!parent || parent->kind != row.parentKind))
            continue;
        if (row.maxSide && (f.frame.rect.Width() > row.maxSide || f.frame.rect.Height() > row.maxSide))
            continue;
        if (row.minSide && (f.frame.rect.Width() < row.minSide || f.frame.rect.Height() < row.minSide))
            continue;
        if (row.holds && !Detail::Holds(frames, f.frame, row.holds))
            continue;
        if (f.check != Check::Overlap) {
            if (Detail::Matches(f.frame, row.kind, row.text) &&
                (!row.otherKind || Detail::HasSibling(frames, f.frame, row.otherKind)))
                return true;
            continue;
        }
        if ((Detail::Matches(f.frame, row.kind, row.text) && Detail::Matches(f.other, row.otherKind, row.otherText)) ||
            (Detail::Matches(f.other, row.kind, row.text) && Detail::Matches(f.frame, row.otherKind, row.otherText)))
            return true;
    }
    return false;
}

// Every finding of the tree, intended or not. Frames that do not show, or
// have no area, place nothing a player sees and are left out; so is the
// root, which is the window, and every layer (a frame that fills its
// parent), which lies over its siblings by what it is. Every frame is
// checked to lie inside the frame around it, described or not (a pane of
// a window is cut off by the window like a control); overlap is checked
// between controls. An outside finding's other frame is the frame it
// reaches past.
inline std::vector<Finding> Findings(const std::vector<TryFrames::Frame>& frames) {
    std::vector<Finding> out;
    std::vector<const TryFrames::Frame*> placed;
    for (const TryFrames::Frame& f : frames) {
        if (!f.visible || f.rect.Empty() || !f.parent)
            continue;
        if (Detail::ButtonOrLabel(f) && !Detail::SaysSomething(f))
            out.push_back({Check::Empty, f, {}});
        const TryFrames::Frame* parent = Detail::Find(frames, f.parent);
        if (Detail::Layer(f, parent))
            continue;
        if (Detail::Control(f) && !Detail::Structural(f))
            placed.push_back(&f);
        const TryFrames::Frame* around = parent;
        while (around && Detail::Structural(*around))
            around = Detail::Find(frames, around->parent);
        if (around && around->parent && !Detail::Inside(f.rect, around->client))
            out.push_back({Check::Outside, f, *around});
    }
    for (size_t i = 0; i < placed.size(); ++i)
        for (size_t k = i + 1; k < placed.size(); ++k)
            if (placed[k]->parent == placed[i]->parent && Detail::Overlap(placed[i]->rect, placed[k]->rect))
                out.push_back({Check::Overlap, *placed[i], *placed[k]});
    return out;
}

// What the windows place so on purpose. The dump names no picture that a
// window draws on a button itself: those buttons are rows here.
inline const Intended kIntended[] = {
    {Check::Empty, "CtlBtn", L"", "CtlDialog", nullptr, nullptr, 0,
     "the login screen's hide-interface toggle at its lower left, beside the login dialog: the login frame makes it "
     "with no text and no picture, and no text table names one for it"},
    {Check::Empty, "CtlBtn", L"", nullptr, nullptr, nullptr, 34,
     "the colour pickers' swatches: each a square of its colour, which the dump names no picture for"},
    {Check::Empty, "CtlBtn", L"", nullptr, nullptr, nullptr, 26,
     "small picture buttons without a caption: the start menu's entry icons, a group header's open box, the chat "
     "window's state button"},
    {Check::Empty, "CtlBtn", L"", "CtlView", nullptr, nullptr, 0,
     "the skill pool's view toggle below its view: a picture of the two looks"},
    {Check::Overlap, "CtlBtn", L"", "CtlText", L"No skills learned yet.", nullptr, 0,
     "the empty skill pool's hint fills the pool, its one line in the middle; the view toggle at the pool's foot "
     "lies clear of the line"},
    {Check::Outside, "CtlFrameList", nullptr, nullptr, nullptr, nullptr, 0,
     "a list longer than the view it scrolls in (the options' list): the view shows a part of it at a time"},
    {Check::Overlap, "CtlDialog", nullptr, "CtlDialog", nullptr, nullptr, 0,
     "the game's windows are dialogs the player opens over one another and moves where they like"},
    {Check::Outside, "CtlList", nullptr, nullptr, nullptr, "CtlDropList", 0,
     "a drop list's list, while open, hangs below its box over what lies there"},
    {Check::Outside, "CtlDialog", nullptr, nullptr, nullptr, "-", 0,
     "the trade window's question how many of a stack to offer: a modal window of its own, which stands in the "
     "middle of the view over the offer that asks it, wherever the trade window stands",
     L"How many to offer?"},
    {Check::Outside, "CtlDialog", nullptr, nullptr, nullptr, "-", 0,
     "the trash's question whether to destroy the item dropped on it: a message box, which stands in the middle "
     "of the view over the small trash it belongs to",
     L"It is gone for good."},
    {Check::Outside, "-", L"", nullptr, nullptr, "CtlBtn", 0,
     "the start menu: its button's pop-up, which opens from the button across its edge, upward or downward by "
     "the half of the screen the button stands in",
     L"Leave Game"},
    {Check::Outside, "-", L"", "CtlText", nullptr, "-", 72,
     "the appearance pickers' selection ring: a square a little larger than a head's cell, around the chosen "
     "head, so that on a picker's bottom row it reaches a few units past the picker's lower edge, which is sized "
     "for the cells alone",
     nullptr, 66},
    {Check::Outside, "CtlImg", L"", nullptr, nullptr, "-", 110,
     "a world map tag's pictures: each whole cell centred on the tag's point, while the tag measures only the "
     "cell's content inside its margins, so the cell's clear edge reaches past the tag"},
    {Check::Overlap, "CtlImg", L"", "CtlDialog", nullptr, "-", 0,
     "the world map's info panel opens over the map beside the tag clicked, and may lie over another mark of "
     "the map (the character's arrow, another place's tag), which stays drawn under it"},
    {Check::Overlap, "CtlProgress", nullptr, "CtlImg", L"", "-", 0,
     "the download's progress bar lies on the banner across the top of the screen it shows on"},
    {Check::Overlap, "CtlText", nullptr, "CtlImg", L"", "-", 100,
     "the download's step and the files remaining, under its progress bar on the same banner"},
};

// The findings of the tree that no placement the windows intend explains.
inline std::vector<Finding> Unintended(const std::vector<TryFrames::Frame>& frames) {
    std::vector<Finding> out;
    for (const Finding& f : Findings(frames))
        if (!IsIntended(f, frames, kIntended, std::size(kIntended)))
            out.push_back(f);
    return out;
}

inline std::string Describe(const TryFrames::Frame& f) {
    char rect[96];
    snprintf(rect, sizeof rect, " [%d,%d - %d,%d]", f.rect.left, f.rect.top, f.rect.right, f.rect.bottom);
    return f.kind + " \"" + Detail::Narrow(f.text) + "\"" + rect;
}

inline std::string Describe(const Finding& f, const std::vector<TryFrames::Frame>& frames) {
    const TryFrames::Frame* parent = Detail::Find(frames, f.frame.parent);
    const std::string in = parent ? " in " + Describe(*parent) : "";
    switch (f.check) {
    case Check::Empty:
        return "says nothing: " + Describe(f.frame) + in;
    case Check::Outside:
        return "outside its parent's client area: " + Describe(f.frame) + " in " + Describe(f.other);
    case Check::Overlap:
        return "overlaps its sibling: " + Describe(f.frame) + " and " + Describe(f.other) + in;
    }
    return {};
}

}  // namespace TryLayout
