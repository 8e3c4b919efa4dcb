# cmake -DFILES=a,b -DSTAMP=path -P fence.cmake
# Stops the build on an include that climbs out of its folder ("../"): the
# compiler finds it beside the including file, past every layer's root.
string(REPLACE "," ";" FILES "${FILES}")
set(found "")
foreach(file ${FILES})
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]*\\.\\./")
  foreach(line ${lines})
    string(STRIP "${line}" line)
    list(APPEND found "${file}: ${line}")
  endforeach()
endforeach()
if(found)
  list(JOIN found "\n  " text)
  message(FATAL_ERROR "an include climbs out of its folder past the layers' roots:\n  ${text}")
endif()
if(STAMP)
  file(TOUCH ${STAMP})
endif()
