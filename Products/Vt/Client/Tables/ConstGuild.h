#pragma once
#include "ConstTable.h"
#include <cstdint>

// The guild cape designer's images (archive file ids) and the prices of
// the guild hall services. Read-only static data.

namespace ConstGuild {

struct CTabardShape {
    uint32_t base;  // the shape's image
    uint32_t trim;  // the image of its trim
};
static_assert(sizeof(CTabardShape) == 8);

}  // namespace ConstGuild

// The rows behind the lookups below, each by its index; the image tables
// hold at least one row.
ConstTable<uint32_t>& ConstGuildTabardEmblemTable();
ConstTable<ConstGuild::CTabardShape>& ConstGuildTabardShapeTable();
ConstTable<uint32_t>& ConstGuildTabardPatternTable();
ConstTable<uint32_t>& ConstGuildServiceTable();  // gold by service

// The counts of the rows in force; the shipped ones follow.
uint32_t ConstGuildTabardEmblemCount();    // 174
uint32_t ConstGuildTabardEmblemChoices();  // 172: the designer offers all but the last two
uint32_t ConstGuildTabardShapeCount();     // 9
uint32_t ConstGuildTabardPatternCount();   // 32

// Indexes come with a guild's cape from the servers: one beyond its table
// gives entry 0.
const uint32_t* ConstGuildTabardEmblem(uint32_t index);
const ConstGuild::CTabardShape* ConstGuildTabardShape(uint32_t index);
const uint32_t* ConstGuildTabardPattern(uint32_t index);

// Service below its table's Count() (asserted; 0..14 shipped): its price in
// gold, and a second price that is always 0.
void ConstGuildServiceCost(uint32_t service, uint32_t* gold, uint32_t* second);
