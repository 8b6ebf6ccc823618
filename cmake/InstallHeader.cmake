# Installs one public header (cmake -P at install time, or include()d from install(CODE)). The
# header's includes of other public headers are written in the form a host uses,
# `#include <norvane/...>`, so that an installed header never depends on the include path naming
# include/norvane itself, where its short names could meet another library's.
#   NORVANE_HEADER_SOURCE   the header in the source tree
#   NORVANE_HEADER_RELATIVE its path under include/norvane (run/X.h)
#   NORVANE_HEADER_PUBLIC   every public header's path under include/norvane
#   NORVANE_HEADER_STAGING  a folder of the build tree where the rewritten copy is made
#   NORVANE_HEADER_DEST     the install folder (include/norvane/<subfolder>, under the prefix)
file(READ "${NORVANE_HEADER_SOURCE}" text)
foreach(public IN LISTS NORVANE_HEADER_PUBLIC)
  string(REPLACE "#include \"${public}\"" "#include <norvane/${public}>" text "${text}")
endforeach()
set(staged "${NORVANE_HEADER_STAGING}/${NORVANE_HEADER_RELATIVE}")
file(WRITE "${staged}" "${text}")
file(INSTALL DESTINATION "${NORVANE_HEADER_DEST}" TYPE FILE FILES "${staged}")
