// vora-learn as a developer runs it on a file: the fitted take, its figures and a rendered OUT
// that lines up with the take; bad command lines and unusable files end with their exit codes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "analysis/TakeAnalysis.hpp"
#include "fit/Texts.hpp"
#include "support/ReferenceLoudness.hpp"
#include "support/SpokenTake.hpp"
#include "support/TestSupport.hpp"
#include "zuzo/AudioBuffer.hpp"
#include "zuzo/file/AudioFile.hpp"
#include "zuzo/file/WavWriter.hpp"

namespace zd {
namespace {

const std::string kTool = std::string(ZD_TEST_BUILD_DIR) + "/../tools/vora-learn";

bool readMono(const std::string& path, std::vector<float>& out) {
  AudioBuffer audio;
  AudioFileInfo info;
  std::string error;
  if (!readAudioFile(path, audio, info, error, nullptr, 1200.0)) return false;
  out = audio.left;
  return true;
}

// The lag (within +-64 samples) at which b matches a best.
int bestLag(const std::vector<float>& a, const std::vector<float>& b) {
  int best = 0;
  double bestSum = -1e300;
  const auto n = static_cast<long>(std::min(a.size(), b.size()));
  for (int lag = -64; lag <= 64; ++lag) {
    double sum = 0.0;
    for (long i = 64; i < n - 64; ++i) sum += static_cast<double>(a[static_cast<std::size_t>(i)]) * b[static_cast<std::size_t>(i + lag)];
    if (sum > bestSum) {
      bestSum = sum;
      best = lag;
    }
  }
  return best;
}

// The number after `label` in the tool's printout; NaN when the label is missing.
float printedNumber(const std::string& printed, const std::string& label) {
  const std::size_t at = printed.find(label);
  if (at == std::string::npos) return std::nanf("");
  return std::strtof(printed.c_str() + at + label.size(), nullptr);
}

float analysedPitch(const std::vector<float>& x) {
  return analysis::analyzeTake(x.data(), static_cast<std::int64_t>(x.size()), nullptr, 48000.0).f0Median;
}

class VoraLearnTool : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!test::haveTool("espeak-ng") || !test::haveTool("sox")) return;
    dir_ = test::makeTempFolder("vora_learn_tool");
    const std::string spoken = test::makeSpokenTake(dir_, 4, 0.6, 0.0005);
    if (spoken.empty()) return;
    take_ = dir_ + "/coloured.wav";
    if (test::runCommand("sox -R " + test::quoted(spoken) + " -b 24 " + test::quoted(take_) +
                         " gain -12 equalizer 300 1q 6 equalizer 4000 1q 8 norm -18") != 0) {
      take_.clear();
    }
  }
  void SetUp() override {
    ASSERT_TRUE(std::ifstream(kTool).good()) << "build vora-learn first: " << kTool;
    ZD_REQUIRE_TOOL("espeak-ng");
    ZD_REQUIRE_TOOL("sox");
    ASSERT_FALSE(take_.empty()) << "the take could not be made";
  }
  static std::string dir_;
  static std::string take_;
};
std::string VoraLearnTool::dir_;
std::string VoraLearnTool::take_;

TEST_F(VoraLearnTool, FitsTheTakeAndWritesARenderThatLinesUp) {
  const std::string out = dir_ + "/fitted.wav";
  int status = 0;
  // OUT is named without its extension: the tool adds ".wav".
  const std::string printed = test::captureCommand(test::quoted(kTool) + " " + test::quoted(take_) +
                                                   " --genre 1 --passes 2 --out " + test::quoted(dir_ + "/fitted"),
                                                   &status);
  ASSERT_EQ(status, 0) << printed;
  for (const char* line : {"kept pass ", "scorecard (take -> fit): tone ", "X loudness: render ", "Y tone: take ",
                           "tone loop miss on the render ", "times: fit 1 ", "peak heap of the tone loop ",
                           "\nlow cut ", "\nhum and tone notches", "\nring notches", "\nplosive guard range "}) {
    EXPECT_NE(printed.find(line), std::string::npos) << line << "\n" << printed;
  }
  float render = 0.0f, target = 0.0f, difference = 0.0f;
  const std::size_t x = printed.find("X loudness: ");
  ASSERT_NE(x, std::string::npos);
  ASSERT_EQ(std::sscanf(printed.c_str() + x,
                        "X loudness: render %f LUFS integrated (BS.1770), the fit's target %f LUFS (difference %f LU)",
                        &render, &target, &difference),
            3);
  EXPECT_FLOAT_EQ(target, -18.0f);
  EXPECT_NEAR(render, target, 0.5f);

  std::vector<float> take, rendered;
  ASSERT_TRUE(readMono(take_, take));
  ASSERT_TRUE(readMono(out, rendered));
  // The printed render loudness is what a meter reads on the file written.
  EXPECT_NEAR(render, test::ebur128Integrated(rendered, 48000.0), 0.05);
  // The pitch printed is the take analysis' (the capture only closes the take with silence).
  EXPECT_NEAR(printedNumber(printed, "voice pitch "), analysedPitch(take), 1.0f) << printed;
  // The capture closes the take with 256 frames of silence.
  EXPECT_GE(rendered.size(), take.size());
  EXPECT_LE(rendered.size(), take.size() + 256);
  EXPECT_LE(std::abs(bestLag(take, rendered)), 2);
}

// Mains hum of 50 or 60 Hz, 30 dB under the voice with its 2nd, 3rd and 5th harmonics at 36, 40
// and 44 dB under it: the printout shows the voice's pitch and its 5th and 10th percentiles
// within 3 % of the clean take's, a low cut within a sixth of an octave of the clean take's, and
// the hum notched; an intent is taken as the plug-in's controls give it.
TEST_F(VoraLearnTool, ShowsTheVoicePitchAndLowCutUnderMainsHum) {
  std::vector<float> take;
  ASSERT_TRUE(readMono(take_, take));
  const double voice =
      analysis::analyzeTake(take.data(), static_cast<std::int64_t>(take.size()), nullptr, 48000.0).voiceLevel;
  int status = 0;
  const std::string clean =
      test::captureCommand(test::quoted(kTool) + " " + test::quoted(take_) + " --passes 1 --genre 4", &status);
  ASSERT_EQ(status, 0) << clean;
  struct Harmonic {
    int multiple;
    double underVoiceDb;
  };
  constexpr Harmonic kHarmonics[] = {{1, 30.0}, {2, 36.0}, {3, 40.0}, {5, 44.0}};
  for (const int mains : {50, 60}) {
    SCOPED_TRACE(mains);
    AudioBuffer hum;
    hum.sampleRate = 48000.0;
    hum.channels = 1;
    hum.left = take;
    for (std::size_t i = 0; i < hum.left.size(); ++i) {
      const double t = static_cast<double>(i) / 48000.0;
      double v = 0.0;
      for (const Harmonic& h : kHarmonics) {
        v += std::sqrt(2.0) * std::pow(10.0, (voice - h.underVoiceDb) / 20.0) *
             std::sin(2.0 * 3.141592653589793 * mains * h.multiple * t);
      }
      hum.left[i] += static_cast<float>(v);
    }
    const std::string humPath = dir_ + "/hum" + std::to_string(mains) + ".wav";
    std::string error;
    ASSERT_TRUE(writeWavFile(humPath, hum, 32, error)) << error;
    const std::string hummed = test::captureCommand(
        test::quoted(kTool) + " " + test::quoted(humPath) + " --passes 1 --genre 4 --intent 0.5,-0.25,1", &status);
    ASSERT_EQ(status, 0) << hummed;
    EXPECT_NE(hummed.find("intent tone 0.50, density -0.25, distance 1.00\n"), std::string::npos) << hummed;
    EXPECT_NE(hummed.find("hum and tone notches (mains " + std::to_string(mains) + " Hz): " + std::to_string(mains) +
                          "."),
              std::string::npos)
        << hummed;
    for (const char* figure : {"voice pitch ", "5th percentile ", "10th "}) {
      EXPECT_NEAR(printedNumber(hummed, figure) / printedNumber(clean, figure), 1.0f, 0.03f) << figure << hummed;
    }
    const float cleanCut = printedNumber(clean, "\nlow cut ");
    EXPECT_LE(std::fabs(std::log2(printedNumber(hummed, "\nlow cut ") / cleanCut)), 1.0f / 6.0f) << hummed;
  }
}

// A whispered take sounds throughout but holds no pitched voice: it is refused with the sentence
// that says so, not with "too little voice".
TEST_F(VoraLearnTool, RefusesAWhisperedTakeForWhatItIs) {
  const std::string whisper = test::makeSpokenTake(dir_, 6, 0.6, 0.0005, "en-us+whisper");
  ASSERT_FALSE(whisper.empty());
  int status = 0;
  const std::string printed =
      test::captureCommand(test::quoted(kTool) + " " + test::quoted(whisper) + " --passes 1 2>&1", &status);
  EXPECT_EQ(status, 1) << printed;
  EXPECT_NE(printed.find(fit::texts::kNoPitchedVoice), std::string::npos) << printed;
}

TEST_F(VoraLearnTool, RefusesBadCommandLinesAndUnusableFiles) {
  const std::string notAudio = dir_ + "/notes.txt";
  std::ofstream(notAudio) << "not audio\n";
  const std::string silence = dir_ + "/silence.wav";
  ASSERT_EQ(test::runCommand("sox -n -r 48000 -c 1 -b 16 " + test::quoted(silence) + " trim 0 6"), 0);
  struct Case {
    const char* name;
    std::string arguments;
    int code;
  };
  const Case cases[] = {
      {"no input", "", 2},
      {"genre out of range", test::quoted(take_) + " --genre 5", 2},
      {"no passes", test::quoted(take_) + " --passes 0", 2},
      {"a value missing", test::quoted(take_) + " --out", 2},
      {"unknown option", test::quoted(take_) + " --loud", 2},
      {"two inputs", test::quoted(take_) + " " + test::quoted(take_), 2},
      {"OUT is IN", test::quoted(take_) + " --out " + test::quoted(take_), 2},
      {"missing input", test::quoted(dir_ + "/none.wav"), 1},
      {"not audio", test::quoted(notAudio), 1},
      {"no voice", test::quoted(silence), 1},
      {"missing reference", test::quoted(take_) + " --reference " + test::quoted(dir_ + "/none.wav"), 1},
      {"intent of two numbers", test::quoted(take_) + " --intent 0.5,0", 2},
      {"intent of four numbers", test::quoted(take_) + " --intent 0,0,0,0", 2},
      {"intent over 1", test::quoted(take_) + " --intent 0,1.5,0", 2},
      {"intent under -1", test::quoted(take_) + " --intent -2,0,0", 2},
      {"intent not numbers", test::quoted(take_) + " --intent a,b,c", 2},
      {"intent without a value", test::quoted(take_) + " --intent", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int status = 0;
    const std::string printed = test::captureCommand(test::quoted(kTool) + " " + c.arguments + " 2>&1", &status);
    EXPECT_EQ(status, c.code) << printed;
    if (std::string(c.name).rfind("intent", 0) == 0 && std::string(c.name) != "intent without a value") {
      EXPECT_NE(printed.find("vora-learn: --intent takes TONE,DENSITY,DISTANCE, three numbers from -1 to 1"),
                std::string::npos)
          << printed;
    }
  }
}

}  // namespace
}  // namespace zd
