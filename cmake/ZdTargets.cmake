# Helpers that give every folder the same library shape and warning flags.

set(ZD_WARNINGS -Wall -Wextra)

function(zd_warnings target)
  target_compile_options(${target} PRIVATE ${ZD_WARNINGS})
endfunction()

# zd_library(<name> [DEPS lib...] [SYSTEM lib...])
# One static library per source folder, built from every .cpp below the folder
# (files in a sub-folder with its own CMakeLists.txt are not picked up).
function(zd_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;SYSTEM;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "${ex}")
  endforeach()
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} ${ARG_SYSTEM} Threads::Threads)
    zd_warnings(${name})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS} ${ARG_SYSTEM} Threads::Threads)
  endif()
endfunction()
