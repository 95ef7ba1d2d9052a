"""Loopback FTP server for tests: one user, one home folder, optional faults.

Prints "PORT <n>" on stdout once it listens and runs until stdin is closed or it gets SIGTERM.
"""

import argparse
import os
import signal
import sys
import threading
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import DTPHandler, FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer


class _BrokenFile:
    """A file that fails (or hangs the whole server) after a number of bytes."""

    def __init__(self, f, limit, stall):
        self._f = f
        self._left = limit
        self._stall = stall
        self.name = f.name
        self.closed = False

    def read(self, n=-1):
        if self._left <= 0:
            if self._stall:
                time.sleep(120)
            raise OSError("transfer broken by the test server")
        data = self._f.read(min(n, self._left) if n >= 0 else self._left)
        self._left -= len(data)
        return data

    def close(self):
        self.closed = True
        self._f.close()


class _OverlongFile:
    """A file that goes on past the size its listing and SIZE give, as one still being written would."""

    def __init__(self, f):
        self._f = f
        self.name = f.name
        self.closed = False
        self._rest = _EndlessFile(f.name)

    def read(self, n=-1):
        data = self._f.read(n)
        return data if data else self._rest.read(n)

    def close(self):
        self.closed = True
        self._f.close()


class _EndlessFile:
    """A file that never ends, whatever size the listing gives it."""

    def __init__(self, name):
        self.name = name
        self.closed = False
        self._block = bytes(range(256)) * 256

    def read(self, n=-1):
        return self._block[:n] if 0 <= n < len(self._block) else self._block

    def close(self):
        self.closed = True


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--host", default="127.0.0.1")
    ap.add_argument("--port", type=int, default=0)
    ap.add_argument("--root", required=True)
    ap.add_argument("--user", required=True)
    ap.add_argument("--password", required=True)
    ap.add_argument("--reject", default="", help="reply sent to every connection before closing it")
    ap.add_argument("--throttle", type=int, default=0, help="bytes per second on data connections")
    ap.add_argument("--break-after", type=int, default=-1, help="abort every download after this many bytes")
    ap.add_argument("--stall-after", type=int, default=-1, help="stop answering after this many bytes of a download")
    ap.add_argument("--silent", action="store_true", help="accept connections but never greet")
    ap.add_argument("--tls-cert", default="")
    ap.add_argument("--tls-key", default="")
    ap.add_argument("--tls-required", action="store_true")
    ap.add_argument("--command-log", default="", help="file that gets every command line the server receives")
    ap.add_argument("--no-mlsd", action="store_true", help="refuse MLSD so clients fall back to LIST")
    ap.add_argument("--endless", default="", help="file (below the root) whose download never ends")
    ap.add_argument("--overlong", default="",
                    help="file (below the root) whose download sends more than its listing and SIZE give")
    ap.add_argument("--data-port", type=int, default=0,
                    help="port that EPSV and PASV give for data connections, whether anything listens there or not")
    ap.add_argument("--bad-passive", action="store_true",
                    help="refuse EPSV and answer PASV with a reply that holds no address")
    ap.add_argument("--bad-data-tls", action="store_true", help="fail the TLS handshake of every data connection")
    args = ap.parse_args()

    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.root, perm="elradfmwMT")

    base = FTPHandler
    dtp = DTPHandler
    if args.tls_cert:
        from pyftpdlib.handlers import TLS_DTPHandler, TLS_FTPHandler
        base = TLS_FTPHandler

        class _TlsDtp(TLS_DTPHandler):
            # Clients start the data connection's handshake before sending the transfer command;
            # the stock handler would take that early data for a hang-up.
            def readable(self):
                if self._ssl_accepting or self._ssl_want_read:
                    return True
                return super().readable()

            def secure_connection(self, ssl_context):
                if args.bad_data_tls:
                    self.close()
                    return
                super().secure_connection(ssl_context)

        dtp = _TlsDtp

    if args.throttle > 0:
        if args.tls_cert:
            sys.exit("--throttle works on plain connections only")

        class _Throttled(ThrottledDTPHandler):
            read_limit = args.throttle
            write_limit = args.throttle
        dtp = _Throttled

    break_after = args.break_after if args.stall_after < 0 else args.stall_after
    stall = args.stall_after >= 0

    endless = os.path.realpath(os.path.join(args.root, args.endless)) if args.endless else ""
    overlong = os.path.realpath(os.path.join(args.root, args.overlong)) if args.overlong else ""

    class _FS(AbstractedFS):
        def open(self, filename, mode):
            if endless and "r" in mode and os.path.realpath(filename) == endless:
                return _EndlessFile(filename)
            f = super().open(filename, mode)
            if overlong and "r" in mode and os.path.realpath(filename) == overlong:
                return _OverlongFile(f)
            if break_after >= 0 and "r" in mode:
                return _BrokenFile(f, break_after, stall)
            return f

    class Handler(base):
        def pre_process_command(self, line, cmd, arg):
            if args.command_log:
                with open(args.command_log, "a") as log:
                    log.write(line + "\n")
            return super().pre_process_command(line, cmd, arg)

    if endless:
        stock_size = Handler.ftp_SIZE

        # Its size is told by the listing alone, so only the client's own bound can end the transfer.
        def size(self, path):
            if os.path.realpath(path) == endless:
                self.respond("502 SIZE not implemented.")
                return
            stock_size(self, path)

        Handler.ftp_SIZE = size

    if args.bad_passive:
        def epsv(self, line):
            self.respond("502 EPSV not implemented.")

        def pasv(self, line):
            self.respond("227 Entering Passive Mode (no address here).")

        Handler.ftp_EPSV = epsv
        Handler.ftp_PASV = pasv

    if args.data_port > 0:
        def epsv_port(self, line):
            self.respond("229 Entering Extended Passive Mode (|||%d|)." % args.data_port)

        def pasv_port(self, line):
            ip = self.socket.getsockname()[0].replace(".", ",")
            self.respond("227 Entering Passive Mode (%s,%d,%d)." % (ip, args.data_port >> 8, args.data_port & 255))

        Handler.ftp_EPSV = epsv_port
        Handler.ftp_PASV = pasv_port

    Handler.authorizer = authorizer
    Handler.dtp_handler = dtp
    Handler.abstracted_fs = _FS
    Handler.use_sendfile = False
    Handler.permit_foreign_addresses = False
    Handler.timeout = 60
    if args.tls_cert:
        Handler.certfile = args.tls_cert
        Handler.keyfile = args.tls_key or None
        Handler.tls_control_required = args.tls_required
        Handler.tls_data_required = args.tls_required
    if args.no_mlsd:
        Handler.proto_cmds = {k: v for k, v in base.proto_cmds.items() if k != "MLSD"}
    if args.silent:
        Handler.handle = lambda self: None
    if args.reject:
        reject = args.reject

        def handle(self):
            self.push(reject + "\r\n")
            self.close_when_done()

        Handler.handle = handle

    server = FTPServer((args.host, args.port), Handler)
    server.max_cons = 32
    port = server.socket.getsockname()[1]
    print("PORT %d" % port, flush=True)

    def stop(*_):
        server.close_all()
        os._exit(0)

    signal.signal(signal.SIGTERM, stop)

    def watch_stdin():
        sys.stdin.read()
        os.kill(os.getpid(), signal.SIGTERM)

    threading.Thread(target=watch_stdin, daemon=True).start()
    server.serve_forever(timeout=0.2, blocking=True, handle_exit=True)


if __name__ == "__main__":
    main()
