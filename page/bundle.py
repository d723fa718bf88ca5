#!/usr/bin/python3
"""Makes the palette page: one HTML file that holds everything it runs.

The page template gets, in place of its markers, the worker (the page's
own modules joined into one, their imports between each other dropped),
the JS host's source, the WebAssembly modules (tuplegen's, and
tuplefold's for the look-up tables) in base64 and the page's
script. Nothing is fetched when the page runs, so it works opened from disk
(file://, where a page may not fetch a module beside it) as from any server.
"""

import argparse
import base64
import pathlib
import re
import sys

HERE = pathlib.Path(__file__).resolve().parent

# The worker's parts, each before those that use it.
WORKER_PARTS = ["fold.mjs", "png.mjs", "raster.mjs", "worker.mjs"]

LOCAL_IMPORT = re.compile(r"^import \{[^}]*\} from '\./[\w]+\.mjs';\n", re.MULTILINE)


def joined_worker():
    """The worker and the modules it imports, as one classic script (a page
    opened from disk may not start a module worker from a blob)."""
    pieces = []
    for name in WORKER_PARTS:
        text = (HERE / name).read_text(encoding="utf-8")
        text = LOCAL_IMPORT.sub("", text)
        text = re.sub(r"^export ", "", text, flags=re.MULTILINE)
        if re.search(r"^\s*import\s", text, re.MULTILINE):
            sys.exit(f"bundle.py: {name} has an import that the page can't resolve")
        pieces.append(f"// {name}\n{text}")
    return "\n".join(pieces)


def inline_text(name, text):
    """Text that may stand inside a script element."""
    if re.search(r"</script|<!--", text, re.IGNORECASE):
        sys.exit(f"bundle.py: {name} holds '</script' or '<!--', which would end its script element")
    return text


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--module", required=True, type=pathlib.Path, help="the program as WebAssembly")
    parser.add_argument("--fold-module", required=True, type=pathlib.Path,
                        help="tuplefold as WebAssembly, for the look-up tables")
    parser.add_argument("--host", required=True, type=pathlib.Path, help="the JS host (an ES module)")
    parser.add_argument("--version", required=True, help="the program's version, shown on the page")
    parser.add_argument("--output", required=True, type=pathlib.Path, help="the HTML file to write")
    options = parser.parse_args()

    modules = {}
    for name in (options.module, options.fold_module):
        modules[name] = name.read_bytes()
        if modules[name][:4] != b"\0asm":
            sys.exit(f"bundle.py: {name} is not a WebAssembly module")
    parts = {
        "@WORKER@": inline_text("the worker", joined_worker()),
        "@HOST@": inline_text(str(options.host), options.host.read_text(encoding="utf-8")),
        "@MODULE@": base64.b64encode(modules[options.module]).decode("ascii"),
        "@FOLD_MODULE@": base64.b64encode(modules[options.fold_module]).decode("ascii"),
        "@PAGE@": inline_text("page.mjs", (HERE / "page.mjs").read_text(encoding="utf-8")),
        "@VERSION@": options.version,
    }
    page = (HERE / "index.html").read_text(encoding="utf-8")
    # One pass, so that no inserted text is searched for markers again.
    page = re.sub("|".join(parts), lambda found: parts[found.group(0)], page)
    options.output.parent.mkdir(parents=True, exist_ok=True)
    options.output.write_text(page, encoding="utf-8")


if __name__ == "__main__":
    main()
