# Model and scene fixtures, made by the model tool before the tests read them. Every
# <file>.txt under a fixture folder is a description of the file <file>; other files (companion
# scripts) are copied as they are.
#   tests/scene/fixtures/      -> <build>/tests/scene-fixtures/        (MV_SCENE_FIXTURES)
#   tests/scripts/<name>.models/ -> <build>/tests/script-models/<name>/ (MV_SCRIPT_MODELS)

# mv_model_fixtures(<source folder> <output folder> <list of outputs>)
function(mv_model_fixtures source output outputs)
    file(GLOB_RECURSE files CONFIGURE_DEPENDS RELATIVE ${source} ${source}/*)
    set(made "")
    foreach(file IN LISTS files)
        if(file MATCHES "^(.*)\\.txt$")
            set(target ${output}/${CMAKE_MATCH_1})
            add_custom_command(OUTPUT ${target}
                COMMAND mvmakemodel ${source}/${file} ${target}
                DEPENDS mvmakemodel ${source}/${file}
                COMMENT "Model fixture ${CMAKE_MATCH_1}")
        else()
            set(target ${output}/${file})
            add_custom_command(OUTPUT ${target}
                COMMAND ${CMAKE_COMMAND} -E copy ${source}/${file} ${target}
                DEPENDS ${source}/${file})
        endif()
        list(APPEND made ${target})
    endforeach()
    set(${outputs} ${${outputs}} ${made} PARENT_SCOPE)
endfunction()

set(MV_MODEL_FIXTURES "")
mv_model_fixtures(${CMAKE_CURRENT_SOURCE_DIR}/scene/fixtures ${CMAKE_CURRENT_BINARY_DIR}/scene-fixtures MV_MODEL_FIXTURES)
file(GLOB MV_SCRIPT_MODEL_DIRS LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/scripts/*.models)
foreach(dir IN LISTS MV_SCRIPT_MODEL_DIRS)
    get_filename_component(name ${dir} NAME_WE)
    mv_model_fixtures(${dir} ${CMAKE_CURRENT_BINARY_DIR}/script-models/${name} MV_MODEL_FIXTURES)
endforeach()
add_custom_target(model_fixtures ALL DEPENDS ${MV_MODEL_FIXTURES})

list(APPEND MV_TEST_ENV
    "MV_SCENE_FIXTURES=${CMAKE_CURRENT_BINARY_DIR}/scene-fixtures"
    "MV_SCRIPT_MODELS=${CMAKE_CURRENT_BINARY_DIR}/script-models")

# The model example runs headless on its generated files.
mv_model_fixtures(${CMAKE_SOURCE_DIR}/examples/models ${CMAKE_BINARY_DIR}/examples/models MV_EXAMPLE_MODELS)
add_custom_target(example_models ALL DEPENDS ${MV_EXAMPLE_MODELS})
add_test(NAME example.models COMMAND mvengine --headless --frames 2 -i tree.script
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/examples/models)
set_tests_properties(example.models PROPERTIES PASS_REGULAR_EXPRESSION "found back, its arm Arm"
    FAIL_REGULAR_EXPRESSION "error:")
