#!/usr/bin/python3
# The tests' SMTP sink: aiosmtpd keeping every mail it receives in a Maildir, on a port the
# kernel chooses as the socket is bound, so that no other process can take it between a check
# and its use. The port is written to PORT_FILE once connections are accepted.
#   smtp_sink.py MAILDIR PORT_FILE
import asyncio
import os
import socket
import sys

from aiosmtpd.handlers import Mailbox
from aiosmtpd.smtp import SMTP

maildir, port_file = sys.argv[1], sys.argv[2]
listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen()
loop = asyncio.new_event_loop()
asyncio.set_event_loop(loop)
handler = Mailbox(maildir)
loop.run_until_complete(loop.create_server(lambda: SMTP(handler), sock=listener))
with open(port_file + ".part", "w") as out:
    out.write(str(listener.getsockname()[1]))
os.rename(port_file + ".part", port_file)
loop.run_forever()
