#!/usr/bin/env bash
# Runs a command on a virtual display of its own and passes on its exit status. Test
# processes that CTest runs side by side would otherwise share one display, where one's
# window can lie over another's and take the pointer and keys its test sends. Xvfb picks a
# free display number itself (-displayfd), so two of these started at once never collide.
set -uo pipefail
folder="$(mktemp -d)"
mkfifo "$folder/number"
Xvfb -displayfd 3 -screen 0 "${VEMRA_TEST_SCREEN:-1600x1200x24}" -nolisten tcp 3>"$folder/number" 2>/dev/null &
server=$!
stop() {
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
    rm -rf "$folder"
}
trap stop EXIT
if ! read -r -t 30 number <"$folder/number"; then
    echo "with-own-display.sh: Xvfb did not start" >&2
    exit 1
fi
# The command runs beside this shell, so that a TERM or INT sent to the shell reaches it at
# once (CTest ends a test past its timeout by killing its whole process group instead).
DISPLAY=":$number" "$@" &
command=$!
trap 'kill -TERM "$command" 2>/dev/null' TERM INT
while true; do
    wait "$command"
    status=$?
    kill -0 "$command" 2>/dev/null || exit "$status"
done
