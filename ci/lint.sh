#!/usr/bin/env bash
# Static checks: clang-format (the committed style), clang-tidy (.clang-tidy)
# and cppcheck, over the program's code and its tests; the Python through
# flake8; every shell script through bash -n and then shellcheck. Needs a
# configured build tree for its compile commands:  ci/lint.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

mapfile -t sources < <(git ls-files '*.cpp' '*.h')
mapfile -t program < <(git ls-files 'app/*.cpp' 'scene/*.cpp' | grep -v '_test\.cpp$')

echo "clang-format: ${#sources[@]} files"
clang-format --dry-run --Werror "${sources[@]}"

echo "clang-tidy: ${#program[@]} files"
clang-tidy --quiet -p "$build" "${program[@]}"

echo "cppcheck"
cppcheck --quiet --error-exitcode=1 --std=c++17 --language=c++ \
    --enable=warning,style,performance,portability --inline-suppr \
    --suppress=missingIncludeSystem -I . "${program[@]}" bench/*.cpp
# The Python: the benchmark's, the drivers', the page's cases and the
# pipeline's, with pyflakes' and pycodestyle's checks (flake8).
mapfile -t python < <(git ls-files '*.py')
echo "flake8: ${#python[@]} files"
flake8 --max-line-length 100 "${python[@]}"
# The scripts, the harness's among them; shellcheck follows what they source.
mapfile -t scripts < <(git ls-files '*.sh' .ci/run)
echo "bash -n and shellcheck: ${#scripts[@]} scripts"
for script in "${scripts[@]}"; do
    bash -n "$script"
done
shellcheck --external-sources "${scripts[@]}"
echo "lint: clean"
