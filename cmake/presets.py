"""Writes cmake/presets_generated.json, the presets that are rows of the
table of per-architecture builds (cmake/builds.toml), or with --check fails
if the committed file is not what the table gives.

Usage: /usr/bin/python3 cmake/presets.py [--check]

CMakePresets.json, written by hand, includes the generated file beside the
hidden presets that both inherit (cmake/presets_shared.json): CMake lets a
preset inherit only from its own file or from one that the file includes,
so the generated file includes the shared one too.

Each architecture row gives a hidden base, arch-ARCH, with the cross
toolchain and the row's values as cache variables; each kind row gives, for
every architecture, a configure and a build preset, and a test preset where
the kind runs the tests, or a package and a workflow preset where it makes a
release archive."""
import json
import os
import sys
import tomllib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TABLE = os.path.join(ROOT, "cmake", "builds.toml")
OUTPUT = os.path.join(ROOT, "cmake", "presets_generated.json")
PRESETS = os.path.join(ROOT, "CMakePresets.json")
# The generated file's schema version (CMake 3.25's; 4 is the first with
# include) and what it includes, relative to itself.
VERSION = 6
SHARED = "presets_shared.json"
SECTIONS = ["configurePresets", "buildPresets", "testPresets", "packagePresets", "workflowPresets"]
WIDTH = 100


def load_table(path=TABLE):
    with open(path, "rb") as table:
        return tomllib.load(table)


def runner(row):
    if "emulator" in row:
        return f"under {row['emulator']}"
    return "run natively through its loader"


def rows(table):
    """The generated presets, section by section."""
    made = {section: [] for section in SECTIONS}
    for arch, row in table["architectures"].items():
        variables = {"TUPLEGEN_TRIPLE": row["triple"], "TUPLEGEN_PROCESSOR": row["processor"],
                     "TUPLEGEN_DEB_ARCH": arch}
        if "emulator" in row:
            variables["TUPLEGEN_QEMU_NAME"] = row["emulator"]
        else:
            variables["TUPLEGEN_LOADER"] = row["loader"]
        if "static_base" in row:
            variables["TUPLEGEN_STATIC_BASE"] = row["static_base"]
        made["configurePresets"].append(
            {"name": f"arch-{arch}", "hidden": True, "inherits": "cross", "cacheVariables": variables})
        words = dict(row, arch=arch, runner=runner(row))
        for pattern, kind in table["kinds"].items():
            name = pattern.format(arch=arch)
            inherits = kind.get("inherits", []) + [f"arch-{arch}"]
            made["configurePresets"].append({"name": name, "inherits": inherits[0] if len(inherits) == 1 else inherits,
                                             "displayName": kind["about"].format(**words)})
            made["buildPresets"].append({"name": name, "configurePreset": name})
            if kind.get("tests"):
                made["testPresets"].append({"name": name, "inherits": "test-base", "configurePreset": name})
            if "package" in kind:
                made["packagePresets"].append({"name": name, "inherits": "to-packages", "configurePreset": name,
                                               "generators": [kind["package"]]})
                made["workflowPresets"].append({"name": name, "steps": [
                    {"type": "configure", "name": name}, {"type": "build", "name": name},
                    {"type": "package", "name": name}]})
    return made


def presets(table):
    # JSON holds no comments; CMake ignores what a vendor's field says.
    note = "Made by cmake/presets.py from cmake/builds.toml: change the table and run the script, not this file."
    return {"version": VERSION, "vendor": {"tuplegen": {"generated": note}}, "include": [SHARED], **rows(table)}


def dump(value, indent=0, lead=0):
    """JSON with an object or list on one line where it fits in WIDTH
    columns (after LEAD columns of its key), else one item a line, two
    spaces in from its parent."""
    inline = json.dumps(value, ensure_ascii=False)
    if not isinstance(value, (dict, list)) or indent + lead + len(inline) + 1 <= WIDTH or not value:
        return inline
    inner = " " * (indent + 2)
    if isinstance(value, dict):
        items = [f"{inner}{json.dumps(key)}: {dump(item, indent + 2, len(json.dumps(key)) + 2)}"
                 for key, item in value.items()]
        return "{\n" + ",\n".join(items) + "\n" + " " * indent + "}"
    items = [inner + dump(item, indent + 2) for item in value]
    return "[\n" + ",\n".join(items) + "\n" + " " * indent + "]"


def included():
    """Whether CMakePresets.json includes the generated file."""
    with open(PRESETS, encoding="utf-8") as source:
        return os.path.relpath(OUTPUT, ROOT) in json.load(source).get("include", [])


def main(arguments):
    generated = dump(presets(load_table())) + "\n"
    if arguments == ["--check"]:
        with open(OUTPUT, encoding="utf-8") as committed:
            if committed.read() != generated:
                print("cmake/presets_generated.json is not what cmake/builds.toml gives: "
                      "run /usr/bin/python3 cmake/presets.py and commit the result")
                return 1
        if not included():
            print("CMakePresets.json does not include cmake/presets_generated.json")
            return 1
        return 0
    if arguments:
        print(__doc__.split("\n\n")[1])
        return 2
    with open(OUTPUT, "w", encoding="utf-8") as output:
        output.write(generated)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
