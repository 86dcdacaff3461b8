#pragma once
#include <cstdint>
#include "FrApi.h"
#include "AttribCodes.h"

// The attribute list: one row per attribute of a character (the player's
// or a hero's) with its name, its level and buttons that lower and raise it
// by a rank. The character client keeps the rows, the points and the
// costs, sends the changes and announces them; the list only shows them
// and turns clicks into the client's raise and lower calls. Create it with
// FrCreate(parent, style, id, AttribListProc, 0, name) and give it an
// agent with kAttribListSetAgent. Main event context only.

enum : uint32_t {
    kAttribListNoPanel = 0x1000,  // list style: no panel painted behind the rows
};

// Row children and the two buttons' kinds.
enum : int32_t {
    kAttribRowLower = 0,
    kAttribRowRaise = 1,
    kAttribRowLevel = 2,
    kAttribRowName = 3,
};

// The level's colours: below the base rank, above it, equal.
constexpr uint32_t kAttribLevelPenalty = 0xFFE65046u;
constexpr uint32_t kAttribLevelBonus = 0xFF4BB3F6u;
constexpr uint32_t kAttribLevelPlain = 0xFFF0F0F0u;

uintptr_t AttribListProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// The list's parts; each takes a pointer to {agent, attribute} as its
// creation parameter.
uintptr_t AttribListItemProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t AttribLevelProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t AttribBtnDecProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t AttribBtnIncProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// The list of a row: the list frame whose items the rows are.
HFrame AttribListGetRows(HFrame list);
