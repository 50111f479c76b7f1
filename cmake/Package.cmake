# The Debian package (scripts/package.sh). Its library dependencies are found by dpkg-shlibdeps
# from what the program links; only what it loads at run time without linking is named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vistrel)
set(CPACK_PACKAGE_VENDOR Orbano)
set(CPACK_PACKAGE_CONTACT "Orbano <contact@orbano.fr>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "record video and sound from capture devices")
set(CPACK_PACKAGE_DESCRIPTION
  "Vistrel records video and sound from webcams, analogue capture cards with their inputs and
tuners, DV camcorders whose tape it drives, and sound cards, with a live preview, scheduled
recordings, overlays and scripts. Its interface is in French.")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://www.orbano.fr/vistrel")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's window-system plug-ins are loaded by name at start-up, and "Arial" is drawn with its metric
# twin from the Liberation fonts; neither shows among the linked libraries.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-liberation")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_STRIP_FILES ON)
include(CPack)
