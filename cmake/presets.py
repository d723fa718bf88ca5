"""Writes CMakePresets.json from the table of per-architecture builds
(cmake/builds.toml) and the presets that are no row of it
(cmake/presets_by_hand.json), or with --check fails if the committed file
is not what they give.

Usage: /usr/bin/python3 cmake/presets.py [--check]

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
BY_HAND = os.path.join(ROOT, "cmake", "presets_by_hand.json")
OUTPUT = os.path.join(ROOT, "CMakePresets.json")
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


def presets(table, by_hand):
    document = dict(by_hand)
    generated = rows(table)
    for section in SECTIONS:
        document[section] = by_hand.get(section, []) + generated[section]
    return document


def dump(value, indent=0):
    """JSON with an object or list on one line where it fits in WIDTH
    columns, else one item a line."""
    inline = json.dumps(value, ensure_ascii=False)
    if not isinstance(value, (dict, list)) or indent + len(inline) + 1 <= WIDTH or not value:
        return inline
    inner = " " * (indent + 2)
    if isinstance(value, dict):
        items = [f"{inner}{json.dumps(key)}: {dump(item, indent + 2 + len(json.dumps(key)) + 2)}"
                 for key, item in value.items()]
        return "{\n" + ",\n".join(items) + "\n" + " " * indent + "}"
    items = [inner + dump(item, indent + 2) for item in value]
    return "[\n" + ",\n".join(items) + "\n" + " " * indent + "]"


def main(arguments):
    with open(BY_HAND, encoding="utf-8") as source:
        by_hand = json.load(source)
    text = dump(presets(load_table(), by_hand)) + "\n"
    if arguments == ["--check"]:
        with open(OUTPUT, encoding="utf-8") as committed:
            if committed.read() != text:
                print("CMakePresets.json is not what cmake/builds.toml and cmake/presets_by_hand.json give: "
                      "run /usr/bin/python3 cmake/presets.py and commit the result")
                return 1
        return 0
    if arguments:
        print(__doc__.split("\n\n")[1])
        return 2
    with open(OUTPUT, "w", encoding="utf-8") as output:
        output.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
