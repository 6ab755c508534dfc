# Sourced by the benchmark scripts: a throw-away nginx on a free 127.0.0.1 port.
#
#   start_local_nginx WORK ROOT   serves ROOT; WORK holds nginx's own files. Sets nginx_pid and
#                                 nginx_base ("http://127.0.0.1:PORT/") and waits until it answers.
#   stop_local_nginx              stops it (safe to call when none runs).

nginx_pid=
nginx_base=

start_local_nginx() {
  local work=$1 root=$2 port
  command -v nginx >/dev/null || { echo "nginx is not installed" >&2; return 1; }
  port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  mkdir -p "$work/temp"
  cat > "$work/nginx.conf" <<CONF
daemon off;
worker_processes 1;
pid $work/nginx.pid;
error_log $work/error.log warn;
events { worker_connections 512; }
http {
  access_log off;
  client_body_temp_path $work/temp/body;
  proxy_temp_path $work/temp/proxy;
  fastcgi_temp_path $work/temp/fastcgi;
  uwsgi_temp_path $work/temp/uwsgi;
  scgi_temp_path $work/temp/scgi;
  keepalive_requests 100000;
  sendfile on;
  server { listen 127.0.0.1:$port; root $root; }
}
CONF
  nginx -p "$work" -c "$work/nginx.conf" -e "$work/error.log" &
  nginx_pid=$!
  nginx_base="http://127.0.0.1:$port/"
  for _ in $(seq 1 100); do
    curl -s -o /dev/null "$nginx_base" && return 0
    sleep 0.05
  done
  echo "nginx did not come up" >&2
  cat "$work/error.log" >&2
  return 1
}

stop_local_nginx() {
  if [[ -n $nginx_pid ]]; then
    kill "$nginx_pid" 2>/dev/null || true
    wait "$nginx_pid" 2>/dev/null || true
    nginx_pid=
  fi
}
