# The Windows build's own checks, run from Linux beside the GoogleTest suite
# (which ctest runs under Wine through the cross-compiling emulator): the
# tool against the Linux build's, both windows under Wine, and the installer.
# They need a Linux build of the same tree for its tool and its test helpers.
set(GROWLSMITH_LINUX_BUILD_DIR "" CACHE PATH "A Linux build of this tree (make build), whose growlsmith-cli the Windows one is held to")
if(NOT GROWLSMITH_LINUX_BUILD_DIR)
    message(STATUS "No GROWLSMITH_LINUX_BUILD_DIR: only the GoogleTest suite runs under Wine")
    return()
endif()

set(linux_build ${GROWLSMITH_LINUX_BUILD_DIR})
set(wine_run ${CMAKE_SOURCE_DIR}/cmake/windows/wine-run.sh)

# The same command lines through the Linux and the Windows tool: the same
# exit codes, messages, file names and bytes, or within the bounds that the
# two C runtimes' arithmetic is held to.
add_test(NAME Windows.TheToolDoesWhatItDoesOnLinux
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/windows/cli_parity_test.sh
        ${linux_build}/growlsmith-cli $<TARGET_FILE:growlsmith-cli> ${wine_run} ${linux_build})
set_tests_properties(Windows.TheToolDoesWhatItDoesOnLinux PROPERTIES TIMEOUT 900)

add_test(NAME Windows.BothWindowsOpenDrawAndQuitUnderWine
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/windows/windows_under_wine_test.sh
        ${wine_run} $<TARGET_FILE:Growlsmith> $<TARGET_FILE:GrowlsmithBank>
        ${linux_build}/tests/MakeEngineRecording ${linux_build}/tests/SendCloseRequest ${linux_build}/tests/BankWindowCheck
        ${CMAKE_BINARY_DIR}/wine-window-artefacts)
set_tests_properties(Windows.BothWindowsOpenDrawAndQuitUnderWine PROPERTIES TIMEOUT 300)

add_test(NAME Windows.TheInstallerInstallsRunsAndUninstallsSilently
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/windows/installer_test.sh
        ${CMAKE_BINARY_DIR} ${wine_run} ${linux_build}/tests/MakeEngineRecording)
set_tests_properties(Windows.TheInstallerInstallsRunsAndUninstallsSilently PROPERTIES TIMEOUT 600)
