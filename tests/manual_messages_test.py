"""Every message that the program's source can give, error or progress,
stands in the manual page's DIAGNOSTICS, on a line of its own: the text of
each format around its conversions appears there in order, a conversion
standing for any placeholder.

Usage: manual_messages_test.py SOURCE_TREE MANUAL_PAGE_SOURCE [PATTERN...]
with the program's source files as patterns in the tree (generator/*.cpp and
imagelib/*.cpp by default); a pattern after "!" leaves its files out."""
import glob
import os
import re
import sys

tree, page = sys.argv[1], sys.argv[2]

# A call of pm_error or pm_message and its format: one or more string
# literals in a row.
CALL = re.compile(r'\bpm_(?:error|message)\(\s*((?:"(?:[^"\\]|\\.)*"\s*)+)')
LITERAL = re.compile(r'"((?:[^"\\]|\\.)*)"')
CONVERSION = re.compile(r"%[-+ #0]*(?:\*|[0-9]*)(?:\.(?:\*|[0-9]+))?(?:hh|h|ll|l|z|j|t)?[diouxXsc]")

patterns = sys.argv[3:] or ["generator/*.cpp", "imagelib/*.cpp"]
sources = set()
for pattern in patterns:
    matched = set(glob.glob(os.path.join(tree, pattern.lstrip("!"))))
    sources = sources - matched if pattern.startswith("!") else sources | matched

formats = []
for path in sorted(sources):
    with open(path) as source:
        text = source.read()
    for call in CALL.finditer(text):
        formats.append((os.path.relpath(path, tree), "".join(LITERAL.findall(call.group(1)))))

with open(page) as manual:
    roff = manual.read()
diagnostics = roff.split(".SH DIAGNOSTICS", 1)[1].split("\n.SH ", 1)[0]
# The lines as shown: font changes and a macro's quotes left out.
lines = [re.sub(r'\\f[IBRP]|"', "", line) for line in diagnostics.split("\n")]
lines = [re.sub(r"^\.BI? ", "", line) for line in lines]


def shown(format_text):
    parts = [part.replace("%%", "%") for part in CONVERSION.split(format_text)]
    pattern = "^" + ".+".join(re.escape(part) for part in parts) + "$"
    return any(re.search(pattern, line.strip()) for line in lines)


missing = [(path, text) for path, text in formats if not shown(text)]
if len(formats) < 20:
    sys.exit(f"manual: found only {len(formats)} messages in the source; the search is broken")
for path, text in missing:
    print(f"manual: DIAGNOSTICS lacks the message of {path}: \"{text}\"")
print(f"manual: {len(formats) - len(missing)} of {len(formats)} messages listed")
sys.exit(1 if missing else 0)
