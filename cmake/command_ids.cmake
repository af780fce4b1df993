# Writes the header of command ids named after the menu items and keys that
# send them, from the English menu and accelerator resources, so that the
# code names a command as the user meets it (kvcmd::ID_FILE_SAVE for "&Save"
# under "&File") while the numbers stay where the resources fix them.
#
# A menu item's name is ID_ + its top-level menu + its text (the "&", the
# shortcut after the tab and a trailing "..." dropped, other runs of signs
# made one "_", in capitals). An id met again keeps its first name; a name met
# again for another id takes the id as a suffix. A command that only a key
# sends is named ID_KEY_ + the key ("Ctrl+Shift+F5": ID_KEY_CTRL_SHIFT_F5).
# A command that only a tool bar button or box sends (the main frame's tool
# bar table) is named ID_TOOL_ + its tooltip, read from the string table where
# a command's text is "prompt\ntooltip" (a shortcut in brackets and a hint
# after " -- " dropped: "Undo (Ctrl+Z)" is ID_TOOL_UNDO); a box without a
# tooltip, alone on its bar, is named after the bar's caption. A command that
# only the string table knows (scripts send it) is named ID_CMD_ + its
# tooltip: an id of the command range 0x8000 to 0xEFFF whose text is a
# prompt and a tooltip, the tooltip not ending in "." (messages of that range
# have two lines too).
#
#   kv_generate_command_ids(OUT menus.txt accels.txt toolbar_table.h strings.txt)
function(kv_command_name_part text out)
  string(REGEX REPLACE "\\\\t.*$" "" t "${text}")
  string(REPLACE "&" "" t "${t}")
  string(REGEX REPLACE "\\.\\.\\.$" "" t "${t}")
  string(REGEX REPLACE "[^A-Za-z0-9]+" "_" t "${t}")
  string(REGEX REPLACE "^_+|_+$" "" t "${t}")
  string(TOUPPER "${t}" t)
  set(${out} "${t}" PARENT_SCOPE)
endfunction()

# The name part of a tooltip: a shortcut in brackets at its end and a hint
# after " -- " dropped ("Undo (Ctrl+Z)": UNDO).
function(kv_tooltip_name_part text out)
  string(REGEX REPLACE " +-- .*$" "" t "${text}")
  string(REGEX REPLACE " *\\([^)]*\\) *$" "" t "${t}")
  kv_command_name_part("${t}" t)
  set(${out} "${t}" PARENT_SCOPE)
endfunction()

# The text of string `id` in the string table's lines ("" when it has none).
function(kv_string_of out id lines)
  set(text "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^${id}\t(.*)$")
      set(text "${CMAKE_MATCH_1}")
      break()
    endif()
  endforeach()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# kv_add_command_id(name id comment): one line of the header; a name already
# taken gets the id after it. It appends to the caller's ids, names and lines.
function(kv_add_command_id name id comment)
  if(name IN_LIST names)
    set(name "${name}_${id}")
  endif()
  list(APPEND ids ${id})
  list(APPEND names ${name})
  string(APPEND lines "  ${name} = ${id},  // ${comment}\n")
  set(ids "${ids}" PARENT_SCOPE)
  set(names "${names}" PARENT_SCOPE)
  set(lines "${lines}" PARENT_SCOPE)
endfunction()

function(kv_generate_command_ids out menus accels toolbars strings)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${menus} ${accels} ${toolbars} ${strings})
  set(ids "")
  set(names "")
  set(lines "")
  file(STRINGS ${menus} menu_lines)
  set(top "")
  set(depth 0)
  foreach(line IN LISTS menu_lines)
    string(STRIP "${line}" l)
    if(l MATCHES "^MENU ")
      set(depth 0)
    elseif(l MATCHES "^POPUP \"([^\"]*)\"")
      if(depth EQUAL 0)
        kv_command_name_part("${CMAKE_MATCH_1}" top)
      endif()
      math(EXPR depth "${depth} + 1")
    elseif(l STREQUAL "END" AND depth GREATER 0)
      math(EXPR depth "${depth} - 1")
    elseif(l MATCHES "^MENUITEM \"([^\"]*)\", *([0-9]+)")
      set(id ${CMAKE_MATCH_2})
      kv_command_name_part("${CMAKE_MATCH_1}" part)
      if(NOT id IN_LIST ids AND NOT part STREQUAL "")
        kv_add_command_id("ID_${top}_${part}" ${id} "\"${CMAKE_MATCH_1}\"")
      endif()
    endif()
  endforeach()
  file(STRINGS ${accels} accel_lines)
  foreach(line IN LISTS accel_lines)
    string(STRIP "${line}" l)
    if(l MATCHES "^\"([^\"]*)\", *([0-9]+)")
      set(id ${CMAKE_MATCH_2})
      if(NOT id IN_LIST ids)
        kv_command_name_part("${CMAKE_MATCH_1}" part)
        kv_add_command_id("ID_KEY_${part}" ${id} "key ${CMAKE_MATCH_1}")
      endif()
    endif()
  endforeach()
  # The tool bar buttons and boxes: each bar's items ({id, "mark"}, a box's
  # id negative) and the bars with their caption string ids.
  file(READ ${toolbars} bar_text)
  string(REPLACE "\n" " " bar_text "${bar_text}")
  string(REGEX MATCHALL "constexpr Button k[A-Za-z0-9]+\\[\\] = {[^;]*}" bar_arrays "${bar_text}")
  string(REGEX MATCHALL "{\"C[A-Za-z0-9]+\", 0x[0-9A-Fa-f]+, [0-9]+, [0-9]+, [A-Z_]+, KV_BAR\\(k[A-Za-z0-9]+\\)}"
         bar_rows "${bar_text}")
  # The string table read whole: a ";" in a text would split a line into
  # two list items.
  file(READ ${strings} string_text)
  string(REPLACE ";" "," string_text "${string_text}")
  string(REPLACE "\n" ";" string_lines "${string_text}")
  foreach(array IN LISTS bar_arrays)
    string(REGEX MATCH "^constexpr Button (k[A-Za-z0-9]+)" _ "${array}")
    set(bar ${CMAKE_MATCH_1})
    # The bar's caption: the name of a box without a tooltip.
    set(caption "")
    foreach(row IN LISTS bar_rows)
      if(row MATCHES ", ([0-9]+), [0-9]+, [A-Z_]+, KV_BAR\\(${bar}\\)")
        kv_string_of(caption ${CMAKE_MATCH_1} "${string_lines}")
      endif()
    endforeach()
    string(REGEX MATCHALL "{-?[0-9]+, \"" items "${array}")
    foreach(item IN LISTS items)
      string(REGEX MATCH "[0-9]+" id "${item}")
      if(id EQUAL 0 OR id IN_LIST ids)
        continue()
      endif()
      kv_string_of(text ${id} "${string_lines}")
      if(text MATCHES "\\\\n(.+)$")
        set(raw "${CMAKE_MATCH_1}")
        kv_tooltip_name_part("${raw}" part)
      elseif(item MATCHES "^{-" AND NOT caption STREQUAL "")
        set(raw "${caption}")
        kv_command_name_part("${caption}" part)
      else()
        continue()
      endif()
      kv_add_command_id("ID_TOOL_${part}" ${id} "tool bar \"${raw}\"")
    endforeach()
  endforeach()
  # Commands that only the string table knows (scripts send them).
  foreach(line IN LISTS string_lines)
    if(line MATCHES "^([0-9]+)\t[^\\]+\\\\n([^\\]+[^.\\])$")
      set(id ${CMAKE_MATCH_1})
      set(raw "${CMAKE_MATCH_2}")
      if(id GREATER_EQUAL 32768 AND id LESS_EQUAL 61439 AND NOT id IN_LIST ids)
        kv_tooltip_name_part("${raw}" part)
        kv_add_command_id("ID_CMD_${part}" ${id} "tooltip \"${raw}\"")
      endif()
    endif()
  endforeach()
  file(RELATIVE_PATH menus_name ${CMAKE_SOURCE_DIR} ${menus})
  file(RELATIVE_PATH accels_name ${CMAKE_SOURCE_DIR} ${accels})
  file(RELATIVE_PATH toolbars_name ${CMAKE_SOURCE_DIR} ${toolbars})
  file(RELATIVE_PATH strings_name ${CMAKE_SOURCE_DIR} ${strings})
  set(text "// Generated by cmake/command_ids.cmake from ${menus_name},\n// ${accels_name}, ${toolbars_name} and ${strings_name}:\n// edit those, not this file.\n#pragma once\n\nnamespace kvcmd {\nenum CommandId : int {\n${lines}};\n}  // namespace kvcmd\n")
  # Written only when it changed, so that a new configure rebuilds nothing.
  if(EXISTS ${out})
    file(READ ${out} old)
    if(old STREQUAL text)
      return()
    endif()
  endif()
  file(WRITE ${out} "${text}")
endfunction()
