# shellcheck shell=bash
# An X server of a script's own (Xvfb), sourced by the scripts that need a
# display where there is none (scripts/run, scripts/with-display, the benches).
#
#   start_virtual_display <auth file> [WxH]
#
# starts one with a screen of WxH (1280x1024 by default) and sets
# `virtual_display` (":<number>") and `virtual_display_pid`. The server picks
# a free display number itself and reports it once it accepts connections
# (-displayfd), so two started at once never take the same number; it never
# resets (left to itself an X server resets whenever its last client goes, and
# a client connecting during the reset is cut off at its first request); it
# listens on no TCP port; and it serves only clients that hold its cookie, a
# random one of its own, which is added to <auth file> (made readable by the
# user only): run its clients with XAUTHORITY=<auth file>. The server's own
# copy of the cookie is a file beside it, which it reads at its first client
# and must find there (a server whose file is gone serves everyone): the
# folder of <auth file> is the caller's own (mktemp -d), removed once the
# server has ended. Call it in the script's own shell (not in $(...)), whose
# child the server is: the server ends with that shell, a kill -9 of it
# included (scripts/lib/parent-bound.sh).
#
#   stop_virtual_display <pid>
#
# ends a server started so and waits for it.

# shellcheck source=scripts/lib/parent-bound.sh
source "$(dirname "${BASH_SOURCE[0]}")/parent-bound.sh"

start_virtual_display() {
    local auth=$1 screen=${2:-1280x1024}
    local cookie dir number server
    [[ "$screen" =~ ^[0-9]+x[0-9]+$ ]] || { echo "a screen is WIDTHxHEIGHT, not $screen" >&2; return 2; }
    command -v Xvfb >/dev/null || { echo "Xvfb is not installed: run scripts/deps" >&2; return 1; }
    command -v xauth >/dev/null || { echo "xauth is not installed: run scripts/deps" >&2; return 1; }
    dir=$(mktemp -d)
    server=$(umask 077 && mktemp "$(dirname "$auth")/server-cookie.XXXXXX")
    (umask 077 && : >>"$auth")
    chmod 600 "$auth"
    cookie=$(od -An -tx1 -N16 /dev/urandom | tr -d ' \n')
    # The server takes every cookie of the file it is given, whatever display
    # the entry names: the number is not known before it starts.
    if ! xauth -q -f "$server" add :0 MIT-MAGIC-COOKIE-1 "$cookie"; then
        rm -rf "$dir" "$server"
        return 1
    fi
    mkfifo "$dir/number"
    run_parent_bound Xvfb -displayfd 3 -noreset -nolisten tcp -auth "$server" -screen 0 "${screen}x24" \
        3>"$dir/number" >/dev/null 2>"$dir/log" &
    virtual_display_pid=$!
    # The number arrives once the server accepts connections; nothing (end of
    # file) when it ended before.
    number=""
    read -r -t 30 number <"$dir/number" || true
    if [[ ! "$number" =~ ^[0-9]+$ ]]; then
        echo "Xvfb did not start:" >&2
        cat "$dir/log" >&2
        kill "$virtual_display_pid" 2>/dev/null || true
        wait "$virtual_display_pid" 2>/dev/null || true
        rm -rf "$dir" "$server"
        return 1
    fi
    rm -rf "$dir"
    virtual_display=":$number"
    if ! xauth -q -f "$auth" add "$virtual_display" MIT-MAGIC-COOKIE-1 "$cookie"; then
        stop_virtual_display "$virtual_display_pid"
        return 1
    fi
}

stop_virtual_display() {
    kill -TERM "$1" 2>/dev/null || return 0
    wait "$1" 2>/dev/null || true
}
