# The Debian package `cpack -G DEB` makes from what `cmake --install` installs (make
# deb). One package holds both programs: they share every library they need, and here
# they are used together, the phone program's backups being what the desktop program
# imports.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME smskeep)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Quillbright)
set(CPACK_PACKAGE_CONTACT "Quillbright <packages@parcelkeep.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keep, search and export the SMS messages of a phone")
# The summary becomes the description's first line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Chatledger imports SMS backups (.sms and .usms files, and Android XML
backups) into its SQLite store, and shows, searches, edits and exports the
messages, also as a web page to read and print.

Parcelkeep backs the messages of a simulated phone, kept in a folder, up into
such files, and restores them into the phone's message store.

Both programs come with a command line, chatledger-cli and parcelkeep-cli,
that runs the same jobs without windows.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The libraries the programs link, as dpkg-shlibdeps finds them. The toolkit's
# platform plugins (X11, offscreen) come with its GUI library's package.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Installed under DESTDIR with the prefix /usr itself, so that the menu entries name
# /usr/bin and not the folder the package is put together in.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
