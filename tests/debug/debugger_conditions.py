# Break conditions on five lines of the step event (byte offsets 36 to 84)
# and a plain breakpoint on the line after them: the stops of one step show
# which conditions stopped the game.
#
#   debugger_conditions.py DEBUG_PORT NAME=HEX...
import sys

from debugger_session import Session
from debugger_wire import check

d = Session(int(sys.argv[1]), sys.argv[2:])
lines = [(36, 'unset'), (48, 'unknown'), (60, 'div0'), (72, 'half'), (84, 'more'), (96, None)]
d.breakpoints([(d.step + at, 1, condition) for at, condition in lines])
stops = []
while len(stops) < len(lines):
    code, at = d.wait_stop()
    stops.append(at)
    if at == 96:
        break
    d.resume()
check('stops', stops == [60, 84, 96], stops)
d.watches('quit')
d.breakpoints([(d.step + at, 0, None) for at, _ in lines])
d.resume()
print('done', flush=True)
