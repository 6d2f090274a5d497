#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Certificates for the TLS mail tests, written into FOLDER:
#   ca.pem                      a test authority
#   good.pem/.key               from it, for localhost and 127.0.0.1
#   wrong.pem/.key              from it, for another host only
#   self.pem/.key               self-signed, for localhost
# usage: make_test_certs.sh FOLDER
set -eu
cd "$1"
key() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$1" 2>/dev/null; }
key ca.key
openssl req -x509 -new -key ca.key -subj "/CN=Morvaine Test CA" -days 2 -out ca.pem \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign"
signed() { # name, subject alternative names
    key "$1.key"
    openssl req -new -key "$1.key" -subj "/CN=$1" -out "$1.csr"
    printf 'subjectAltName=%s\nextendedKeyUsage=serverAuth\n' "$2" > "$1.ext"
    openssl x509 -req -in "$1.csr" -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 \
        -extfile "$1.ext" -out "$1.pem" 2>/dev/null
}
signed good "DNS:localhost,IP:127.0.0.1"
signed wrong "DNS:other.example.org"
key self.key
openssl req -x509 -new -key self.key -subj "/CN=localhost" -days 2 -out self.pem \
    -addext "subjectAltName=DNS:localhost,IP:127.0.0.1"
