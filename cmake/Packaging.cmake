# What `cmake --install` puts where besides the programs (the manual pages
# and the documentation), and the Debian package that `cpack -G DEB` builds
# from the same install tree.
include(GNUInstallDirs)

# Manual pages and the changelog are installed compressed with `gzip -9n`
# (no name or time stamp in the header), as Debian wants them.
find_program(DAYVEX_GZIP gzip REQUIRED)
set(dayvex_packaging_dir ${PROJECT_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${dayvex_packaging_dir})
set(dayvex_compressed)
function(dayvex_gzip source output)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${DAYVEX_GZIP} -9nc ${source} > ${output}
    DEPENDS ${source}
    COMMENT "Compressing ${source}"
    VERBATIM)
  set(dayvex_compressed ${dayvex_compressed} ${output} PARENT_SCOPE)
endfunction()

# The pages' footers name the version as @PROJECT_VERSION@: the project's
# version is written in project() only.
foreach(page dayvex.1 dayvex-db.1 dayvex.ini.5)
  configure_file(${PROJECT_SOURCE_DIR}/man/${page} ${dayvex_packaging_dir}/${page}
                 @ONLY)
  dayvex_gzip(${dayvex_packaging_dir}/${page} ${dayvex_packaging_dir}/${page}.gz)
  string(REGEX REPLACE ".*\\.([0-9])$" "\\1" section ${page})
  install(FILES ${dayvex_packaging_dir}/${page}.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()

# bash completion of both programs, where bash-completion looks for it
# (/usr/share/bash-completion/completions in the Debian package).
install(FILES ${PROJECT_SOURCE_DIR}/completion/dayvex
              ${PROJECT_SOURCE_DIR}/completion/dayvex-db
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

# The Debian changelog names the version the package gets; they must agree.
set(dayvex_changelog ${PROJECT_SOURCE_DIR}/packaging/debian/changelog)
file(STRINGS ${dayvex_changelog} dayvex_changelog_top LIMIT_COUNT 1)
if(NOT dayvex_changelog_top MATCHES "^dayvex \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/debian/changelog starts with "
          "\"${dayvex_changelog_top}\"; add an entry for version "
          "${PROJECT_VERSION}")
endif()
dayvex_gzip(${dayvex_changelog} ${dayvex_packaging_dir}/changelog.gz)
add_custom_target(compressed_docs ALL DEPENDS ${dayvex_compressed})

install(FILES ${dayvex_packaging_dir}/changelog.gz
              ${PROJECT_SOURCE_DIR}/packaging/debian/copyright
              ${PROJECT_SOURCE_DIR}/docs/sysop-guide.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# cpack packages what the build made and never builds itself: its
# "preinstall" step would otherwise rebuild the whole tree (tests and
# benchmarks too) and could relink programs that tests are running.
# Build first: cmake --build build && cpack -G DEB --config build/CPackConfig.cmake
# packaging/build-deb.sh builds the package with Debian's hardening flags.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME dayvex)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "DAYVEX maintainers")
set(CPACK_PACKAGE_CONTACT "DAYVEX maintainers <maintainers@dayvex.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "installs holiday screens as a bulletin board's display files")
# The extended description, under the summary line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "\
dayvex runs once a day in a bulletin board's directory, works out which
holidays of its database fall on today's date and installs their ANSI and
ASCII screens as the board's display files, or default screens on other
days. dayvex -LIST prints the year's holidays; dayvex-db exports, imports,
checks and previews the holiday database.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The printer report goes to the print spooler through lp.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS cups-client)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The programs in the package carry no debugging symbols.
set(CPACK_STRIP_FILES ON)
# Shared-library dependencies from the binaries when dpkg-shlibdeps is there
# (package dpkg-dev); otherwise the libraries they are known to link.
# ICU is opened at run time, so dpkg-shlibdeps cannot see it: its runtime
# package (libicu72 for ICU 72) is named here.
string(REGEX MATCH "^[0-9]+" dayvex_icu_major "${ICU_VERSION}")
find_program(DAYVEX_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(DAYVEX_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libicu${dayvex_icu_major}")
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "libc6, libstdc++6, libgcc-s1, zlib1g, libicu${dayvex_icu_major}")
endif()
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
