# SPDX-License-Identifier: GPL-3.0-or-later
"""Turns doc/manual.md into Morvaine.html, with its pictures in a folder beside it.

Usage: build_manual.py MANUAL.md IMAGES_DIR SCREENSHOT_SCRIPT OUT_DIR
Every picture the manual names must be one the screenshot script takes, and
must exist; they are copied to OUT_DIR/Morvaine-manual.
"""
import html
import re
import shutil
import sys
from pathlib import Path

import markdown

STYLE = """
body { font-family: "DejaVu Sans", "Liberation Sans", sans-serif; max-width: 52em; margin: 2em auto;
       padding: 0 1.5em; line-height: 1.5; color: #222; background: #fdfcfa; }
h1 { font-size: 2.2em; color: #8a3b5c; margin-bottom: 0.2em; }
h2 { color: #8a3b5c; border-bottom: 2px solid #ead7df; padding-bottom: 0.2em; margin-top: 2em; }
h3 { color: #5b4a63; }
img { display: block; max-width: 100%; margin: 1em 0; border: 1px solid #ccc;
      box-shadow: 0 2px 8px rgba(0,0,0,0.15); }
table { border-collapse: collapse; margin: 1em 0; }
th, td { border: 1px solid #ddd; padding: 0.35em 0.8em; text-align: left; }
th { background: #f3e9ee; }
code { background: #f1eeea; padding: 0.05em 0.3em; border-radius: 3px; }
.toc { background: #f6f1ee; padding: 0.6em 1.2em; border-radius: 6px; }
.toc ul { margin: 0.2em 0; }
"""


def main():
    source, images, script, out = (Path(a) for a in sys.argv[1:5])
    text = source.read_text(encoding="utf-8")
    named = re.findall(r"!\[[^\]]*\]\(images/([^)]+)\)", text)
    taken = {name + ".png" for name in re.findall(r"^\s*shoot ([\w-]+) ", script.read_text(), re.M)}
    untaken = [n for n in named if n not in taken]
    if untaken:
        sys.exit("manual: pictures that scripts/screenshots does not take: " + ", ".join(untaken))
    missing = [n for n in named if not (images / n).is_file()]
    if missing:
        sys.exit("manual: pictures not made by scripts/screenshots: " + ", ".join(missing))
    text = text.replace("](images/", "](Morvaine-manual/")
    body = markdown.markdown(text, extensions=["toc", "tables"], output_format="html")
    title = html.escape(re.search(r"^# (.+)$", text, re.M).group(1))
    page = (f'<!DOCTYPE html>\n<html lang="en">\n<head>\n<meta charset="utf-8">\n'
            f"<title>{title} manual</title>\n<style>{STYLE}</style>\n</head>\n<body>\n{body}\n</body>\n</html>\n")
    folder = out / "Morvaine-manual"
    if folder.exists():
        shutil.rmtree(folder)
    folder.mkdir(parents=True)
    for name in sorted(set(named)):
        shutil.copyfile(images / name, folder / name)
    (out / "Morvaine.html").write_text(page, encoding="utf-8")


if __name__ == "__main__":
    main()
