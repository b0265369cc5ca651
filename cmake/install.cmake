# Install layout (used by the Debian package, scripts/package.sh): the terminal and the
# device simulator are commands, the report is a CGI program that the web server runs
# through a link in each device's cgi/ directory, the JSON interface one CGI program for
# every device (run through the package's link in lib/varlmon/cgi/), and the start page
# is static files.
if(TARGET dravik)
  install(TARGETS dravik RUNTIME DESTINATION bin)
endif()
install(TARGETS devsim RUNTIME DESTINATION bin)
if(TARGET plovix)
  install(TARGETS plovix RUNTIME DESTINATION lib/varlmon)
endif()
if(TARGET plovapi)
  install(TARGETS plovapi RUNTIME DESTINATION lib/varlmon)
endif()
install(DIRECTORY web/site/ DESTINATION share/varlmon)
