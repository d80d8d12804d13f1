# Watches at a stop after the debugger asked for a pause, and a watch that
# calls a script holding a breakpoint: neither stops inside the watch, and
# the replies come in order.
#
#   debugger_nested.py DEBUG_PORT NAME=HEX...
import sys

from debugger_session import Session
from debugger_wire import check, request

d = Session(int(sys.argv[1]), sys.argv[2:])
probe = d.g.scripts['probe'][1]
d.breakpoints([(d.step, 1, None), (probe, 1, None)])
code, at = d.wait_stop()
check('stop in the step event', (code, at) == (d.step, 0), (hex(code), at))
d.s.sendall(request(3))
got = d.watches('hp', 'probe()')
check('watches after a pause', got == [('num', 77.0), ('num', 9.0)], got)
code, at = d.wait_stop()
check('still held in the step event', (code, at) == (d.step, 0), (hex(code), at))
d.breakpoints([(d.step, 0, None), (probe, 0, None)])
d.resume()
d.wait(lambda paused, held: not paused, 'running again')
d.pause_between_frames()
d.watches('quit')
d.resume()
print('done', flush=True)
