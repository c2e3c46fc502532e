// The global parameter tables, one row per line, so that each parameter reads whole and a change
// shows as one line. Rows: name, short name, symbol, unit, default, minimum, maximum, integer.
// The module rows live with the rack that reads them (suite/ModuleParams.cpp).
#include "core/ParamRows.hpp"

namespace zd {

const char* const kStyleLabels[5] = {"Hip-Hop / Rap", "Pop / R&B", "Rock / Worship / Country",
                                     "Acoustic / Singer-Songwriter", "Spoken Word / Podcast"};
const char* const kTargetLabels[2] = {"Style reference", "Captured reference"};
const char* const kDelayTimeLabels[9] = {"Auto", "Slap", "1/8", "1/8 dotted", "1/4", "1/4 dotted", "1/2", "1/16", "1/8 triplet"};

// clang-format off
const GlobalParamSpec kGlobalParams[kGlobalParamCount] = {
    {"Bypass", "Bypass", "bypass", "", 0.0f, 0.0f, 1.0f, 1},
    {"Style", "Style", "style", "", 0.0f, 0.0f, 4.0f, 1},
    {"Target", "Target", "target", "", 0.0f, 0.0f, 1.0f, 1},
    {"Tone Match", "Tone", "tone", "%", 100.0f, 0.0f, 150.0f, 0},
    {"Compression", "Comp", "comp", "%", 100.0f, 0.0f, 200.0f, 0},
    {"De-ess", "De-ess", "deess", "%", 100.0f, 0.0f, 200.0f, 0},
    {"Air", "Air", "air", "dB", 0.0f, -6.0f, 6.0f, 0},
    {"Warmth", "Warmth", "warmth", "%", 100.0f, 0.0f, 200.0f, 0},
    {"Cleanup", "Cleanup", "cleanup", "%", 100.0f, 0.0f, 150.0f, 0},
    {"Rider", "Rider", "rider", "%", 100.0f, 0.0f, 150.0f, 0},
    {"Reverb", "Reverb", "reverb", "%", 0.0f, 0.0f, 200.0f, 0},
    {"Delay", "Delay", "delay", "%", 0.0f, 0.0f, 200.0f, 0},
    {"Delay Time", "D.Time", "delaytime", "", 0.0f, 0.0f, 8.0f, 1},
    {"Output", "Output", "output", "dB", 0.0f, -12.0f, 12.0f, 0},
    {"A/B Original", "A/B", "compare", "", 0.0f, 0.0f, 1.0f, 1},
    {"Preset", "Preset", "preset", "", 0.0f, 0.0f, 300.0f, 1},
    {"Ring Notches", "Notches", "notches", "", 1.0f, 0.0f, 1.0f, 1},
};

const GlobalParamSpec kRackSwitchParams[kRackSwitchCount] = {
    {"FX Preset", "FX Prst", "fxpreset", "", 0.0f, 0.0f, 300.0f, 1},
    {"EQ On", "EQ On", "eq_on", "", 1.0f, 0.0f, 1.0f, 1},
    {"FX Rack On", "FX On", "fx_on", "", 1.0f, 0.0f, 1.0f, 1},
};
// clang-format on

}  // namespace zd
