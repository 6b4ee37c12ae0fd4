# Warnings for the project's own targets (not for the libraries it links).
function(vorkatt_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()
