#!/usr/bin/env python3
"""The remote recipe of docs/batches.md, run for real: GNU parallel sends a
few dozen generated plot files over ssh to a throw-away sshd on this
machine (a free port, temporary host and user keys, started and stopped
here), converts them there with rondelay and brings the outputs back; each
must equal the output of a serial run. One bad file among them fails the
batch (--halt now,fail=1) with a non-zero exit status.

Skipped (exit status 77) when sshd, ssh, ssh-keygen, parallel or rsync is
missing or sshd does not start. Every command has a time limit; the sshd
started here is stopped and the temporary folder removed on every way out.

  usage: remote_recipe_test.py RONDELAY
"""
import getpass
import os
import random
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

SKIP = 77
LIMIT = 120  # seconds for any one command
RONDELAY = os.path.abspath(sys.argv[1])
PARAMETERS = ["0", "-40", "4", "10", "0", "360"]


def skip(reason):
    print("SKIP:", reason)
    sys.exit(SKIP)


def tool(name, folders=("/usr/sbin", "/usr/bin", "/sbin", "/bin")):
    found = shutil.which(name)
    if found:
        return found
    for folder in folders:
        path = os.path.join(folder, name)
        if os.access(path, os.X_OK):
            return path
    return None


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def plot_file(rng, curves, points):
    lines = [str(curves), str(points)]
    for _ in range(curves * points):
        lines.append("%.3f" % rng.uniform(-40, 0))
    return "\r\n".join(lines) + "\r\n"


def run(argv, **kwargs):
    return subprocess.run(argv, stdin=subprocess.DEVNULL, capture_output=True, timeout=LIMIT, **kwargs)


def start_sshd(sshd, folder, port):
    keygen = tool("ssh-keygen")
    for name in ("host_key", "user_key"):
        run([keygen, "-q", "-t", "ed25519", "-N", "", "-f", os.path.join(folder, name)], check=True)
    shutil.copy(os.path.join(folder, "user_key.pub"), os.path.join(folder, "authorized_keys"))
    config = os.path.join(folder, "sshd_config")
    with open(config, "w") as f:
        f.write("\n".join([
            "ListenAddress 127.0.0.1", "Port %d" % port,
            "HostKey %s/host_key" % folder, "PidFile %s/sshd.pid" % folder,
            "AuthorizedKeysFile %s/authorized_keys" % folder,
            "PubkeyAuthentication yes", "PasswordAuthentication no",
            "KbdInteractiveAuthentication no", "UsePAM no", "StrictModes no",
            "PermitRootLogin prohibit-password", "LogLevel ERROR", ""]))
    if os.geteuid() == 0 and not os.path.isdir("/run/sshd"):
        os.makedirs("/run/sshd", mode=0o755)  # sshd's privilege separation folder, as its package makes it
    # -D: in the foreground, so that this process owns it; -e: log to stderr.
    log = open(os.path.join(folder, "sshd.log"), "w")
    daemon = subprocess.Popen([sshd, "-D", "-e", "-f", config], stdin=subprocess.DEVNULL, stdout=log, stderr=log)
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        if daemon.poll() is not None:
            break
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=1):
                return daemon
        except OSError:
            time.sleep(0.1)
    stop(daemon)
    with open(os.path.join(folder, "sshd.log")) as f:
        skip("sshd did not start: " + f.read().strip())


def stop(daemon):
    if daemon.poll() is None:
        daemon.terminate()
        try:
            daemon.wait(timeout=10)
        except subprocess.TimeoutExpired:
            daemon.kill()
            daemon.wait()


def ssh_config(folder, port):
    with open(os.path.join(folder, "host_key.pub")) as f:
        host_key = f.read().split()
    with open(os.path.join(folder, "known_hosts"), "w") as f:
        f.write("[127.0.0.1]:%d %s %s\n" % (port, host_key[0], host_key[1]))
    config = os.path.join(folder, "ssh_config")
    with open(config, "w") as f:
        f.write("\n".join([
            "Host batchhost", "  HostName 127.0.0.1", "  Port %d" % port, "  User %s" % getpass.getuser(),
            "  IdentityFile %s/user_key" % folder, "  IdentitiesOnly yes",
            "  UserKnownHostsFile %s/known_hosts" % folder, "  StrictHostKeyChecking yes",
            "  BatchMode yes", "  ConnectTimeout 10", "  LogLevel ERROR",
            # One connection for all the transfers and jobs: a login costs
            # about half a second on a busy machine.
            "  ControlMaster auto", "  ControlPath %s/control-%%C" % folder, "  ControlPersist 30", ""]))
    return config


def remote_batch(parallel, config, work, remote, names):
    # The recipe of docs/batches.md: each file of in/ sent, converted there
    # into out/, the output brought back into out/, the remote copies
    # removed; the first failure stops the batch. Each job works in a
    # folder of its own below remote (as --workdir ... makes them below
    # ~/.parallel/tmp), so that the test can see what --cleanup leaves: in
    # one folder shared by the four slots, one job's cleanup removes out/
    # while another job is about to use it.
    command = "mkdir -p out && %s {} out/{/} %s --force" % (RONDELAY, " ".join(PARAMETERS))
    return run([parallel, "--ssh", "ssh -F %s" % config, "-S", "4/batchhost",
                "--workdir", os.path.join(remote, "{#}"), "--transferfile", "{}", "--return", "out/{/}", "--cleanup",
                "--halt", "now,fail=1", "--joblog", os.path.join(work, "joblog"),
                command, ":::"] + names, cwd=work)


def main():
    needed = {name: tool(name) for name in ("sshd", "ssh", "ssh-keygen", "parallel", "rsync")}
    missing = [name for name, path in needed.items() if path is None]
    if missing:
        skip("missing: " + " ".join(missing))
    folder = tempfile.mkdtemp(prefix="batches-")
    os.chmod(folder, 0o755)
    daemon = None
    try:
        port = free_port()
        daemon = start_sshd(needed["sshd"], folder, port)
        config = ssh_config(folder, port)
        probe = run([needed["ssh"], "-F", config, "batchhost", "true"])
        if probe.returncode != 0:
            skip("ssh to the throw-away sshd failed: " + probe.stderr.decode(errors="replace"))

        # A few dozen plot files of various sizes, and their serial outputs.
        rng = random.Random(34)
        work = os.path.join(folder, "work")
        serial = os.path.join(folder, "serial")
        os.makedirs(os.path.join(work, "in"))
        os.makedirs(serial)
        names = []
        for i in range(24):
            name = "in/plot%02d.dat" % i
            with open(os.path.join(work, name), "w", newline="") as f:
                f.write(plot_file(rng, rng.randint(1, 4), rng.randint(2, 60)))
            names.append(name)
            r = run([RONDELAY, os.path.join(work, name), os.path.join(serial, os.path.basename(name))] + PARAMETERS)
            assert r.returncode == 0, (name, r.stdout, r.stderr)

        remote = os.path.join(folder, "remote")
        r = remote_batch(needed["parallel"], config, work, remote, names)
        assert r.returncode == 0, ("the batch failed", r.returncode, r.stdout, r.stderr)
        for name in names:
            with open(os.path.join(serial, os.path.basename(name)), "rb") as f:
                expected = f.read()
            with open(os.path.join(work, "out", os.path.basename(name)), "rb") as f:
                got = f.read()
            assert got == expected, "%s: the remote output differs from the serial one" % name
        assert not os.path.exists(remote) or not os.listdir(remote), "--cleanup left files on the remote side"
        print("%d files converted remotely, each equal to its serial output" % len(names))

        # One bad file (a data line without a number) fails the batch.
        with open(os.path.join(work, "in", "plot05.dat"), "w", newline="") as f:
            f.write("1\r\n3\r\n1\r\nbad\r\n3\r\n")
        shutil.rmtree(os.path.join(work, "out"))
        r = remote_batch(needed["parallel"], config, work, remote, names)
        assert r.returncode != 0, ("a bad file must fail the batch", r.stdout, r.stderr)
        with open(os.path.join(work, "joblog")) as f:
            log = [line.split("\t") for line in f.read().splitlines()[1:]]
        failed = [row for row in log if row[6] != "0"]
        assert failed and all("plot05.dat" in row[-1] for row in failed), ("the failure is plot05's", log)
        print("the bad file failed the batch with exit status %d" % r.returncode)
    finally:
        if daemon is not None:
            if os.path.exists(os.path.join(folder, "ssh_config")):
                subprocess.run([needed["ssh"], "-F", os.path.join(folder, "ssh_config"), "-O", "exit", "batchhost"],
                               stdin=subprocess.DEVNULL, capture_output=True, timeout=LIMIT)
            stop(daemon)
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
