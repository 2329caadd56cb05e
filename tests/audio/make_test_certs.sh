#!/bin/sh
# Makes a test CA, a server certificate it signed for localhost/127.0.0.1, one it signed for
# another host name and a self-signed one, in the current folder.
set -e
k() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$1" 2>/dev/null; }
k ca.key; k good.key; k other.key; k self.key
openssl req -x509 -new -key ca.key -out ca.pem -days 2 -subj "/CN=Orvalinta Test CA" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
sign() {
  printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' "$3" > "$1.ext"
  openssl req -new -key "$1.key" -subj "/CN=$2" 2>/dev/null | openssl x509 -req -CA ca.pem -CAkey ca.key \
    -CAcreateserial -days 2 -extfile "$1.ext" -out "$1.pem" 2>/dev/null
}
sign good localhost "DNS:localhost,IP:127.0.0.1"
sign other other.example "DNS:other.example"
openssl req -x509 -new -key self.key -out self.pem -days 2 -subj "/CN=localhost" \
  -addext "subjectAltName=DNS:localhost,IP:127.0.0.1" 2>/dev/null
