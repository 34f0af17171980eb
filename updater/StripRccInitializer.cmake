# Removes the static object by which rcc's output registers its resource set
# at the default priority. UpdaterResources.cpp registers the sets instead, at
# a fixed priority and in a fixed order (see there).
# In: IN (rcc output), OUT (the source to compile).
file(READ "${IN}" text)
string(FIND "${text}" "namespace {\n   struct initializer {" at)
if(at EQUAL -1)
  message(FATAL_ERROR "rcc output without the expected initialiser: ${IN}")
endif()
string(SUBSTRING "${text}" 0 ${at} text)
file(WRITE "${OUT}.tmp" "${text}")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
