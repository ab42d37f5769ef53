# The Windows build (cross-compiled with cmake/mingw-w64.cmake): the portable
# core, the bridge, the embedded shell files and their unit tests. Included
# from the top-level CMakeLists.txt when building for Windows; scripts/build-windows
# prepares its inputs.
#
# Not built for Windows yet: the lift shadow (a cairo surface, drawn by the
# GTK layer), the updater and its self-replacing step (HTTPS with libcurl and
# POSIX file calls; Windows runs with updates off until they have WinHTTP and
# Win32 file calls).

set(ZT_WIN_DEPS "" CACHE PATH "Libraries built for Windows (Brotli, libsodium): their install prefix")
set(ZT_WEBVIEW2_SDK "" CACHE PATH "The WebView2 SDK's build/native folder, restored from NuGet")
if(NOT ZT_WIN_DEPS OR NOT EXISTS ${ZT_WIN_DEPS}/lib/libsodium.a)
  message(FATAL_ERROR "ZT_WIN_DEPS must name the folder scripts/build-windows builds Brotli and libsodium into")
endif()

# Windows 10 and later; no min/max macros; wide-character Win32 calls.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 NOMINMAX WIN32_LEAN_AND_MEAN UNICODE _UNICODE)
# One self-contained executable per program: libstdc++, libgcc and winpthread linked in.
add_link_options(-static)

function(zt_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(ZT_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# Debian's header-only libraries, without the rest of the build machine's
# /usr/include (its C library headers must not reach the cross compiler).
set(ZT_HOST_HEADERS ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${ZT_HOST_HEADERS})
foreach(dir nlohmann boost)
  if(NOT EXISTS ${ZT_HOST_HEADERS}/${dir})
    file(CREATE_LINK /usr/include/${dir} ${ZT_HOST_HEADERS}/${dir} SYMBOLIC)
  endif()
endforeach()
add_library(zt_header_libs INTERFACE)
target_include_directories(zt_header_libs SYSTEM INTERFACE ${ZT_HOST_HEADERS})
# Asio on Windows: Winsock 2 and the extension functions of mswsock.
target_link_libraries(zt_header_libs INTERFACE ws2_32 mswsock)

add_library(zt_brotli_dec INTERFACE)
target_include_directories(zt_brotli_dec SYSTEM INTERFACE ${ZT_WIN_DEPS}/include)
target_link_libraries(zt_brotli_dec INTERFACE ${ZT_WIN_DEPS}/lib/libbrotlidec-static.a
                                               ${ZT_WIN_DEPS}/lib/libbrotlicommon-static.a)
add_library(zt_sodium INTERFACE)
target_include_directories(zt_sodium SYSTEM INTERFACE ${ZT_WIN_DEPS}/include)
target_compile_definitions(zt_sodium INTERFACE SODIUM_STATIC)
target_link_libraries(zt_sodium INTERFACE ${ZT_WIN_DEPS}/lib/libsodium.a)

# --- Embedded shell files: packed by zt_embed built for the build machine ---
include(ExternalProject)
ExternalProject_Add(zt_host_tools
  SOURCE_DIR ${CMAKE_SOURCE_DIR}/cmake/host-tools
  BINARY_DIR ${CMAKE_BINARY_DIR}/host-tools
  CMAKE_ARGS -DZT_SOURCE_DIR=${CMAKE_SOURCE_DIR} -DCMAKE_BUILD_TYPE=Release
  BUILD_ALWAYS TRUE
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${CMAKE_BINARY_DIR}/host-tools/zt_embed)
file(GLOB_RECURSE ZT_SHELL_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/shell/*)
list(FILTER ZT_SHELL_FILES EXCLUDE REGEX "/shell/tests/")
set(ZT_EMBED_OUT ${CMAKE_BINARY_DIR}/generated/embedded_shell.cpp)
add_custom_command(
  OUTPUT ${ZT_EMBED_OUT}
  COMMAND ${CMAKE_BINARY_DIR}/host-tools/zt_embed ${CMAKE_SOURCE_DIR}/shell ${ZT_EMBED_OUT}
  DEPENDS zt_host_tools ${ZT_SHELL_FILES}
  COMMENT "Packing the shell files"
  VERBATIM)

# --- Portable core ------------------------------------------------------------
file(GLOB ZT_CORE_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/native/core/*.cpp)
list(REMOVE_ITEM ZT_CORE_SOURCES ${CMAKE_SOURCE_DIR}/native/core/lift_shadow.cpp
                                 ${CMAKE_SOURCE_DIR}/native/core/self_replace.cpp
                                 ${CMAKE_SOURCE_DIR}/native/core/updater.cpp)
add_library(zt_core STATIC ${ZT_CORE_SOURCES})
configure_file(${CMAKE_SOURCE_DIR}/native/core/version.h.in ${CMAKE_BINARY_DIR}/generated/include/core/version.h @ONLY)
target_include_directories(zt_core PUBLIC ${CMAKE_SOURCE_DIR}/native ${CMAKE_BINARY_DIR}/generated/include)
target_link_libraries(zt_core PUBLIC zt_header_libs Threads::Threads gdi32 bcrypt
                              PRIVATE zt_brotli_dec zt_sodium)
zt_warnings(zt_core)

# The shell view's half of the protocol is a plain .js file, built into the core as a string.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/native/core/host_api.js)
file(READ ${CMAKE_SOURCE_DIR}/native/core/host_api.js ZT_HOST_API_JS)
configure_file(${CMAKE_SOURCE_DIR}/native/core/host_api_js.cpp.in ${CMAKE_BINARY_DIR}/generated/host_api_js.cpp @ONLY)
target_sources(zt_core PRIVATE ${CMAKE_BINARY_DIR}/generated/host_api_js.cpp)

add_library(zt_shell_files STATIC ${ZT_EMBED_OUT})
target_link_libraries(zt_shell_files PUBLIC zt_core)

# --- Bridge transport (Winsock through Asio) ----------------------------------
file(GLOB ZT_BRIDGE_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/native/bridge/*.cpp)
add_library(zt_bridge STATIC ${ZT_BRIDGE_SOURCES})
target_link_libraries(zt_bridge PUBLIC zt_core)
zt_warnings(zt_bridge)

# --- Win32 + WebView2 window layer -----------------------------------------------
if(NOT EXISTS ${ZT_WEBVIEW2_SDK}/include/WebView2.h)
  message(FATAL_ERROR "ZT_WEBVIEW2_SDK must name the restored SDK's build/native folder (scripts/build-windows)")
endif()
# The SDK's header includes "EventToken.h"; mingw-w64 spells it eventtoken.h.
file(WRITE ${CMAKE_BINARY_DIR}/sdk-shim/EventToken.h "#include <eventtoken.h>\n")
add_library(zt_webview2_sdk INTERFACE)
target_include_directories(zt_webview2_sdk SYSTEM INTERFACE ${ZT_WEBVIEW2_SDK}/include ${CMAKE_BINARY_DIR}/sdk-shim)
set(ZT_WEBVIEW2_LOADER ${ZT_WEBVIEW2_SDK}/x64/WebView2Loader.dll)

file(GLOB ZT_WIN32_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/native/platform/win32/*.cpp)
# The program's entry goes into zentile.exe alone.
list(REMOVE_ITEM ZT_WIN32_SOURCES ${CMAKE_SOURCE_DIR}/native/platform/win32/main.cpp)
add_library(zt_win32 STATIC ${ZT_WIN32_SOURCES})
target_link_libraries(zt_win32 PUBLIC zt_core zt_webview2_sdk user32 gdi32 ole32 shlwapi shell32 uuid)
zt_warnings(zt_win32)

# --- The application: zentile.exe (a GUI program: no console) -------------------
enable_language(RC)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/icons/32x32.rgba)
file(READ ${CMAKE_SOURCE_DIR}/icons/32x32.rgba ZT_ICON_HEX HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," ZT_ICON_BYTES "${ZT_ICON_HEX}")
configure_file(${CMAKE_SOURCE_DIR}/native/app/window_icon.cpp.in ${CMAKE_BINARY_DIR}/generated/window_icon.cpp @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/icons/icon.ico ${CMAKE_BINARY_DIR}/generated/icon.ico COPYONLY)
configure_file(${CMAKE_SOURCE_DIR}/packaging/windows/zentile.rc ${CMAKE_BINARY_DIR}/generated/zentile.rc COPYONLY)
add_executable(zentile WIN32 ${CMAKE_SOURCE_DIR}/native/platform/win32/main.cpp
                             ${CMAKE_SOURCE_DIR}/native/app/application.cpp
                             ${CMAKE_BINARY_DIR}/generated/window_icon.cpp
                             ${CMAKE_BINARY_DIR}/generated/zentile.rc)
target_link_libraries(zentile PRIVATE zt_win32 zt_bridge zt_shell_files)
# The SDK's loader beside the program, as in the zip.
add_custom_command(TARGET zentile POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${ZT_WEBVIEW2_SDK}/x64/WebView2Loader.dll $<TARGET_FILE_DIR:zentile>)
zt_warnings(zentile)

# --- Unit tests, run under Wine -------------------------------------------------
if(ZT_BUILD_TESTS)
  enable_testing()
  # GoogleTest from Debian's sources (package googletest).
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

  set(ZT_TESTS ${CMAKE_SOURCE_DIR}/native/tests)
  file(GLOB ZT_UNIT_SOURCES CONFIGURE_DEPENDS ${ZT_TESTS}/unit/*.cpp)
  # The updater's tests (a local HTTPS server with OpenSSL, the updater
  # itself) and the cairo shadow mask are not part of the Windows build.
  list(FILTER ZT_UNIT_SOURCES EXCLUDE REGEX "/(updater_[a-z_]+|https_test_server|lift_shadow_test)\\.cpp$")
  add_executable(zt_unit_tests ${ZT_UNIT_SOURCES})
  # Brotli's encoder: the tests pack their own small shells.
  target_link_libraries(zt_unit_tests PRIVATE zt_core zt_bridge gtest gtest_main
                                              ${ZT_WIN_DEPS}/lib/libbrotlienc-static.a zt_brotli_dec)
  target_compile_definitions(zt_unit_tests PRIVATE ZT_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    ZT_UPDATER_FIXTURES="${ZT_TESTS}/fixtures/updater")
  zt_warnings(zt_unit_tests)
  add_test(NAME zt_unit_tests COMMAND zt_unit_tests)
  set_tests_properties(zt_unit_tests PROPERTIES LABELS "unit;windows" TIMEOUT 300)

  # The Win32 layer against real windows: needs a display under Wine.
  file(GLOB ZT_WIN32_TEST_SOURCES CONFIGURE_DEPENDS ${ZT_TESTS}/win32/*.cpp)
  # The fake WebView2 runtime: stubs generated from the SDK's header, so the
  # fake implements the very interfaces the layer is compiled against.
  set(ZT_FAKE_WV2 ${ZT_TESTS}/win32/fake_webview2)
  set(ZT_FAKE_STUBS ${CMAKE_BINARY_DIR}/generated/fake_webview2/fake_webview2_stubs.h)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  add_custom_command(
    OUTPUT ${ZT_FAKE_STUBS}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated/fake_webview2
    COMMAND Python3::Interpreter ${ZT_FAKE_WV2}/generate_stubs.py ${ZT_WEBVIEW2_SDK}/include/WebView2.h
            ${ZT_FAKE_STUBS} ICoreWebView2Environment ICoreWebView2Controller ICoreWebView2_4
            ICoreWebView2DownloadStartingEventArgs ICoreWebView2DownloadOperation
            ICoreWebView2ProcessFailedEventArgs2
            ICoreWebView2WebMessageReceivedEventArgs ICoreWebView2WebResourceRequestedEventArgs
            ICoreWebView2WebResourceRequest ICoreWebView2WebResourceResponse
            ICoreWebView2NewWindowRequestedEventArgs ICoreWebView2SourceChangedEventArgs
            ICoreWebView2NavigationStartingEventArgs
    DEPENDS ${ZT_FAKE_WV2}/generate_stubs.py ${ZT_WEBVIEW2_SDK}/include/WebView2.h
    COMMENT "Generating the fake WebView2 runtime's stubs"
    VERBATIM)
  add_library(zt_fake_webview2 STATIC ${ZT_FAKE_WV2}/fake_webview2.cpp ${ZT_FAKE_STUBS})
  target_include_directories(zt_fake_webview2 PUBLIC ${ZT_TESTS}/win32 ${CMAKE_BINARY_DIR}/generated/fake_webview2)
  target_link_libraries(zt_fake_webview2 PUBLIC zt_win32)
  zt_warnings(zt_fake_webview2)
  # The stubs leave every argument unused.
  target_compile_options(zt_fake_webview2 PUBLIC -Wno-unused-parameter)

  add_executable(zt_win32_tests ${ZT_WIN32_TEST_SOURCES})
  target_link_libraries(zt_win32_tests PRIVATE zt_win32 zt_fake_webview2 gtest gtest_main)
  # The SDK's loader beside the tests, as it is beside the program.
  add_custom_command(TARGET zt_win32_tests POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${ZT_WEBVIEW2_LOADER} $<TARGET_FILE_DIR:zt_win32_tests>)
  # zentile.exe is started by its own test.
  add_dependencies(zt_win32_tests zentile)
  zt_warnings(zt_win32_tests)
  add_test(NAME zt_win32_tests COMMAND zt_win32_tests)
  set_tests_properties(zt_win32_tests PROPERTIES LABELS "win32;windows" TIMEOUT 300)
endif()
