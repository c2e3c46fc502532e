/*
 * Turns the runner's status into the texts and colours for aligning a take to a lead, keeping no
 * state between calls. alignStatus chooses the button's look and the status line; alignLineShown
 * then fits that line to a width, and alignStatusTooltip uses the same view to choose the hover
 * text. leadStartFolder works apart from them, on the file paths alone.
 */
#include "ui/cards/AlignStatus.hpp"

#include "ui/look/Palette.hpp"
#include "ui/cards/ReportLines.hpp"
#include "ui/Texts.hpp"

namespace zd::ui {
namespace {

namespace t = zd::ui::texts;

constexpr std::size_t kLineBytes = 240;
constexpr int kFewestMatchedFrames = 20;  // 0.2 s sung together
constexpr float kGoodFit = 0.4f;
constexpr float kSecondsPerFrame = 0.01f;

// Stores the pointer, not the colour, so it must point to something that outlives the view, as the
// palette colours do.
void setLine(AlignStatus& view, std::string text, const ImVec4* colour) {
  view.line = std::move(text);
  view.lineColour = colour;
}

}  // namespace

AlignStatus alignStatus(const zd::prep::Status& s) {
  AlignStatus view;
  // A pending read wins over a loaded lead: while another lead is being read, the caption changes
  // but the style stays Plain.
  view.buttonLabel = s.leadPending ? t::kLeadButtonReading : s.leadLoaded ? t::kLeadButtonLoaded : t::kLeadButtonPick;
  view.buttonStyle = s.leadLoaded ? ButtonStyle::Plain : ButtonStyle::Raised;
  if (!s.leadLoaded) view.leadText = s.leadPending ? t::kLeadReading : t::kLeadNone;

  const zd::prep::AlignStats& a = s.alignStats;
  // The lead lined up with itself says nothing of a double.
  const bool takeIsLead = !s.filePath.empty() && s.filePath == s.leadPath;
  view.result = s.aligned && s.hasResult && !takeIsLead;
  // The order of the tests matters. A lead error hides the rest, and the frame count comes before
  // the fit: 15 matched frames give the red 0.15 s line even at a fit of 0.9, while 20 frames at
  // exactly 0.4 count as aligned.
  if (!s.leadError.empty()) {
    setLine(view, boundedFormat(kLineBytes, "%s%s", t::kAlignLeadErrorPrefix, s.leadError.c_str()), &colRed);
  } else if (!s.leadLoaded) {
    setLine(view, t::kAlignPickHint, &colTextMuted);
  } else if (takeIsLead && !s.busy) {
    setLine(view, t::kAlignBeforeDouble, &colTextMuted);
  } else if (view.result && a.matchedFrames < kFewestMatchedFrames) {
    setLine(view, boundedFormat(kLineBytes, t::kAlignHardlyTogether, a.matchedFrames * kSecondsPerFrame), &colRed);
  } else if (view.result && a.fit >= kGoodFit) {
    setLine(view,
            boundedFormat(kLineBytes, t::kAlignAligned, a.largestShiftMs, a.medianShiftMs,
                          a.matchedFrames * kSecondsPerFrame),
            &colGreen);
  } else if (view.result && a.fit < kGoodFit) {
    setLine(view, boundedFormat(kLineBytes, t::kAlignPoorFit, a.fit * 100.0f), &colRed);
  } else if (!s.alignMessage.empty()) {
    setLine(view, boundedFormat(kLineBytes, "%s%s", t::kAlignNotAlignedPrefix, s.alignMessage.c_str()), &colRed);
  } else if (s.busy) {
    setLine(view, t::kAlignLining, &colTextMuted);
  } else {
    setLine(view, t::kAlignBeforeDouble, &colTextMuted);
  }
  return view;
}

std::string alignStatusTooltip(const zd::prep::Status& s, const AlignStatus& view, const std::string& wrappedLine,
                               bool shortened) {
  if (view.result) {
    // The figures follow a line of up to 240 bytes: no fixed buffer here.
    const zd::prep::AlignStats& a = s.alignStats;
    const std::size_t bytes = wrappedLine.size() + 256;
    return boundedFormat(bytes, t::kAlignResultTooltip, wrappedLine.c_str(), a.largestBehindMs, a.largestAheadMs,
                         a.fit * 100.0f);
  }
  return shortened ? wrappedLine : std::string();
}

std::string alignLineShown(const std::string& line, float width, bool roomForTwo, TextWidthFn textWidth) {
  if (textWidth(line) <= width) return line;
  if (roomForTwo) {
    const std::string wrapped = wrapText(line, width, textWidth);
    const std::size_t feed = wrapped.find('\n');
    // Accepts exactly one line feed and measures both halves, in case wrapping leaves one too
    // wide. Three lines fall through to the shortened form.
    if (feed != std::string::npos && wrapped.find('\n', feed + 1) == std::string::npos &&
        textWidth(std::string_view(wrapped).substr(0, feed)) <= width &&
        textWidth(std::string_view(wrapped).substr(feed + 1)) <= width)
      return wrapped;
  }
  return fitWords(line, width, textWidth);
}

// "/takes/song/lead.wav" gives "/takes/song"; a bare file name has no separator and gives an empty
// string.
std::string leadStartFolder(const zd::prep::Status& s) {
  const std::string& path = s.leadLoaded ? s.leadPath : s.filePath;
  const std::size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

}  // namespace zd::ui
