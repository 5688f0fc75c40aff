"""A throwaway certificate authority and the demo sites' server certificate, made afresh with the
openssl command on every start, so that no key outlives the sites that use it."""

import os
import secrets
import subprocess


class CaError(Exception):
    pass


def _openssl(*args, cwd):
    try:
        done = subprocess.run(("openssl",) + args, cwd=cwd, capture_output=True, text=True,
                              timeout=60)
    except FileNotFoundError as error:
        raise CaError("the openssl command is not installed") from error
    except subprocess.TimeoutExpired as error:
        raise CaError("openssl took too long: " + " ".join(args[:2])) from error
    if done.returncode != 0:
        raise CaError("openssl %s failed: %s" % (args[0], done.stderr.strip()))


def _write(path, text, mode):
    with open(path, "w") as out:
        out.write(text)
    os.chmod(path, mode)


def make(directory, host_names):
    """Writes ca.pem (the authority a client trusts), server.pem and server.key into `directory`
    and returns the paths of the server certificate and key. The certificate names every host in
    `host_names` and both loopback addresses."""
    os.makedirs(directory, exist_ok=True)
    for name in ("ca.pem", "ca.key", "server.pem", "server.key", "server.csr", "server.ext"):
        try:
            os.remove(os.path.join(directory, name))
        except FileNotFoundError:
            pass
    # RSA, not ECDSA: Wine 8 refuses an ECDSA signature whose r or s is shorter than the curve's
    # size (a leading zero byte, one value in 256), so about one authority in sixty would fail a
    # run under Wine that Windows passes. An RSA signature always has the modulus's length.
    key = ("-newkey", "rsa:2048", "-nodes")
    _openssl("req", "-x509", *key, "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
             "-subj", "/O=ZAB demo sites/CN=ZAB demo certificate authority",
             "-addext", "basicConstraints=critical,CA:TRUE",
             "-addext", "keyUsage=critical,keyCertSign,cRLSign", cwd=directory)
    _openssl("req", "-new", *key, "-keyout", "server.key", "-out", "server.csr",
             "-subj", "/O=ZAB demo sites/CN=" + host_names[0], cwd=directory)
    names = ["DNS:" + name for name in host_names] + ["IP:127.0.0.1", "IP:::1"]
    _write(os.path.join(directory, "server.ext"),
           "basicConstraints=critical,CA:FALSE\n"
           "keyUsage=critical,digitalSignature\n"
           "extendedKeyUsage=serverAuth\n"
           "subjectAltName=" + ",".join(names) + "\n", 0o644)
    _openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
             "-set_serial", "0x" + secrets.token_hex(16), "-days", "2", "-sha256",
             "-extfile", "server.ext", "-out", "server.pem", cwd=directory)
    # Only the authority's certificate is for others to read: the program may run as another user.
    os.chmod(os.path.join(directory, "ca.pem"), 0o644)
    os.chmod(os.path.join(directory, "server.key"), 0o600)
    os.chmod(directory, 0o755)
    for name in ("server.csr", "server.ext", "ca.key"):
        os.remove(os.path.join(directory, name))
    return os.path.join(directory, "server.pem"), os.path.join(directory, "server.key")
