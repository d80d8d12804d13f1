# What the watch and condition debuggers share: the login with retries, the
# breakpoint list, the paused state, watches by the names of the compiled
# scripts given on the command line (NAME=HEX), and waiting for a stop.
import struct
import sys
import time

from debugger_wire import ask, check, login, request, string_bytes, Structure

NOWHERE = 0xFFFFFFFFFFFFFFFF


class Session:
    def __init__(self, port, script_args):
        self.scripts = {}
        for arg in script_args:
            name, hexwords = arg.rsplit('=', 1)
            self.scripts[name] = bytes.fromhex(hexwords)
        time.sleep(0.2)
        for _ in range(200):
            try:
                self.s = login('127.0.0.1', port)
                break
            except OSError:
                time.sleep(0.05)
        self.g = Structure(self.s)
        self.step = self.g.objects['obj'][(3, 0)][0]

    def breakpoints(self, entries):
        """(address, enable, condition script name or None) entries."""
        body = b''
        for address, enable, condition in entries:
            bytes_ = b'' if condition is None else string_bytes(condition) + self.scripts[condition]
            body += struct.pack('<QII', address, enable, len(bytes_)) + bytes_
        self.s.sendall(request(9, struct.pack('<I', len(entries)) + body))

    def state(self):
        """Paused flag, and the held code's address and position (None while
        the game runs or is paused between frames)."""
        r = ask(self.s, 11, struct.pack('<I', 0))
        paused = r.take('I')
        if not paused:
            return paused, None
        r.take('IQ')
        code = r.take('Q')
        if code == NOWHERE:
            return paused, None
        return paused, (code, r.take('I'))

    def wait(self, want, what):
        deadline = time.time() + 20
        while time.time() < deadline:
            paused, held = self.state()
            if want(paused, held):
                return held
            time.sleep(0.01)
        check(what, False, 'timed out, paused %d, held %r' % (paused, held))
        sys.exit(1)

    def wait_stop(self):
        """The stop's code address and the offset of the break word in it."""
        code, pos = self.wait(lambda paused, held: paused and held, 'a stop')
        return code, pos - 4

    def pause_between_frames(self):
        self.s.sendall(request(3))
        self.wait(lambda paused, held: paused and held is None, 'paused between frames')

    def resume(self):
        self.s.sendall(request(4))

    def watches(self, *names):
        body = struct.pack('<I', len(names))
        for number, name in enumerate(names, 1):
            body += struct.pack('<I', number) + string_bytes(name) + self.scripts[name]
        r = ask(self.s, 10, body)
        n = r.take('I')
        got = []
        for _ in range(n):
            r.take('I')
            got.append(r.value())
        return got
