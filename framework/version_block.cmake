# vx_version_block(<target> <description>): gives <target> its version block, an ELF
# section ".vxversion" built from a small version description:
#
#   # key=value lines; FileVersion and ProductVersion are dotted numbers (up to four)
#   FileVersion=3.7.0.12
#   ProductVersion=3.7.0
#   ProductName=Manage Varnix Services
#   LegalCopyright=Copyright (C) Varnix Corporation
#   Translation=0409,04E4        (optional: language, code page in hexadecimal)
#
# The reader is framework/version_resource.h (GetFileVersionInfo, VerQueryValue).
set(VX_VERSION_BLOCK_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/version_block_gen.cmake CACHE INTERNAL "")

function(vx_version_block target description)
  get_filename_component(desc ${description} ABSOLUTE)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_version_block.cpp)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DIN=${desc} -DOUT=${out} -P ${VX_VERSION_BLOCK_SCRIPT}
    DEPENDS ${desc} ${VX_VERSION_BLOCK_SCRIPT}
    COMMENT "Version block of ${target}")
  target_sources(${target} PRIVATE ${out})
endfunction()
