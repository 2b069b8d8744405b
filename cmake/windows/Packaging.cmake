# Growlsmith for Windows, made by CPack: `make windows` leaves
# growlsmith-<version>-win64-setup.exe, an NSIS installer (Start-menu entries
# for the two windows, "Open with" for WAV files, an uninstaller, silent with
# /S), and growlsmith-<version>-win64.zip, the same programs to run where
# they are unpacked. Each program is one self-contained .exe.

set(growlsmith_windows_programs Growlsmith GrowlsmithBank growlsmith-cli)
# Each program carries its icon inside; the .ico juceaide made it from (the
# targets' RESOURCE) stays in the build.
install(TARGETS ${growlsmith_windows_programs}
    RUNTIME DESTINATION .
    RESOURCE DESTINATION icons EXCLUDE_FROM_ALL)

# The Godot addon beside the programs, as on Linux: to copy into a game, and
# the example project with a copy of it inside.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/addons/growlsmith_engine DESTINATION godot/addons)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/godot-engine DESTINATION godot/examples)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/addons/growlsmith_engine DESTINATION godot/examples/godot-engine/addons)

# The GPL asks that the licences of everything linked in travel with the
# programs: the libraries built from Debian's sources leave theirs in the
# dependency prefix (scripts/windows-deps.sh); JUCE, zlib and the MinGW-w64
# runtime come from this machine's Debian packages.
install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION licences RENAME Growlsmith-LICENSE.txt)
install(DIRECTORY ${GROWLSMITH_WINDOWS_PREFIX}/share/licences/ DESTINATION licences)
foreach(package IN ITEMS juce-modules-source libz-mingw-w64-dev mingw-w64-x86-64-dev gcc-mingw-w64-base)
    install(FILES /usr/share/doc/${package}/copyright DESTINATION licences/${package})
endforeach()

set(CPACK_GENERATOR NSIS ZIP)
set(CPACK_PACKAGE_NAME growlsmith)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Kestrow")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Turns an engine recording into a seamless, loopable engine sound")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
set(CPACK_PACKAGE_FILE_NAME growlsmith-${PROJECT_VERSION}-win64)
set(CPACK_PACKAGE_INSTALL_DIRECTORY Growlsmith)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Growlsmith)
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
# Names and layout that differ between the installer and the zip.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/cmake/windows/PerGenerator.cmake)

# Start-menu entries: the program's file name, then the entry's.
set(CPACK_PACKAGE_EXECUTABLES Growlsmith Growlsmith growlsmith-bank "Growlsmith Bank")
set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
set(CPACK_NSIS_PACKAGE_NAME Growlsmith)
set(CPACK_NSIS_DISPLAY_NAME "Growlsmith ${PROJECT_VERSION}")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_INSTALLED_ICON_NAME Growlsmith.exe)
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
# A 64-bit installer for 64-bit programs: NSIS makes 32-bit ones unless told.
set(CPACK_NSIS_DEFINES "Target amd64-unicode")
# The installer wears the app's icon.
get_target_property(growlsmith_icon Growlsmith JUCE_ICON_FILE)
set(CPACK_NSIS_MUI_ICON ${growlsmith_icon})
set(CPACK_NSIS_MUI_UNIICON ${growlsmith_icon})
# "Open with" for WAV files, written and removed by NSIS code of its own.
set(CPACK_NSIS_EXTRA_INSTALL_COMMANDS "!include \\\"${CMAKE_SOURCE_DIR}/cmake/windows/OpenWithInstall.nsh\\\"")
set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS "!include \\\"${CMAKE_SOURCE_DIR}/cmake/windows/OpenWithUninstall.nsh\\\"")

include(CPack)
