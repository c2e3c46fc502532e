/*
 * Builds the text of a chain file by appending line after line to one string, in a fixed order.
 * The name and the state values pass through the escaper, so a line feed inside them cannot start
 * a line of its own. The time, version, source, symbols and keys go in as they come, and parameter
 * values pass through the number formatter.
 */
#include "core/files/ChainFile.hpp"

#include <charconv>
#include <cmath>

#include "core/Texts.hpp"

namespace zd {

namespace {

constexpr size_t kReservedTextBytes = 16384;
constexpr double kIntegerLimit = 10000000.0;
constexpr double kIntegerTolerance = 1e-6;

}  // namespace

std::string escapeChainValue(const std::string& value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out += c;
    }
  }
  return out;
}

std::string formatChainNumber(float value) {
  if (std::isnan(value)) return "0";
  const double x = value;
  const double nearest = std::round(x);  // halves away from zero
  // 2.9999998f lies about 2.4e-7 below 3 and becomes "3"; 0.5f falls through and prints "0.5".
  // Infinity fails the limit test, so it never reaches the integer cast.
  if (std::fabs(x) < kIntegerLimit && std::fabs(x - nearest) <= kIntegerTolerance) {
    return std::to_string(static_cast<long long>(nearest));
  }
  // to_chars is the C locale's "%.7g": no locale can turn the point into a comma.
  char text[48];
  // The longest result, such as "-1.234567e-38", has 13 characters, so the buffer cannot run out.
  const std::to_chars_result r = std::to_chars(text, text + sizeof text, x, std::chars_format::general, 7);
  return std::string(text, r.ptr);
}

std::string formatChainFile(const ChainFileRecord& record) {
  std::string text;
  text.reserve(kReservedTextBytes);
  text += core::texts::kChainFileHeader;
  text += '\n';
  text += "name=" + escapeChainValue(record.name) + '\n';
  text += "saved=" + record.saved + '\n';
  text += "plugin=" + record.plugin + '\n';
  text += "source=" + record.source + '\n';
  text += "[parameters]\n";
  for (const ChainFileRecord::Parameter& p : record.parameters) {
    text += p.symbol;
    text += '=';
    text += formatChainNumber(p.value);
    text += '\n';
  }
  text += "[state]\n";
  for (const ChainFileRecord::StateValue& s : record.state) {
    text += s.key;
    text += '=';
    text += escapeChainValue(s.value);
    text += '\n';
  }
  return text;
}

}  // namespace zd
