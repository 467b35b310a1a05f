"""A scratch copy of the demo board for the browser and iCalendar tests.

Imported by the test scripts beside it; the board lives in a temporary
directory that the caller removes.
"""
import os
import shutil
import subprocess


def make_demo_board(dayvex_db, demo_source, board):
    """Copies DAYVEX.INI and the screens, and imports DAYVEX.TXT."""
    shutil.copy(os.path.join(demo_source, "DAYVEX.INI"), board)
    shutil.copytree(os.path.join(demo_source, "SCREENS"),
                    os.path.join(board, "SCREENS"))
    os.mkdir(os.path.join(board, "DISPLAY"))
    subprocess.run([dayvex_db, "import",
                    os.path.join(demo_source, "DAYVEX.TXT"), "DAYVEX.DAT"],
                   cwd=board, check=True, stdout=subprocess.DEVNULL)


def require_debian_package(package, probe):
    """Stops the test when `probe()` is false: tests use what is installed
    and never install anything; scripts/setup-deps.sh does."""
    if not probe():
        raise SystemExit(f"{package} is missing: run scripts/setup-deps.sh "
                         f"(or apt-get install {package})")


def require_program(name):
    """Stops the test when the program `name` (from the Debian package of
    the same name) is not on PATH."""
    require_debian_package(name, lambda: shutil.which(name))


FAKETIME_LIBRARIES = [
    "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1",
    "/usr/lib/aarch64-linux-gnu/faketime/libfaketime.so.1",
    "/usr/lib/faketime/libfaketime.so.1",
]


def faketime_prefix(date):
    """Kept for callers: the date now travels in faketime_environment."""
    return []


def faketime_environment(date="2026-12-30"):
    """The environment that runs a program on `date` through libfaketime's
    preload (as the C++ tests do: the faketime command's shared semaphore
    can clash with one left by a killed run). A sanitizer build must accept
    the preloaded library ahead of its runtime."""
    env = dict(os.environ)
    library = next((p for p in FAKETIME_LIBRARIES if os.path.exists(p)), None)
    if library is None:
        raise SystemExit("libfaketime not found (apt-get install faketime)")
    env["LD_PRELOAD"] = library
    env["FAKETIME"] = f"@{date} 00:01:00"
    env["FAKETIME_DONT_RESET"] = "1"
    options = env.get("ASAN_OPTIONS", "")
    env["ASAN_OPTIONS"] = (options + ":" if options else "") + \
        "verify_asan_link_order=0"
    return env
