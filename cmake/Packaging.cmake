# A Debian package of the app and the command-line tool, built by CPack:
# `make package` leaves build/growlsmith_<version>_amd64.deb. Its runtime
# dependencies come from dpkg-shlibdeps, so `apt-get install ./growlsmith_*.deb`
# pulls in the libraries the installed programs link.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME growlsmith)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Kestrow")
set(CPACK_PACKAGE_CONTACT "Growlsmith developers <growlsmith@kestrow.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Turns an engine recording into a seamless, loopable engine sound")
set(CPACK_PACKAGE_DESCRIPTION
    "Growlsmith cuts an engine recording into cycles at rising zero crossings, keeps the cycles close to the median length and the average spectrum, and resamples them to one length into a loop. The desktop app shows and plays both; Growlsmith Bank cuts a bank of RPM loops from an engine ramp, lets the tracking and the cuts be corrected, and drives the bank with a throttle; growlsmith-cli renders loops, RPM banks and batches without a window.")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# JUCE opens the X11 libraries at run time, which dpkg-shlibdeps cannot see;
# the file dialogs run zenity, sound can go through JACK, and text needs a font.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libx11-6, libxext6, libxcursor1, libxinerama1, libxrandr2, libxrender1")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "zenity | kdialog, fonts-dejavu-core, libjack-jackd2-0 | libjack0")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://kestrow.invalid/growlsmith")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)

include(CPack)
