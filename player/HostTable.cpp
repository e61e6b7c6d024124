/*
 * Constant host rows, filled by position in the member order of HostProfile.
 */
#include "HostTable.h"

// A row beyond kHostCount fails to compile; a missing one would leave zeros and null texts.
const HostProfile kHostTable[kHostCount] = {
    {"KA_MOD", "QXHSTA07", "KaMainWnd", "Arvelle\\7.0", true, 0x0100, 0},
    {"KB_MOD", "QXHSTB07", "KbMainWnd", "Brisant\\7.0", true, 0x0200, 0},
    {"KC_MOD", "QXHSTC07", "KcMainWnd", "Corvane\\7.0", true, 0x0700, 0},
    {"KD_MOD", "QXHSTD07", "KdMainWnd", "Dumelle\\7.0", true, 0x0800, 0},
    // Its product key has no version subkey.
    {"KE_MOD", "QXHSTE07", "KeMainWnd", "Esquill", false, 0, 0},
    {"KF_MOD", "QXHSTF07", "KfMainWnd", "Fenwary\\7.0", true, 0x0900, 1},
};
