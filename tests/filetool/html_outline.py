#!/usr/bin/env python3
"""Prints what an HTML page is made of, as Python's HTML parser reads it: one line per element
("tag NAME ATTRIBUTE..."), per comment, declaration or processing instruction ("other ...") and
per piece of text ("text " and the text, its line ends written as \\n)."""
import html.parser
import sys


class Outline(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.text = ""

    def flush(self):
        if self.text.strip():
            print("text " + self.text.replace("\\", "\\\\").replace("\n", "\\n"))
        self.text = ""

    def handle_starttag(self, tag, attrs):
        self.flush()
        print(" ".join(["tag", tag] + [name for name, _ in attrs]))

    def handle_startendtag(self, tag, attrs):
        self.handle_starttag(tag, attrs)

    def handle_endtag(self, tag):
        self.flush()

    def handle_data(self, data):
        self.text += data

    def handle_comment(self, data):
        print("other comment")

    def handle_decl(self, decl):
        print("other " + decl)

    def handle_pi(self, data):
        print("other pi")

    def unknown_decl(self, data):
        print("other " + data)


outline = Outline()
with open(sys.argv[1], encoding="utf-8", errors="strict") as page:
    outline.feed(page.read())
outline.close()
outline.flush()
