# shellcheck shell=bash
# shellcheck disable=SC2034 # sudo is for the scripts that source this
# The prefix of the commands that need root: sudo, unless the script runs as
# root already.  source scripts/lib/sudo.sh; "${sudo[@]}" apt-get ...
sudo=()
if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
fi
