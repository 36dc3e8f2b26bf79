"""Writes a WOFF or WOFF2 font as a plain TrueType file: python3 woff_to_ttf.py IN OUT."""
import sys

from fontTools.ttLib import TTFont

font = TTFont(sys.argv[1])
font.flavor = None
font.save(sys.argv[2])
