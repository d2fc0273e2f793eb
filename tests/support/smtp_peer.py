"""An aiosmtpd server for the tests that keeps every mail it accepts.

Each mail becomes a folder NNNNNN/ in the mail folder, renamed into place
once complete:
  envelope  MAIL FROM address, then one accepted recipient per line
  session   "auth=<login>" (empty when not authenticated), "tls=0|1"
  raw.eml   the message as received (dot-unstuffed)
  headers   one "Name: decoded value" per line, in message order
  subject   the decoded subject
  body      the decoded body text, UTF-8
"""
import argparse
import asyncio
import email
import email.policy
import os
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


def parse_args():
    p = argparse.ArgumentParser()
    p.add_argument('--host', default='127.0.0.1')
    p.add_argument('--port', type=int, required=True)
    p.add_argument('--maildir', required=True)
    p.add_argument('--user', default='')
    p.add_argument('--password', default='')
    p.add_argument('--cert', default='')
    p.add_argument('--key', default='')
    p.add_argument('--implicit-tls', action='store_true')
    p.add_argument('--refuse', default='', help='refuse recipients that contain this text')
    return p.parse_args()


class Handler:
    def __init__(self, maildir, refuse):
        self.maildir = maildir
        self.refuse = refuse
        self.count = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if self.refuse and self.refuse in address:
            return '550 5.1.1 <%s>: mailbox unavailable' % address
        envelope.rcpt_tos.append(address)
        return '250 OK'

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        name = '%06d' % self.count
        tmp = os.path.join(self.maildir, '.' + name)
        os.makedirs(tmp)
        raw = envelope.original_content or envelope.content
        with open(os.path.join(tmp, 'raw.eml'), 'wb') as f:
            f.write(raw)
        with open(os.path.join(tmp, 'envelope'), 'w') as f:
            f.write('\n'.join([envelope.mail_from] + list(envelope.rcpt_tos)) + '\n')
        tls = server.transport is not None and server.transport.get_extra_info('ssl_object') is not None
        login = session.login_data or b''
        if isinstance(login, bytes):
            login = login.decode('utf-8', 'replace')
        with open(os.path.join(tmp, 'session'), 'w') as f:
            f.write('auth=%s\ntls=%d\n' % (login, 1 if tls else 0))
        msg = email.message_from_bytes(raw, policy=email.policy.default)
        with open(os.path.join(tmp, 'headers'), 'w', encoding='utf-8') as f:
            for key, value in msg.items():
                f.write('%s: %s\n' % (key, str(value).replace('\r', ' ').replace('\n', ' ')))
        with open(os.path.join(tmp, 'subject'), 'w', encoding='utf-8') as f:
            f.write(str(msg.get('subject', '')))
        with open(os.path.join(tmp, 'body'), 'wb') as f:
            f.write(msg.get_payload(decode=True) or b'')
        os.rename(tmp, os.path.join(self.maildir, name))
        return '250 Message accepted for delivery'


def main():
    args = parse_args()
    os.makedirs(args.maildir, exist_ok=True)
    ctx = None
    if args.cert:
        ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        ctx.load_cert_chain(args.cert, args.key)

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword) and
              auth_data.login.decode() == args.user and auth_data.password.decode() == args.password)
        return AuthResult(success=ok, handled=False, auth_data=auth_data)

    handler = Handler(args.maildir, args.refuse)
    kwargs = {'auth_require_tls': False}
    if args.user:
        kwargs['authenticator'] = authenticator
    else:
        # No AUTH offered at all.
        kwargs['auth_exclude_mechanism'] = ['LOGIN', 'PLAIN']
    if ctx is not None and not args.implicit_tls:
        kwargs['tls_context'] = ctx

    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)
    server = loop.run_until_complete(loop.create_server(
        lambda: SMTP(handler, loop=loop, **kwargs), args.host, args.port,
        ssl=ctx if args.implicit_tls else None, reuse_address=True))
    sys.stdout.write('listening\n')
    sys.stdout.flush()
    try:
        loop.run_forever()
    finally:
        server.close()


if __name__ == '__main__':
    main()
