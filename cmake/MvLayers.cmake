# The layer table: each folder of the engine and the folders it builds on directly. A folder may
# include its own headers and those of every folder below it in this table (the closure), nothing
# else; each library links the libraries of the folders it names. tests/, bench/ and tools/ may
# include anything. cmake/CheckLayers.cmake enforces the table on every include.
set(MV_LAYERS platform core script engine render scene physics items vehicles gui audio sockets net app)

set(MV_LAYER_platform "")
set(MV_LAYER_core     platform)
set(MV_LAYER_script   core)
set(MV_LAYER_engine   script)
set(MV_LAYER_render   engine)
set(MV_LAYER_scene    render)
set(MV_LAYER_physics  scene)
set(MV_LAYER_items    scene)
set(MV_LAYER_vehicles physics items audio)
set(MV_LAYER_gui      items)
set(MV_LAYER_audio    scene)
set(MV_LAYER_sockets  core)
set(MV_LAYER_net      sockets vehicles)
set(MV_LAYER_app      net gui audio)

# out: every folder that `folder` may include, itself first.
function(mv_layer_closure folder out)
    set(result ${folder})
    set(pending ${MV_LAYER_${folder}})
    while(pending)
        list(POP_FRONT pending next)
        if(NOT next IN_LIST result)
            list(APPEND result ${next})
            list(APPEND pending ${MV_LAYER_${next}})
        endif()
    endwhile()
    set(${out} ${result} PARENT_SCOPE)
endfunction()
