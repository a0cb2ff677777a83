# Fails when a file under src/ includes a third-party header that its folder
# may not use. Headers of the program's own folders are kept apart by each
# library's include root; these libraries' headers sit in /usr/include, where
# every compiler finds them, so they are checked here.
#
#   cmake -DSOURCE_DIR=<src> -P check_includes.cmake

# <header prefix regex>|<paths under src/ that may include it, comma-separated>
set(rules
  "boost/|hub/"
  "sqlite3\\.h|sql_store/"
  "(gtk|gdk|gdk-pixbuf|webkit2|jsc|X11|libayatana-appindicator|libdbusmenu-glib)/|shell/gtk/"
  "(glib|glib-object|gio)(\\.h|/)|config/url.cpp,shell/,support/glib_handles.hpp")

file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.cpp" "${SOURCE_DIR}/*.hpp")
set(violations "")
foreach(file IN LISTS files)
  file(STRINGS "${SOURCE_DIR}/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*<")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*<([^>]+)>.*" "\\1" header "${line}")
    foreach(rule IN LISTS rules)
      string(FIND "${rule}" "|" bar REVERSE)
      string(SUBSTRING "${rule}" 0 ${bar} pattern)
      math(EXPR after "${bar} + 1")
      string(SUBSTRING "${rule}" ${after} -1 allowed)
      string(REPLACE "," ";" allowed "${allowed}")
      string(REPLACE ";" ", " allowed_list "${allowed}")
      if(header MATCHES "^(${pattern})")
        set(permitted FALSE)
        foreach(place IN LISTS allowed)
          string(FIND "${file}" "${place}" at)
          if(at EQUAL 0)
            set(permitted TRUE)
          endif()
        endforeach()
        if(NOT permitted)
          string(APPEND violations "  src/${file}: <${header}> is for ${allowed_list} only\n")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()

if(violations)
  message(FATAL_ERROR "Forbidden includes:\n${violations}")
endif()
