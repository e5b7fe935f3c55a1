# CPack runs this on its staging tree: it gzips the manual pages and adds the Debian changelog,
# gzipping both with gzip -9n, which leaves no name or time stamp in them, and it adds the
# copyright file as it is.
set(usr ${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})

function(gzip_file file)
    execute_process(COMMAND gzip -9nf ${file} COMMAND_ERROR_IS_FATAL ANY)
endfunction()

file(GLOB manual_pages ${usr}/share/man/man*/*.[1-9])
foreach(page IN LISTS manual_pages)
    gzip_file(${page})
endforeach()

set(doc ${usr}/share/doc/${CPACK_PACKAGE_NAME})
file(MAKE_DIRECTORY ${doc})
file(COPY_FILE ${CPACK_TAVREL_CHANGELOG} ${doc}/changelog)
gzip_file(${doc}/changelog)
file(COPY_FILE ${CPACK_TAVREL_COPYRIGHT} ${doc}/copyright)
