# What `cmake --install` lays out, and the Debian package made from it.
include(GNUInstallDirs)

set(TESSALY_APP_ID com.qorva.Tessaly)

install(TARGETS tessaly-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The PDF writer, the text recognition engine, the stamp drawer, the
# colour profile reader and the decoders of TIFF, GIF, JPEG 2000 and WebP,
# loaded by the programs from ../lib/tessaly/.
install(TARGETS tessaly_pdf_module tessaly_tesseract tessaly_stamps_module tessaly_icc_module
                tessaly_formats_module LIBRARY DESTINATION lib/tessaly)
if(TARGET tessaly)
  install(TARGETS tessaly RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# Desktop entry, AppStream metainfo, icons.
install(FILES ${PROJECT_SOURCE_DIR}/resources/${TESSALY_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
configure_file(${PROJECT_SOURCE_DIR}/resources/${TESSALY_APP_ID}.metainfo.xml
               ${CMAKE_BINARY_DIR}/${TESSALY_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/${TESSALY_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/${TESSALY_APP_ID}.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
if(TARGET tessaly-render-icon)
  set(_icons ${CMAKE_BINARY_DIR}/icons)
  add_custom_command(
    OUTPUT ${_icons}/hicolor/256x256/apps/${TESSALY_APP_ID}.png
    COMMAND tessaly-render-icon ${_icons}
    DEPENDS tessaly-render-icon
    COMMENT "Rendering the application icon")
  add_custom_target(tessaly_icons ALL DEPENDS ${_icons}/hicolor/256x256/apps/${TESSALY_APP_ID}.png)
  install(DIRECTORY ${_icons}/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
endif()

# Manual pages (with the version, compressed, as Debian installs them), the
# package's copyright and change log, and shell completion.
find_program(GZIP_EXECUTABLE gzip REQUIRED)
foreach(_page tessaly.1 tessaly-cli.1)
  configure_file(${PROJECT_SOURCE_DIR}/resources/man/${_page} ${CMAKE_BINARY_DIR}/doc/${_page} @ONLY)
endforeach()
set(_compressed)
foreach(_file ${CMAKE_BINARY_DIR}/doc/tessaly.1 ${CMAKE_BINARY_DIR}/doc/tessaly-cli.1
              ${PROJECT_SOURCE_DIR}/resources/changelog)
  get_filename_component(_name ${_file} NAME)
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/doc/${_name}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/doc
    COMMAND ${GZIP_EXECUTABLE} -9nc ${_file} > ${CMAKE_BINARY_DIR}/doc/${_name}.gz
    DEPENDS ${_file}
    VERBATIM)
  list(APPEND _compressed ${CMAKE_BINARY_DIR}/doc/${_name}.gz)
endforeach()
add_custom_target(tessaly_docs ALL DEPENDS ${_compressed})
install(FILES ${CMAKE_BINARY_DIR}/doc/tessaly.1.gz ${CMAKE_BINARY_DIR}/doc/tessaly-cli.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_BINARY_DIR}/doc/changelog.gz ${PROJECT_SOURCE_DIR}/resources/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tessaly)
# The built-in page sizes as a PageSize.txt to start from. Its folder also
# tells the program that it runs installed, so that it keeps its own
# PageSize.txt in the user's configuration folder, never beside itself.
install(FILES ${PROJECT_SOURCE_DIR}/resources/PageSize.txt.example
        DESTINATION ${CMAKE_INSTALL_DATADIR}/tessaly)
if(EXISTS ${PROJECT_SOURCE_DIR}/resources/completion/tessaly-cli)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/completion/tessaly-cli
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
endif()

# Debian package (script/package): dependencies from the binaries, fonts the
# dialogs and stamps need.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tessaly)
set(CPACK_PACKAGE_VENDOR Qorva)
set(CPACK_PACKAGE_CONTACT "Qorva <support@qorva.com>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "image to PDF converter with a desktop window and a command line")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Tessaly turns image files (BMP, JPEG, TIFF, PNG, GIF, PCX, PNM, JPEG 2000,\n WebP) into one PDF with a bookmark per page, or one PDF per image and frame,\n with page sizes, scaling, margins, stamps, document information and password\n protection.")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The stamps draw CJK text with any CJK font, TrueType (WenQuanYi Zen Hei) or
# OpenType/CFF (Noto CJK, also the dialogs' font). Qt's own texts in the
# Chinese window (file dialogs, standard buttons, edit menus) come from
# Debian's Qt translations.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "fontconfig, fonts-liberation, fonts-noto-cjk | fonts-wqy-zenhei, qt6-translations-l10n")
# libtesseract comes through the shared-library dependencies; its language
# data only when --ocr is used.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "fonts-noto-cjk, xdg-utils, tesseract-ocr-eng, tesseract-ocr-chi-sim")
# The desktop's own file dialogs, where the user picks Qt's portal or GTK
# platform theme (QT_QPA_PLATFORMTHEME); Qt's own dialog without either.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS
    "qt6-xdgdesktopportal-platformtheme | qt6-gtk-platformtheme")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The package's programs are stripped; their debug symbols (build with -g)
# go into tessaly-dbgsym (a .ddeb), found by build id.
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
include(CPack)
