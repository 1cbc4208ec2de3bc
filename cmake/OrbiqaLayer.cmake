# orbiqa_layer(TARGET FOLDER): makes the headers of the current source folder reachable as
# "FOLDER/Name.h" for TARGET and for whatever links it, and for nobody else.
#
# Every layer gets an include root of its own under the build tree holding links to its own
# headers only. A library sees the roots of the layers it links and nothing more, so an
# include against the direction of the layers (base <- link <- connections <- errors, files,
# stations, tools <- shell and ui <- app) names a header the compiler cannot find.
function(orbiqa_layer target folder)
    file(GLOB headers CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
    set(root "${CMAKE_BINARY_DIR}/layers/${target}")
    file(REMOVE_RECURSE "${root}")
    file(MAKE_DIRECTORY "${root}/${folder}")
    foreach(header IN LISTS headers)
        get_filename_component(name "${header}" NAME)
        file(CREATE_LINK "${header}" "${root}/${folder}/${name}" SYMBOLIC)
    endforeach()
    target_include_directories(${target} PUBLIC "${root}")
endfunction()
