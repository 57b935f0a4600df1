# Installation and Debian packages. In the build folder, `cpack -G DEB` makes two packages:
#   tavol          the game: /usr/bin/tavol, the built catalogue (with its fonts) in /usr/share/tavol, the
#                  desktop entry, icons, AppStream metainfo and the man page
#   tavol-server   the server: /usr/bin/tavol-server, its systemd unit and /etc/tavol/tavol-server.conf
# The man pages come from each program's --help (help2man) and the icons from packaging/tavol.svg
# (rsvg-convert); both are made with the build when the tools are there (scripts/install-deps.sh test).

set(TAVOL_APP_ID es.tavol.Tavol)
set(TAVOL_PACKAGE_DIR ${CMAKE_BINARY_DIR}/package-files)
find_program(TAVOL_HELP2MAN help2man)
find_program(TAVOL_RSVG_CONVERT rsvg-convert)
find_program(TAVOL_GZIP gzip)

install(TARGETS tavol RUNTIME DESTINATION bin COMPONENT game)
install(DIRECTORY ${TAVOL_BUNDLED_CATALOGUE_DIR}/ DESTINATION share/tavol/catalogue COMPONENT game)
install(FILES packaging/${TAVOL_APP_ID}.desktop DESTINATION share/applications COMPONENT game)
configure_file(packaging/${TAVOL_APP_ID}.metainfo.xml ${TAVOL_PACKAGE_DIR}/${TAVOL_APP_ID}.metainfo.xml @ONLY)
install(FILES ${TAVOL_PACKAGE_DIR}/${TAVOL_APP_ID}.metainfo.xml DESTINATION share/metainfo COMPONENT game)
install(FILES packaging/tavol.svg DESTINATION share/icons/hicolor/scalable/apps RENAME ${TAVOL_APP_ID}.svg
        COMPONENT game)

install(TARGETS tavol-server RUNTIME DESTINATION bin COMPONENT server)
install(FILES packaging/server/tavol-server.service DESTINATION /lib/systemd/system COMPONENT server)
install(FILES packaging/server/tavol-server.conf DESTINATION /etc/tavol COMPONENT server)

# Each package's changelog (Debian's format) and copyright, as every package must have them.
string(TIMESTAMP TAVOL_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(TAVOL_PACKAGE_MAINTAINER "Tavol maintainers <maintainers@tavol.invalid>" CACHE STRING "Maintainer of the Debian packages")

if(TAVOL_HELP2MAN AND TAVOL_RSVG_CONVERT AND TAVOL_GZIP)
  set(generated)
  foreach(package tavol tavol-server)
    file(WRITE ${TAVOL_PACKAGE_DIR}/${package}/changelog.Debian
         "${package} (${PROJECT_VERSION}-1) unstable; urgency=medium\n\n"
         "  * Release ${PROJECT_VERSION}.\n\n -- ${TAVOL_PACKAGE_MAINTAINER}  ${TAVOL_PACKAGE_DATE}\n")
    add_custom_command(OUTPUT ${TAVOL_PACKAGE_DIR}/${package}/changelog.Debian.gz
                       COMMAND ${TAVOL_GZIP} -9nkf ${TAVOL_PACKAGE_DIR}/${package}/changelog.Debian
                       DEPENDS ${TAVOL_PACKAGE_DIR}/${package}/changelog.Debian VERBATIM)
    list(APPEND generated ${TAVOL_PACKAGE_DIR}/${package}/changelog.Debian.gz)
  endforeach()
  # The man pages, from --help.
  add_custom_command(OUTPUT ${TAVOL_PACKAGE_DIR}/tavol.1.gz
                     COMMAND ${TAVOL_HELP2MAN} --no-info --version-string=${PROJECT_VERSION}
                             "--name=Spanish spelling and grammar practice for children" --section=1
                             --output=${TAVOL_PACKAGE_DIR}/tavol.1 $<TARGET_FILE:tavol>
                     COMMAND ${TAVOL_GZIP} -9nf ${TAVOL_PACKAGE_DIR}/tavol.1
                     DEPENDS tavol VERBATIM)
  add_custom_command(OUTPUT ${TAVOL_PACKAGE_DIR}/tavol-server.1.gz
                     COMMAND ${TAVOL_HELP2MAN} --no-info --version-string=${PROJECT_VERSION}
                             "--name=REST and content server of the Tavol game" --section=1
                             --output=${TAVOL_PACKAGE_DIR}/tavol-server.1 $<TARGET_FILE:tavol-server>
                     COMMAND ${TAVOL_GZIP} -9nf ${TAVOL_PACKAGE_DIR}/tavol-server.1
                     DEPENDS tavol-server VERBATIM)
  list(APPEND generated ${TAVOL_PACKAGE_DIR}/tavol.1.gz ${TAVOL_PACKAGE_DIR}/tavol-server.1.gz)
  # The icon at the sizes desktops look for.
  set(TAVOL_ICON_SIZES 16 24 32 48 64 128 256 512)
  foreach(size IN LISTS TAVOL_ICON_SIZES)
    set(png ${TAVOL_PACKAGE_DIR}/icons/${size}x${size}/${TAVOL_APP_ID}.png)
    add_custom_command(OUTPUT ${png}
                       COMMAND ${CMAKE_COMMAND} -E make_directory ${TAVOL_PACKAGE_DIR}/icons/${size}x${size}
                       COMMAND ${TAVOL_RSVG_CONVERT} -w ${size} -h ${size} -o ${png}
                               ${PROJECT_SOURCE_DIR}/packaging/tavol.svg
                       DEPENDS ${PROJECT_SOURCE_DIR}/packaging/tavol.svg VERBATIM)
    list(APPEND generated ${png})
    install(FILES ${png} DESTINATION share/icons/hicolor/${size}x${size}/apps COMPONENT game)
  endforeach()
  add_custom_target(tavol_package_files ALL DEPENDS ${generated})

  install(FILES ${TAVOL_PACKAGE_DIR}/tavol.1.gz DESTINATION share/man/man1 COMPONENT game)
  install(FILES ${TAVOL_PACKAGE_DIR}/tavol-server.1.gz DESTINATION share/man/man1 COMPONENT server)
  install(FILES ${TAVOL_PACKAGE_DIR}/tavol/changelog.Debian.gz packaging/copyright DESTINATION share/doc/tavol
          COMPONENT game)
  install(FILES ${TAVOL_PACKAGE_DIR}/tavol-server/changelog.Debian.gz packaging/copyright
          DESTINATION share/doc/tavol-server COMPONENT server)
  install(FILES packaging/lintian/tavol DESTINATION share/lintian/overrides COMPONENT game)
  install(FILES packaging/lintian/tavol-server DESTINATION share/lintian/overrides COMPONENT server)
else()
  message(STATUS "help2man, rsvg-convert or gzip missing: no man pages or icons, and no Debian packages "
                 "(scripts/install-deps.sh test installs them)")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavol)
set(CPACK_PACKAGE_VENDOR "Tavol")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${TAVOL_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL game server)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TAVOL_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

set(CPACK_DEBIAN_GAME_PACKAGE_NAME tavol)
# education, not games: Debian keeps that section for programs in /usr/games.
set(CPACK_DEBIAN_GAME_PACKAGE_SECTION education)
# Opened at run time (sound, HTTP, the key store), so not found among the linked libraries; the font is the
# engine's fallback.
set(CPACK_DEBIAN_GAME_PACKAGE_DEPENDS "libsdl2-mixer-2.0-0, libcurl4, libsecret-1-0, fonts-sil-andika")
set(CPACK_COMPONENT_GAME_DESCRIPTION "Spanish spelling and grammar game for primary-school children
Children practise Spanish spelling and grammar with exercise cards grouped
in units, stars, jokers and costume prizes for an avatar, and a daily robot
training. Several children can play on one computer, each with a profile of
their own; everything works offline, and a family or a school can keep the
progress on its own server (package tavol-server).")

set(CPACK_DEBIAN_SERVER_PACKAGE_NAME tavol-server)
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION net)
# The catalogue it serves under /content/ is the game package's.
set(CPACK_DEBIAN_SERVER_PACKAGE_RECOMMENDS tavol)
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/packaging/server/postinst ${PROJECT_SOURCE_DIR}/packaging/server/prerm
    ${PROJECT_SOURCE_DIR}/packaging/server/postrm ${PROJECT_SOURCE_DIR}/packaging/server/conffiles)
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
set(CPACK_COMPONENT_SERVER_DESCRIPTION "server of the Tavol spelling game for families and schools
The REST and content server of the Tavol game: accounts of families and
schools, the children's progress, teachers' web pages and the content
catalogue. It runs as the systemd service tavol-server, configured in
/etc/tavol/tavol-server.conf, with its data in /var/lib/tavol; tavol-server
admin creates schools, teachers and student codes.")

include(CPack)

# The AppStream metainfo as software centres read it (appstreamcli from Debian's appstream; skipped without).
add_test(NAME packaging_metainfo
         COMMAND sh -c "command -v appstreamcli >/dev/null || exit 77; exec appstreamcli validate --no-net \"$0\""
                 ${TAVOL_PACKAGE_DIR}/${TAVOL_APP_ID}.metainfo.xml)
set_tests_properties(packaging_metainfo PROPERTIES SKIP_RETURN_CODE 77)
