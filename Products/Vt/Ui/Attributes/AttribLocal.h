#pragma once
#include <cstdint>
#include "Agent.h"
#include "FrApi.h"
#include "UiCtlInstance.h"

// What the attribute windows read of the map client, in one place so that
// tests can put their own answers in place (AttribResetServices puts the
// real ones back).
struct AttribServices {
    uint32_t (*missionMap)();    // non-zero inside an explorable or mission instance
    uint32_t (*mapFlags)();      // the current map's flags
    uint32_t (*instanceFlag)();  // attributes may be lowered inside the instance
};
AttribServices& AttribGetServices();
void AttribResetServices();

// The row data every part of a row is made with.
struct AttribRowData {
    AgentId agent;
    uint32_t attribute;
};

// A row of the faction and titles pages: its place among the page's shown
// rows (kAttribRowFirst, kAttribRowLast) and the divider below it, which
// only a row that is not the last has.
class CAttribPageRow : public UiClassWindow {
public:
    uint32_t flags = 0;

    void UpdateDivider();
    void SetFlags(uint32_t value);

protected:
    ~CAttribPageRow() = default;
    virtual int32_t DividerId() const = 0;
};
// Tells every row of the list its place among the shown ones.
void AttribStripeRows(HFrame list);
