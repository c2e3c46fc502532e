if(ZD_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(ZD_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(ZD_SANITIZE STREQUAL "fuzzer")
  # libFuzzer's coverage feedback with ASan+UBSan in every library; only the fuzz programs
  # link libFuzzer's main (fuzz/CMakeLists.txt). libFuzzer comes with clang, not with g++.
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "ZD_SANITIZE=fuzzer needs clang (the fuzz preset uses clang++-14)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(NOT ZD_SANITIZE STREQUAL "")
  message(FATAL_ERROR "ZD_SANITIZE must be empty, address, thread or fuzzer")
endif()
