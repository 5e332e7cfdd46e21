# Every subsystem folder of src/ is one static library; executables link the
# whole group, since the subsystems refer to one another both ways.
set(VESK_SUBSYSTEMS platform base imaging text scene film items formats net host)

function(vesk_link_all target)
  set(libs)
  foreach(sub ${VESK_SUBSYSTEMS})
    list(APPEND libs vesk_${sub})
  endforeach()
  target_link_libraries(${target} PRIVATE "$<LINK_GROUP:RESCAN,${libs}>"
                        ZLIB::ZLIB Threads::Threads ${VESK_SYSTEM_LIBS})
endfunction()

# Support sources of the tests that fuzzers and benchmarks build in too:
# each is compiled once a build, whichever target asks first.
function(vesk_use_support target)
  foreach(unit ${ARGN})
    set(lib vesk_support_${unit})
    if(NOT TARGET ${lib})
      add_library(${lib} OBJECT ${CMAKE_SOURCE_DIR}/tests/support/${unit}.cpp)
      target_include_directories(${lib} PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/src)
      target_link_libraries(${lib} PRIVATE JPEG::JPEG ZLIB::ZLIB)
    endif()
    target_sources(${target} PRIVATE $<TARGET_OBJECTS:${lib}>)
  endforeach()
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
endfunction()
