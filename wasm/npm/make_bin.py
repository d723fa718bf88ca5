#!/usr/bin/python3
"""Makes a command of the npm package as one CommonJS file: the WASI host,
the Node host and the command's own module joined, their imports of each
other dropped, Node's modules required. Node loads one CommonJS file
without its ES module loader, which saves about a fifth of a small run's
time. A second command of the package is one more --entry.

Usage: make_bin.py --entry wasm/tuplegen.mjs --output DIR/tuplegen.cjs
"""

import argparse
import pathlib
import re
import sys

HERE = pathlib.Path(__file__).resolve().parent.parent
# The host's modules, each before those that use it.
HOST = ["wasi_host.mjs", "node_host.mjs"]

LOCAL_IMPORT = re.compile(r"^import \{[^}]*\} from '\./[\w]+\.mjs';\n", re.MULTILINE)
NODE_DEFAULT = re.compile(r"^import (\w+) from '(node:\w+)';$", re.MULTILINE)
NODE_NAMED = re.compile(r"^import \{([^}]*)\} from '(node:\w+)';$", re.MULTILINE)


def as_script(name, text):
    text = LOCAL_IMPORT.sub("", text)
    text = NODE_DEFAULT.sub(r"const \1 = require('\2');", text)
    text = NODE_NAMED.sub(r"const {\1} = require('\2');", text)
    text = re.sub(r"^export ", "", text, flags=re.MULTILINE)
    text = text.replace("import.meta.url", "require('node:url').pathToFileURL(__filename).href")
    if re.search(r"^\s*(import|export)\s", text, re.MULTILINE):
        sys.exit(f"make_bin.py: {name} has an import or export that a CommonJS file can't hold")
    return f"// {name}\n{text}"


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--entry", required=True, type=pathlib.Path, help="the command's own module")
    parser.add_argument("--output", required=True, type=pathlib.Path, help="the CommonJS file to write")
    options = parser.parse_args()
    entry = options.entry.read_text(encoding="utf-8")
    if not entry.startswith("#!"):
        sys.exit(f"make_bin.py: {options.entry} doesn't start with #!")
    shebang, body = entry.split("\n", 1)
    parts = [as_script(name, (HERE / name).read_text(encoding="utf-8")) for name in HOST]
    # The entry's top-level await, in an async function.
    parts.append(f"// {options.entry.name}\n(async () => {{\n{as_script(options.entry.name, body)}\n}})();\n")
    text = shebang + "\n'use strict';\n" + "\n".join(parts)
    options.output.write_text(text, encoding="utf-8")
    options.output.chmod(0o755)


if __name__ == "__main__":
    main()
