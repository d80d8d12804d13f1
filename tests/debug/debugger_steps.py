# The debugger's stepping session: breakpoints sent while the game waits,
# a stop in an event, steps into, over and out of calls and a try/catch,
# the call stack, self's variables and a watch at the stops, and break
# conditions sent as compiled code. Prints "ok"/"FAIL" lines and, per stop,
# "stop CODE:LINE" with the line found from the line starts given here.
#
#   debugger_steps.py DEBUG_PORT WATCH_HEX TRUE_CONDITION_HEX FALSE_CONDITION_HEX
import struct
import sys
import time

from debugger_wire import ask, check, login, request, string_bytes, Structure

DEBUG_PORT = int(sys.argv[1])
WATCH, TRUE_CONDITION, FALSE_CONDITION = (bytes.fromhex(h) for h in sys.argv[2:5])
# Where each line of each code begins (bytes), as the game's debug file says.
LINES = {'inner': [0, 12], 'risky': [0, 32, 68, 100], 'event': [0, 12, 24, 36]}

time.sleep(0.2)
for _ in range(200):
    try:
        s = login('127.0.0.1', DEBUG_PORT)
        break
    except OSError:
        time.sleep(0.05)
g = Structure(s)
event = g.objects['obj'][(3, 0)][0]
inner, risky = g.scripts['inner'][1], g.scripts['risky'][1]
where = {event: 'event', inner: 'inner', risky: 'risky'}
slot = {name: number for number, name in g.names.items()}


def compiled(words, variable):
    """A compiled debug script: its words and one variable named at offset 0."""
    return (struct.pack('<I', len(words)) + words + struct.pack('<I', 1) + string_bytes(variable) +
            struct.pack('<III', 1, 0, 0) + struct.pack('<III', 0, 0, 0))


def breakpoints(entries):
    body = b''
    for address, enable, condition in entries:
        body += struct.pack('<QII', address, enable, len(condition)) + condition
    s.sendall(request(9, struct.pack('<I', len(entries)) + body))


# A stop at the event's first line; a condition that holds at its last line
# and one that never holds at risky's last line. A condition is its text and
# its compiled script.
holds = string_bytes('self.hp') + compiled(TRUE_CONDITION, 'hp')
never = string_bytes('global.gate') + compiled(FALSE_CONDITION, 'gate')
breakpoints([(event, 1, b''), (event + 36, 1, holds), (risky + 100, 1, never)])


def value(r):
    return r.value()


def state():
    """The stopped script: code, line, self's id, self's own variables, and
    the call stack as code:line texts, innermost first."""
    r = ask(s, 11, struct.pack('<I', (1 << 4) | (1 << 5) | (1 << 6)))
    paused, used, free_bytes, code = r.take('IIQQ')
    if code == 0xFFFFFFFFFFFFFFFF:
        return paused, None
    pos = r.take('I')
    self_id = r.take('I')
    if self_id == 0xFFFFFFFF:
        r.value()
    if r.take('I') == 0xFFFFFFFF:
        r.value()
    local_values = [v for _, v in r.block(lambda: (r.take('i'), r.value()))]
    own = {}
    if r.take('I') == 1:
        r.take('II' + 'f' * 11 + 'I' + 'ff' + 'I' + 'f' + 'I' + 'fff')
        r.take('I' * 12)
        r.take('IffIfffffIfIiIffffffffIIffffffffIffIIffIIIffI')
        r.value(); r.value()
        r.take('II')
        for _ in range(r.take('I')):
            number = r.take('i')
            name = r.string() if number == -1 else g.names.get(number, '?')
            own[name] = r.value()
    argc = r.take('I')
    for _ in range(argc):
        r.value()
    frames = []
    for _ in range(r.take('I')):
        fcode, fpos = r.take('QI')
        for _ in range(2):
            if r.take('I') == 0xFFFFFFFF:
                r.value()
        for _ in range(r.take('I')):
            r.value()
        r.block(lambda: (r.take('i'), r.value()))
        frames.append(text(fcode, fpos))
    return paused, (text(code, pos), self_id, own, [text(code, pos)] + frames, local_values)


def text(code, pos):
    name = where.get(code, hex(code))
    # The position is past the instruction the stop is at (the break word's
    # 4 bytes); a caller's is its return position, inside the calling line.
    at = pos - 4
    line = sum(1 for start in LINES.get(name, []) if start <= at)
    return '%s:%d' % (name, line)


def wait_stop():
    deadline = time.time() + 20
    while time.time() < deadline:
        paused, st = state()
        if paused and st:
            return st
        time.sleep(0.01)
    raise SystemExit('FAIL no stop')


# Each stop answers with the next step kind (-1: resume).
steps = [0, 1, 1, 1, 1, 0, 1, 1, 2, -1, -1]
for number, kind in enumerate(steps, 1):
    here, self_id, own, stack, local_values = wait_stop()
    print('stop', here, flush=True)
    if number == 1:
        check('self at the first stop', self_id == 100001 and own.get('hp') == ('num', 77.0), (self_id, own))
    if number == 2:
        check('call stack inside the call', stack == ['inner:1', 'event:1'], stack)
        words = WATCH
        watch = (struct.pack('<I', 1) + string_bytes('self.hp') + compiled(words, 'hp'))
        r = ask(s, 10, struct.pack('<I', 1) + watch)
        got = [(r.take('I'), r.value()) for _ in range(r.take('I'))]
        check('watch of self at a stop', got == [(1, ('num', 77.0))], got)
    if number == 9:
        check('locals in the catch', ('num', 9) in local_values and stack == ['risky:3', 'event:3'],
              (local_values, stack))
    if number == len(steps):
        # Every breakpoint off, then on to the game's end.
        breakpoints([(event, 0, b''), (event + 36, 0, b''), (risky + 100, 0, b'')])
    if kind >= 0:
        s.sendall(request(6, struct.pack('<i', kind)))
    else:
        s.sendall(request(4))
    time.sleep(0.05)
s.close()
print('done', flush=True)
