# Installation layout, desktop integration and the .deb package.
#   cmake --install <build> --prefix <dir>   the program, launcher, icons, AppStream data
#   cpack --config <build>/CPackConfig.cmake -G DEB
# scripts/package builds both the .deb and the per-user tarball.
include(GNUInstallDirs)

# Installing needs only the executable: `cmake --install` and cpack do not
# build the tests and benchmarks first (scripts/package builds `zentile`).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(ZT_APP_ID com.zentile.app)
set(ZT_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})

# The release date in the AppStream data; SOURCE_DATE_EPOCH makes it reproducible.
string(TIMESTAMP ZT_RELEASE_DATE "%Y-%m-%d" UTC)
configure_file(${ZT_PACKAGING_DIR}/${ZT_APP_ID}.metainfo.xml
               ${CMAKE_BINARY_DIR}/packaging/${ZT_APP_ID}.metainfo.xml @ONLY)

install(TARGETS zentile RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${ZT_PACKAGING_DIR}/${ZT_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_BINARY_DIR}/packaging/${ZT_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(icon IN ITEMS "32x32.png;32x32" "128x128.png;128x128" "128x128@2x.png;256x256")
  list(GET icon 0 icon_file)
  list(GET icon 1 icon_size)
  install(FILES ${CMAKE_SOURCE_DIR}/icons/${icon_file}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${icon_size}/apps
          RENAME ${ZT_APP_ID}.png)
endforeach()

if(ZT_BUILD_TESTS)
  find_program(ZT_DESKTOP_FILE_VALIDATE desktop-file-validate REQUIRED)
  find_program(ZT_APPSTREAMCLI appstreamcli REQUIRED)
  add_test(NAME packaging.desktop_file_valid
           COMMAND ${ZT_DESKTOP_FILE_VALIDATE} ${ZT_PACKAGING_DIR}/${ZT_APP_ID}.desktop)
  add_test(NAME packaging.metainfo_valid
           COMMAND ${ZT_APPSTREAMCLI} validate --no-net
                   ${CMAKE_BINARY_DIR}/packaging/${ZT_APP_ID}.metainfo.xml)
  # libcurl and its TLS stack are opened by the updater when it first
  # downloads; linking them again would load them at every start.
  add_test(NAME packaging.curl_opened_on_first_download
           COMMAND sh -c "! readelf -d \"$1\" | grep -q 'NEEDED.*libcurl'" sh $<TARGET_FILE:zentile>)
  set_tests_properties(packaging.desktop_file_valid packaging.metainfo_valid packaging.curl_opened_on_first_download
                       PROPERTIES LABELS unit)
endif()

# --- .deb ------------------------------------------------------------------
set(CPACK_PACKAGE_NAME zentile)
set(CPACK_PACKAGE_VENDOR "Zentile")
set(CPACK_PACKAGE_CONTACT "Zentile developers <releases@zentile.app>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Many live web pages side by side on one board")
set(CPACK_PACKAGE_DESCRIPTION
    "Zentile shows many live web pages at once on one board inside a single window. Each page keeps its place and size and can be cropped, zoomed and grouped into workspaces.")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://zentile.app/")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The updater opens libcurl when it first downloads, so the linked libraries
# that shlibdeps reads do not name it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4")
# Only the executable is packaged; the tests and benchmarks install nothing.
set(CPACK_GENERATOR DEB)
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
