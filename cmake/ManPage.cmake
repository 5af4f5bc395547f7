# Writes a tool's man page, gzip-compressed, from its --help text with
# help2man (cmake/Packaging.cmake). The NAME line is the first sentence of
# the help text, which every tool starts with "<tool>: <what it does>".
#   cmake -DHELP2MAN=... -DTOOL=<executable> -DVERSION=x.y.z -DOUTPUT=<page.1.gz> -P ManPage.cmake
if(NOT HELP2MAN)
  message(FATAL_ERROR "help2man is not installed (scripts/install-deps.sh installs it for packaging)")
endif()
get_filename_component(name ${TOOL} NAME)
execute_process(COMMAND ${TOOL} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${name} --help failed (${status})")
endif()
string(REGEX REPLACE "\\.[ \n].*" "" summary "${help}")
string(REGEX REPLACE "^${name}: *" "" summary "${summary}")
string(REGEX REPLACE "[ \n]+" " " summary "${summary}")
get_filename_component(page_dir ${OUTPUT} DIRECTORY)
string(REGEX REPLACE "\\.gz$" "" page ${OUTPUT})
file(MAKE_DIRECTORY ${page_dir})
execute_process(
  COMMAND ${HELP2MAN} --no-info --section=1 --version-string=${VERSION}
    "--name=${summary}" "--source=Orin Petalfall ${VERSION}" "--manual=Orin Petalfall"
    --output=${page} ${TOOL}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "help2man failed for ${name}")
endif()
execute_process(COMMAND gzip -9nf ${page} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip failed for ${page}")
endif()
