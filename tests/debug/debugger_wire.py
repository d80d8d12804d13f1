# The debugger link's wire format as a debugger sees it (standard library
# only): replies read field by field, requests framed, the login and the
# game structure parsed.
import socket
import struct

MAGIC = 0xBE11C0DE


def check(name, good, why=''):
    print(('ok ' + name) if good else ('FAIL %s: %s' % (name, why)), flush=True)


class Reader:
    def __init__(self, data):
        self.data, self.at = data, 0

    def take(self, fmt):
        size = struct.calcsize('<' + fmt)
        values = struct.unpack_from('<' + fmt, self.data, self.at)
        self.at += size
        return values if len(values) > 1 else values[0]

    def string(self):
        n = self.take('I')
        text = self.data[self.at:self.at + n]
        self.at += n
        assert text.endswith(b'\0'), text
        return text[:-1].decode()

    def value(self):
        kind = self.take('I')
        k = kind & 0x0FFFFFFF
        if k in (0, 13):
            return ('num', self.take('d'))
        if k == 1:
            return ('str', self.string())
        if k in (2, 3, 10, 15):
            return ('raw%d' % k, self.take('Q'))
        if k == 6:
            return ('struct', self.take('Q'), self.take('i'))
        if k == 7:
            return ('num', self.take('i'))
        return ('none', k)

    def block(self, entry):
        return [entry() for _ in range(self.take('I'))]


def read_exactly(s, n):
    data = b''
    while len(data) < n:
        part = s.recv(n - len(data))
        if not part:
            raise EOFError('link closed after %d of %d bytes' % (len(data), n))
        data += part
    return data


def request(command, params=b''):
    return struct.pack('<IIII', MAGIC, 44, 16 + len(params), command) + params


def reply(s):
    magic, length = struct.unpack('<II', read_exactly(s, 8))
    assert magic == MAGIC, hex(magic)
    return read_exactly(s, length - 8)


def ask(s, command, params=b''):
    s.sendall(request(command, params))
    body = reply(s)
    got = struct.unpack_from('<I', body)[0]
    assert got == command, (got, command)
    return Reader(body[4:])


def string_bytes(text):
    raw = text.encode() + b'\0'
    return struct.pack('<I', len(raw)) + raw



def login(host, port):
    s = socket.create_connection((host, port), timeout=20)
    check('greeting', read_exactly(s, 18) == b'QB:Lumina-Connect\0')
    s.sendall(struct.pack('<IIII', 0xCAFEBABE, 0xDEADB00B, 16, 0))
    check('login', read_exactly(s, 12) == struct.pack('<III', 0xDEAFBEAD, 0xF00DBEEB, 12))
    return s


class Structure:
    """The game structure reply (command 2)."""

    @staticmethod
    def creation_code(r):
        """An instance's creation code: (code index, address, name, object)."""
        code_index, address = r.take('IQ')
        return code_index, address, r.string(), r.take('I')

    def __init__(self, s, r=None):
        """From the link s, or from a reply already read (r, a Reader)."""
        r = r if r is not None else ask(s, 2)
        assert r.take('I') == 0x5645525F
        version, platform = r.take('II')
        check('version', version == 22, version)
        assert r.take('I') == 0x434F4445
        codes = {}
        for _ in range(r.take('I')):
            index = r.take('I')
            codes[r.string()] = index
        assert r.take('I') == 0x4F424A5F
        objects = {}
        for _ in range(r.take('I')):
            index, flags, sprite, mask, depth, parent = r.take('IIIIII')
            name = r.string()
            events = {}
            for etype in range(15):
                for _ in range(r.take('I')):
                    subtype, code_index, address = r.take('IIQ')
                    events[(etype, subtype)] = (address, r.string())
            objects[name] = events
        assert r.take('I') == 0x53435254
        scripts = {}
        for _ in range(r.take('I')):
            code_index = r.take('I')
            if code_index == 0xFFFFFFFF:
                r.string()
                continue
            address, entry = r.take('QQ')
            scripts[r.string()] = (code_index, address, entry)
        assert r.take('I') == 0x46554E43
        functions = [r.string() for _ in range(r.take('I'))]
        names = {}
        for _ in range(r.take('i')):
            slot = r.take('i')
            names[slot] = r.string()
        assert r.take('I') == 0x43434F44
        rooms = []
        instance_codes = []
        for _ in range(r.take('I')):
            room = r.string()
            if r.take('I') != 0xFFFFFFFF:
                r.take('Q')
            for _ in range(r.take('I')):
                instance_codes.append(self.creation_code(r))
            rooms.append(room)
        assert r.take('I') == 0x55494343
        ui_codes = [self.creation_code(r) for _ in range(r.take('I'))]
        assert r.take('I') == 0x544D4C4E
        timelines = r.take('I')

        self.version, self.codes, self.objects, self.scripts = version, codes, objects, scripts
        self.functions, self.names, self.rooms = functions, names, rooms
        self.instance_codes, self.ui_codes = instance_codes, ui_codes
        self.complete = timelines == 0 and r.at == len(r.data)
