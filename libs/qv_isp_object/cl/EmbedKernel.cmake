# cmake -DIN=<file.cl> -DOUT=<file.cpp> -P EmbedKernel.cmake
# Writes the kernel source as a byte array so no character of it needs escaping.
file(READ "${IN}" hex HEX)
string(LENGTH "${hex}" hexlen)
math(EXPR size "${hexlen} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){32})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUT}.tmp"
"// Generated from IspKernels.cl; do not edit.\n#include \"KernelSource.h\"\n\nnamespace qvcl {\nnamespace {\nconst unsigned char kBytes[] = {\n${bytes}\n0x00};\n}\nconst char* const kIspKernelSource = reinterpret_cast<const char*>(kBytes);\nconst std::size_t kIspKernelSourceSize = ${size};\n} // namespace qvcl\n")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
