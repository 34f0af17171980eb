#!/usr/bin/env python3
"""Start-up benchmark of the updater against the smallest Qt Quick window.

Measures, side by side in one run, the time from starting the process to its
first rendered frame and the peak resident memory (VmHWM) at that moment, for
build/updater/mr7g2-updater and a minimal Qt Quick window built from the same
Qt (bench/startup_minimal). Prints the medians and both ratios. A third
program, the minimal window loading the Qt modules that the updater's window
needs, tells their cost from the updater's own. It measures; it doesn't judge
(targets: start-up at most 1.2 times, memory at most 1.15 times the minimal
window's).

The first frame is taken from Qt's own scene-graph timing log ("Frame
rendered with ..."), so no program carries code for the benchmark. All run
without the QML disk cache, each start is a fresh process, and the programs
take turns.

Usage: bench/startup.py [--build DIR] [--runs N] [--platform offscreen|xcb]
  xcb starts a private Xvfb server for the run.
"""
import argparse
import os
import selectors
import shutil
import signal
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def build(build_dir):
    if not os.path.exists(os.path.join(build_dir, 'build.ninja')):
        subprocess.run(['cmake', '-S', ROOT, '-B', build_dir, '-G', 'Ninja'], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(['cmake', '--build', build_dir, '--target', 'mr7g2-updater'], check=True, stdout=subprocess.DEVNULL)
    minimal_dir = os.path.join(build_dir, 'bench-startup-minimal')
    if not os.path.exists(os.path.join(minimal_dir, 'build.ninja')):
        subprocess.run(['cmake', '-S', os.path.join(ROOT, 'bench', 'startup_minimal'), '-B', minimal_dir, '-G', 'Ninja'],
                       check=True, stdout=subprocess.DEVNULL)
    subprocess.run(['cmake', '--build', minimal_dir], check=True, stdout=subprocess.DEVNULL)
    return (os.path.join(build_dir, 'updater', 'mr7g2-updater'),
            os.path.join(minimal_dir, 'startup-minimal-window'))


def peak_memory_kib(pid):
    with open('/proc/%d/status' % pid) as status:
        for line in status:
            if line.startswith('VmHWM:'):
                return int(line.split()[1])
    raise RuntimeError('no VmHWM for %d' % pid)


def one_start(command, env, timeout=30.0):
    """Seconds to the first frame and peak memory (KiB) by then."""
    program = command[0]
    start = time.perf_counter()
    proc = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    try:
        selector = selectors.DefaultSelector()
        selector.register(proc.stderr, selectors.EVENT_READ)
        pending = b''
        while True:
            remaining = timeout - (time.perf_counter() - start)
            if remaining <= 0 or not selector.select(remaining):
                raise RuntimeError('%s: no frame within %.0f s' % (program, timeout))
            chunk = os.read(proc.stderr.fileno(), 65536)
            if not chunk:
                raise RuntimeError('%s ended before its first frame (exit %s)' % (program, proc.wait()))
            pending += chunk
            if b'Frame rendered with' in pending:
                elapsed = time.perf_counter() - start
                return elapsed, peak_memory_kib(proc.pid)
            pending = pending[-256:]
    finally:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(5)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--build', default=os.path.join(ROOT, 'build'))
    parser.add_argument('--runs', type=int, default=10)
    parser.add_argument('--platform', default='offscreen', choices=['offscreen', 'xcb'])
    args = parser.parse_args()

    updater, minimal = build(os.path.abspath(args.build))

    env = dict(os.environ)
    env.update({
        'QT_QPA_PLATFORM': args.platform,
        'QT_LOGGING_RULES': 'qt.scenegraph.time.renderloop.debug=true',
        'QSG_RENDER_TIMING': '1',
        'QML_DISABLE_DISK_CACHE': '1',
    })
    env.pop('QX_SIMULATED_DEVICE', None)

    xvfb = None
    if args.platform == 'xcb':
        if not shutil.which('Xvfb'):
            sys.exit('Xvfb is missing')
        display = ':%d' % (90 + os.getpid() % 100)
        xvfb = subprocess.Popen(['Xvfb', display, '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(1.0)
        env['DISPLAY'] = display

    programs = [('updater', [updater]), ('minimal', [minimal]), ('controls', [minimal, '--controls'])]
    try:
        results = {name: [] for name, _ in programs}
        # One unmeasured start each: loads the shared libraries into the page
        # cache, so every measured start finds them there alike.
        for _, command in programs:
            one_start(command, env)
        for i in range(args.runs):
            order = programs[i % 3:] + programs[:i % 3]
            for name, command in order:
                results[name].append(one_start(command, env))
    finally:
        if xvfb:
            xvfb.terminate()
            xvfb.wait()

    def medians(name):
        times = [t for t, _ in results[name]]
        memory = [m for _, m in results[name]]
        return statistics.median(times) * 1000.0, statistics.median(memory) / 1024.0

    u_ms, u_mib = medians('updater')
    m_ms, m_mib = medians('minimal')
    c_ms, c_mib = medians('controls')
    print('platform %s, %d runs each, medians' % (args.platform, args.runs))
    print('%-40s %10s %14s' % ('', 'first frame', 'peak memory'))
    print('%-40s %8.1f ms %10.1f MiB' % ('updater', u_ms, u_mib))
    print('%-40s %8.1f ms %10.1f MiB' % ('minimal Qt Quick window', m_ms, m_mib))
    print('%-40s %8.1f ms %10.1f MiB' % ('same, with the window\'s Qt modules', c_ms, c_mib))
    print('start-up ratio %.2f (target <= 1.20)' % (u_ms / m_ms))
    print('memory ratio   %.2f (target <= 1.15)' % (u_mib / m_mib))
    print('against the window with the same Qt modules: start-up %.2f, memory %.2f' % (u_ms / c_ms, u_mib / c_mib))


if __name__ == '__main__':
    main()
