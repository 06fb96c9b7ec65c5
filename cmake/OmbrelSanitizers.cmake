# Sanitizer and fuzzing builds.
#
# OMBREL_SANITIZE=ON builds everything with AddressSanitizer and UndefinedBehaviorSanitizer
# (scripts/test-sanitizers uses it, into build-asan/). OMBREL_FUZZ=ON needs clang: it implies
# OMBREL_SANITIZE, adds libFuzzer's coverage instrumentation to every object and links the targets
# in tests/fuzz/ against libFuzzer. Without it those targets are plain programs that replay their
# corpus.
option(OMBREL_SANITIZE "Build with -fsanitize=address,undefined" OFF)
option(OMBREL_FUZZ "Build the fuzz targets with libFuzzer (clang only); implies OMBREL_SANITIZE" OFF)

if(OMBREL_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "OMBREL_FUZZ needs clang (configure with CXX=clang++)")
  endif()
  set(OMBREL_SANITIZE ON CACHE BOOL "" FORCE)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(OMBREL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
