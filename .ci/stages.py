"""Continuous integration in stages, each of which installs what it needs and
runs alone on a fresh clone (started by .ci/run, which says how).

Usage: /usr/bin/python3 .ci/stages.py [STAGE ...]   (no stage: every one, in order)

Every stage is a function below, named in STAGES with the Debian packages it
needs; a stage installs those that are missing (asking the package mirror
only then), builds what it uses, the native reference binary included, and
fails on any failed step or skipped test. Independent suites and builds run
side by side, as many as the cores (os.sched_getaffinity, which honours
taskset) and the free memory (MemAvailable) allow, the cores shared among
them as make's and ctest's -j."""
import concurrent.futures
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "cmake"))
import presets  # noqa: E402 (cmake/presets.py, which reads the table of builds)

TABLE = presets.load_table()
ARCHITECTURES = list(TABLE["architectures"])
CROSS_COMPILERS = [f"g++-{row['triple']}" for row in TABLE["architectures"].values()]

# The README's test command ("Set-up on a fresh Debian 12 machine") is this
# line, which the checks stage finds there word for word; the debug stage
# runs the same packages and presets. Packages come without what they only
# recommend, here and in every stage: each list names all that its stage
# uses.
README_TEST_PACKAGES = ("cmake make g++ libgtest-dev libgmock-dev groff-base valgrind ffmpeg imagemagick "
                        "graphicsmagick python3-numpy python3-opencv opencolorio-tools").split()
README_TEST_COMMAND = ("apt-get update && apt-get install -y --no-install-recommends "
                       f"{' '.join(README_TEST_PACKAGES)} && "
                       'cmake --preset debug && cmake --build --preset debug -j "$(nproc)" && '
                       'ctest --preset debug -j "$(nproc)"')

BUILDING = ["cmake", "make", "ccache"]
# What the suites on Linux need: the readers, valgrind, the manual's
# renderer, git for the source archive's test.
SUITE_PACKAGES = README_TEST_PACKAGES + ["git"]
# The native suites add clang 14 with its sanitizer runtimes and libc++, and
# GoogleTest's source for the libc++ build.
NATIVE_PACKAGES = SUITE_PACKAGES + ["clang", "libclang-rt-14-dev", "libc++-14-dev", "libc++abi-14-dev",
                                    "googletest"]
WINDOWS_PACKAGES = ["cmake", "make", "g++-mingw-w64-x86-64", "googletest", "groff-base", "wine", "wine64"]
# What checks the release packages (tests/packages_test.sh).
PACKAGE_CHECK_PACKAGES = ["dpkg-dev", "lintian", "devscripts", "man-db"]
ARCHITECTURE_PACKAGES = ([p for p in SUITE_PACKAGES if p != "valgrind"] + ["googletest", "qemu-user"] +
                         PACKAGE_CHECK_PACKAGES + CROSS_COMPILERS)
PACKAGES_PACKAGES = ["cmake", "make", "g++", "groff-base", "git", "unzip", "g++-mingw-w64-x86-64", "wine",
                     "wine64"] + PACKAGE_CHECK_PACKAGES
# WebAssembly's toolchain, GoogleTest's source, Node and npm, Debian's
# Chromium for the page's test, binaryen and pngcheck.
WASM_PACKAGES = ["cmake", "make", "g++", "clang-14", "lld-14", "wasi-libc", "libc++-14-dev-wasm32",
                 "libc++abi-14-dev-wasm32", "libclang-rt-14-dev-wasm32", "googletest", "nodejs", "npm", "chromium",
                 "binaryen", "pngcheck"]
FUZZ_PACKAGES = ["cmake", "make", "clang", "libclang-rt-14-dev", "git"]
CHECK_PACKAGES = ["shellcheck", "clang-format-14"]

# A compile job takes up to COMPILE_MIB; a suite's heaviest test writes a
# 1.5 GiB row and holds its 784 MB of output, which with the rest of the
# suite is SUITE_MIB. A byte identity check runs one program at a time,
# `24 1` the largest: its 1.5 GiB row, under qemu-user's own few MiB, and
# the check hashes what arrives, so IDENTITY_MIB.
COMPILE_MIB = 768
SUITE_MIB = 3072
IDENTITY_MIB = 2048
CORES = len(os.sched_getaffinity(0))
LOGS = tempfile.mkdtemp(prefix="ci-logs-")
REFERENCE = "build/release/tuplegen"
# Builds of one run compile many files alike: a static build and the dynamic
# one beside it, a package's build and its tarball's, share every object but
# the program's link and the tests that start it. ccache compiles each once;
# its cache is in the clone's build folder, empty on a fresh clone, so it
# only ever gives what this run compiled already.
ENVIRONMENT = dict(os.environ, TUPLEGEN_REQUIRE_READERS="1", DEBIAN_FRONTEND="noninteractive",
                   CMAKE_C_COMPILER_LAUNCHER="ccache", CMAKE_CXX_COMPILER_LAUNCHER="ccache",
                   CCACHE_DIR=os.path.join(ROOT, "build", "ccache"), CCACHE_BASEDIR=ROOT, CCACHE_NOHASHDIR="1",
                   CCACHE_MAXSIZE="8G", CMAKE_BUILD_PARALLEL_LEVEL=str(CORES))


class Failure(Exception):
    pass


def say(text):
    print(text, flush=True)


def free_mib():
    with open("/proc/meminfo", encoding="ascii") as meminfo:
        for line in meminfo:
            if line.startswith("MemAvailable:"):
                return int(line.split()[1]) // 1024
    return 0


def at_once(count, mib):
    """How many of COUNT tasks of MIB MiB each run side by side: no more
    than the cores, nor than the free memory holds; at least one."""
    return max(1, min(count, CORES, free_mib() // mib))


def jobs_for(width, mib=COMPILE_MIB):
    """The -j that each of WIDTH tasks side by side may take, a job needing
    MIB MiB: twice each one's share of the cores, so that the cores stay
    busy once only the longest task is left, but no more than the cores nor
    than memory holds."""
    return max(1, min(-(-2 * CORES // width), CORES, free_mib() // (width * mib)))


def run(command, log, shell=False, cwd=ROOT, tail=60):
    """Runs COMMAND with its output appended to LOG; on failure shows the
    log's end and raises Failure."""
    with open(log, "a", encoding="utf-8") as output:
        output.write(f"$ {command if shell else shlex.join(command)}\n")
        output.flush()
        status = subprocess.run(command, shell=shell, cwd=cwd, env=ENVIRONMENT, stdout=output,
                                stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, check=False).returncode
    if status != 0:
        with open(log, encoding="utf-8", errors="replace") as output:
            lines = output.read().splitlines()
        say("\n".join(lines[-tail:]))
        raise Failure(f"{command if shell else shlex.join(command)} failed (log: {log})")


def shown(command):
    """Runs COMMAND with its output shown; raises Failure if it fails."""
    status = subprocess.run(command, cwd=ROOT, env=ENVIRONMENT, stdin=subprocess.DEVNULL, check=False).returncode
    if status != 0:
        raise Failure(f"{shlex.join(command)} failed")


def installed(package):
    answer = subprocess.run(["dpkg-query", "-W", "-f=${Status}", package], capture_output=True, text=True,
                            check=False)
    return "install ok installed" in answer.stdout


UPDATED = []


def install(packages):
    """Installs those of PACKAGES that are missing, without what they only
    recommend (node and npm count as present where the machine has them on
    PATH)."""
    missing = [p for p in dict.fromkeys(packages)
               if not (p in ("nodejs", "npm") and shutil.which(p.replace("nodejs", "node")))
               and not installed(p)]
    if not missing:
        return
    say(f"installing {' '.join(missing)}")
    lock = ["-o", "DPkg::Lock::Timeout=1200"]
    if not UPDATED:
        shown(["apt-get", *lock, "update"])
        UPDATED.append(True)
    shown(["apt-get", *lock, "install", "-y", "--no-install-recommends", *missing])


def no_skips(log):
    with open(log, encoding="utf-8", errors="replace") as output:
        skipped = [line for line in output if "Skipped" in line]
    if skipped:
        say("".join(skipped))
        raise Failure(f"a test was skipped, but CI installs everything the tests need (log: {log})")


def build(preset, jobs, log=None):
    log = log or os.path.join(LOGS, f"{preset}.log")
    run(["cmake", "--preset", preset], log)
    run(["cmake", "--build", "--preset", preset, "-j", str(jobs)], log)


def suite(preset, jobs, before_tests=None):
    """Configures, builds and tests PRESET with JOBS jobs (calling
    BEFORE_TESTS, if given, between the two); says how long each step
    took."""
    log = os.path.join(LOGS, f"{preset}.log")
    start = time.monotonic()
    build(preset, jobs, log)
    if before_tests:
        before_tests()
    built = time.monotonic()
    run(["ctest", "--preset", preset, "-j", str(jobs)], log, tail=40)
    no_skips(log)
    with open(log, encoding="utf-8", errors="replace") as output:
        count = re.findall(r"^100% tests passed, 0 tests failed out of (\d+)$", output.read(), re.M)
    say(f"{preset}: built in {built - start:.0f} s, tested in {time.monotonic() - built:.0f} s, "
        f"{count[-1] if count else '?'} tests passed")


def side_by_side(what, task, items, mib):
    """Runs TASK(item, jobs) for every item, as many at once as the machine
    holds, the cores shared among them; fails if any of them fails, once
    all have ended."""
    items = list(items)
    width = at_once(len(items), mib)
    jobs = jobs_for(width)
    say(f"{what}: {len(items)} of them, {width} at once, {jobs} jobs each")
    failures = []
    with concurrent.futures.ThreadPoolExecutor(width) as pool:
        for future in [pool.submit(task, item, jobs) for item in items]:
            try:
                future.result()
            except Failure as failure:
                failures.append(str(failure))
    if failures:
        raise Failure("; ".join(failures))


def reference():
    """The native release build, which the other builds are compared with."""
    build("release", jobs_for(1))


def pack(preset):
    run(["cpack", "--preset", preset], os.path.join(LOGS, f"pack-{preset}.log"), tail=40)


def version():
    with open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8") as top:
        return re.search(r"^project\(tuplegen VERSION ([0-9.]+) ", top.read(), re.M).group(1)


def logged(command, name, lines=3):
    """Runs COMMAND with its output in a log of its own, then shows the
    log's last LINES lines (all of it if it fails)."""
    log = os.path.join(LOGS, f"{name}.log")
    run(command, log, tail=200)
    with open(log, encoding="utf-8", errors="replace") as output:
        say("\n".join(output.read().splitlines()[-lines:]))


def check_packages(build_folder, jobs=1):
    logged(["sh", "tests/packages_test.sh", "build/packages", version(), build_folder, REFERENCE],
           f"packages-{os.path.basename(build_folder)}", lines=4)


def same_bytes(target, jobs=1):
    """Every output, message and status of TARGET as the native build's."""
    logged(["/usr/bin/python3", "tests/byte_identity.py", REFERENCE, target], f"identity-{os.path.basename(target.split('=')[0])}",
           lines=2)


# The stages.

def checks():
    """The shell scripts pass shellcheck, the code keeps its format, only the
    seam calls the operating system, the generated presets are what the
    table gives, and the README gives the test command that the debug stage
    runs."""
    shown(["sh", "-c", "shellcheck .ci/run tests/*.sh"])
    def sources(*folders):
        return [os.path.join(folder, name) for folder in folders if os.path.isdir(os.path.join(ROOT, folder))
                for name in sorted(os.listdir(os.path.join(ROOT, folder))) if name.endswith((".cpp", ".h"))]

    programs = sources("imagelib", "generator", "fold", "lut")
    shown(["clang-format-14", "--dry-run", "-Werror", *programs, *sources("tests", "tests/support", "tests/fuzz", "bench")])
    outside = [name for name in programs if not os.path.basename(name).startswith("platform_")]
    pattern = re.compile(r"#include <(unistd|fcntl|poll|io|windows)\.h>|#include <sys/|"
                         r"defined\((_WIN32|__linux__|__APPLE__|__unix__|__MINGW32__)")
    for name in outside:
        with open(os.path.join(ROOT, name), encoding="utf-8") as source:
            for number, line in enumerate(source, 1):
                if pattern.search(line):
                    raise Failure(f"{name}:{number}: an operating-system header or platform test outside "
                                  "imagelib/platform_*.cpp")
    shown(["/usr/bin/python3", "cmake/presets.py", "--check"])
    with open(os.path.join(ROOT, "README.md"), encoding="utf-8") as readme:
        if f"    {README_TEST_COMMAND}\n" not in readme.read():
            raise Failure(f"README.md does not give the test command that .ci/stages.py runs:\n    {README_TEST_COMMAND}")
    say("checks passed")


def debug():
    """The README's test command: the debug build and its tests."""
    jobs = jobs_for(1)
    suite("debug", jobs)


def native():
    """The suite again: optimised as users get it (the optimiser has been
    known to get code wrong that the debug build runs correctly), fully
    static as the x86-64 tarball, with clang 14, the POSIX seam without what
    only Linux offers (as macOS and the BSDs build it) with g++ and with
    clang and libc++, and under the sanitizers."""
    # The longest first, so that the last to end starts early.
    side_by_side("suites", suite, ["asan", "plain-posix-libcxx", "release-tests", "plain-posix", "clang", "release-static"],
                 SUITE_MIB)


def windows():
    """Windows, its tests under Wine. The Wine prefix is made first, in the
    build folder, before the tests start side by side (each would find it
    missing and make it at once); then one Wine server serves every test,
    kept running from the first to the last, where each run of wine would
    start and stop its own. Its helper processes (services.exe and the
    rest) are started with it, apart from any test, whose output pipe they
    would otherwise hold open as long as the server runs."""
    server = dict(ENVIRONMENT, WINEPREFIX=os.path.join(ROOT, "build/windows/wineprefix"), WINEDEBUG="-all",
                  WINEDLLOVERRIDES="mscoree,mshtml=")

    def start_wine():
        for command in (["wineboot", "-i"], ["wineserver", "-w"], ["wineserver", "-p"], ["wine", "wineboot"]):
            subprocess.run(command, env=server, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, check=True)

    try:
        suite("windows", jobs_for(1), start_wine)
    finally:
        subprocess.run(["wineserver", "-k"], env=server, stderr=subprocess.DEVNULL, check=False)


def architectures():
    """Every other architecture that Debian ships, one row each in
    cmake/builds.toml: cross-built and tested under qemu-user (32-bit x86
    natively, through its own loader), also linked fully statically as its
    tarball is; its Debian package and tarball made and checked; every
    build's bytes, messages and statuses against the native one."""
    # The static builds after the dynamic ones, and each tarball's build
    # after the package's, whose objects they share.
    suites = [f"linux-{arch}{static}" for static in ("", "-static") for arch in ARCHITECTURES]
    releases = [f"{kind}-{arch}" for kind in ("package", "tarball") for arch in ARCHITECTURES]
    reference()
    side_by_side("suites", suite, suites, SUITE_MIB)
    side_by_side("release builds", build, releases, COMPILE_MIB)
    # CPack empties a staging folder that every build of one kind shares.
    for preset in releases:
        pack(preset)
    side_by_side("package checks", check_packages, [f"build/package-{arch}" for arch in ARCHITECTURES], COMPILE_MIB)
    identical = [f"build/{kind}-{arch}" for arch in ARCHITECTURES for kind in ("linux", "tarball")]
    side_by_side("byte identity", same_bytes, identical, IDENTITY_MIB)


def packages():
    """The x86-64 Debian package and tarball, the Windows zip and the source
    archive, made and checked: the Debian package installed and removed,
    the tarball run where unpacked, the zip's program under Wine; the
    tarball's bytes against the native build."""
    reference()
    releases = ["package", "windows-package", "tarball"]
    side_by_side("release builds", build, releases, COMPILE_MIB)
    for preset in releases + ["source"]:
        pack(preset)
    check_packages("build/package")
    same_bytes("build/tarball")


def wasm():
    """WebAssembly (wasm32-wasi): the tests under Node; the module, its npm
    package and the palette page from their workflow; the module through its
    JavaScript host, and the package installed from its tarball under every
    Node from 18 on (fetched from npm into a cache folder), each against the
    native build; the module's bytes against the native build; the page in
    Debian's Chromium driven by puppeteer-core from the lockfile, from disk
    and from a server on 127.0.0.1."""
    reference()
    run(["cmake", "--workflow", "--preset", "wasm-module"], os.path.join(LOGS, "wasm-module.log"), tail=40)
    module = "node wasm/run_module.mjs build/wasm-module/tuplegen.wasm"
    tarballs = [f"build/wasm-module/{name}" for name in os.listdir(os.path.join(ROOT, "build/wasm-module"))
                if re.fullmatch(r"tuplegen-.*\.tgz", name)]
    page = f"build/wasm-module/tuplegen-{version()}.html"
    checks = {
        # The npm package's check, the tables under each Node (a few side by
        # side), is the longest: it starts first, beside the WASI suite.
        "npm-package": ["sh", "tests/npm_package_test.sh", *tarballs, REFERENCE, "build/node-versions"],
        "wasi": None,
        "wasm-end-to-end": ["/usr/bin/python3", "tests/wasm_end_to_end.py", REFERENCE, module],
        "identity-wasm32": ["/usr/bin/python3", "tests/byte_identity.py", REFERENCE, f"wasm32={module}"],
        "page": ["sh", "-c", "cd page && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund && cd .. && "
                 f"node page/test/browser_test.mjs {page} {REFERENCE} build/wasm-module/tuplegen-page.png"],
    }

    def check(name, jobs):
        if checks[name] is None:
            suite(name, jobs)
        else:
            logged(checks[name], name, lines=4)

    side_by_side("WebAssembly checks", check, list(checks), SUITE_MIB)


# The fuzzers (tests/fuzz/NAME_fuzzer.cpp), each with the folder of saved
# inputs it starts from and the longest input it makes: tuplegen's command
# line; tuplefold's image readers, its .cube reader and its whole run, whose
# inputs hold a Hald of level 3 or a .cube of size 8.
FUZZERS = [("command_line", "tests/fuzz/corpus", 4096), ("image_reader", "tests/fuzz/image_reader_corpus", 16384),
           ("cube_reader", "tests/fuzz/cube_reader_corpus", 16384), ("fold", "tests/fuzz/fold_corpus", 16384)]
FUZZ_SECONDS = 60
# Each fork's bound on memory: a header or a LUT_3D_SIZE may promise a table
# of 256^3 entries, which tuplefold allocates whole (up to 400 MB, with the
# sanitizers' own on top) before it finds the input short.
FUZZ_FORK_MIB = 2048


def fuzz():
    """Every fuzzer for a bounded time, side by side, from its saved inputs,
    the forks that the cores and memory allow shared among them (each fork
    may take FUZZ_FORK_MIB). Any crash, sanitizer report, leak, timeout or
    broken property fails the run and leaves the input that found it in the
    scratch folder."""
    build("fuzz", jobs_for(1))
    forks = max(1, at_once(CORES, FUZZ_FORK_MIB) // len(FUZZERS))
    scratch = tempfile.mkdtemp()

    def one(fuzzer):
        name, corpus, longest = fuzzer
        folder = os.path.join(scratch, name)
        shutil.copytree(os.path.join(ROOT, corpus), os.path.join(folder, "corpus"))
        log = os.path.join(folder, "fuzz.log")
        run([os.path.join(ROOT, f"build/fuzz/tests/{name}_fuzzer"), f"-fork={forks}",
             f"-max_total_time={FUZZ_SECONDS}", f"-max_len={longest}", f"-rss_limit_mb={FUZZ_FORK_MIB}",
             "-timeout=30", "-print_final_stats=1", f"-artifact_prefix={folder}/", "corpus"], log, cwd=folder)
        with open(log, encoding="utf-8", errors="replace") as output:
            total = re.findall(r"^#(\d+):", output.read(), re.M)
        return f"{name} {total[-1] if total else 0}"

    failures = []
    counts = []
    with concurrent.futures.ThreadPoolExecutor(len(FUZZERS)) as pool:
        for fuzzer, future in [(fuzzer, pool.submit(one, fuzzer)) for fuzzer in FUZZERS]:
            try:
                counts.append(future.result())
            except Failure:
                failures.append(fuzzer[0])
    if failures:
        raise Failure(f"the fuzzers {' '.join(failures)} found a fault; the input is in {scratch}")
    say(f"fuzzers, inputs in {FUZZ_SECONDS} s, {forks} forks each: {', '.join(counts)}")
    shutil.rmtree(scratch)


# Each stage, in the order a full run takes them, with what it needs.
STAGES = {
    "checks": (checks, CHECK_PACKAGES),
    "debug": (debug, BUILDING + SUITE_PACKAGES),
    "native": (native, BUILDING + NATIVE_PACKAGES),
    "windows": (windows, BUILDING + WINDOWS_PACKAGES),
    "architectures": (architectures, BUILDING + ARCHITECTURE_PACKAGES),
    "packages": (packages, BUILDING + PACKAGES_PACKAGES),
    "wasm": (wasm, BUILDING + WASM_PACKAGES),
    "fuzz": (fuzz, BUILDING + FUZZ_PACKAGES),
}


def main(names):
    unknown = [name for name in names if name not in STAGES]
    if unknown:
        say(f"no stage {' '.join(unknown)}; the stages are: {' '.join(STAGES)}")
        return 2
    start = time.monotonic()
    times = []
    failed = []
    # Every stage runs, after a failed one too, so that one run shows every
    # fault.
    for name in names or list(STAGES):
        function, needs = STAGES[name]
        began = time.monotonic()
        say(f"== {name}")
        try:
            install(needs)
            function()
        except Exception as failure:  # pylint: disable=broad-except (the other stages still run)
            say(f"== {name} FAILED after {time.monotonic() - began:.0f} s: {failure}")
            failed.append(name)
            times.append(f"{name} {time.monotonic() - began:.0f} s (failed)")
            continue
        times.append(f"{name} {time.monotonic() - began:.0f} s")
        say(f"== {name} passed in {time.monotonic() - began:.0f} s")
    summary = f"in {time.monotonic() - start:.0f} s ({', '.join(times)})"
    if shutil.which("ccache"):
        stats = subprocess.run(["ccache", "--show-stats"], env=ENVIRONMENT, capture_output=True, text=True,
                               check=False).stdout
        counts = [line.strip() for line in stats.splitlines() if re.match(r"\s*(Hits|Misses):", line)]
        if counts:
            say("ccache: " + "; ".join(counts))
    if failed:
        say(f"CI FAILED in stages {' '.join(failed)} (logs: {LOGS}) {summary}")
        return 1
    shutil.rmtree(LOGS)
    say(f"CI passed {summary}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
