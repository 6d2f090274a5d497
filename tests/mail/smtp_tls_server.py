# SPDX-License-Identifier: GPL-3.0-or-later
"""A local SMTP server with TLS and logins for the tests. Every message it
accepts is written into FOLDER as N.eml, its envelope and the login as
N.json (as smtp_sink.py does).

usage: /usr/bin/python3 smtp_tls_server.py FOLDER PORT MODE CERT KEY USER PASSWORD TOKEN [EXCLUDE]
  MODE     starttls: STARTTLS required before anything else
           tls: TLS from the first byte
           plain: no STARTTLS offered, logins allowed in the clear
  EXCLUDE  AUTH mechanisms not to offer, separated by commas
Logs in USER with PASSWORD (PLAIN, LOGIN) or with TOKEN (XOAUTH2). The
envelope notes the login, whether TLS ran and the server name the client
asked for (SNI).
Runs until it is killed."""
import asyncio
import base64
import json
import logging
import os
import pathlib
import ssl
import sys
import warnings

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword


# The server name the last client asked for in its handshake (SNI).
last_server_name = None


def note_server_name(ssl_socket, server_name, context):
    global last_server_name
    last_server_name = server_name


class Sink:
    def __init__(self, folder, user, token):
        self.folder = pathlib.Path(folder)
        self.user = user
        self.token = token
        self.count = 0

    async def auth_XOAUTH2(self, server, args):
        if len(args) != 2:
            return AuthResult(success=False)
        fields = dict(part.split("=", 1) for part in
                      base64.b64decode(args[1]).decode().split("\x01") if "=" in part)
        if fields.get("user") == self.user and fields.get("auth") == "Bearer " + self.token:
            return AuthResult(success=True, auth_data=LoginPassword(self.user.encode(), b""))
        # As the big providers do: the details first, the refusal after the
        # client's empty answer.
        await server.challenge_auth('{"status":"401","schemes":"bearer"}')
        return AuthResult(success=False, handled=False, message="535 5.7.8 Token not accepted")

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        stem = self.folder / str(self.count)
        raw = envelope.original_content or envelope.content
        tmp = self.folder / (str(self.count) + ".tmp")
        tmp.write_bytes(raw)
        data = session.auth_data
        login = data.login.decode() if isinstance(data, LoginPassword) else None
        (self.folder / (str(self.count) + ".json")).write_text(
            json.dumps({"mail_from": envelope.mail_from, "rcpt_tos": envelope.rcpt_tos,
                        "login": login,
                        "tls": session.ssl is not None or
                        server.transport.get_extra_info("ssl_object") is not None,
                        "server_name": last_server_name}))
        os.replace(tmp, stem.with_suffix(".eml"))
        return "250 Message accepted for delivery"


def main():
    # aiosmtpd warns about its own use of a deprecated field at every login.
    warnings.simplefilter("ignore", DeprecationWarning)
    # Handshakes the tests make fail on purpose are no news.
    logging.getLogger("mail.log").setLevel(logging.CRITICAL)
    folder, port, mode, cert, key, user, password, token = sys.argv[1:9]
    exclude = [m for m in (sys.argv[9] if len(sys.argv) > 9 else "").split(",") if m]
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(cert, key)
    context.sni_callback = note_server_name

    def authenticator(server, session, envelope, mechanism, data):
        ok = data.login == user.encode() and data.password == password.encode()
        # Not handled: the server itself sends the refusal.
        return AuthResult(success=ok, handled=False, auth_data=data if ok else None)

    options = dict(authenticator=authenticator, auth_exclude_mechanism=exclude)
    if mode == "starttls":
        options.update(tls_context=context, require_starttls=True)
    elif mode == "tls":
        # The server cannot tell that this connection is encrypted.
        options.update(ssl_context=context, auth_require_tls=False)
    else:
        options.update(auth_require_tls=False)
    controller = Controller(Sink(folder, user, token), hostname="127.0.0.1", port=int(port), **options)
    controller.start()
    try:
        asyncio.new_event_loop().run_forever()
    finally:
        controller.stop()


if __name__ == "__main__":
    main()
