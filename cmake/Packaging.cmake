# Installing and packaging, included from the top CMakeLists.txt once the programs are defined:
# what `cmake --install` puts where, and what CPack makes of it. On Linux `cpack -G DEB` gives a
# Debian package with the programs, their manual pages, the desktop entry and icons, the .Tvl
# file type, the AppStream data and the bash completion; on Windows `cpack -G ZIP` gives the
# archive handed to a shop: Restaurar.exe, tvl.exe and LEIA-ME.txt, and where the build has it,
# libmdb-3.dll with its licence and source.

# Where the project and its screenshot (docs/restaurar.png below it) are published.
set(TVL_HOMEPAGE "https://example.org/tvl" CACHE STRING "The project's web page")
set(TVL_MAINTAINER "tvl maintainers <tvl@example.org>" CACHE STRING "The package's maintainer")
# The AppStream component: a reverse domain name; the desktop entry keeps the program's name.
set(TVL_APP_ID br.com.tavrel.restaurar)
set(TVL_DEVELOPER "Tavrel Aplicativos")
# The date of this version, as packaging/changelog has it.
set(TVL_RELEASE_DATE 2026-12-14)

set(CPACK_PACKAGE_NAME tvl)
set(CPACK_PACKAGE_VENDOR "${TVL_DEVELOPER}")
set(CPACK_PACKAGE_CONTACT "${TVL_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "restore and make Zorvana backups (.Tvl files)")
set(CPACK_STRIP_FILES ON)

if(WIN32)
    # Everything at the top of the archive's folder, to be copied into the Zorvana folder.
    install(TARGETS tvl RUNTIME DESTINATION .)
    if(TARGET restaurar)
        install(TARGETS restaurar RUNTIME DESTINATION .)
    endif()
    # Windows-1252 with CRLF, as Notepad on any Windows reads it; the source is UTF-8.
    file(READ ${PROJECT_SOURCE_DIR}/packaging/LEIA-ME.txt.in leia_me)
    if(TARGET tvl_libmdb)
        # The deep check's library beside tvl.exe, with what its licence (GNU LGPL 2 or later)
        # asks of a library shipped apart from the program: its licence, and its source as built,
        # our patches included. LEIA-ME.txt says so.
        install(TARGETS tvl_libmdb RUNTIME DESTINATION .)
        install(FILES ${TVL_MDBTOOLS_LICENCE} DESTINATION .)
        install(FILES ${TVL_MDBTOOLS_SOURCE} ${TVL_MDBTOOLS_PATCHES} DESTINATION fonte-libmdb)
        file(READ ${PROJECT_SOURCE_DIR}/packaging/LEIA-ME-libmdb.txt.in leia_me_libmdb)
        string(APPEND leia_me "\n${leia_me_libmdb}")
    endif()
    file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/LEIA-ME.txt.in "${leia_me}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                 ${PROJECT_SOURCE_DIR}/packaging/LEIA-ME.txt.in
                 ${PROJECT_SOURCE_DIR}/packaging/LEIA-ME-libmdb.txt.in)
    configure_file(${CMAKE_CURRENT_BINARY_DIR}/LEIA-ME.txt.in LEIA-ME-utf8.txt @ONLY
                   NEWLINE_STYLE CRLF)
    find_program(TVL_ICONV iconv REQUIRED)
    execute_process(COMMAND ${TVL_ICONV} -f UTF-8 -t WINDOWS-1252
                    INPUT_FILE ${CMAKE_CURRENT_BINARY_DIR}/LEIA-ME-utf8.txt
                    OUTPUT_FILE ${CMAKE_CURRENT_BINARY_DIR}/LEIA-ME.txt COMMAND_ERROR_IS_FATAL ANY)
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/LEIA-ME.txt DESTINATION .)
    set(CPACK_GENERATOR ZIP)
    include(CPack)
    return()
endif()

include(GNUInstallDirs)
# Folders 0755 in the package even when it is built under a umask of 002.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(programs tvl)
if(TARGET restaurar)
    list(APPEND programs restaurar)
endif()
install(TARGETS ${programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripped install (CPack's) also drops the compiler's notes, as Debian's own packages do.
foreach(program IN LISTS programs)
    install(CODE "if(CMAKE_INSTALL_DO_STRIP)
        execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note
            \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:${program}>\"
            COMMAND_ERROR_IS_FATAL ANY)
    endif()")
endforeach()

# Manual pages, gzip'ed without a time stamp so that the same sources give the same package.
set(manpages)
foreach(program IN LISTS programs)
    configure_file(${PROJECT_SOURCE_DIR}/packaging/${program}.1.in ${program}.1 @ONLY)
    set(page ${CMAKE_CURRENT_BINARY_DIR}/${program}.1)
    add_custom_command(OUTPUT ${page}.gz COMMAND gzip -9nf -k ${page} DEPENDS ${page} VERBATIM)
    list(APPEND manpages ${page}.gz)
endforeach()
set(changelog ${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian.gz)
add_custom_command(OUTPUT ${changelog}
    COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/packaging/changelog > ${changelog}
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog VERBATIM)
add_custom_target(tvl_package_docs ALL DEPENDS ${manpages} ${changelog})
install(FILES ${manpages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(FILES ${PROJECT_SOURCE_DIR}/packaging/tvl.bash-completion RENAME tvl
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

if(TARGET restaurar)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/restaurar.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    configure_file(${PROJECT_SOURCE_DIR}/packaging/restaurar.metainfo.xml.in
                   ${TVL_APP_ID}.metainfo.xml @ONLY)
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${TVL_APP_ID}.metainfo.xml
            DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/tvl-backup.xml
            DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME tvl.xml)
    foreach(size 16 24 32 48 64 128 256)
        install(FILES ${PROJECT_SOURCE_DIR}/res/Icone${size}.png RENAME restaurar.png
                DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
    endforeach()
    install(FILES ${PROJECT_SOURCE_DIR}/res/Icone.svg RENAME restaurar.svg
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()

# The Debian package's own files. Its version carries a revision (1.0.0-1), so its changelog is
# changelog.Debian.gz; the folder is the package's name.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^tvl \\(${PROJECT_VERSION}-1\\)")
    message(FATAL_ERROR "packaging/changelog does not begin with version ${PROJECT_VERSION}-1")
endif()
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${changelog}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tvl)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides RENAME tvl
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_DESCRIPTION
    "Zorvana, a point-of-sale program, keeps its data in one Access database and
writes its backups as .Tvl files, each one a zlib stream of the database.
This package restores such a backup into a new database file beside it, in a
window (restaurar), which also opens a .Tvl file from the file manager, and
on the command line (tvl), which also makes and verifies backups.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TVL_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(TARGET restaurar)
    # The window opens the restored file's folder with xdg-open, and Qt's own buttons (Sim, Não,
    # Abrir) come in the desktop's language from Qt's translations.
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, qt6-translations-l10n")
endif()
include(CPack)
