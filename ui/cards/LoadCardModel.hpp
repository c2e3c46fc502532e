#pragma once
// What the load card says, decided from the window's copy of the Vora status alone: the
// texts and the choice of what each part of the card shows. Drawing is ui/cards/LoadCard.cpp.
//
// Pure functions, any thread; noticeLine measures text with the function it is given.
#include <string>
#include <string_view>

#include "ui/widgets/TextFit.hpp"
#include "zuzo/Runner.hpp"

namespace zd::ui {

// The top of the card.
enum class LoadTop {
  ProgressWithCancel,  // a job runs that may be stopped
  ProgressOnly,        // re-processing a loaded take: nothing to cancel, the result stays
  LoadButton,
};

// What follows the top.
enum class LoadBelow {
  InputNotice,  // a paste or a drop that loaded nothing (or left files), said by the window
  LoadingName,  // the name of the file being read
  Error,        // the runner's error text
  Notice,       // a failed load while the older result stays loaded
  FileLine,     // the loaded file's name, facts and channel verdict
  Hint,         // no file: the format hint, or the panel-failed sentence
};

// What the card reads besides the status copy.
struct LoadCardInputs {
  float progress = 0.0f;       // the runner's live progress, 0..1
  bool dropHover = false;      // a file is dragged over the window
  bool panelFailed = false;    // the last file panel could not be shown
  bool noticeShowing = false;  // the notice toast's time has not run out
  bool inputNoticeShowing = false;  // the window's own line about a paste or a drop shows
};

struct LoadCardView {
  LoadTop top = LoadTop::LoadButton;
  std::string progressText;         // busy: the bar's text
  float progressFill = 0.0f;        // busy: the bar's fill
  const char* loadLabel = nullptr;  // not busy: the load button's caption
  LoadBelow below = LoadBelow::Hint;
  bool closeButton = false;          // FileLine: the unload button is offered
  const char* warning = nullptr;     // FileLine or Hint: a red sentence in place of the facts or hint
  const char* hint = nullptr;        // Hint without a warning
  std::string facts;                 // FileLine without a warning, when the rate is known
  const char* verdict = nullptr;     // FileLine: how the channels were treated, or none
};

LoadCardView loadCardView(const prep::Status& status, const LoadCardInputs& inputs);

// "Loading...  42 %": the word by status code, the progress clamped to 0..100 %.
std::string progressText(prep::StatusCode code, float progress);
// The bar's fill: the progress, but never less than a sliver.
float progressFill(float progress);
// The folder part of a path (up to its last '/' or '\'), empty when it has neither.
std::string startFolderOf(const std::string& path);
// "m:ss.s" of whole minutes and the remaining seconds; negative lengths count as 0.
std::string lengthText(double seconds);
// "WAV  |  48.0 kHz  |  mono  |  0:03.2", empty when the rate is not known.
std::string factsLine(const prep::Status& status);
// How a stereo take's channels were treated, once the result exists; null otherwise.
const char* channelVerdict(const prep::Status& status);

// The notice as shown: "Not loaded - "<name>": <notice>" with the name shortened to
// nameWidth at its end (its extension kept, fitName), wrapped to avail; the short form
// "Not loaded - <notice>" when that would take 4 or more lines or there is no name.
std::string noticeLine(const std::string& name, const std::string& notice, float nameWidth, float avail,
                       TextWidthFn width);
// The same, measured in the current Dear ImGui font.
std::string noticeLine(const std::string& name, const std::string& notice, float nameWidth, float avail);

// 1 + the number of line feeds.
int lineCount(std::string_view text);

}  // namespace zd::ui
