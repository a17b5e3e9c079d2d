# shellcheck shell=bash
# What apt can say about a package, for the scripts that build what a Debian
# release may not offer (Wine, Emscripten). Source it.

# Whether apt knows no candidate for one of the packages named: apt-cache
# prints "Candidate: (none)" for a package it knows no version of, and
# nothing at all for one that only others name (a purely virtual package,
# as wine is in Debian testing now). Ask after apt's lists are up to date:
# after a failed install, which has brought them up to date first.
no_candidate() {
    local package policy
    for package in "$@"; do
        policy=$(apt-cache policy "$package" 2>/dev/null)
        if [ -z "$policy" ] || grep -q 'Candidate: (none)' <<<"$policy"; then
            return 0
        fi
    done
    return 1
}

# Installs PACKAGE... for a part that a Debian release may not offer:
#   install_offered UNOFFERED WHAT PACKAGE...
# status 0 once they are installed; 1, having noted UNOFFERED, where the
# release lacks one of them; any other failure fails, saying how to install
# WHAT. Needs scripts/lib/messages.sh.
install_offered() {
    local unoffered=$1 what=$2
    shift 2
    scripts/install-deps.sh --build-and-run "$@" >&2 && return 0
    no_candidate "$@" || fail "could not install $what; install it with: apt-get install $*"
    note "$unoffered"
    return 1
}
