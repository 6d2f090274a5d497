# SPDX-License-Identifier: GPL-3.0-or-later
"""An SMTP peer that answers STARTTLS with "220" and, in the same packet, a
plain-text "550 injected" line, as an attacker on the path would, then runs
the TLS handshake and answers the encrypted EHLO with "250 secure". A client
that keeps the plain-text line takes it for the reply to its EHLO.

usage: /usr/bin/python3 starttls_injector.py PORT CERT KEY
Serves one connection after another until it is killed."""
import socket
import ssl
import sys


def serve(conn, context):
    plain = conn.makefile("rb")
    conn.sendall(b"220 ready\r\n")
    if not plain.readline():
        return
    conn.sendall(b"250-here\r\n250 STARTTLS\r\n")
    if not plain.readline():
        return
    conn.sendall(b"220 go ahead\r\n550 injected\r\n")
    secure = context.wrap_socket(conn, server_side=True)
    lines = secure.makefile("rb")
    while True:
        line = lines.readline()
        if not line:
            return
        if line.upper().startswith(b"QUIT"):
            secure.sendall(b"221 bye\r\n")
            return
        secure.sendall(b"250 secure\r\n")


def main():
    port, cert, key = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(cert, key)
    listener = socket.create_server(("127.0.0.1", port))
    while True:
        conn, _ = listener.accept()
        try:
            serve(conn, context)
        except (OSError, ssl.SSLError):
            pass
        finally:
            conn.close()


if __name__ == "__main__":
    main()
