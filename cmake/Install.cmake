# What `cmake --install` puts where a Linux desktop looks for it: the program, its menu entry, its
# icon in every size the hicolor theme asks for, its AppStream description and its manual page.
include(GNUInstallDirs)

set(VISTREL_APP_ID fr.orbano.Vistrel)
# The date of this version, as the program's about texts give it.
set(VISTREL_RELEASE_DATE 2023-10-21)
configure_file(${PROJECT_SOURCE_DIR}/data/vistrel.1.in ${PROJECT_BINARY_DIR}/data/vistrel.1 @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/data/${VISTREL_APP_ID}.metainfo.xml.in
  ${PROJECT_BINARY_DIR}/data/${VISTREL_APP_ID}.metainfo.xml @ONLY)

install(TARGETS vistrel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The process that installs filter libraries is no command of its own: the program finds it in
# ../libexec/vistrel from its folder.
install(TARGETS vistrel-regsvr RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/vistrel)
install(FILES ${PROJECT_SOURCE_DIR}/data/${VISTREL_APP_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_BINARY_DIR}/data/${VISTREL_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
# The page is written in French, the program's language; it is the one `man vistrel` shows.
install(FILES ${PROJECT_BINARY_DIR}/data/vistrel.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
