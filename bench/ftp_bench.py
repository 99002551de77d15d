#!/usr/bin/env python3
"""The FTP component (through build/bin/ftptool) against curl on one local FTP server,
in interleaved rounds:

- a large passive download (`ftptool get` vs `curl -o`), goal: ftptool >= 0.7x curl's speed;
- a large passive upload (`ftptool put` vs `curl -T`);
- many small files through one connection (`ftptool get` with all pairs vs one curl call
  with all URLs).

Every download and upload is compared with its source after its run. The server is
vsftpd with its own configuration when run as root, else pyftpdlib, on a free loopback
port; both are stopped and the work folder removed on every way out.

    bench/ftp_bench.py [--size-mib 256] [--files 1000] [--pairs 5] [--server vsftpd|pyftpdlib]
"""
import argparse
import os
import shutil
import socket
import subprocess
import sys
import time

import pairs

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
VSFTPD_CONF = """listen=YES
listen_address=127.0.0.1
listen_port={port}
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
anon_root={root}
secure_chroot_dir={empty}
seccomp_sandbox=NO
isolate=NO
isolate_network=NO
connect_from_port_20=NO
xferlog_enable=NO
"""


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start_server(kind, work):
    """(process, port, user, password, folder the server serves, its name for that folder)."""
    root = os.path.join(work, "root")
    if kind == "vsftpd":
        served, empty = os.path.join(root, "pub"), os.path.join(work, "empty")
        os.makedirs(served)
        os.mkdir(empty)
        os.chmod(root, 0o755)
        os.chmod(served, 0o777)
        port = free_port()
        conf = os.path.join(work, "vsftpd.conf")
        with open(conf, "w") as f:
            f.write(VSFTPD_CONF.format(port=port, root=root, empty=empty))
        server = subprocess.Popen(["/usr/sbin/vsftpd", conf])
        for _ in range(50):
            with socket.socket() as s:
                if s.connect_ex(("127.0.0.1", port)) == 0:
                    break
            time.sleep(0.1)
        return server, port, "anonymous", "guest@", served, "pub/"
    os.makedirs(root)
    server = subprocess.Popen([sys.executable, os.path.join(SOURCE, "ftp", "tests", "pyftpd_server.py"),
                               "--root", root], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                              text=True)
    line = server.stdout.readline().split()
    pairs.check(line[:1] == ["PORT"], "pyftpdlib server did not start")
    return server, int(line[1]), "user", "secret", root, ""


def same_bytes(a, b, then_remove):
    def compare():
        result = subprocess.run(["cmp", "-s", a, b])
        pairs.check(result.returncode == 0, f"{b} differs from {a}")
        os.remove(then_remove)
    return compare


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    pairs.add_arguments(ap, pairs=5)
    ap.add_argument("--size-mib", type=int, default=256)
    ap.add_argument("--files", type=int, default=1000, help="small files (0: no small-file row)")
    ap.add_argument("--server", choices=("vsftpd", "pyftpdlib"),
                    default="vsftpd" if os.geteuid() == 0 else "pyftpdlib")
    a = pairs.parse(ap)
    tool = os.path.join(a.build, "bin", "ftptool")
    if not os.access(tool, os.X_OK):
        sys.exit(f"build {tool} first (cmake --build --preset default)")
    with pairs.work_folder("ftp") as work:
        server = None
        try:
            server, port, user, password, served, remote = start_server(a.server, work)
            url = f"ftp://127.0.0.1:{port}/{remote}"
            ours = [tool, "--port", str(port), "--user", user, "--pass", password, "127.0.0.1"]
            curl = ["curl", "-s", "-S", "--fail", "-u", f"{user}:{password}"]
            out = os.path.join(work, "out")
            os.mkdir(out)

            big, local = os.path.join(served, "big"), os.path.join(work, "big.local")
            with open(local, "wb") as f:
                f.write(os.urandom(a.size_mib << 20))
            shutil.copyfile(local, big)
            os.chmod(big, 0o644)
            names = [f"f{i:05d}" for i in range(a.files)]
            for name in names:
                with open(os.path.join(served, name), "wb") as f:
                    f.write(os.urandom(1024))
                os.chmod(os.path.join(served, name), 0o644)

            pairs.header(a.pairs)
            print(f"server {a.server}, {a.size_mib} MiB, {a.files} small files")
            got = {side: os.path.join(out, f"big.{side}") for side in ("ours", "curl")}
            cpu = {}
            times = pairs.rounds({
                "ours": pairs.side(ours + ["get", remote + "big", got["ours"]],
                                   after=same_bytes(big, got["ours"], got["ours"])),
                "curl": pairs.side(curl + [url + "big", "-o", got["curl"]],
                                   after=same_bytes(big, got["curl"], got["curl"])),
            }, a.pairs, cpu)
            pairs.row(f"download {a.size_mib} MiB (passive)", times["ours"], times["curl"],
                      ">= 0.7 (curl time / ours)", "file equal to the served one", throughput=True)
            pairs.cpu_row("download", cpu["ours"], cpu["curl"])

            put = {side: os.path.join(served, f"up.{side}") for side in ("ours", "curl")}
            cpu = {}
            times = pairs.rounds({
                "ours": pairs.side(ours + ["put", local, remote + "up.ours"],
                                   after=same_bytes(local, put["ours"], put["ours"])),
                "curl": pairs.side(curl + ["-T", local, url + "up.curl"],
                                   after=same_bytes(local, put["curl"], put["curl"])),
            }, a.pairs, cpu)
            pairs.row(f"upload {a.size_mib} MiB (passive)", times["ours"], times["curl"],
                      "(curl time / ours)", "stored file equal to the sent one", throughput=True)
            pairs.cpu_row("upload", cpu["ours"], cpu["curl"])

            if not names:
                return 0

            def all_small(prefix):
                def compare():
                    for name in names:
                        path = os.path.join(out, prefix + name)
                        with open(os.path.join(served, name), "rb") as want, open(path, "rb") as f:
                            pairs.check(f.read() == want.read(), f"{path} differs from {name}")
                        os.remove(path)
                return compare
            ours_small = [arg for name in names for arg in (remote + name, os.path.join(out, "o" + name))]
            curl_small = [arg for name in names for arg in (url + name, "-o", os.path.join(out, "c" + name))]
            times = pairs.rounds({
                "ours": pairs.side(ours + ["get"] + ours_small, after=all_small("o")),
                "curl": pairs.side(curl + curl_small, after=all_small("c")),
            }, a.pairs)
            pairs.row(f"{a.files} small files, one connection", times["ours"], times["curl"],
                      "(curl time / ours)", "every file equal to the served one", throughput=True)
        finally:
            if server:
                server.terminate()
                try:
                    server.wait(10)
                except subprocess.TimeoutExpired:
                    server.kill()
                    server.wait()
    return 0


if __name__ == "__main__":
    sys.exit(main())
