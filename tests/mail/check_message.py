# SPDX-License-Identifier: GPL-3.0-or-later
"""Parses a received message with Python's email package and prints what the
tests check as JSON; the attachment's decoded bytes go to OUT.

usage: /usr/bin/python3 check_message.py MESSAGE.eml OUT"""
import email
import email.policy
import json
import sys

with open(sys.argv[1], "rb") as f:
    msg = email.message_from_binary_file(f, policy=email.policy.default)

parts = []
for part in msg.walk():
    if part.is_multipart():
        continue
    info = {"type": part.get_content_type(), "filename": part.get_filename(),
            "charset": part.get_content_charset()}
    if part.get_filename():
        data = part.get_payload(decode=True)
        with open(sys.argv[2], "wb") as out:
            out.write(data)
        info["size"] = len(data)
    else:
        info["text"] = part.get_content()
    parts.append(info)

print(json.dumps({
    "from": str(msg["From"]), "to": str(msg["To"]), "cc": str(msg["Cc"]) if msg["Cc"] is not None else None,
    "bcc": msg["Bcc"], "subject": str(msg["Subject"]), "content_type": msg.get_content_type(),
    "defects": [type(d).__name__ for d in msg.defects], "parts": parts,
}))
