#!/usr/bin/env python3
"""Fails on a colour or a style sheet set outside the theme.

Screens take colours, type and spacing from the theme's roles: a per-widget
setStyleSheet call or a literal colour (QColor of numbers, hex or a Qt
global colour; QColor::fromRgb of numbers) belongs in platform/ui or in an
application's theme file only.
"""

import pathlib
import re
import sys

SOURCES = ("order_intake", "prospecting", "platform", "suite", "host")
# The kit and the applications' theme files, relative to the source root.
ALLOWED = (
    "platform/ui/",
    "order_intake/ui/theme.",
    "prospecting/widgets/app_theme.",
)
PATTERNS = (
    re.compile(r"\bsetStyleSheet\s*\("),
    re.compile(r"\bQColor\s*(?:\w+\s*)?[({]\s*(?:0x|\d|Qt::|u?\")"),
    re.compile(r"\bQColor::fromRgba?F?\s*\(\s*(?:0x|\d)"),
)


def offences(root: pathlib.Path):
    for top in SOURCES:
        for path in sorted((root / top).rglob("*")):
            if path.suffix not in (".h", ".cpp") or "node_modules" in path.parts:
                continue
            relative = path.relative_to(root).as_posix()
            if relative.startswith(ALLOWED):
                continue
            for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
                code = line.split("//", 1)[0]
                if any(pattern.search(code) for pattern in PATTERNS):
                    yield f"{relative}:{number}: {line.strip()}"


def main() -> int:
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    found = list(offences(root))
    for offence in found:
        print(offence)
    if found:
        print(f"{len(found)} colours or style sheets outside the theme: use the theme's roles", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
