# cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -DSYMBOL=<name> [-DHEADER=<header>] -P EmbedFile.cmake
# Writes a C++ source that holds INPUT as the byte array zd::resources::SYMBOL together
# with SYMBOLSize, declared in HEADER (resources/EmbeddedFonts.hpp when not given).
if(NOT HEADER)
  set(HEADER resources/EmbeddedFonts.hpp)
endif()
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
if(size EQUAL 0)
  message(FATAL_ERROR "EmbedFile: ${INPUT} is empty")
endif()
# Sixteen bytes a line: break the hex digits every 32, then spell each pair as 0xNN.
string(REPEAT "[0-9a-f]" 32 line_pattern)
string(REGEX REPLACE "(${line_pattern})" "\\1\n" lines "${hex}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${lines}")
get_filename_component(source_name "${INPUT}" NAME)
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${source_name} by resources/EmbedFile.cmake; do not edit.
#include \"${HEADER}\"

namespace zd::resources {

alignas(4) const unsigned char ${SYMBOL}[${size}] = {
${bytes}
};
const std::size_t ${SYMBOL}Size = ${size};

}  // namespace zd::resources
")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
