# shellcheck shell=bash
# Programs that end with the shell that started them, however it ends: a
# kill -9 of the script included, which leaves it no trap to run.
#
#   run_parent_bound COMMAND [ARGS...] &
#
# Call it in the background (`&`): it replaces the shell forked for it with
# COMMAND, a child of the shell that forked it. The kernel sends the program
# SIGTERM when that shell goes (PR_SET_PDEATHSIG, set by setpriv of
# util-linux and kept across exec); a shell that went before that was set up
# has left the program another parent, and the program does not start.

run_parent_bound() {
    local self=$BASHPID stat parent
    stat=$(<"/proc/$self/stat")
    # "pid (name) state ppid ...": the parent is the second field after the name.
    read -r _ parent _ <<<"${stat##*) }"
    exec setpriv --pdeathsig TERM -- bash -c '[[ $PPID == "$0" ]] && exec "$@"' "$parent" "$@"
}
