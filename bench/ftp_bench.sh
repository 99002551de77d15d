#!/usr/bin/env bash
# Measures the FTP component (through tools/ftptool) against curl on one local FTP
# server in one run, and prints the ratios:
#   - a large passive download (curl -o), goal: ftptool >= 0.7x curl's throughput
#   - a large passive upload (curl -T)
#   - many small files through one connection (one curl call with all URLs)
# Settings: SIZE_MIB (256), FILES (1000), RUNS (3, the best run counts),
# SERVER (vsftpd when run as root, else pyftpdlib), FTPTOOL (build/bin/ftptool).
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
tool=${FTPTOOL:-$src/build/bin/ftptool}
size_mib=${SIZE_MIB:-256}
files=${FILES:-1000}
runs=${RUNS:-3}
server=${SERVER:-$([ "$(id -u)" -eq 0 ] && echo vsftpd || echo pyftpdlib)}
work=$(mktemp -d)
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

free_port() { /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

mkdir -p "$work/root" "$work/out" "$work/empty"
if [ "$server" = vsftpd ]; then
  dir=$work/root/pub; mkdir -p "$dir"; chmod 755 "$work/root"; chmod 777 "$dir"
  user=anonymous; pass=guest@; remote=pub/
  port=$(free_port)
  cat > "$work/vsftpd.conf" <<CONF
listen=YES
listen_address=127.0.0.1
listen_port=$port
background=NO
anonymous_enable=YES
local_enable=NO
write_enable=YES
anon_upload_enable=YES
anon_other_write_enable=YES
anon_umask=022
no_anon_password=YES
ftp_username=ftp
nopriv_user=nobody
anon_root=$work/root
secure_chroot_dir=$work/empty
seccomp_sandbox=NO
isolate=NO
isolate_network=NO
connect_from_port_20=NO
xferlog_enable=NO
CONF
  /usr/sbin/vsftpd "$work/vsftpd.conf" & server_pid=$!
  for _ in $(seq 50); do (exec 3<>/dev/tcp/127.0.0.1/$port) 2>/dev/null && break; sleep 0.1; done
else
  dir=$work/root
  user=user; pass=secret; remote=
  /usr/bin/python3 "$src/ftp/tests/pyftpd_server.py" --root "$dir" > "$work/port" 2>/dev/null & server_pid=$!
  for _ in $(seq 100); do grep -q PORT "$work/port" 2>/dev/null && break; sleep 0.1; done
  port=$(awk '{print $2}' "$work/port")
fi
url=ftp://127.0.0.1:$port/$remote
ours=("$tool" --port "$port" --user "$user" --pass "$pass" 127.0.0.1)
theirs=(curl -s -S --fail -u "$user:$pass")

head -c $((size_mib << 20)) /dev/urandom > "$dir/big"
chmod 644 "$dir/big"
cp "$dir/big" "$work/big.local"
for i in $(seq -w 1 "$files"); do head -c 1024 /dev/urandom > "$dir/f$i"; done
chmod 644 "$dir"/f*

best() { # best wall time in seconds of RUNS runs of the command
  local best="" t0 t1 t
  for _ in $(seq "$runs"); do
    t0=$(date +%s.%N); "$@" > /dev/null; t1=$(date +%s.%N)
    t=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }')
    if [ -z "$best" ] || awk -v t="$t" -v b="$best" 'BEGIN { exit !(t < b) }'; then best=$t; fi
  done
  echo "$best"
}

small_ops=(); small_urls=()
for i in $(seq -w 1 "$files"); do
  small_ops+=("${remote}f$i" "$work/out/o$i")
  small_urls+=("$url""f$i" -o "$work/out/c$i")
done

d_ours=$(best "${ours[@]}" get "${remote}big" "$work/out/big.ours")
d_curl=$(best "${theirs[@]}" "${url}big" -o "$work/out/big.curl")
cmp -s "$dir/big" "$work/out/big.ours" || { echo "download differs"; exit 1; }
u_ours=$(best "${ours[@]}" put "$work/big.local" "${remote}up.ours")
u_curl=$(best "${theirs[@]}" -T "$work/big.local" "${url}up.curl")
cmp -s "$work/big.local" "$dir/up.ours" || { echo "upload differs"; exit 1; }
s_ours=$(best "${ours[@]}" get "${small_ops[@]}")
s_curl=$(best "${theirs[@]}" "${small_urls[@]}")

ratio() { awk -v o="$1" -v c="$2" 'BEGIN { printf "%.2f", c / o }'; } # our speed relative to curl
printf 'server %s, %d MiB, %d small files, best of %d runs\n' "$server" "$size_mib" "$files" "$runs"
printf '%-28s ftptool %6.2f s   curl %6.2f s   ratio %sx (goal >= 0.7x)\n' \
  "download ${size_mib} MiB (passive)" "$d_ours" "$d_curl" "$(ratio "$d_ours" "$d_curl")"
printf '%-28s ftptool %6.2f s   curl %6.2f s   ratio %sx\n' \
  "upload ${size_mib} MiB (passive)" "$u_ours" "$u_curl" "$(ratio "$u_ours" "$u_curl")"
printf '%-28s ftptool %6.2f s   curl %6.2f s   ratio %sx\n' \
  "${files} small files" "$s_ours" "$s_curl" "$(ratio "$s_ours" "$s_curl")"
