# cmake -DDLL=<assembly> -DMDB=<symbols> -DOUT=<source.cpp> -P EmbedAssembly.cmake
# Writes the assembly and its symbols as byte arrays (see HostAssembly.h).
function(to_array file var out)
  file(READ ${file} hex HEX)
  string(LENGTH "${hex}" len)
  math(EXPR size "${len} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){32})" "\\1\n" bytes "${bytes}")
  set(${out} "const unsigned char ${var}[] = {\n${bytes}\n};\nconst std::size_t ${var}Size = ${size};\n" PARENT_SCOPE)
endfunction()
to_array(${DLL} kHostAssembly dll)
to_array(${MDB} kHostAssemblySymbols mdb)
file(WRITE ${OUT}.tmp "// Generated from the host-binding assembly; do not edit.\n#include \"engine/il/HostAssembly.h\"\n\nnamespace engine::il {\n${dll}\n${mdb}}  // namespace engine::il\n")
file(RENAME ${OUT}.tmp ${OUT})
