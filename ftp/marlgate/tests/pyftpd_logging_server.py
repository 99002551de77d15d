# An FTP server for the window tests: one user "user" / "secret" rooted at --root, on a
# free loopback port printed as "PORT n"; every command line it receives is appended
# to --log. With --listing, every LIST answers with that file's bytes.
import argparse

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

parser = argparse.ArgumentParser()
parser.add_argument("--root", required=True)
parser.add_argument("--log", required=True)
parser.add_argument("--listing", default="")
args = parser.parse_args()


class Handler(FTPHandler):
    def pre_process_command(self, line, cmd, arg):
        with open(args.log, "a") as log:
            log.write(line + "\n")
        super().pre_process_command(line, cmd, arg)

    def ftp_LIST(self, path):
        if not args.listing:
            return super().ftp_LIST(path)
        with open(args.listing, "rb") as listing:
            self.push_dtp_data(listing.read(), cmd="LIST")
        return path


authorizer = DummyAuthorizer()
authorizer.add_user("user", "secret", args.root, perm="elradfmwMT")
Handler.authorizer = authorizer
server = FTPServer(("127.0.0.1", 0), Handler)
print("PORT", server.address[1], flush=True)
server.serve_forever()
