# From the main build: cross-build this folder for Windows with mingw-w64 into build/win,
# as a configuration of its own, when the cross compiler is installed.
option(TALVO_BUILD_WINDOWS_LIBRARY "Cross-build the Windows helper library with mingw-w64" ON)
set(TALVO_WIN_BUILD_DIR ${CMAKE_BINARY_DIR}/win CACHE PATH "Build folder of the Windows library")
find_program(TALVO_MINGW_CXX NAMES x86_64-w64-mingw32-g++-win32 x86_64-w64-mingw32-g++)

if(TALVO_BUILD_WINDOWS_LIBRARY AND TALVO_MINGW_CXX)
  include(ExternalProject)
  set(launcher "")
  if(CMAKE_CXX_COMPILER_LAUNCHER)
    set(launcher -DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER})
  endif()
  ExternalProject_Add(talvovpn_windows
    SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR}
    BINARY_DIR ${TALVO_WIN_BUILD_DIR}
    CMAKE_GENERATOR Ninja
    CMAKE_ARGS
      -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake
      -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
      -DTALVO_BUILD_TESTS=${TALVO_BUILD_TESTS}
      ${launcher}
    BUILD_ALWAYS ON
    INSTALL_COMMAND "")
elseif(TALVO_BUILD_WINDOWS_LIBRARY)
  message(STATUS "mingw-w64 not found: the Windows helper library is not built")
endif()
