#!/usr/bin/python3
"""Usage: run_orca.py LOG [ORCA'S OPTIONS...]

Debian's Orca (/usr/bin/orca, or ORCA) as `orca --debug-file LOG` starts it, for a
test that reads what it said in its log, with two changes. The log is written a
line at a time: Orca's own file is buffered, and what it said last would still be
in the buffer. And its main loop wakes every 100 ms: Orca acts on SIGTERM in
Python, which runs only once the loop hands it something, so with no events
coming it would not end.
"""
import builtins
import os
import runpy
import sys

from gi.repository import GLib

log = sys.argv[1]
orca = os.environ.get('ORCA', '/usr/bin/orca')
opened = builtins.open


def open_log_by_lines(file, mode='r', *args, **kwargs):
    if file == log and 'w' in mode:
        return opened(file, mode, buffering=1)
    return opened(file, mode, *args, **kwargs)


builtins.open = open_log_by_lines
GLib.timeout_add(100, lambda: True)
sys.argv = [orca, '--debug-file', log, *sys.argv[2:]]
runpy.run_path(orca, run_name='__main__')
