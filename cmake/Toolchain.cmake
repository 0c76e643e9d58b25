# Compiler cache, warnings and sanitizers for every target of the project.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  # The launcher sets ccache up for the precompiled headers; it says how.
  set(CCACHE_LAUNCHER ${CMAKE_CURRENT_LIST_DIR}/ccache-compile ${CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_LAUNCHER})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_LAUNCHER})
endif()

add_compile_options(-Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)
if(RUNNER_WERROR)
  add_compile_options(-Werror)
endif()

# mold links the large test programs in a fraction of the default linker's time.
find_program(MOLD_PROGRAM mold)
if(MOLD_PROGRAM)
  add_link_options(-fuse-ld=mold)
endif()

if(RUNNER_SANITIZE)
  # g++ leaves the float-to-int range check out of "undefined"; a value from a game file or a script
  # converted out of range is a fault this build must see, so it is named on its own.
  add_compile_options(-fsanitize=address,undefined,float-cast-overflow -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined,float-cast-overflow)
  add_link_options(-fsanitize=address,undefined,float-cast-overflow)
  # The undefined-behaviour checks leave millions of pointers to their source records; in a
  # position-independent program the loader relocates each one at every start, most of the
  # start-up time of a test process or of a runner a test starts. Fixed addresses need none.
  add_compile_options(-fno-pie)
  add_link_options(-no-pie)
endif()

if(RUNNER_TSAN)
  if(RUNNER_SANITIZE)
    message(FATAL_ERROR "RUNNER_TSAN and RUNNER_SANITIZE cannot be on together")
  endif()
  # g++'s ThreadSanitizer runtime is a shared library, so the runner's own operator new and delete
  # (core/Memory_Manager.cpp) take the place of the runtime's as they do of the C++ library's;
  # clang's runtime is linked in statically and its operators clash with the runner's.
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    message(FATAL_ERROR "RUNNER_TSAN needs g++ (CMAKE_CXX_COMPILER=g++)")
  endif()
  add_compile_options(-fsanitize=thread)
  add_link_options(-fsanitize=thread)
endif()
