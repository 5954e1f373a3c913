# Where `cmake --install` puts the programs and their desktop data, and the
# Debian package that CPack makes of them (scripts/package). Tests,
# benchmarks and the fuzz target have no install rules.
include(GNUInstallDirs)

set(_data "${PROJECT_SOURCE_DIR}/data")
set(_id "${QUORVIX_APP_ID}")
set(_gen "${PROJECT_BINARY_DIR}/data")
# The package's name, not the project's capitalised one.
set(_docdir "${CMAKE_INSTALL_DATADIR}/doc/quorvix")

install(TARGETS quorvix-scan RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES "${_data}/quorvix-scan.bash-completion"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/bash-completion/completions"
        RENAME quorvix-scan)
install(FILES "${_data}/copyright" DESTINATION "${_docdir}")

# Man pages carry the version; compressed as Debian installs them.
find_program(QUORVIX_GZIP gzip REQUIRED)
set(_man_pages quorvix-scan)
if(QUORVIX_BUILD_UI)
    list(APPEND _man_pages quorvix)
endif()
set(_man_outputs "")
foreach(page ${_man_pages})
    configure_file("${_data}/man/${page}.1.in" "${_gen}/${page}.1" @ONLY)
    add_custom_command(OUTPUT "${_gen}/${page}.1.gz"
                       COMMAND "${QUORVIX_GZIP}" -9nc "${_gen}/${page}.1" > "${_gen}/${page}.1.gz"
                       DEPENDS "${_gen}/${page}.1" VERBATIM)
    list(APPEND _man_outputs "${_gen}/${page}.1.gz")
endforeach()
add_custom_target(quorvix_man_pages ALL DEPENDS ${_man_outputs})
install(FILES ${_man_outputs} DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")

if(QUORVIX_BUILD_UI)
    install(TARGETS quorvix RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES "${_data}/${_id}.desktop" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
    configure_file("${_data}/${_id}.metainfo.xml.in" "${_gen}/${_id}.metainfo.xml" @ONLY)
    install(FILES "${_gen}/${_id}.metainfo.xml" DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
    set(_hicolor "${CMAKE_INSTALL_DATADIR}/icons/hicolor")
    install(FILES "${_data}/icons/${_id}.svg" DESTINATION "${_hicolor}/scalable/apps")
    foreach(size 16 24 32 48 64 128 256)
        install(FILES "${_data}/icons/${size}/${_id}.png"
                DESTINATION "${_hicolor}/${size}x${size}/apps")
    endforeach()
endif()

# The Debian package. The icon cache, the desktop database and the man-db
# index are brought up to date by the file triggers of the packages that own
# them (gtk-update-icon-cache, desktop-file-utils, man-db), so the package has
# no maintainer scripts of its own.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvix)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "The Quorvix developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "disk usage analyzer: which folders and file types take the space")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://quorvix.github.io/")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Quorvix developers <maintainers@quorvix.github.io>")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# CPack puts the summary on the first line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Quorvix scans a folder and shows every folder below it in one list, largest
first, the file types of any of those folders with their sizes and shares,
and the files of one type, largest first. Sizes are apparent sizes; a file
with several hard links counts once.
.
The package holds the window program, quorvix, and the command-line report,
quorvix-scan, which prints the same results as text or JSON.")
include(CPack)
