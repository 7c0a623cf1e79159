"""A recording SMTP server for the mail tests, on aiosmtpd (Debian's /usr/bin/python3).

Listens on 127.0.0.1 at an ephemeral port and writes one JSON object per line to standard
output: {"event": "listening", "port": N} first, then "connect" and "disconnect" for every
connection, "starttls", "auth" for every login attempt and "message" for every mail accepted (its
envelope, its raw text in base64 and the parts a mail reader would show, decoded). Stops
when standard input closes.

Options:
  --auth USER:PASSWORD   offer AUTH (without TLS) and accept only this login
  --drop-after-message   hang up shortly after each mail is accepted ("dropped")
  --starttls CERT:KEY    offer STARTTLS with this certificate
"""

import argparse
import asyncio
import base64
import email
import email.policy
import json
import logging
import socket
import ssl
import sys
import warnings

from aiosmtpd.smtp import SMTP, AuthResult

connections = 0


def emit(**fields):
    sys.stdout.write(json.dumps(fields) + "\n")
    sys.stdout.flush()


class RecordingSMTP(SMTP):
    def connection_made(self, transport):
        global connections
        connections += 1
        self.number = connections
        emit(event="connect", connection=self.number)
        super().connection_made(transport)

    def connection_lost(self, error):
        emit(event="disconnect", connection=self.number)
        super().connection_lost(error)

    async def smtp_STARTTLS(self, arg):
        emit(event="starttls", connection=self.number)
        return await super().smtp_STARTTLS(arg)


def drop(server):
    """Hangs up as a server does at its idle time-out: a "421" reply, then the end of the
    stream at once; then says so."""
    server.transport.write(b"421 4.4.2 Timeout, closing connection\r\n")
    server.transport.get_extra_info("socket").shutdown(socket.SHUT_RDWR)
    server.transport.close()
    emit(event="dropped", connection=server.number)


class Recorder:
    def __init__(self, drop_after_message):
        self.drop_after_message = drop_after_message

    async def handle_DATA(self, server, session, envelope):
        raw = envelope.original_content or envelope.content
        parsed = email.message_from_bytes(raw, policy=email.policy.default)
        emit(
            event="message",
            connection=server.number,
            mail_from=envelope.mail_from,
            rcpt_tos=envelope.rcpt_tos,
            raw=base64.b64encode(raw).decode("ascii"),
            subject=str(parsed["subject"]),
            sender_name=parsed["from"].addresses[0].display_name,
            sender_address=parsed["from"].addresses[0].addr_spec,
            to=[address.addr_spec for address in parsed["to"].addresses],
            date=str(parsed["date"]),
            message_id=str(parsed["message-id"]),
            content_type=parsed.get_content_type(),
            charset=parsed.get_content_charset(),
            body=parsed.get_content(),
        )
        if self.drop_after_message:
            asyncio.get_running_loop().call_later(0.1, drop, server)
        return "250 OK"


def authenticator_for(login, password):
    def authenticate(server, session, envelope, mechanism, auth_data):
        accepted = auth_data.login.decode() == login and auth_data.password.decode() == password
        emit(event="auth", connection=server.number, mechanism=mechanism,
             login=auth_data.login.decode(), accepted=accepted)
        return AuthResult(success=accepted, handled=False)

    return authenticate


async def serve(options):
    settings = {}
    if options.auth:
        login, _, password = options.auth.partition(":")
        settings.update(authenticator=authenticator_for(login, password),
                        auth_require_tls=False, auth_required=True)
    if options.starttls:
        certificate, _, key = options.starttls.partition(":")
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(certificate, key)
        settings.update(tls_context=context)
    recorder = Recorder(options.drop_after_message)
    loop = asyncio.get_running_loop()
    server = await loop.create_server(lambda: RecordingSMTP(recorder, **settings),
                                      "127.0.0.1", 0)
    emit(event="listening", port=server.sockets[0].getsockname()[1])
    await loop.run_in_executor(None, sys.stdin.read)
    server.close()
    await server.wait_closed()


def main():
    # aiosmtpd warns of AUTH without TLS (wanted here) and logs the failed handshake of the
    # STARTTLS case; the record on standard output says all a test needs.
    warnings.simplefilter("ignore")
    logging.getLogger("mail.log").setLevel(logging.CRITICAL)
    parser = argparse.ArgumentParser()
    parser.add_argument("--auth")
    parser.add_argument("--drop-after-message", action="store_true")
    parser.add_argument("--starttls")
    asyncio.run(serve(parser.parse_args()))


if __name__ == "__main__":
    main()
