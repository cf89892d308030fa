#!/usr/bin/env python3
"""Reads a running Qt program through AT-SPI, as a screen reader does.

  atspi_table.py baseline PID          prints the roles and the press action of stock Qt widgets
                                       (the baseline program) as JSON
  atspi_table.py check PID PAGE FILE   checks every row of PAGE against the baseline in FILE
  atspi_table.py press PID WINDOW NAME runs the Press action of the button NAME in WINDOW
"""
import json
import re
import sys
import time

import pyatspi

# PAGE: rows of (window title, kind, accessible name as a regular expression). A kind is a key of
# the baseline; "button" rows also need the baseline's press action.
PAGES = {
    "start": [
        ("Corvina", "frame", "Corvina"),
        ("Corvina", "button", "最小化"),
        ("Corvina", "button", "立即下载"),
        ("Corvina", "radio", "电信"),
        ("Corvina", "radio", "联通"),
    ],
    "progress": [
        ("Corvina", "progress", "下载进度"),
        ("Corvina", "label", r"正在下载\(\d+%\)"),
        ("Corvina", "label", "速度：.+"),
    ],
    "finished": [("Corvina", "button", "立即安装")],
    "failure": [
        ("提示信息", "dialog", "提示信息"),
        ("提示信息", "button", "关闭"),
        ("提示信息", "button", "点击下载安装包"),
        ("提示信息", "button", "重新下载"),
    ],
    "question": [
        ("确认信息", "alert", "确认信息"),
        ("确认信息", "button", "关闭"),
        ("确认信息", "button", r"确定\(O\)"),
        ("确认信息", "button", "取消"),
    ],
}

# Baseline kind: (window title, accessible name) of the stock widget in the baseline program.
BASELINE = {
    "frame": ("BaselineFrame", "BaselineFrame"),
    "button": ("BaselineFrame", "BaselineButton"),
    "radio": ("BaselineFrame", "BaselineRadio"),
    "label": ("BaselineFrame", "BaselineLabel"),
    "progress": ("BaselineFrame", None),
    "dialog": ("BaselineDialog", "BaselineDialog"),
    "alert": ("BaselineAlert", "BaselineAlert"),
}


def poll(find, what, seconds=20):
    end = time.monotonic() + seconds
    while True:
        try:
            found = find()
        except Exception:  # the tree changes under us while windows come and go
            found = None
        if found is not None:
            return found
        if time.monotonic() > end:
            sys.exit(f"FAIL: {what} not found")
        time.sleep(0.2)


def application(pid):
    def find():
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.get_process_id() == pid:
                return app
        return None

    return poll(find, f"the application of process {pid}")


def showing(acc):
    return acc.getState().contains(pyatspi.STATE_SHOWING)


def descendants(acc):
    yield acc
    for child in acc:
        if child is not None and showing(child):
            yield from descendants(child)


def window(app, title):
    def find():
        for top in app:
            if top is not None and top.name == title and showing(top):
                return top
        return None

    return poll(find, f"window {title}")


def control(app, title, pattern, role=None):
    def find():
        for acc in descendants(window(app, title)):
            if re.fullmatch(pattern, acc.name or "") and (role is None or acc.getRole() == role):
                return acc
        return None

    return poll(find, f"{pattern} in {title}")


def actions(acc):
    try:
        action = acc.queryAction()
    except NotImplementedError:
        return []
    return [action.getName(i) for i in range(action.nActions)]


def baseline(pid):
    app = application(pid)
    result = {}
    for kind, (title, name) in BASELINE.items():
        if kind == "progress":
            acc = control(app, title, ".*", pyatspi.ROLE_PROGRESS_BAR)
            value = acc.queryValue()
            assert value.currentValue == 40 and value.maximumValue == 100, "stock progress value"
        else:
            acc = control(app, title, name)
        result[kind] = {"role": acc.getRoleName(), "actions": actions(acc)}
    result["press"] = result["button"]["actions"][0]
    print(json.dumps(result, ensure_ascii=False))


def check_progress(app, acc):
    """The bar's value is the percentage the label shows, and within its range."""
    label = control(app, "Corvina", r"正在下载\(\d+%\)")
    for _ in range(20):
        before = label.name
        value = acc.queryValue()
        current, top = value.currentValue, value.maximumValue
        if before == label.name:
            shown = int(re.search(r"(\d+)%", before).group(1))
            assert top == 100 and current == shown, f"bar {current}/{top}, label {before}"
            return f"value {current:g} of {top:g}"
        time.sleep(0.1)
    sys.exit("FAIL: the label kept changing")


def check(pid, page, baseline_file):
    with open(baseline_file, encoding="utf-8") as f:
        stock = json.load(f)
    app = application(pid)
    for title, kind, pattern in PAGES[page]:
        acc = control(app, title, pattern)
        role = acc.getRoleName()
        got = actions(acc)
        detail = ", ".join(got)
        ok = role == stock[kind]["role"]
        if kind == "button":
            ok = ok and stock["press"] in got
        if kind == "progress" and ok:
            detail = check_progress(app, acc)
        print(f"{'ok' if ok else 'FAIL'}: {page}: {title} / {acc.name}: {role} [{detail}]"
              f" (stock {kind}: {stock[kind]['role']})")
        if not ok:
            sys.exit(1)


def press(pid, title, name, baseline_file):
    with open(baseline_file, encoding="utf-8") as f:
        stock = json.load(f)
    acc = control(application(pid), title, re.escape(name))
    action = acc.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    action.doAction(names.index(stock["press"]))


def main(argv):
    if argv[1] == "baseline":
        baseline(int(argv[2]))
    elif argv[1] == "check":
        check(int(argv[2]), argv[3], argv[4])
    elif argv[1] == "press":
        press(int(argv[2]), argv[3], argv[4], argv[5])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
