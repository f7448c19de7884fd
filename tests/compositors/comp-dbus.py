#!/usr/bin/python3
"""What the compositor tests ask of KWin and GNOME Shell over D-Bus, and of pictures.

  comp-dbus.py kwin-shot CURSOR            the whole KWin workspace (org.kde.KWin.ScreenShot2)
                                           as a binary PPM on standard output; CURSOR 1 draws
                                           the pointer in
  comp-dbus.py gnome-shot CURSOR FILE.png  the whole GNOME Shell stage
                                           (org.gnome.Shell.Screenshot), saved by the shell
                                           in FILE.png, as a PPM on standard output
  comp-dbus.py gnome-input FIFO DONE       keys and pointer moves read from FIFO, sent
                                           through org.gnome.Mutter.RemoteDesktop (see
                                           gnome_input)
  comp-dbus.py png-to-ppm FILE.png         a PNG as a PPM on standard output
  comp-dbus.py colours FILE.ppm [X Y W H]  "COUNT R G B" per colour, most frequent first
  comp-dbus.py size FILE.ppm               "WIDTH HEIGHT"
  comp-dbus.py odd-box FILE.ppm X Y W H    where the rectangle is not its main colour
  comp-dbus.py ppm-to-png FILE.ppm FILE.png
"""

import os
import sys
import threading
import time
from collections import Counter


def fail(message):
    print(f"comp-dbus.py: {message}", file=sys.stderr)
    sys.exit(1)


def gio():
    import gi

    gi.require_version("Gio", "2.0")
    from gi.repository import Gio, GLib

    return Gio, GLib


def session_bus():
    Gio, _ = gio()
    return Gio.bus_get_sync(Gio.BusType.SESSION, None)


def call(bus, dest, path, iface, method, args, reply, fds=None, timeout_ms=30000):
    Gio, GLib = gio()
    if fds is None:
        return bus.call_sync(dest, path, iface, method, args,
                             GLib.VariantType.new(reply) if reply else None,
                             Gio.DBusCallFlags.NONE, timeout_ms, None)
    fd_list = Gio.UnixFDList.new()
    for fd in fds:
        fd_list.append(fd)  # a copy of each
    try:
        result, _ = bus.call_with_unix_fd_list_sync(dest, path, iface, method, args,
                                                    GLib.VariantType.new(reply),
                                                    Gio.DBusCallFlags.NONE, timeout_ms,
                                                    fd_list, None)
    finally:
        # The copies closed too, so that a pipe's reader sees its end.
        for fd in fd_list.steal_fds():
            os.close(fd)
    return result


def write_ppm(width, height, rgb):
    out = sys.stdout.buffer
    out.write(b"P6\n%d %d\n255\n" % (width, height))
    out.write(rgb)
    out.flush()


def kwin_shot(cursor):
    _, GLib = gio()
    bus = session_bus()
    read_end, write_end = os.pipe()
    chunks = []

    def drain():
        while True:
            data = os.read(read_end, 1 << 20)
            if not data:
                break
            chunks.append(data)

    # A daemon, so that a picture that never comes ends this tool instead of holding it.
    reader = threading.Thread(target=drain, daemon=True)
    reader.start()
    options = {
        "include-cursor": GLib.Variant("b", bool(cursor)),
        "native-resolution": GLib.Variant("b", True),
    }
    try:
        result = call(bus, "org.kde.KWin", "/org/kde/KWin/ScreenShot2",
                      "org.kde.KWin.ScreenShot2", "CaptureWorkspace",
                      GLib.Variant("(a{sv}h)", (options, 0)), "(a{sv})", fds=[write_end])
    finally:
        os.close(write_end)
    # KWin writes the picture into the pipe in its own time, and a busy one may never finish.
    reader.join(30)
    if reader.is_alive():
        fail("KWin sent no whole picture within 30 s of its answer")
    os.close(read_end)
    info = result.unpack()[0]
    width, height, stride, fmt = info["width"], info["height"], info["stride"], info["format"]
    raw = b"".join(chunks)
    # QImage formats 4, 5 and 6 (RGB32, ARGB32, ARGB32 premultiplied) are 32-bit words
    # 0xAARRGGBB, little-endian in memory: B G R A.
    if fmt not in (4, 5, 6):
        fail(f"KWin sent an image of format {fmt}, not a 32-bit one")
    if len(raw) < stride * height:
        fail(f"KWin sent {len(raw)} bytes, expected {stride * height}")
    rgb = bytearray(width * height * 3)
    for y in range(height):
        row = raw[y * stride:y * stride + width * 4]
        out = rgb[y * width * 3:(y + 1) * width * 3]
        out[0::3] = row[2::4]
        out[1::3] = row[1::4]
        out[2::3] = row[0::4]
        rgb[y * width * 3:(y + 1) * width * 3] = out
    write_ppm(width, height, bytes(rgb))


def png_to_ppm(path):
    import gi

    gi.require_version("GdkPixbuf", "2.0")
    from gi.repository import GdkPixbuf

    pixbuf = GdkPixbuf.Pixbuf.new_from_file(path)
    width, height = pixbuf.get_width(), pixbuf.get_height()
    stride, channels = pixbuf.get_rowstride(), pixbuf.get_n_channels()
    pixels = pixbuf.get_pixels()
    rgb = bytearray(width * height * 3)
    for y in range(height):
        row = pixels[y * stride:y * stride + width * channels]
        out = bytearray(width * 3)
        out[0::3] = row[0::channels]
        out[1::3] = row[1::channels]
        out[2::3] = row[2::channels]
        rgb[y * width * 3:(y + 1) * width * 3] = out
    write_ppm(width, height, bytes(rgb))


def gnome_shot(cursor, path):
    _, GLib = gio()
    bus = session_bus()
    result = call(bus, "org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot",
                  "org.gnome.Shell.Screenshot", "Screenshot",
                  GLib.Variant("(bbs)", (bool(cursor), False, path)), "(bs)")
    ok, used = result.unpack()
    if not ok:
        fail("GNOME Shell took no screenshot")
    png_to_ppm(used)
    os.unlink(used)


def remote_desktop():
    _, GLib = gio()
    bus = session_bus()
    path = call(bus, "org.gnome.Mutter.RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop",
                "org.gnome.Mutter.RemoteDesktop", "CreateSession", None, "(o)").unpack()[0]

    def session(method, args=None):
        call(bus, "org.gnome.Mutter.RemoteDesktop", path,
             "org.gnome.Mutter.RemoteDesktop.Session", method, args, None)

    session("Start")
    # Events sent at once after the start may come before the shell has made the session's
    # devices: they are lost.
    time.sleep(1)
    return session, GLib


def gnome_input(fifo, done):
    """One remote desktop session for the whole run, fed by lines of FIFO: "key CODE..."
    presses the codes in order and releases them in reverse; "pointer X Y" moves the pointer
    to X,Y (relative moves from far above and left); "click" presses and releases the left
    button. After each line, the number of lines
    handled is written to DONE. A session of its own per key would not do: its first events
    are lost, and its start moves the keyboard focus."""
    session, GLib = remote_desktop()
    # The first key of a session is lost: a Shift, before any window is there.
    for state in (True, False):
        session("NotifyKeyboardKeycode", GLib.Variant("(ub)", (42, state)))
    handled = 0
    with open(done, "w") as f:
        f.write("0\n")
    while True:
        with open(fifo) as lines:
            for line in lines:
                words = line.split()
                if words and words[0] == "key":
                    codes = [int(w) for w in words[1:]]
                    for code in codes:
                        session("NotifyKeyboardKeycode", GLib.Variant("(ub)", (code, True)))
                    for code in reversed(codes):
                        session("NotifyKeyboardKeycode", GLib.Variant("(ub)", (code, False)))
                elif words and words[0] == "pointer":
                    session("NotifyPointerMotionRelative",
                            GLib.Variant("(dd)", (-100000.0, -100000.0)))
                    session("NotifyPointerMotionRelative",
                            GLib.Variant("(dd)", (float(words[1]), float(words[2]))))
                elif words and words[0] == "click":
                    for state in (1, 0):
                        session("NotifyPointerButton",
                                GLib.Variant("(ib)", (0x110, bool(state))))
                handled += 1
                with open(done + ".new", "w") as f:
                    f.write(f"{handled}\n")
                os.rename(done + ".new", done)


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields = []
    pos = 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos) + 1
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    if fields[0] != b"P6" or fields[3] != b"255":
        fail(f"{path} is not an 8-bit binary PPM")
    return int(fields[1]), int(fields[2]), data[pos + 1:]


def colours(path, rect):
    width, height, rgb = read_ppm(path)
    x, y, w, h = rect if rect else (0, 0, width, height)
    if x < 0 or y < 0 or w <= 0 or h <= 0 or x + w > width or y + h > height:
        fail(f"{x},{y} {w}x{h} is not inside the {width}x{height} picture")
    counts = Counter()
    for row in range(y, y + h):
        line = rgb[(row * width + x) * 3:(row * width + x + w) * 3]
        counts.update(line[i:i + 3] for i in range(0, len(line), 3))
    for colour, count in counts.most_common():
        print(count, colour[0], colour[1], colour[2])


def odd_box(path, rect):
    """Where the pixels of a rectangle that are not its most frequent colour lie: their
    bounding box and count, for a failure's message."""
    width, height, rgb = read_ppm(path)
    x, y, w, h = rect
    if x < 0 or y < 0 or w <= 0 or h <= 0 or x + w > width or y + h > height:
        fail(f"{x},{y} {w}x{h} is not inside the {width}x{height} picture")
    counts = Counter()
    rows = []
    for row in range(y, y + h):
        line = rgb[(row * width + x) * 3:(row * width + x + w) * 3]
        rows.append(line)
        counts.update(line[i:i + 3] for i in range(0, len(line), 3))
    main_colour = counts.most_common(1)[0][0]
    left, top, right, bottom, odd = w, h, -1, -1, 0
    for r, line in enumerate(rows):
        for c in range(w):
            if line[c * 3:c * 3 + 3] != main_colour:
                odd += 1
                left, right = min(left, c), max(right, c)
                top, bottom = min(top, r), max(bottom, r)
    if odd == 0:
        print("all one colour")
    else:
        print(f"{odd} pixels of other colours within {x + left},{y + top}"
              f" {right - left + 1}x{bottom - top + 1}")


def main(argv):
    if len(argv) < 2:
        fail("no command (see the comment at the top)")
    command, args = argv[1], argv[2:]
    if command == "kwin-shot":
        kwin_shot(int(args[0]))
    elif command == "gnome-shot":
        gnome_shot(int(args[0]), args[1])
    elif command == "gnome-input":
        gnome_input(args[0], args[1])
    elif command == "png-to-ppm":
        png_to_ppm(args[0])
    elif command == "colours":
        colours(args[0], [int(a) for a in args[1:5]] if len(args) >= 5 else None)
    elif command == "odd-box":
        odd_box(args[0], [int(a) for a in args[1:5]])
    elif command == "ppm-to-png":
        import gi

        gi.require_version("GdkPixbuf", "2.0")
        from gi.repository import GdkPixbuf, GLib

        width, height, rgb = read_ppm(args[0])
        pixbuf = GdkPixbuf.Pixbuf.new_from_bytes(GLib.Bytes.new(rgb), GdkPixbuf.Colorspace.RGB,
                                                 False, 8, width, height, width * 3)
        pixbuf.savev(args[1], "png", [], [])
    elif command == "size":
        width, height, _ = read_ppm(args[0])
        print(width, height)
    else:
        fail(f"no command {command}")


if __name__ == "__main__":
    try:
        main(sys.argv)
    except BrokenPipeError:
        # A reader that wanted only the first lines.
        sys.stderr.close()
        sys.exit(0)
