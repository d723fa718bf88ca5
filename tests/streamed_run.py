"""One run of a program whose standard output is hashed as it arrives,
never held: the checks run rows of hundreds of megabytes (a row past 2 GiB
among them), several side by side."""
import hashlib
import subprocess
import tempfile
import threading

TIMEOUT_SECONDS = 600


def run_hashed(command, data=None, stderr=subprocess.PIPE, environment=None):
    """Exit status, the output's length and SHA-256, and standard error (b""
    when it goes elsewhere) of COMMAND given DATA on standard input (or
    /dev/null). A run past TIMEOUT_SECONDS is killed, and raises
    subprocess.TimeoutExpired."""
    with tempfile.TemporaryFile() as given:
        if data is not None:
            given.write(data)
            given.seek(0)
        process = subprocess.Popen(command, stdin=given if data is not None else subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=stderr, env=environment)
    timer = threading.Timer(TIMEOUT_SECONDS, process.kill)
    timer.start()
    errors = []
    if process.stderr:
        gather = threading.Thread(target=lambda: errors.append(process.stderr.read()))
        gather.start()
    digest, length = hashlib.sha256(), 0
    try:
        while chunk := process.stdout.read(1 << 20):
            digest.update(chunk)
            length += len(chunk)
        process.stdout.close()
        if process.stderr:
            gather.join()
            process.stderr.close()
        status = process.wait()
    finally:
        timed_out = not timer.is_alive()
        timer.cancel()
    if timed_out:
        raise subprocess.TimeoutExpired(command, TIMEOUT_SECONDS)
    return status, length, digest.hexdigest(), b"".join(errors)
