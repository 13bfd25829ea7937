#!/usr/bin/python3
# The reader's whole reset journey against a real lectio-server, with the reset page in headless
# Chromium driven through chromedriver's WebDriver HTTP API, and the app played by the scenario
# driver (one process, fed line by line). Run inside with_services.sh (PostgreSQL and the SMTP
# sink):
#   reset_page_browser.py LECTIO_SERVER LECTIO_SCENARIO SCREENSHOT_DIR
# A reader signed in on device A (connected throughout) and on device D (closed before the
# reset) asks for a reset on device B; the mail reaches the sink; its link, opened in the
# browser, refuses a short password and two different ones, takes a good one and says so; the
# same link then finds its code used, and a later code made to expire is refused. Device A is
# signed out at once (the server's sessionEnded), device D's session is refused when it starts
# again; the old password is refused and the new one signs in. Screenshots of the page in light and dark colours are left in SCREENSHOT_DIR.
import base64
import email
import email.policy
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

SERVER, SCENARIO, SHOTS = sys.argv[1], sys.argv[2], sys.argv[3]
PUBLIC = "https://reset.test.invalid"
EMAIL = "browser-%d-%d@example.org" % (os.getpid(), int(time.time()))

WEAK = "The password must be 6 characters long or more."
DIFFER = "The two passwords are not the same."
INVALID = "The password reset code is invalid, used or expired."
CHANGED = ("Your password has been changed. Sign in with the new one. "
           "Every device that was signed in to this account has been signed out.")

failures = []


def check(what, actual, expected):
    if actual != expected:
        failures.append("%s: %r, expected %r" % (what, actual, expected))
        print("FAIL " + failures[-1], flush=True)
    else:
        print("ok   %s" % what, flush=True)


def judge_end(name, process, output):
    """Our programs end cleanly, with status 0: a sanitizer's report (SIGABRT) or any other end
    fails the journey."""
    code = process.returncode
    if code != 0:
        how = "was killed by signal %d" % -code if code < 0 else "exited with status %d" % code
        failures.append("%s %s" % (name, how))
        print("FAIL %s; it wrote:\n%s" % (failures[-1], output), flush=True)


def start(arguments, ready):
    """Starts a process and reads its standard output until `ready` matches a line; the match."""
    process = subprocess.Popen(arguments, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    lines = []
    deadline = time.time() + 30
    while time.time() < deadline:
        line = process.stdout.readline()
        if not line:
            break
        lines.append(line)
        found = re.search(ready, line)
        if found:
            # Whatever it prints later is kept, so that its pipe never fills and stops it.
            process.reader = threading.Thread(target=lambda: lines.extend(process.stdout), daemon=True)
            process.reader.start()
            return process, found, lines
    raise SystemExit("%s did not start:\n%s" % (arguments[0], "".join(lines)))


class Driver:
    """The scenario driver, one line at a time; `ask` returns the lines a command printed."""

    def __init__(self, url, data):
        self.process = subprocess.Popen([SCENARIO, "--server", url, "--data", data, "-"], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)

    def ask(self, *lines):
        # Each batch ends with a marker printed by the driver itself, so the reply is whole.
        for line in lines:
            self.process.stdin.write(line + "\n")
        self.process.stdin.write("print screen\n")
        self.process.stdin.flush()
        reply = []
        while True:
            line = self.process.stdout.readline()
            if not line:
                raise SystemExit("the scenario driver ended:\n" + "".join(reply))
            if line.startswith("error:"):
                raise SystemExit("the scenario driver failed: " + line + "".join(reply))
            if line.startswith("screen: "):
                return reply, line.strip()
            reply.append(line.rstrip("\n"))

    def close(self):
        self.process.stdin.close()
        self.process.wait(timeout=30)
        judge_end("the scenario driver", self.process, "".join(self.process.stdout))


class Browser:
    """Headless Chromium through chromedriver's WebDriver HTTP API."""

    def __init__(self):
        self.driver, found, _ = start(["chromedriver", "--port=0"], r"started successfully on port (\d+)")
        self.base = "http://127.0.0.1:%s" % found.group(1)
        self.profile = tempfile.mkdtemp(prefix="lectio-chromium-")
        arguments = ["--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                     "--no-first-run", "--window-size=390,844", "--user-data-dir=" + self.profile]
        session = self.call("POST", "/session", {"capabilities": {"alwaysMatch": {
            "browserName": "chrome", "goog:chromeOptions": {"binary": "/usr/bin/chromium", "args": arguments}}}})
        self.session = "/session/" + session["sessionId"]

    def call(self, method, path, body=None):
        data = json.dumps(body).encode() if body is not None else None
        request = urllib.request.Request(self.base + path, data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(request, timeout=60) as answer:
            return json.load(answer)["value"]

    def go(self, url):
        # From a blank page, so that a link that differs only in its fragment loads the page anew.
        self.call("POST", self.session + "/url", {"url": "about:blank"})
        self.call("POST", self.session + "/url", {"url": url})

    def script(self, source, *arguments):
        return self.call("POST", self.session + "/execute/sync", {"script": source, "args": list(arguments)})

    def element(self, css):
        found = self.call("POST", self.session + "/element", {"using": "css selector", "value": css})
        return self.session + "/element/" + list(found.values())[0]

    def type(self, css, text):
        field = self.element(css)
        self.call("POST", field + "/clear", {})
        self.call("POST", field + "/value", {"text": text})

    def click(self, css):
        self.call("POST", self.element(css) + "/click", {})

    def submit(self, password, repeated):
        """Types both fields, presses "Set password" and returns the message the page settles on."""
        self.type("#password", password)
        self.type("#repeated", repeated)
        self.script("document.getElementById('message').textContent = '';")
        self.click("#set")
        deadline = time.time() + 15
        while time.time() < deadline:
            text, busy = self.script("return [document.getElementById('message').textContent, "
                                     "document.getElementById('set').disabled && !document.getElementById('form').hidden];")
            if text and not busy:
                return text
            time.sleep(0.05)
        return None

    def dark(self, on):
        self.call("POST", self.session + "/goog/cdp/execute", {"cmd": "Emulation.setEmulatedMedia", "params": {
            "features": [{"name": "prefers-color-scheme", "value": "dark" if on else "light"}]}})

    def screenshot(self, path):
        with open(path, "wb") as out:
            out.write(base64.b64decode(self.call("GET", self.session + "/screenshot")))

    def close(self):
        try:
            self.call("DELETE", self.session)
        finally:
            self.driver.terminate()
            self.driver.wait(timeout=30)
            shutil.rmtree(self.profile, ignore_errors=True)


def mails_to(address):
    maildir = os.environ["LECTIO_TEST_MAILDIR"]
    found = []
    for folder in ("new", "cur"):
        directory = os.path.join(maildir, folder)
        for name in sorted(os.listdir(directory)) if os.path.isdir(directory) else []:
            with open(os.path.join(directory, name), "rb") as f:
                message = email.message_from_binary_file(f, policy=email.policy.default)
            if address.lower() in str(message["To"]).lower():
                found.append(message)
    return found


def wait_for_link(count):
    deadline = time.time() + 15
    while time.time() < deadline:
        mails = mails_to(EMAIL)
        if len(mails) >= count:
            links = [re.search(r"(\S+/reset#[0-9a-f]{64})", m.get_content()) for m in mails]
            links = [l.group(1) for l in links if l]
            if len(links) >= count:
                # Mails may be delivered in any order: the one not seen before.
                return [l for l in links if l not in seen][0], mails
        time.sleep(0.1)
    raise SystemExit("no reset mail for %s" % EMAIL)


def ask_for_reset(driver):
    reply, _ = driver.ask("device B", "clear @emailTextField", 'type @emailTextField "%s"' % EMAIL,
                          "tap @resetPassword", "sync", "print alert", 'choose "OK"')
    check("the app's answer to the reset request", reply, ['alert: alert "!" "Email sent." ["OK"]'])


seen = []
work = tempfile.mkdtemp(prefix="lectio-reset-journey-")
os.makedirs(SHOTS, exist_ok=True)
server, found, server_output = start([SERVER, "--database", "dbname=" + os.environ.get("PGDATABASE", "postgres"),
                          "--listen", "127.0.0.1:0", "--reset-listen", "127.0.0.1:0", "--public-url", PUBLIC,
                          "--smtp", os.environ["LECTIO_TEST_SMTP_URL"], "--password-cost", "minimum"],
                         r"listening on 127\.0\.0\.1:(\d+)")
sync_port = found.group(1)
page_port = re.search(r"reset page on 127\.0\.0\.1:(\d+)", "".join(server_output)).group(1)
driver = browser = None
url = "ws://127.0.0.1:%s/v1" % sync_port
closed_work = tempfile.mkdtemp(prefix="lectio-reset-journey-closed-")
try:
    driver = Driver(url, work)
    reply, screen = driver.ask("device A", 'sign-up "Reader" "%s" "old password"' % EMAIL,
                               'wait-for screen "BibleViewController"')
    check("device A signed up", screen, "screen: BibleViewController")
    # Device D signs in and is closed: it keeps its session for the next start.
    closed = Driver(url, closed_work)
    reply, screen = closed.ask("device D", 'sign-in "%s" "old password"' % EMAIL, 'wait-for screen "BibleViewController"')
    check("device D signed in", screen, "screen: BibleViewController")
    closed.close()

    ask_for_reset(driver)
    link, mails = wait_for_link(1)
    seen.append(link)
    check("the mail's link leads to the public reset page", link.split("#")[0], PUBLIC + "/reset")
    check("the mail says how long the link works", "The link works once and for one hour" in mails[0].get_content(),
          True)
    code = link.split("#")[1]
    local = "http://127.0.0.1:%s/reset#%s" % (page_port, code)

    browser = Browser()
    browser.go(local)
    check("the code leaves the address bar", browser.script("return location.href;"),
          "http://127.0.0.1:%s/reset" % page_port)
    browser.screenshot(os.path.join(SHOTS, "reset-page-light.png"))
    browser.dark(True)
    check("the page follows the dark colour scheme",
          browser.script("return getComputedStyle(document.body).backgroundColor;"), "rgb(0, 0, 0)")
    browser.screenshot(os.path.join(SHOTS, "reset-page-dark.png"))
    browser.dark(False)

    check("a short password", browser.submit("short", "short"), WEAK)
    check("two different passwords", browser.submit("the first password", "the second password"), DIFFER)
    check("a good password", browser.submit("the new password", "the new password"), CHANGED)
    check("the form is gone", browser.script("return document.getElementById('form').hidden;"), True)
    browser.screenshot(os.path.join(SHOTS, "reset-page-done.png"))

    browser.go(local)
    check("the used code", browser.submit("yet another password", "yet another password"), INVALID)

    ask_for_reset(driver)
    link, _ = wait_for_link(2)
    seen.append(link)
    subprocess.run(["psql", "-q", "-v", "ON_ERROR_STOP=1", "-c",
                    "UPDATE password_reset SET expires = extract(epoch FROM now()) - 1"], check=True)
    browser.go("http://127.0.0.1:%s/reset#%s" % (page_port, link.split("#")[1]))
    check("the expired code", browser.submit("yet another password", "yet another password"), INVALID)

    # Device A, connected all along, hears that its session ended and is signed out.
    reply, _ = driver.ask("device A", 'wait-for record "none (nobody signed in)" 30', "print record")
    check("device A is signed out while connected", reply, ["record: none (nobody signed in)"])
    # Device D starts again with the session it kept: the server refuses it, and D is signed out.
    closed = Driver(url, closed_work)
    reply, _ = closed.ask("device D", 'wait-for record "none (nobody signed in)" 60', "print record")
    check("device D's kept session is refused", reply, ["record: none (nobody signed in)"])
    closed.close()
    reply, screen = driver.ask("device C", 'sign-in "%s" "old password"' % EMAIL, "print alert")
    check("the old password is refused", (reply, screen),
          (['alert: alert "!" "please type username, email, and password" ["OK"]'], "screen: ProfileViewController"))
    reply, screen = driver.ask('choose "OK"', 'sign-in "%s" "the new password"' % EMAIL,
                               'wait-for screen "BibleViewController"', "print record.email")
    check("the new password signs in", (reply, screen), (['record.email: "%s"' % EMAIL], "screen: BibleViewController"))
finally:
    if browser:
        browser.close()
    if driver:
        driver.close()
    # Stopped as a service manager stops it (SIGTERM), which it answers by ending cleanly.
    server.terminate()
    server.wait(timeout=30)
    server.reader.join(timeout=10)  # its last lines, a sanitizer's report among them
    judge_end("lectio-server", server, "".join(server_output[-60:]))
    shutil.rmtree(work, ignore_errors=True)
    shutil.rmtree(closed_work, ignore_errors=True)

if failures:
    print("lectio-server said:\n" + "".join(server_output))
    print("%d check(s) failed" % len(failures))
    sys.exit(1)
print("screenshots in " + SHOTS)
