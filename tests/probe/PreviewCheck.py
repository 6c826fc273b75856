#!/usr/bin/env python3
"""Checks tamaro-probe's preview window from outside the program, as a user
sees it, on a virtual X server of its own (Xvfb) and in a Wine prefix of its
own, whose desktop is made on that server:

- without a display, --preview (and --properties) is refused before anything
  runs, and in a Wine session started without one, a program given one is
  told so;
- a program given a display right after one without it gets a session of
  its own that has it, as the Wine runner makes sure;
- the window is captioned with the device, the step and the format;
- a screenshot of its client area holds the simulated card's live frame,
  bars and frame number as the frame model has them, right way up, and one
  a moment later a later frame, the bars moved;
- the run reports the frames that reached the renderer;
- closing the window ends that step's preview and the run goes on to the
  next step, whose window Esc closes.

Without a window manager, Wine waits for one to withdraw a window it hides;
the prefix's X11 driver is set not to be managed (Managed = N), so that Wine
draws the window's frame itself and hides it at once.

Usage: PreviewCheck.py BIN-FOLDER WINE-RUN PREFIX SCREENSHOT.png
"""
import json
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from FrameModel import bars_differ, read_png, strip_number  # noqa: E402

DEVICE = 'Simulated Tamaro Davuvuri'
WIDTH, HEIGHT = 704, 576  # the card's format under standard 1


def fail(what):
    sys.exit(f'PreviewCheck: {what}')


class Wine:
    def __init__(self, folder, wine_run, prefix, display):
        self.folder, self.wine_run, self.prefix = folder, wine_run, prefix
        # The programs' arguments reach them as the locale reads them.
        self.env = dict(os.environ, LC_ALL='C.UTF-8')
        self.env.pop('DISPLAY', None)
        if display:
            self.env['DISPLAY'] = display

    def command(self, *arguments):
        return [self.wine_run, self.prefix, *arguments]

    def run(self, *arguments):
        return subprocess.run(self.command(*arguments), cwd=self.folder, env=self.env, capture_output=True, text=True,
                              timeout=240)

    def start(self, *arguments):
        return subprocess.Popen(self.command(*arguments), cwd=self.folder, env=self.env, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True)

    def end_server(self):
        subprocess.run(['wineserver', '-k'], env=dict(self.env, WINEPREFIX=self.prefix), capture_output=True)
        subprocess.run(['wineserver', '-w'], env=dict(self.env, WINEPREFIX=self.prefix), capture_output=True)


def start_x_server():
    """An Xvfb of its own, on the display number it picks."""
    read, write = os.pipe()
    server = subprocess.Popen(['Xvfb', '-displayfd', str(write), '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'],
                              pass_fds=(write,), stderr=subprocess.DEVNULL)
    os.close(write)
    number = b''
    while not number.endswith(b'\n'):
        chunk = os.read(read, 16)
        if not chunk:
            fail('Xvfb did not start')
        number += chunk
    os.close(read)
    return server, ':' + number.decode().strip()


def window_captioned(display, start, seconds=30):
    """(id, caption) of the window whose caption starts so, once it shows."""
    pattern = re.compile(r'^\s*(0x[0-9a-f]+) "' + re.escape(start) + r'[^"]*":', re.M)
    until = time.monotonic() + seconds
    while time.monotonic() < until:
        tree = subprocess.run(['xwininfo', '-root', '-tree'], env=dict(os.environ, DISPLAY=display),
                              capture_output=True, text=True).stdout
        found = pattern.search(tree)
        if found:
            caption = re.search(r'"([^"]*)"', found.group(0)).group(1)
            return found.group(1), caption
        time.sleep(0.1)
    fail(f'no window captioned "{start}..." showed within {seconds} s')


def client_frame(display, window, path):
    """The frame number the window's client area shows, once its bars fit it."""
    subprocess.run(['import', '-window', window, f'png24:{path}'], env=dict(os.environ, DISPLAY=display), check=True)
    shot_width, shot_height, rows = read_png(path)
    # Wine draws the frame of an unmanaged window itself: the same border on
    # three sides, the caption above.
    side = (shot_width - WIDTH) // 2
    top = shot_height - HEIGHT - side
    client = [row[side:side + WIDTH] for row in rows[top:top + HEIGHT]]
    frame = strip_number(client, WIDTH, HEIGHT)
    wrong = bars_differ(client[HEIGHT // 2], WIDTH, frame)
    if wrong:
        x, pixel, bar = wrong
        fail(f'{path}: at ({x}, {HEIGHT // 2}) of the client area {pixel}, where frame {frame} has bar {bar}')
    return frame


def finished(probe, seconds):
    try:
        out, err = probe.communicate(timeout=seconds)
    except subprocess.TimeoutExpired:
        probe.kill()
        fail(f'the probe did not end within {seconds} s')
    print(out + err, end='')
    if probe.returncode != 0:
        fail(f'the probe exited with status {probe.returncode}')
    return out


def main():
    folder, wine_run, prefix, screenshot = sys.argv[1:5]

    headless = Wine(folder, wine_run, prefix, None)
    headless.end_server()
    refused = headless.run('tamaro-probe.exe', '--preview', '1')
    if refused.returncode != 2 or 'no display to show it on' not in refused.stderr:
        fail(f'without a display --preview gave status {refused.returncode}: {refused.stderr}')
    # The property pages are a window too.
    refused = headless.run('tamaro-probe.exe', '--properties')
    if refused.returncode != 2 or '--properties shows a window, and' not in refused.stderr \
            or 'no display to show it on' not in refused.stderr:
        fail(f'without a display --properties gave status {refused.returncode}: {refused.stderr}')

    server, display = start_x_server()
    wine = Wine(folder, wine_run, prefix, display)
    try:
        check_a_session_without_a_display(headless, display)
        # The session the refusal and the check left is still ending: the
        # next program, given a display, starts a new one.
        wine.run('reg', 'add', r'HKCU\Software\Wine\X11 Driver', '/v', 'Managed', '/d', 'N', '/f')
        if wine.run('regsvr32', '/s', 'TamaroSimCard.dll').returncode != 0:
            fail('regsvr32 TamaroSimCard.dll failed')
        try:
            check_the_window(wine, display, screenshot)
            check_a_name_in_other_scripts(wine, display)
            check_closing(wine, display)
        finally:
            wine.run('regsvr32', '/u', '/s', 'TamaroSimCard.dll')
    finally:
        wine.end_server()
        server.terminate()
        server.wait()


def check_a_session_without_a_display(headless, display):
    """Plain Wine, which does not wait for a session to end, puts a program
    given a display into a session started without one: the refusal names
    that session."""
    holder = subprocess.Popen(headless.command('cmd'), cwd=headless.folder, env=headless.env, stdin=subprocess.PIPE,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(1)
        plain = dict(headless.env, DISPLAY=display, WINEPREFIX=headless.prefix, WINEARCH='win32', WINEDEBUG='-all')
        joined = subprocess.run(['wine', 'tamaro-probe.exe', '--preview', '1'], cwd=headless.folder, env=plain,
                                capture_output=True, text=True, timeout=240)
    finally:
        holder.communicate(b'exit\n', timeout=60)
    why = (f'--preview shows a window, and Wine shows no window on the display DISPLAY="{display}" names: either no '
           'X server answers there, or this program joined a Wine session that was started without a display, '
           'which keeps none for its programs (wineserver -w waits for the session to end)')
    if joined.returncode != 2 or why not in joined.stderr:
        fail(f'in a session without a display --preview gave status {joined.returncode}: {joined.stderr}')
    print('in a session started without a display, --preview names that session')


def check_the_window(wine, display, screenshot):
    probe = wine.start('tamaro-probe.exe', '--device', DEVICE, '--preview', '4')
    window, caption = window_captioned(display, DEVICE + ' \u2014 step 1 \u2014 ')
    expected = f'{DEVICE} \u2014 step 1 \u2014 {WIDTH}x{HEIGHT} RGB32 at 25 fps'
    if caption != expected:
        fail(f'the window is captioned "{caption}", not "{expected}"')
    time.sleep(0.5)
    first = client_frame(display, window, screenshot)
    time.sleep(0.5)
    later = client_frame(display, window, screenshot + '.later.png')
    if later <= first:
        fail(f'a moment later the window shows frame {later}, after frame {first}')
    print(f'the window shows frame {first}, then frame {later}, each with its bars')
    out = finished(probe, 60)
    shown = re.search(r'^preview: (\d+) frames to the (.+?), which .* from the preview pin, shown 4 s$', out, re.M)
    if not shown or int(shown.group(1)) == 0:
        fail('no preview line with frames given to the renderer')
    document = json.loads(finished(wine.start('tamaro-probe.exe', '--format', 'json', '--device', DEVICE,
                                              '--preview', '1'), 60))
    preview = document['steps'][0]['preview']
    if preview['framesGiven'] <= 0 or preview['renderer'] != shown.group(2) or preview['from'] != 'the preview pin':
        fail(f'the JSON preview is {preview}')
    mixed = wine.run('tamaro-probe.exe', '--compressed', '--preview', '1', '--then', '--compressed=false')
    if (mixed.returncode != 3 or 'the card delivers MP4S, which --preview cannot show' not in mixed.stderr
            or len(re.findall(r'^preview: ', mixed.stdout, re.M)) != 1):
        fail(f'an MPEG-4 step gave status {mixed.returncode}: {mixed.stderr}')


def check_a_name_in_other_scripts(wine, display):
    """The caption carries a device's name in any script: a tracing device's,
    named so, in front of the simulated card."""
    named = 'Камера Tamaro カメラ'
    made = wine.run('tamaro-probe.exe', '--trace-device', DEVICE, '--trace-as', named)
    if made.returncode != 0:
        fail(f'--trace-device gave status {made.returncode}: {made.stderr}')
    try:
        probe = wine.start('tamaro-probe.exe', '--device', named, '--preview', '2')
        caption = window_captioned(display, named + ' \u2014 step 1 \u2014 ')[1]
        if caption != f'{named} \u2014 step 1 \u2014 {WIDTH}x{HEIGHT} RGB32 at 25 fps':
            fail(f'the window is captioned "{caption}"')
        finished(probe, 60)
    finally:
        wine.run('tamaro-probe.exe', '--untrace-device', DEVICE)
    print(f'the window of "{named}" carries its name')


def press(display, window, key):
    """A key pressed in the window, made the active one by a click into it."""
    geometry = subprocess.run(['xwininfo', '-id', window], env=dict(os.environ, DISPLAY=display),
                              capture_output=True, text=True).stdout
    x = int(re.search(r'Absolute upper-left X:\s+(-?\d+)', geometry).group(1))
    y = int(re.search(r'Absolute upper-left Y:\s+(-?\d+)', geometry).group(1))
    width = int(re.search(r'Width:\s+(\d+)', geometry).group(1))
    height = int(re.search(r'Height:\s+(\d+)', geometry).group(1))
    subprocess.run(['xdotool', 'mousemove', '--sync', str(x + width // 2), str(y + height // 2), 'click', '1'],
                   env=dict(os.environ, DISPLAY=display), check=True)
    time.sleep(0.3)
    subprocess.run(['xdotool', 'key', key], env=dict(os.environ, DISPLAY=display), check=True)


def check_closing(wine, display):
    # Alt+F4 closes a window as its close box does (SC_CLOSE); a click on
    # the box Wine draws itself does not reach it under Xvfb.
    probe = wine.start('tamaro-probe.exe', '--device', DEVICE, '--preview', '30', '--then', '--frame-size', '1')
    started = time.monotonic()
    first = window_captioned(display, DEVICE + ' \u2014 step 1 \u2014 ')[0]
    time.sleep(0.5)
    press(display, first, 'alt+F4')
    second = window_captioned(display, DEVICE + ' \u2014 step 2 \u2014 ')[0]
    time.sleep(0.5)
    press(display, second, 'Escape')
    out = finished(probe, 60)
    closed = re.findall(r'^preview: .*, closed by the user$', out, re.M)
    if len(closed) != 2:
        fail(f'{len(closed)} of the 2 previews say the user closed them')
    if time.monotonic() - started > 30:
        fail('closing the windows did not end their previews')
    print('Alt+F4 and Esc each ended a step\'s preview, and the run went on')


main()
