# Fails the configuration when the core links anything beyond its allowed libraries, and the
# build when a core source includes a header of another Qt module.
# Besides these, core libraries may link one another (lw_core_*).
set(LW_CORE_ALLOWED_LIBS Qt6::Core OpenSSL::Crypto nlohmann_json::nlohmann_json)

# One check of every source below `dir`, which each core library waits for.
function(lw_add_core_include_check dir)
  add_custom_target(lw_core_include_check
    COMMAND ${CMAKE_COMMAND} -DDIR=${dir} -P ${PROJECT_SOURCE_DIR}/cmake/CheckCoreIncludes.cmake
    COMMENT "Checking that the core includes no Qt module beyond Qt Core"
    VERBATIM)
endfunction()

function(lw_check_core_boundary target)
  get_target_property(libs ${target} LINK_LIBRARIES)
  foreach(lib IN LISTS libs)
    if(NOT lib IN_LIST LW_CORE_ALLOWED_LIBS AND NOT lib MATCHES "^lw_core_")
      message(FATAL_ERROR "${target} may link only ${LW_CORE_ALLOWED_LIBS}, not ${lib}")
    endif()
  endforeach()
  add_dependencies(${target} lw_core_include_check)
endfunction()
