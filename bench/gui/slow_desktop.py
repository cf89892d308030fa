'''Desktop services that take 2 s to answer every method call.

On the session bus: the desktop portal's Inhibit, the screen saver's Inhibit and UnInhibit, the
notification server's Notify. On the system bus: logind's Inhibit and NetworkManager's properties
(online). The portal and logind refuse to inhibit, so that a client that goes down the chain waits
for each of the three in turn. Each answer is sent from a timer, so calls that overlap all wait
2 s, not one after the other. Every call is written to stderr as it arrives; "ready" goes to
stdout once every name is owned.
usage: /usr/bin/python3 slow_desktop.py
'''

import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

DELAY_MS = 2000
NM = 'org.freedesktop.NetworkManager'
# NetworkManager online: NM_STATE_CONNECTED_GLOBAL, NM_CONNECTIVITY_FULL, not metered.
NM_PROPERTIES = {
    'State': dbus.UInt32(70),
    'Connectivity': dbus.UInt32(4),
    'Metered': dbus.UInt32(4),
    'PrimaryConnection': dbus.ObjectPath('/'),
    'PrimaryConnectionType': '',
}


def later(name, answer, *value):
    '''Writes the call down and answers `value` (a reply, or an error) after DELAY_MS.'''
    print(f'call {name}', file=sys.stderr, flush=True)

    def send():
        answer(*value)
        return False
    GLib.timeout_add(DELAY_MS, send)


def refused():
    return dbus.exceptions.DBusException('inhibiting is not allowed here',
                                         name='org.freedesktop.DBus.Error.AccessDenied')


def slow(interface, in_signature='', out_signature=''):
    return dbus.service.method(interface, in_signature=in_signature, out_signature=out_signature,
                               async_callbacks=('ok', 'err'))


class Portal(dbus.service.Object):
    @slow('org.freedesktop.portal.Inhibit', 'sua{sv}', 'o')
    def Inhibit(self, _window, _flags, _options, ok, err):
        later('portal Inhibit', err, refused())


class ScreenSaver(dbus.service.Object):
    @slow('org.freedesktop.ScreenSaver', 'ss', 'u')
    def Inhibit(self, _app, _reason, ok, err):
        later('screen saver Inhibit', ok, dbus.UInt32(1))

    @slow('org.freedesktop.ScreenSaver', 'u')
    def UnInhibit(self, _cookie, ok, err):
        later('screen saver UnInhibit', ok)


class Notifications(dbus.service.Object):
    @slow('org.freedesktop.Notifications', 'susssasa{sv}i', 'u')
    def Notify(self, _app, _replaces, _icon, summary, _body, _actions, _hints, _timeout, ok, err):
        later(f'Notify "{summary}"', ok, dbus.UInt32(1))


class Logind(dbus.service.Object):
    @slow('org.freedesktop.login1.Manager', 'ssss', 'h')
    def Inhibit(self, what, _who, _why, _mode, ok, err):
        later(f'logind Inhibit "{what}"', err, refused())


class NetworkManager(dbus.service.FallbackObject):
    '''Every object of the service: the manager's properties, nothing on the others.'''

    def values(self, path, interface):
        return NM_PROPERTIES if path == '/org/freedesktop/NetworkManager' and interface == NM else {}

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature='s', out_signature='a{sv}',
                         path_keyword='path', async_callbacks=('ok', 'err'))
    def GetAll(self, interface, path, ok, err):
        later(f'NetworkManager GetAll {path} {interface}', ok,
              dbus.Dictionary(self.values(path, interface), signature='sv'))

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature='ss', out_signature='v',
                         path_keyword='path', async_callbacks=('ok', 'err'))
    def Get(self, interface, name, path, ok, err):
        value = self.values(path, interface).get(name, dbus.UInt32(0))
        later(f'NetworkManager Get {path} {interface} {name}', ok, value)


def main():
    DBusGMainLoop(set_as_default=True)
    session, system = dbus.SessionBus(), dbus.SystemBus()
    names = [dbus.service.BusName(name, bus) for name, bus in [
        ('org.freedesktop.portal.Desktop', session), ('org.freedesktop.ScreenSaver', session),
        ('org.freedesktop.Notifications', session), ('org.freedesktop.login1', system),
        (NM, system)]]
    objects = [
        Portal(session, '/org/freedesktop/portal/desktop'),
        ScreenSaver(session, '/org/freedesktop/ScreenSaver'),
        Notifications(session, '/org/freedesktop/Notifications'),
        Logind(system, '/org/freedesktop/login1'),
        NetworkManager(system, '/'),
    ]
    print('ready', flush=True)
    GLib.MainLoop().run()
    del names, objects


if __name__ == '__main__':
    main()
