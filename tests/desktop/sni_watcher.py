#!/usr/bin/python3
"""A StatusNotifierWatcher for the desktop tests, on the private session bus.

Prints "KS_WATCHER ready" once it owns the name and, for each item that registers,
"KS_WATCHER item <json>" with the item's properties and its menu's labels. Commands on
standard input act on the last registered item as a tray would:
  activate          a left click (Activate)
  menu <label>      choosing the menu entry with that label (dbusmenu "clicked" event)
"""
import json

import dbus
import dbus.service
from gi.repository import GLib

from bus_helper import serve

WATCHER = 'org.kde.StatusNotifierWatcher'
ITEM = 'org.kde.StatusNotifierItem'
MENU = 'com.canonical.dbusmenu'


def say(*parts):
    print('KS_WATCHER', *parts, flush=True)


class Watcher(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, '/StatusNotifierWatcher')
        self.bus = bus
        self.items = []

    @dbus.service.method(WATCHER, in_signature='s', sender_keyword='sender')
    def RegisterStatusNotifierItem(self, service, sender=None):
        bus_name, path = (sender, service) if service.startswith('/') else (service, '/StatusNotifierItem')
        self.items.append((bus_name, path))
        self.StatusNotifierItemRegistered(bus_name + path)
        GLib.idle_add(self.describe, bus_name, path)

    @dbus.service.method(WATCHER, in_signature='s')
    def RegisterStatusNotifierHost(self, service):
        pass

    @dbus.service.signal(WATCHER, signature='s')
    def StatusNotifierItemRegistered(self, service):
        pass

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature='ss', out_signature='v')
    def Get(self, interface, name):
        return self.GetAll(interface)[name]

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature='s', out_signature='a{sv}')
    def GetAll(self, interface):
        return {
            'RegisteredStatusNotifierItems': dbus.Array([n + p for n, p in self.items], signature='s'),
            'IsStatusNotifierHostRegistered': True,
            'ProtocolVersion': dbus.Int32(0),
        }

    def describe(self, bus_name, path):
        item = self.bus.get_object(bus_name, path)
        props = item.GetAll(ITEM, dbus_interface=dbus.PROPERTIES_IFACE)
        menu_path = props.get('Menu', '')
        labels = [label for _, label in self.menu_entries(bus_name, menu_path)] if menu_path else []
        pixmaps = [[int(w), int(h), len(data)] for w, h, data in props.get('IconPixmap', [])]
        say('item', json.dumps({
            'service': bus_name, 'id': str(props.get('Id', '')), 'title': str(props.get('Title', '')),
            'status': str(props.get('Status', '')), 'itemIsMenu': bool(props.get('ItemIsMenu', True)),
            'menu': str(menu_path), 'labels': labels, 'pixmaps': pixmaps,
        }, ensure_ascii=False))
        return False

    def menu_entries(self, bus_name, menu_path):
        menu = self.bus.get_object(bus_name, menu_path)
        _, layout = menu.GetLayout(0, -1, ['label'], dbus_interface=MENU)
        return [(int(child[0]), str(child[1].get('label', ''))) for child in layout[2]]

    def command(self, line):
        if not self.items:
            say('error no item')
            return
        bus_name, path = self.items[-1]
        words = line.split(' ', 1)
        if words[0] == 'activate':
            self.bus.get_object(bus_name, path).Activate(0, 0, dbus_interface=ITEM)
        elif words[0] == 'menu':
            props = self.bus.get_object(bus_name, path).GetAll(ITEM, dbus_interface=dbus.PROPERTIES_IFACE)
            entries = dict((label, ident) for ident, label in self.menu_entries(bus_name, props['Menu']))
            menu = self.bus.get_object(bus_name, props['Menu'])
            menu.Event(entries[words[1]], 'clicked', dbus.String('', variant_level=1), dbus.UInt32(0),
                       dbus_interface=MENU)
        say('done', words[0])


def main():
    serve(WATCHER, Watcher, say)


if __name__ == '__main__':
    main()
