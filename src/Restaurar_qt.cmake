# The restore window over Qt 6 Widgets: the units Principal, BackUp and Funcoes, their layouts
# (Designer forms) and pictures, and the front-end layer's Qt files under them. Included from
# src/CMakeLists.txt when TVL_BUILD_GUI is on and the build is not for Windows.
set(TVL_TOOLKIT qt CACHE INTERNAL "Toolkit under the front-end layer (X_qt.cpp)")

find_package(Qt6 6.4 REQUIRED COMPONENTS Widgets)

add_library(tvl_gui STATIC
    gui/Application.cpp
    gui/Application_qt.cpp
    gui/Forms_qt.cpp
    gui/Dialogs_qt.cpp
    gui/Shell.cpp
    gui/Shell_qt.cpp
    gui/Progress.cpp
    gui/Progress_qt.cpp
    Layouts_qt.cpp
    Principal.cpp Principal.ui
    BackUp.cpp BackUp.ui
    Funcoes.cpp)
set_target_properties(tvl_gui PROPERTIES AUTOUIC ON)
# The layer and the units' headers, which the window's tests drive.
tvl_export_headers(tvl_gui gui Principal.h BackUp.h Funcoes.h)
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
