#!/usr/bin/env python3
"""browser.py CHROMIUM PAGE SCREENSHOT EXPRESSION...

Loads PAGE in headless Chromium and evaluates each JavaScript EXPRESSION in it, in order, through
the DevTools protocol on Chromium's debugging pipe (commands on its descriptor 3, answers on 4,
each a JSON text ended by a NUL). Prints each value on a line of its own (a string as it is, its
line breaks as "\\n"; anything else as JSON), then writes a PNG of what the window shows to
SCREENSHOT. Chromium runs with a profile of its own, removed at the end, and is stopped when
this ends, however it ends.
"""
import base64
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile

LIMIT_SECONDS = 90
WIDTH, HEIGHT = 1280, 900


class DevTools:
    def __init__(self, commands, answers):
        self.commands = commands
        self.answers = answers
        self.buffer = b''
        self.events = []
        self.last = 0

    def message(self):
        while b'\0' not in self.buffer:
            data = os.read(self.answers, 1 << 16)
            if not data:
                raise RuntimeError('the browser closed its pipe')
            self.buffer += data
        text, self.buffer = self.buffer.split(b'\0', 1)
        return json.loads(text)

    def call(self, method, session=None, **params):
        self.last += 1
        command = {'id': self.last, 'method': method, 'params': params}
        if session:
            command['sessionId'] = session
        os.write(self.commands, json.dumps(command).encode() + b'\0')
        while True:
            answer = self.message()
            if answer.get('id') == self.last:
                if 'error' in answer:
                    raise RuntimeError('%s: %s' % (method, answer['error']))
                return answer['result']
            self.events.append(answer)

    def wait_for(self, event):
        while True:
            for seen in self.events:
                if seen.get('method') == event:
                    self.events.remove(seen)
                    return seen
            self.events.append(self.message())


def start(chromium, profile):
    to_browser, from_browser = os.pipe(), os.pipe()

    def descriptors():
        reads, writes = os.dup(to_browser[0]), os.dup(from_browser[1])
        os.dup2(reads, 3)
        os.dup2(writes, 4)

    flags = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
             '--disable-component-update', '--disable-sync', '--user-data-dir=' + profile,
             '--remote-debugging-pipe', '--window-size=%d,%d' % (WIDTH, HEIGHT), 'about:blank']
    # Its sandbox will not run as root, and needs none for a page of our own.
    if os.geteuid() == 0:
        flags.insert(0, '--no-sandbox')
    browser = subprocess.Popen([chromium] + flags, preexec_fn=descriptors, close_fds=False,
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=open(os.path.join(profile, 'stderr'), 'wb'))
    os.close(to_browser[0])
    os.close(from_browser[1])
    return browser, DevTools(to_browser[1], from_browser[0])


def shown(value):
    if isinstance(value, str):
        return value.replace('\n', '\\n')
    return json.dumps(value, ensure_ascii=False)


def check(tools, page, screenshot, expressions):
    target = tools.call('Target.createTarget', url='about:blank')['targetId']
    session = tools.call('Target.attachToTarget', targetId=target, flatten=True)['sessionId']
    tools.call('Page.enable', session)
    tools.call('Emulation.setDeviceMetricsOverride', session, width=WIDTH, height=HEIGHT,
               deviceScaleFactor=1, mobile=False)
    tools.call('Page.navigate', session, url='file://' + os.path.abspath(page))
    tools.wait_for('Page.loadEventFired')
    for expression in expressions:
        result = tools.call('Runtime.evaluate', session, expression=expression,
                            returnByValue=True, awaitPromise=True)
        if 'exceptionDetails' in result:
            details = result['exceptionDetails']
            raise RuntimeError('%s\n  threw %s' % (
                expression, details.get('exception', {}).get('description', details['text'])))
        print(shown(result['result'].get('value')), flush=True)
    picture = tools.call('Page.captureScreenshot', session, format='png')['data']
    with open(screenshot, 'wb') as file:
        file.write(base64.b64decode(picture))


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    chromium, page, screenshot, expressions = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
    profile = tempfile.mkdtemp(prefix='provjeri-browser-')
    browser = None

    def stop(*_):
        raise TimeoutError('the browser took more than %d s' % LIMIT_SECONDS)

    signal.signal(signal.SIGALRM, stop)
    signal.alarm(LIMIT_SECONDS)
    try:
        browser, tools = start(chromium, profile)
        check(tools, page, screenshot, expressions)
        tools.call('Browser.close')
        browser.wait(timeout=30)
    except Exception as error:
        said = os.path.join(profile, 'stderr')
        if os.path.exists(said):
            with open(said, errors='replace') as text:
                sys.stderr.write(text.read()[-3000:])
        sys.exit('browser.py: %s' % error)
    finally:
        signal.alarm(0)
        if browser is not None and browser.poll() is None:
            browser.kill()
            browser.wait()
        shutil.rmtree(profile, ignore_errors=True)


if __name__ == '__main__':
    main()
