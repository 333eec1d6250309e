#!/usr/bin/python3
"""A loopback SMTP server for the tests: stores every message it accepts as files.

For message N it writes N.data (the DATA bytes as received, dot-stuffing undone) and then
N.envelope, lines of "from ADDRESS", "to ADDRESS" (one per recipient) and "auth MECHANISM
LOGIN" when the client logged in. With --user and --password it offers AUTH PLAIN and LOGIN
(without TLS) and refuses mail from clients that have not logged in. Each --refuse ADDRESS
is a recipient it answers with "550 5.1.1 No such user".

Prints "port N" on standard output once it listens.
"""

import argparse
import asyncio
import os

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword
from parent_watch import exit_with_parent


class StoreHandler:
    def __init__(self, directory, refused):
        self.directory = directory
        self.refused = set(refused)
        self.count = 0

    def write(self, name, data):
        temporary = os.path.join(self.directory, "." + name)
        with open(temporary, "wb") as out:
            out.write(data)
        os.rename(temporary, os.path.join(self.directory, name))

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address in self.refused:
            return "550 5.1.1 No such user"
        envelope.rcpt_tos.append(address)
        envelope.rcpt_options.extend(rcpt_options)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        lines = ["from " + envelope.mail_from]
        lines += ["to " + recipient for recipient in envelope.rcpt_tos]
        mechanism = getattr(session, "qv_mechanism", None)
        if session.authenticated and mechanism:
            lines.append("auth %s %s" % (mechanism, session.auth_data.login.decode()))
        self.write("%d.data" % self.count, envelope.original_content)
        self.write("%d.envelope" % self.count, ("\n".join(lines) + "\n").encode())
        return "250 Message accepted"


def make_authenticator(user, password):
    def authenticate(server, session, envelope, mechanism, auth_data):
        if not isinstance(auth_data, LoginPassword):
            return AuthResult(success=False, handled=False)
        if auth_data.login != user.encode() or auth_data.password != password.encode():
            return AuthResult(success=False, handled=False)
        session.qv_mechanism = mechanism
        return AuthResult(success=True, auth_data=auth_data)

    return authenticate


async def serve(arguments):
    handler = StoreHandler(arguments.directory, arguments.refuse)
    options = {"hostname": "qvtest.localhost", "decode_data": False}
    if arguments.user is not None:
        options.update(
            authenticator=make_authenticator(arguments.user, arguments.password or ""),
            auth_required=True,
            auth_require_tls=False,
        )
    loop = asyncio.get_running_loop()
    server = await loop.create_server(
        lambda: SMTP(handler, **options), "127.0.0.1", arguments.port
    )
    print("port %d" % server.sockets[0].getsockname()[1], flush=True)
    async with server:
        await asyncio.gather(server.serve_forever(), exit_with_parent())


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("directory", help="where the received messages are stored")
    parser.add_argument("--port", type=int, default=0, help="0 picks a free port")
    parser.add_argument("--user")
    parser.add_argument("--password")
    parser.add_argument("--refuse", action="append", default=[], metavar="ADDRESS",
                        help="a recipient to refuse; may be given more than once")
    asyncio.run(serve(parser.parse_args()))


if __name__ == "__main__":
    main()
