# The restore window on Win32: the units Principal, BackUp and Funcoes over the front-end layer's
# Win32 files, their layouts as resource scripts beside them. Included from src/CMakeLists.txt
# when TVL_BUILD_GUI is on and the build is for Windows.
set(TVL_TOOLKIT win CACHE INTERNAL "Toolkit under the front-end layer (X_win.cpp)")
enable_language(RC)

add_library(tvl_gui STATIC
    gui/Application.cpp
    gui/Application_win.cpp
    gui/Forms_win.cpp
    gui/FormControls_win.cpp
    gui/FormLayout_win.cpp
    gui/Dialogs_win.cpp
    gui/Shell.cpp
    gui/Shell_win.cpp
    gui/Progress.cpp
    gui/Progress_win.cpp
    Principal.cpp
    BackUp.cpp
    Funcoes.cpp)
# The layer and the units' headers, which the window's tests drive.
tvl_export_headers(tvl_gui gui Principal.h BackUp.h Funcoes.h)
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
