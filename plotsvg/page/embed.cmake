# Writes OUTPUT, a C++ header holding the page's script and style (the files
# SCRIPT and STYLE) as raw string literals, so that plotsvg carries them:
#   cmake -DSCRIPT=plot.js -DSTYLE=plot.css -DOUTPUT=page_assets.h -P embed.cmake
# A file that would end its literal, or its element in the page, stops the
# build.
set(delimiter "plotsvg_page")
foreach(name SCRIPT STYLE)
  file(READ "${${name}}" text)
  string(FIND "${text}" ")${delimiter}\"" end)
  if(NOT end EQUAL -1)
    message(FATAL_ERROR "${${name}} holds the literal's end )${delimiter}\"")
  endif()
  string(TOLOWER "${text}" lower)
  string(FIND "${lower}" "</script" closes_script)
  string(FIND "${lower}" "</style" closes_style)
  if(NOT closes_script EQUAL -1 OR NOT closes_style EQUAL -1)
    message(FATAL_ERROR "${${name}} holds an end tag that would close its element in the page")
  endif()
  set(${name}_TEXT "${text}")
endforeach()
set(header "// Generated from plotsvg/page/ by embed.cmake: edit those files, not this one.
#pragma once

#include <string_view>

namespace plotsvg::page {

inline constexpr std::string_view kScript = R\"${delimiter}(${SCRIPT_TEXT})${delimiter}\";
inline constexpr std::string_view kStyle = R\"${delimiter}(${STYLE_TEXT})${delimiter}\";

}  // namespace plotsvg::page
")
# Written only when it changes, so that an unchanged page rebuilds nothing.
set(existing "")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" existing)
endif()
if(NOT existing STREQUAL header)
  file(WRITE "${OUTPUT}" "${header}")
endif()
