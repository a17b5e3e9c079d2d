# What a part of the build needs and this machine lacks, said once:
# zerthavel_left_out(LIST_NAME SENTENCE RESULT) warns "SENTENCE: they need
# A, B." when the list named LIST_NAME is not empty, and sets RESULT to
# whether it was, so that the caller can leave the part out.
function(zerthavel_left_out list_name sentence result)
    set(items "${${list_name}}")
    if(items)
        list(JOIN items ", " needed)
        message(WARNING "${sentence}: they need ${needed}.")
        set(${result} TRUE PARENT_SCOPE)
    else()
        set(${result} FALSE PARENT_SCOPE)
    endif()
endfunction()
