if(TESSALY_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # GCC 12's flow analysis is confused by the sanitizer instrumentation and
  # reports std::regex and std::function internals as "maybe uninitialized";
  # the plain build keeps the warning.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-maybe-uninitialized)
  endif()
endif()
if(TESSALY_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "TESSALY_FUZZ needs clang (configure with CXX=clang++-14)")
  endif()
  set(TESSALY_COVERAGE_IGNORE ${PROJECT_SOURCE_DIR}/fuzz/coverage-ignore.txt)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fsanitize-coverage-ignorelist=${TESSALY_COVERAGE_IGNORE})
  # The list's digest in the flags: a changed list rebuilds what it applies to.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TESSALY_COVERAGE_IGNORE})
  file(SHA1 ${TESSALY_COVERAGE_IGNORE} TESSALY_COVERAGE_IGNORE_SHA1)
  add_compile_definitions(TESSALY_COVERAGE_IGNORE_SHA1=${TESSALY_COVERAGE_IGNORE_SHA1})
  add_link_options(-fsanitize=address,undefined)
endif()
