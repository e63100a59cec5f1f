# lw_program_link_order(<target>): the libraries that the dynamic loader searches first for the
# symbols of every library it loads are Qt's own and the C++ runtime, where most of them are
# defined. The loader searches the program's libraries in the order of its list; by the link line
# alone that list starts with libraries that few symbols come from (Qt Svg, Network, libsecret,
# ...), one more miss for each of the ~20,000 lookups before the first frame. Named again before
# the objects, the same files take the head of the list (the linker lists a library once; the C
# runtime, named by a linker script, keeps its place). Not under a sanitizer, whose runtime must
# stay first.
function(lw_program_link_order target)
  if(LW_SANITIZE OR LW_TSAN)
    return()
  endif()
  # Before the objects that use them: kept although nothing has used them yet.
  target_link_options(${target} PRIVATE "LINKER:--push-state,--no-as-needed"
    "$<TARGET_LINKER_FILE:Qt6::Core>" "$<TARGET_LINKER_FILE:Qt6::Gui>"
    "$<TARGET_LINKER_FILE:Qt6::Widgets>" -lstdc++ "LINKER:--pop-state")
endfunction()
