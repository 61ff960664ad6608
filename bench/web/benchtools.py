"""What the web benches share: the build they measure, a process's CPU, a free port."""
import os, socket

TICK = os.sysconf("SC_CLK_TCK")


def build_type(bin_dir):
    try:
        for line in open(os.path.join(bin_dir, "..", "CMakeCache.txt")):
            if line.startswith("CMAKE_BUILD_TYPE:"):
                return line.split("=", 1)[1].strip()
    except OSError:
        pass
    return "unknown"


def cpu_seconds(pid):
    """User and system time of the whole process so far."""
    f = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return (int(f[11]) + int(f[12])) / TICK


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    p = s.getsockname()[1]
    s.close()
    return p
