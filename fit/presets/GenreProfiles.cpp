#include "fit/presets/GenreProfiles.hpp"

namespace zd::fit {
namespace {

// Target tone curves (dB), one third-octave point per line; columns are the genres 0..4.
constexpr float kToneCurveByPoint[kToneCurvePoints][kGenreCount] = {
    /*  0   100 Hz */ {-4.0f, 0.5f, 0.5f, 2.0f, 2.0f},
    /*  1   125 Hz */ {-1.0f, 2.0f, 2.5f, 4.0f, 4.0f},
    /*  2   160 Hz */ {1.5f, 3.0f, 3.5f, 5.0f, 5.0f},
    /*  3   200 Hz */ {2.5f, 3.5f, 4.0f, 5.5f, 5.0f},
    /*  4   250 Hz */ {1.5f, 3.0f, 3.5f, 5.0f, 4.5f},
    /*  5   315 Hz */ {1.0f, 2.0f, 2.5f, 4.0f, 3.5f},
    /*  6   400 Hz */ {0.8f, 1.5f, 2.0f, 3.0f, 2.5f},
    /*  7   500 Hz */ {0.7f, 1.0f, 1.5f, 2.0f, 1.5f},
    /*  8   630 Hz */ {0.5f, 0.5f, 1.5f, 1.5f, 1.0f},
    /*  9   800 Hz */ {0.3f, 0.5f, 1.0f, 0.5f, 0.5f},
    /* 10  1000 Hz */ {0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
    /* 11  1250 Hz */ {-0.5f, -0.5f, 0.0f, -0.5f, 0.0f},
    /* 12  1600 Hz */ {-1.0f, -1.5f, -0.5f, -1.5f, -0.5f},
    /* 13  2000 Hz */ {-1.7f, -2.5f, -1.0f, -2.5f, -1.5f},
    /* 14  2500 Hz */ {-3.0f, -3.5f, -2.0f, -3.5f, -2.5f},
    /* 15  3150 Hz */ {-4.0f, -4.0f, -3.0f, -4.5f, -3.5f},
    /* 16  4000 Hz */ {-5.5f, -5.0f, -5.0f, -6.0f, -5.5f},
    /* 17  5000 Hz */ {-7.0f, -6.5f, -7.0f, -8.0f, -7.5f},
    /* 18  6300 Hz */ {-8.8f, -8.0f, -9.5f, -10.0f, -10.0f},
    /* 19  8000 Hz */ {-10.5f, -9.5f, -12.0f, -12.0f, -12.5f},
    /* 20 10000 Hz */ {-12.5f, -11.0f, -14.5f, -14.0f, -15.0f},
    /* 21 12500 Hz */ {-14.5f, -12.5f, -17.0f, -16.0f, -17.5f},
    /* 22 16000 Hz */ {-19.0f, -16.5f, -22.0f, -21.0f, -23.0f},
    /* 23 20000 Hz */ {-26.0f, -24.0f, -30.0f, -28.0f, -30.0f},
};

// Style values, one style index per line; columns are the genres 0..4.
constexpr float kStyleByIndex[kStyleValues][kGenreCount] = {
    /*  0 tone amount                 */ {0.85f, 0.8f, 0.8f, 0.6f, 0.8f},
    /*  1 low-cut factor (x low f0)   */ {0.9f, 0.8f, 0.85f, 0.7f, 0.75f},
    /*  2 low-cut lower bound (Hz)    */ {90.0f, 70.0f, 65.0f, 60.0f, 70.0f},
    /*  3 low-cut upper bound (Hz)    */ {180.0f, 180.0f, 175.0f, 160.0f, 160.0f},
    /*  4 cleanup threshold (dB)      */ {20.0f, 22.0f, 22.0f, 24.0f, 20.0f},
    /*  5 cleanup range (dB)          */ {10.0f, 6.0f, 6.0f, 4.0f, 10.0f},
    /*  6 rider range scale           */ {6.0f, 5.0f, 5.0f, 4.0f, 6.0f},
    /*  7 rider speed (ms)            */ {260.0f, 320.0f, 300.0f, 400.0f, 280.0f},
    /*  8 comp 1 ratio                */ {4.0f, 4.0f, 5.0f, 3.0f, 4.0f},
    /*  9 comp 1 knee (dB)            */ {4.0f, 6.0f, 5.0f, 8.0f, 6.0f},
    /* 10 comp 1 attack (ms)          */ {0.8f, 1.5f, 1.0f, 3.0f, 1.5f},
    /* 11 comp 1 release (ms)         */ {60.0f, 80.0f, 70.0f, 100.0f, 80.0f},
    /* 12 comp 1 reduction base (dB)  */ {4.0f, 5.0f, 5.5f, 3.0f, 5.0f},
    /* 13 comp 1 reduction low (dB)   */ {2.0f, 2.5f, 3.0f, 1.5f, 2.0f},
    /* 14 comp 1 reduction high (dB)  */ {7.0f, 8.0f, 9.0f, 6.0f, 8.0f},
    /* 15 comp 2 ratio                */ {3.0f, 3.0f, 2.5f, 2.0f, 3.0f},
    /* 16 comp 2 knee (dB)            */ {8.0f, 8.0f, 8.0f, 10.0f, 8.0f},
    /* 17 comp 2 attack (ms)          */ {10.0f, 15.0f, 12.0f, 20.0f, 10.0f},
    /* 18 comp 2 release (ms)         */ {70.0f, 80.0f, 80.0f, 100.0f, 70.0f},
    /* 19 comp 2 slow release (ms)    */ {800.0f, 900.0f, 900.0f, 1000.0f, 800.0f},
    /* 20 comp 2 spread target (dB)   */ {4.2f, 4.5f, 4.5f, 6.0f, 3.5f},
    /* 21 comp 2 reduction low (dB)   */ {1.0f, 1.5f, 1.5f, 1.0f, 2.0f},
    /* 22 comp 2 reduction high (dB)  */ {4.5f, 5.0f, 5.0f, 4.0f, 6.0f},
    /* 23 de-esser target (dB)        */ {10.0f, 13.0f, 14.0f, 15.0f, 12.0f},
    /* 24 de-esser range (dB)         */ {12.0f, 10.0f, 10.0f, 8.0f, 12.0f},
    /* 25 saturation drive            */ {1.15f, 1.0f, 1.35f, 0.8f, 0.8f},
    /* 26 saturation mix              */ {0.35f, 0.25f, 0.4f, 0.15f, 0.15f},
    /* 27 plate decay (s)             */ {0.8f, 1.9f, 1.5f, 2.2f, 1.0f},
    /* 28 plate pre-delay (ms)        */ {22.0f, 35.0f, 30.0f, 40.0f, 10.0f},
    /* 29 plate low cut (Hz)          */ {450.0f, 300.0f, 300.0f, 250.0f, 300.0f},
    /* 30 plate high cut (Hz)         */ {6500.0f, 9000.0f, 7000.0f, 8000.0f, 7000.0f},
    /* 31 plate damping               */ {0.45f, 0.3f, 0.4f, 0.35f, 0.4f},
    /* 32 plate send (dB, -100 none)  */ {-36.0f, -19.0f, -21.0f, -18.0f, -100.0f},
    /* 33 plate duck depth (dB)       */ {9.0f, 4.0f, 3.0f, 2.0f, 0.0f},
    /* 34 echo time left (beats)      */ {1.0f, 0.75f, 0.0f, 1.0f, 1.0f},
    /* 35 echo time right (beats)     */ {1.0f, 0.75f, 0.0f, 1.0f, 1.0f},
    /* 36 free echo time (ms)         */ {0.0f, 0.0f, 105.0f, 0.0f, 0.0f},
    /* 37 echo feedback               */ {0.18f, 0.25f, 0.08f, 0.18f, 0.1f},
    /* 38 echo cross-feed             */ {0.35f, 1.0f, 0.0f, 0.5f, 0.0f},
    /* 39 echo input balance          */ {0.5f, 0.75f, 0.5f, 0.5f, 0.5f},
    /* 40 echo low cut (Hz)           */ {450.0f, 350.0f, 200.0f, 300.0f, 300.0f},
    /* 41 echo high cut (Hz)          */ {3800.0f, 5500.0f, 5000.0f, 4500.0f, 4000.0f},
    /* 42 echo send (dB, -100 none)   */ {-35.0f, -21.0f, -18.0f, -26.0f, -100.0f},
    /* 43 echo duck depth (dB)        */ {12.0f, 8.0f, 2.0f, 6.0f, 0.0f},
    /* 44 low-cut slope (dB/oct)      */ {48.0f, 24.0f, 24.0f, 12.0f, 24.0f},
    /* 45 band dynamics scale         */ {1.0f, 1.0f, 0.8f, 0.7f, 1.2f},
    /* 46 saturation air              */ {0.0f, 0.08f, 0.0f, 0.0f, 0.0f},
    /* 47 plate size                  */ {1.0f, 1.0f, 0.85f, 1.1f, 1.0f},
};

constexpr GenreProfile makeProfile(int genre, const char* name) {
  GenreProfile p{name, {}, {}};
  for (int i = 0; i < kToneCurvePoints; ++i) p.toneCurve[i] = kToneCurveByPoint[i][genre];
  for (int i = 0; i < kStyleValues; ++i) p.style[i] = kStyleByIndex[i][genre];
  return p;
}

}  // namespace

constinit const GenreProfile kGenreProfiles[kGenreCount] = {
    makeProfile(0, "Hip-Hop / Rap"),
    makeProfile(1, "Pop / R&B"),
    makeProfile(2, "Rock / Worship / Country"),
    makeProfile(3, "Acoustic / Singer-Songwriter"),
    makeProfile(4, "Spoken Word / Podcast"),
};

constinit const float kFixedVoiceLevelHistogram[kVoiceLevelBins] = {
    0.0003f, 0.0004f, 0.0005f, 0.0007f, 0.0009f, 0.0012f, 0.0017f, 0.0022f, 0.0028f, 0.0036f,
    0.0048f, 0.0061f, 0.0077f, 0.01f,   0.0123f, 0.0149f, 0.0181f, 0.0213f, 0.0244f, 0.0282f,
    0.0322f, 0.0383f, 0.0456f, 0.0543f, 0.0653f, 0.079f,  0.093f,  0.1032f, 0.1055f, 0.0889f,
    0.058f,  0.0367f, 0.0233f, 0.0109f, 0.003f,  0.0004f, 0.0001f, 0.0f,    0.0f,    0.0f,
};

}  // namespace zd::fit
