'''dbusmock template: a desktop portal that offers only Inhibit.

Every Inhibit call answers the same request object, whose Close ends the inhibition; both calls
land in the mock's log.
'''

import dbus

BUS_NAME = 'org.freedesktop.portal.Desktop'
MAIN_OBJ = '/org/freedesktop/portal/desktop'
MAIN_IFACE = 'org.freedesktop.portal.Inhibit'
SYSTEM_BUS = False
REQUEST = '/org/freedesktop/portal/desktop/request/1_1/corvina'


def load(mock, _parameters):
    mock.AddMethod(MAIN_IFACE, 'Inhibit', 'sua{sv}', 'o', f'ret = dbus.ObjectPath("{REQUEST}")')
    mock.AddObject(REQUEST, 'org.freedesktop.portal.Request', {}, [('Close', '', '', '')])


__all__ = ['dbus', 'load']
