# A debugger written from the link's wire format alone (standard library):
# it finds the game by its UDP ping, logs in, reads the game structure,
# sends its breakpoints while the game waits before its global
# initialisation, pauses the running game and reads and changes its state.
# It judges every reply itself and prints one "ok NAME" or "FAIL NAME: why"
# line per check; the game's own output is judged by the test.
#
#   debugger_client.py PING_PORT DEBUG_PORT WATCH_WORDS_HEX
import socket
import struct
import sys
import time

from debugger_wire import Reader, ask, check, login, read_exactly, reply, request, string_bytes, Structure

PING_PORT, DEBUG_PORT, WATCH_HEX = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
DEADLINE = time.time() + 50


# 1. The ping: a wrapped datagram holding "QBS:Ping" from the game.
udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
udp.bind(('127.0.0.1', PING_PORT))
udp.settimeout(20)
print('listening', flush=True)
datagram, (game_host, _) = udp.recvfrom(2048)
check('ping', datagram == struct.pack('<IIi', 0xDEADC0DE, 12, 8) + b'QBS:Ping', repr(datagram))

# 2. Log in on the debugger port of the host that pinged; the structure.
s = login(game_host, DEBUG_PORT)
g = Structure(s)
scripts, names = g.scripts, g.names
check('structure', g.version == 22 and g.complete and 'setup' in scripts and g.rooms == ['only'] and
      'show_debug_message' in g.functions and 'obj' in g.objects and 'steps' in names.values(),
      (scripts, g.rooms))

# 4. Breakpoints while the game waits: one on the setup script's first
#    instruction, one between two words, which the game refuses.
setup_address = scripts['setup'][2]
entries = struct.pack('<QII', setup_address, 1, 0) + struct.pack('<QII', setup_address + 2, 1, 0)
s.sendall(request(9, struct.pack('<I', 2) + entries))


def update(flags):
    """Paused flag, the running code's address (None while the game runs)
    and the globals the reply carries."""
    r = ask(s, 11, struct.pack('<I', flags))
    paused = r.take('I')
    code = None
    if paused:
        r.take('IQ')
        code = r.take('Q')
        if code != 0xFFFFFFFFFFFFFFFF:
            return paused, code, {}
    values = {}
    for _ in range(r.take('I')):
        index = r.take('i')
        name = r.string() if index == -1 else names.get(100000 + index, '?')
        values[name] = r.value()
    return paused, code, values


# 5. The breakpoint on the setup script holds the global initialisation;
#    resumed, the game runs until it has stepped twice, then it is paused.
stop = None
while time.time() < DEADLINE and stop is None:
    paused, code, _ = update(0)
    if paused and code not in (None, 0xFFFFFFFFFFFFFFFF):
        stop = code
    time.sleep(0.01)
check('stop at the breakpoint', stop == scripts['setup'][1], (stop, scripts['setup']))
breakpoints_off = struct.pack('<I', 1) + struct.pack('<QII', setup_address, 0, 0)
s.sendall(request(9, breakpoints_off))
s.sendall(request(4))
while time.time() < DEADLINE:
    paused, code, values = update(8)
    if values.get('steps', ('num', 0))[1] >= 2:
        break
    time.sleep(0.01)
s.sendall(request(3))

# 6. The paused state: no script runs, so the reply starts with the
#    all-ones code address and goes on with the globals.
r = ask(s, 11, struct.pack('<I', 0x7F))
paused, used, free_bytes = r.take('IIQ')
code = r.take('Q')
globals_ = {}
for _ in range(r.take('I')):
    index = r.take('i')
    name = r.string() if index == -1 else names.get(100000 + index, '?')
    globals_[name] = r.value()
output = r.string()
counts = r.take('IIIIII')
ids = r.block(lambda: r.take('II'))
draw = r.block(lambda: r.take('I'))
textures, surfaces = r.take('II')
texture_ids = [r.take('i') for _ in range(textures)]
surface_textures = dict(r.take('ii') for _ in range(surfaces))
error = r.string()
check('paused state', paused == 1 and code == 0xFFFFFFFFFFFFFFFF and r.at == len(r.data) and
      globals_.get('points') == ('num', 5.0) and (100001, 0) in ids and len(draw) == 40 and error == '' and
      counts[0] >= 1, (paused, hex(code), globals_, ids, len(draw), error, counts))

# 7. The instance's built-in block and its own variables.
r = ask(s, 7, struct.pack('<II', 1, 100001))
n, iid, present = r.take('III')
head = r.take('II' + 'f' * 11 + 'I' + 'ff' + 'I' + 'f' + 'I' + 'fff')
alarms = r.take('I' * 12)
tail = r.take('IffIfffffIfIiIffffffffIIffffffffIffIIffIIIffI')
layer, sequence = r.value(), r.value()
r.take('II')
own = {}
for _ in range(r.take('I')):
    slot = r.take('i')
    name = r.string() if slot == -1 else names.get(slot, '?')
    own[name] = r.value()
check('instance', n == 1 and iid == 100001 and present == 1 and head[0] == 100001 and head[2:4] == (32.0, 48.0) and
      own.get('hp') == ('num', 77.0) and alarms == (0xFFFFFFFF,) * 12 and r.at == len(r.data),
      (head[:4], own, alarms, r.at, len(r.data)))

# 8. A struct, an array and a buffer page.
info = globals_['info']
r = ask(s, 8, struct.pack('<IQ', 1, info[1]))
n, address, present = r.take('IQI')
members = {}
for _ in range(r.take('I')):
    name = r.string()
    members[name] = r.value()
check('struct', info[0] == 'struct' and address == info[1] and present == 1 and
      members == {'a': ('num', 1.0), 'b': ('str', 'two')}, (info, members))
r = ask(s, 8, struct.pack('<IQ', 1, 0x10))
check('struct at a made-up address', r.take('IQI') == (1, 0x10, 0))

arr = globals_['arr']
r = ask(s, 12, struct.pack('<IQi', 1, arr[1], 0))
n, address, length, first, count = r.take('IQIII')
elements = [r.value() for _ in range(count)]
check('array', arr[0] == 'raw2' and length == 3 and first == 0 and
      elements == [('num', 10.0), ('num', 20.0), ('num', 30.0)], (arr, length, elements))

buf = int(globals_['buf'][1]) & 0xFFFFFFFF
r = ask(s, 16, struct.pack('<IiI', 2, buf, 5) + struct.pack('<iI', 9999, 0))
n, bid, size, fmt, align, pos, start, length = r.take('IIIIIIII')
page = r.data[r.at:r.at + length]
r.at += length
missing = r.take('II')
check('buffer page', (n, bid, size, start, length) == (2, buf, 2500, 2048, 452) and page == b'\7' * 452 and
      missing == (9999, 0xFFFFFFFF), (n, bid, size, start, length, missing))

# 9. The list's page, then a change to its first element.
lst = int(globals_['list'][1]) & 0xFFFFFFFF
r = ask(s, 13, struct.pack('<IIii', 1, 0, lst, -1))
check('list page', r.take('IIIIII') == (1, 0, lst, 0, 1, 1) and r.value() == ('num', 41.0))
r = ask(s, 17, struct.pack('<IiiiI', 0, lst, 0, 0, 0) + struct.pack('<d', 99.0))
check('poke', r.take('I') == 1)
r = ask(s, 17, struct.pack('<IiiiI', 6, lst, 0, 0, 0) + struct.pack('<d', 1.0))
check('poke of an unknown kind', r.take('I') == 0)

# 10. Textures: the green surface, the game's 4x4 page, the one-channel
#     surface and unknown ids.
surf = int(globals_['surf'][1]) & 0xFFFFFFFF
r8 = int(globals_['r8'][1]) & 0xFFFFFFFF
# The page loads with the game, before any surface makes its textures.
page_id = min(texture_ids) if texture_ids else -1
check('texture list', surf in surface_textures and r8 in surface_textures and
      page_id not in surface_textures.values(), (texture_ids, surface_textures))
r = ask(s, 18, struct.pack('<i', 5) + struct.pack('<II', surf, 0) + struct.pack('<II', page_id, 1) +
        struct.pack('<II', r8, 0) + struct.pack('<II', 9999, 0) + struct.pack('<II', 9999, 1))
n = r.take('I')
tid, sid, w, h, size = r.take('iiIII')
pixels = r.data[r.at:r.at + size]
r.at += size
check('surface texture', (n, tid, sid, w, h, size) == (5, surface_textures.get(surf), surf, 8, 4, 128) and
      pixels == bytes([0, 255, 0, 255]) * 32, (n, tid, sid, w, h, size, pixels[:8]))
tid, sid, w, h, size = r.take('iiIII')
pixels = r.data[r.at:r.at + size]
r.at += size
texels = b''.join(bytes([16 * i, 255 - 16 * i, i, 255]) for i in range(16))
check('page texture', (tid, sid, w, h, size) == (page_id, -1, 4, 4, 64) and pixels == texels,
      (tid, sid, w, h, size, pixels[:8]))
rest = [r.take('i') for _ in range(3)]
check('textures refused', rest == [-1, -1, -1] and r.at == len(r.data), (rest, r.at, len(r.data)))

# 11. The flex-panel node's struct, and a handle that names no node (the
#     command is understood only inside a batch).
node = globals_['node'][1]
r = ask(s, 19, struct.pack('<II', 1, 22) + struct.pack('<IQQ', 2, node, 9999))
check('flex-panel batch', r.take('II') == (1, 22))
n, handle, present = r.take('IQI')
members = {}
for _ in range(r.take('I') if present else 0):
    name = r.string()
    members[name] = r.value()
check('flex-panel node', (n, handle, present) == (2, node, 1) and members.get('name') == ('str', 'panel') and
      members.get('width') == ('num', 40.0), (n, handle, present, members))
check('flex-panel node missing', r.take('QI') == (9999, 0) and r.at == len(r.data))

# 12. Watches compiled here: global points, and a name the game lacks.
words = bytes.fromhex(WATCH_HEX)


def watch(wid, name):
    return (struct.pack('<I', wid) + string_bytes('global.' + name) + struct.pack('<I', len(words)) + words +
            struct.pack('<I', 1) + string_bytes(name) + struct.pack('<III', 1, 0, 0) +
            struct.pack('<III', 0, 0, 0))


r = ask(s, 10, struct.pack('<I', 2) + watch(1, 'points') + watch(2, 'no_such_name'))
got = [(r.take('I'), r.value()) for _ in range(r.take('I'))]
check('watches', got == [(1, ('num', 5.0)), (2, ('str', 'Unable to evaluate'))], got)

# 13. A batch and the selected instance.
r = ask(s, 19, struct.pack('<I', 3) + struct.pack('<IIi', 1, 7, 0) + struct.pack('<II', 22, 0) +
        struct.pack('<I', 3))
count, first = r.take('II')
ping_paused, echo = r.take('II')
r.take('f' * r.take('I'))
r.take('i'); r.take('IQ')
for _ in range(r.take('H')):
    r.take('H'); r.string()
r.string()
profile = r.take('i')  # nothing was profiled: the profile data is an empty count
check('batch', profile == 0 and (count, first, ping_paused, echo) == (3, 1, 1, 7) and r.take('II') == (22, 0) and
      r.take('I') == 3 and r.at == len(r.data), (count, first, ping_paused, echo))
r = ask(s, 15)
check('selected instance', r.take('I') == 0xFFFFFFFF)

# 14. Resume; then a packet whose count runs past its end closes the link.
s.sendall(request(4))
time.sleep(0.2)
s.sendall(request(7, struct.pack('<I', 1000)))
try:
    extra = s.recv(100)
    check('bad packet closes the link', extra == b'', repr(extra))
except OSError as e:
    check('bad packet closes the link', True)
s.close()
print('done', flush=True)
