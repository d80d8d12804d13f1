# The spare instance that watches run in while the game is paused between
# frames: made by a watch at a stop inside a script, then used after seconds
# of frames that each collect.
#
#   debugger_spare.py DEBUG_PORT NAME=HEX...
import sys
import time

from debugger_session import Session
from debugger_wire import check

d = Session(int(sys.argv[1]), sys.argv[2:])
d.breakpoints([(d.step, 1, None)])
code, at = d.wait_stop()
check('stop in the step event', (code, at) == (d.step, 0), (hex(code), at))
got = d.watches('hp')
check('watch of self at the stop', got == [('num', 77.0)], got)
d.breakpoints([(d.step, 0, None)])
d.resume()

UNDEFINED = ('none', 5)
rounds = [
    # watches sent while paused between frames, and what they answer
    (('hp', 'never', 'steps'), lambda got: got[:2] == [UNDEFINED, UNDEFINED] and got[2][0] == 'num' and got[2][1] > 10),
    (('hp=5', 'bag=[7,7,7]'), lambda got: got == [('num', 5.0), ('num', 3.0)]),
    (('hp', 'bag[2]'), lambda got: got == [('num', 5.0), ('num', 7.0)]),
]
for number, (names, good) in enumerate(rounds, 1):
    time.sleep(1.0)  # a second of steps, each with a full collection
    d.pause_between_frames()
    got = d.watches(*names)
    check('watches between frames, round %d' % number, good(got), got)
    d.resume()

time.sleep(0.3)
d.pause_between_frames()
d.watches('quit')
d.resume()
print('done', flush=True)
