"""Asks a window to close the way a window manager does: a WM_DELETE_WINDOW
client message, which the window may answer by closing itself (destroying
the window, as xdotool's windowclose does, is not what a user does)."""
import sys

from Xlib import X, display, protocol

screen_display = display.Display()
window = screen_display.create_resource_object("window", int(sys.argv[1]))
protocols = screen_display.intern_atom("WM_PROTOCOLS")
delete = screen_display.intern_atom("WM_DELETE_WINDOW")
message = protocol.event.ClientMessage(window=window, client_type=protocols, data=(32, [delete, X.CurrentTime, 0, 0, 0]))
window.send_event(message, event_mask=X.NoEventMask)
screen_display.flush()
