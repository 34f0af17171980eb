# Turns a binary file into the body of a C++ byte-array initialiser: the
# bytes as comma-separated hexadecimal literals, sixteen to a line. Run as
#   cmake -DINPUT=<file> -DOUTPUT=<file.inc> -P embed_binary.cmake
# The including source file defines the array around it, so the bytes get no
# symbol of their own outside that file.
if(NOT INPUT OR NOT OUTPUT)
  message(FATAL_ERROR "embed_binary.cmake needs INPUT and OUTPUT")
endif()
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
# Every byte becomes "0xNN,"; a line break after each sixteen bytes keeps
# compilers and editors happy with the file.
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," body "${hex}")
# (CMake's regular expressions have no counted repetition.)
string(REPEAT "0x[0-9a-f][0-9a-f]," 16 line)
string(REGEX REPLACE "(${line})" "\\1\n" body "${body}")
file(WRITE "${OUTPUT}.tmp" "// Generated from ${INPUT} (${size} bytes); do not edit.\n${body}\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
