# How the libraries' headers are found.

# tvl_export_headers(TARGET ENTRY...): TARGET's public include path is a folder of the build tree
# that holds links to its own ENTRYs (folders or headers of src/) and nothing else. Users still
# write #include "system/FileStream.h", but a library reaches only the headers of the libraries it
# links: an include of a layer above it does not compile.
function(tvl_export_headers target)
    set(dir ${CMAKE_BINARY_DIR}/include/${target})
    file(MAKE_DIRECTORY ${dir})
    foreach(entry IN LISTS ARGN)
        file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${entry} ${dir}/${entry} SYMBOLIC)
    endforeach()
    target_include_directories(${target} PUBLIC ${dir})
endfunction()

# tvl_host_headers(PACKAGE TARGET FOLDER...): a header-only package of the build machine, for a
# cross build. Its include folder is the host's whole include folder, whose other headers are for
# the wrong system; TARGET's include path becomes a folder of the build tree that links to the
# package's own FOLDERs alone.
function(tvl_host_headers package target)
    find_package(${package} CONFIG REQUIRED NO_CMAKE_FIND_ROOT_PATH)
    get_target_property(includes ${target} INTERFACE_INCLUDE_DIRECTORIES)
    string(MAKE_C_IDENTIFIER ${package} name)
    set(dir ${CMAKE_BINARY_DIR}/host-headers/${name})
    file(MAKE_DIRECTORY ${dir})
    foreach(folder IN LISTS ARGN)
        unset(found)
        foreach(include IN LISTS includes)
            if(NOT found AND IS_DIRECTORY ${include}/${folder})
                set(found ${include}/${folder})
            endif()
        endforeach()
        if(NOT found)
            message(FATAL_ERROR "${package}: no ${folder} in its include path (${includes})")
        endif()
        file(CREATE_LINK ${found} ${dir}/${folder} SYMBOLIC)
    endforeach()
    set_property(TARGET ${target} PROPERTY INTERFACE_INCLUDE_DIRECTORIES ${dir})
endfunction()
