/*
 * Turns a status record and a few live inputs into the load card's contents. loadCardView chooses
 * the top and the line below it in two separate decisions, then fills the fields that go with
 * those choices through the text helpers here. Notices are laid out apart from that, by two
 * overloads that share one routine and differ only in how text width is measured. Nothing is kept
 * between calls.
 */
#include "ui/cards/LoadCardModel.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ui/Texts.hpp"

namespace zd::ui {
namespace {

namespace t = ui::texts;

// Shortest fill the bar shows while a job runs, so a starting job is seen to run.
constexpr float kMinimumFill = 0.03f;
constexpr int kNoticeLineLimit = 4;

// Tries the form with the file name first and falls back to the one without it. Fitting and
// wrapping are passed in, so both noticeLine overloads follow the same rule.
template <typename Fit, typename Wrap>
std::string noticeLineWith(const std::string& name, const std::string& notice, Fit fit, Wrap wrap) {
  std::string line;
  if (!name.empty()) {
    std::string named = t::kNoticePrefix;
    named += '"';
    named += fit(name);
    named += "\": ";
    named += notice;
    line = wrap(named);
  }
  // An empty line means the named form was not built or wrapped to nothing. A named form of three
  // lines is kept, one of four is replaced; the short form's own line count is not checked.
  if (line.empty() || lineCount(line) >= kNoticeLineLimit) line = wrap(std::string(t::kNoticePrefix) + notice);
  return line;
}

}  // namespace

// Codes other than Reading and Analysing get the preparing word.
std::string progressText(prep::StatusCode code, float progress) {
  const char* word = code == prep::StatusCode::Reading     ? t::kProgressLoading
                     : code == prep::StatusCode::Analysing ? t::kProgressAnalyzing
                                                           : t::kProgressPreparing;
  // NaN counts as no progress yet.
  const float percent = progress > 0.0f ? std::min(progress, 1.0f) * 100.0f : 0.0f;
  char text[64];
  std::snprintf(text, sizeof text, t::kProgressFormat, word, static_cast<double>(percent));
  return text;
}

// Only the bar is raised: at 0.01 it fills to 0.03, while progressText still works from 1 percent.
float progressFill(float progress) { return std::max(progress, kMinimumFill); }

std::string startFolderOf(const std::string& path) {
  // Both separators count, whichever comes last: "a/b\c.wav" gives "a/b".
  const std::size_t separator = path.find_last_of("/\\");
  return separator == std::string::npos ? std::string() : path.substr(0, separator);
}

std::string lengthText(double seconds) {
  const double s = std::max(0.0, seconds);
  const int minutes = static_cast<int>(s / 60.0);
  char text[32];
  std::snprintf(text, sizeof text, t::kLengthFormat, minutes, s - 60.0 * minutes);
  return text;
}

std::string factsLine(const prep::Status& s) {
  // Written as a negation so that a NaN rate is turned away along with zero and negative ones.
  if (!(s.sampleRate > 0.0)) return std::string();
  const std::string length = lengthText(s.seconds);
  char text[160];
  std::snprintf(text, sizeof text, t::kFactsFormat, s.format.c_str(), s.sampleRate / 1000.0,
                s.channels >= 2 ? t::kStereo : t::kMono, length.c_str());
  return text;
}

const char* channelVerdict(const prep::Status& s) {
  // The report is read only once a result exists, and a mono take has no channel choice to tell
  // of.
  if (!s.hasResult || s.channels < 2) return nullptr;
  switch (s.report.channelMode) {
    case 1: return t::kVerdictSame;
    case 2: return t::kVerdictLeft;
    case 3: return t::kVerdictRight;
    default: return t::kVerdictStereo;
  }
}

// Empty text counts as one line, so noticeLineWith has to test for an empty line separately.
int lineCount(std::string_view text) {
  return 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

std::string noticeLine(const std::string& name, const std::string& notice, float nameWidth, float avail,
                       TextWidthFn width) {
  return noticeLineWith(
      name, notice, [&](const std::string& n) { return fitName(n, nameWidth, width); },
      [&](const std::string& line) { return wrapText(line, avail, width); });
}

std::string noticeLine(const std::string& name, const std::string& notice, float nameWidth, float avail) {
  return noticeLineWith(
      name, notice, [&](const std::string& n) { return fitName(n, nameWidth); },
      [&](const std::string& line) { return wrapText(line, avail); });
}

LoadCardView loadCardView(const prep::Status& s, const LoadCardInputs& in) {
  LoadCardView v;
  if (s.busy) {
    v.progressText = progressText(s.code, in.progress);
    v.progressFill = progressFill(in.progress);
    // Re-processing keeps the loaded result either way: stopping it would only unload.
    v.top = s.hasResult && s.code == prep::StatusCode::Processing ? LoadTop::ProgressOnly
                                                                  : LoadTop::ProgressWithCancel;
  } else {
    v.top = LoadTop::LoadButton;
    // A file held over the window wins over the status; after a finished or failed load the
    // caption offers another file.
    v.loadLabel = in.dropHover                                                                 ? t::kLoadDropHere
                  : s.code == prep::StatusCode::Ready || s.code == prep::StatusCode::Error ? t::kLoadAnother
                                                                                           : t::kLoadVocal;
  }

  // The order of these tests is the precedence, and the first match wins. A busy job without a
  // loading name falls through, so re-processing a take can still show its file line.
  if (in.inputNoticeShowing) {
    // What the user just did comes first.
    v.below = LoadBelow::InputNotice;
  } else if (s.busy && !s.loadingName.empty()) {
    v.below = LoadBelow::LoadingName;
  } else if (s.code == prep::StatusCode::Error) {
    v.below = LoadBelow::Error;
  } else if (in.noticeShowing && !s.notice.empty()) {
    v.below = LoadBelow::Notice;
  } else if (!s.fileName.empty()) {
    v.below = LoadBelow::FileLine;
    // While a job runs, the file line stays but unloading is not offered.
    v.closeButton = !s.busy;
    if (in.panelFailed) {
      // The warning takes the place of facts and verdict; the name and the unload button remain.
      v.warning = t::kPanelFailedWithFile;
    } else {
      v.facts = factsLine(s);
      // The verdict depends on the facts, so an unknown sample rate leaves out both.
      if (!v.facts.empty()) v.verdict = channelVerdict(s);
    }
  } else {
    v.below = LoadBelow::Hint;
    if (in.panelFailed)
      v.warning = t::kPanelFailedNoFile;
    else
      v.hint = t::kFormatHint;
  }
  return v;
}

}  // namespace zd::ui
