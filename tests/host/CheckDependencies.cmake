# The plug-ins and the standalone load on machines that have only what a desktop has: no
# library that only our build needs may appear among their dependencies.
# Usage: cmake -DREADELF=<readelf> -DLIBRARIES=<plug-in;...> -P CheckDependencies.cmake
#        cmake -DOBJDUMP=<objdump for Windows binaries> -DLIBRARIES=<...> -P CheckDependencies.cmake
foreach(library IN LISTS LIBRARIES)
    if(OBJDUMP)
        # Windows binaries name only system DLLs: MinGW's runtime (libstdc++-6, libgcc_s_seh-1,
        # libwinpthread-1) is linked in, as is everything else of ours, and all of those
        # are called lib*.dll.
        execute_process(COMMAND "${OBJDUMP}" -p "${library}" OUTPUT_VARIABLE headers COMMAND_ERROR_IS_FATAL ANY)
        string(REGEX MATCHALL "DLL Name: [^\n]+" needed "${headers}")
        string(REPLACE "DLL Name: " "" needed "${needed}")
        message(STATUS "${library}: ${needed}")
        foreach(dll IN LISTS needed)
            if(dll MATCHES "^lib")
                message(FATAL_ERROR "${library} needs ${dll}, which Windows machines lack")
            endif()
        endforeach()
    else()
        execute_process(COMMAND "${READELF}" -d "${library}" OUTPUT_VARIABLE dynamic COMMAND_ERROR_IS_FATAL ANY)
        string(REGEX MATCHALL "Shared library: \\[[^]]+\\]" needed "${dynamic}")
        message(STATUS "${library}: ${needed}")
        # libjack too: the standalone opens it at run time, where JACK is installed.
        foreach(forbidden libhwy libgtest libbenchmark libFLAC liblilv libjack)
            if(needed MATCHES "${forbidden}")
                message(FATAL_ERROR "${library} needs ${forbidden}, which hosts' machines may lack")
            endif()
        endforeach()
    endif()
endforeach()
