#!/usr/bin/python3
"""A mail server on loopback for the alarm tests: takes every message and
writes what a reader would see (envelope, decoded subject and body, whether
STARTTLS and the login happened) as one JSON file per message.

    smtp_sink.py FOLDER [--tls CERT KEY] [--login USER PASSWORD]

Prints its port on the first line, then serves until it is terminated.
"""
import email
import email.policy
import json
import os
import signal
import socket
import ssl
import sys
import threading
import time

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Sink:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        arrived = time.time()
        self.count += 1
        msg = email.message_from_bytes(envelope.content, policy=email.policy.default)
        record = {
            "arrived": arrived,
            "mail_from": envelope.mail_from,
            "rcpt_to": envelope.rcpt_tos,
            "tls": session.ssl is not None,
            "login": session.auth_data if session.authenticated else None,
            "subject": str(msg["subject"]),
            "raw_subject": msg.get("subject").as_raw if hasattr(msg.get("subject"), "as_raw") else None,
            "to": str(msg["to"]),
            "date": str(msg["date"]),
            "message_id": str(msg["message-id"]),
            "content_type": msg.get_content_type(),
            "charset": msg.get_content_charset(),
            "body": msg.get_content(),
            "raw": envelope.original_content.decode("ascii", "replace"),
        }
        path = os.path.join(self.folder, "%03d.json" % self.count)
        with open(path + ".part", "w", encoding="utf-8") as f:
            json.dump(record, f, ensure_ascii=False)
        os.rename(path + ".part", path)
        return "250 OK"


def main():
    args = sys.argv[1:]
    folder = args.pop(0)
    kwargs = {}
    if "--tls" in args:
        i = args.index("--tls")
        ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        ctx.load_cert_chain(args[i + 1], args[i + 2])
        kwargs.update(tls_context=ctx, require_starttls=True)
    if "--login" in args:
        i = args.index("--login")
        user, password = args[i + 1].encode(), args[i + 2].encode()

        def authenticator(server, session, envelope, mechanism, auth_data):
            ok = auth_data.login == user and auth_data.password == password
            # handled=False: the server itself answers 535 to a refused login.
            return AuthResult(success=ok, handled=False, auth_data=auth_data.login.decode() if ok else None)

        kwargs.update(authenticator=authenticator, auth_required=True, auth_require_tls="--tls" in args)
    port = free_port()
    controller = Controller(Sink(folder), hostname="127.0.0.1", port=port, **kwargs)
    controller.start()
    print(port, flush=True)
    done = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: done.set())
    done.wait(600)  # never outlives a test by long
    controller.stop()


if __name__ == "__main__":
    main()
