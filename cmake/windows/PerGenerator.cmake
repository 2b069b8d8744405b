# Read by cpack once for each generator.
if(CPACK_GENERATOR STREQUAL "NSIS")
    # The installer's name says what it is; the zip keeps the plain one.
    set(CPACK_PACKAGE_FILE_NAME "${CPACK_PACKAGE_FILE_NAME}-setup")
elseif(CPACK_GENERATOR STREQUAL "ZIP")
    # Unpacked, the programs sit together in one folder of the zip's name.
    set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
endif()
