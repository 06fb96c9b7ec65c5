# Empties every test's home (its preferences, data, cache and temporary files) before a run, so
# each run starts from the same clean profile whether it came through scripts/test or plain ctest.
# Run by the fixture test "test_homes_clean": cmake -DHOMES=<folder> -P CleanTestHomes.cmake
file(GLOB homes LIST_DIRECTORIES true "${HOMES}/*")
foreach(home ${homes})
  foreach(part config data cache tmp)
    file(GLOB leftovers LIST_DIRECTORIES true "${home}/${part}/*" "${home}/${part}/.*")
    if(leftovers)
      file(REMOVE_RECURSE ${leftovers})
    endif()
  endforeach()
endforeach()
