# The restore window on Win32: the same units over the front-end layer's Win32 files, the layouts
# as resource scripts beside the units. Included from Gui.cmake on Windows.
set(TVL_TOOLKIT win CACHE INTERNAL "Toolkit under the front-end layer (X_win.cpp)")
enable_language(RC)

add_library(tvl_gui STATIC
    gui/Application.cpp
    gui/Application_${TVL_TOOLKIT}.cpp
    gui/Forms_win.cpp
    gui/FormControls_win.cpp
    gui/FormLayout_win.cpp
    gui/Dialogs_${TVL_TOOLKIT}.cpp
    gui/Shell.cpp
    gui/Shell_${TVL_TOOLKIT}.cpp
    gui/Progress.cpp
    gui/Progress_${TVL_TOOLKIT}.cpp
    Principal.cpp
    BackUp.cpp
    Funcoes.cpp)
target_link_libraries(tvl_gui PUBLIC tvl_core comctl32 comdlg32 msimg32)
# Resources are compiled into each program that links the layer: in a static library nothing
# would reference them and the linker would leave them out.
target_sources(tvl_gui INTERFACE
    ${CMAKE_CURRENT_SOURCE_DIR}/Principal.rc
    ${CMAKE_CURRENT_SOURCE_DIR}/BackUp.rc
    ${CMAKE_CURRENT_SOURCE_DIR}/Restaurar.rc)
# The scripts name their pictures from the project's root (res/...).
target_include_directories(tvl_gui INTERFACE $<$<COMPILE_LANGUAGE:RC>:${PROJECT_SOURCE_DIR}>)


# WIN32: a window program, no console.
add_executable(restaurar WIN32 main.cpp)
set_target_properties(restaurar PROPERTIES OUTPUT_NAME Restaurar)
target_link_libraries(restaurar PRIVATE tvl_gui)
# The static C++ runtime brings its debugging data along: half the file.
target_link_options(restaurar PRIVATE $<$<CONFIG:Release,MinSizeRel>:-s>)
