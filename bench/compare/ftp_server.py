"""pyftpdlib server with anonymous read-only access to one folder.

  ftp_server.py <port> <folder>
"""
import logging
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

port, home = int(sys.argv[1]), sys.argv[2]
logging.basicConfig(level=logging.WARNING)
authorizer = DummyAuthorizer()
authorizer.add_anonymous(home)
FTPHandler.authorizer = authorizer
FTPServer(('127.0.0.1', port), FTPHandler).serve_forever()
