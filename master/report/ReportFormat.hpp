#pragma once
// How the song report's lines are written: printf-style through a 256-byte buffer, so a
// line never passes 255 characters and formatting never fails. The report's texts are
// ASCII, so a cut never splits a character.
//
// Threads: any; nothing here keeps state.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "master/Records.hpp"

namespace zd::master {

inline constexpr std::size_t kLineBufferBytes = 256;

// printf into a 256-byte buffer; a longer result is cut to 255 characters.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

void appendLine(std::vector<ReportLine>& report, std::uint32_t severity, std::string text);

// One line put together from several pieces in a 256-byte buffer of its own, so that a
// line costs a single allocation (its string) however many pieces it has. Each piece
// fills at most what is left of the 255 characters.
class LineText {
 public:
  // Appends a piece formatted printf-style.
  LineText& add(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  // Appends a piece formatted through a buffer of `bufferBytes` (at most 256) bytes: the
  // piece alone is cut to bufferBytes − 1 characters.
  LineText& addWithin(std::size_t bufferBytes, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
  // Appends text as it is (a name or a fixed ending), never read as a format.
  LineText& text(const char* s);

  std::string str() const { return std::string(buffer, length); }
  // Appends the finished line to the report.
  void appendTo(std::vector<ReportLine>& report, std::uint32_t severity) const;

 private:
  char buffer[kLineBufferBytes] = {};
  std::size_t length = 0;
};

}  // namespace zd::master
