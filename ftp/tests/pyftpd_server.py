# Scripted FTP server for the tests: one user "user" / "secret" rooted at --root,
# listening on a free loopback port, which it prints as "PORT n".
import argparse

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

parser = argparse.ArgumentParser()
parser.add_argument("--root", required=True)
parser.add_argument("--banner", default="")
parser.add_argument("--masquerade", default="")
parser.add_argument("--no-rest", action="store_true")
args = parser.parse_args()


class Handler(FTPHandler):
    pass


if args.no_rest:
    def refuse_rest(self, line):
        self.respond("502 Command not implemented.")
    Handler.ftp_REST = refuse_rest

authorizer = DummyAuthorizer()
authorizer.add_user("user", "secret", args.root, perm="elradfmwMT")
Handler.authorizer = authorizer
if args.banner:
    Handler.banner = args.banner
if args.masquerade:
    Handler.masquerade_address = args.masquerade

server = FTPServer(("127.0.0.1", 0), Handler)
print("PORT", server.address[1], flush=True)
server.serve_forever()
