# The restore window: the units Principal, BackUp and Funcoes, their layouts and pictures, and
# the front-end layer under them. Included from src/CMakeLists.txt when TVL_BUILD_GUI is on.
#
# The layer's headers (gui/Application.h, Forms.h, Dialogs.h, Shell.h) name no toolkit;
# TVL_TOOLKIT picks the files that implement them: X_qt.cpp over Qt 6 Widgets, X_win.cpp over
# Win32 (Gui_win.cmake).
if(WIN32)
    include(${CMAKE_CURRENT_SOURCE_DIR}/Gui_win.cmake)
    return()
endif()
set(TVL_TOOLKIT qt CACHE INTERNAL "Toolkit under the front-end layer (X_qt.cpp)")

find_package(Qt6 6.4 REQUIRED COMPONENTS Widgets Test)

add_library(tvl_gui STATIC
    gui/Application.cpp
    gui/Application_${TVL_TOOLKIT}.cpp
    gui/Forms_${TVL_TOOLKIT}.cpp
    gui/Dialogs_${TVL_TOOLKIT}.cpp
    gui/Shell.cpp
    gui/Shell_${TVL_TOOLKIT}.cpp
    gui/Progress.cpp
    gui/Progress_${TVL_TOOLKIT}.cpp
    Layouts_${TVL_TOOLKIT}.cpp
    Principal.cpp Principal.ui
    BackUp.cpp BackUp.ui
    Funcoes.cpp)
set_target_properties(tvl_gui PROPERTIES AUTOUIC ON)
target_link_libraries(tvl_gui PUBLIC tvl_core Qt6::Widgets)
# Resources given to the target itself: in a static library's plain source list nothing would
# reference them and the linker would drop the pictures without a word.
qt_add_resources(tvl_gui tvl_pictures
    PREFIX /res
    BASE ${PROJECT_SOURCE_DIR}/res
    FILES
        ${PROJECT_SOURCE_DIR}/res/Restaurar.png
        ${PROJECT_SOURCE_DIR}/res/Instrucoes.png
        ${PROJECT_SOURCE_DIR}/res/Icone32.png
        ${PROJECT_SOURCE_DIR}/res/CopiaArquivo.png)


add_executable(restaurar main.cpp)
target_link_libraries(restaurar PRIVATE tvl_gui)
