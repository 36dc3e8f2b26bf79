"""An SMTP server for tests, built on aiosmtpd.

Writes every accepted message to <folder>/<n>.eml and one line per SMTP event
("EHLO name", "STARTTLS", "AUTH LOGIN ok", "MAIL <addr> options", "RCPT <addr>",
"DATA", "QUIT") to <folder>/events.log. Prints "ready" once it listens.
"""
import argparse
import asyncio
import os
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


class Recorder:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0

    def event(self, text):
        with open(os.path.join(self.folder, "events.log"), "a", encoding="utf-8") as log:
            log.write(text + "\n")

    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        session.host_name = hostname
        self.event("EHLO " + hostname)
        return responses

    def handle_STARTTLS(self, server, session, envelope):
        self.event("STARTTLS")
        return True

    async def handle_MAIL(self, server, session, envelope, address, mail_options):
        self.event(" ".join(["MAIL", address] + list(mail_options)))
        envelope.mail_from = address
        envelope.mail_options.extend(mail_options)
        return "250 OK"

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        self.event("RCPT " + address)
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        with open(os.path.join(self.folder, "%d.eml" % self.count), "wb") as message:
            message.write(envelope.original_content)
        self.event("DATA")
        return "250 Message accepted"

    async def handle_QUIT(self, server, session, envelope):
        self.event("QUIT")
        return "221 Bye"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--folder", required=True)
    parser.add_argument("--security", choices=["starttls", "implicit", "none"], required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--mechanisms", default="LOGIN,PLAIN")
    args = parser.parse_args()

    recorder = Recorder(args.folder)
    context = None
    if args.security != "none":
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(args.cert, args.key)
    offered = set(args.mechanisms.split(","))

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword)
              and auth_data.login == args.user.encode()
              and auth_data.password == args.password.encode())
        recorder.event("AUTH %s %s" % (mechanism, "ok" if ok else "fail"))
        return AuthResult(success=ok, handled=False)

    def factory():
        return SMTP(recorder,
                    hostname="localhost",
                    tls_context=context if args.security == "starttls" else None,
                    authenticator=authenticator,
                    # aiosmtpd only sees STARTTLS; an SMTPS connection is TLS already.
                    auth_require_tls=args.security != "implicit",
                    auth_exclude_mechanism=[m for m in ("LOGIN", "PLAIN") if m not in offered])

    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)
    server = loop.run_until_complete(loop.create_server(
        factory, host="127.0.0.1", port=args.port,
        ssl=context if args.security == "implicit" else None))
    print("ready", flush=True)
    try:
        loop.run_forever()
    finally:
        server.close()


if __name__ == "__main__":
    sys.exit(main())
