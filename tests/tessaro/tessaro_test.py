"""tessaro as a person and as a program uses it, on simulated devices and an RTSP server: text, JSON, terminal, exit codes.

    tessaro_test.py [GROUP...]      TESSARO, PLUGINS, BROKEN, SERVER, DEVICE and CLIP in the environment
"""

import json
import os
import re
import shutil
import subprocess
import sys
import time
import unittest

from harness import BROKEN, DEVICE, PLUGINS, TESSARO, WORK, Picture, Server, Terminal, contents, run, run_json, run_lines

NAMES = {"onvif": "libonvifclient.so", "rtsp": "librtspclient.so", "vtq": "libVTQ.so", "private": "libvornclient.so"}


def path(name):
    return os.path.join(WORK, name)


class CommandLine(unittest.TestCase):
    def test_wrong_lines(self):
        for arguments, sentence in (
            ([], "Subcommands:"),
            (["fly"], "fly"),
            (["info"], "address"),
            (["info", "192.0.2.1"], "no protocol before it"),
            (["info", "http://192.0.2.1"], "not with \"http\""),
            (["info", "vtq://admin:secret@192.0.2.1"], "holds a password"),
            (["info", "vtq://host:70000"], "where a port stands"),
            (["info", "vtq://"], "names no host"),
            (["ptz", DEVICE, "goto", "1", "two", "3"], "TILT is a whole number"),
            (["recordings", DEVICE, "--from", "yesterday"], "is no time"),
            (["config", DEVICE, "get", "weather"], "the blocks are identity, network"),
            (["config", DEVICE, "set", "clock", "{"], "is no JSON"),
            (["events", DEVICE, "--only", "rain"], "the events are motion"),
            (["live", "rtsp://127.0.0.1:1/x", "--mp4", "x.strange"], "what kind of file"),
            (["download", DEVICE], "a file to write to is missing"),
            (["info", DEVICE, "--password-file", "/nowhere"], "can't be read"),
        ):
            with self.subTest(arguments=arguments):
                self.assertIn(sentence, "".join(run(*arguments, code=2)))

    def test_failures_have_exit_codes(self):
        for arguments, code, result in (
            (["info", DEVICE.replace("192.0.2.1", "x.invalid")], 3, 210),
            (["info", "onvif://127.0.0.1:1"], 3, 210),
            (["info", DEVICE, "--plugin", "/nowhere/libVTQ.so"], 6, 1),
            (["snapshot", DEVICE, "x.png", "--channel", "77"], 1, 214),
            (["ptz", DEVICE, "--channel", "3", "home"], 5, 201),
            (["recordings", "rtsp://127.0.0.1:1/live"], 5, 0),
        ):
            with self.subTest(arguments=arguments):
                error = run_json(*arguments, code=code)["error"]
                self.assertEqual((error["exit_code"], error["result"]), (code, result))
        self.assertEqual(run_json("info", DEVICE, code=4, password="wrong")["error"]["result"], 208)
        self.assertEqual(run_json("config", "vtq://viewer@192.0.2.1", "set", "clock", "ntp_port=9", code=4,
                                  password="viewer")["error"]["exit_code"], 4)

    def test_password_is_asked_for_and_never_shown(self):
        with open(path("password"), "w") as file:
            file.write("admin\n")
        run("info", DEVICE, "--password-file", path("password"), password=None)
        self.assertIn("no terminal", run("info", DEVICE, code=2, password=None)[1])
        terminal = Terminal("info", DEVICE, password=None)
        terminal.expect("Password of admin at vtq://192.0.2.1: ")
        self.assertFalse(terminal.echoes())
        terminal.send("admin\n")
        text = terminal.end()
        self.assertIn("TB-400", text)
        self.assertTrue(text.startswith("\r\naddress "), "nothing of what was typed")

    def test_help_manual_completion(self):
        text = run("--help")[0]
        commands = re.findall(r"^  ([a-z-]+) {2,}", text.split("Subcommands:")[1].split("Exit code")[0], re.M)
        self.assertGreaterEqual(len(commands), 16)
        manual, completion = run("--help-as", "man")[0], run("--help-as", "bash")[0]
        for command in commands:
            self.assertIn(command, run(command, "--help")[0])
            self.assertIn(f".SS {command.replace('-', chr(92) + '-')}\n", manual)
        done = subprocess.run(["bash", "-c", completion + "\nCOMP_WORDS=(tessaro live --w); COMP_CWORD=2; _tessaro; "
                               "echo ${COMPREPLY[@]}; COMP_WORDS=(tessaro sna); COMP_CWORD=1; _tessaro; echo ${COMPREPLY[@]}"],
                              capture_output=True, text=True, check=True)
        self.assertEqual(done.stdout.split(), ["--wall", "snapshot"], done.stderr)
        checked = subprocess.run(["groff", "-man", "-Tutf8", "-ww"], input=manual, capture_output=True, text=True) \
            if shutil.which("groff") else None
        self.assertEqual(checked.stderr if checked else "", "")


class Doctor(unittest.TestCase):
    def folder(self, name, **files):
        """A folder with these files under the plug-ins' names; a path is copied, bytes are written."""
        folder = path(name)
        os.makedirs(folder, exist_ok=True)
        for protocol, content in files.items():
            target = os.path.join(folder, NAMES[protocol])
            if isinstance(content, bytes):
                with open(target, "wb") as file:
                    file.write(content)
            else:
                shutil.copy(content, target)
        return folder

    def plugins(self, code, **more):
        return {plugin["protocol"]: plugin for plugin in run_json("doctor", code=code, **more)["plugins"]}

    def test_all_good(self):
        found = self.plugins(0)
        for protocol in NAMES:
            self.assertEqual(found[protocol]["state"], "good", found[protocol])
        self.assertEqual(found["vtq"]["file"], os.path.join(PLUGINS, "libVTQ.so"))
        self.assertIn("TESSARO_PASSWORD = (set)", run("doctor")[0])

    def test_one_alone(self):
        folder = self.folder("alone", vtq=os.path.join(PLUGINS, "libVTQ.so"))
        onvif = self.plugins(0, LD_LIBRARY_PATH=folder)["onvif"]
        tried = [row["file"] for row in onvif["tried"]]
        self.assertEqual((onvif["state"], tried[0]), ("missing", os.path.join(folder, "libonvifclient.so")))
        self.assertGreater(len(tried), 2, "the system's folders too")
        text = run("doctor", LD_LIBRARY_PATH=folder)[0]
        self.assertIn("libonvifclient.so: there is no such file", text)
        self.assertIn("add its folder to LD_LIBRARY_PATH", text)

    def test_every_kind_of_wrong_plugin(self):
        other = bytearray(contents(os.path.join(PLUGINS, "libVTQ.so")))
        other[4], other[18:20] = 1, b"\x28\x00"  # 32-bit ARM
        source = path("lacks.c")
        with open(source, "w") as file:
            file.write("int OnvifClient_Start(void) { return 0; }\nint OnvifClient_Stop(void) { return 0; }\n")
        subprocess.run(["cc", "-shared", "-fPIC", "-o", path("lacks.so"), source], check=True)
        with open(source, "a") as file:
            file.write("int nobody_has_this(void); int OnvifClient_UserLogin(void) { return nobody_has_this(); }\n"
                       "int (*g_pfn)(void) = nobody_has_this;\n")
        subprocess.run(["cc", "-shared", "-fPIC", "-o", path("needs.so"), source], check=True)
        with open(path("gone.c"), "w") as file:
            file.write("int gone(void) { return 0; }\n")
        subprocess.run(["cc", "-shared", "-fPIC", "-Wl,-soname,libgone.so", "-o", path("libgone.so"), path("gone.c")], check=True)
        subprocess.run(["cc", "-shared", "-fPIC", "-Wl,--no-as-needed", "-o", path("depends.so"), path("gone.c"), path("libgone.so")],
                       check=True)
        os.remove(path("libgone.so"))
        for files, protocol, state, words in (
            ({"vtq": bytes(other)}, "vtq", "broken", "32-bit ARM: install the plug-in for"),
            ({"vtq": b"no library"}, "vtq", "broken", "file too short"),
            ({"vtq": os.path.join(BROKEN, "libbroken_throws.so")}, "vtq", "broken", "throws an exception while it is loaded"),
            ({"vtq": os.path.join(PLUGINS, "librtspclient.so")}, "vtq", "useless", "it is another library"),
            ({"onvif": path("lacks.so")}, "onvif", "incomplete", "OnvifClient_UserLogin"),
            ({"onvif": path("needs.so")}, "onvif", "broken", "undefined symbol: nobody_has_this"),
            ({"onvif": path("depends.so")}, "onvif", "broken", "a library that the plug-in needs is missing"),
        ):
            with self.subTest(words=words):
                folder = self.folder(state + words.split()[0], **files)
                only = {"LD_LIBRARY_PATH": folder, "password": None}
                plugin = self.plugins(0 if state == "incomplete" else 6, **only)[protocol]
                self.assertEqual(plugin["state"], state, plugin)
                self.assertIn(words, json.dumps(plugin))
                self.assertIn(words, " ".join(run("doctor", code=0 if state == "incomplete" else 6, **only)[0].split()))

    def test_a_plugin_that_may_not_be_read(self):
        folder = self.folder("private", vtq=os.path.join(PLUGINS, "libVTQ.so"))
        os.chmod(os.path.join(folder, NAMES["vtq"]), 0)
        by = ["setpriv", "--bounding-set", "-all"] if os.geteuid() == 0 else []  # else root may read all
        plugin = self.plugins(6, LD_LIBRARY_PATH=folder, by=by)["vtq"]
        self.assertEqual(plugin["state"], "broken", plugin)
        self.assertIn("may not read it", json.dumps(plugin))

    def test_a_device(self):
        device = run_json("doctor", DEVICE)["device"]
        self.assertEqual([step["step"] for step in device["steps"]], ["login", "level", "clock", "profiles", "first frame"])
        self.assertTrue(all(step["ok"] for step in device["steps"]), device)
        self.assertRegex(run("doctor", DEVICE)[0], r"ok +first frame +h264 1280x720 after \d+ ms")
        self.assertIn("check user name and password", run("doctor", DEVICE, code=4, password="wrong")[0])
        with open(path("clock.toml"), "w") as file:
            file.write('[[device]]\naddress = "late"\n[[device.fault]]\nkind = "clock_jump"\noffset_us = -3600000000\n')
        clock = run_json("doctor", "vtq://late", TESSARO_FLEET=path("clock.toml"))["device"]["steps"][2]
        self.assertFalse(clock["ok"])
        self.assertRegex(clock["text"], r"36\d\d\.\d s behind")


class Devices(unittest.TestCase):
    """What a device is and can do."""

    def test_probe(self):
        with open(path("fleet.toml"), "w") as file:
            file.write('[[device]]\naddress = "camera-{}"\ncount = 3\nname = "Gate {}"\n')
        fleet = {"TESSARO_FLEET": path("fleet.toml")}
        devices = run_json("probe", "--seconds", 2, **fleet)["devices"]
        self.assertEqual([(row["name"], row["protocols"]) for row in devices],
                         [(f"Gate {i}", ["vtq"]) for i in range(3)])
        self.assertRegex(run("probe", "--seconds", 1, **fleet)[0],
                         r"3 devices\n.*ADDRESS +PROTOCOLS +NAME(.*\n)+.*Gate 2 +TB-400")
        self.assertRegex(run("probe", "--seconds", 1)[0], r"1 device\n")
        terminal = Terminal("probe", "--seconds", 2, **fleet)
        terminal.expect("looking for 2 s more")
        self.assertIn("Gate 1", terminal.end())

    def test_info(self):
        device = run_json("info", DEVICE)["devices"][0]
        self.assertEqual((device["identity"]["model"], device["user"]["level"]), ("TB-400", "administrator"))
        self.assertLess(abs(device["clock"]["ahead_ms"]), 2000)
        self.assertEqual([(row["main"]["width"], row["sub"]["width"], bool(row["moves"])) for row in device["channels"]],
                         [(1280, 640, True)] * 2 + [(1280, 640, False)] * 2)
        self.assertEqual(device["channels"][3]["main"]["codec"], "h265")
        private = run_json("info", "private://192.0.2.1")["devices"][0]  # the library doesn't load this one by itself
        self.assertEqual((private["protocol"], private["identity"]["model"]), ("private", "TB-400"))
        self.assertRegex(run("info", DEVICE)[0], r"CHANNEL +MAIN .*\n0 +h264 1280x720 25 fps")

    def test_matrix_of_two_users(self):
        viewer = "vtq://viewer@192.0.2.1"
        with open(path("plain.toml"), "w") as file:
            file.write('[[device]]\naddress = "plain"\ndisks = 0\nscreens = 0\n')
        matrix = {row["operation"]: row for row in
                  run_json("info", DEVICE, "vtq://plain", "--matrix", TESSARO_FLEET=path("plain.toml"))["matrix"]}
        self.assertEqual(matrix["RealStreamConnect"], {"operation": "RealStreamConnect", DEVICE: "yes", "vtq://plain": "yes"})
        self.assertEqual(matrix["DecoderGetConfig"]["vtq://plain"], "no")
        self.assertEqual(matrix["DeviceControl"][DEVICE], "there")
        self.assertGreater(len(matrix), 140)
        text = run("info", viewer, "--matrix", password="viewer")[0]
        self.assertRegex(text, r"GetConfigV2 users +forbidden")

    def test_config(self):
        names = run_json("config", DEVICE, "fields")["blocks"]
        everything = run_json("config", DEVICE, "get")
        for block in (row["block"] for row in names):
            self.assertTrue(any(key.split()[0] == block for key in everything), block)
        self.assertIn("percent; 0: grey", run("config", DEVICE, "fields", "picture")[0])
        with open(path("state.toml"), "w") as file:
            file.write(f'state = "{path("state")}"\n[[device]]\naddress = "kept"\n')
        kept = {"TESSARO_FLEET": path("state.toml")}
        changed = run_json("config", "vtq://kept", "set", "picture", "brightness=61", "--index", 2, **kept)["changed"]
        self.assertEqual(changed, {"brightness": {"before": 50, "now": 61}})
        self.assertEqual(run_json("config", "vtq://kept", "get", "picture", "--index", 2, **kept)["brightness"], 61)
        for block, value in (("overlay", {"texts": [{"enabled": True, "kind": "text", "text": "Hall", "colour": "#ff0000"}]}),
                             ("schedule", {"spans": [{"day": 1, "end_minute": 600, "types": ["motion", "alarm"]}]}),
                             ("video", {"codec": "h264", "width": 640, "height": 360})):
            run("config", "vtq://kept", "set", block, "-", stdin=json.dumps(value), **kept)
            now = run_json("config", "vtq://kept", "get", block, **kept)
            for key, wanted in value.items():
                found = now[key][0] if isinstance(wanted, list) else now[key]
                self.assertEqual({**found, **wanted[0]} if isinstance(wanted, list) else wanted, found)
        for value, sentence in (("brightness=bright", "brightness is a whole number"), ("glow=1", "no field glow"),
                                ("brightness=-1", "from 0 to"), ("wide_dynamic_range=perhaps", "one of off, on, auto")):
            self.assertIn(sentence, run("config", DEVICE, "set", "picture", value, code=2)[1])
        self.assertIn("out of its range", run("config", DEVICE, "set", "picture", "brightness=101", code=1)[1])
        # What was read can be written back: nothing changes.
        for block in ("users", "clock", "motion", "exposure", "output"):
            text = run("--json", "config", "vtq://kept", "get", block, **kept)[0]
            if block == "clock":
                text = json.dumps(json.loads(text) | {"time": None})
            changed = run_json("config", "vtq://kept", "set", block, "-", stdin=text, **kept)["changed"]
            self.assertLessEqual(set(changed), {"time"}, (block, changed))

    def test_alarm_and_log(self):
        states = run_json("alarm", DEVICE)
        self.assertEqual((len(states["inputs"]), len(states["outputs"])), (4, 4))
        run("alarm", DEVICE, "set", 2, "on")
        self.assertIn("on, off, or on for so many milliseconds", run("alarm", DEVICE, "set", 2, "up", code=2)[1])
        run("alarm", DEVICE, "set", 99, "on", code=1)
        run("alarm", DEVICE, "clear", "--event", "motion", "--channel", 0)
        entries = run_json("log", DEVICE, "--type", "access", "--last", 5)["entries"]
        self.assertTrue(entries and all(row["type"] == "access" for row in entries), entries)
        self.assertEqual(entries, sorted(entries, key=lambda row: row["time"]))
        self.assertRegex(run("log", DEVICE)[0], r"TIME +TYPE +USER")

    def test_events(self):
        with open(path("motion.toml"), "w") as file:
            file.write('[[device]]\naddress = "moving"\n[[device.fault]]\nkind = "motion"\nchannel = 1\n')
        fleet = {"TESSARO_FLEET": path("motion.toml")}
        events = run_lines("events", "vtq://moving", "--only", "motion", "--count", 1, **fleet)
        self.assertEqual((events[0]["event"], events[0]["channel"], events[0]["state"]), ("motion", 1, "began"))
        self.assertRegex(run("events", "vtq://moving", "--count", 1, **fleet)[0], r"\d{4}-\d\d-\d\dT[\d:.]+Z +\w+")
        self.assertEqual(run("events", DEVICE, "--only", "tamper", "--seconds", 1)[0], "")
        run("events", DEVICE, "--only", "tamper", "--seconds", 1, "--count", 1, code=1)

    def test_ptz(self):
        def position(*arguments):
            return run_json("ptz", "vtq://kept-head", *arguments, TESSARO_FLEET=path("head.toml"))["position"]
        with open(path("head.toml"), "w") as file:
            file.write(f'state = "{path("head")}"\n[[device]]\naddress = "kept-head"\n')
        there = position("goto", "-3000", 2000, 1000, "--wait")
        self.assertEqual((there["pan"], there["tilt"], there["zoom"]), (-3000, 2000, 1000))
        position("preset-set", 3, "Gate")
        self.assertEqual(position("goto", 0, 0, 0, "--wait")["pan"], 0)
        self.assertEqual(position("preset", 3, "--wait")["preset"], 3)
        rows = run_json("ptz", "vtq://kept-head", "list", TESSARO_FLEET=path("head.toml"))
        self.assertEqual([(row["preset"], row["name"]) for row in rows["presets"]], [(3, "Gate")])
        self.assertIn("pan", rows["ability"]["move_axes"])
        run("ptz", DEVICE, "preset", 99, code=1)

    def test_ptz_by_keys(self):
        terminal = Terminal("ptz", DEVICE, "keys")
        terminal.expect("arrows move.*q ends")
        terminal.expect(r"pan +0 ")
        terminal.send("\x1b[C")
        self.assertGreater(int(terminal.expect(r"pan +([1-9]\d*) ")[1]), 0)
        terminal.send("\x1b[D\x1b[D")
        terminal.expect(r"pan +-\d+ ")
        terminal.send("+")
        terminal.expect(r"zoom +[1-9]")
        terminal.send("7")
        terminal.expect("refused: not found")
        terminal.send("q")
        terminal.end()

    def test_wall(self):
        def wall(*arguments, **more):
            return run("wall", "vtq://kept-wall", *arguments, TESSARO_FLEET=path("wall.toml"), **more)[0]
        with open(path("wall.toml"), "w") as file:
            file.write(f'state = "{path("wall")}"\n[[device]]\naddress = "kept-wall"\n')
        shown = json.loads(wall("split", 0, 4, 0, 1, "--json"))
        self.assertEqual([row["channel"] for row in shown["layout"]["entries"] if row["channel"] < 64], [0, 1, 2, 3])
        self.assertRegex(wall("connect", 2, 3), r"(?s)\+-+\+-+.*WINDOW +STATE.*\n2 +(connecting|showing) .*channel +3")
        wall("connect", 999, 3, code=1)
        layout = shown["layout"] | {"name": "Two", "entries": [
            {"channel": n, "left": 5000 * n, "width": 5000, "height": 10000} for n in (0, 1)]}
        with open(path("layout.json"), "w") as file:
            json.dump({"layout": layout}, file)
        written = json.loads(wall("set", path("layout.json"), "--json"))["layout"]
        self.assertEqual((written["name"], len(written["entries"])), ("Two", 2))

    def test_upgrade(self):
        with open(path("firmware.bin"), "wb") as file:
            file.write(b"version=7.8.9\n" + bytes(300000))
        self.assertIn("give --yes", run("upgrade", DEVICE, "firmware.bin", code=2)[1])
        result = run_json("upgrade", DEVICE, "firmware.bin", "--yes")
        self.assertEqual((result["before"], result["now"]), ("1.0.0", "7.8.9"))
        terminal = Terminal("upgrade", DEVICE, "firmware.bin")
        terminal.expect("let it restart")
        terminal.send("n\n")
        self.assertIn("nothing was sent", terminal.end(code=1))
        with open(path("bad.bin"), "wb") as file:
            file.write(b"")
        run("upgrade", DEVICE, "bad.bin", "--yes", code=1)


class Media(unittest.TestCase):
    """Streams, pictures and files."""

    def frames(self, file):
        """A file's video frames, as another program decodes them."""
        rows = subprocess.run(["ffprobe", "-v", "error", "-count_frames", "-count_packets", "-select_streams", "v", "-of", "json",
                               "-show_entries", "stream=codec_name,width,height,nb_read_frames,nb_read_packets", path(file)],
                              capture_output=True, text=True, check=True).stdout
        stream = json.loads(rows)["streams"][0]
        frames = int(stream["nb_read_packets"])
        assert frames - int(stream["nb_read_frames"]) <= 1, f"{file}: {stream}"
        return stream["codec_name"], stream["width"], stream["height"], frames

    def test_live(self):
        lines = run_lines("live", DEVICE, "--seconds", 3)
        self.assertGreater(lines[-1]["total"]["video"]["frames"], 10)
        self.assertEqual((lines[0]["codec"], lines[0]["width"], lines[-1]["total"]["audio"]["codec"][:3]), ("h264", 1280, "pcm"))
        self.assertLess(abs(lines[0]["latency_ms"]), 60000)
        self.assertRegex(run("live", DEVICE, "--sub", "--seconds", 2)[0], r"h264 640x360  \d+ frames .*\n\d+ frames")

    def test_live_in_a_terminal_until_ctrl_c(self):
        terminal = Terminal("live", DEVICE, "--every", 0.2, width=60)
        line = terminal.expect(r"\r(00:\d\d  h264 1280x720[^\r]*)\x1b\[K")[1]
        self.assertLess(len(line), 60)
        terminal.expect(r"\r00:0[2-9]")
        terminal.send("\x03")
        self.assertRegex(terminal.end(), r"\d+ frames, \d+ key frames, .*B, 0 packets lost")

    def test_live_to_files(self):
        for channel, codec in ((0, "h264"), (3, "hevc")):
            for kind in ("mp4", "mkv"):
                with self.subTest(codec=codec, kind=kind):
                    name = f"{codec}.{kind}"
                    lines = run_lines("live", DEVICE, "--channel", channel, "--seconds", 3, "--mp4", name)
                    total = lines[-1]["total"]["video"]["frames"]
                    self.assertEqual(self.frames(name)[:3], (codec, 1280, 720))
                    self.assertLessEqual(abs(self.frames(name)[3] - total), 2)
        self.assertIn("which it can't hold", run("live", DEVICE, "--seconds", 3, "--mp4", "x.mp4")[0])

    def test_wall_of_pictures(self):
        counters = []
        for seconds in (1, 4):
            lines = run_lines("live", DEVICE, "--wall", "wall.png", "--seconds", seconds)
            self.assertEqual([row["shown"] for row in lines[-1]["channels"]], [True] * 4)
            sheet = Picture("wall.png")
            self.assertEqual((sheet.width, sheet.height), (640, 360))
            self.assertGreater(sheet.colours(), 20)
            counters.append([sheet.counter(x, y, 180) for y in (0, 180) for x in (0, 320)])
        self.assertTrue(all(number < 150 for row in counters for number in row), counters)
        self.assertNotEqual(*counters)

    def test_snapshots(self):
        for arguments, size in (((), (1280, 720)), (("--channel", 3), (1280, 720)), (("--width", 320), (320, 180)),
                                (("--from-stream",), (1280, 720)), (("--from-stream", "--width", 640, "--sub"), (640, 360))):
            with self.subTest(arguments=arguments):
                result = run_json("snapshot", DEVICE, "shot.png", *arguments)
                picture = Picture("shot.png")
                self.assertEqual((picture.width, picture.height), size)
                self.assertEqual((result["width"], result["height"]), size)
                self.assertGreater(picture.colours(), 20)
                if size != (320, 180):
                    self.assertLess(picture.counter(), 150)
        run("snapshot", DEVICE, "shot.jpg")
        self.assertEqual(contents("shot.jpg")[:2], b"\xff\xd8")
        run("snapshot", DEVICE, "/nowhere/x.png", code=1)

    def test_recordings(self):
        result = run_json("recordings", DEVICE)
        self.assertEqual(len(result["recordings"]), 144)
        self.assertIn(len(result["days"]), (1, 2))
        self.assertTrue(all(re.fullmatch("[.#MAO]{48}", bar) for bar in result["days"].values()))
        first = result["recordings"][20]  # the oldest may go while we look
        few = run_json("recordings", DEVICE, "--from", first["start"], "--to", first["end"])["recordings"]
        self.assertEqual(len(few), 1)
        text = run("recordings", DEVICE, "--list", "--channel", 1)[0]
        self.assertRegex(text, r"(?s)START +END +TYPE.*UTC +0 +6 +12 +18 +24\n\d{4}-\d\d-\d\d  [.#MAO]{48}\n.*144 recordings")

    def test_play(self):
        file = run_json("recordings", DEVICE)["recordings"][20]["file"]
        lines = run_lines("play", DEVICE, "--file", file, "--speed", 16, "--mp4", "play.mp4", "--picture", "last.png")
        self.assertTrue(lines[-1]["ended"])
        self.assertEqual(lines[-1]["total"]["video"]["frames"], self.frames("play.mp4")[3])
        self.assertLess(Picture("last.png").counter(), 150)
        backwards = run_lines("play", DEVICE, "--file", file, "--speed=-16")
        self.assertTrue(backwards[-1]["ended"])
        total = backwards[-1]["total"]["video"]
        self.assertEqual(total["frames"], total["key_frames"])
        self.assertGreater(total["frames"], 20)  # it begins at the end
        run("play", DEVICE, "--file", "no such file", code=1)

    def test_download_and_resume(self):
        recordings = run_json("recordings", DEVICE)["recordings"]
        first = recordings[20]
        whole = run_json("download", DEVICE, "whole.mp4", "--file", first["file"])
        self.assertEqual((whole["bytes"], whole["resumed_at"]), (len(contents("whole.mp4")), 0))
        self.assertGreater(self.frames("whole.mp4")[3], 100)
        run("download", DEVICE, "whole.ts", "--file", first["file"], "--format", "mpeg_ts")
        self.assertGreater(self.frames("whole.ts")[3], 100)
        self.assertIn("configuration", json.dumps(run_json("download", DEVICE, "--list", "--kind", "configuration")))
        self.assertFalse(os.path.exists(path("whole.mp4.part")))
        run("download", DEVICE, "nothing.mp4", "--file", "no such file", code=1)
        self.assertFalse(os.path.exists(path("nothing.mp4.part")))
        terminal = Terminal("download", DEVICE, "again.mp4", "--file", first["file"])
        terminal.expect(r"\r\[#{40}\] 100%  2\.\d MB of 2\.\d MB")
        terminal.end()
        # A person who has to leave: what came stays, and the next time goes on there.
        span = ("--from", first["start"], "--to", recordings[25]["end"])
        terminal = Terminal("download", DEVICE, "day.mp4", *span)
        terminal.expect(r"\d MB  [\d.]+ MB/s")
        terminal.send("\x03")
        self.assertIn("the same command goes on with it", terminal.end(code=1))
        kept = os.path.getsize(path("day.mp4.part"))
        self.assertGreater(kept, 0)
        again = run_json("download", DEVICE, "day.mp4", *span)
        self.assertEqual(again["resumed_at"], kept)
        self.assertEqual(again["bytes"], os.path.getsize(path("day.mp4")))
        run("download", DEVICE, "at-once.mp4", *span)
        self.assertTrue(contents("day.mp4") == contents("at-once.mp4"), "what was resumed differs")

    def test_talk(self):
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=600:sample_rate=44100:duration=2",
                        path("tone.ogg")], check=True)
        result = run_json("talk", DEVICE, "tone.ogg", "--listen", "heard.wav", "--seconds", 3)
        self.assertIn(result["sent_packets"], range(98, 104))
        self.assertGreater(result["heard_packets"], 50)
        loud = subprocess.run(["ffmpeg", "-hide_banner", "-i", path("heard.wav"), "-af", "volumedetect", "-f", "null", "-"],
                              capture_output=True, text=True, check=True).stderr
        self.assertGreater(float(re.search(r"max_volume: (-?[\d.]+)", loud)[1]), -40)
        run("talk", DEVICE, "/nowhere.wav", code=1)


class Protocols(unittest.TestCase):
    """Every command on every protocol, in text and JSON: the same words, the same kind of answer."""

    ROWS = (  # command (@: the address), what its text shows, what holds of its JSON, protocols that refuse it
        ("doctor @", r"ok +first frame +h264", lambda r: all(step["ok"] for step in r["device"]["steps"]), ""),
        ("info @ --matrix", r"protocol +[a-z]+\n(.*\n)+RealStreamConnect|StreamMediaCB +there",
         lambda r: len(r["devices"]) == 1 and len(r["matrix"]) > 10, ""),
        ("live @ --seconds 2 --mp4 {}.mkv", r"h264 .* fps(.*\n)+\d+ frames",
         lambda r: r["total"]["video"]["frames"] > 5 and r["file"], ""),
        ("live @ --seconds 1 --wall {}.png", r"(\d) of \1 channels", lambda r: all(c["shown"] for c in r["channels"]), ""),
        ("snapshot @ {}.png", r"\d+x\d+, from the (stream|device)", lambda r: r["width"] > 300, ""),
        ("snapshot @ {}.png --from-stream --width 160", r"160x\d+, from the stream", lambda r: r["width"] == 160, ""),
        ("ptz @ --wait goto 1000 500 100", r"pan +\d+", lambda r: abs(r["position"]["pan"] - 1000) < 20, "rtsp"),
        ("ptz @ preset-set 1 Gate", r"pan +\d+", lambda r: "position" in r, "rtsp"),
        ("ptz @ list", r"(?s)moving.*\n1 +Gate", lambda r: r["presets"][0]["name"] == "Gate", "rtsp"),
        ("recordings @ --list", r"(?s)START .*UTC  .*\n[\d-]+  .*#", lambda r: len(r["recordings"]) > 50 and r["days"], "rtsp"),
        ("play @ --file FILE --speed 16 --seconds 2 --mp4 {}.mkv", r"(\d+ frames, \d+ key)", lambda r: r["file"], "rtsp"),
        ("play @ --file FILE --speed=-16", r"\b(\d+) frames, \1 key frames, to the end",
         lambda r: r["ended"] and r["total"]["video"]["frames"] > 20, "rtsp"),
        ("download @ {}.mp4 --file FILE", r"\d MB", lambda r: r["bytes"] > 1000000, "rtsp"),
        ("download @ --list", r"START.*FILE", lambda r: len(r["files"]) > 50, "rtsp"),
        ("talk @ tone.ogg --seconds 1", r"\d+ packets sent", lambda r: r["sent_packets"] >= 40, "rtsp"),
        ("config @ get clock", r"time_zone", lambda r: r["time"], "rtsp"),
        ("config @ set picture brightness=NEW", r"brightness: \d+ -> \d+", lambda r: r["changed"]["brightness"], "rtsp"),
        ("alarm @ set 1 on", r"output 1 is on", lambda r: r["state"] == "on", "rtsp"),
        ("alarm @", r"(?s)INPUT.*OUTPUT.*\n1 +(idle|active)", lambda r: len(r["outputs"]) == 4, "rtsp"),
        ("log @ --last 2", r"TIME .*(\n.*){2}", lambda r: len(r["entries"]) == 2, "rtsp"),
        ("wall @ split 0 4", r"(?s)4 windows.*\+-+\+-+\+", lambda r: len(r["layout"]["entries"]) >= 4, "rtsp"),
        ("upgrade @ firmware.bin --yes", r"firmware [\d.]+ -> 7\.8\.9", lambda r: r["now"] == "7.8.9", "rtsp"),
    )

    @classmethod
    def setUpClass(cls):
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=9", "-c:v",
                        "libx264", "-bf", "2", "-g", "25", "-pix_fmt", "yuv420p", path("b.mp4")], check=True)
        play = "( filesrc location={} ! qtdemux ! h264parse ! rtph264pay name=pay0 pt=96 config-interval=-1 )"
        cls.servers = (Server("SERVER", "--user", "viewer", "/live", play.format(os.environ["CLIP"]), "/b",
                              play.format(path("b.mp4"))), Server("DEVICE"))
        cls.addresses = {"rtsp": f"rtsp://viewer@127.0.0.1:{cls.servers[0].ports[-1]}/live",
                         "onvif": f"onvif://127.0.0.1:{cls.servers[1].ports[0]}", "private": "private://192.0.2.1"}
        cls.secrets = {"rtsp": "secret", "onvif": "admin", "private": "admin"}
        cls.url = cls.addresses["rtsp"]
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=600:duration=1", path("tone.ogg")],
                       check=True)
        with open(path("firmware.bin"), "wb") as file:
            file.write(b"version=7.8.9\n" + bytes(300000))
        with open(path("kept.toml"), "w") as file:  # what one command changes the next one finds
            file.write(f'state = "{path("kept")}"\n[[device]]\naddress = "192.0.2.1"\n')

    @classmethod
    def tearDownClass(cls):
        for server in cls.servers:
            server.close()

    def on(self, protocol):
        env = {"password": self.secrets[protocol], "TESSARO_FLEET": path("kept.toml")}
        for number, (command, text, holds, refused) in enumerate(self.ROWS):
            with self.subTest(command=command, protocol=protocol):
                if protocol in refused:
                    error = run_json(*self.words(command, protocol, number), code=5, **env)["error"]
                    self.assertIn("which has no", error["message"])
                    continue
                self.assertRegex(run(*self.words(command, protocol, number), **env)[0], text)
                shown = run("--json", *self.words(command, protocol, number + 100), **env)[0]
                last = json.loads(shown if shown.startswith("{\n") else shown.splitlines()[-1])
                self.assertTrue(holds(last), last)

    def words(self, command, protocol, number):
        """A command's line; files have a name of their own, values are new each time."""
        if "FILE" in command.split() and protocol != "rtsp" and not hasattr(self, "file"):
            found = run_json("recordings", self.addresses[protocol], password="admin", TESSARO_FLEET=path("kept.toml"))
            self.file = found["recordings"][20]["file"]
        return [word.replace("@", self.addresses[protocol]).replace("FILE", getattr(self, "file", "x"))
                .replace("NEW", str(60 + number // 100)).format(f"{protocol}{number}") for word in command.split()]

    def test_onvif(self):
        self.on("onvif")

    def test_private(self):
        self.on("private")

    def test_rtsp(self):
        self.on("rtsp")

    def test_pictures_and_files(self):
        """What was written holds what it should, not only bytes."""
        onvif = {"password": "admin"}
        run("snapshot", self.addresses["onvif"], "onvif.png", **onvif)
        self.assertLess(Picture("onvif.png").counter(), 150)
        run("live", self.addresses["onvif"], "--wall", "onvif-wall.png", "--seconds", 1, **onvif)
        self.assertGreater(Picture("onvif-wall.png").colours(), 20)
        run("live", self.url, "--seconds", 2, "--mp4", "rtsp.mp4", password="secret")
        self.assertEqual(Media.frames(self, "rtsp.mp4")[:3], ("h264", 320, 240))
        self.assertEqual((Picture("onvif-wall.png").width, Picture("onvif-wall.png").height), (640, 360))

    def test_times_of_b_frames(self):
        """Frames that come in another order than they are shown in."""
        run("live", self.url.replace("/live", "/b"), "--seconds", 2, "--mp4", "b-frames.mp4", password="secret")
        rows = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "packet=pts_time,dts_time", "-of", "csv=p=0",
                               path("b-frames.mp4")], capture_output=True, text=True, check=True).stdout.split()
        shown, decoded = ([float(row.split(",")[i]) for row in rows] for i in (0, 1))
        self.assertNotEqual(shown, sorted(shown))
        self.assertTrue(all(dts <= pts for pts, dts in zip(shown, decoded)) and decoded == sorted(decoded), rows)
        self.assertEqual({round(b - a, 2) for a, b in zip(sorted(shown), sorted(shown)[1:-3])}, {0.04}, rows)

    def test_events(self):
        self.assertIn("live", [event["event"] for event in run_lines("events", self.url, "--seconds", 3, password="secret")])
        terminal = Terminal("events", self.addresses["onvif"], "--only", "alarm_output", "--count", 1)
        for state in ("on", "off") * 30:  # until it has subscribed
            run("alarm", self.addresses["onvif"], "set", "0", state)
            if terminal.read(time.monotonic() + 0.5):
                break
        self.assertRegex(terminal.end(), r"alarm_output +output 0  state (active|idle)")

    def test_authors(self):
        for protocol in ("rtsp", "onvif"):
            with self.subTest(protocol=protocol):
                secret = {"password": self.secrets[protocol]}
                report = run_json("check-plugin", os.path.join(PLUGINS, NAMES[protocol]), self.addresses[protocol], **secret)
                self.assertEqual((report["protocol"], report["broken"]), (protocol, 0), report)
                run("trace", "protocol.trace", "--", TESSARO, "live", self.addresses[protocol], "--seconds", "1", **secret)
                self.assertNotIn(f'"password":"{self.secrets[protocol]}"', contents("protocol.trace").decode())
                again = run_json("trace", "protocol.trace", "--replay", **secret)
                self.assertEqual(again["different"], [])
                self.assertGreater(again["callbacks"], 5)

    def test_refusals(self):
        self.assertIn("wrong user name or password", run("live", self.url, "--seconds", 1, code=4, password="wrong")[1])
        self.assertIn("is the path right", run("live", self.url + "x", "--seconds", 1, code=1, password="secret")[1])
        self.assertIn("nothing listens", run("snapshot", "rtsp://127.0.0.1:1/x", "x.png", code=3)[1])
        self.assertEqual(run_json("info", self.addresses["onvif"], code=4, password="wrong")["error"]["result"], 208)


class Authors(unittest.TestCase):
    """For authors of plug-ins."""

    def test_check_plugin(self):
        plugin = os.path.join(PLUGINS, "libVTQ.so")
        report = run_json("check-plugin", plugin, DEVICE)
        self.assertEqual((report["protocol"], report["broken"]), ("vtq", 0), report)
        self.assertGreaterEqual(sum(rule["verdict"] == "ok" for rule in report["rules"]), 20)
        self.assertRegex(run("check-plugin", plugin)[0], r"skipped +frames .*needs the address of a device")

    def test_a_plugin_that_breaks_rules(self):
        with open(path("careless.c"), "w") as file:
            file.write("int OnvifClient_Start(void) { return 0; }\nint OnvifClient_Stop(void) { return 0; }\n"
                       "int OnvifClient_SetProtocolInterface(void* p) { return p == 0; }\n"
                       "int OnvifClient_UserLogout(void* h) { return *(int*)h; }\n"
                       "int OnvifClient_ForceIFrame(void* h) { return 0; }\n")
        subprocess.run(["cc", "-w", "-shared", "-fPIC", "-o", path("careless.so"), path("careless.c")], check=True)
        rules = {rule["rule"]: rule for rule in run_json("check-plugin", "careless.so", code=1)["rules"]}
        self.assertIn("it crashes: Segmentation fault", rules["null handle"]["text"])
        self.assertIn("ForceIFrame answers 0", rules["strange handle"]["text"])
        self.assertIn("OnvifClient_UserLogin is missing", rules["names"]["text"])
        self.assertEqual(rules["stop"]["verdict"], "ok")

    def test_trace_and_replay(self):
        calls = run_json("trace", "out.trace", "--", TESSARO, "live", DEVICE, "--seconds", "2")["calls"]
        counts = {row["call"]: row["count"] for row in calls}
        self.assertEqual(counts["VTQClient_RealStreamConnect"], 1)
        self.assertGreater(counts["VTQClient_StreamMediaCB (callback)"], 10)
        text = contents("out.trace").decode()
        lines = [json.loads(line) for line in text.splitlines()]
        login = next(line for line in lines if line.get("call") == "VTQClient_UserLogin")
        self.assertEqual([login["in"]["ptPara"][key] for key in ("user_name", "password")], ["admin", "***"])
        self.assertNotIn('"password":"admin"', text)
        result = run_json("trace", "out.trace", "--replay")
        self.assertEqual((result["different"], result["calls"]), ([], sum("call" in line for line in lines)))
        self.assertGreater(result["callbacks"], 10)
        wrong = run_json("trace", "out.trace", "--replay", "--fast", code=1, password="wrong")
        self.assertEqual(wrong["different"][0]["now"], 208)
        run("trace", "out.trace", "--", TESSARO, "config", DEVICE, "set", "picture", "brightness=70")
        written = next(line for line in map(json.loads, contents("out.trace").splitlines())
                       if line.get("call") == "VTQClient_SetConfigV2")
        self.assertEqual((written["in"]["ptConfig"]["type"], written["in"]["ptConfig"]["record"]["brightness"]), ("picture", 70))


if __name__ == "__main__":
    unittest.main(verbosity=2)
