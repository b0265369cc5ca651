# Test helper of the shell tests: ports of 127.0.0.1 for the servers they start (sourced).
# freeport prints a port that no socket of this machine uses now (IPv4 or IPv6, in any
# state); another test may take it before our server binds it, so listens PID PORT says
# whether process PID holds the socket that listens on 127.0.0.1:PORT (an answer on the
# port alone does not say the server is ours).  The C++ tests have the same in net.h.
freeport() {
  local p
  for _ in $(seq 100); do
    p=$((20000 + RANDOM % 40000))
    grep -qi "$(printf ':%04X ' "$p")" /proc/net/tcp /proc/net/tcp6 2>/dev/null && continue
    echo "$p"
    return 0
  done
  return 1
}
listens() {
  local inode
  inode=$(awk -v want="$(printf '0100007F:%04X' "$2")" '$2 == want && $4 == "0A" { print $10 }' /proc/net/tcp)
  [ -n "$inode" ] || return 1
  for fd in /proc/"$1"/fd/*; do
    [ "$(readlink "$fd" 2>/dev/null)" = "socket:[$inode]" ] && return 0
  done
  return 1
}
