# Installing the three programs, and the Debian package of the installed tree (CPack;
# scripts/package.sh makes it). The data files install from data/.
include(GNUInstallDirs)
install(TARGETS orbiqa orbiqa-cli orbiqa-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# A package needs only what is installed built, not the tests and benchmarks of "all".
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orbiqa)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Tarvex, Inc")
set(CPACK_PACKAGE_CONTACT "Tarvex, Inc <support@tarvex.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "workbench for servicing wafer-handling robots over RS-232")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Orbiqa is the workbench for technicians who install, teach and service wafer-handling
robots and wafer prealigners through the RS-232 serial lines of their motion controllers:
terminal, file transfer, file manager, editor, stations editor, diagnostics, control panel,
sequencer and error log browser.
.
It comes with orbiqa-cli, the same jobs from the command line, and orbiqa-sim, a simulated
controller for training without a robot.
.
To open serial ports a user must be a member of the dialout group:
sudo adduser USER dialout, then log in again.")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.tarvex.com/orbiqa")
# Libraries come from what the programs link (dpkg-shlibdeps); the icon folders from the theme;
# the SVG icon engine, which draws every tool-bar icon, is a plugin that no link names.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "hicolor-icon-theme, libqt6svg6")
set(CPACK_STRIP_FILES ON)
find_program(DPKG dpkg)
if(DPKG)
    execute_process(COMMAND ${DPKG} --print-architecture OUTPUT_VARIABLE deb_arch OUTPUT_STRIP_TRAILING_WHITESPACE)
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${deb_arch})
    set(CPACK_DEBIAN_FILE_NAME "orbiqa_${PROJECT_VERSION}_${deb_arch}.deb")
endif()
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/packages)
include(CPack)
