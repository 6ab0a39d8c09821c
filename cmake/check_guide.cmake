# cmake -DGUIDE=docs/exercises.md -DCASES=cases -DPROGRAMS="greeting;circle;..." -P check_guide.cmake
#
# The guide and provjeri --list must not disagree: the guide has a section "### NAME" for each
# program, in the order of PROGRAMS, and the first line of its text is the description from the
# program's case file, word for word.
foreach(variable GUIDE CASES PROGRAMS)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "check_guide.cmake needs -D${variable}=...")
    endif()
endforeach()

if(NOT IS_DIRECTORY "${CASES}")
    message(FATAL_ERROR "${CASES}: no folder of case files")
endif()
file(STRINGS "${GUIDE}" lines)
set(sections)
set(section "")
foreach(line IN LISTS lines)
    if(line MATCHES "^### (.*)$")
        set(section "${CMAKE_MATCH_1}")
        list(APPEND sections "${section}")
    elseif(section AND NOT line STREQUAL "")
        set(first_line_${section} "${line}")
        set(section "")
    endif()
endforeach()

if(NOT sections STREQUAL PROGRAMS)
    list(JOIN sections ", " got)
    list(JOIN PROGRAMS ", " expected)
    message(SEND_ERROR "${GUIDE}: the sections are\n  ${got}\nbut the programs are, in order,\n  ${expected}")
endif()

foreach(program IN LISTS PROGRAMS)
    set(case_file "${CASES}/${program}.txt")
    if(NOT EXISTS "${case_file}")
        message(SEND_ERROR "${case_file}: missing, so ${program} has no description")
        continue()
    endif()
    # Read whole, not as a list of lines, which would escape each ";".
    file(READ "${case_file}" text)
    if(NOT text MATCHES "(^|\n)description \"([^\n]*)\"[ \t]*(\n|$)")
        message(SEND_ERROR "${case_file}: no line description \"...\"")
        continue()
    endif()
    # Undo the two escapes a one-line text can hold.
    string(REPLACE "\\\"" "\"" description "${CMAKE_MATCH_2}")
    string(REPLACE "\\\\" "\\" description "${description}")
    if(NOT "${first_line_${program}}" STREQUAL "${description}")
        message(SEND_ERROR "${GUIDE}, section ${program}: the first line is\n"
                           "  ${first_line_${program}}\nbut ${case_file} describes it as\n  ${description}")
    endif()
endforeach()
