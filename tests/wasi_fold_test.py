"""Runs tuplefold's program tests (fold_test.py) and its tests of every LUT
form read and written (lut_conversion_test.py) on the WebAssembly module,
started under Node through the project's WASI host, with tuplegen's module
making the rows: every case of the tables but those that need what WASI
lacks, and in their place what the host does instead.

- A file named on the command line: the module is given no folders, so it
  reads standard input only; a name, of a file that is there or not, gets
  a message that says so and how to give the file instead. Where the LUT
  tests read a .cube from a named file, the module is given that file on
  standard input, as its users give it.
- A reader that leaves early: WASI has no signals; the host ends the
  program at once with status 141, as a shell reports a death by SIGPIPE,
  whether or not the caller ignores SIGPIPE.

Usage: wasi_fold_test.py TUPLEFOLD TUPLEGEN (each a command that runs the
module)"""
import os
import pty
import subprocess
import sys
import tempfile
import time
import tty
import unittest

import fold_test
import lut_conversion_test

LEFT_OUT = {
    "test_a_named_file_standard_input_and_a_dash_read_alike",
    "test_a_failed_open_or_read_gives_the_input_and_the_reason",
    "test_a_reader_that_leaves_early_ends_it_by_sigpipe_or_with_the_error",
}
NAMED_FILE = "/nonexistent/row.pam"


class WasiHost(unittest.TestCase):
    def test_a_named_file_is_refused_with_the_way_to_give_it(self):
        row = fold_test.tuplegen("3", "3")
        with tempfile.TemporaryDirectory() as folder:
            there = os.path.join(folder, "row.pam")
            with open(there, "wb") as file:
                file.write(row)
            for arguments, name in (([NAMED_FILE], NAMED_FILE), ([there], there), (["-cube", "row.pam"], "row.pam")):
                with self.subTest(arguments=arguments):
                    result = fold_test.fold(arguments, row, cwd=folder)
                    self.assertEqual((result.returncode, result.stdout), (1, b""))
                    self.assertEqual(result.stderr.decode(), f"tuplefold: Can't open the input file '{name}': "
                                     f"tuplefold reads standard input only here: give the file as tuplefold < {name}\n")

    def test_a_reader_that_leaves_early_ends_it_with_status_141(self):
        row = fold_test.tuplegen("-tupletype", "RGB", "3", "63")
        for arguments in ([], ["-hald"], ["-cube"]):
            with self.subTest(arguments=arguments):
                self.assertEqual(fold_test.into_early_leaver(arguments, row), (141, b""))

    def test_a_stalled_non_blocking_standard_input_is_waited_for_asleep(self):
        """A parent may leave a pipe or a terminal non-blocking: while nothing
        comes, the host waits in the kernel, not in a loop of short sleeps
        (each of which is a wake-up of the program's thread: some 300 over
        the stall), and reads the whole image once it comes. The terminal
        is raw, so that it passes bytes as they are."""
        raster = bytes([13, 10, 26, 0, 255, 10, 13, 1, 2, 3, 4, 5, 6, 7, 8, 9])
        for kind in ("pipe", "terminal"):
            with self.subTest(kind=kind):
                if kind == "pipe":
                    reader, writer = os.pipe()
                else:
                    writer, reader = pty.openpty()
                    tty.setraw(reader)
                os.set_blocking(reader, False)
                program = subprocess.Popen([fold_test.TUPLEFOLD], stdin=reader, stdout=subprocess.PIPE,
                                           stderr=subprocess.PIPE)
                os.close(reader)
                os.write(writer, fold_test.header(16, 1, 1, 255))
                time.sleep(STARTED_SECONDS)
                before = wake_ups(program.pid)
                time.sleep(STALL_SECONDS)
                after = wake_ups(program.pid)
                os.write(writer, raster)
                if kind == "pipe":
                    os.close(writer)
                # The terminal is closed once the program has read its 16
                # tuples, which it does without waiting for an end.
                out, errors = program.communicate(timeout=60)
                if kind == "terminal":
                    os.close(writer)
                self.assertEqual((program.returncode, out, errors),
                                 (0, fold_test.header(4, 4, 1, 255) + raster, b""))
                if before is None or after is None:
                    self.skipTest("no /proc here to count the program's wake-ups")
                self.assertLess(after - before, 30, "wake-ups of the program's thread while its input stalled")


# How long the module takes to start, at most, and how long the input then
# stalls.
STARTED_SECONDS = 1.0
STALL_SECONDS = 1.5


def wake_ups(pid):
    """How many times the process's main thread has given up the processor
    of its own accord (slept, waited), or None without /proc."""
    try:
        with open(f"/proc/{pid}/task/{pid}/status", encoding="ascii") as status:
            for line in status:
                if line.startswith("voluntary_ctxt_switches:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


def named_file_on_standard_input(arguments, data=b""):
    """lut_conversion_test's run of tuplefold, a file named last given on
    standard input instead: tuplefold < FILE."""
    if arguments and not data and os.path.isfile(arguments[-1]):
        with open(arguments[-1], "rb") as file:
            return FOLD_WITH_NAMES(arguments[:-1], file.read())
    return FOLD_WITH_NAMES(arguments, data)


FOLD_WITH_NAMES = lut_conversion_test.fold


def suite():
    """Every test of fold_test.py and lut_conversion_test.py but those left
    out, then the host's."""
    loader = unittest.TestLoader()
    tests = unittest.TestSuite()

    def add(group):
        for test in group:
            if isinstance(test, unittest.TestSuite):
                add(test)
            elif test.id().rsplit(".", 1)[-1] not in LEFT_OUT:
                tests.addTest(test)

    add(loader.loadTestsFromModule(fold_test))
    add(loader.loadTestsFromModule(lut_conversion_test))
    tests.addTests(loader.loadTestsFromTestCase(WasiHost))
    return tests


if __name__ == "__main__":
    # The table's named file can't be opened here, and is checked above.
    fold_test.Refusals.CASES = [case for case in fold_test.Refusals.CASES if NAMED_FILE not in case[0]]
    lut_conversion_test.fold = named_file_on_standard_input
    sys.exit(0 if unittest.TextTestRunner(verbosity=2).run(suite()).wasSuccessful() else 1)
