"""Runs tuplefold's program tests (fold_test.py) on the WebAssembly module,
started under Node through the project's WASI host, with tuplegen's module
making the rows: every case of the table but those that need what WASI
lacks, and in their place what the host does instead.

- A file named on the command line: the module is given no folders, so it
  reads standard input only; a name gets "Capabilities insufficient".
- A reader that leaves early: WASI has no signals; the host ends the
  program at once with status 141, as a shell reports a death by SIGPIPE,
  whether or not the caller ignores SIGPIPE.

Usage: wasi_fold_test.py TUPLEFOLD TUPLEGEN (each a command that runs the
module)"""
import subprocess
import sys
import unittest

import fold_test

LEFT_OUT = {
    "test_a_named_file_standard_input_and_a_dash_read_alike",
    "test_a_reader_that_leaves_early_ends_it_by_sigpipe_or_with_the_error",
}
NAMED_FILE = "/nonexistent/row.pam"


class WasiHost(unittest.TestCase):
    def test_a_named_file_is_refused_for_want_of_a_folder(self):
        result = fold_test.fold([NAMED_FILE])
        self.assertEqual((result.returncode, result.stdout), (1, b""))
        self.assertEqual(result.stderr, f"tuplefold: Can't open the input file '{NAMED_FILE}': "
                                        "Capabilities insufficient\n".encode())

    def test_a_reader_that_leaves_early_ends_it_with_status_141(self):
        row = fold_test.tuplegen("-tupletype", "RGB", "3", "63")
        for arguments in ([], ["-hald"], ["-cube"]):
            with self.subTest(arguments=arguments):
                reader = subprocess.Popen(["head", "-c", "10"], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL)
                program = subprocess.Popen([fold_test.TUPLEFOLD, *arguments], stdin=subprocess.PIPE,
                                           stdout=reader.stdin, stderr=subprocess.PIPE)
                reader.stdin.close()
                try:
                    program.stdin.write(row)
                except BrokenPipeError:
                    pass
                program.stdin.close()
                errors = program.stderr.read()
                self.assertEqual((program.wait(), errors), (141, b""))
                reader.wait()


def suite():
    """Every test of fold_test.py but those left out, then the host's."""
    loader = unittest.TestLoader()
    tests = unittest.TestSuite()

    def add(group):
        for test in group:
            if isinstance(test, unittest.TestSuite):
                add(test)
            elif test.id().rsplit(".", 1)[-1] not in LEFT_OUT:
                tests.addTest(test)

    add(loader.loadTestsFromModule(fold_test))
    tests.addTests(loader.loadTestsFromTestCase(WasiHost))
    return tests


if __name__ == "__main__":
    # The table's named file can't be opened here, and is checked above.
    fold_test.Refusals.CASES = [case for case in fold_test.Refusals.CASES if NAMED_FILE not in case[0]]
    sys.exit(0 if unittest.TextTestRunner(verbosity=2).run(suite()).wasSuccessful() else 1)
