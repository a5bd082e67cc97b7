# Fails when a C++ source of the project differs from what clang-format makes of it with the
# project's .clang-format. Run as:
#   cmake -DSOURCE_DIR=<project folder> -DCLANG_FORMAT=<clang-format program> -P format.cmake
if(NOT CLANG_FORMAT)
  message(FATAL_ERROR "clang-format was not found (scripts/install-deps.sh installs it)")
endif()
set(files "")
foreach(folder integrations tools tests bench)
  file(GLOB_RECURSE found ${SOURCE_DIR}/${folder}/*.cpp ${SOURCE_DIR}/${folder}/*.hpp)
  list(APPEND files ${found})
endforeach()
execute_process(COMMAND ${CLANG_FORMAT} --style=file --dry-run --Werror ${files}
                WORKING_DIRECTORY ${SOURCE_DIR} RESULT_VARIABLE status ERROR_VARIABLE differences)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "not formatted as .clang-format says (clang-format -i <file>):\n"
                      "${differences}")
endif()
