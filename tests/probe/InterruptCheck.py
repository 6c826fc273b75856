#!/usr/bin/env python3
"""Ctrl-C to a streaming tamaro-probe, as a user at a console sends it: the
run stops, prints its report of what was delivered so far in the form asked
for, and exits with the status of an interrupted run, 4.

Usage: InterruptCheck.py FOLDER PROGRAM [ARGUMENTS...]; the probe runs in
FOLDER, with --stream 30 added, once as JSON and once as text.
"""
import json
import os
import signal
import subprocess
import sys
import time


def interrupted(folder, command):
    # A group of its own, which Ctrl-C at a terminal signals whole.
    run = subprocess.Popen(command, cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                           start_new_session=True)
    time.sleep(3)
    os.killpg(run.pid, signal.SIGINT)
    try:
        out, err = run.communicate(timeout=20)
    except subprocess.TimeoutExpired:
        run.kill()
        sys.exit('the probe went on after Ctrl-C')
    print(out + err, end='')
    if run.returncode != 4:
        sys.exit(f'the probe exited with status {run.returncode}, not 4')
    return out


def main():
    folder, command = sys.argv[1], sys.argv[2:] + ['--stream', '30']
    document = json.loads(interrupted(folder, command + ['--format', 'json']))
    if document.get('exitStatus') != 4 or document.get('interrupted') is not True:
        sys.exit('the document does not say the run was interrupted')
    frames = document['steps'][0]['stream']['frames']
    if frames < 1:
        sys.exit('the document has no frame of what was delivered')
    lines = interrupted(folder, command).splitlines()
    if not lines or not lines[-1].startswith('result: interrupted by Ctrl-C'):
        sys.exit('the text does not end with the interrupted result')
    if not any(line.startswith('stream: ') and not line.startswith('stream: 0 ') for line in lines):
        sys.exit('the text has no stream line with frames')
    print(f'interrupted after {frames} frames, reported in both forms')


main()
