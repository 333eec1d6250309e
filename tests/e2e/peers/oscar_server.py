#!/usr/bin/python3
"""A loopback OSCAR server for the tests: a login server and a messaging (BOS) server that go
as far as an MD5 login, the sign-on with the cookie, and plain-text messages.

The login server accepts the account given by --uin and --password: it checks the hash
MD5(key + MD5(password) + "AOL Instant Messenger (SM)") and hands out a one-time cookie and
the messaging server's address. The messaging server takes a message only from a client that
has acknowledged the rate classes, set its status and said it is ready; it stores each one as
N.message in the directory: "to RECIPIENT", "charset N" and then the text (as UTF-8). Every
login attempt adds a line to "logins": "ok UIN" or "refused UIN".

Prints "login PORT bos PORT" on standard output once both listen.
"""

import argparse
import asyncio
import hashlib
import os
import struct

from parent_watch import exit_with_parent

HASH_TRAILER = b"AOL Instant Messenger (SM)"
RATE_CLASS_ID = 1


class Connection:
    def __init__(self, reader, writer):
        self.reader = reader
        self.writer = writer
        self.sequence = 0x1234

    async def read_flap(self):
        """(channel, data), or None at the end of the stream."""
        try:
            head = await self.reader.readexactly(6)
            start, channel, _sequence, length = struct.unpack(">BBHH", head)
            if start != 0x2A:
                raise ValueError("not a FLAP frame")
            return channel, await self.reader.readexactly(length)
        except asyncio.IncompleteReadError:
            return None

    def send_flap(self, channel, data):
        self.writer.write(struct.pack(">BBHH", 0x2A, channel, self.sequence, len(data)) + data)
        self.sequence = (self.sequence + 1) & 0xFFFF

    def send_snac(self, family, subtype, request_id, data):
        header = struct.pack(">HHHI", family, subtype, 0, request_id)
        self.send_flap(2, header + data)


def parse_snac(data):
    family, subtype, flags, request_id = struct.unpack(">HHHI", data[:10])
    body = data[10:]
    if flags & 0x8000:
        (extra,) = struct.unpack(">H", body[:2])
        body = body[2 + extra :]
    return family, subtype, request_id, body


def parse_tlvs(data):
    tlvs = {}
    while data:
        kind, length = struct.unpack(">HH", data[:4])
        if len(data) < 4 + length:
            raise ValueError("TLV cut short")
        tlvs.setdefault(kind, data[4 : 4 + length])
        data = data[4 + length :]
    return tlvs


def tlv(kind, value):
    return struct.pack(">HH", kind, len(value)) + value


def decode_text(charset, raw):
    if charset == 2:
        return raw.decode("utf-16-be")
    return raw.decode("latin-1")


class OscarServer:
    def __init__(self, arguments):
        self.uin = arguments.uin.encode()
        self.password = arguments.password.encode()
        self.directory = arguments.directory
        self.cookies = set()
        self.count = 0
        self.bos_port = 0

    def record(self, name, text, append=False):
        if append:
            with open(os.path.join(self.directory, name), "a") as out:
                out.write(text)
            return
        temporary = os.path.join(self.directory, "." + name)
        with open(temporary, "w", encoding="utf-8") as out:
            out.write(text)
        os.rename(temporary, os.path.join(self.directory, name))

    async def login(self, reader, writer):
        connection = Connection(reader, writer)
        try:
            connection.send_flap(1, struct.pack(">I", 1))
            frame = await connection.read_flap()
            if frame is None or frame[0] != 1:
                return
            frame = await connection.read_flap()
            if frame is None or frame[0] != 2:
                return
            family, subtype, request_id, body = parse_snac(frame[1])
            if (family, subtype) != (0x17, 0x06):
                return
            key = os.urandom(5).hex().encode()
            connection.send_snac(0x17, 0x07, request_id, struct.pack(">H", len(key)) + key)
            frame = await connection.read_flap()
            if frame is None or frame[0] != 2:
                return
            family, subtype, request_id, body = parse_snac(frame[1])
            if (family, subtype) != (0x17, 0x02):
                return
            tlvs = parse_tlvs(body)
            screen_name = tlvs.get(1, b"")
            expected = hashlib.md5(key + hashlib.md5(self.password).digest() + HASH_TRAILER)
            accepted = (
                screen_name == self.uin
                and 0x4C in tlvs
                and tlvs.get(0x25) == expected.digest()
            )
            self.record(
                "logins",
                "%s %s\n" % ("ok" if accepted else "refused", screen_name.decode()),
                append=True,
            )
            reply = tlv(1, screen_name)
            if accepted:
                cookie = os.urandom(256)
                self.cookies.add(cookie)
                address = ("127.0.0.1:%d" % self.bos_port).encode()
                reply += tlv(5, address) + tlv(6, cookie)
            else:
                reply += tlv(8, struct.pack(">H", 5)) + tlv(4, b"http://127.0.0.1/")
            connection.send_snac(0x17, 0x03, request_id, reply)
            await writer.drain()
            while await connection.read_flap() is not None:
                pass
        finally:
            writer.close()

    async def bos(self, reader, writer):
        connection = Connection(reader, writer)
        try:
            connection.send_flap(1, struct.pack(">I", 1))
            frame = await connection.read_flap()
            if frame is None or frame[0] != 1 or frame[1][:4] != struct.pack(">I", 1):
                return
            cookie = parse_tlvs(frame[1][4:]).get(6)
            if cookie not in self.cookies:
                connection.send_flap(4, tlv(8, struct.pack(">H", 0x20)))
                return
            self.cookies.discard(cookie)
            connection.send_snac(1, 0x03, 0, struct.pack(">5H", 1, 2, 3, 4, 0x13))
            acked = online = ready = False
            while True:
                frame = await connection.read_flap()
                if frame is None or frame[0] == 4:
                    return
                if frame[0] != 2:
                    continue
                family, subtype, request_id, body = parse_snac(frame[1])
                if (family, subtype) == (1, 0x17):
                    connection.send_snac(1, 0x18, request_id, body)
                elif (family, subtype) == (1, 0x06):
                    record = struct.pack(">H", RATE_CLASS_ID) + bytes(33)
                    groups = struct.pack(">HH", RATE_CLASS_ID, 2) + struct.pack(">4H", 1, 2, 4, 6)
                    connection.send_snac(1, 0x07, request_id, struct.pack(">H", 1) + record + groups)
                elif (family, subtype) == (1, 0x08):
                    acked = body == struct.pack(">H", RATE_CLASS_ID)
                elif (family, subtype) == (1, 0x1E):
                    online = parse_tlvs(body).get(6) == struct.pack(">I", 0)
                elif (family, subtype) == (1, 0x02):
                    ready = True
                elif (family, subtype) == (4, 0x06):
                    if not (acked and online and ready):
                        connection.send_snac(4, 0x01, request_id, struct.pack(">H", 4))
                        continue
                    self.deliver(connection, request_id, body)
                await writer.drain()
        finally:
            writer.close()

    def deliver(self, connection, request_id, body):
        cookie, channel, length = body[:8], body[8:10], body[10]
        recipient = body[11 : 11 + length]
        tlvs = parse_tlvs(body[11 + length :])
        block = tlvs[2]
        charset, text = None, None
        while block:
            kind, version, size = struct.unpack(">BBH", block[:4])
            fragment = block[4 : 4 + size]
            if (kind, version) == (1, 1):
                charset, _subset = struct.unpack(">HH", fragment[:4])
                text = decode_text(charset, fragment[4:])
            block = block[4 + size :]
        self.count += 1
        self.record(
            "%d.message" % self.count,
            "to %s\ncharset %d\n%s" % (recipient.decode(), charset, text),
        )
        if 3 in tlvs:
            connection.send_snac(
                4, 0x0C, request_id, cookie + channel + bytes([length]) + recipient
            )


async def serve(arguments):
    server = OscarServer(arguments)
    bos = await asyncio.start_server(server.bos, "127.0.0.1", 0)
    server.bos_port = bos.sockets[0].getsockname()[1]
    login = await asyncio.start_server(server.login, "127.0.0.1", 0)
    login_port = login.sockets[0].getsockname()[1]
    print("login %d bos %d" % (login_port, server.bos_port), flush=True)
    async with bos, login:
        await asyncio.gather(bos.serve_forever(), login.serve_forever(), exit_with_parent())


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("directory", help="where delivered messages are stored")
    parser.add_argument("--uin", required=True)
    parser.add_argument("--password", required=True)
    asyncio.run(serve(parser.parse_args()))


if __name__ == "__main__":
    main()
