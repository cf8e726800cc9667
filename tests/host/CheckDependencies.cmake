# The plug-ins load on machines that have only what a desktop has: no library that
# only our build needs may appear among their dependencies.
# Usage: cmake -DREADELF=<readelf> -DLIBRARIES=<plug-in;...> -P CheckDependencies.cmake
foreach(library IN LISTS LIBRARIES)
    execute_process(COMMAND "${READELF}" -d "${library}" OUTPUT_VARIABLE dynamic COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX MATCHALL "Shared library: \\[[^]]+\\]" needed "${dynamic}")
    message(STATUS "${library}: ${needed}")
    foreach(forbidden libhwy libgtest libbenchmark libFLAC liblilv)
        if(needed MATCHES "${forbidden}")
            message(FATAL_ERROR "${library} needs ${forbidden}, which hosts' machines may lack")
        endif()
    endforeach()
endforeach()
