# A text file with the project's version put in place of @KROMATIX_VERSION@;
# run at build time (cmake -P) so that an edit of the file is picked up.
# Nothing else in it is touched, "@X1E" colour codes included.
#   cmake -DSOURCE=in -DOUTPUT=out -DVERSION=x.yy -P with_version.cmake
file(READ "${SOURCE}" text)
string(REPLACE "@KROMATIX_VERSION@" "${VERSION}" text "${text}")
file(WRITE "${OUTPUT}" "${text}")
