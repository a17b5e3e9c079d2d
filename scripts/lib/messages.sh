# shellcheck shell=bash
# A script's messages, each prefixed with its name (script_name, which the
# script may set first):  source scripts/lib/messages.sh
# say: on stdout; note: on stderr, for scripts whose stdout is their output;
# fail: on stderr, then exits with status fail_status (1 unless the script
# sets another).
script_name=${script_name:-$(basename "$0")}
say() { echo "$script_name: $*"; }
note() { echo "$script_name: $*" >&2; }
fail() {
    note "$@"
    exit "${fail_status:-1}"
}
