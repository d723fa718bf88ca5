"""Draws bench/run --sweep's figures: wall time and peak memory against
output bytes, log-log, one line per program (tuplegen's -quiet and default
runs), the design floor (what any program of tuplegen's design must spend)
and the strict pipe floor (the bytes alone) as the lower bounds of time.

Usage: plot_sweep.py SWEEP.CSV OUT.PNG"""
import csv
import platform
import sys
from datetime import date

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

STYLE = {
    "tuplegen": dict(color="tab:blue", marker="o", linewidth=2),
    "NumPy": dict(color="tab:orange", marker="s"),
    "ImageMagick": dict(color="tab:green", marker="^"),
    "design floor": dict(color="black", linestyle="-.", marker="x"),
    "pipe floor": dict(color="grey", linestyle="--", marker="."),
    "default run, messages to /dev/null": dict(color="tab:purple", marker="D", linewidth=2),
    "floor with messages, to /dev/null": dict(color="dimgrey", linestyle=":", marker="+"),
}
# Of the default run's places, the plot draws /dev/null; the CSV has them all,
# and the plain floor and an earlier build beside this one (--against).
LEFT_OUT = ("to a file", "to a terminal")
LEFT_OUT_PROGRAMS = ("plain design floor", "earlier tuplegen", "earlier default run, messages to /dev/null")
LABELS = {
    "tuplegen": "tuplegen -quiet",
    "design floor": "design floor: the row in memory, stored once, encoded by packs and written",
    "pipe floor": "strict pipe floor: the bytes alone",
    "default run, messages to /dev/null": "tuplegen without -quiet, messages into /dev/null",
    "floor with messages, to /dev/null": "design floor with the same messages",
}
# Lower bounds of time only: their memory is not a program's to compare.
FLOORS = ("design floor", "pipe floor", "floor with messages, to /dev/null")


def machine():
    """The processor and memory of this machine, for the plot's title."""
    model, cores, memory = platform.machine(), 0, ""
    try:
        with open("/proc/cpuinfo") as info:
            for line in info:
                if line.startswith("model name") and model == platform.machine():
                    model = line.split(":", 1)[1].strip()
                cores += line.startswith("processor")
        with open("/proc/meminfo") as info:
            memory = f", {int(info.readline().split()[1]) / 1024 / 1024:.0f} GiB"
    except OSError:
        pass
    return f"{model}, {cores} CPUs{memory}, Linux {platform.release()}"


def main(source, target):
    series = {}
    shapes = {}
    with open(source) as rows:
        for row in csv.DictReader(rows):
            size = int(row["output_bytes"])
            series.setdefault(row["program"], []).append((size, float(row["wall_s"]), int(row["peak_kib"]) / 1024))
            shapes[size] = row["shape"]

    figure, (time_axis, memory_axis) = plt.subplots(1, 2, figsize=(11, 4.8))
    for name, points in series.items():
        if name.endswith(LEFT_OUT) or name in LEFT_OUT_PROGRAMS:
            continue
        points.sort()
        sizes = [p[0] for p in points]
        time_axis.plot(sizes, [p[1] for p in points], label=LABELS.get(name, name), **STYLE.get(name, {}))
        if name not in FLOORS:
            memory_axis.plot(sizes, [p[2] for p in points], label=LABELS.get(name, name), **STYLE.get(name, {}))
    for size, shape in shapes.items():
        time_axis.annotate(shape, (size, 0), xycoords=("data", "axes fraction"), xytext=(0, 3),
                           textcoords="offset points", fontsize=7, rotation=90, color="dimgrey")

    for axis in (time_axis, memory_axis):
        axis.set_xscale("log")
        axis.set_yscale("log")
        axis.set_xlabel("output bytes (image into /dev/null)")
        axis.grid(True, which="major", alpha=0.3)
        axis.legend(fontsize=8, loc="upper left")
    time_axis.set_ylabel("median wall time (s)")
    time_axis.set_title("time")
    memory_axis.set_ylabel("peak resident memory (MiB)")
    memory_axis.set_title("memory")
    figure.suptitle(f"bench/run --sweep on {date.today().isoformat()}: {machine()}", fontsize=9)
    figure.tight_layout()
    figure.savefig(target, dpi=80)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
