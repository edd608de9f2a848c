#!/usr/bin/python3
# A blind minister's visit, driven the way a screen reader drives the client: through AT-SPI alone. Every
# control is found by its role and name in the accessibility tree and worked by its AT-SPI action; nothing is
# clicked at a position and no key is typed. Run inside a private D-Bus session (dbus-run-session); it starts
# its own X server (Xvfb) and the real client, and stops both at the end.
#
#   screen_reader_visit.py visit  PROGRAM CONFIG FILE_NUMBER CODE
#   screen_reader_visit.py outage PROGRAM CONFIG FILE_NUMBER CODE
#
# visit: logs in, enters the check-in code, ticks three candidates, answers the partial-ballot question, removes
# one of them from the ballot, casts it and reads "Vote Complete"; prints "cast: NAME; NAME" (the two names on the
# cast ballot) for the caller to check against the database.
# outage: the same as far as the confirmation, then prints "stop-server" and waits for a line on its input (the
# caller stops the voting server), casts, and reads the outage alert's text.
#
# Waits poll the tree with bounded timeouts; any failure ends the script with status 1 and says what was missing.
import os
import re
import signal
import subprocess
import sys
import time

# Only the session's own accessibility bus: never one of a desktop this may have been started from.
for variable in ("DISPLAY", "WAYLAND_DISPLAY", "AT_SPI_BUS_ADDRESS"):
    os.environ.pop(variable, None)

import pyatspi  # noqa: E402 (the environment above must be set first)
from gi.repository import GLib  # noqa: E402

TIMEOUT = 20.0  # seconds any one thing may take to appear


class Failure(Exception):
    pass


def pump():
    """Lets libatspi deliver the events that arrived (they come through GLib's main context)."""
    context = GLib.MainContext.default()
    while context.pending():
        context.iteration(False)


def wait_for(what, probe, timeout=TIMEOUT):
    """Polls `probe` until it gives something true; fails naming `what` after `timeout` seconds."""
    deadline = time.monotonic() + timeout
    while True:
        pump()
        try:
            found = probe()
        except (GLib.Error, RuntimeError, LookupError):
            found = None  # the tree changed under us: look again
        if found:
            return found
        if time.monotonic() > deadline:
            raise Failure("timed out waiting for " + what)
        time.sleep(0.05)


def states(acc):
    return set(acc.getState().getStates())


def showing(acc):
    return pyatspi.STATE_SHOWING in states(acc)


def walk(acc):
    """Every object below `acc` that is showing, depth first (hidden branches are skipped, as a reader skips them)."""
    for i in range(acc.childCount):
        child = acc.getChildAtIndex(i)
        if child is None or not showing(child):
            continue
        yield child
        yield from walk(child)


def role_name(acc):
    return acc.getRoleName()


def dump(acc, out, depth=0):
    """The tree below `acc` as a reader meets it, one object a line: role, name, description, states, actions."""
    for i in range(acc.childCount):
        child = acc.getChildAtIndex(i)
        if child is None:
            continue
        names = sorted(pyatspi.stateToString(s) for s in states(child))
        try:
            actions = child.queryAction()
            acts = [actions.getName(j) for j in range(actions.nActions)]
        except NotImplementedError:
            acts = []
        print("%s[%s] %r%s %s%s" % ("  " * depth, role_name(child), child.name,
                                     " (%r)" % child.description if child.description else "", ",".join(names),
                                     " actions: " + ",".join(acts) if acts else ""), file=out)
        dump(child, out, depth + 1)


class Client:
    def __init__(self, program, config):
        self.xvfb = None
        self.process = None
        self.app = None
        self.events = []
        read_fd, write_fd = os.pipe()
        # Xvfb picks a free display and writes its number on the pipe.
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "800x600x24",
                                      "-nolisten", "tcp"], pass_fds=(write_fd,), stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as pipe:
            display = pipe.readline().strip()
        if not display:
            raise Failure("Xvfb did not start")
        env = dict(os.environ, DISPLAY=":" + display, QT_QPA_PLATFORM="xcb",
                   QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_SCALE_FACTOR="1")
        for name in ("OBJECT:STATE-CHANGED:SHOWING", "OBJECT:STATE-CHANGED:CHECKED", "OBJECT:STATE-CHANGED:SELECTED",
                     "OBJECT:PROPERTY-CHANGE:ACCESSIBLE-NAME", "FOCUS:"):
            pyatspi.Registry.registerEventListener(self.record, name.lower())
        self.process = subprocess.Popen([program, "--config", config], env=env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        pid = self.process.pid
        desktop = pyatspi.Registry.getDesktop(0)

        def application():
            for i in range(desktop.childCount):
                app = desktop.getChildAtIndex(i)
                if app is not None and app.get_process_id() == pid:
                    return app
            return None

        self.app = wait_for("the client on the accessibility bus", application)

    def record(self, event):
        try:
            self.events.append((event.type, role_name(event.source), event.source.name, event.detail1))
        except Exception:
            pass

    def close(self):
        for proc in (self.process, self.xvfb):
            if proc is not None and proc.poll() is None:
                proc.send_signal(signal.SIGTERM)
                try:
                    proc.wait(5)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()

    # --- Finding things
    def find_all(self, role, name=None, within=None):
        """Showing objects of that role (a name: exact text, or a compiled pattern), in tree order."""
        found = []
        for acc in walk(within or self.app):
            if role_name(acc) != role:
                continue
            if name is None or (acc.name == name if isinstance(name, str) else name.search(acc.name or "")):
                found.append(acc)
        return found

    def find(self, role, name=None, within=None, timeout=TIMEOUT):
        label = "%s %r" % (role, name.pattern if hasattr(name, "pattern") else name)
        return wait_for(label, lambda: (self.find_all(role, name, within) or [None])[0], timeout)

    def gone(self, role, name=None):
        wait_for("%s %r to go" % (role, name), lambda: not self.find_all(role, name))

    # --- Acting
    def act(self, acc, action):
        actions = acc.queryAction()
        names = [actions.getName(i) for i in range(actions.nActions)]
        if action not in names:
            raise Failure("%s %r offers %s, not %r" % (role_name(acc), acc.name, names, action))
        if not actions.doAction(names.index(action)):
            raise Failure("%s %r refused %r" % (role_name(acc), acc.name, action))

    def press(self, name, within=None):
        self.act(self.find("push button", name, within), "Press")

    def announced(self, role, name):
        """Whether an object of that role and name told the bus it came into view (what a reader reads out)."""
        return any(e[0] == "object:state-changed:showing" and e[1] == role and e[2] == name and e[3] == 1
                   for e in self.events)

    def alert(self, title):
        """The alert of that title, once it is up; its text as a reader hears it (name, then description)."""
        box = self.find("alert", title)
        return box, box.description


def check(condition, what):
    if not condition:
        raise Failure(what)


def type_digits(client, display, digits, spoken):
    """Presses the digit keys one by one, each once the display has counted the one before (a key pressed through
    AT-SPI is animated like a click, and a second press during the animation is not a second key)."""
    for typed in range(1, len(digits) + 1):
        client.press(digits[typed - 1])
        wanted = spoken(digits[:typed])
        wait_for("the display to read %r" % wanted, lambda: display.name == wanted)


def spoken_number(typed):
    return "File number, %d %s typed: %s" % (len(typed), "digit" if len(typed) == 1 else "digits", " ".join(typed))


def log_in(client, file_number, code):
    client.find("label", "Enter Your File Number")
    display = client.find("label", re.compile(r"^File number"))
    check(display.name == "File number, no digits typed", "the empty number reads %r" % display.name)
    # A number nobody has: the refusal is announced, and Clear empties the number.
    type_digits(client, display, "4711", spoken_number)
    client.press("Submit")
    refusal = client.find("notification", "File number not accepted")
    wait_for("the refusal announced", lambda: client.announced("notification", refusal.name))
    client.press("Clear")
    wait_for("the number cleared", lambda: display.name == "File number, no digits typed")
    check(not client.find_all("notification", "File number not accepted"), "the refusal stays after Clear")
    type_digits(client, display, file_number, spoken_number)
    client.press("Submit")

    # The code screen slides in over the login: the login's keys are gone once it is in place.
    code_prompt = re.compile(r"^Enter Your Check-in Code \((\d) tr(?:y|ies) left\)$")
    prompt = client.find("label", code_prompt)
    check(prompt.name == "Enter Your Check-in Code (3 tries left)", "the code's prompt reads %r" % prompt.name)
    client.gone("label", "Enter Your File Number")
    boxes = client.find("label", re.compile(r"^Check-in code"))
    check(boxes.name == "Check-in code, no digits typed", "the empty code reads %r" % boxes.name)
    spoken_code = lambda typed: "Check-in code, %d of 4 digits typed" % len(typed)  # noqa: E731
    # A wrong code first: the server's refusal is announced and the boxes are empty again.
    wrong = "".join(str((int(d) + 1) % 10) for d in code)
    type_digits(client, boxes, wrong, spoken_code)
    client.press("OK")
    refusal = "That is not your check-in code. Please try again."
    client.find("notification", refusal)
    wait_for("the wrong code's refusal announced", lambda: client.announced("notification", refusal))
    wait_for("the boxes emptied", lambda: boxes.name == "Check-in code, no digits typed")
    wait_for("the tries left read", lambda: client.find_all("label", "Enter Your Check-in Code (2 tries left)"))
    type_digits(client, boxes, code, spoken_code)
    for acc in walk(client.app):
        check(code not in (acc.name or "") and code not in (acc.description or ""),
              "the code's digits are read out by %s %r" % (role_name(acc), acc.name))
    client.press("OK")
    client.gone("label", code_prompt)


def tick(client, row):
    name = row.name
    check(role_name(row) == "check box", "%r is not a check box" % name)
    check(pyatspi.STATE_CHECKED not in states(row), "%r starts checked" % name)
    client.act(row, "Toggle")
    wait_for("%r checked" % name, lambda: pyatspi.STATE_CHECKED in states(row))


def choose_three(client):
    """Ticks three candidates; the list's name counts them. Returns their names, the allowance and the rows."""
    candidates = client.find("list", re.compile(r"^\d+ candidates, 0 of \d+ chosen$"))
    total, allowed = map(int, re.match(r"^(\d+) candidates, 0 of (\d+) chosen$", candidates.name).groups())
    client.gone("label", "Enter Your File Number")
    check(candidates.childCount == total, "the list says %d candidates but holds %d" % (total, candidates.childCount))
    rows = [candidates.getChildAtIndex(i) for i in range(total)]
    check(all(role_name(r) == "check box" for r in rows), "a candidate is not a check box")
    rows = [r for r in rows if r.name]
    check(allowed >= 4, "the minister has too few votes for this visit (%d)" % allowed)
    chosen = []
    for count, row in enumerate(rows[:3], start=1):
        tick(client, row)
        chosen.append(row.name)
        wanted = "%d candidates, %d of %d chosen" % (total, count, allowed)
        wait_for("the list to read %r" % wanted, lambda: candidates.name == wanted)
    check(any(e[0] == "object:property-change:accessible-name" and e[1] == "list" for e in client.events),
          "the list's new name was not told")
    check(client.announced("notification", "3 of %d selected" % allowed), "the count's change was not announced")
    check(any(e[0] == "object:state-changed:checked" and e[3] == 1 for e in client.events),
          "a tick was not announced")
    # A tick taken back reads unchecked again, and counts down.
    client.act(rows[0], "Toggle")
    wait_for("the first row unchecked", lambda: pyatspi.STATE_CHECKED not in states(rows[0]))
    wait_for("two chosen", lambda: candidates.name == "%d candidates, 2 of %d chosen" % (total, allowed))
    tick(client, rows[0])
    return chosen, allowed, rows


def answer_partial_ballot(client, chosen, allowed):
    client.press("Next")
    box, text = client.alert("Confirm Selection")
    check(text == "You have only used %d of your %d votes. Do you want to continue with a partial ballot?" %
          (len(chosen), allowed),
          "the question reads %r" % text)
    check(client.announced("alert", "Confirm Selection"), "the question's appearance was not announced")
    client.press("Yes", within=box)
    client.gone("alert", "Confirm Selection")


def confirm(client, chosen, allowed, candidate_rows):
    """On the confirmation screen: the ballot lists the chosen; one is removed. Returns the names left."""
    ballot = client.find("list", re.compile(r"^Ballot, 3 candidates, %d omitted votes?$" % (allowed - 3)))
    rows = [ballot.getChildAtIndex(i) for i in range(ballot.childCount)]
    names = [r.name for r in rows if r is not None and showing(r)]
    check(sorted(names) == sorted(chosen), "the ballot lists %s, not %s" % (names, chosen))
    # The candidate screen lies under this one, out of view: none of its rows is showing.
    wait_for("the candidate rows hidden", lambda: not any(showing(r) for r in candidate_rows))
    removed = [r for r in rows if r is not None and r.name == chosen[1]][0]
    client.act(removed, "Press")
    wait_for("the row selected", lambda: pyatspi.STATE_SELECTED in states(removed))
    wait_for("the selection told", lambda: any(e[0] == "object:state-changed:selected" and e[2] == removed.name
                                               and e[3] == 1 for e in client.events))
    client.press("Remove")
    wait_for("the ballot of two", lambda: ballot.name.startswith("Ballot, 2 candidates"))
    return [n for n in chosen if n != chosen[1]]


def visit(client, file_number, code):
    log_in(client, file_number, code)
    chosen, allowed, rows = choose_three(client)
    answer_partial_ballot(client, chosen, allowed)
    return confirm(client, chosen, allowed, rows)


def main(argv):
    scenario, program, config, file_number, code = argv[1:6]
    client = Client(program, config)
    try:
        left = visit(client, file_number, code)
        if scenario == "visit":
            client.press("Cast Ballot")
            client.find("label", "Vote Complete")
            done = client.find("notification", re.compile(r"Your vote has been recorded"))
            wait_for("the vote complete message announced", lambda: client.announced("notification", done.name))
            print("cast: " + "; ".join(left), flush=True)
        elif scenario == "outage":
            print("stop-server", flush=True)
            if sys.stdin.readline().strip() != "stopped":
                raise Failure("the server was not stopped")
            client.press("Cast Ballot")
            box, text = client.alert("Disconnected From Database")
            check(client.announced("alert", box.name), "the outage alert's appearance was not announced")
            print("alert: %s: %s" % (box.name, text.replace("\n", " / ")), flush=True)
        else:
            raise Failure("unknown scenario " + scenario)
    except Failure as failure:
        print("screen_reader_visit: " + str(failure), file=sys.stderr, flush=True)
        dump(client.app, sys.stderr)
        return 1
    finally:
        client.close()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
