# Shared compiler settings for every target of the project.
add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC 12 reports std::optional members as maybe-uninitialized at -O2 (false positives).
    add_compile_options(-Wno-maybe-uninitialized)
endif()
if(KOVELA_WERROR)
    add_compile_options(-Werror)
endif()
add_compile_definitions(QT_NO_CAST_TO_ASCII QT_NO_NARROWING_CONVERSIONS_IN_CONNECT QT_NO_KEYWORDS)

if(KOVELA_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize=vptr -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined -fno-sanitize=vptr)
endif()

if(KOVELA_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "KOVELA_FUZZ needs clang (CXX=clang++)")
    endif()
    # Optimised: at -O0 the targets run tens of times slower and a bounded run finds little.
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=vptr -fno-omit-frame-pointer -g -O2)
    add_link_options(-fsanitize=address,undefined -fno-sanitize=vptr)
endif()

# Every library folder takes all of its sources; adding a file needs no CMake edit.
function(kovela_library name)
    cmake_parse_arguments(ARG "" "" "LIBS;EXCLUDE" ${ARGN})
    file(GLOB _all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
         ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
    foreach(_ex IN LISTS ARG_EXCLUDE)
        list(REMOVE_ITEM _all ${CMAKE_CURRENT_SOURCE_DIR}/${_ex})
    endforeach()
    # A folder of headers only is an interface library.
    set(_sources ${_all})
    list(FILTER _sources INCLUDE REGEX "\\.cpp$")
    if(_sources)
        add_library(${name} STATIC ${_all})
        target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
        target_link_libraries(${name} PUBLIC ${ARG_LIBS})
    else()
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})
        target_link_libraries(${name} INTERFACE ${ARG_LIBS})
    endif()
endfunction()
