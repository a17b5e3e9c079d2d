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
