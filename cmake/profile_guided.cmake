# Profile-guided optimisation of the terminal (GCC). The build first makes an
# instrumented twin of the terminal in <build>/profile/build, lets it draw a
# few megabytes of ANSI and AVATAR screens from a local board
# (terminal_bench --train), then compiles the terminal's libraries with the
# counts it left in <build>/profile/data: the main loop's path is laid out
# for the branches it really takes, and the code that the run never reached
# is kept small, out of the hot path's cache lines.
#
# The release preset builds with it; the dev preset (CLICKDECK_PGO=OFF)
# without, as every change to the terminal's code would train again. When
# the training cannot run (no pseudo-terminal, say), the build goes on
# without a profile and says so.
option(CLICKDECK_PGO "Optimise the terminal with the profile of a training run" ON)
# Set by the main build for its instrumented twin: where the counts go.
set(CLICKDECK_PROFILE_GENERATE "" CACHE PATH "Instrumented build: the profile directory")
mark_as_advanced(CLICKDECK_PROFILE_GENERATE)

set(CLICKDECK_PROFILE_USE OFF)
set(_profile_root ${CMAKE_BINARY_DIR}/profile)
set(CLICKDECK_PROFILE_DATA ${_profile_root}/data)
# The profile's file names are the objects' paths inside their build tree,
# so that both trees name them alike.
set(_profile_prefix -fprofile-prefix-path=${CMAKE_BINARY_DIR})

# Only the terminal's own code (clickdeck_profiled below) is instrumented and
# then optimised; the tests and tools compile as usual.
set(CLICKDECK_PROFILE_FLAGS "")
if(NOT CLICKDECK_PROFILE_GENERATE STREQUAL "")
  set(CLICKDECK_PROFILE_FLAGS -fprofile-generate=${CLICKDECK_PROFILE_GENERATE}
    ${_profile_prefix} -fprofile-update=single)
elseif(CLICKDECK_PGO AND CLICKDECK_LINK_LTO)
  set(CLICKDECK_PROFILE_USE ON)
  # The counts of several threads are not exact (single updates, for speed),
  # and the twin's End differs from the shipped one by its dump of the
  # counts, so its counts do not fit there: both are expected, neither is an
  # error.
  set(CLICKDECK_PROFILE_FLAGS -fprofile-use=${CLICKDECK_PROFILE_DATA} ${_profile_prefix}
    -fprofile-correction -Wno-missing-profile -Wno-coverage-mismatch)

  include(ExternalProject)
  set(_twin ${_profile_root}/build)
  set(_twin_terminal ${_twin}/src/app/clickdeck)
  set(_twin_bench ${_twin}/bench/terminal/terminal_bench)
  ExternalProject_Add(clickdeck_instrumented
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${_twin}
    PREFIX ${_profile_root}/project
    CMAKE_GENERATOR ${CMAKE_GENERATOR}
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
      -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER} -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}
      -DCLICKDECK_PROFILE_GENERATE=${CLICKDECK_PROFILE_DATA} -DCLICKDECK_PGO=OFF
      -DCLICKDECK_LTO=${CLICKDECK_LTO} -DCLICKDECK_BENCHMARKS=ON
    BUILD_COMMAND ${CMAKE_COMMAND} --build ${_twin} --target clickdeck terminal_bench
    BUILD_BYPRODUCTS ${_twin_terminal} ${_twin_bench}
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    USES_TERMINAL_BUILD ON)
  set(_profile_stamp ${_profile_root}/trained.stamp)
  add_custom_command(OUTPUT ${_profile_stamp}
    COMMAND ${CMAKE_COMMAND} -DBENCH=${_twin_bench} -DDATA=${CLICKDECK_PROFILE_DATA}
      -DSTAMP=${_profile_stamp} -P ${CMAKE_CURRENT_LIST_DIR}/profile_train.cmake
    DEPENDS ${_twin_terminal} ${_twin_bench} ${CMAKE_CURRENT_LIST_DIR}/profile_train.cmake
    COMMENT "Training the instrumented terminal for its profile"
    USES_TERMINAL VERBATIM)
  add_custom_target(clickdeck_profile DEPENDS ${_profile_stamp})
  add_dependencies(clickdeck_profile clickdeck_instrumented)
endif()

# A target of the terminal's own code: instrumented in the twin, compiled
# with the profile (once it is there) in the main build.
function(clickdeck_profiled target)
  target_compile_options(${target} PRIVATE ${CLICKDECK_PROFILE_FLAGS})
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    # The link-time optimisation compiles the whole terminal once more.
    target_link_options(${target} PRIVATE ${CLICKDECK_PROFILE_FLAGS})
  endif()
  if(NOT CLICKDECK_PROFILE_GENERATE STREQUAL "")
    # The terminal ends with _Exit, which writes no counts by itself.
    target_compile_definitions(${target} PRIVATE CLICKDECK_PROFILE_GENERATE)
  endif()
  if(CLICKDECK_PROFILE_USE)
    add_dependencies(${target} clickdeck_profile)
  endif()
endfunction()
