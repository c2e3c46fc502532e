/*
 * Every line of the report passes through formatInto, the one place that calls vsnprintf. It
 * returns the characters kept, not the characters wanted, so LineText can add each result to its
 * length, stay at 255 or below and start the next piece on the closing zero of the last one.
 */
#include "master/report/ReportFormat.hpp"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <utility>

namespace zd::master {

namespace {

// vsnprintf into `room` bytes at `out`; the characters written (the result cut to
// room − 1). An encoding error (which the report's formats cannot produce) writes nothing.
std::size_t formatInto(char* out, std::size_t room, const char* fmt, std::va_list args) {
  if (room == 0) return 0;
  const int wanted = std::vsnprintf(out, room, fmt, args);
  if (wanted < 0) {
    out[0] = '\0';
    return 0;
  }
  // vsnprintf returns the length the uncut text would have had: 300 wanted in a room of 256 counts
  // as 255.
  return std::min(static_cast<std::size_t>(wanted), room - 1);
}

}  // namespace

std::string format(const char* fmt, ...) {
  char buffer[kLineBufferBytes];
  std::va_list args;
  va_start(args, fmt);
  const std::size_t n = formatInto(buffer, sizeof buffer, fmt, args);
  va_end(args);
  return std::string(buffer, n);
}

void appendLine(std::vector<ReportLine>& report, std::uint32_t severity, std::string text) {
  report.push_back(ReportLine{severity, std::move(text)});
}

LineText& LineText::add(const char* fmt, ...) {
  std::va_list args;
  va_start(args, fmt);
  length += formatInto(buffer + length, sizeof buffer - length, fmt, args);
  va_end(args);
  return *this;
}

LineText& LineText::addWithin(std::size_t bufferBytes, const char* fmt, ...) {
  // The tighter of the two limits wins: with 250 characters in the line and bufferBytes 16, room
  // is 6 and five more characters fit.
  const std::size_t room = std::min(sizeof buffer - length, std::min(bufferBytes, kLineBufferBytes));
  std::va_list args;
  va_start(args, fmt);
  length += formatInto(buffer + length, room, fmt, args);
  va_end(args);
  return *this;
}

LineText& LineText::text(const char* s) {
  while (*s != '\0' && length + 1 < sizeof buffer) buffer[length++] = *s++;
  buffer[length] = '\0';
  return *this;
}

void LineText::appendTo(std::vector<ReportLine>& report, std::uint32_t severity) const {
  report.push_back(ReportLine{severity, str()});
}

}  // namespace zd::master
