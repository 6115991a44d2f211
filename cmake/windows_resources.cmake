# The Windows face of orvimet-screen-recorder.exe: its icon, version information and application
# manifest, compiled in as resources. The icon is painted at build time by a small tool built
# from the program's own drawing code (app/icons.cpp), so no image file is kept in the sources;
# the same tool paints the setup program's pictures from it.
if(NOT WIN32)
    return()
endif()

enable_language(RC)

set(ORVIMET_VERSION_QUAD ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0)
set(ORVIMET_VERSION_COMMAS ${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0)
set(ORVIMET_RESOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR}/tools/windows/resources)
set(ORVIMET_ICO ${CMAKE_CURRENT_BINARY_DIR}/orvimet-screen-recorder.ico)
# The setup program's pictures (tools/windows/package.sh takes them from here).
set(ORVIMET_SETUP_WELCOME_BMP ${CMAKE_CURRENT_BINARY_DIR}/orvimet-setup-welcome.bmp)
set(ORVIMET_SETUP_HEADER_BMP ${CMAKE_CURRENT_BINARY_DIR}/orvimet-setup-header.bmp)
set(ORVIMET_MANIFEST ${CMAKE_CURRENT_BINARY_DIR}/orvimet-screen-recorder.manifest)
set(ORVIMET_RC ${CMAKE_CURRENT_BINARY_DIR}/orvimet-screen-recorder.rc)

if(CMAKE_CROSSCOMPILING)
    # The tool must run here, on the build machine: a project of its own, configured for the
    # host with the host's Qt (Debian's, in /usr), built before the icon is needed.
    include(ExternalProject)
    set(icon_tool_dir ${CMAKE_CURRENT_BINARY_DIR}/host-tools/icon-tool)
    set(icon_tool ${icon_tool_dir}/orvimet-icon-tool)
    set(icon_tool_args -DORVIMET_SOURCE_DIR=${CMAKE_CURRENT_SOURCE_DIR} -DCMAKE_BUILD_TYPE=Release)
    if(CMAKE_CXX_COMPILER_LAUNCHER)
        list(APPEND icon_tool_args -DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER})
    endif()
    ExternalProject_Add(orvimet_icon_tool
        SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR}/tools/windows/icon-tool
        BINARY_DIR ${icon_tool_dir}
        CMAKE_ARGS ${icon_tool_args}
        INSTALL_COMMAND ""
        BUILD_ALWAYS ON
        BUILD_BYPRODUCTS ${icon_tool})
    set(icon_command ${icon_tool} ${ORVIMET_ICO} ${ORVIMET_SETUP_WELCOME_BMP} ${ORVIMET_SETUP_HEADER_BMP})
    set(icon_depends orvimet_icon_tool ${icon_tool})
else()
    # Built on Windows itself: an ordinary target of this build, run with Qt's DLLs on the path.
    add_executable(orvimet-icon-tool tools/windows/icon-tool/make_ico.cpp
        tools/windows/icon-tool/setup_pictures.cpp app/icons.cpp)
    target_include_directories(orvimet-icon-tool PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(orvimet-icon-tool PRIVATE Qt6::Gui)
    set(icon_command ${CMAKE_COMMAND} -E env
        --modify PATH=path_list_prepend:$<TARGET_FILE_DIR:Qt6::Gui>
        $<TARGET_FILE:orvimet-icon-tool> ${ORVIMET_ICO} ${ORVIMET_SETUP_WELCOME_BMP}
        ${ORVIMET_SETUP_HEADER_BMP})
    set(icon_depends orvimet-icon-tool)
endif()

add_custom_command(OUTPUT ${ORVIMET_ICO} ${ORVIMET_SETUP_WELCOME_BMP} ${ORVIMET_SETUP_HEADER_BMP}
    COMMAND ${icon_command}
    DEPENDS ${icon_depends} ${CMAKE_CURRENT_SOURCE_DIR}/app/icons.cpp
        ${CMAKE_CURRENT_SOURCE_DIR}/tools/windows/icon-tool/setup_pictures.cpp
    COMMENT "Painting the program's icon (orvimet-screen-recorder.ico) and the setup's pictures"
    VERBATIM)
add_custom_target(orvimet_windows_icon
    DEPENDS ${ORVIMET_ICO} ${ORVIMET_SETUP_WELCOME_BMP} ${ORVIMET_SETUP_HEADER_BMP})

configure_file(${ORVIMET_RESOURCE_DIR}/orvimet-screen-recorder.manifest ${ORVIMET_MANIFEST} @ONLY)
configure_file(${ORVIMET_RESOURCE_DIR}/orvimet-screen-recorder.rc.in ${ORVIMET_RC} @ONLY)
set_source_files_properties(${ORVIMET_RC} PROPERTIES
    OBJECT_DEPENDS "${ORVIMET_ICO};${ORVIMET_MANIFEST}")
target_sources(orvimet-screen-recorder PRIVATE ${ORVIMET_RC})
add_dependencies(orvimet-screen-recorder orvimet_windows_icon)
