#!/usr/bin/python3
"""A stand-in for the desktop portal's GlobalShortcuts interface, on the private session bus.

Debian 12's portal has no GlobalShortcuts; this answers the way the interface's description
says: CreateSession and BindShortcuts reply with a request handle and answer through its
Response signal. Shortcuts named with --refuse ID are left out of the bound set, as a desktop
does when the user declines them. "activate <id>" on standard input emits Activated for the
last session shortcuts were bound in (even for a declined one, which the host must ignore).
Prints "KS_PORTAL ready" and "KS_PORTAL bound <json>".
"""
import argparse
import json

import dbus
import dbus.service
from gi.repository import GLib

from bus_helper import serve

PORTAL = 'org.freedesktop.portal.Desktop'
PATH = '/org/freedesktop/portal/desktop'
SHORTCUTS = 'org.freedesktop.portal.GlobalShortcuts'


def say(*parts):
    print('KS_PORTAL', *parts, flush=True)


def sender_part(sender):
    return sender.lstrip(':').replace('.', '_')


class Portal(dbus.service.Object):
    def __init__(self, bus, refused):
        super().__init__(bus, PATH)
        self.bus = bus
        self.refused = refused
        self.session = None

    def respond(self, request, results):
        def send():
            msg = dbus.lowlevel.SignalMessage(request, 'org.freedesktop.portal.Request', 'Response')
            msg.append(dbus.UInt32(0), dbus.Dictionary(results, signature='sv'), signature='ua{sv}')
            self.bus.send_message(msg)
            return False
        GLib.timeout_add(20, send)  # after the method's reply, as a real portal answers

    @dbus.service.method(SHORTCUTS, in_signature='a{sv}', out_signature='o', sender_keyword='sender')
    def CreateSession(self, options, sender=None):
        who = sender_part(sender)
        request = '%s/request/%s/%s' % (PATH, who, options['handle_token'])
        session = '%s/session/%s/%s' % (PATH, who, options['session_handle_token'])
        self.respond(request, {'session_handle': dbus.String(session)})
        return dbus.ObjectPath(request)

    @dbus.service.method(SHORTCUTS, in_signature='oa(sa{sv})sa{sv}', out_signature='o', sender_keyword='sender')
    def BindShortcuts(self, session, shortcuts, parent, options, sender=None):
        request = '%s/request/%s/%s' % (PATH, sender_part(sender), options['handle_token'])
        self.session = session
        bound = [(sid, {'description': props.get('description', ''),
                        'trigger_description': props.get('preferred_trigger', '')})
                 for sid, props in shortcuts if sid not in self.refused]
        say('bound', json.dumps({'asked': [[str(s), str(p.get('preferred_trigger', ''))] for s, p in shortcuts],
                                 'bound': [str(s) for s, _ in bound]}))
        self.respond(request, {'shortcuts': dbus.Array(bound, signature='(sa{sv})')})
        return dbus.ObjectPath(request)

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature='ss', out_signature='v')
    def Get(self, interface, name):
        if interface == SHORTCUTS and name == 'version':
            return dbus.UInt32(1)
        raise dbus.exceptions.DBusException('no such property', name='org.freedesktop.DBus.Error.UnknownProperty')

    @dbus.service.signal(SHORTCUTS, signature='osta{sv}')
    def Activated(self, session, shortcut, timestamp, options):
        pass

    def command(self, line):
        words = line.split()

        def run():
            # On the last session shortcuts were bound in, after every answer already due.
            if words[0] == 'activate' and self.session:
                self.Activated(self.session, words[1], dbus.UInt64(0), dbus.Dictionary({}, signature='sv'))
            say('done', words[0])
            return False
        GLib.timeout_add(40, run)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--refuse', action='append', default=[])
    args = parser.parse_args()
    serve(PORTAL, lambda bus: Portal(bus, set(args.refuse)), say)


if __name__ == '__main__':
    main()
