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
