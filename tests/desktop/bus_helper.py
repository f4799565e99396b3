"""What the desktop tests' stand-in D-Bus services share: owning a name on the private session
bus and taking commands from standard input, a line each, until it closes."""
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib


def serve(name, make, say):
    """Owns `name` for the object make(bus) returns and hands each non-empty line of standard
    input to its command(); says "ready <name>" once the name is owned."""
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    service = make(bus)
    owned = dbus.service.BusName(name, bus, do_not_queue=True)
    loop = GLib.MainLoop()

    def on_input(source, condition):
        line = sys.stdin.readline()
        if not line:
            loop.quit()
            return False
        if line.strip():
            service.command(line.strip())
        return True

    GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, on_input)
    say('ready', owned.get_name())
    loop.run()
