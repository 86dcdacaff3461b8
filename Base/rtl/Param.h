#pragma once
#include <cstdint>

// The client's switches, parsed once from the process command line into
// three stores addressed by index: flags 0-38, strings 39-50 (260
// characters each) and numbers 51-54. Indices without a switch exist only
// for code to set and read (string 46 names an event recording to play
// back, string 50 one to record). An index outside its store asserts and
// gives 0 or null.
enum ParamIndex : uint32_t {
    kParamBmp = 1,
    kParamDiag = 3,
    kParamDsound = 4,
    kParamImage = 5,
    kParamDx8 = 6,
    kParamNoFqdn = 8,
    kParamFqdn = 9,
    kParamLodFull = 12,
    kParamMute = 15,
    kParamNoShaders = 18,
    kParamNoSound = 19,
    kParamNoUi = 20,
    kParamOldFov = 21,
    kParamPerf = 22,
    kParamOldAuth = 23,
    kParamMce = 25,
    kParamRepair = 26,
    kParamResetMap = 27,
    kParamSndAsio = 28,
    kParamSndFastBuf = 29,
    kParamSndWinMm = 30,
    kParamUninstall = 33,
    kParamUpdate = 34,
    kParamNewAuth = 35,
    kParamWindowed = 36,
    kParamPrefResetLocal = 37,
    kParamExit = 38,
    kParamFlagLast = 38,

    kParamStringFirst = 39,
    kParamAuthSrv = 40,
    kParamCharacter = 41,
    kParamEmail = 42,
    kParamMap = 43,
    kParamPassword = 45,
    kParamPlayback = 46,
    kParamPortalDll = 48,
    kParamPortal = 49,
    kParamRecord = 50,
    kParamStringLast = 50,

    kParamNumberFirst = 51,
    kParamPort = 51,
    kParamFps = 53,
    kParamNumberLast = 54,
};

constexpr uint32_t kParamStringCapacity = 260;

// The first call parses the process command line without callbacks (an
// unknown switch ends the parse; bad values keep their defaults or the
// partly converted number); later calls do nothing.
void ParamParse();
// Parses the given text the same way, whenever called: every switch's
// store takes the text's value or the switch's default.
void ParamParseText(const wchar_t* text);

uint32_t ParamGetFlag(uint32_t index);
uint32_t ParamSetFlag(uint32_t index, uint32_t value);  // 1, or 0 outside the range
const wchar_t* ParamGetString(uint32_t index);
// Keeps at most 259 characters. 1, or 0 outside the range.
uint32_t ParamSetString(uint32_t index, const wchar_t* text);
uint32_t ParamGetNumber(uint32_t index);
