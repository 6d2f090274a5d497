# SPDX-License-Identifier: GPL-3.0-or-later
# Stops with a message naming the Debian package when a source of the content
# folders is missing. Included by content/CMakeLists.txt; also runs on its own
# (cmake [-DVAR=value ...] -P CheckPackages.cmake), which the tests do.

if(NOT DEFINED OPENCLIPART_DIR)
  set(OPENCLIPART_DIR /usr/share/openclipart/svg)
endif()
find_program(RSVG_CONVERT rsvg-convert)
if(NOT RSVG_CONVERT OR NOT EXISTS "${RSVG_CONVERT}")
  message(FATAL_ERROR "rsvg-convert not found: the clip art is rendered with it. "
    "Install the Debian package librsvg2-bin (scripts/setup does).")
endif()
if(NOT EXISTS "${OPENCLIPART_DIR}/plants/flowers")
  message(FATAL_ERROR "${OPENCLIPART_DIR} not found: the clip art comes from it. "
    "Install the Debian package openclipart-svg (scripts/setup does).")
endif()
find_program(FC_LIST fc-list)
if(NOT FC_LIST)
  message(FATAL_ERROR "fc-list not found: install the Debian package fontconfig (scripts/setup does).")
endif()
# The faces the templates use, each with the package that brings it.
if(NOT DEFINED CONTENT_FONTS)
  set(CONTENT_FONTS
    "Dancing Script=fonts-dancingscript"
    "Lobster Two=fonts-lobster"
    "Kaushan Script=fonts-kaushanscript"
    "Comfortaa=fonts-comfortaa"
    "EB Garamond=fonts-ebgaramond"
    "Leckerli One=fonts-leckerli-one"
    "DejaVu Sans=fonts-dejavu-core")
endif()
foreach(entry IN LISTS CONTENT_FONTS)
  string(REPLACE "=" ";" pair "${entry}")
  list(GET pair 0 family)
  list(GET pair 1 package)
  # fc-list matches the family name exactly (ignoring case), not a substitute.
  execute_process(COMMAND ${FC_LIST} "${family}" family OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(found STREQUAL "")
    message(FATAL_ERROR "The font \"${family}\" is not installed: the templates use it. "
      "Install the Debian package ${package} (scripts/setup does).")
  endif()
endforeach()
