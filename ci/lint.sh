#!/usr/bin/env bash
# Static checks over everything the project writes:  ci/lint.sh [BUILD_DIR]
# - C and C++: clang-format (the committed style) over every .c, .cpp and .h; clang-tidy
#   (.clang-tidy) and cppcheck over every file the build compiles, as the
#   configured build tree's compile_commands.json lists them, clang-tidy
#   several files at a time (run-clang-tidy);
# - Python: flake8 and mypy (setup.cfg);
# - JavaScript: ESLint (.eslintrc.js), the page's Emscripten libraries with
#   their {{{ }}} macros replaced first, as the configuration says;
# - shell: every script through bash -n and then shellcheck.
# Every check runs; the status is 1 if any found something, and each that did
# is named at the end.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 2
build=${1:-build}
jobs=$(nproc)
[ "$jobs" -le 4 ] || jobs=4
failed=()
# check NAME COMMAND...: runs one check, noting it if it fails.
check() {
    local name=$1
    shift
    "$@" || failed+=("$name")
}

if [ ! -s "$build/compile_commands.json" ]; then
    echo "lint.sh: no $build/compile_commands.json: configure a build tree first (cmake --preset default)" >&2
    exit 2
fi
# The project's own files among those compiled, relative to the top.
mapfile -t compiled < <(python3 - "$build/compile_commands.json" <<'EOF'
import json
import sys
from pathlib import Path

top = Path.cwd().resolve()
files = set()
for entry in json.loads(Path(sys.argv[1]).read_text()):
    path = (Path(entry["directory"]) / entry["file"]).resolve()
    if path.is_relative_to(top) and not path.is_relative_to(top / "build"):
        files.add(str(path.relative_to(top)))
print("\n".join(sorted(files)))
EOF
)
mapfile -t sources < <(git ls-files '*.c' '*.cpp' '*.h')

echo "clang-format: ${#sources[@]} files"
check clang-format clang-format --dry-run --Werror "${sources[@]}"

# The files as regular expressions for run-clang-tidy, which picks its files
# from the compile commands by them.
echo "clang-tidy: ${#compiled[@]} files, $jobs at a time"
# Its output is coloured whatever it is written to; the log is kept plain.
tidy_log=$build/clang-tidy.log
tidy_status=0
run-clang-tidy -p "$build" -j "$jobs" -quiet "${compiled[@]/#/^$PWD/}" 2>&1 |
    sed -E 's/\x1b\[[0-9;]*m//g' >"$tidy_log" || tidy_status=$?
# A finding in a header shows once for every file that includes it.
findings=$(grep -E ': (warning|error): .* \[[a-zA-Z0-9.,-]+\]$' "$tidy_log" | sort -u)
if [ -n "$findings" ]; then
    echo "$findings"
    echo "clang-tidy's findings per check:"
    sed -E 's/.*\[([^]]*)\]$/\1/' <<<"$findings" | tr ',' '\n' | grep -v -- '-warnings-as-errors' |
        sort | uniq -c | sort -rn
fi
if [ "$tidy_status" -ne 0 ] || [ -n "$findings" ]; then
    [ -n "$findings" ] || tail -n 20 "$tidy_log"
    failed+=(clang-tidy)
fi

# GoogleTest's macros through cppcheck's own description of them. A test's
# table of cases is a struct whose members the test reads through
# GetParam(), which cppcheck does not follow: it would call them unused.
# Its advice to write a loop as an algorithm is taste, not a fault: a loop
# that says what it does on each element is left as it is.
echo "cppcheck: ${#compiled[@]} files"
check cppcheck cppcheck --quiet --error-exitcode=1 --std=c++17 --language=c++ \
    --enable=warning,style,performance,portability --inline-suppr \
    --suppress=missingIncludeSystem --suppress='unusedStructMember:*_test.cpp' \
    --suppress=useStlAlgorithm \
    --library=googletest -I . "${compiled[@]}"

# The Python: the benchmark's, the drivers', the page's cases and the
# pipeline's.
mapfile -t python < <(git ls-files '*.py')
echo "flake8: ${#python[@]} files"
check flake8 flake8 "${python[@]}"
echo "mypy: ${#python[@]} files"
check mypy mypy --cache-dir "$build/mypy-cache" "${python[@]}"

# Debian's eslint takes its modules from Debian's Node.js folder, where a
# Node.js that is not Debian's does not look; its default formatter needs a
# module that the package does not bring, the unix one none.
mapfile -t javascript < <(git ls-files '*.js' ':!:.eslintrc.js')
echo "eslint: ${#javascript[@]} files"
for script in "${javascript[@]}"; do
    # Emscripten's macros stand in expressions and hold no '}'; each
    # becomes one name, on its line, so that the findings' lines are the file's.
    sed -E 's/\{\{\{[^}]*\}\}\}/EMSCRIPTEN_MACRO/g' "$script" |
        NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH} \
            eslint --no-eslintrc -c .eslintrc.js -f unix --stdin --stdin-filename "$script" ||
        failed+=("eslint $script")
done

# The scripts, the harness's among them; shellcheck follows what they source.
mapfile -t scripts < <(git ls-files '*.sh' .ci/run)
echo "bash -n and shellcheck: ${#scripts[@]} scripts"
for script in "${scripts[@]}"; do
    check "bash -n $script" bash -n "$script"
done
check shellcheck shellcheck --external-sources "${scripts[@]}"

if [ ${#failed[@]} -gt 0 ]; then
    printf 'lint: found something: %s\n' "$(printf '%s, ' "${failed[@]}" | sed 's/, $//')" >&2
    exit 1
fi
echo "lint: clean"
