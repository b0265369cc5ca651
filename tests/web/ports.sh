# Ports of 127.0.0.1 for the servers the browser tests start, sourced by run.sh and
# dashboard.sh. freeport prints a port that is free now; another test may take it before
# our server binds it, so listens PID PORT says whether process PID holds the socket that
# listens on 127.0.0.1:PORT (an answer on the port alone does not say the server is ours).
freeport() {
  node -e 'const s=require("net").createServer();s.listen(0,"127.0.0.1",()=>{console.log(s.address().port);s.close()})'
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
