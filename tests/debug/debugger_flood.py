# A debugger that stops reading: it asks for the game structure over and
# over and never reads a reply. The game must close the link and go on.
#
#   debugger_flood.py DEBUG_PORT
import struct
import sys
import time

from debugger_wire import login, request

for _ in range(200):
    try:
        s = login('127.0.0.1', int(sys.argv[1]))
        break
    except OSError:
        time.sleep(0.05)
s.sendall(request(9, struct.pack('<I', 0)))
s.settimeout(5)
sent = 0
try:
    for _ in range(20000):
        s.sendall(request(2))
        sent += 1
except OSError:
    pass
time.sleep(3)
print('sent', sent, flush=True)
s.close()
