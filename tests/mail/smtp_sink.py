# SPDX-License-Identifier: GPL-3.0-or-later
"""A local SMTP server for the tests: every message it accepts is written,
byte for byte as it arrived, into FOLDER as N.eml, its envelope as N.json.

usage: /usr/bin/python3 smtp_sink.py FOLDER PORT
Runs until it is killed."""
import asyncio
import json
import os
import pathlib
import sys

from aiosmtpd.controller import Controller


class Sink:
    def __init__(self, folder):
        self.folder = pathlib.Path(folder)
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        stem = self.folder / str(self.count)
        raw = envelope.original_content or envelope.content
        tmp = self.folder / (str(self.count) + ".tmp")
        tmp.write_bytes(raw)
        (self.folder / (str(self.count) + ".json")).write_text(
            json.dumps({"mail_from": envelope.mail_from, "rcpt_tos": envelope.rcpt_tos,
                        "helo": session.host_name}))
        os.replace(tmp, stem.with_suffix(".eml"))
        return "250 Message accepted for delivery"


def main():
    folder, port = sys.argv[1], int(sys.argv[2])
    controller = Controller(Sink(folder), hostname="127.0.0.1", port=port)
    controller.start()
    try:
        asyncio.new_event_loop().run_forever()
    finally:
        controller.stop()


if __name__ == "__main__":
    main()
