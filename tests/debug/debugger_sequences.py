# Plays seeded random sequences of debugger commands against the game of
# debugger_sequences_test.cpp. Every reply must parse whole and answer the
# command asked; after each sequence every breakpoint is cleared, the game
# is let go and must step on. Prints "sequence SEED" before each one (the
# seed to replay a failure with), "played N" and "done" at the end.
#
#   debugger_sequences.py PORT SEED COUNT SECONDS STEP_OFFSETS HELPER_OFFSETS NAME=HEX...
import random
import struct
import sys
import time

from debugger_session import Session
from debugger_wire import ask, check, request, string_bytes

PORT, SEED, COUNT, SECONDS = (int(a) for a in sys.argv[1:5])
STEP_OFFSETS = [int(x) for x in sys.argv[5].split(',')]
HELPER_OFFSETS = [int(x) for x in sys.argv[6].split(',')]
END = time.time() + SECONDS

d = Session(PORT, sys.argv[7:])
s = d.s
helper = d.g.scripts['helper'][1]
WATCHES = sorted(n for n in d.scripts if n.startswith('w:'))
CONDITIONS = sorted(n for n in d.scripts if n.startswith('c:'))
d.breakpoints([])


def whole(r, command):
    if r.at != len(r.data):
        check('reply %d read whole' % command, False, (r.at, len(r.data)))
        sys.exit(1)


def globals_of(rng):
    """The game's globals from a state reply: name -> value."""
    r = ask(s, 11, struct.pack('<I', 8))
    if r.take('I'):
        r.take('IQ')
        if r.take('Q') != 0xFFFFFFFFFFFFFFFF:
            return None  # held in a script: the reply carries the frame first
    values = {}
    for _ in range(r.take('I')):
        index = r.take('i')
        name = r.string() if index == -1 else d.g.names.get(100000 + index, '?')
        values[name] = r.value()
    return values


known = {}


def address(rng, name, kind):
    value = known.get(name)
    if value and value[0] == kind and rng.random() < 0.8:
        return value[1]
    return rng.choice([0, 0x10, 0xFFFFFFFFFFFFFFFF, rng.getrandbits(64), rng.getrandbits(48)])


def handle(rng, name):
    value = known.get(name)
    if value and rng.random() < 0.8:
        return int(value[1]) & 0xFFFFFFFF
    return rng.choice([0, 1, 9999, -1 & 0xFFFFFFFF, rng.getrandbits(32)])


enabled = set()


def op_breakpoints(rng):
    entries = []
    for _ in range(rng.randint(0, 4)):
        base, offsets = rng.choice([(d.step, STEP_OFFSETS), (helper, HELPER_OFFSETS)])
        at = base + (rng.choice(offsets) if rng.random() < 0.85 else rng.randint(-8, 200))
        enable = rng.random() < 0.7
        condition = rng.choice([None, None] + CONDITIONS)
        if rng.random() < 0.1:
            raw = bytes(rng.getrandbits(8) for _ in range(rng.randint(0, 40)))
        else:
            raw = b'' if condition is None else string_bytes(condition) + d.scripts[condition]
        entries.append(struct.pack('<QII', at, int(enable), len(raw)) + raw)
        if enable:
            enabled.add(at)
    s.sendall(request(9, struct.pack('<I', len(entries)) + b''.join(entries)))


def op_watches(rng):
    names = [rng.choice(WATCHES) for _ in range(rng.randint(1, 4))]
    body = struct.pack('<I', len(names))
    for number, name in enumerate(names):
        body += struct.pack('<I', number) + string_bytes(name) + d.scripts[name]
    r = ask(s, 10, body)
    got = [(r.take('I'), r.value()) for _ in range(r.take('I'))]
    whole(r, 10)
    for (number, value), name in zip(got, names):
        if name in ('w:unknown', 'w:outside', 'w:unaligned', 'w:badpush', 'w:nofunc') and value != ('str', 'Unable to evaluate'):
            check('watch %s' % name, False, value)
        if name == 'w:text' and value != ('str', 'seen'):
            check('watch %s' % name, False, value)


def op_state(rng):
    values = globals_of(rng)
    if values:
        known.update(values)


def op_update(rng):
    r = ask(s, 11, struct.pack('<I', rng.getrandbits(7)))
    del r  # its layout depends on the flags; the link keeps its framing


def op_instance(rng):
    ids = [rng.choice([100001, 100002, 100000 + rng.randint(0, 3000), 0, rng.getrandbits(32)])
           for _ in range(rng.randint(0, 3))]
    ask(s, 7, struct.pack('<I', len(ids)) + b''.join(struct.pack('<I', i) for i in ids))


def op_struct(rng):
    ask(s, 8, struct.pack('<IQ', 1, address(rng, 'info', 'struct')))


def op_array(rng):
    ask(s, 12, struct.pack('<IQi', 1, address(rng, 'arr', 'raw2'), rng.choice([0, 1, -1, 1000])))


def op_list(rng):
    ask(s, 13, struct.pack('<IIIi', 1, 0, handle(rng, 'list'), rng.choice([-1, 0, 5])))


def op_buffer(rng):
    ask(s, 16, struct.pack('<III', 1, handle(rng, 'buf'), rng.choice([0, 1, 7, 0xFFFFFFFF])))


def op_poke(rng):
    kind = rng.choice([0, 0, 1, 2, 3, 4, 5, 6])
    ask(s, 17, struct.pack('<IIiiI', kind, handle(rng, 'list'), rng.choice([0, 1, -1, 99]), rng.choice([0, 1, -1]), 0) +
        struct.pack('<d', rng.random()))


def op_structure(rng):
    ask(s, 2)


def op_pause(rng):
    s.sendall(request(3))


def op_resume(rng):
    s.sendall(request(4))


def op_step(rng):
    s.sendall(request(6, struct.pack('<i', rng.choice([0, 1, 2, 3, -1]))))


def op_sleep(rng):
    time.sleep(rng.random() * 0.15)


OPS = [op_breakpoints, op_watches, op_state, op_update, op_instance, op_struct, op_array, op_list, op_buffer, op_poke,
       op_structure, op_pause, op_resume, op_step, op_step, op_sleep, op_sleep, op_watches]


def let_go():
    """Every breakpoint off, the game resumed until it runs and steps on."""
    d.breakpoints([(at, 0, None) for at in sorted(enabled)])
    enabled.clear()
    first = None
    deadline = time.time() + 20
    while time.time() < deadline:
        d.resume()
        values = globals_of(None)
        if values and values.get('steps', ('none', 0))[0] == 'num':
            steps = values['steps'][1]
            if first is None:
                first = steps
            elif steps > first:
                return
        time.sleep(0.03)
    check('the game steps on', False, first)
    sys.exit(1)


played = 0
for seed in range(SEED, SEED + COUNT):
    if time.time() > END:
        break
    print('sequence', seed, flush=True)
    rng = random.Random(seed)
    for _ in range(rng.randint(5, 25)):
        rng.choice(OPS)(rng)
    let_go()
    played += 1

d.pause_between_frames()
d.watches('quit')
d.resume()
print('played %d sequences from seed %d' % (played, SEED), flush=True)
print('done', flush=True)
