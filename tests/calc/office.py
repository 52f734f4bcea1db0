# A headless LibreOffice with a private profile for the extension's tests:
# started on a free local port, reached over UNO, stopped (killed if it hangs)
# when the block ends.
import contextlib
import os
import shutil
import socket
import subprocess
import sys
import time

import uno
import unohelper
from com.sun.star.beans import PropertyValue
from com.sun.star.task import XInteractionHandler
from com.sun.star.ucb import XCommandEnvironment, XProgressHandler


def prop(name, value):
    p = PropertyValue()
    p.Name, p.Value = name, value
    return p


def _free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


@contextlib.contextmanager
def running_office(profile, start_seconds=120, settings=None, extra_env=None, headless=True):
    """Yields the component context of an office using PROFILE, headless unless
    told otherwise (and, when given, the folder SETTINGS for tagwell's settings
    file and more environment variables)."""
    port = _free_port()
    env = dict(os.environ)
    env.update(extra_env or {})
    if settings:
        env["TAGWELL_CONFIG_DIR"] = settings
    mode = ["--headless", "--invisible"] if headless else []
    office = subprocess.Popen(["soffice"] + mode + ["--norestore", "--nologo",
                               "-env:UserInstallation=" + uno.systemPathToFileUrl(os.path.abspath(profile)),
                               "--accept=socket,host=127.0.0.1,port=%d;urp;" % port],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    desktop = None
    try:
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
        context = None
        deadline = time.monotonic() + start_seconds
        while context is None:
            try:
                context = resolver.resolve("uno:socket,host=127.0.0.1,port=%d;urp;StarOffice.ComponentContext" % port)
            except Exception:
                if office.poll() is not None or time.monotonic() > deadline:
                    raise RuntimeError("LibreOffice did not start")
                time.sleep(0.5)
        desktop = context.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", context)
        yield context
    finally:
        try:
            if desktop is not None:
                desktop.terminate()
        except Exception:  # the office may go away while answering
            pass
        try:
            office.wait(timeout=30)
        except subprocess.TimeoutExpired:
            office.kill()
            office.wait()


class _Approving(unohelper.Base, XCommandEnvironment, XInteractionHandler, XProgressHandler):
    """The answers of a user who agrees to every question of the installation."""

    def getInteractionHandler(self):
        return self

    def getProgressHandler(self):
        return self

    def handle(self, request):
        for continuation in request.getContinuations():
            if continuation.queryInterface(uno.getTypeByName("com.sun.star.task.XInteractionApprove")):
                continuation.select()
                return

    def push(self, status):
        pass

    def update(self, status):
        pass

    def pop(self):
        pass


def add_extension(context, oxt):
    """Installs the extension OXT for the profile's user, as `unopkg add` does
    (which refuses to run as root, as the tests may)."""
    manager = context.getValueByName("/singletons/com.sun.star.deployment.ExtensionManager")
    url = uno.systemPathToFileUrl(os.path.abspath(oxt))
    return manager.addExtension(url, (), "user", None, _Approving())


@contextlib.contextmanager
def office_with_extension(oxt, work, extra_env=None):
    """Yields the context of a headless office whose fresh private profile (in
    the folder WORK) has the extension OXT installed, with tagwell's settings in
    WORK/settings; exits with 77 (skipped) when there is no office."""
    if shutil.which("soffice") is None:
        print("no soffice: skipped")
        sys.exit(77)
    profile = os.path.join(work, "profile")
    # The office must start again to load an extension added while it runs.
    with running_office(profile) as context:
        add_extension(context, oxt)
    with running_office(profile, settings=os.path.join(work, "settings"), extra_env=extra_env) as context:
        yield context


def new_calc_document(context):
    desktop = context.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", context)
    return desktop.loadComponentFromURL("private:factory/scalc", "_blank", 0, (prop("Hidden", True),))


failures = []


def check(what, got, want):
    """Notes a failure when GOT is not WANT; the test goes on."""
    if got != want:
        failures.append("%s: got %r, want %r" % (what, got, want))


def finish(passed):
    """Prints the failures and exits 1, or prints PASSED."""
    if failures:
        print("\n".join(failures))
        sys.exit(1)
    print(passed)
